/*
 * Reads a whole packet into a job, appends parts of a packet to a job, and writes a job as a
 * packet. Each section has a read and a write function that return S_OK or a failure, and the
 * public functions at the end run them in order and stop at the first failure. The job's units
 * record links them: its distance factor converts between packet lengths and stored metres. The
 * public functions make the job current first, since some store functions take no job argument. An
 * append remembers the state before it starts and takes its additions out again when a section
 * fails.
 */
#include "cadastral/xml/PacketXml.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cadastral/geometry/FigureFit.h"
#include "cadastral/store/ControlPoints.h"
#include "cadastral/store/FileReplace.h"
#include "cadastral/store/MessageText.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Text.h"
#include "cadastral/store/Values.h"
#include "cadastral/textjob/Layers.h"
#include "cadastral/textjob/PlansSection.h"
#include "cadastral/textjob/Units.h"
#include "cadastral/xml/ControlPointsXml.h"
#include "cadastral/xml/Sections.h"
#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/com/stream.h"
#include "platform/host/geometry/interfaces.h"
#include "platform/host/iids.h"
#include "platform/host/sr/interfaces.h"
#include "platform/win32/bstr.h"

namespace cadastral {

namespace xml {

std::u16string IntText(int32_t value) {
    char buffer[16];
    // The longest value, -2147483648, takes 11 characters and the terminator, so 16 are enough.
    // The characters are ASCII and widen one to one.
    const int n = std::snprintf(buffer, sizeof buffer, "%d", value);
    return std::u16string(buffer, buffer + n);
}

std::u16string RealText(double value, int decimals) {
    std::u16string text;
    FixedDecimalText(value, decimals, text);
    return text;
}

// A hyphen as the third character marks a day-first date: "14-03-1998" is converted, while
// "1998-03-14" has a '9' there and passes unchanged. The length test keeps the index inside the
// text.
std::u16string DateText(const char16_t* stored) {
    if (stored == nullptr) return {};
    if (TextLength(stored) >= 3 && stored[2] == u'-') return IsoDateFromDayFirst(stored);
    return stored;
}

// True when the element was opened, false when parent is null or already closed. It says nothing
// about bad characters, which come out in Finish.
bool Put(PacketOutput& out, int level, Element parent, std::u16string_view name, const std::u16string& text) {
    return static_cast<bool>(out.AppendChildElement(level, parent, name, text.c_str()));
}
bool Put(PacketOutput& out, int level, Element parent, std::u16string_view name, const char16_t* text) {
    return static_cast<bool>(out.AppendChildElement(level, parent, name, text));
}

// Returns E_FAIL so that a reader can set the message and leave in one statement.
HRESULT Refuse(std::u16string& error, unsigned number, MessageInserts inserts) {
    error = MessageString(number, inserts);
    return E_FAIL;
}

// A missing child keeps the field as it is, while an empty one replaces it with empty text.
void ReadText(const DOMElement* e, std::u16string_view name, char16_t*& field) {
    if (auto t = ValueReader::ChildText(e, name)) ReplaceText(field, t->c_str());
}

// ---- Extended attributes ------------------------------------------------------------------

HRESULT ReadExtendedAttributes(const ValueReader&, const DOMElement* owner, ExtAttribute*& list) {
    for (const DOMElement* e : SelectPath(owner, u"extendedAttributes/extendedAttribute")) {
        std::optional<std::u16string> name = ValueReader::ChildText(e, u"name");
        std::optional<std::u16string> type = ValueReader::ChildText(e, u"type");
        std::optional<std::u16string> value = ValueReader::ChildText(e, u"value");
        if (!name || !type) return E_FAIL;
        // Only a VT_NULL attribute may come without a value; it is stored with empty text.
        if (!value) {
            if (*type != u"VT_NULL") return E_FAIL;
            value.emplace();
        }
        // Attributes set before a failure stay in list, which the caller owns and has to free.
        if (SetExtendedAttribute(list, name->c_str(), value->c_str(), type->c_str()) == nullptr) return E_FAIL;
    }
    return S_OK;
}

HRESULT WriteExtendedAttributes(PacketOutput& out, Element owner, const ExtAttribute* list) {
    // Always at level 3, whatever the owner's depth.
    const Element all = out.AppendChildElement(3, owner, u"extendedAttributes", nullptr);
    if (!all) return E_FAIL;
    for (const ExtAttribute* a = list; a != nullptr; a = a->next) {
        const Element one = out.AppendChildElement(4, all, u"extendedAttribute", nullptr);
        // A null value is written as an empty element, because the reader refuses an attribute
        // without a value element unless its type is VT_NULL.
        if (!one || !Put(out, 5, one, u"name", a->name) || !Put(out, 5, one, u"value", a->value ? a->value : u"") ||
            !Put(out, 5, one, u"type", ExtAttTypeName(a->type)) || !out.AppendText(u"\n\t\t\t", one))
            return E_FAIL;
    }
    return out.AppendText(u"\n\t\t", all) ? S_OK : E_FAIL;
}

namespace {

// Metres in one unit. The reader stores these very constants and the writer finds the unit name by
// exact comparison, so both sides must use the same ones.
constexpr double kUsFoot = 0.30480060960121924;
constexpr double kFoot = 0.3048;
constexpr double kLink = 0.201168;


// ---- Units ----------------------------------------------------------------------------------

HRESULT ReadUnitsElement(const DOMElement* root, UnitsRecord& units, std::u16string& error) {
    // The units element itself is required, but each of its children is optional and leaves the
    // record's value alone when missing.
    const DOMElement* e = ChildElement(root, u"units");
    if (e == nullptr) return Refuse(error, 14005);
    if (auto t = ValueReader::ChildText(e, u"distanceUnits")) {
        const char16_t* s = t->c_str();
        if (TextEqualsNoCase(s, u"meter") || TextEqualsNoCase(s, u"metre"))
            units.distanceFactor = 1.0;
        else if (TextEqualsNoCase(s, u"foot_US"))
            units.distanceFactor = kUsFoot;
        else if (TextEqualsNoCase(s, u"foot"))
            units.distanceFactor = kFoot;
        else if (TextEqualsNoCase(s, u"link"))
            units.distanceFactor = kLink;
        else
            return Refuse(error, 14001, {s});
    }
    // The foot and link factors below are squares of the length factors: 0.3048 * 0.3048 =
    // 0.09290304 for square feet.
    if (auto t = ValueReader::ChildText(e, u"areaUnits")) {
        const char16_t* s = t->c_str();
        if (TextEqualsNoCase(s, u"Square meter") || TextEqualsNoCase(s, u"Square metre"))
            units.areaFactor = 1.0;
        else if (TextEqualsNoCase(s, u"Square usfeet"))
            units.areaFactor = 0.09290341161327487;
        else if (TextEqualsNoCase(s, u"Square feet"))
            units.areaFactor = 0.09290304;
        else if (TextEqualsNoCase(s, u"Square link"))
            units.areaFactor = 0.040468564224000005;
        // The names the writer writes read back to the factors it wrote them for.
        else if (TextEqualsNoCase(s, u"Square USFoot"))
            units.areaFactor = kUsFoot;
        else if (TextEqualsNoCase(s, u"Square foot"))
            units.areaFactor = kFoot;
        else
            return Refuse(error, 14002, {s});
    }
    if (auto t = ValueReader::ChildText(e, u"angleUnits")) {
        // Degree is the one angle unit a packet may use, stored as 0.
        if (!TextEqualsNoCase(t->c_str(), u"Degree")) return Refuse(error, 14003, {t->c_str()});
        units.angleUnit = 0;
    }
    if (auto t = ValueReader::ChildText(e, u"directionUnits")) {
        if (!TextEqualsNoCase(t->c_str(), u"Degree")) return Refuse(error, 14004, {t->c_str()});
        units.direction = 0;
    }
    // Sets the same field as directionUnits. The two cannot disagree, since each accepts a single
    // name and both store 0.
    if (auto t = ValueReader::ChildText(e, u"directionFormat")) {
        if (!TextEqualsNoCase(t->c_str(), u"north azimuth")) return Refuse(error, 14006, {t->c_str()});
        units.direction = 0;
    }
    return S_OK;
}

HRESULT WriteUnitsElement(PacketOutput& out, const UnitsRecord& units) {
    const Element e = out.AppendChildElement(1, out.DocumentElement(), u"units", nullptr);
    if (!e) return E_FAIL;
    // Exact comparison works because the factor is one of the constants assigned by the reader.
    // 1.0 matches none of them and gives Meter.
    auto distanceName = [](double f) {
        return f == kUsFoot ? u"Foot_US" : f == kFoot ? u"Foot" : f == kLink ? u"Link" : u"Meter";
    };
    auto areaName = [](double f) {
        return f == kUsFoot ? u"Square USFoot" : f == kFoot ? u"Square foot" : f == kLink ? u"Square link" : u"Square meter";
    };
    if (!Put(out, 2, e, u"distanceUnits", distanceName(units.distanceFactor)) ||
        !Put(out, 2, e, u"areaUnits", areaName(units.areaFactor)) || !Put(out, 2, e, u"angleUnits", u"Degree") ||
        !Put(out, 2, e, u"directionUnits", u"Degree") || !Put(out, 2, e, u"directionFormat", u"north azimuth"))
        return E_FAIL;
    return out.AppendText(u"\n\t", e) ? S_OK : E_FAIL;
}

// ---- Job parameters -----------------------------------------------------------------------

HRESULT ReadJobParametersElement(CadastralJob* job, const DOMElement* root, std::u16string& error,
                                 IUnknown** referenceSlot, const UnitsRecord& units, const ValueReader& values) {
    // Needed even when the packet has no jobParameters element: without options the read fails
    // before it looks for one.
    AdjustmentOptions* options = job->adjustmentOptions();
    if (options == nullptr) return E_FAIL;
    const DOMElement* e = ChildElement(root, u"jobParameters");
    // The element is optional; without it the job keeps its parameters.
    if (e == nullptr) return S_OK;
    if (auto t = ValueReader::ChildText(e, u"packetId"))
        if (!SetPacketId(job, t->c_str())) return E_OUTOFMEMORY;
    if (auto t = ValueReader::ChildText(e, u"owner"))
        if (!SetOwnerText(job, t->c_str())) return E_OUTOFMEMORY;
    if (auto t = ValueReader::ChildText(e, u"voskSpatialReference")) {
        // The classes have to be registered before CoCreateInstance can find the factory.
        host::RegisterGeometryClasses();
        IHostSpatialReferenceFactory* factory = nullptr;
        if (FAILED(CoCreateInstance(CLSID_SpatialReferenceEnvironment, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IHostSpatialReferenceFactory, reinterpret_cast<void**>(&factory))))
            return E_FAIL;
        // Takes over the factory reference, so it is released on every way out of this block.
        _com_ptr_t<IHostSpatialReferenceFactory> f(factory, false);
        BSTR text = SysAllocStringLen(t->data(), static_cast<UINT>(t->size()));
        IHostSpatialReference* reference = nullptr;
        LONG used = 0;
        const HRESULT hr = f->CreateFromText(text, &reference, &used);
        SysFreeString(text);
        if (FAILED(hr) || reference == nullptr) return E_FAIL;
        // With a slot, the caller becomes the owner of the new reference and the one held before
        // is released. Without a slot the reference is dropped, but a text that gives no reference
        // has still failed the read.
        if (referenceSlot != nullptr) {
            if (*referenceSlot != nullptr) (*referenceSlot)->Release();
            *referenceSlot = reference;
        } else {
            reference->Release();
        }
    }
    if (auto t = ValueReader::ChildText(e, u"companyName")) {
        if (!SetCompanyName(t->c_str())) {
            error = u"The company name of the packet is longer than 199 characters.";
            return E_FAIL;
        }
    }
    // Each bound is read on its own; a missing one keeps the job's value.
    if (const DOMElement* d = ChildElement(e, u"spatialRefDomain")) {
        values.ChildReal(d, u"xMin", job->xMin);
        values.ChildReal(d, u"xMax", job->xMax);
        values.ChildReal(d, u"yMin", job->yMin);
        values.ChildReal(d, u"yMax", job->yMax);
    }
    double v = 0.0;
    // The packet holds degrees and the job seconds of arc: 0.005 becomes 0.005 * 3600 = 18.
    if (values.ChildReal(e, u"angleTolerance", v) == 0) options->Ang_Test = v * 3600.0;
    const double f = units.distanceFactor;
    // v is shared by all the tolerances, which is correct because it is used only after a read
    // that succeeded and so assigned it.
    if (values.ChildReal(e, u"distanceTolerance", v) == 0) options->Dist_Test = v * f;
    if (values.ChildReal(e, u"linePointTolerance", v) == 0) options->Linept_Tol = v * f;
    if (values.ChildReal(e, u"straightLineTolerance", v) == 0) options->Straight_Line_Tol = v * f;
    if (values.ChildReal(e, u"forceLinePointTolerance", v) == 0) options->Force_Linept_Tol = v * f;
    if (values.ChildReal(e, u"closePointTolerance", v) == 0) options->Closept_Tol = v * f;
    return S_OK;
}

HRESULT WriteJobParametersElement(CadastralJob* job, PacketOutput& out, IUnknown* spatialReference,
                                  const UnitsRecord& units, std::u16string* error) {
    const AdjustmentOptions* options = job->adjustmentOptions();
    if (options == nullptr) return E_FAIL;
    const Element e = out.AppendChildElement(1, out.DocumentElement(), u"jobParameters", nullptr);
    if (!e) return E_FAIL;
    // Optional texts are left out when empty, so reading the packet back does not overwrite them.
    if (HasText(job->packetId) && !Put(out, 2, e, u"packetId", job->packetId)) return E_FAIL;
    if (!Put(out, 2, e, u"version", u"1.0")) return E_FAIL;
    if (HasText(OwnerText(job)) && !Put(out, 2, e, u"owner", OwnerText(job))) return E_FAIL;
    // Asks the object for its export interface. A null object and one without that interface both
    // leave the pointer empty, and the write fails, as a packet must carry its spatial reference.
    _com_ptr_t<IHostSpatialReferenceExport> exporter(spatialReference);
    if (!exporter) {
        if (error) *error = u"the packet has no spatial reference to write";
        return E_FAIL;
    }
    LONG size = 0;
    // The first call gets the size, the second fills a buffer of that size.
    if (FAILED(exporter->ExportToBuffer(&size, nullptr)) || size <= 0) return E_FAIL;
    std::u16string text(static_cast<std::size_t>(size), u'\0');
    if (FAILED(exporter->ExportToBuffer(&size, text.data()))) return E_FAIL;
    // The size counts the terminating null, which must not reach the XML: a size of 5 leaves 4
    // characters.
    text.resize(size > 0 ? static_cast<std::size_t>(size - 1) : 0);
    if (!Put(out, 2, e, u"voskSpatialReference", text)) return E_FAIL;
    const double f = units.distanceFactor;
    // decimals also tells the kinds apart: 6 marks the angle, which goes from seconds to degrees,
    // and 3 marks a length, which is divided by the distance factor. A new row has to follow this.
    struct Tolerance {
        const char16_t* name;
        double value;
        int decimals;
    };
    const Tolerance tolerances[] = {
        {u"angleTolerance", options->Ang_Test, 6},
        {u"distanceTolerance", options->Dist_Test, 3},
        {u"linePointTolerance", options->Linept_Tol, 3},
        {u"straightLineTolerance", options->Straight_Line_Tol, 3},
        {u"forceLinePointTolerance", options->Force_Linept_Tol, 3},
        {u"closePointTolerance", options->Closept_Tol, 3},
    };
    for (const Tolerance& t : tolerances) {
        // A zero tolerance is not written, and the reader then leaves the option as it is.
        if (t.value == 0.0) continue;
        // An angle of 18 seconds is written as 0.005000. With feet, a length of 0.3048 is written
        // as 1.000.
        const double written = t.decimals == 6 ? t.value * (1.0 / 3600.0) : t.value / f;
        if (!Put(out, 2, e, t.name, RealText(written, t.decimals))) return E_FAIL;
    }
    return out.AppendText(u"\n\t", e) ? S_OK : E_FAIL;
}

// ---- Layers (read only) ------------------------------------------------------------------

HRESULT ReadLayerElement(CadastralJob* job, const DOMElement* e, std::u16string& error, const ValueReader& values) {
    LayerRecord layer;
    InitLayerRecord(layer);
    // Frees the local record's texts on every return, after a refusal as well as after a
    // successful add.
    struct Owned {
        LayerRecord& l;
        ~Owned() {
            FreeText(l.name);
            FreeText(l.group);
            FreeText(l.fontName);
        }
    } owned{layer};
    auto name = ValueReader::ChildText(e, u"name");
    if (!name) return Refuse(error, 13041);
    // Checked before the copy is made. The message quotes just the first 40 characters of the
    // name.
    if (name->size() > kShortTextRoom) {
        error = u"The layer name " + name->substr(0, 40) + u"... is longer than 199 characters.";
        return E_FAIL;
    }
    layer.name = DupText(*name);
    if (auto g = ValueReader::ChildText(e, u"group")) layer.group = DupText(*g);
    if (auto c = ValueReader::ChildText(e, u"color")) {
        // Parsed into a local, so layer.colour changes only when the text is a colour and is not
        // the by-layer value, which a layer cannot have itself.
        uint32_t colour = layer.colour;
        if (ParseColour(c->c_str(), colour) != 0) return Refuse(error, 13046);
        if (colour == kColourByLayer) return Refuse(error, 13042);
        layer.colour = colour;
    }
    // The style is compared as unsigned to match the bit pattern of the by-layer value.
    if (values.ChildInt(e, u"style", layer.style) == 0 && static_cast<uint32_t>(layer.style) == kColourByLayer)
        return Refuse(error, 13043);
    // -1.0 is refused only when it was read from the packet; the value set by InitLayerRecord is
    // not tested.
    if (values.ChildReal(e, u"thickness", layer.thickness) == 0 && layer.thickness == -1.0) return Refuse(error, 13044);
    if (auto t = ValueReader::ChildText(e, u"fontName")) {
        if (t->size() > kShortTextRoom) {
            error = u"The font name of layer " + *name + u" is longer than 199 characters.";
            return E_FAIL;
        }
        layer.fontName = DupText(*t);
    }
    LayerRecord* stored = nullptr;
    {
        // AddLayer takes no job argument, so the job is made current around the call.
        CurrentJobScope scope(job);
        stored = AddLayer(layer);
    }
    if (stored == nullptr) return Refuse(error, 13045, {name->c_str()});
    // From here on the values go into the stored layer, not into the local record.
    if (values.ChildReal(e, u"symbolSize", stored->symbolSize) == 0 && stored->symbolSize == -1.0)
        return Refuse(error, 13047);
    double degrees = 0.0;
    if (values.ChildReal(e, u"symbolAngle", degrees) == 0) {
        // Degrees to radians: 45 becomes about 0.785398. The test for -1.0 below is on the
        // radians.
        stored->symbolAngle = degrees * 0.017453292519943295;
        if (stored->symbolAngle == -1.0) return Refuse(error, 13048);
    }
    if (values.ChildReal(e, u"fontSize", stored->fontSize) == 0 && stored->fontSize == -1.0) return Refuse(error, 13049);
    // Each flag keeps the value of the stored layer when its element is missing.
    values.ChildFlag(e, u"visible", stored->flags, layerflag::kVisible);
    values.ChildFlag(e, u"locked", stored->flags, layerflag::kLocked);
    values.ChildFlag(e, u"selected", stored->flags, layerflag::kSelectedForWriting);
    values.ChildFlag(e, u"showPointSymbol", stored->flags, layerflag::kShowSymbol);
    values.ChildFlag(e, u"showPointNumber", stored->flags, layerflag::kShowNumber);
    values.ChildFlag(e, u"showPointRL", stored->flags, layerflag::kShowHeight);
    values.ChildFlag(e, u"showPointCode", stored->flags, layerflag::kShowCode);
    bool decimals = false;
    // The decimals setting is a three-bit field, but the packet carries a yes or no. The field is
    // cleared first, so a former 5 becomes exactly 1 or 0 and no old bits remain.
    if (values.ChildBool(e, u"showPointRLDecimals", decimals) == 0)
        stored->flags = (stored->flags & ~(7u << layerflag::kHeightDecimalsShift)) |
                        ((decimals ? 1u : 0u) << layerflag::kHeightDecimalsShift);
    return S_OK;
}

HRESULT ReadLayersElement(CadastralJob* job, const DOMElement* root, std::u16string& error, const ValueReader& values) {
    for (const DOMElement* e : SelectPath(root, u"layers/layer")) {
        const HRESULT hr = ReadLayerElement(job, e, error, values);
        if (hr != S_OK) return hr;
    }
    return S_OK;
}

// ---- Points -----------------------------------------------------------------------------------


HRESULT ReadPointElement(CadastralJob* job, const DOMElement* e, int32_t offset, const UnitsRecord& units, bool append,
                         bool jobHadNoPoints, std::u16string& error, const ValueReader& values) {
    const std::optional<std::u16string> category = ValueReader::ChildText(e, u"category");
    // False for a missing category too, so such a point counts as an ordinary one.
    const bool construction = category && PointCategoryFromName(category->c_str()) == 1;
    // An append to a job that already had points takes just the construction points. The others
    // are passed over without an error, before their values are checked.
    if (append && !jobHadNoPoints && !construction) return S_OK;
    PointRecord record;
    InitPointRecord(record);
    values.ChildInt(e, u"pointNo", record.number);
    // The guard keeps a missing number recognizable: adding the offset to kNone would make it look
    // like a real number and get past the test below.
    if (record.number != kNone) record.number += offset;
    if (values.ChildReal(e, u"x", record.x) == 0) record.x *= units.distanceFactor;
    if (values.ChildReal(e, u"y", record.y) == 0) record.y *= units.distanceFactor;
    if (record.number == kNone) return Refuse(error, 13026);
    // Both elements must be present, and their values must also be set and finite after the
    // scaling.
    const bool numbered = ValueReader::ChildText(e, u"x") && ValueReader::ChildText(e, u"y");
    if (!numbered || !IsSet(record.x) || !IsSet(record.y) || !std::isfinite(record.x) || !std::isfinite(record.y))
        return Refuse(error, 13027, {static_cast<int>(record.number)});
    {
        // CheckCoordinates takes no job argument, so the job is made current for it.
        CurrentJobScope scope(job);
        if (CheckCoordinates(record.x, record.y) != 0) return Refuse(error, 13027, {static_cast<int>(record.number)});
    }
    // Set before the insert; AppendUndo tells added points from free slots by their use.
    record.flags |= pointflag::kInUse;
    PointRecord* p = InsertPointInJob(job, record);
    if (p == nullptr) return Refuse(error, 13028, {static_cast<int>(record.number)});
    // The remaining values go straight into the stored point. A refusal after this leaves the
    // point in the job unless the caller undoes it.
    if (values.ChildReal(e, u"z", p->z) == 0) p->z *= units.distanceFactor;
    int32_t type = 0;
    if (values.ChildInt(e, u"type", type) == 0) {
        // Types 0 to 5 are accepted. A 6 sets the stored type to 0 and refuses the packet.
        if (type < 0 || type > 5) {
            p->type = 0;
            return Refuse(error, 13029, {static_cast<int>(type)});
        }
        p->type = type;
    }
    // Reduced to 1 for construction and 0 for any other name. Without a category the stored value
    // stays.
    if (category) p->category = construction ? 1 : 0;
    values.ChildFlag(e, u"historical", p->flags, pointflag::kHistorical);
    ReadText(e, u"name", p->name);
    ReadText(e, u"legalStartDate", p->legalStartDate);
    ReadText(e, u"legalEndDate", p->legalEndDate);
    values.ChildFlag(e, u"locked", p->flags, pointflag::kLocked);
    values.ChildFlag(e, u"centerPoint", p->flags, pointflag::kCentrePoint);
    // The packet states the opposite of the stored flag: contourable "false" sets kNotContourable,
    // "true" clears it, and a missing element changes nothing.
    bool contourable = true;
    if (values.ChildBool(e, u"contourable", contourable) == 0)
        p->flags = contourable ? (p->flags & ~pointflag::kNotContourable) : (p->flags | pointflag::kNotContourable);
    ReadText(e, u"code", p->code);
    ReadText(e, u"remark", p->remark);
    // Object ids are not taken over when a packet is appended to a job that had no points. They
    // are for a plain read and for construction points appended to a job with points.
    if (!(append && jobHadNoPoints)) values.ChildInt(e, u"oID", p->objectId);
    return ReadExtendedAttributes(values, e, p->extAttributes);
}

// append and jobHadNoPoints together decide which points are taken and whether their object ids
// are kept.
HRESULT ReadPointsElement(CadastralJob* job, const DOMElement* root, int32_t offset, const UnitsRecord& units,
                          bool append, bool jobHadNoPoints, std::u16string& error, const ValueReader& values) {
    for (const DOMElement* e : SelectPath(root, u"points/point")) {
        const HRESULT hr = ReadPointElement(job, e, offset, units, append, jobHadNoPoints, error, values);
        if (hr != S_OK) return hr;
    }
    return S_OK;
}

HRESULT WritePointElement(PacketOutput& out, Element points, const PointRecord& p, const UnitsRecord& units) {
    const Element e = out.AppendChildElement(2, points, u"point", nullptr);
    if (!e) return E_FAIL;
    const double f = units.distanceFactor;
    // Number, object id and position are written for every point; the children after them only
    // when they differ from what a missing element stands for.
    bool ok = Put(out, 3, e, u"pointNo", IntText(p.number)) && Put(out, 3, e, u"oID", IntText(p.objectId)) &&
              Put(out, 3, e, u"x", RealText(p.x / f, 6)) && Put(out, 3, e, u"y", RealText(p.y / f, 6));
    // Tested for being set, not for zero, so a height of 0 is written.
    if (ok && IsSet(p.z)) ok = Put(out, 3, e, u"z", RealText(p.z / f, 6));
    if (ok && IsSet(p.z2)) ok = Put(out, 3, e, u"z2", RealText(p.z2 / f, 6));
    if (ok && p.type != 0) ok = Put(out, 3, e, u"type", IntText(p.type));
    if (ok && p.category != 0) ok = Put(out, 3, e, u"category", PointCategoryName(p.category));
    if (ok && (p.flags & pointflag::kHistorical)) ok = Put(out, 3, e, u"historical", u"true");
    if (ok && p.name) ok = Put(out, 3, e, u"name", p.name);
    if (ok && HasText(p.legalStartDate)) ok = Put(out, 3, e, u"legalStartDate", DateText(p.legalStartDate));
    if (ok && HasText(p.legalEndDate)) ok = Put(out, 3, e, u"legalEndDate", DateText(p.legalEndDate));
    // Written just for an unlocked point, while centerPoint and historical are written just when
    // true.
    if (ok && !(p.flags & pointflag::kLocked)) ok = Put(out, 3, e, u"locked", u"false");
    if (ok && (p.flags & pointflag::kCentrePoint)) ok = Put(out, 3, e, u"centerPoint", u"true");
    if (ok && (p.flags & pointflag::kNotContourable)) ok = Put(out, 3, e, u"contourable", u"false");
    if (ok && p.remark) ok = Put(out, 3, e, u"remark", p.remark);
    if (ok && p.code) ok = Put(out, 3, e, u"code", p.code);
    if (ok && p.layer && p.layer->name) ok = Put(out, 3, e, u"layer", p.layer->name);
    if (ok && IsSet(p.maxShiftEast)) ok = Put(out, 3, e, u"maxDE", RealText(p.maxShiftEast / f, 6));
    if (ok && IsSet(p.maxShiftNorth)) ok = Put(out, 3, e, u"maxDN", RealText(p.maxShiftNorth / f, 6));
    // Null when the point has no attributes, so no empty extendedAttributes element is written.
    if (ok && p.extAttributes) ok = WriteExtendedAttributes(out, e, p.extAttributes) == S_OK;
    return ok && out.AppendText(u"\n\t\t", e) ? S_OK : E_FAIL;
}

HRESULT WritePointsElement(CadastralJob* job, PacketOutput& out, int32_t offset, const UnitsRecord& units) {
    const Element e = out.AppendChildElement(1, out.DocumentElement(), u"points", nullptr);
    if (!e) return E_FAIL;
    int32_t n = 0;
    // n carries the position from one call to the next, so it must not be changed inside the loop.
    for (PointRecord* p = FirstUsedPoint(job, n); p != nullptr; p = NextUsedPointAfter(job, n)) {
        // The offset goes into a copy, which leaves the number in the job as it is.
        PointRecord copy = *p;
        copy.number += offset;
        WritePointElement(out, e, copy, units);
    }
    return out.AppendText(u"\n\n\t", e) ? S_OK : E_FAIL;
}

// ---- Accuracy classes ---------------------------------------------------------------------

HRESULT ReadAccuracyElement(CadastralJob* job, const DOMElement* e, const UnitsRecord& units, std::u16string& error,
                            const ValueReader& values) {
    int32_t category = -1;
    // Start as unset so that the test below finds a missing or unreadable value. All three are
    // required.
    double bearing = kUnset, distance = kUnset, ppm = kUnset;
    values.ChildInt(e, u"category", category);
    values.ChildReal(e, u"brgSD", bearing);
    // Only the distance deviation is a length. With feet, 0.1 is stored as 0.03048; the other two
    // are taken as written.
    if (values.ChildReal(e, u"distSD", distance) == 0) distance *= units.distanceFactor;
    values.ChildReal(e, u"pPM", ppm);
    if (!IsSet(bearing) || !IsSet(distance) || !IsSet(ppm)) {
        error = u"Accuracy " + IntText(category) + u" requires brgSD, distSD and pPM.";
        return E_FAIL;
    }
    // An existing class is overwritten; no class is added here.
    AccuracyClass* c = FindAccuracyClass(job, category);
    if (c == nullptr) {
        error = u"Accuracy " + IntText(category) + u" names no class of the job and the job has no default class.";
        return E_FAIL;
    }
    c->bearingSD = bearing;
    c->distanceSD = distance;
    c->ppm = ppm;
    // Cleared because the writer writes these flags only when true, so a missing element has to
    // read as false. The bits are set again below if the packet says so.
    c->flags &= ~(accuracyflag::kDefault | accuracyflag::kCompiled);
    // 0 stands for no year, which the writer omits, so a class does not keep years from before the
    // read.
    c->startYear = 0;
    c->endYear = 0;
    values.ChildInt(e, u"startYear", c->startYear);
    values.ChildInt(e, u"endYear", c->endYear);
    values.ChildFlag(e, u"default", c->flags, accuracyflag::kDefault);
    values.ChildFlag(e, u"compiled", c->flags, accuracyflag::kCompiled);
    // An empty description counts as missing and keeps the present text.
    if (auto t = ValueReader::ChildText(e, u"description"); t && !t->empty()) ReplaceText(c->description, t->c_str());
    return S_OK;
}

HRESULT ReadAccuraciesElement(CadastralJob* job, const DOMElement* root, std::u16string& error,
                              const UnitsRecord& units, const ValueReader& values) {
    for (const DOMElement* e : SelectPath(root, u"accuracies/accuracy")) {
        const HRESULT hr = ReadAccuracyElement(job, e, units, error, values);
        if (hr != S_OK) return hr;
    }
    return S_OK;
}

HRESULT WriteAccuraciesElement(CadastralJob* job, PacketOutput& out, const UnitsRecord& units) {
    const Element all = out.AppendChildElement(1, out.DocumentElement(), u"accuracies", nullptr);
    if (!all) return E_FAIL;
    for (const AccuracyClass* c = job->accuracyClasses(); c != nullptr; c = c->next) {
        const Element e = out.AppendChildElement(2, all, u"accuracy", nullptr);
        bool ok = e && Put(out, 3, e, u"category", IntText(c->category));
        if (ok && (c->flags & accuracyflag::kDefault)) ok = Put(out, 3, e, u"default", u"true");
        // Together with category these are the values written for every class, and the reader
        // refuses an accuracy without them.
        ok = ok && Put(out, 3, e, u"brgSD", RealText(c->bearingSD, 6)) &&
             Put(out, 3, e, u"distSD", RealText(c->distanceSD / units.distanceFactor, 6)) &&
             Put(out, 3, e, u"pPM", RealText(c->ppm, 6));
        if (ok && c->startYear != 0) ok = Put(out, 3, e, u"startYear", IntText(c->startYear));
        if (ok && c->endYear != 0) ok = Put(out, 3, e, u"endYear", IntText(c->endYear));
        if (ok && (c->flags & accuracyflag::kCompiled)) ok = Put(out, 3, e, u"compiled", u"true");
        if (ok && c->description) ok = Put(out, 3, e, u"description", c->description);
        if (!ok || !out.AppendText(u"\n\t\t", e)) return E_FAIL;
    }
    return out.AppendText(u"\n\t", all) ? S_OK : E_FAIL;
}

// ---- Appending ----------------------------------------------------------------------------

HRESULT CheckAppendConstructions(CadastralJob* job, const DOMElement* root) {
    for (const DOMElement* e : SelectPath(root, u"points/point")) {
        auto category = ValueReader::ChildText(e, u"category");
        // The first construction point settles the answer: the parcels are searched once and the
        // function returns, as further points would give the same result.
        if (!category || !TextEqualsNoCase(category->c_str(), u"Construction")) continue;
        // One joined or construction parcel in the job is enough to refuse the append.
        for (const ParcelRecord* p = job->parcels(); p != nullptr; p = p->next)
            if (p->flags & (parcelflag::kJoined | parcelflag::kConstruction)) return E_FAIL;
        return S_OK;
    }
    return S_OK;
}

// What an append adds, taken out again when it fails: the points that were
// not in use, the parcels, plans and control points after the last ones.
class AppendUndo {
public:
    // Must be made before the first record is added. Point numbers start at 1, so number n is slot
    // n - 1. The last pointers stay null for an empty list, in which case nothing of that list was
    // there before.
    explicit AppendUndo(CadastralJob* job) : job_(job) {
        used_.resize(static_cast<std::size_t>(job->points.capacity));
        for (int32_t n = 1; n <= job->points.capacity; ++n) used_[n - 1] = job->points.records[n - 1].InUse();
        for (ParcelRecord* p = job->parcels(); p != nullptr; p = p->next) lastParcel_ = p;
        for (PlanRecord* p = job->plans(); p != nullptr; p = p->next) lastPlan_ = p;
        for (ControlPointRecord* c = job->controlPoints(); c != nullptr; c = c->next) lastControl_ = c;
    }
    // Removes points that are in use now but were not before, then cuts each list behind the
    // record that was last at the start.
    void Undo() {
        for (int32_t n = 1; n <= job_->points.capacity; ++n)
            if (!used_[n - 1] && job_->points.records[n - 1].InUse()) RemovePoint(job_, n);
        TruncateList(job_->lists[listkind::kParcels], lastParcel_, FreeParcelRecord);
        TruncateList(job_->lists[listkind::kPlans], lastPlan_, FreePlanRecord);
        NoteControlPointsChanged(job_);
        TruncateList(job_->lists[listkind::kControlPoints], lastControl_, FreeControlPoint);
        // The walk positions may point at records just freed, so they are cleared.
        job_->lists[listkind::kControlWalk] = nullptr;
        job_->lists[listkind::kParcelWalk] = nullptr;
    }

private:
    CadastralJob* job_;
    std::vector<bool> used_;
    ParcelRecord* lastParcel_ = nullptr;
    PlanRecord* lastPlan_ = nullptr;
    ControlPointRecord* lastControl_ = nullptr;
};

// The byte stream of an object that may not be ours: its ISequentialStream,
// or its IStream when it answers only that; any failing query is no stream.
_com_ptr_t<ISequentialStream> ByteStreamOf(IUnknown* object) {
    if (object == nullptr) return nullptr;
    ISequentialStream* stream = nullptr;
    if (FAILED(object->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&stream))) || stream == nullptr) {
        IStream* full = nullptr;
        if (FAILED(object->QueryInterface(IID_IStream, reinterpret_cast<void**>(&full))) || full == nullptr)
            return nullptr;
        // IStream derives from ISequentialStream, so the pointer and its reference carry over as
        // they are.
        stream = full;
    }
    // Takes over the reference obtained by QueryInterface, without adding another.
    return _com_ptr_t<ISequentialStream>(stream, false);
}

HRESULT ReadWholeSource(IUnknown* source, std::string& bytes) {
    _com_ptr_t<ISequentialStream> stream = ByteStreamOf(source);
    if (!stream) return E_NOINTERFACE;
    // At most 2^30 bytes, the same bound as for a file.
    return com::ReadWholeStream(stream, bytes, std::size_t{1} << 30);
}

HRESULT ReadWholeFile(const std::u16string& path, std::string& bytes, std::u16string& error) {
    IStream* raw = nullptr;
    HRESULT hr = com::CreateFileStream(path, false, &raw);
    if (FAILED(hr)) {
        error = u"The packet " + path + u" cannot be opened.\n";
        return E_FAIL;
    }
    // Releases the file stream on both the error and the normal return.
    _com_ptr_t<IStream> stream(raw, false);
    hr = com::ReadWholeStream(stream, bytes, std::size_t{1} << 30);
    if (FAILED(hr)) {
        error = u"The packet " + path + u" cannot be read.\n";
        return E_FAIL;
    }
    return S_OK;
}

}  // namespace

}  // namespace xml

