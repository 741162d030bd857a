// The plans of the packet: each plan with its parcels, their lines and line
// points.
#include <cmath>
#include <new>
#include <string>

#include "cadastral/geometry/PlanFigure.h"
#include "cadastral/store/MessageText.h"
#include "cadastral/store/Text.h"
#include "cadastral/textjob/Units.h"
#include "cadastral/xml/Sections.h"

namespace cadastral::xml {

namespace {

// Factors between the packet's degrees and the radians held in the records: pi / 180 one way and
// 180 / pi the other.
constexpr double kToRadians = 0.017453292519943295;
constexpr double kToDegrees = 57.29577951308232;


// The state of one read, shared by the methods below. The element levels call downwards, Plans to
// Plan to Parcel to Line and LinePoint, and a result other than S_OK travels straight back up.
// ReadPlansElement fills the members by position, so their order matters.
struct PlanReading {
    CadastralJob* job;
    int32_t offset;
    std::u16string& error;
    bool append;
    double factor;
    const ValueReader& values;
    // The job's last parcel, so that appending walks no list.
    mutable ParcelRecord* lastParcel = nullptr;

    // Converts just a value that was really read: a non-zero return from ChildReal skips the
    // multiplication, so callers can still test the field with IsSet. A text of 180 becomes
    // 3.14159 radians.
    void Angle(const DOMElement* e, std::u16string_view name, double& field) const {
        if (values.ChildReal(e, name, field) == 0) field *= kToRadians;
    }
    // Multiplies by metres per unit, so with a factor of 0.3048 a distance of 100 is held as 30.48
    // metres. As in Angle, a field that was not read is not scaled.
    void Length(const DOMElement* e, std::u16string_view name, double& field) const {
        if (values.ChildReal(e, name, field) == 0) field *= factor;
    }
    // The point-number rule: a joined parcel read by an open names points of
    // the job; otherwise numbers are taken as written.
    void PointNumber(const DOMElement* e, std::u16string_view name, const ParcelRecord* parcel, int32_t& field) const {
        int32_t n = 0;
        // A missing element leaves the field as the caller had it. Callers start from a fresh
        // LineRecord and test for kNone afterwards, which is how a missing number gets refused.
        if (values.ChildInt(e, name, n) != 0) return;
        if ((parcel->flags & parcelflag::kJoined) && !append) {
            // With an offset of 1000, a written 5 becomes 1005 if the job holds that point.
            // Otherwise the field becomes kNone and the caller refuses the line.
            field = GetPoint(job, n + offset) != nullptr ? n + offset : kNone;
        } else {
            field = n;
        }
    }

