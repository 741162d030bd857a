/*
 * Carries out the packet's data interfaces on the job that PacketJob returns: points, plans,
 * parcels, lines, control points, statistics, edit sessions, line points and accuracy classes. The
 * add methods copy the caller's object, property by property, into a new record of the job and
 * then bind the object to that record, if it has a record interface. The get methods go the other
 * way and hand out an object for a record found. Some engine calls take no job and work on the
 * current one, so methods that need them open a CurrentJobScope first. A lookup that finds nothing
 * answers S_FALSE, and the edit steps also do so outside edit mode 2.
 */
#include "cadastral/com/PacketAccess.h"

#include <string>

#include "cadastral/com/ObjectValues.h"
#include "cadastral/geometry/AngleText.h"
#include "cadastral/geometry/ParcelCoordinates.h"
#include "cadastral/geometry/ParcelEditing.h"
#include "cadastral/geometry/ParcelQueries.h"
#include "cadastral/geometry/PlanFigure.h"
#include "cadastral/store/ControlPoints.h"
#include "cadastral/store/Drawing.h"
#include "cadastral/store/Mstr.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Text.h"
#include "cadastral/store/Values.h"
#include "cadastral/textjob/ControlSection.h"
#include "cadastral/textjob/Reader.h"
#include "platform/com/ptr.h"