using namespace xml;

// bytes is set only by a complete write. Everything is built in memory, so a failing section
// leaves no partial packet behind.
HRESULT PacketXmlBytes(CadastralJob* job, IUnknown* spatialReference, std::string& bytes, std::u16string* error) {
    if (job == nullptr || job->units() == nullptr) return E_FAIL;
    // A copy, so the factor stays the same for all sections of the packet.
    const UnitsRecord units = *job->units();
    CurrentJobScope scope(job);
    PacketOutput out;
    const Element root = out.Root();
    if (!root) return E_FAIL;
    // Every step depends on hr, so the first failure skips the rest and its result is returned.
    HRESULT hr = WriteUnitsElement(out, units);
    if (hr == S_OK) hr = WriteJobParametersElement(job, out, spatialReference, units, error);
    if (hr == S_OK) hr = WriteAccuraciesElement(job, out, units);
    if (hr == S_OK) hr = WritePlansElement(job, out, units.distanceFactor, error);
    if (hr == S_OK) ComputeErrorVectors(job);
    if (hr == S_OK) hr = WritePointsElement(job, out, 0, units);
    if (hr == S_OK) hr = WriteControlPointsElement(job, out, 0, units);
    // Closes the last section and puts the root's end tag on a line of its own.
    if (hr == S_OK && !out.AppendText(u"\n", root)) hr = E_FAIL;
    if (hr != S_OK) {
        // Fills in a general message but keeps a more exact one set by a section.
        if (error && error->empty()) *error = u"the packet cannot be made";
        return hr;
    }
    if (!out.Finish(bytes)) {
        if (error) *error = u"a text of the job holds a character that an XML packet cannot carry";
        // Finish hands over the text even when it reports a bad character, so it is discarded
        // here.
        bytes.clear();
        return E_FAIL;
    }
    return S_OK;
}