    HRESULT Plans(const DOMElement* root) const;
    HRESULT Plan(const DOMElement* e) const;
    HRESULT Parcel(const DOMElement* e, PlanRecord* plan) const;
    HRESULT Line(const DOMElement* e, ParcelRecord* parcel) const;
    HRESULT LinePoint(const DOMElement* e, ParcelRecord* parcel) const;
};

// Stops at the first plan that fails. Nothing is undone here, so plans and parcels stored before
// the failure stay in the job.
HRESULT PlanReading::Plans(const DOMElement* root) const {
    for (const DOMElement* e : SelectPath(root, u"plans/plan")) {
        const HRESULT hr = Plan(e);
        if (hr != S_OK) return hr;
    }
    return S_OK;
}

// Takes the plan found under the name or makes a new one, then reads extended attributes and
// parcels into it. The descriptive elements are read for a new plan alone, so a plan that was
// already there keeps its own units, dates and flags.
HRESULT PlanReading::Plan(const DOMElement* e) const {
    auto name = ValueReader::ChildText(e, u"name");
    if (!name) return Refuse(error, 13031);
    PlanRecord* plan = FindPlanByName(name->c_str());
    if (plan == nullptr) {
        plan = new (std::nothrow) PlanRecord;
        if (plan == nullptr) return Refuse(error, 13030);
        InitPlanRecord(*plan);
        // The name is the one text whose failure refuses the plan, so it is made before
        // AppendPlan. Until then the record belongs to this method and has to be freed here;
        // afterwards the job's list holds it.
        plan->name = DupText(*name);
        if (plan->name == nullptr) {
            FreePlanRecord(plan);
            return Refuse(error, 13030);
        }
        plan->objectId = NextObjectId();
        AppendPlan(job, plan);
        ReadText(e, u"description", plan->description);
        ReadText(e, u"surveyDate", plan->surveyDate);
        ReadText(e, u"surveyor", plan->surveyor);
        ReadText(e, u"company", plan->company);
        ReadText(e, u"legalDate", plan->approvedDate);
        ReadText(e, u"dateLodged", plan->lodgedDate);
        // An absent unit, format or line parameter element leaves the value InitPlanRecord gave.
        // PlanWriting::Plan omits certain values, so those two places have to agree on the
        // defaults.
        if (auto t = ValueReader::ChildText(e, u"angleUnits")) plan->angleUnit = AngularUnitCode(t->c_str());
        if (auto t = ValueReader::ChildText(e, u"areaUnits")) plan->areaUnit = AreaUnitCode(t->c_str());
        if (auto t = ValueReader::ChildText(e, u"distanceUnits")) plan->distanceUnit = LinearUnitLetter(t->c_str());
        if (auto t = ValueReader::ChildText(e, u"directionFormat"))
            plan->directionFormat = DirectionFormatCode(t->c_str());
        if (auto t = ValueReader::ChildText(e, u"lineParameters")) plan->lineParameters = LineTypeIndex(t->c_str());
        values.ChildFlag(e, u"trueMidBearing", plan->flags, planflag::kTrueMid);
        values.ChildInt(e, u"accuracy", plan->accuracy);
        values.ChildInt(e, u"oID", plan->sourceId);
        values.ChildFlag(e, u"locked", plan->flags, planflag::kLocked);
        values.ChildFlag(e, u"internalAngles", plan->flags, planflag::kInternalAngles);
        values.ChildFlag(e, u"distanceAtGround", plan->flags, planflag::kGroundDistance);
        values.ChildReal(e, u"combinedGridFactor", plan->combinedGridFactor);
    }
    // From here on the steps run for found and new plans alike, so a plan met again gains the
    // parcels listed under this element.
    HRESULT hr = ReadExtendedAttributes(values, e, plan->extAttributes);
    if (hr != S_OK) return hr;
    for (const DOMElement* p : SelectPath(e, u"parcels/parcel")) {
        hr = Parcel(p, plan);
        if (hr != S_OK) return hr;
    }
    return S_OK;
}

// Stores the parcel and links it into the job first, then fills it in place, lines included. A
// later refusal therefore leaves a partly read parcel in the job.
HRESULT PlanReading::Parcel(const DOMElement* e, PlanRecord* plan) const {
    ParcelRecord record;
    // Held aside until the figure has been computed, because the misclose record they belong to is
    // looked at after that step.
    double miscloseBearing = kUnset, miscloseDistance = kUnset, miscloseRatio = kUnset;
    auto name = ValueReader::ChildText(e, u"name");
    if (!name) return Refuse(error, 13032, {plan->name ? plan->name : u""});
    // The local record carries nothing but the name into StoreParcelCopy. Its text is freed below
    // whether or not the store succeeded, while p->name is still used by Line and LinePoint, so
    // the stored parcel must have a text of its own.
    record.name = DupText(*name);
    ParcelRecord* p = record.name ? StoreParcelCopy(record) : nullptr;
    FreeText(record.name);
    if (p == nullptr) {
        error = u"Error storing parcel";
        return E_FAIL;
    }
    // AppendParcel is used for the first parcel of an empty job; after that the new parcel is hung
    // directly on the tail. lastParcel must be the true end of the list, or the parcels behind it
    // would be cut off.
    if (lastParcel == nullptr) {
        AppendParcel(job, p);
    } else {
        lastParcel->next = p;
    }
    lastParcel = p;
    p->plan = plan;
    ReadText(e, u"userid", p->userId);
    values.ChildInt(e, u"type", p->type);
    ReadText(e, u"statedArea", p->statedArea);
    values.ChildFlag(e, u"compiled", p->flags, parcelflag::kCompiled);
    values.ChildFlag(e, u"historical", p->flags, parcelflag::kHistorical);
    ReadText(e, u"legalStartDate", p->legalStartDate);
    ReadText(e, u"legalEndDate", p->legalEndDate);
    values.ChildInt(e, u"groupID", p->groupId);
    values.ChildInt(e, u"accuracy", p->accuracy);
    Angle(e, u"rotation", p->rotation);
    values.ChildReal(e, u"scale", p->scale);
    Angle(e, u"backsightBearing", p->backsightBearing);
    values.ChildFlag(e, u"unclosed", p->flags, parcelflag::kUnclosed);
    // Has to be read before the lines and line points, since PointNumber looks at this flag to
    // decide whether a number is offset and checked against the job.
    values.ChildFlag(e, u"joined", p->flags, parcelflag::kJoined);
    values.ChildInt(e, u"oID", p->sourceId);
    values.ChildFlag(e, u"locked", p->flags, parcelflag::kLocked);
    // Comes after the packet's own value, so an appended parcel ends up locked whatever the packet
    // says.
    if (append) p->flags |= parcelflag::kLocked;
    values.ChildFlag(e, u"construction", p->flags, parcelflag::kConstruction);
    values.ChildReal(e, u"centroidX", p->centroidX);
    // An unset centroid must not be scaled, or the marker would no longer be recognised by IsSet.
    if (IsSet(p->centroidX)) p->centroidX *= factor;
    values.ChildReal(e, u"centroidY", p->centroidY);
    if (IsSet(p->centroidY)) p->centroidY *= factor;
    values.ChildInt(e, u"assocEntityID", p->assocEntity);
    Angle(e, u"miscloseBearing", miscloseBearing);
    Length(e, u"miscloseDistance", miscloseDistance);
    values.ChildReal(e, u"miscloseRatio", miscloseRatio);
    for (const DOMElement* l : SelectPath(e, u"lines/line")) {
        const HRESULT hr = Line(l, p);
        if (hr != S_OK) return hr;
    }
    // Line points go into the same list as the lines, behind them, and are told apart by
    // lineflag::kLinePoint.
    for (const DOMElement* l : SelectPath(e, u"linePoints/linePoint")) {
        const HRESULT hr = LinePoint(l, p);
        if (hr != S_OK) return hr;
    }
    const HRESULT hr = ReadExtendedAttributes(values, e, p->extAttributes);
    if (hr != S_OK) return hr;
    // Needs the complete list of lines, so it follows both loops.
    ComputePlanFigure(job, p, Vec2{0.0, 0.0});
    // Values stated in the packet take precedence over what the misclose record holds, each one
    // separately. Without a misclose record they are dropped. The perimeter is not read, so a
    // stated ratio may be replaced when the parcel is written.
    if (MiscloseRecord* m = p->misclose) {
        if (IsSet(miscloseBearing)) m->bearing = miscloseBearing;
        if (IsSet(miscloseDistance)) m->distance = miscloseDistance;
        if (IsSet(miscloseRatio)) m->ratio = miscloseRatio;
    }
    return S_OK;
}

// Builds the line in a local record and stores a copy once the required values are there: both end
// points, bearing and distance. A line refused for one of these leaves nothing behind in the
// parcel.
HRESULT PlanReading::Line(const DOMElement* e, ParcelRecord* parcel) const {
    LineRecord line;
    const char16_t* parcelName = parcel->name ? parcel->name : u"";
    PointNumber(e, u"fromPoint", parcel, line.from);
    // kNone covers two cases: the element is missing, or a joined parcel names a point the job
    // does not hold.
    if (line.from == kNone) return Refuse(error, 13035, {-1, parcelName});
    PointNumber(e, u"toPoint", parcel, line.to);
    if (line.to == kNone) return Refuse(error, 13036, {-1, parcelName});
    Angle(e, u"bearing", line.bearing);
    // The test is for unset and not for zero, because a bearing of 0 degrees is a valid direction.
    if (!IsSet(line.bearing)) return Refuse(error, 13037, {parcelName, static_cast<int>(line.from), static_cast<int>(line.to)});
    Length(e, u"distance", line.distance);
    if (!IsSet(line.distance))
        return Refuse(error, 13038, {parcelName, static_cast<int>(line.from), static_cast<int>(line.to)});
    Angle(e, u"internalAngle", line.internalAngle);
    values.ChildInt(e, u"type", line.type);
    if (auto t = ValueReader::ChildText(e, u"category")) line.category = LineCategoryIndex(t->c_str());
    // The radius decides whether the line is an arc. Without it the centre point, arc length,
    // angles and line parameters in the element are not looked at; with it a centre point is
    // required.
    if (values.ChildReal(e, u"radius", line.radius) == 0) {
        // Scaling keeps the sign: a radius of -50 with a factor of 0.3048 becomes -15.24 metres.
        line.radius *= factor;
        PointNumber(e, u"centerPoint", parcel, line.centrePoint);
        if (line.centrePoint == kNone)
            return Refuse(error, 13039, {parcelName, static_cast<int>(line.from), static_cast<int>(line.to)});
        Length(e, u"arcLength", line.arcLength);
        Angle(e, u"delta", line.delta);
        Angle(e, u"radialBearing", line.radialBearing);
        Angle(e, u"tangentBearing", line.tangentBearing);
        values.ChildInt(e, u"referenceObject", line.referenceObject);
        if (auto t = ValueReader::ChildText(e, u"lineParameters")) line.lineParameters = LineTypeIndex(t->c_str());
    }
    values.ChildInt(e, u"accuracy", line.accuracy);
    values.ChildInt(e, u"oID", line.sourceId);
    LineRecord* stored = AppendLineCopy(parcel, line);
    if (stored == nullptr) return E_FAIL;
    // The attributes are read into the stored line and not the local one, which goes away on
    // return. If they fail, the line itself is already in the parcel.
    return ReadExtendedAttributes(values, e, stored->extAttributes);
}

// A line point is kept as a LineRecord with three point numbers and no bearing or distance. Each
// missing number is refused with its own message.
HRESULT PlanReading::LinePoint(const DOMElement* e, ParcelRecord* parcel) const {
    LineRecord line;
    // The element's own accuracy is not read; the parcel's value is used, which Parcel has read
    // before it reaches the line points.
    line.accuracy = parcel->accuracy;
    const char16_t* parcelName = parcel->name ? parcel->name : u"";
    PointNumber(e, u"fromPoint", parcel, line.from);
    if (line.from == kNone) return Refuse(error, 13035, {-1, parcelName});
    PointNumber(e, u"toPoint", parcel, line.to);
    if (line.to == kNone) return Refuse(error, 13036, {-1, parcelName});
    PointNumber(e, u"linePoint", parcel, line.linePoint);
    if (line.linePoint == kNone)
        return Refuse(error, 13040, {-1, parcelName, static_cast<int>(line.from), static_cast<int>(line.to)});
    // Without this flag PlanWriting::Parcel would treat the record as an ordinary line and refuse
    // the whole packet for its missing bearing.
    line.flags |= lineflag::kLinePoint;
    values.ChildInt(e, u"oID", line.sourceId);
    AppendLineCopy(parcel, line);  // a line point the job cannot store is left out
    return S_OK;
}

// ---- Writing ------------------------------------------------------------------------------

struct PlanWriting {
    CadastralJob* job;
    PacketOutput& out;
    // Metres per packet unit, the same factor as in reading, but here it divides.
    double factor;
    // May be null, so it is tested before a message is written to it.
    std::u16string* error;