namespace cadastral {

namespace {

// Gives a null BSTR the same meaning as an empty one, so callers need no null test of their own.
std::u16string Str(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

// An enumerator of the class, set up by setup, handed out as Out.
template <class Setup, class Out, class F>
HRESULT MakeEnumerator(HRESULT (*create)(IUnknown**), Out** out, F setup) {
    // The enumerator is set up through its Setup interface before the caller gets the Out
    // interface, so it is not handed out half prepared. Anything that goes wrong on the way is
    // E_FAIL.
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    IUnknown* made = nullptr;
    if (FAILED(create(&made))) return E_FAIL;
    // Takes over the reference from create without adding one. QueryInterface adds the caller's
    // own, so the object outlives this function just when that succeeds.
    _com_ptr_t<IUnknown> hold(made, false);
    _com_ptr_t<Setup> s(made);
    if (!s) return E_FAIL;
    setup(s.GetInterfacePtr());
    return SUCCEEDED(made->QueryInterface(Out::iid, reinterpret_cast<void**>(out))) ? S_OK : E_FAIL;
}

// The object's date as its date text (empty when it gives none or one that
// cannot be written).
template <class I>
std::u16string DateText(I* object, HRESULT (I::*get)(VARIANT*)) {
    // The getter must answer exactly S_OK; S_FALSE counts as no date. The variant is cleared on
    // every path, since it may hold a text.
    VARIANT v;
    VariantInit(&v);
    std::u16string text;
    double date = 0.0;
    if ((object->*get)(&v) == S_OK && objects::DateOfVariant(v, date)) VariantDateToText(date, text);
    VariantClear(&v);
    return text;
}

template <class I>
std::u16string TextFrom(I* object, HRESULT (I::*get)(BSTR*)) {
    // A text is used just for S_OK but freed in any case; SysFreeString accepts null.
    BSTR b = nullptr;
    const HRESULT hr = (object->*get)(&b);
    std::u16string t = hr == S_OK ? Str(b) : std::u16string();
    SysFreeString(b);
    return t;
}

// Clears as well as sets, so a bit that the record's defaults had on goes off when the object says
// false.
void SetBit(uint32_t& flags, uint32_t bit, bool on) {
    if (on) flags |= bit;
    else flags &= ~bit;
}

template <class I>
bool FlagFrom(I* object, HRESULT (I::*get)(VARIANT_BOOL*)) {
    // A getter that fails or answers S_FALSE counts as false, as does any value other than
    // VARIANT_TRUE.
    VARIANT_BOOL v = VARIANT_FALSE;
    return (object->*get)(&v) == S_OK && v == VARIANT_TRUE;
}

}  // namespace

// ---- Points --------------------------------------------------------------------------

HRESULT PointsAccess::GetPointObject(LONG number, ITvPoint** point) {
    const EngineGuard guard;
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    // Numbers below 1 are stopped here and do not reach the lookup.
    PointRecord* p = number >= 1 ? GetPoint(PacketJob(), number) : nullptr;
    if (p == nullptr) return S_FALSE;
    return BindPoint(PacketJob(), p, point);
}

HRESULT PointsAccess::EnumPoints(IUnknown* envelope, VARIANT_BOOL recycle, IEnumTvPoints** points) {
    const EngineGuard guard;
    return MakeEnumerator<IEnumTvPointsSetup>(CreateEnumTvPoints, points, [&](IEnumTvPointsSetup* s) {
        s->SetRecycle(recycle);
        s->SetFilterEnvelope(envelope);
        s->SetJob(PacketJob());
    });
}

HRESULT PointsAccess::FindFreePointNumber(LONG start, LONG* number) {
    const EngineGuard guard;
    if (number == nullptr) return E_POINTER;
    // The engine call reads the start from n and writes the free number back to it. The local copy
    // keeps the caller's value untouched on S_FALSE. The namespace prefix is needed, since the
    // method's own name would hide the engine function.
    int32_t n = start;
    if (cadastral::FindFreePointNumber(PacketJob(), n) != 0) return S_FALSE;
    *number = n;
    return S_OK;
}

HRESULT PointsAccess::AddPoint(ITvPoint* point) {
    const EngineGuard guard;
    if (point == nullptr) return E_POINTER;
    // The getters' answers are not tested. Preset to unset, a coordinate that was not delivered is
    // caught by IsSet, and the point is refused before anything is stored. Height may stay unset.
    double x = kUnset, y = kUnset, z = kUnset;
    point->GetX(&x);
    point->GetY(&y);
    if (!IsSet(x) || !IsSet(y)) return S_FALSE;
    point->GetZ(&z);
    CadastralJob* job = PacketJob();
    CurrentJobScope scope(job);
    // The number is chosen here and not asked from the object: the search for a free one starts
    // behind the last point.
    int32_t number = PointNumberAfterLast(job);
    if (cadastral::FindFreePointNumber(job, number) != 0) return E_FAIL;
    PointRecord record;
    InitPointRecord(record);
    record.number = number;
    record.x = x;
    record.y = y;
    record.z = z;
    // The walk over the points looks for those in use, so the mark has to be on the record that is
    // inserted.
    record.flags |= pointflag::kInUse;
    // From here on the stored copy is filled, not the local record. Texts set on the local one
    // would have no owner, as it is not freed.
    PointRecord* stored = InsertPointInJob(job, record);
    if (stored == nullptr) return E_FAIL;
    LONG value = 0;
    // value is shared by several getters. Testing each answer keeps a failed getter from storing
    // the number left by the one before.
    if (point->GetOID(&value) == S_OK) stored->objectId = value;
    if (point->GetType(&value) == S_OK) stored->type = value;
    SetBit(stored->flags, pointflag::kCentrePoint, FlagFrom(point, &ITvPoint::GetCenterPoint));
    const std::u16string n = TextFrom(point, &ITvPoint::GetName);
    if (!n.empty()) ReplaceText(stored->name, n.c_str());
    const std::u16string start = DateText(point, &ITvPoint::GetLegalStartDate);
    const std::u16string end = DateText(point, &ITvPoint::GetLegalEndDate);
    if (!start.empty()) ReplaceText(stored->legalStartDate, start.c_str());
    if (!end.empty()) ReplaceText(stored->legalEndDate, end.c_str());
    if (FlagFrom(point, &ITvPoint::GetHistorical)) stored->flags |= pointflag::kHistorical;
    if (point->GetCategory(&value) == S_OK) stored->category = value;
    // Afterwards the caller's object stands for the stored point. An object without the record
    // interface is still added, just not bound.
    _com_ptr_t<ITvPointRecord> bind(point);
    if (bind) {
        bind->SetRecord(stored);
        bind->SetJob(job);
    }
    return S_OK;
}

HRESULT PointsAccess::DeletePoint(LONG number) {
    const EngineGuard guard;
    CadastralJob* job = PacketJob();
    // What refers to the number goes first: strings, parcel lines, texts and control points.
    // Removing the point before them would leave records that name a point no longer there.
    if (number < 1 || GetPoint(job, number) == nullptr) return S_FALSE;
    CurrentJobScope scope(job);
    RemoveStringsOfPoint(job, number);
    RemovePointFromAllParcels(job, number);
    RemoveTextsOfPoint(job, number);
    RemoveControlPointsOfPoint(job, number);
    return RemovePoint(job, number) == 0 ? S_OK : S_FALSE;
}

HRESULT PointsAccess::FindNearestPoint(double x, double y, double tolerance, LONG* number, double* px, double* py) {
    const EngineGuard guard;
    if (number == nullptr || px == nullptr || py == nullptr) return E_POINTER;
    // Null covers both an empty job and no point within the tolerance; the three results are then
    // left unwritten.
    const PointRecord* p = cadastral::FindNearestPoint(PacketJob()->points, x, y, tolerance);
    if (p == nullptr) return S_FALSE;
    *number = p->number;
    *px = p->x;
    *py = p->y;
    return S_OK;
}

// ---- Plans ---------------------------------------------------------------------------

HRESULT PlansAccess::AddPlan(ITvPlan* plan) {
    const EngineGuard guard;
    if (plan == nullptr) return E_POINTER;
    const std::u16string name = TextFrom(plan, &ITvPlan::GetName);
    // A plan must have a name. The test comes before the allocation, so a refused plan leaves
    // nothing behind.
    if (name.empty()) return S_FALSE;
    CadastralJob* job = PacketJob();
    CurrentJobScope scope(job);
    PlanRecord* stored = new (std::nothrow) PlanRecord;
    if (stored == nullptr) return E_FAIL;
    InitPlanRecord(*stored);
    // Until AppendPlan the record belongs to this function, so a failed name copy has to free it
    // here. After that it is the job's.
    stored->name = DupText(name);
    if (stored->name == nullptr) {
        FreePlanRecord(stored);
        return E_FAIL;
    }
    // The record gets a fresh id of the job; the id that the object brings is kept further down as
    // sourceId.
    stored->objectId = NextObjectId();
    AppendPlan(job, stored);
    // Both dates take the same steps, with the getter and the target field paired. Note that the
    // legal date goes into approvedDate.
    for (auto [get, field] : {std::pair{&ITvPlan::GetSurveyDate, &PlanRecord::surveyDate},
                              std::pair{&ITvPlan::GetLegalDate, &PlanRecord::approvedDate}}) {
        VARIANT v;
        VariantInit(&v);
        const HRESULT hr = (plan->*get)(&v);
        double date = 0.0;
        std::u16string text;
        // An empty or null variant means that no date was given and is fine. A value that is there
        // but cannot be turned into a date text ends the whole call.
        const bool given = hr == S_OK && v.vt != VT_EMPTY && v.vt != VT_NULL;
        const bool ok = !given || (objects::DateOfVariant(v, date) && VariantDateToText(date, text) == 0);
        // Cleared before the test below, so the early return does not leak a text held in the
        // variant.
        VariantClear(&v);
        if (!ok) return S_FALSE;  // the plan stays with what was copied so far
        if (!text.empty()) ReplaceText(stored->*field, text.c_str());
    }
    for (auto [get, field] : {std::pair{&ITvPlan::GetSurveyor, &PlanRecord::surveyor},
                              std::pair{&ITvPlan::GetCompany, &PlanRecord::company},
                              std::pair{&ITvPlan::GetDescription, &PlanRecord::description}}) {
        // An empty text leaves the field as InitPlanRecord set it.
        const std::u16string text = TextFrom(plan, get);
        if (!text.empty()) ReplaceText(stored->*field, text.c_str());
    }
    // Through the record: the unit letter as held.
    _com_ptr_t<ITvPlanRecord> record(plan);
    // Stays null when the object has no record behind it; the distance unit and the extended
    // attributes are then not copied.
    PlanRecord* source = nullptr;
    if (record && record->GetRecord(&source) == S_OK && source != nullptr) stored->distanceUnit = source->distanceUnit;
    LONG value = 0;
    if (plan->GetAngleUnits(&value) == S_OK) stored->angleUnit = value;
    if (plan->GetDirectionFormat(&value) == S_OK) stored->directionFormat = value;
    if (plan->GetAreaUnits(&value) == S_OK) stored->areaUnit = value;
    if (plan->GetLineParameters(&value) == S_OK) stored->lineParameters = value;
    if (plan->GetOID(&value) == S_OK) stored->sourceId = value;
    if (plan->GetAccuracy(&value) == S_OK) stored->accuracy = value;
    SetBit(stored->flags, planflag::kTrueMid, FlagFrom(plan, &ITvPlan::GetTrueMidBearing));
    SetBit(stored->flags, planflag::kLocked, FlagFrom(plan, &ITvPlan::GetLocked));
    SetBit(stored->flags, planflag::kInternalAngles, FlagFrom(plan, &ITvPlan::GetInternalAngles));
    SetBit(stored->flags, planflag::kGroundDistance, FlagFrom(plan, &ITvPlan::GetDistanceAtGround));
    // Written straight into the record with the answer untested, so the default stays if the
    // getter writes nothing.
    plan->GetCombinedGridFactor(&stored->combinedGridFactor);
    // Must come before SetRecord below, which turns the object from its old record to the new one.
    if (source != nullptr) CopyExtAttributes(source->extAttributes, stored->extAttributes);
    if (record) {
        record->SetRecord(stored);
        record->SetJob(job);
    }
    return S_OK;
}

HRESULT PlansAccess::DeletePlan(LONG id) {
    const EngineGuard guard;
    // S_FALSE means that there is no such plan, E_FAIL that it exists but could not be removed.
    PlanRecord* plan = FindPlanById(PacketJob(), id);
    if (plan == nullptr) return S_FALSE;
    return RemovePlan(PacketJob(), plan) == 0 ? S_OK : E_FAIL;
}

HRESULT PlansAccess::EnumPlans(LONG filter, IEnumTvPlans** plans) {
    const EngineGuard guard;
    return MakeEnumerator<IEnumTvPlansSetup>(CreateEnumTvPlans, plans, [&](IEnumTvPlansSetup* s) {
        s->SetPlanFilter(filter);
        s->SetJob(PacketJob());
    });
}

HRESULT PlansAccess::GetPlan(BSTR name, ITvPlan** plan) {
    const EngineGuard guard;
    if (plan == nullptr) return E_POINTER;
    *plan = nullptr;
    // The name lookup is given no job, and the plan it finds is bound to the current job rather
    // than to PacketJob().
    PlanRecord* p = FindPlanByName(Str(name).c_str());
    if (p == nullptr) return S_FALSE;
    return BindPlan(CurrentJob(), p, plan);
}

// ---- Parcels -------------------------------------------------------------------------

HRESULT ParcelsAccess::GetParcel(LONG id, ITvParcel** parcel) {
    const EngineGuard guard;
    if (parcel == nullptr) return E_POINTER;
    *parcel = nullptr;
    ParcelRecord* p = FindParcelById(PacketJob(), id);
    if (p == nullptr) return S_FALSE;
    return BindParcel(PacketJob(), p, parcel);
}

HRESULT ParcelsAccess::EnumParcels(IUnknown* envelope, LONG joined, VARIANT_BOOL recycle, IEnumTvParcels** parcels) {
    const EngineGuard guard;
    return MakeEnumerator<IEnumTvParcelsSetup>(CreateEnumTvParcels, parcels, [&](IEnumTvParcelsSetup* s) {
        s->SetFilterEnvelope(envelope);
        s->SetRecycle(recycle);
        s->SetJoinedFilter(joined);
        s->SetJob(PacketJob());
    });
}

HRESULT ParcelsAccess::AddParcel(ITvParcel* parcel) {
    const EngineGuard guard;
    if (parcel == nullptr) return E_POINTER;
    CadastralJob* job = PacketJob();
    CurrentJobScope scope(job);
    // An empty record is stored and put in the job first and then filled in place, so the texts
    // set below belong to the job's record from the start. A parcel without a name is accepted,
    // unlike a plan.
    ParcelRecord* stored = StoreParcelCopy(ParcelRecord{});
    if (stored == nullptr) return E_FAIL;
    AppendParcel(job, stored);
    const std::u16string name = TextFrom(parcel, &ITvParcel::GetName);
    if (!name.empty()) ReplaceText(stored->name, name.c_str());
    // This getter and the plain number getters below write directly into the record with their
    // answers untested; a getter that writes nothing leaves the default.
    parcel->GetType(&stored->type);
    const std::u16string area = TextFrom(parcel, &ITvParcel::GetStatedArea);
    if (!area.empty()) ReplaceText(stored->statedArea, area.c_str());
    SetBit(stored->flags, parcelflag::kCompiled, FlagFrom(parcel, &ITvParcel::GetCompiled));
    SetBit(stored->flags, parcelflag::kHistorical, FlagFrom(parcel, &ITvParcel::GetHistorical));
    const std::u16string start = DateText(parcel, &ITvParcel::GetLegalStartDate);
    const std::u16string end = DateText(parcel, &ITvParcel::GetLegalEndDate);
    if (!start.empty()) ReplaceText(stored->legalStartDate, start.c_str());
    if (!end.empty()) ReplaceText(stored->legalEndDate, end.c_str());
    parcel->GetGroupID(&stored->groupId);
    parcel->GetAccuracy(&stored->accuracy);
    parcel->GetRotation(&stored->rotation);
    parcel->GetScale(&stored->scale);
    SetBit(stored->flags, parcelflag::kUnclosed, FlagFrom(parcel, &ITvParcel::GetUnclosed));
    SetBit(stored->flags, parcelflag::kJoined, FlagFrom(parcel, &ITvParcel::GetJoined));
    SetBit(stored->flags, parcelflag::kConstruction, FlagFrom(parcel, &ITvParcel::GetConstruction));
    // The object's id becomes sourceId and does not touch the record's objectId.
    parcel->GetOID(&stored->sourceId);
    _com_ptr_t<ITvParcelRecord> record(parcel);
    ParcelRecord* source = nullptr;
    // As with plans, the attributes are taken from the old record before the object is bound to
    // the new one.
    if (record && record->GetRecord(&source) == S_OK && source != nullptr)
        CopyExtAttributes(source->extAttributes, stored->extAttributes);
    if (record) {
        record->SetRecord(stored);
        record->SetJob(job);
    }
    ComputePlanFigureAtFirstCorner(stored);
    return S_OK;
}

HRESULT ParcelsAccess::CopyParcelToPlan(ITvParcel* source, BSTR planName, BSTR parcelName) {
    const EngineGuard guard;
    if (source == nullptr) return E_POINTER;
    _com_ptr_t<ITvParcelRecord> record(source);
    ParcelRecord* from = nullptr;
    // The copy is made from the record, not from the object's properties, so an object without a
    // record behind it cannot be copied.
    if (!record || record->GetRecord(&from) != S_OK || from == nullptr) return S_FALSE;
    ParcelRecord* copy = CopyParcel(from);
    if (copy == nullptr) return S_FALSE;
    // From here the copy loses what tied it to the original's place in the job: centre, joined
    // flag, source id, entity and line points.
    copy->centroidX = 0.0;
    copy->centroidY = 0.0;
    copy->flags &= ~parcelflag::kJoined;
    copy->sourceId = kNone;
    copy->assocEntity = 0;
    ReplaceText(copy->name, Str(parcelName).c_str());
    RemoveLinePoints(copy);
    // The lines carry source ids of their own, which still name the original's lines until they
    // are cleared.
    for (LineRecord* l = copy->lines; l != nullptr; l = l->next) l->sourceId = kNone;
    const std::u16string name = Str(planName);
    PlanRecord* plan = FindPlanByName(name.c_str());
    // A plan that already has this name is used as it is. Just a newly made one takes its settings
    // from the source parcel's plan.
    if (plan == nullptr) {
        plan = FindOrCreatePlan(name.c_str());
        if (plan == nullptr) {
            // The copy is not in any list yet, so nobody else would free it.
            FreeParcelRecord(copy);
            return S_FALSE;
        }
        if (from->plan != nullptr) {
            // The new plan's identity is saved around the field copy and put back after it. If the
            // new plan has id 12 and the source plan id 7, the new one still ends with 12 and with
            // the name asked for.
            const int32_t ownId = plan->objectId, ownSource = plan->sourceId;
            CopyPlanFields(*plan, *from->plan);
            ReplaceText(plan->name, name.c_str());
            plan->objectId = ownId;
            plan->sourceId = ownSource;
        }
    }
    copy->flags |= parcelflag::kLocked;
    copy->plan = plan;
    // The copy needs an id of its own, since deletion and lookup go by id. It is appended to the
    // current job.
    copy->objectId = NextObjectId();
    AppendParcel(CurrentJob(), copy);
    return S_OK;
}

HRESULT ParcelsAccess::DeleteParcel(LONG id) {
    const EngineGuard guard;
    ParcelRecord* p = FindParcelById(PacketJob(), id);
    if (p == nullptr) return S_FALSE;
    RemoveParcel(PacketJob(), p);
    return S_OK;
}

HRESULT ParcelsAccess::FindParcelAt(double x, double y, double tolerance, LONG* id, double* labelX, double* labelY) {
    const EngineGuard guard;
    if (id == nullptr || labelX == nullptr || labelY == nullptr) return E_POINTER;
    CurrentJobScope scope(PacketJob());
    // The last argument is true in edit mode 2 alone. The label position returned is the parcel's
    // centroid.
    const ParcelRecord* p = ParcelAtLocation(PacketJob(), Vec2{x, y}, tolerance, PacketEditMode() == 2);
    if (p == nullptr) return S_FALSE;
    *id = p->objectId;
    *labelX = p->centroidX;
    *labelY = p->centroidY;
    return S_OK;
}

HRESULT ParcelsAccess::FindNearestLine(double x, double y, double tolerance, LONG* id, LONG* place) {
    const EngineGuard guard;
    if (id == nullptr || place == nullptr) return E_POINTER;
    CurrentJobScope scope(PacketJob());
    LineRecord* line = nullptr;
    const ParcelRecord* p = NearestParcelLine(PacketJob(), Vec2{x, y}, tolerance, &line, PacketEditMode() == 2);
    if (p == nullptr || line == nullptr || p->lines == nullptr) return S_FALSE;
    // The place counts from 0 along the parcel's line list: for the third line two lines are
    // stepped over and the answer is 2.
    LONG n = 0;
    for (const LineRecord* l = p->lines; l != nullptr && l != line; l = l->next) ++n;
    *id = p->objectId;
    *place = n;
    return S_OK;
}

HRESULT LinesAccess::EnumLines(IUnknown* envelope, LONG joined, VARIANT_BOOL recycle, IEnumTvLines** lines) {
    const EngineGuard guard;
    return MakeEnumerator<IEnumTvLinesSetup>(CreateEnumTvLines, lines, [&](IEnumTvLinesSetup* s) {
        s->SetFilterEnvelope(envelope);
        s->SetRecycle(recycle);
        s->SetJoinedFilter(joined);
        s->SetJob(PacketJob());
        s->SetParcel(nullptr);
    });
}

// ---- Control points ------------------------------------------------------------------

HRESULT ControlPointsAccess::GetControlPoint(LONG number, ITvControlPoint** point) {
    const EngineGuard guard;
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    ControlPointRecord* c = FindControlPointInJob(PacketJob(), number);
    if (c == nullptr) return S_FALSE;
    return BindControlPoint(c, point);
}

HRESULT ControlPointsAccess::GetControlPointByName(BSTR name, ITvControlPoint** point) {
    const EngineGuard guard;
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    // This lookup is given no job, unlike the one by number above, which names PacketJob().
    ControlPointRecord* c = FindControlPointByName(Str(name).c_str());
    if (c == nullptr) return S_FALSE;
    return BindControlPoint(c, point);
}

HRESULT ControlPointsAccess::EnumControlPoints(IEnumTvControlPoint** points) {
    const EngineGuard guard;
    return MakeEnumerator<IEnumTvControlPointSetup>(CreateEnumTvControlPoint, points,
                                                    [&](IEnumTvControlPointSetup* s) { s->SetJob(PacketJob()); });
}

HRESULT ControlPointsAccess::AddControlPointObject(ITvControlPoint* point) {
    const EngineGuard guard;
    if (point == nullptr) return E_POINTER;
    CadastralJob* job = PacketJob();
    // Preset to none, so a control point without a point number is stored untied. A number from 1
    // up must name an existing point, otherwise nothing is stored.
    LONG number = kNone;
    point->GetPointNo(&number);
    PointRecord* tied = number >= 1 ? GetPoint(job, number) : nullptr;
    if (number >= 1 && tied == nullptr) return S_FALSE;
    double x = kUnset, y = kUnset, z = kUnset;
    point->GetX(&x);
    point->GetY(&y);
    if (!IsSet(x) || !IsSet(y)) return S_FALSE;
    point->GetZ(&z);
    const std::u16string name = TextFrom(point, &ITvControlPoint::GetName);
    // Without a name the answer is E_FAIL, where missing coordinates gave S_FALSE.
    if (name.empty()) return E_FAIL;
    ControlPointRecord record;
    InitControlPoint(record);
    record.number = number;
    record.x = x;
    record.y = y;
    record.z = z;
    // The name is a temporary copy, freed below whether or not the add worked. AddControlPoint
    // must therefore keep a copy of its own, and stored->name is used after the free.
    record.name = DupText(name);
    ControlPointRecord* stored = record.name ? AddControlPoint(job, &record) : nullptr;
    FreeText(record.name);
    if (stored == nullptr) return E_FAIL;
    if (FlagFrom(point, &ITvControlPoint::GetActive)) stored->flags |= controlflag::kActive;
    LONG type = 0;
    if (point->GetType(&type) == S_OK) stored->type = type;
    // The survey point takes on the control point's kind and name. An empty name is passed as
    // null, so an old name does not stay behind.
    if (tied != nullptr) {
        tied->type = kControlPointKind;
        ReplaceText(tied->name, stored->name && *stored->name ? stored->name : nullptr);
    }
    _com_ptr_t<ITvControlPointRecord> bind(point);
    if (bind) bind->SetRecord(stored);
    return S_OK;
}

HRESULT ControlPointsAccess::CheckControl(BSTR* text) {
    const EngineGuard guard;
    if (text == nullptr) return E_POINTER;
    Mstr* listing = mstr_new();
    if (listing == nullptr) return E_FAIL;
    CurrentJobScope scope(PacketJob());
    // The computed parameters are dropped; this call is after the listing and the answer alone.
    double params[6] = {};
    const int rc = ComputeControlTransformation(PacketJob(), params, listing);
    // The listing is handed over just when the computation fails, and before it is freed. On
    // success *text is not written.
    if (rc != 0) *text = SysAllocString(listing->text ? listing->text : u"");
    mstr_free(&listing);
    return rc == 0 ? S_OK : E_FAIL;
}

HRESULT ControlPointsAccess::DeleteControlPoint(LONG number) {
    const EngineGuard guard;
    ControlPointRecord* c = FindControlPointInJob(PacketJob(), number);
    if (c == nullptr) return S_FALSE;
    RemoveControlPoint(PacketJob(), c);
    return S_OK;
}

HRESULT ControlPointsAccess::DeleteControlPointByName(BSTR name) {
    const EngineGuard guard;
    const std::u16string n = Str(name);
    ControlPointRecord* c = nullptr;
    // Ignores case and stops at the first match, so PT1 is found for pt1. Without a current job
    // nothing is found.
    for (ControlPointRecord* r = CurrentJob() ? CurrentJob()->controlPoints() : nullptr; r && !c; r = r->next)
        if (TextEqualsNoCase(r->name, n.c_str())) c = r;
    if (c == nullptr) return S_FALSE;
    RemoveControlPoint(PacketJob(), c);
    return S_OK;
}

HRESULT ControlPointsAccess::UpdateControl(BSTR path, LONG flag, BSTR* text) {
    const EngineGuard guard;
    if (text == nullptr) return E_POINTER;
    // The engine call writes to four separate listings; all of them must exist before it starts.
    Mstr* t[4] = {mstr_new(), mstr_new(), mstr_new(), mstr_new()};
    HRESULT hr = S_OK;
    if (!t[0] || !t[1] || !t[2] || !t[3]) {
        *text = SysAllocString(u"Memory allocation error");
        hr = S_FALSE;
    } else {
        CurrentJobScope scope(PacketJob());
        // The return value is not looked at. What happened reaches the caller through the four
        // texts, joined in this order.
        UpdateControlFromMasterFile(Str(path), flag, t[0], t[1], t[2], t[3]);
        std::u16string joined;
        for (Mstr* m : {t[0], t[1], t[2], t[3]})
            if (m->text) joined += m->text;
        *text = SysAllocStringLen(joined.data(), static_cast<UINT>(joined.size()));
    }
    // Also runs when some of the allocations failed, so entries may be null. The reference is
    // needed because mstr_free takes the address of the pointer.
    for (Mstr*& m : t) mstr_free(&m);
    return hr;
}

// ---- Statistics ----------------------------------------------------------------------

HRESULT StatisticsAccess::Statistic(int which, LONG* n, double* v) {
    // Numbers 1 to 4 write through n, all others through v, and the test below refuses just the
    // case of both being null. The caller has to pass the pointer that fits the number.
    const EngineGuard guard;
    if (n == nullptr && v == nullptr) return E_POINTER;
    LineStatistics s;
    CurrentJobScope scope(PacketJob());
    // Each call computes the whole set and picks one figure from it. If that fails, the result is
    // not written.
    if (ParcelLineStatistics(PacketJob(), s) != 0) return S_FALSE;
    switch (which) {
        case 1: *n = s.other; break;
        case 2: *n = s.connections; break;
        case 3: *n = s.radials; break;
        case 4: *n = s.linePoints; break;
        case 5: *v = s.shortest; break;
        default: *v = s.longest; break;
    }
    return S_OK;
}

HRESULT StatisticsAccess::CountParcels(LONG* n) {
    const EngineGuard guard;
    if (n == nullptr) return E_POINTER;
    *n = 0;
    for (const ParcelRecord* p = PacketJob()->parcels(); p != nullptr; p = p->next) ++*n;
    return S_OK;
}
HRESULT StatisticsAccess::CountJoinedParcels(LONG* n) {
    const EngineGuard guard;
    if (n == nullptr) return E_POINTER;
    *n = 0;
    for (const ParcelRecord* p = PacketJob()->parcels(); p != nullptr; p = p->next)
        if (p->flags & parcelflag::kJoined) ++*n;
    return S_OK;
}
HRESULT StatisticsAccess::CountOtherLines(LONG* n) {
    const EngineGuard guard;
    return n ? Statistic(1, n, nullptr) : E_POINTER;
}
HRESULT StatisticsAccess::CountConnectionLines(LONG* n) {
    const EngineGuard guard;
    return n ? Statistic(2, n, nullptr) : E_POINTER;
}
HRESULT StatisticsAccess::CountRadialLines(LONG* n) {
    const EngineGuard guard;
    return n ? Statistic(3, n, nullptr) : E_POINTER;
}
HRESULT StatisticsAccess::CountLinePoints(LONG* n) {
    const EngineGuard guard;
    return n ? Statistic(4, n, nullptr) : E_POINTER;
}
HRESULT StatisticsAccess::GetShortestLine(double* v) {
    const EngineGuard guard;
    return v ? Statistic(5, nullptr, v) : E_POINTER;
}
HRESULT StatisticsAccess::GetLongestLine(double* v) {
    const EngineGuard guard;
    // 8 has no case of its own in Statistic and lands in the default, which gives the longest
    // line.
    return v ? Statistic(8, nullptr, v) : E_POINTER;
}
HRESULT StatisticsAccess::CountPoints(LONG* n) {
    const EngineGuard guard;
    if (n == nullptr) return E_POINTER;
    *n = 0;
    int32_t number = 0;
    // number is passed by reference and moves on with each point found, which is what ends the
    // loop. With points 1, 2 and 5 in use the count is 3.
    for (PointRecord* p = NextUsedPointAfter(PacketJob(), number); p != nullptr; p = NextUsedPointAfter(PacketJob(), number))
        ++*n;
    return S_OK;
}

// ---- Edit session --------------------------------------------------------------------

namespace {
template <class Record, class I, class R>
HRESULT RecordOf(I* object, R** record) {
    // S_OK promises a record that is not null. An object that is no record holder, or has no
    // record yet, gives S_FALSE. Callers preset their pointer to null, because it is tested after
    // a getter that may not have written it.
    if (object == nullptr) return E_POINTER;
    _com_ptr_t<Record> r(object);
    if (!r) return S_FALSE;
    const HRESULT hr = r->GetRecord(record);
    if (FAILED(hr)) return hr;
    return *record ? S_OK : S_FALSE;
}
}  // namespace

HRESULT EditSessionAccess::StartEditing() {
    const EngineGuard guard;
    // The engine functions here have the same names as the methods; the prefix keeps the method
    // from calling itself.
    if (PacketEditMode() != 2) return S_FALSE;
    cadastral::StartEditing();
    return S_OK;
}
HRESULT EditSessionAccess::EndEditing() {
    const EngineGuard guard;
    if (PacketEditMode() != 2) return S_FALSE;
    cadastral::EndEditing(CurrentEditState());
    return S_OK;
}
namespace {
// A session step on the record behind the object: edit mode 2 and the
// engine's edit state needed; S_OK when the step answers 0.
template <class RecordInterface, class R, class I, class Step>
HRESULT SessionStep(LONG mode, I* object, Step step) {
    // The checks run from the caller's mistake to the engine's state, so a null object is
    // E_POINTER in any mode. The step runs with both the edit state and the record known to be
    // there.
    if (object == nullptr) return E_POINTER;
    if (mode != 2) return S_FALSE;
    R* record = nullptr;
    const HRESULT hr = RecordOf<RecordInterface>(object, &record);
    if (hr != S_OK) return hr;
    EditState* state = CurrentEditState();
    if (state == nullptr) return S_FALSE;
    return step(state, record) == 0 ? S_OK : S_FALSE;
}
}  // namespace

HRESULT EditSessionAccess::EditNewParcelInPlan(ITvPlan* plan) {
    const EngineGuard guard;
    // The two types named pick the record interface and the record; the object and step types are
    // deduced from the arguments.
    return SessionStep<ITvPlanRecord, PlanRecord>(PacketEditMode(), plan, StartNewParcelOnPlan);
}
HRESULT EditSessionAccess::EditParcelGroup(ITvParcel* parcel) {
    const EngineGuard guard;
    return SessionStep<ITvParcelRecord, ParcelRecord>(PacketEditMode(), parcel, EditParcel);
}
HRESULT EditSessionAccess::JoinParcelGroup(ITvParcel* parcel) {
    const EngineGuard guard;
    return SessionStep<ITvParcelRecord, ParcelRecord>(PacketEditMode(), parcel, AddParcelToGroup);
}
HRESULT EditSessionAccess::CommitEdits() {
    const EngineGuard guard;
    if (PacketEditMode() != 2) return S_FALSE;
    EditState* state = CurrentEditState();
    // A missing edit state is E_FAIL here, while the steps through SessionStep answer S_FALSE for
    // it.
    if (state == nullptr) return E_FAIL;
    return cadastral::CommitEdits(PacketJob(), state) == 0 ? S_OK : S_FALSE;
}
HRESULT EditSessionAccess::ParseNumber(BSTR text, double* value) {
    const EngineGuard guard;
    if (value == nullptr) return E_POINTER;
    double v = 0.0;
    // The number is read into a local, so a text that cannot be read leaves the caller's value as
    // it was.
    if (!ReadNumberText(Str(text).c_str(), v)) return S_FALSE;
    *value = v;
    return S_OK;
}
HRESULT EditSessionAccess::ParseFeetInches(BSTR text, double* value) {
    const EngineGuard guard;
    if (value == nullptr) return E_POINTER;
    const std::u16string t = Str(text);
    double v = 0.0;
    // Success is 1 here, not 0 as with the engine steps above.
    if (FeetInchesToFeet(v, t.c_str(), t.size()) != 1) return S_FALSE;
    *value = v;
    return S_OK;
}
HRESULT EditSessionAccess::FormatBearingText(double bearing, LONG style, BSTR* text) {
    const EngineGuard guard;
    if (text == nullptr) return E_POINTER;
    // Zero-filled, so the text is empty if nothing gets written. FormatBearing is not told the
    // size, so its result has to fit in here with the end mark.
    char16_t buffer[416] = {};
    FormatBearing(bearing, buffer, style);
    *text = SysAllocString(buffer);
    return S_OK;
}
HRESULT EditSessionAccess::EditLinePair(BSTR tangent, ITvLine* line, ITvLine* previous) {
    const EngineGuard guard;
    if (line == nullptr) return E_POINTER;
    if (PacketEditMode() != 2) return S_FALSE;
    LineRecord* l = nullptr;
    HRESULT hr = RecordOf<ITvLineRecord>(line, &l);
    if (hr != S_OK) return hr;
    LineRecord* before = nullptr;
    // The previous line may be left out, and the engine then gets null for it. One that is given
    // must have a record, or the call stops with that answer.
    if (previous != nullptr && (hr = RecordOf<ITvLineRecord>(previous, &before)) != S_OK) return hr;
    // The tangent text as it stands: the engine reads it, or falls back to
    // the tangents it can find.
    const std::u16string t = Str(tangent);
    // Despite the method's name the work done on the line is ArcToChord, with the previous line as
    // a help.
    return ArcToChord(t.c_str(), l, before) == 0 ? S_OK : S_FALSE;
}
HRESULT EditSessionAccess::FindLineDimensions(LONG, LONG, double* bearing, double* distance) {
    const EngineGuard guard;
    if (bearing == nullptr || distance == nullptr) return E_POINTER;
    if (PacketEditMode() != 2) return S_FALSE;
    return E_NOTIMPL;
}
HRESULT EditSessionAccess::DeleteUnusedPoints() {
    const EngineGuard guard;
    CurrentJobScope scope(PacketJob());
    cadastral::DeleteUnusedPoints(PacketJob());
    return S_OK;
}
HRESULT EditSessionAccess::PropagateWorkCoordinates() {
    const EngineGuard guard;
    if (PacketEditMode() != 2) return S_FALSE;
    // Opened on the job that is already current, before SwitchToJob changes it, so that the scope
    // spans the switch.
    CurrentJobScope scope(CurrentJob());
    SwitchToJob(1);
    return PropagateCoordinates(PacketJob()) == 0 ? S_OK : S_FALSE;
}

// ---- Line points ---------------------------------------------------------------------

HRESULT LinePointsAccess::AddLinePoint(LONG from, LONG to, LONG point) {
    const EngineGuard guard;
    CurrentJobScope scope(PacketJob());
    // The line is looked for among joined parcels by its two end points; if none has it, there is
    // nothing to put the point on.
    ParcelRecord* p = FindJoinedParcelWithLine(PacketJob(), from, to);
    if (p == nullptr) return S_FALSE;
    return cadastral::AddLinePoint(p, from, to, point) == 0 ? S_OK : S_FALSE;
}
HRESULT LinePointsAccess::GetLinePointLine(LONG point, LONG* from, LONG* to) {
    const EngineGuard guard;
    if (from == nullptr || to == nullptr) return E_POINTER;
    // The lookup wants a place for the parcel too, though just the line's end points are used
    // here.
    ParcelRecord* parcel = nullptr;
    const LineRecord* l = FindLinePointRecord(PacketJob(), point, &parcel);
    if (l == nullptr) return S_FALSE;
    *from = l->from;
    *to = l->to;
    return S_OK;
}
HRESULT LinePointsAccess::RemoveLinePoint(LONG point) {
    const EngineGuard guard;
    ParcelRecord* parcel = nullptr;
    LineRecord* l = FindLinePointRecord(PacketJob(), point, &parcel);
    // Both are needed: the line is taken out of the list of the parcel that owns it.
    if (l == nullptr || parcel == nullptr) return S_FALSE;
    RemoveLine(parcel, l);
    return S_OK;
}

// ---- Accuracy classes ----------------------------------------------------------------

HRESULT AccuraciesAccess::GetAccuracy(LONG category, ITvAccuracy** accuracy) {
    const EngineGuard guard;
    if (accuracy == nullptr) return E_POINTER;
    *accuracy = nullptr;
    // The classes come from the current job, and the object is later tied to that same job.
    // Without a current job the category is simply not found.
    CadastralJob* job = CurrentJob();
    bool found = false;
    for (const AccuracyClass* c = job ? job->accuracyClasses() : nullptr; c != nullptr && !found; c = c->next)
        found = c->category == category;
    if (!found) return S_FALSE;
    IUnknown* made = nullptr;
    if (FAILED(CreateTvAccuracy(&made))) return E_FAIL;
    // Holds the creation reference, so every return below releases it; the caller's reference
    // comes from QueryInterface.
    _com_ptr_t<IUnknown> hold(made, false);
    _com_ptr_t<ITvAccuracyRecord> record(made);
    if (!record) return E_FAIL;
    // The object is given the category number and the job, not a pointer to the class record.
    record->SetCategory(category);
    record->SetJob(job);
    return SUCCEEDED(made->QueryInterface(IID_ITvAccuracy, reinterpret_cast<void**>(accuracy))) ? S_OK : E_FAIL;
}

HRESULT AccuraciesAccess::GetAccuracyCategories(VARIANT* categories) {
    const EngineGuard guard;
    if (categories == nullptr) return E_INVALIDARG;
    // Releases what the variant held before, so the caller must pass an initialised one.
    VariantClear(categories);
    CadastralJob* job = CurrentJob();
    // The list is walked twice, first to size the array and then to fill it. With no job or no
    // classes the result is an empty array and S_OK.
    ULONG n = 0;
    for (const AccuracyClass* c = job ? job->accuracyClasses() : nullptr; c != nullptr; c = c->next) ++n;
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, n);
    if (array == nullptr) return E_OUTOFMEMORY;
    LONG i = 0;
    for (const AccuracyClass* c = job ? job->accuracyClasses() : nullptr; c != nullptr; c = c->next, ++i) {
        LONG value = c->category;
        // Copies the number into the array, so the address of a local is enough.
        SafeArrayPutElement(array, &i, &value);
    }
    // From here the array belongs to the variant, and the caller's VariantClear frees it.
    categories->vt = VT_ARRAY | VT_I4;
    categories->parray = array;
    return S_OK;
}

}  // namespace cadastral