// path wins when it is given, and destination is then not looked at. The packet is complete before
// either is touched, so a job that cannot be written leaves an existing file as it was.
HRESULT WritePacketXml(const std::u16string* path, IUnknown* destination, CadastralJob* job,
                       IUnknown* spatialReference, std::u16string* error) {
    std::string bytes;
    HRESULT hr = PacketXmlBytes(job, spatialReference, bytes, error);
    if (hr != S_OK) return hr;
    if (path != nullptr) {
        std::u16string why;
        // Returns 0 for success, unlike the HRESULT functions around it.
        if (WriteFileReplacing(*path, bytes, &why) != 0) {
            if (error) *error = why;
            return E_FAIL;
        }
        return S_OK;
    }
    _com_ptr_t<ISequentialStream> stream = ByteStreamOf(destination);
    if (!stream) {
        if (error) *error = u"the destination takes no bytes";
        return E_FAIL;
    }
    hr = com::WriteWholeStream(stream, bytes.data(), bytes.size());
    if (FAILED(hr)) {
        if (error) *error = u"the destination took only part of the packet";
        return E_FAIL;
    }
    return S_OK;
}

// Unlike an append this has no undo: after a failure, the sections read before it remain in the
// job.
HRESULT ReadPacketXmlBytes(CadastralJob* job, const std::string& bytes, const std::u16string& url,
                           IUnknown** referenceSlot, std::u16string& error) {
    if (job == nullptr || job->units() == nullptr || job->adjustmentOptions() == nullptr) return E_FAIL;
    PacketDocument document;
    HRESULT hr = document.Parse(bytes, url, error);
    if (hr != S_OK) return hr;
    ValueReader values;
    if (!values.Ready()) return E_FAIL;
    const DOMElement* root = document.Root();
    // A reference, not a copy: ReadUnitsElement stores the packet's units in the job, and the
    // sections after it scale with them. That is why the units are read first.
    UnitsRecord& units = *job->units();
    CurrentJobScope scope(job);
    hr = ReadUnitsElement(root, units, error);
    if (hr == S_OK) hr = ReadJobParametersElement(job, root, error, referenceSlot, units, values);
    if (hr == S_OK) hr = ReadLayersElement(job, root, error, values);
    if (hr == S_OK) hr = ReadPointsElement(job, root, 0, units, false, false, error, values);
    if (hr == S_OK) hr = ReadPlansElement(job, root, 0, error, false, units.distanceFactor, values);
    if (hr == S_OK) hr = ReadControlPointsElement(job, root, 0, units, error, values);
    if (hr == S_OK) hr = ReadAccuraciesElement(job, root, error, units, values);
    return hr;
}

