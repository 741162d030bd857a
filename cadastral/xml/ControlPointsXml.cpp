/*
 * Moves control points between the job's linked list and the packet's controlPoints element.
 * Reading checks a point's number, position and name in a local record first, adds it to the job,
 * and then fills the remaining fields in the stored record. Writing walks the list and leaves out
 * values that the reader takes as the default. Lengths are multiplied by the distance factor on
 * the way in and divided by it on the way out, so the job keeps metres.
 */
#include "cadastral/xml/ControlPointsXml.h"

#include <cmath>

#include "cadastral/store/ControlPoints.h"
#include "cadastral/store/MessageText.h"
#include "cadastral/store/Text.h"

namespace cadastral::xml {

namespace {


// The error inserts use the number after the offset was added, so a message names the point as the
// job would know it.
HRESULT ReadControlPointElement(CadastralJob* job, const DOMElement* e, int32_t offset, const UnitsRecord& units,
                                std::u16string& error, const ValueReader& values) {
    ControlPointRecord record;
    InitControlPoint(record);
    // Cleared up front so that a packet without an active element gives an inactive point; the
    // writer writes active just when it is true.
    record.flags &= ~controlflag::kActive;
    if (values.ChildInt(e, u"pointNo", record.number) == 0) record.number += offset;
    // Scaled only after a successful read, so an unset coordinate keeps its marker. With feet,
    // 1000 becomes 1000 * 0.3048 = 304.8.
    if (values.ChildReal(e, u"x", record.x) == 0) record.x *= units.distanceFactor;
    if (values.ChildReal(e, u"y", record.y) == 0) record.y *= units.distanceFactor;
    if (values.ChildReal(e, u"z", record.z) == 0) record.z *= units.distanceFactor;
    const int number = static_cast<int>(record.number);
    if (!IsSet(record.x) || !IsSet(record.y) || !std::isfinite(record.x) || !std::isfinite(record.y))
        return Refuse(error, 13005, {number});
    auto name = ValueReader::ChildText(e, u"name");
    if (!name) return Refuse(error, 13024, {number});
    if (CheckCoordinates(record.x, record.y) != 0) return Refuse(error, 13007, {number});
    record.name = DupText(*name);
    // A failed copy of the name skips the add and ends in the same refusal as a failed add; the
    // local copy is freed on both paths.
    ControlPointRecord* c = record.name ? AddControlPoint(job, &record) : nullptr;
    FreeText(record.name);
    if (c == nullptr) return Refuse(error, 13008, {number});
    ReadText(e, u"lotPlan", c->lotPlan);
    values.ChildFlag(e, u"active", c->flags, controlflag::kActive);
    values.ChildFlag(e, u"locked", c->flags, controlflag::kLocked);
    ReadText(e, u"accuracyXY", c->accuracyXY);
    ReadText(e, u"accuracyZ", c->accuracyZ);
    ReadText(e, u"surveyDate", c->surveyDate);
    // Set before the read because ChildInt leaves its target untouched when type is missing or not
    // a number, and the writer omits kNoType.
    c->type = kNoType;
    values.ChildInt(e, u"type", c->type);
    values.ChildInt(e, u"oID", c->objectId);
    // A control point record keeps no attribute list: the attributes are
    // checked like any others and not kept.
    ExtAttribute* attributes = nullptr;
    const HRESULT hr = ReadExtendedAttributes(values, e, attributes);
    // Runs before the result is returned, so a list that was built partly before a bad attribute
    // is freed too.
    FreeExtAttributes(attributes);
    return hr;
}

}  // namespace

HRESULT ReadControlPointsElement(CadastralJob* job, const DOMElement* root, int32_t offset, const UnitsRecord& units,
                                 std::u16string& error, const ValueReader& values) {
    for (const DOMElement* e : SelectPath(root, u"controlPoints/controlPoint")) {
        const HRESULT hr = ReadControlPointElement(job, e, offset, units, error, values);
        if (hr != S_OK) return hr;
    }
    return S_OK;
}

HRESULT WriteControlPointsElement(CadastralJob* job, PacketOutput& out, int32_t offset, const UnitsRecord& units) {
    const Element all = out.AppendChildElement(1, out.DocumentElement(), u"controlPoints", nullptr);
    if (!all) return E_FAIL;
    const double f = units.distanceFactor;
    for (const ControlPointRecord* c = job->controlPoints(); c != nullptr; c = c->next) {
        const Element e = out.AppendChildElement(2, all, u"controlPoint", nullptr);
        // Once ok turns false no further child is written, and the check at the end of the loop
        // reports the failure.
        bool ok = e && Put(out, 3, e, u"pointNo", IntText(c->number + offset));
        if (ok && c->name) ok = Put(out, 3, e, u"name", c->name);
        ok = ok && Put(out, 3, e, u"x", RealText(c->x / f, 6)) && Put(out, 3, e, u"y", RealText(c->y / f, 6));
        if (ok && IsSet(c->z)) ok = Put(out, 3, e, u"z", RealText(c->z / f, 6));
        if (ok && (c->flags & controlflag::kActive)) ok = Put(out, 3, e, u"active", u"true");
        // Written just for an unlocked point: a missing locked element leaves the flag as the
        // stored record has it.
        if (ok && !(c->flags & controlflag::kLocked)) ok = Put(out, 3, e, u"locked", u"false");
        if (ok && c->accuracyXY) ok = Put(out, 3, e, u"accuracyXY", c->accuracyXY);
        if (ok && c->accuracyZ) ok = Put(out, 3, e, u"accuracyZ", c->accuracyZ);
        if (ok && HasText(c->surveyDate)) ok = Put(out, 5, e, u"surveyDate", DateText(c->surveyDate));
        if (ok && c->type != kNoType) ok = Put(out, 3, e, u"type", IntText(c->type));
        ok = ok && Put(out, 3, e, u"oID", IntText(c->objectId));
        if (ok && c->lotPlan) ok = Put(out, 3, e, u"lotPlan", c->lotPlan);
        // Puts the end tag on its own line, indented like the start tag.
        if (!ok || !out.AppendText(u"\n\t\t", e)) return E_FAIL;
    }
    return out.AppendText(u"\n\t", all) ? S_OK : E_FAIL;
}

}  // namespace cadastral::xml