    // The inverse of PlanReading::Angle. Rounding to six decimals of a degree means a saved and
    // reread angle can differ slightly from the one in memory.
    std::u16string Angle(double radians) const { return RealText(radians * kToDegrees, 6); }
    // With a factor of 0.3048, 30.48 metres are written as 100. The caller picks the decimals: 4
    // for line and misclose distances, 3 for centroids and shape errors.
    std::u16string Length(double metres, int decimals) const { return RealText(metres / factor, decimals); }

    HRESULT Plan(Element plans, const PlanRecord* plan) const;
    HRESULT Parcel(Element parcels, ParcelRecord* parcel) const;
    HRESULT Line(Element lines, const ParcelRecord* parcel, const LineRecord* line) const;
    HRESULT LinePoint(Element linePoints, const LineRecord* line) const;
};

// Writes the plan's own elements, then its parcels. Once ok turns false the remaining steps are
// skipped and the method ends with E_FAIL. The number passed to out is the nesting depth, 2 for a
// plan and 3 for its children, matching the tabs in the closing indents.
HRESULT PlanWriting::Plan(Element plans, const PlanRecord* plan) const {
    const Element e = out.AppendChildElement(2, plans, u"plan", nullptr);
    if (!e) return E_FAIL;
    // Written without a condition, since the reader refuses a plan that has no name.
    bool ok = Put(out, 3, e, u"name", plan->name);
    if (ok && plan->description) ok = Put(out, 3, e, u"description", plan->description);
    if (ok && HasText(plan->surveyDate)) ok = Put(out, 3, e, u"surveyDate", DateText(plan->surveyDate));
    if (ok && plan->surveyor) ok = Put(out, 3, e, u"surveyor", plan->surveyor);
    if (ok && plan->company) ok = Put(out, 3, e, u"company", plan->company);
    if (ok && HasText(plan->approvedDate)) ok = Put(out, 3, e, u"legalDate", DateText(plan->approvedDate));
    if (ok && HasText(plan->lodgedDate)) ok = Put(out, 3, e, u"dateLodged", DateText(plan->lodgedDate));
    // Values left out here come back as whatever InitPlanRecord sets, so 2, and likewise 8 for the
    // area unit, must remain its defaults. Changing one side alone would silently alter plans on a
    // round trip.
    if (ok && plan->angleUnit != 2) ok = Put(out, 3, e, u"angleUnits", AngularUnitName(plan->angleUnit));
    if (ok && plan->areaUnit != 8) ok = Put(out, 3, e, u"areaUnits", AreaUnitName(plan->areaUnit));
    ok = ok && Put(out, 3, e, u"distanceUnits", LinearUnitName(plan->distanceUnit));
    if (ok && plan->directionFormat != 0)
        ok = Put(out, 3, e, u"directionFormat", DirectionFormatName(plan->directionFormat));
    if (ok && plan->lineParameters != 0) ok = Put(out, 3, e, u"lineParameters", LineTypeName(plan->lineParameters));
    if (ok && (plan->flags & planflag::kTrueMid)) ok = Put(out, 3, e, u"trueMidBearing", u"true");
    if (ok && plan->accuracy >= 0) ok = Put(out, 3, e, u"accuracy", IntText(plan->accuracy));
    ok = ok && Put(out, 3, e, u"oID", IntText(plan->sourceId));
    // Locked and distanceAtGround are written when the flag is clear, the reverse of
    // trueMidBearing and internalAngles: here a missing element stands for a flag that is set.
    if (ok && !(plan->flags & planflag::kLocked)) ok = Put(out, 3, e, u"locked", u"false");
    if (ok && (plan->flags & planflag::kInternalAngles)) ok = Put(out, 3, e, u"internalAngles", u"true");
    if (ok && !(plan->flags & planflag::kGroundDistance)) ok = Put(out, 3, e, u"distanceAtGround", u"false");
    if (ok && plan->combinedGridFactor != 1.0)
        ok = Put(out, 3, e, u"combinedGridFactor", RealText(plan->combinedGridFactor, 6));
    if (ok && plan->extAttributes) ok = WriteExtendedAttributes(out, e, plan->extAttributes) == S_OK;
    // The parcels element is made even when the plan has no parcels. An empty Element stands for
    // an earlier failure, so one test covers both.
    const Element parcels = ok ? out.AppendChildElement(3, e, u"parcels", nullptr) : Element{};
    if (!parcels) return E_FAIL;
    // Parcels are in one list for the whole job, so each plan walks all of it and picks its own by
    // comparing the plan pointer.
    for (ParcelRecord* p = job->parcels(); p != nullptr; p = p->next) {
        if (p->plan != plan) continue;
        const HRESULT hr = Parcel(parcels, p);
        if (hr != S_OK) return hr;
    }
    // Puts the closing tags of parcels and plan on lines of their own, indented three and two
    // tabs.
    return out.AppendText(u"\n\t\t\t", parcels) && out.AppendText(u"\n\t\t", e) ? S_OK : E_FAIL;
}

// The parcel is not const because writing can update its misclose ratio. The order is the parcel's
// own values, then lines, then line points.
HRESULT PlanWriting::Parcel(Element parcels, ParcelRecord* parcel) const {
    const Element e = out.AppendChildElement(4, parcels, u"parcel", nullptr);
    if (!e) return E_FAIL;
    const ParcelRecord& p = *parcel;
    bool ok = true;
    if (p.name) ok = Put(out, 5, e, u"name", p.name);
    if (ok && p.type != kNoType) ok = Put(out, 5, e, u"type", IntText(p.type));
    if (ok && p.statedArea) ok = Put(out, 5, e, u"statedArea", p.statedArea);
    if (ok && (p.flags & parcelflag::kCompiled)) ok = Put(out, 5, e, u"compiled", u"true");
    if (ok && (p.flags & parcelflag::kHistorical)) ok = Put(out, 5, e, u"historical", u"true");
    if (ok && HasText(p.legalStartDate)) ok = Put(out, 5, e, u"legalStartDate", DateText(p.legalStartDate));
    if (ok && HasText(p.legalEndDate)) ok = Put(out, 5, e, u"legalEndDate", DateText(p.legalEndDate));
    if (ok && p.groupId > 0) ok = Put(out, 5, e, u"groupID", IntText(p.groupId));
    if (ok && p.accuracy >= 1) ok = Put(out, 5, e, u"accuracy", IntText(p.accuracy));
    const bool joined = (p.flags & parcelflag::kJoined) != 0;
    if (ok && joined) ok = Put(out, 5, e, u"joined", u"true");
    // The centroid is written for joined parcels alone, and centroidX being set decides for both
    // coordinates.
    if (ok && joined && IsSet(p.centroidX))
        ok = Put(out, 5, e, u"centroidX", Length(p.centroidX, 3)) && Put(out, 5, e, u"centroidY", Length(p.centroidY, 3));
    if (ok && IsSet(p.rotation)) ok = Put(out, 5, e, u"rotation", Angle(p.rotation));
    if (ok && IsSet(p.scale) && p.scale != 1.0) ok = Put(out, 5, e, u"scale", RealText(p.scale, 6));
    if (ok && IsSet(p.backsightBearing)) ok = Put(out, 5, e, u"backsightBearing", Angle(p.backsightBearing));
    if (ok && (p.flags & parcelflag::kUnclosed)) ok = Put(out, 5, e, u"unclosed", u"true");
    if (ok && p.misclose != nullptr) {
        MiscloseRecord& m = *p.misclose;
        if (IsSet(m.bearing)) ok = Put(out, 5, e, u"miscloseBearing", Angle(m.bearing));
        if (ok && IsSet(m.distance)) ok = Put(out, 5, e, u"miscloseDistance", Length(m.distance, 4));
        // The ratio is worked out afresh and stored in the job's record, replacing one that was
        // read. A perimeter of 250 m with a misclose of 0.05 m gives 5000. Below 0.001 m the ratio
        // is fixed at 100000, which also avoids dividing by zero.
        if (IsSet(m.distance) && IsSet(m.perimeter)) m.ratio = m.distance < 0.001 ? 100000.0 : m.perimeter / m.distance;
        if (ok && IsSet(m.ratio)) ok = Put(out, 5, e, u"miscloseRatio", RealText(m.ratio, 3));
    }
    double east = 0.0, north = 0.0;
    // A return other than 0 means there are no shape errors to write, and the parcel is still
    // saved without them.
    if (ok && FigureShapeErrors(parcel, east, north) == 0) {
        // A shape error that is not a number is left out.
        if (east != 0.0 && std::isfinite(east) && IsSet(east)) ok = Put(out, 5, e, u"shapeStdErrorE", Length(east, 3));
        if (ok && north != 0.0 && std::isfinite(north) && IsSet(north)) ok = Put(out, 5, e, u"shapeStdErrorN", Length(north, 3));
    }
    // For a parcel, unlike a plan, the element is written when the flag is set.
    if (ok && (p.flags & parcelflag::kLocked)) ok = Put(out, 5, e, u"locked", u"true");
    ok = ok && Put(out, 5, e, u"oID", IntText(p.sourceId));
    if (ok && (p.flags & parcelflag::kConstruction)) ok = Put(out, 5, e, u"construction", u"true");
    if (ok && p.userId) ok = Put(out, 5, e, u"userid", p.userId);
    if (ok && p.assocEntity != 0) ok = Put(out, 5, e, u"assocEntityID", IntText(p.assocEntity));
    if (ok && p.extAttributes) ok = WriteExtendedAttributes(out, e, p.extAttributes) == S_OK;
    const Element lines = ok ? out.AppendChildElement(5, e, u"lines", nullptr) : Element{};
    if (!lines) return E_FAIL;
    int linePoints = 0;
    // This pass writes the ordinary lines and counts records that carry a line point, so that a
    // parcel without them gets no linePoints element.
    for (const LineRecord* l = p.lines; l != nullptr; l = l->next) {
        if (l->from != kNone && l->to != kNone && l->linePoint != kNone) ++linePoints;
        // Records lacking an end point are passed over without an error, and flagged line points
        // wait for the second pass. Just what remains has to have a bearing and a distance.
        if (l->from == kNone || l->to == kNone || (l->flags & lineflag::kLinePoint)) continue;
        if (!IsSet(l->bearing) || !IsSet(l->distance)) {
            // Dropping it would lose the line from the saved packet.
            if (error)
                *error = u"The line " + IntText(l->from) + u"-" + IntText(l->to) + u" of parcel " +
                         (p.name ? p.name : u"") + u" has no " + (IsSet(l->bearing) ? u"distance" : u"bearing") +
                         u" and cannot be written.";
            return E_FAIL;
        }
        const HRESULT hr = Line(lines, parcel, l);
        if (hr != S_OK) return hr;
    }
    if (!out.AppendText(u"\n\t\t\t\t\t", lines)) return E_FAIL;
    // The second walk over the same list takes the records the first one left out because of their
    // flag.
    if (linePoints > 0) {
        const Element points = out.AppendChildElement(5, e, u"linePoints", nullptr);
        if (!points) return E_FAIL;
        for (const LineRecord* l = p.lines; l != nullptr; l = l->next) {
            if (l->from == kNone || l->to == kNone || l->linePoint == kNone || !(l->flags & lineflag::kLinePoint))
                continue;
            const HRESULT hr = LinePoint(points, l);
            if (hr != S_OK) return hr;
        }
        if (!out.AppendText(u"\n\t\t\t\t\t", points)) return E_FAIL;
    }
    return out.AppendText(u"\n\t\t\t\t", e) ? S_OK : E_FAIL;
}

// Bearing and distance are written unchecked, so the caller must have made sure that both are set,
// as Parcel does.
HRESULT PlanWriting::Line(Element lines, const ParcelRecord* parcel, const LineRecord* line) const {
    const Element e = out.AppendChildElement(6, lines, u"line", nullptr);
    if (!e) return E_FAIL;
    const LineRecord& l = *line;
    bool ok = Put(out, 7, e, u"fromPoint", IntText(l.from)) && Put(out, 7, e, u"toPoint", IntText(l.to)) &&
              Put(out, 7, e, u"bearing", Angle(l.bearing)) && Put(out, 7, e, u"distance", Length(l.distance, 4));
    if (ok && IsSet(l.internalAngle)) ok = Put(out, 7, e, u"internalAngle", Angle(l.internalAngle));
    if (ok && l.type != kNoType) ok = Put(out, 7, e, u"type", IntText(l.type));
    ok = ok && Put(out, 7, e, u"category", LineCategoryName(l.category));
    // PlanReading::Line looks at the other arc elements just when a radius is present, so this
    // element is what makes the line an arc again on reading.
    if (ok && IsSet(l.radius)) ok = Put(out, 7, e, u"radius", Length(l.radius, 4));
    if (ok && IsSet(l.arcLength)) ok = Put(out, 7, e, u"arcLength", Length(l.arcLength, 4));
    if (ok && IsSet(l.delta)) ok = Put(out, 7, e, u"delta", Angle(l.delta));
    if (ok && l.centrePoint != kNone) ok = Put(out, 7, e, u"centerPoint", IntText(l.centrePoint));
    if (ok && IsSet(l.radialBearing)) ok = Put(out, 7, e, u"radialBearing", Angle(l.radialBearing));
    if (ok && IsSet(l.tangentBearing)) ok = Put(out, 7, e, u"tangentBearing", Angle(l.tangentBearing));
    if (ok && l.referenceObject > 0) ok = Put(out, 7, e, u"referenceObject", IntText(l.referenceObject));
    if (ok && l.accuracy > 0) ok = Put(out, 7, e, u"accuracy", IntText(l.accuracy));
    // The element is left out both when the computation reports failure and when the difference is
    // exactly zero.
    double cmo = 0.0;
    // In metres, as computed: nothing reads it back.
    if (ok && LineComputedMinusObserved(parcel, line, cmo) == 0 && cmo != 0.0)
        ok = Put(out, 7, e, u"computedMinusObserved", RealText(cmo, 4));
    ok = ok && Put(out, 7, e, u"oID", IntText(l.sourceId));
    if (ok && l.extAttributes) ok = WriteExtendedAttributes(out, e, l.extAttributes) == S_OK;
    return ok && out.AppendText(u"\n\t\t\t\t\t\t", e) ? S_OK : E_FAIL;
}

HRESULT PlanWriting::LinePoint(Element linePoints, const LineRecord* line) const {
    const Element e = out.AppendChildElement(6, linePoints, u"linePoint", nullptr);
    // The chain starts with e, so nothing is put under an element that could not be made, and the
    // first failed step skips the rest.
    const bool ok = e && Put(out, 7, e, u"fromPoint", IntText(line->from)) &&
                    Put(out, 7, e, u"toPoint", IntText(line->to)) &&
                    Put(out, 7, e, u"linePoint", IntText(line->linePoint)) &&
                    Put(out, 7, e, u"oID", IntText(line->sourceId)) && out.AppendText(u"\n\t\t\t\t\t\t", e);
    return ok ? S_OK : E_FAIL;
}

}  // namespace

// Reads all plans under the root into the job. The offset is added to point numbers of joined
// parcels when the packet is opened; with append set, numbers stay as written and the parcels are
// locked.
HRESULT ReadPlansElement(CadastralJob* job, const DOMElement* root, int32_t offset, std::u16string& error,
                         bool append, double factor, const ValueReader& values) {
    PlanReading reading{job, offset, error, append, factor, values};
    // Finds the tail once, so that parcels can then be added without walking the list. In an empty
    // job lastParcel stays null and Parcel takes the AppendParcel route.
    for (ParcelRecord* p = job->parcels(); p != nullptr; p = p->next) reading.lastParcel = p;
    return reading.Plans(root);
}

// Adds the plans section to a document that must already have its root element; without one it
// fails. The first plan that fails ends the writing.
HRESULT WritePlansElement(CadastralJob* job, PacketOutput& out, double factor, std::u16string* error) {
    if (!out.DocumentElement()) return E_FAIL;
    // A job without plans is not an error: the section is simply left out, and the reader then
    // finds no plans to go through.
    if (job->plans() == nullptr) return S_OK;
    const Element plans = out.AppendChildElement(1, out.DocumentElement(), u"plans", nullptr);
    if (!plans) return E_FAIL;
    const PlanWriting writing{job, out, factor, error};
    for (const PlanRecord* plan = job->plans(); plan != nullptr; plan = plan->next) {
        const HRESULT hr = writing.Plan(plans, plan);
        if (hr != S_OK) return hr;
    }
    return out.AppendText(u"\n\t", plans) ? S_OK : E_FAIL;
}

}  // namespace cadastral::xml