// source is used only when path is null; the url passed on for messages is then empty.
HRESULT ReadPacketXml(CadastralJob* job, const std::u16string* path, IUnknown* source, IUnknown** referenceSlot,
                      std::u16string& error) {
    std::string bytes;
    if (path != nullptr) {
        if (ReadWholeFile(*path, bytes, error) != S_OK) return E_FAIL;
    } else if (FAILED(ReadWholeSource(source, bytes))) {
        error = u"The packet cannot be read from the source object.\n";
        return E_FAIL;
    }
    return ReadPacketXmlBytes(job, bytes, path ? *path : std::u16string(), referenceSlot, error);
}

// Takes points, plans and, if readControl is set, control points. Units, job parameters, layers
// and accuracies of the job are left alone.
HRESULT AppendPacketXmlBytes(CadastralJob* job, const std::string& bytes, const std::u16string& url,
                             bool readControl, std::u16string& error, bool jobHadNoPoints) {
    if (job == nullptr || job->units() == nullptr) return E_FAIL;
    PacketDocument document;
    HRESULT hr = document.Parse(bytes, url, error);
    if (hr != S_OK) return hr;
    ValueReader values;
    if (!values.Ready()) return E_FAIL;
    const DOMElement* root = document.Root();
    // Lengths are scaled with the units the job already has.
    const UnitsRecord units = *job->units();
    CurrentJobScope scope(job);
    // Runs before anything is added, so this refusal needs no undo.
    if (CheckAppendConstructions(job, root) != S_OK) {
        error = MessageString(1002);
        return E_FAIL;
    }
    // Taken after the checks and before the first insert, so it holds the state to return to.
    AppendUndo undo(job);
    hr = ReadPointsElement(job, root, 0, units, true, jobHadNoPoints, error, values);
    if (hr == S_OK) hr = ReadPlansElement(job, root, 0, error, true, units.distanceFactor, values);
    if (hr == S_OK && readControl) hr = ReadControlPointsElement(job, root, 0, units, error, values);
    // Undo leaves hr and error alone, so the caller still gets the reason of the failing section.
    if (hr != S_OK) undo.Undo();
    return hr;
}

HRESULT AppendPacketXml(CadastralJob* job, const std::u16string& path, bool readControl, std::u16string& error,
                        bool jobHadNoPoints) {
    std::string bytes;
    if (ReadWholeFile(path, bytes, error) != S_OK) return E_FAIL;
    // The path doubles as the url that names the packet in parse messages.
    return AppendPacketXmlBytes(job, bytes, path, readControl, error, jobHadNoPoints);
}

}  // namespace cadastral
