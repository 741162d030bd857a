// The survey objects: a record of the job (bound) or an own copy (detached)
// behind each property.
#include <cmath>
#include <new>
#include <string>

#include "cadastral/com/ObjectInterfaces.h"
#include "cadastral/com/ObjectValues.h"
#include "cadastral/com/Server.h"
#include "cadastral/geometry/Geodesy.h"
#include "cadastral/geometry/JobBoundary.h"
#include "cadastral/geometry/ParcelCoordinates.h"
#include "cadastral/geometry/ParcelEditing.h"
#include "cadastral/geometry/ParcelEdits.h"
#include "cadastral/geometry/ParcelQueries.h"
#include "cadastral/geometry/PlanFigure.h"
#include "cadastral/geometry/Projection.h"
#include "cadastral/store/ControlPoints.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Text.h"
#include "cadastral/store/Values.h"
#include "cadastral/textjob/Units.h"
#include "platform/com/ptr.h"

namespace cadastral {

namespace {

using namespace objects;

// The expression is evaluated inside the member function, under the guard and after the null
// check, so it may use R() and private constants of the class.
#define SO_GET(Name, T, expr)               \
    HRESULT Get##Name(T* v) override {      \
        const EngineGuard guard;            \
        if (v == nullptr) return E_POINTER; \
        *v = (expr);                        \
        return S_OK;                        \
    }
// The statement runs without any check of v and the answer is S_OK. Properties with a limited
// range therefore have a written-out setter instead of this macro.
#define SO_PUT(Name, T, stmt)         \
    HRESULT Put##Name(T v) override { \
        const EngineGuard guard;      \
        stmt;                         \
        return S_OK;                  \
    }
// Makes a getter and a setter on one bit of the record's flags word. A flag that is read-only,
// stored inverted or has side effects when set is written out by hand instead.
#define SO_FLAG(Name, bit)                        \
    HRESULT Get##Name(VARIANT_BOOL* v) override { \
        const EngineGuard guard;                  \
        return GiveFlag(R().flags, bit, v);       \
    }                                             \
    HRESULT Put##Name(VARIANT_BOOL v) override {  \
        const EngineGuard guard;                  \
        TakeFlag(R().flags, bit, v);              \
        return S_OK;                              \
    }
// The setter passes the record's field itself, so TakeText can replace the text in place. Its
// result goes back to the caller, unlike SO_PUT, which has no failure to report.
#define SO_TEXT(Name, field)              \
    HRESULT Get##Name(BSTR* v) override { \
        const EngineGuard guard;          \
        return GiveText(R().field, v);    \
    }                                     \
    HRESULT Put##Name(BSTR v) override {  \
        const EngineGuard guard;          \
        return TakeText(R().field, v);    \
    }
// Works like SO_TEXT for a date field: the VARIANT is converted by GiveDate and TakeDate, whose
// results are returned as they are.
#define SO_DATE(Name, field)                 \
    HRESULT Get##Name(VARIANT* v) override { \
        const EngineGuard guard;             \
        return GiveDate(R().field, v);       \
    }                                        \
    HRESULT Put##Name(VARIANT v) override {  \
        const EngineGuard guard;             \
        return TakeDate(R().field, v);       \
    }
// The helpers need the objects prefix because the members of the same names hide them. They work
// on the list of R(), so a detached object collects attributes in its own copy.
#define SO_ATTRIBUTES                                                                              \
    HRESULT GetAttribute(BSTR name, VARIANT* value) override {                                     \
        const EngineGuard guard;                                                                   \
        return objects::GetAttribute(R().extAttributes, name, value);                              \
    }                                                                                              \
    HRESULT SetAttribute(BSTR name, VARIANT value) override {                                      \
        const EngineGuard guard;                                                                   \
        return objects::SetAttribute(R().extAttributes, name, value);                              \
    }                                                                                              \
    HRESULT AddAttribute(BSTR name, LONG type) override {                                          \
        const EngineGuard guard;                                                                   \
        return objects::AddAttribute(R().extAttributes, name, type);                               \
    }                                                                                              \
    HRESULT GetAttributeNames(ITvAttributeNames** names) override {                                \
        const EngineGuard guard;                                                                   \
        return objects::GetAttributeNames(R().extAttributes, reinterpret_cast<IUnknown**>(names)); \
    }

// The record a bound object reads and writes (its own copy when detached).
#define SO_RECORD(Record)                         \
    HRESULT GetRecord(Record** record) override { \
        const EngineGuard guard;                  \
        if (record == nullptr) return E_POINTER;  \
        *record = &R();                           \
        return S_OK;                              \
    }                                             \
    HRESULT SetRecord(Record* record) override {  \
        const EngineGuard guard;                  \
        bound_ = record;                          \
        return S_OK;                              \
    }
// The job is kept as a bare pointer with no ownership. It has to outlive the object, or be
// replaced through another SetJob before it goes away.
#define SO_JOB                                   \
    HRESULT SetJob(CadastralJob* job) override { \
        const EngineGuard guard;                 \
        job_ = job;                              \
        return S_OK;                             \
    }

// Exchanges the creation reference for one on the wanted interface. That first reference is given
// up on failure too, so the caller must not touch made after this call.
template <class I>
HRESULT Query(IUnknown* made, I** out) {
    HRESULT hr = made->QueryInterface(I::iid, reinterpret_cast<void**>(out));
    made->Release();
    return hr;
}

// ---- TvPoint --------------------------------------------------------------------

class TvPoint final : public com::Object<ITvPoint, ITvExtendedAttributes, ITvPointRecord> {
public:
    // Only the detached copy is cleaned up. A bound record belongs to the job, and own_ is a plain
    // member, so its contents are freed but not the record itself.
    ~TvPoint() override { FreePointContents(own_); }

    // These getters read the bound record, or own_ when there is none. Editable is the inverse of
    // kLocked: a set bit answers VARIANT_FALSE, and there is no setter for it.
    SO_GET(PointNo, LONG, R().number)
    SO_GET(X, double, R().x)
    SO_GET(Y, double, R().y)
    SO_GET(Z, double, R().z)
    SO_GET(OID, LONG, R().objectId)
    SO_GET(Category, LONG, R().category)
    SO_GET(Type, LONG, R().type)
    SO_GET(Editable, VARIANT_BOOL, (R().flags & pointflag::kLocked) ? VARIANT_FALSE : VARIANT_TRUE)
    HRESULT GetHistorical(VARIANT_BOOL* v) override {
        const EngineGuard guard;
        return GiveFlag(R().flags, pointflag::kHistorical, v);
    }
    HRESULT GetCenterPoint(VARIANT_BOOL* v) override {
        const EngineGuard guard;
        return GiveFlag(R().flags, pointflag::kCentrePoint, v);
    }
    HRESULT GetName(BSTR* v) override {
        const EngineGuard guard;
        return GiveText(R().name, v);
    }
    HRESULT GetLegalStartDate(VARIANT* v) override {
        const EngineGuard guard;
        return GiveDate(R().legalStartDate, v);
    }
    HRESULT GetLegalEndDate(VARIANT* v) override {
        const EngineGuard guard;
        return GiveDate(R().legalEndDate, v);
    }
    // Takes the direction from the point to a second one due north on the grid and answers the
    // forward azimuth difference, normalised. The reverse difference is needed for the call but
    // not used. S_FALSE leaves v untouched.
    HRESULT GetConvergence(double* v) override {
        const EngineGuard guard;
        if (v == nullptr) return E_POINTER;
        Vec2 a, b;
        if (!NorthStep(a, b)) return S_FALSE;
        double forward = 0.0, reverse = 0.0;
        AzimuthDifferences(a, b, forward, reverse);
        *v = NormalizeAngle(forward);
        return S_OK;
    }
    // The factor is that of the short line built by NorthStep, starting at the point and running
    // north, not a value at the point alone.
    HRESULT GetScaleFactor(double* v) override {
        const EngineGuard guard;
        if (v == nullptr) return E_POINTER;
        Vec2 a, b;
        if (!NorthStep(a, b)) return S_FALSE;
        *v = LineScaleFactor(a, b);
        return S_OK;
    }

    HRESULT PutPointNo(LONG v) override {
        const EngineGuard guard;
        // Lines and Move find a point of the job by its number, so the number of a bound point is
        // fixed. Only the detached copy can be renumbered.
        if (bound_ != nullptr) return E_UNEXPECTED;
        own_.number = v;
        return S_OK;
    }
    // Each coordinate setter hands Move all three values, two of them as they stand, so a bound
    // point takes the same path whichever one changes.
    HRESULT PutX(double v) override {
        const EngineGuard guard;
        return Move(v, R().y, R().z);
    }
    HRESULT PutY(double v) override {
        const EngineGuard guard;
        return Move(R().x, v, R().z);
    }
    HRESULT PutZ(double v) override {
        const EngineGuard guard;
        return Move(R().x, R().y, v);
    }
    SO_PUT(OID, LONG, R().objectId = v)
    HRESULT PutCategory(LONG v) override {
        const EngineGuard guard;
        // Refused values leave the record as it was. S_FALSE passes a SUCCEEDED test, so a caller
        // has to compare with S_OK to notice the refusal.
        if (v != 0 && v != 1) return S_FALSE;
        R().category = v;
        return S_OK;
    }
    HRESULT PutHistorical(VARIANT_BOOL v) override {
        const EngineGuard guard;
        TakeFlag(R().flags, pointflag::kHistorical, v);
        return S_OK;
    }
    HRESULT PutName(BSTR v) override {
        const EngineGuard guard;
        return TakeText(R().name, v);
    }
    HRESULT PutLegalStartDate(VARIANT v) override {
        const EngineGuard guard;
        return TakeDate(R().legalStartDate, v);
    }
    HRESULT PutLegalEndDate(VARIANT v) override {
        const EngineGuard guard;
        return TakeDate(R().legalEndDate, v);
    }
    HRESULT PutType(LONG v) override {
        const EngineGuard guard;
        // Types 0 to 5 are accepted, both ends included; 6 or -1 gives S_FALSE and changes
        // nothing.
        if (v < 0 || v > 5) return S_FALSE;
        R().type = v;
        return S_OK;
    }
    HRESULT PutCenterPoint(VARIANT_BOOL v) override {
        const EngineGuard guard;
        // Only the lowest bit counts. VARIANT_TRUE is -1 with all bits set, so it sets the flag,
        // as does 1; a value of 2 clears it.
        if (v & 1) R().flags |= pointflag::kCentrePoint;
        else R().flags &= ~pointflag::kCentrePoint;
        return S_OK;
    }

    // The attributes of a point are reached through its bound record only.
    HRESULT GetAttribute(BSTR name, VARIANT* value) override {
        const EngineGuard guard;
        // A detached point answers S_FALSE and leaves value untouched, where a detached line, plan
        // or parcel would use its own list.
        if (bound_ == nullptr) return S_FALSE;
        return objects::GetAttribute(bound_->extAttributes, name, value);
    }
    HRESULT SetAttribute(BSTR name, VARIANT value) override {
        const EngineGuard guard;
        if (bound_ == nullptr) return S_FALSE;
        return objects::SetAttribute(bound_->extAttributes, name, value);
    }
    HRESULT AddAttribute(BSTR name, LONG type) override {
        const EngineGuard guard;
        if (bound_ == nullptr) return S_FALSE;
        return objects::AddAttribute(bound_->extAttributes, name, type);
    }
    HRESULT GetAttributeNames(ITvAttributeNames** names) override {
        const EngineGuard guard;
        if (bound_ == nullptr) return S_FALSE;
        return objects::GetAttributeNames(bound_->extAttributes, reinterpret_cast<IUnknown**>(names));
    }

    // Null detaches the object again, and R() then falls back to own_ with whatever values it held
    // before.
    HRESULT SetRecord(PointRecord* record) override {
        const EngineGuard guard;
        bound_ = record;
        return S_OK;
    }
    SO_JOB

private:
    // The one place that decides between job data and own copy. It is evaluated on each access, so
    // a SetRecord call takes effect at once.
    PointRecord& R() { return bound_ ? *bound_ : own_; }
    // A detached point is written directly. A bound one goes through SetPointCoordinates by
    // number, so the job carries out the move; the record's coordinates are not assigned here.
    HRESULT Move(double x, double y, double z) {
        if (bound_ == nullptr) {
            own_.x = x;
            own_.y = y;
            own_.z = z;
            return S_OK;
        }
        // A record without its job cannot be moved, which is why BindPoint sets both.
        if (job_ == nullptr) return S_FALSE;
        return SetPointCoordinates(job_, bound_->number, x, y, z) == 0 ? S_OK : S_FALSE;
    }
    // The point and the point 100 units north of it, on a projected job.
    bool NorthStep(Vec2& a, Vec2& b) {
        // JobIsArbitraryGrid takes no job and asks the current one, so the point's job is made
        // current for this test. Without a job of its own the point uses the one already current.
        CurrentJobScope scope(job_ ? job_ : CurrentJob());
        // An arbitrary grid has no projection to measure against, and unset coordinates would give
        // a meaningless step.
        if (JobIsArbitraryGrid() || !IsSet(R().x) || !IsSet(R().y)) return false;
        a = {R().x, R().y};
        b = {R().x, R().y + 100.0};
        return true;
    }

    ServerObjectCount count_;
    PointRecord own_;
    // Borrowed from the job. The object must be released or detached before the job frees this
    // record.
    PointRecord* bound_ = nullptr;
    CadastralJob* job_ = nullptr;
};

// ---- TvLine ---------------------------------------------------------------------

class TvLine final : public com::Object<ITvLine, ITvExtendedAttributes, ITvLineRecord> {
public:
    // The attribute list is the only part of the own copy released here; a bound record's list
    // stays with the job.
    ~TvLine() override { FreeExtAttributes(own_.extAttributes); }

    // Included is the inverse of the kExcluded bit. Neither it nor OID has a setter, so both can
    // be read but not changed through this interface.
    SO_GET(FromPoint, LONG, R().from)
    SO_GET(ToPoint, LONG, R().to)
    SO_GET(CenterPoint, LONG, R().centrePoint)
    SO_GET(Bearing, double, R().bearing)
    SO_GET(Distance, double, R().distance)
    SO_GET(Type, LONG, R().type)
    SO_GET(Radius, double, R().radius)
    SO_GET(Included, VARIANT_BOOL, (R().flags & kExcluded) ? VARIANT_FALSE : VARIANT_TRUE)
    SO_GET(OID, LONG, R().sourceId)
    SO_GET(Category, LONG, R().category)
    SO_GET(LineParameters, LONG, R().lineParameters)
    SO_GET(Accuracy, LONG, R().accuracy)
    SO_GET(InternalAngle, double, R().internalAngle)
    SO_GET(ReferenceObject, LONG, R().referenceObject)
    SO_GET(ArcLength, double, R().arcLength)
    SO_GET(Delta, double, R().delta)
    SO_GET(RadialBearing, double, R().radialBearing)
    SO_GET(TangentBearing, double, R().tangentBearing)
    HRESULT GetFromCoordinates(double* x, double* y) override {
        const EngineGuard guard;
        return Coordinates(R().from, x, y);
    }
    // The line stores point numbers and not positions, so the answer follows the point when it is
    // moved in the job.
    HRESULT GetToCoordinates(double* x, double* y) override {
        const EngineGuard guard;
        return Coordinates(R().to, x, y);
    }
    HRESULT GetCenterCoordinates(double* x, double* y) override {
        const EngineGuard guard;
        return Coordinates(R().centrePoint, x, y);
    }
    HRESULT GetComputedMinusObserved(double* v) override {
        const EngineGuard guard;
        if (v == nullptr) return E_POINTER;
        // The comparison needs the parcel that holds the line, and a detached copy is in no
        // parcel. Both the record and the job are therefore required.
        if (bound_ == nullptr || job_ == nullptr) return E_FAIL;
        const ParcelRecord* parcel = ParcelOfLine(job_, bound_);
        if (parcel == nullptr) return E_FAIL;
        // LineComputedMinusObserved receives no job, so the line's own job has to be the current
        // one while it runs.
        CurrentJobScope scope(job_);
        return LineComputedMinusObserved(parcel, bound_, *v) == 0 ? S_OK : E_FAIL;
    }
    // Each setter stores just its own field. A new Radius does not recompute ArcLength or Delta,
    // so a caller changing a curve has to set the related values as well.
    SO_PUT(FromPoint, LONG, R().from = v)
    SO_PUT(ToPoint, LONG, R().to = v)
    SO_PUT(CenterPoint, LONG, R().centrePoint = v)
    SO_PUT(Bearing, double, R().bearing = v)
    SO_PUT(Distance, double, R().distance = v)
    SO_PUT(Type, LONG, R().type = v)
    SO_PUT(Radius, double, R().radius = v)
    SO_PUT(Category, LONG, R().category = v)
    SO_PUT(LineParameters, LONG, R().lineParameters = v)
    SO_PUT(Accuracy, LONG, R().accuracy = v)
    SO_PUT(InternalAngle, double, R().internalAngle = v)
    SO_PUT(ReferenceObject, LONG, R().referenceObject = v)
    SO_PUT(ArcLength, double, R().arcLength = v)
    SO_PUT(Delta, double, R().delta = v)
    SO_PUT(RadialBearing, double, R().radialBearing = v)
    SO_PUT(TangentBearing, double, R().tangentBearing = v)
    SO_ATTRIBUTES

    SO_RECORD(LineRecord)
    SO_JOB
    HRESULT IsBound(VARIANT_BOOL* bound) override {
        // Tells a caller whether setters change a record given through SetRecord or the object's
        // private copy.
        const EngineGuard guard;
        if (bound == nullptr) return E_POINTER;
        *bound = bound_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

private:
    // Bit 3 of a line's flags, value 8. The parcel flags use bit 5 for the same meaning, so the
    // two constants must not be exchanged.
    static constexpr uint32_t kExcluded = 1u << 3;
    LineRecord& R() { return bound_ ? *bound_ : own_; }
    // Point numbers start at 1, so 0 or a negative number means there is no point to look up. That
    // case, a missing job and an unknown number give S_FALSE with x and y untouched.
    HRESULT Coordinates(int32_t number, double* x, double* y) {
        if (x == nullptr || y == nullptr) return E_POINTER;
        const PointRecord* p = job_ != nullptr && number >= 1 ? GetPoint(job_, number) : nullptr;
        if (p == nullptr) return S_FALSE;
        *x = p->x;
        *y = p->y;
        return S_OK;
    }

    ServerObjectCount count_;
    LineRecord own_;
    LineRecord* bound_ = nullptr;
    CadastralJob* job_ = nullptr;
};

// ---- TvLinePoint ------------------------------------------------------------------

class TvLinePoint final : public com::Object<ITvLinePoint, ITvLinePointRecord> {
public:
    // A line point is kept in the same LineRecord type as a parcel line, with linePoint as the
    // extra field. OID can only be read.
    SO_GET(FromPoint, LONG, R().from)
    SO_GET(ToPoint, LONG, R().to)
    SO_GET(LinePoint, LONG, R().linePoint)
    SO_GET(OID, LONG, R().sourceId)
    HRESULT GetLinePointCoordinates(double* x, double* y) override {
        const EngineGuard guard;
        if (x == nullptr || y == nullptr) return E_POINTER;
        // This class has no job pointer, so the point is looked up in the current job. The answer
        // depends on which job is current at the time of the call.
        const PointRecord* p = R().linePoint >= 1 ? GetPoint(CurrentJob(), R().linePoint) : nullptr;
        if (p == nullptr) return S_FALSE;
        *x = p->x;
        *y = p->y;
        return S_OK;
    }
    SO_PUT(FromPoint, LONG, R().from = v)
    SO_PUT(ToPoint, LONG, R().to = v)
    SO_PUT(LinePoint, LONG, R().linePoint = v)
    HRESULT SetRecord(LineRecord* record) override {
        const EngineGuard guard;
        bound_ = record;
        return S_OK;
    }

private:
    // As in the other classes, the bound record wins over the own copy.
    LineRecord& R() { return bound_ ? *bound_ : own_; }

    ServerObjectCount count_;
    // The class has no attribute methods, so nothing can fill this copy's attribute list through
    // it and no destructor is needed to free one.
    LineRecord own_;
    LineRecord* bound_ = nullptr;
};

// ---- TvPlan ------------------------------------------------------------------------

class TvPlan final : public com::Object<ITvPlan, ITvExtendedAttributes, ITvPlanRecord> {
public:
    // A constructor cannot return an error code, so a failed allocation is left as a null own_ for
    // Create to find through Made.
    TvPlan() : own_(new (std::nothrow) PlanRecord) {}
    // Create also releases an object whose allocation failed, so this call is then reached with a
    // null own_.
    ~TvPlan() override { FreePlanRecord(own_); }
    bool Made() const { return own_ != nullptr; }

    // Number comes from objectId and OID from sourceId, two separate fields. Number has no setter.
    // DistanceUnits is translated by LinearUnitCode, because the record does not hold the unit in
    // the form of the interface's code.
    SO_GET(Number, LONG, R().objectId)
    SO_TEXT(Name, name)
    SO_DATE(SurveyDate, surveyDate)
    SO_DATE(LegalDate, approvedDate)
    SO_TEXT(Surveyor, surveyor)
    SO_TEXT(Company, company)
    SO_TEXT(Description, description)
    SO_GET(AngleUnits, LONG, R().angleUnit)
    SO_GET(AreaUnits, LONG, R().areaUnit)
    SO_GET(DistanceUnits, LONG, LinearUnitCode(R().distanceUnit))
    SO_GET(DirectionFormat, LONG, R().directionFormat)
    SO_GET(LineParameters, LONG, R().lineParameters)
    SO_FLAG(DistanceAtGround, planflag::kGroundDistance)
    SO_GET(CombinedGridFactor, double, R().combinedGridFactor)
    SO_FLAG(TrueMidBearing, planflag::kTrueMid)
    SO_GET(Accuracy, LONG, R().accuracy)
    SO_GET(OID, LONG, R().sourceId)
    SO_FLAG(Locked, planflag::kLocked)
    HRESULT GetInternalAngles(VARIANT_BOOL* v) override {
        // Written out instead of using SO_FLAG because the setter below has to look at the parcels
        // of the plan.
        const EngineGuard guard;
        return GiveFlag(R().flags, planflag::kInternalAngles, v);
    }
    // The validator's answer is worked out first and Coded stores the value only if it is zero.
    // The next three setters follow the same pattern with their own validators.
    HRESULT PutAngleUnits(LONG v) override {
        const EngineGuard guard;
        return Coded(IsBadAngularUnitCode(v), R().angleUnit, v);
    }
    HRESULT PutAreaUnits(LONG v) override {
        const EngineGuard guard;
        return Coded(IsBadAreaUnitCode(v), R().areaUnit, v);
    }
    HRESULT PutDirectionFormat(LONG v) override {
        const EngineGuard guard;
        return Coded(IsBadDirectionFormatCode(v), R().directionFormat, v);
    }
    HRESULT PutLineParameters(LONG v) override {
        const EngineGuard guard;
        return Coded(IsBadLineType(v), R().lineParameters, v);
    }
    // Coded stores a value unchanged, so it cannot serve here: the checked code has to go through
    // LinearUnitFromCode, the reverse of the step in the getter.
    HRESULT PutDistanceUnits(LONG v) override {
        const EngineGuard guard;
        if (IsBadLinearUnitCode(v)) return S_FALSE;
        R().distanceUnit = LinearUnitFromCode(v);
        return S_OK;
    }
    SO_PUT(CombinedGridFactor, double, R().combinedGridFactor = v)
    SO_PUT(Accuracy, LONG, R().accuracy = v)
    SO_PUT(OID, LONG, R().sourceId = v)
    HRESULT PutInternalAngles(VARIANT_BOOL v) override {
        const EngineGuard guard;
        PlanRecord& plan = R();
        // Only exactly VARIANT_TRUE switches the flag on; other values take the clearing path
        // below.
        if (v == VARIANT_TRUE) {
            // The flag cannot be switched on once a parcel of the job uses this plan; S_FALSE then
            // leaves the flags as they were. Without a job there are no parcels to check, and the
            // flag is simply set.
            for (const ParcelRecord* p = job_ ? job_->parcels() : nullptr; p != nullptr; p = p->next)
                if (p->plan == &plan) return S_FALSE;
            plan.flags |= planflag::kInternalAngles;
            return S_OK;
        }
        plan.flags &= ~planflag::kInternalAngles;
        // With the flag off, internal angles on the lines of the plan's parcels have no meaning,
        // so they are reset to kUnset. Parcels are matched by the address of the record, so other
        // plans keep theirs.
        for (ParcelRecord* p = job_ ? job_->parcels() : nullptr; p != nullptr; p = p->next)
            if (p->plan == &plan)
                for (LineRecord* l = p->lines; l != nullptr; l = l->next) l->internalAngle = kUnset;
        return S_OK;
    }
    SO_ATTRIBUTES

    SO_RECORD(PlanRecord)
    SO_JOB

private:
    // Dereferencing own_ relies on Create never handing out an object whose Made is false.
    PlanRecord& R() { return bound_ ? *bound_ : *own_; }
    // A nonzero bad means the code was refused: the field keeps its value and the caller gets
    // S_FALSE, not an error code.
    static HRESULT Coded(int bad, int32_t& field, LONG v) {
        if (bad) return S_FALSE;
        field = v;
        return S_OK;
    }

    ServerObjectCount count_;
    PlanRecord* own_;
    // Borrowed like the other bound records; the destructor frees own_ and leaves this one alone.
    PlanRecord* bound_ = nullptr;
    CadastralJob* job_ = nullptr;
};

// ---- TvParcel ----------------------------------------------------------------------

namespace parcelbit {
// These bits share the flags word with those of parcelflag, so a new one must be clear of both
// sets. Their values are 32, 128 and 256.
inline constexpr uint32_t kExcluded = 1u << 5;
inline constexpr uint32_t kMarked = 1u << 7;
inline constexpr uint32_t kPlacing = 1u << 8;
}  // namespace parcelbit

class TvParcel final : public com::Object<ITvParcel, ITvExtendedAttributes, ITvParcelRecord> {
public:
    // Uses the same two-step creation as TvPlan: Made reports whether the record could be
    // allocated.
    TvParcel() : own_(new (std::nothrow) ParcelRecord) {}
    ~TvParcel() override { FreeParcelRecord(own_); }
    bool Made() const { return own_ != nullptr; }

    // As with a plan, Number is objectId and OID is sourceId. Number and Included have no setter.
    // The others store their value without a check and without recomputing anything else in the
    // parcel.
    SO_GET(Number, LONG, R().objectId)
    SO_TEXT(Name, name)
    SO_GET(Type, LONG, R().type)
    SO_PUT(Type, LONG, R().type = v)
    SO_TEXT(StatedArea, statedArea)
    SO_FLAG(Compiled, parcelflag::kCompiled)
    SO_FLAG(Historical, parcelflag::kHistorical)
    SO_DATE(LegalStartDate, legalStartDate)
    SO_DATE(LegalEndDate, legalEndDate)
    SO_GET(GroupID, LONG, R().groupId)
    SO_PUT(GroupID, LONG, R().groupId = v)
    SO_GET(Accuracy, LONG, R().accuracy)
    SO_PUT(Accuracy, LONG, R().accuracy = v)
    SO_GET(Rotation, double, R().rotation)
    SO_PUT(Rotation, double, R().rotation = v)
    SO_GET(Scale, double, R().scale)
    SO_PUT(Scale, double, R().scale = v)
    SO_FLAG(Unclosed, parcelflag::kUnclosed)
    SO_FLAG(Joined, parcelflag::kJoined)
    SO_GET(OID, LONG, R().sourceId)
    SO_PUT(OID, LONG, R().sourceId = v)
    SO_FLAG(Locked, parcelflag::kLocked)
    SO_FLAG(Construction, parcelflag::kConstruction)
    SO_FLAG(Marked, parcelbit::kMarked)
    SO_FLAG(PlacingConstruction, parcelbit::kPlacing)
    SO_GET(CentroidX, double, R().centroidX)
    SO_PUT(CentroidX, double, R().centroidX = v)
    SO_GET(CentroidY, double, R().centroidY)
    SO_PUT(CentroidY, double, R().centroidY = v)
    SO_GET(Included, VARIANT_BOOL, (R().flags & parcelbit::kExcluded) ? VARIANT_FALSE : VARIANT_TRUE)
    SO_GET(BacksightBearing, double, R().backsightBearing)
    SO_PUT(BacksightBearing, double, R().backsightBearing = v)

    HRESULT GetMiscloseRatio(double* v) override {
        const EngineGuard guard;
        if (v == nullptr) return E_POINTER;
        const MiscloseRecord* m = Closure();
        // A parcel for which no closure could be computed, or whose misclose distance is unset,
        // has no ratio. E_FAIL leaves v untouched.
        if (m == nullptr || !IsSet(m->distance)) return E_FAIL;
        *v = Ratio(*m);
        return S_OK;
    }
    // This getter and the next two differ only in the field they name; ClosureValue does the
    // checks for them.
    HRESULT GetMiscloseDistance(double* v) override {
        const EngineGuard guard;
        return ClosureValue(&MiscloseRecord::distance, v);
    }
    HRESULT GetMiscloseBearing(double* v) override {
        const EngineGuard guard;
        return ClosureValue(&MiscloseRecord::bearing, v);
    }
    HRESULT GetMiscloseExtra(double* v) override {
        const EngineGuard guard;
        return ClosureValue(&MiscloseRecord::spare, v);
    }
    HRESULT GetPlan(ITvPlan** plan) override {
        const EngineGuard guard;
        if (plan == nullptr) return E_POINTER;
        *plan = nullptr;
        // A detached parcel is told apart from a bound one without a plan: kNotBound for the
        // first, S_FALSE with a null plan for the second.
        if (bound_ == nullptr) return kNotBound;
        if (job_ == nullptr || bound_->plan == nullptr) return S_FALSE;
        // Each call makes a new plan object on the same record. Two of them are different COM
        // objects, but a change through one is seen through the other.
        return BindPlan(job_, bound_->plan, plan);
    }
    HRESULT PutPlan(ITvPlan* plan) override {
        const EngineGuard guard;
        if (plan == nullptr) return E_POINTER;
        // Asks for the record interface instead of casting the pointer, so an object of another
        // implementation ends in E_INVALIDARG.
        _com_ptr_t<ITvPlanRecord> record(plan);
        PlanRecord* p = nullptr;
        if (!record || FAILED(record->GetRecord(&p)) || p == nullptr) return E_INVALIDARG;
        // Only a plan of the parcel's job: an object's own copy would be
        // freed with the object.
        bool inJob = false;
        // Walks the plans of the job and compares addresses. With no job the list is empty and the
        // plan is refused.
        for (const PlanRecord* q = job_ ? job_->plans() : nullptr; q != nullptr; q = q->next) inJob |= q == p;
        if (!inJob) return E_INVALIDARG;
        R().plan = p;
        return S_OK;
    }
    HRESULT GetShapeStdErrors(double* east, double* north) override {
        const EngineGuard guard;
        if (east == nullptr || north == nullptr) return E_POINTER;
        // FigureShapeErrors is given only the parcel, so its job is made current for the call.
        CurrentJobScope scope(Job());
        return FigureShapeErrors(&R(), *east, *north) == 0 ? S_OK : E_FAIL;
    }
    HRESULT GetAngularMisclose(double* v) override {
        const EngineGuard guard;
        if (v == nullptr) return E_POINTER;
        const PlanRecord* plan = R().plan;
        // An angular misclose exists only for a plan that records internal angles. Without a plan
        // or without the flag the answer is S_FALSE, which is not an error.
        if (plan == nullptr || (plan->flags & planflag::kInternalAngles) == 0) return S_FALSE;
        return AngularMisclosePerAngle(&R(), *v) == 0 ? S_OK : S_FALSE;
    }

    HRESULT GetLine(LONG index, ITvLine** line) override {
        const EngineGuard guard;
        if (line == nullptr) return E_POINTER;
        *line = nullptr;
        if (bound_ == nullptr) return kNotBound;
        LineRecord* l = job_ != nullptr && index >= 0 ? LineAt(bound_, index + 1) : nullptr;
        if (l == nullptr) return S_FALSE;
        return BindLine(job_, l, line);
    }
    // Passes the enumerator class and its setup interface to Walker, which ties the new enumerator
    // to this parcel.
    HRESULT GetLines(IEnumTvLines** lines) override {
        const EngineGuard guard;
        return Walker<IEnumTvLinesSetup>(CreateEnumTvLines, lines);
    }
    HRESULT GetLinePoints(IEnumTvLinePointLines** points) override {
        const EngineGuard guard;
        return Walker<IEnumTvLinePointLinesSetup>(CreateEnumTvLinePointLines, points);
    }
    // Indexes are positions in the list, so the lines behind the deleted one move down by one. To
    // delete several by index, start with the highest.
    HRESULT DeleteLine(LONG index) override {
        const EngineGuard guard;
        if (bound_ == nullptr) return kNotBound;
        LineRecord* l = index >= 0 ? LineAt(bound_, index + 1) : nullptr;
        if (l == nullptr) return S_FALSE;
        RemoveLine(bound_, l);
        return S_OK;
    }
    HRESULT DeleteLines() override {
        const EngineGuard guard;
        // The loop below removes the first line until none is left. It never steps along the list,
        // so it does not read a line that has just been removed.
        if (bound_ == nullptr) return kNotBound;
        while (bound_->lines != nullptr) RemoveLine(bound_, bound_->lines);
        return S_OK;
    }
    HRESULT AddLine(ITvLine* line) override {
        const EngineGuard guard;
        if (line == nullptr) return E_POINTER;
        _com_ptr_t<ITvLineRecord> record(line);
        LineRecord* l = nullptr;
        if (!record || FAILED(record->GetRecord(&l)) || l == nullptr) return E_INVALIDARG;
        // The parcel receives a copy, so later changes to the caller's line object do not reach
        // it. This also works on a detached parcel, whose own record then holds the copy.
        return AppendLineCopy(&R(), *l) != nullptr ? S_OK : E_FAIL;
    }
    // Takes the box around the start points of the lines. The end of a line counts only if another
    // line starts there, and the bulge of an arc is not included. A parcel without lines gives
    // S_OK with four kUnset values.
    HRESULT GetExtent(double* xmin, double* ymin, double* xmax, double* ymax) override {
        const EngineGuard guard;
        if (!xmin || !ymin || !xmax || !ymax) return E_POINTER;
        if (bound_ == nullptr || job_ == nullptr) return S_FALSE;
        double box[4] = {kUnset, kUnset, kUnset, kUnset};
        for (const LineRecord* l = bound_->lines; l != nullptr; l = l->next) {
            const PointRecord* p = l->from >= 1 ? GetPoint(job_, l->from) : nullptr;
            // One start point that cannot be found ends the whole call, so a box of only some
            // corners is never returned.
            if (p == nullptr) return S_FALSE;
            // The first point fills both corners, so kUnset does not enter the comparisons. Points
            // (10, 20) and (30, 5) give first 10, 20, 10, 20 and then 10, 5, 30, 20.
            if (!IsSet(box[0])) {
                box[0] = box[2] = p->x;
                box[1] = box[3] = p->y;
            }
            box[0] = std::fmin(box[0], p->x);
            box[1] = std::fmin(box[1], p->y);
            box[2] = std::fmax(box[2], p->x);
            box[3] = std::fmax(box[3], p->y);
        }
        *xmin = box[0];
        *ymin = box[1];
        *xmax = box[2];
        *ymax = box[3];
        return S_OK;
    }
    // Only sets the bit; PutMarked with a false value takes it away again.
    HRESULT Mark() override {
        const EngineGuard guard;
        if (bound_ == nullptr) return kNotBound;
        bound_->flags |= parcelbit::kMarked;
        return S_OK;
    }
    HRESULT OffsetPoint(LONG point, double bearing1, double offset1, double offset2, double bearing2) override {
        const EngineGuard guard;
        if (job_ == nullptr) return S_FALSE;
        // The job is passed as an argument and also made current for the duration of the call. The
        // other offset methods and Complete do the same, and turn a nonzero result into S_FALSE.
        CurrentJobScope scope(job_);
        return AddOffsetPoint(job_, &R(), point, bearing1, offset1, offset2, bearing2) == 0 ? S_OK : S_FALSE;
    }
    HRESULT OffsetLines(double endBearing, double startBearing, double offset) override {
        const EngineGuard guard;
        if (job_ == nullptr) return S_FALSE;
        CurrentJobScope scope(job_);
        return AddOffsetLines(job_, &R(), endBearing, startBearing, offset) == 0 ? S_OK : S_FALSE;
    }
    HRESULT OffsetCorridor(double endBearing, double startBearing, double width, LONG lineType) override {
        const EngineGuard guard;
        if (job_ == nullptr) return S_FALSE;
        CurrentJobScope scope(job_);
        return AddOffsetCorridor(job_, &R(), endBearing, startBearing, width, lineType) == 0 ? S_OK : S_FALSE;
    }
    HRESULT Complete() override {
        const EngineGuard guard;
        if (job_ == nullptr) return S_FALSE;
        CurrentJobScope scope(job_);
        return CompleteParcel(job_, &R()) == 0 ? S_OK : S_FALSE;
    }
    HRESULT JoinToJob(ITvParcel* source) override {
        const EngineGuard guard;
        if (source == nullptr) return E_POINTER;
        _com_ptr_t<ITvParcelRecord> record(source);
        ParcelRecord* s = nullptr;
        // The source may be bound or detached, since GetRecord answers with either record. An
        // object without the record interface is refused.
        if (!record || FAILED(record->GetRecord(&s)) || s == nullptr) return E_INVALIDARG;
        return JoinParcelToJob(&R(), s) == 0 ? S_OK : S_FALSE;
    }
    HRESULT RenewRadialLines() override {
        const EngineGuard guard;
        // Adding radial lines needs the job as well as the parcel's record, so a detached parcel
        // is refused with S_FALSE.
        if (bound_ == nullptr || job_ == nullptr) return S_FALSE;
        CurrentJobScope scope(job_);
        AddRadialLines(job_, bound_);
        return S_OK;
    }
    HRESULT ConvertDistances(BSTR unit) override {
        const EngineGuard guard;
        // Only the first character of the text selects the unit, so "metres" acts as "m". The
        // length is tested first because an empty string has no character to pass on.
        if (bound_ == nullptr || unit == nullptr || SysStringLen(unit) == 0) return S_FALSE;
        RescaleParcelDistances(bound_, unit[0]);
        return S_OK;
    }
    HRESULT GetCheckLines(LONG* result, LONG* lineIndex) override {
        const EngineGuard guard;
        if (result == nullptr || lineIndex == nullptr) return E_POINTER;
        if (bound_ == nullptr) return S_FALSE;
        // CheckParcelLines writes the line index into an int32_t by reference, so a local takes it
        // and is copied to the caller's LONG. Its return value is passed on as result without
        // being interpreted.
        int32_t index = 0;
        *result = CheckParcelLines(bound_, index);
        *lineIndex = index;
        return S_OK;
    }
    HRESULT GetMisclose(LONG index, double* ratio, double* bearing, double* distance, double* area,
                        LONG* lineIndex) override {
        const EngineGuard guard;
        if (!ratio || !bearing || !distance || !area || !lineIndex) return E_POINTER;
        if (bound_ == nullptr) return S_FALSE;
        CurrentJobScope scope(Job());
        // Computes the figure anew on each call, while the single-value misclose getters reuse a
        // result that is already there.
        if (ComputePlanFigureAtFirstCorner(bound_) != 0) return S_FALSE;
        const MiscloseRecord* m = bound_->misclose;
        // Index 0 is the head of the list and each step moves one record on; past the end m is
        // null. A negative index skips the loop and is caught by the next test.
        for (LONG i = 0; m != nullptr && i < index; ++i) m = m->next;
        if (m == nullptr || index < 0) return S_FALSE;
        *bearing = m->bearing;
        *distance = m->distance;
        *ratio = 0.0;
        *area = 0.0;
        // Area, ratio and line index are given for the first record only. For a later one ratio
        // and area are 0.0 and lineIndex keeps the caller's value.
        if (index == 0) {
            *area = ParcelArea(bound_);
            *lineIndex = m->lineIndex;
            *ratio = IsSet(m->distance) ? Ratio(*m) : kUnset;
        }
        return S_OK;
    }
    HRESULT Unjoin() override {
        const EngineGuard guard;
        if (bound_ == nullptr) return S_FALSE;
        // Only a result of 1 counts as a failure; other results are reported as S_OK.
        return UnjoinParcel(bound_, bound_->groupId) == 1 ? E_FAIL : S_OK;
    }
    HRESULT SelectForEdit() override {
        const EngineGuard guard;
        if (bound_ == nullptr) return S_FALSE;
        // The selection goes into the current edit state and not into the parcel's own job, so no
        // job pointer is needed.
        SelectEditEntry(CurrentEditState(), bound_);
        return S_OK;
    }
    SO_ATTRIBUTES

    SO_RECORD(ParcelRecord)
    SO_JOB
    HRESULT GetLabel(BSTR* label) override {
        const EngineGuard guard;
        if (label == nullptr) return E_POINTER;
        // The buffer starts zeroed, so it reads as an empty string if nothing is written into it.
        // The label is built from R() and is available for a detached parcel too.
        char16_t text[kParcelLabelRoom] = {};
        ParcelLabel(&R(), text, kParcelLabelRoom);
        *label = SysAllocString(text);
        return S_OK;
    }

private:
    ParcelRecord& R() { return bound_ ? *bound_ : *own_; }
    // For calculations that can run on the current job when none was set. Methods that change the
    // job test job_ directly and refuse instead.
    CadastralJob* Job() { return job_ ? job_ : CurrentJob(); }
    // Keeps a tiny misclose from dividing by almost nothing. A perimeter of 250 with a distance of
    // 0.05 gives 5000, while 0.0005 gives the fixed 100000. The constant is no upper limit: 500
    // over 0.002 gives 250000. The caller tests that the distance is set.
    static double Ratio(const MiscloseRecord& m) {
        return m.distance < 0.001 ? 100000.0 : m.perimeter / m.distance;
    }
    // Computes the figure only if the record has no misclose yet. The return code is not looked
    // at; a misclose that is still null tells the callers that there is no result.
    const MiscloseRecord* Closure() {
        if (R().misclose == nullptr) {
            CurrentJobScope scope(Job());
            ComputePlanFigureAtFirstCorner(&R());
        }
        return R().misclose;
    }
    // Takes a pointer to the member to read, so one body serves distance, bearing and spare. A
    // value that is unset counts as a failure and is not handed out.
    HRESULT ClosureValue(double MiscloseRecord::*field, double* v) {
        if (v == nullptr) return E_POINTER;
        const MiscloseRecord* m = Closure();
        if (m == nullptr || !IsSet(m->*field)) return E_FAIL;
        *v = m->*field;
        return S_OK;
    }
    // Creates an enumerator, gives it this parcel and job through its setup interface, and returns
    // it as the public interface. Setup has to come before Query, so the caller never sees an
    // enumerator without its parcel.
    template <class Setup, class Out>
    HRESULT Walker(HRESULT (*create)(IUnknown**), Out** out) {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        IUnknown* made = nullptr;
        if (FAILED(create(&made))) return E_FAIL;
        _com_ptr_t<Setup> setup(made);
        if (!setup) {
            // The smart pointer holds nothing here, so the creation reference has to be released
            // by hand.
            made->Release();
            return E_FAIL;
        }
        setup->SetParcel(static_cast<ITvParcel*>(this));
        setup->SetJob(job_);
        // Drops the setup reference first. If Query then fails, its Release gives up the last one
        // held here and nothing is left over.
        setup = nullptr;
        return Query(made, out);
    }

    ServerObjectCount count_;
    ParcelRecord* own_;
    ParcelRecord* bound_ = nullptr;
    CadastralJob* job_ = nullptr;
};

// ---- TvControlPoint ----------------------------------------------------------------

class TvControlPoint final : public com::Object<ITvControlPoint, ITvExtendedAttributes, ITvControlPointRecord> {
public:
    // Allocated like the plan and parcel records, with Made reporting a failure to Create.
    TvControlPoint() : own_(new (std::nothrow) ControlPointRecord) {}
    ~TvControlPoint() override { FreeControlPoint(own_); }
    bool Made() const { return own_ != nullptr; }

    // ActiveOnLot needs both the active bit and a lot plan text. An active point without that text
    // answers VARIANT_FALSE.
    SO_GET(PointNo, LONG, R().number)
    SO_GET(X, double, R().x)
    SO_GET(Y, double, R().y)
    SO_GET(Z, double, R().z)
    SO_FLAG(Active, controlflag::kActive)
    SO_GET(ActiveOnLot, VARIANT_BOOL, (R().flags & controlflag::kActive) && R().lotPlan ? VARIANT_TRUE : VARIANT_FALSE)
    HRESULT GetName(BSTR* v) override {
        const EngineGuard guard;
        return GiveText(R().name, v);
    }
    HRESULT GetLotParcel(LONG* v) override {
        const EngineGuard guard;
        if (v == nullptr) return E_POINTER;
        // Both the on-lot bit and the lot plan text are required before the search is worth
        // starting.
        if ((R().flags & kOnLot) == 0 || R().lotPlan == nullptr) return S_FALSE;
        // The control point stores a parcel label and no parcel number, so the parcels of the
        // current job are searched for that text. The first match wins, and its objectId is the
        // answer.
        for (const ParcelRecord* p = CurrentJob() ? CurrentJob()->parcels() : nullptr; p != nullptr; p = p->next) {
            // Cleared for each parcel, so a label cannot contain the remains of the one before.
            char16_t label[kParcelLabelRoom] = {};
            ParcelLabel(p, label, kParcelLabelRoom);
            if (TextEquals(label, R().lotPlan)) {
                *v = p->objectId;
                return S_OK;
            }
        }
        return S_FALSE;
    }
    HRESULT GetLocked(VARIANT_BOOL* v) override {
        const EngineGuard guard;
        return GiveFlag(R().flags, controlflag::kLocked, v);
    }
    HRESULT GetAccuracyXY(BSTR* v) override {
        const EngineGuard guard;
        // The accuracy texts are shown only for a control point that has a name; without one, null
        // is passed on in place of the text.
        return GiveText(R().name ? R().accuracyXY : nullptr, v);
    }
    HRESULT GetAccuracyZ(BSTR* v) override {
        const EngineGuard guard;
        return GiveText(R().name ? R().accuracyZ : nullptr, v);
    }
    // State adds 1 for active and 2 for not on a lot: an active point on a lot gives 1, an active
    // one elsewhere 3, an inactive one 0 or 2. The shifts and TransformStatus can only be read
    // here.
    SO_DATE(SurveyDate, surveyDate)
    SO_GET(Type, LONG, R().type)
    SO_GET(OID, LONG, R().objectId)
    SO_GET(ShiftX, double, R().work1)
    SO_GET(ShiftY, double, R().work2)
    SO_GET(State, LONG, ((R().flags & controlflag::kActive) ? 1 : 0) + ((R().flags & kOnLot) ? 0 : 2))
    SO_GET(TransformStatus, LONG, R().value2)
    HRESULT PutPointNo(LONG v) override {
        const EngineGuard guard;
        // The value -1 stands for no point and is accepted without a lookup. Any other number has
        // to exist in the current job.
        if (v != -1 && GetPoint(CurrentJob(), v) == nullptr) return E_FAIL;
        // A bound record is handed to LinkControlPoint so that the job takes part in the change. A
        // detached copy has no link to keep and just stores the number.
        if (bound_ != nullptr) LinkControlPoint(CurrentJob(), v, bound_);
        else own_->number = v;
        return S_OK;
    }
    // Written straight into the record, bound or not. There is no step like Move of TvPoint here.
    SO_PUT(X, double, R().x = v)
    SO_PUT(Y, double, R().y = v)
    SO_PUT(Z, double, R().z = v)
    HRESULT PutName(BSTR v) override {
        const EngineGuard guard;
        const HRESULT hr = TakeText(R().name, v);
        // After a successful rename a bound record is linked again under the number it already
        // has. A text that was not taken leaves the link alone.
        if (hr == S_OK && bound_ != nullptr) LinkControlPoint(CurrentJob(), bound_->number, bound_);
        return hr;
    }
    HRESULT PutAccuracyXY(BSTR v) override {
        const EngineGuard guard;
        return TakeText(R().accuracyXY, v);
    }
    HRESULT PutAccuracyZ(BSTR v) override {
        const EngineGuard guard;
        return TakeText(R().accuracyZ, v);
    }
    SO_PUT(Type, LONG, R().type = v)
    SO_PUT(OID, LONG, R().objectId = v)

    // The control-point record has no attribute list (settled with the
    // packet's control points): nothing is stored, and the answers say so.
    HRESULT GetAttribute(BSTR name, VARIANT* value) override {
        const EngineGuard guard;
        // Null stands for the missing list, so the shared helper decides the answer for an unknown
        // attribute.
        return objects::GetAttribute(nullptr, name, value);
    }
    HRESULT SetAttribute(BSTR, VARIANT) override { return S_FALSE; }
    HRESULT AddAttribute(BSTR, LONG) override { return S_FALSE; }
    HRESULT GetAttributeNames(ITvAttributeNames** names) override {
        const EngineGuard guard;
        return objects::GetAttributeNames(nullptr, reinterpret_cast<IUnknown**>(names));
    }

    SO_RECORD(ControlPointRecord)
    HRESULT BindRecord(ControlPointRecord* record) override {
        const EngineGuard guard;
        // SetRecord takes the guard a second time, which again relies on EngineGuard nesting on
        // one thread.
        return SetRecord(record);
    }
    HRESULT GetLotPlan(BSTR* v) override {
        const EngineGuard guard;
        return GiveText(R().lotPlan, v);
    }
    HRESULT PutLotPlan(BSTR v) override {
        const EngineGuard guard;
        // A null or empty text removes the lot plan instead of storing an empty one. The on-lot
        // bit is not changed by either path.
        if (v == nullptr || SysStringLen(v) == 0) {
            FreeText(R().lotPlan);
            return S_OK;
        }
        return TakeText(R().lotPlan, v);
    }
    // Accepts -1 or a number from 1 upwards without looking for the point, and does not call
    // LinkControlPoint even when bound. The caller is responsible for the point and for the link.
    HRESULT PutPointNoUnchecked(LONG v) override {
        const EngineGuard guard;
        if (v != -1 && v < 1) return E_FAIL;
        R().number = v;
        return S_OK;
    }

private:
    // Bit 2 of the control point's flags, value 4. GetLotParcel and State read it, and no setter
    // of this class changes it.
    static constexpr uint32_t kOnLot = 1u << 2;
    ControlPointRecord& R() { return bound_ ? *bound_ : *own_; }

    ServerObjectCount count_;
    ControlPointRecord* own_;
    ControlPointRecord* bound_ = nullptr;
};

// ---- TvAccuracy --------------------------------------------------------------------

class TvAccuracy final : public com::Object<ITvAccuracy, ITvAccuracyRecord> {
public:
    // The object holds no copy of the accuracy class, only its category. Each getter looks the
    // class up again, so changes in the job's table show at once.
    HRESULT GetCategory(LONG* v) override {
        const EngineGuard guard;
        return Field(v, [](const AccuracyClass& c) { return LONG(c.category); });
    }
    HRESULT GetBrgSD(double* v) override {
        const EngineGuard guard;
        return Field(v, [](const AccuracyClass& c) { return c.bearingSD; });
    }
    HRESULT GetDistSD(double* v) override {
        const EngineGuard guard;
        return Field(v, [](const AccuracyClass& c) { return c.distanceSD; });
    }
    HRESULT GetPPM(double* v) override {
        const EngineGuard guard;
        return Field(v, [](const AccuracyClass& c) { return c.ppm; });
    }
    // Field copies a value as it is, but a text has to be turned into a BSTR, so the lookup is
    // repeated here with GiveText.
    HRESULT GetDescription(BSTR* v) override {
        const EngineGuard guard;
        if (v == nullptr) return E_POINTER;
        const AccuracyClass* c = Find();
        return c ? GiveText(c->description, v) : S_FALSE;
    }
    HRESULT GetDefault(VARIANT_BOOL* v) override {
        const EngineGuard guard;
        return Field(v, [](const AccuracyClass& c) {
            return (c.flags & accuracyflag::kDefault) ? VARIANT_TRUE : VARIANT_FALSE;
        });
    }
    // The category is not checked here. One that is not in the table shows up later, as S_FALSE
    // from the getters.
    HRESULT SetCategory(LONG category) override {
        const EngineGuard guard;
        category_ = category;
        return S_OK;
    }
    SO_JOB

private:
    const AccuracyClass* Find() const {
        // The first class with the category wins. Without a job the list is empty and the result
        // is null.
        for (const AccuracyClass* c = job_ ? job_->accuracyClasses() : nullptr; c != nullptr; c = c->next)
            if (c->category == category_) return c;
        return nullptr;
    }
    // Shared body of the value getters: get picks one member out of the class that was found.
    // S_FALSE means there is no such class and leaves v untouched.
    template <class T, class F>
    HRESULT Field(T* v, F get) const {
        if (v == nullptr) return E_POINTER;
        const AccuracyClass* c = Find();
        if (c == nullptr) return S_FALSE;
        *v = get(*c);
        return S_OK;
    }

    ServerObjectCount count_;
    LONG category_ = 0;
    CadastralJob* job_ = nullptr;
};

#undef SO_GET
#undef SO_PUT
#undef SO_FLAG
#undef SO_TEXT
#undef SO_DATE
#undef SO_ATTRIBUTES

// Main names the interface whose IUnknown is returned. The classes inherit several interfaces,
// each with an IUnknown of its own, so a direct conversion would be ambiguous.
template <class T, class Main>
HRESULT Create(IUnknown** out) {
    if (out == nullptr) return E_POINTER;
    T* made = new (std::nothrow) T;
    *out = nullptr;
    if (made == nullptr) return E_OUTOFMEMORY;
    // Compiled only for classes that have a Made member: TvPlan, TvParcel and TvControlPoint. The
    // others keep their record inside the object and have nothing more to check.
    if constexpr (requires { made->Made(); }) {
        if (!made->Made()) {
            // The object itself was built, so it is given up through Release, which also lets its
            // destructor correct the server's object count.
            made->Release();
            return E_OUTOFMEMORY;
        }
    }
    *out = static_cast<Main*>(made);
    return S_OK;
}

// A new object of the class, bound through its record interface.
template <class Record, class Out, class Bind>
HRESULT MakeBound(HRESULT (*create)(IUnknown**), Out** out, Bind bind) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    IUnknown* made = nullptr;
    // The reason for a failed creation is not passed on; callers see E_FAIL for it, as they do for
    // a missing interface.
    if (FAILED(create(&made))) return E_FAIL;
    {
        // The inner block ends the life of record before Query runs, so only the creation
        // reference is left to exchange.
        _com_ptr_t<Record> record(made);
        if (!record) {
            made->Release();
            return E_FAIL;
        }
        // Binding happens before the public interface is handed out, so no caller can get hold of
        // the object while it is still detached.
        bind(record.GetInterfacePtr());
    }
    return SUCCEEDED(Query(made, out)) ? S_OK : E_FAIL;
}

}  // namespace

// These creators are the entries of the server's class table. Objects made this way start
// detached, with their own record and no job, until a record interface binds them.
HRESULT CreateTvPoint(IUnknown** out) { return Create<TvPoint, ITvPoint>(out); }
HRESULT CreateTvLine(IUnknown** out) { return Create<TvLine, ITvLine>(out); }
HRESULT CreateTvLinePoint(IUnknown** out) { return Create<TvLinePoint, ITvLinePoint>(out); }
HRESULT CreateTvParcel(IUnknown** out) { return Create<TvParcel, ITvParcel>(out); }
HRESULT CreateTvPlan(IUnknown** out) { return Create<TvPlan, ITvPlan>(out); }
HRESULT CreateTvControlPoint(IUnknown** out) { return Create<TvControlPoint, ITvControlPoint>(out); }
HRESULT CreateTvAccuracy(IUnknown** out) { return Create<TvAccuracy, ITvAccuracy>(out); }

// Both calls are needed: with a record but no job, a point can be read but its coordinates cannot
// be set. Record and job must stay alive as long as the object uses them.
HRESULT BindPoint(CadastralJob* job, PointRecord* record, ITvPoint** out) {
    return MakeBound<ITvPointRecord>(CreateTvPoint, out, [&](ITvPointRecord* r) {
        r->SetRecord(record);
        r->SetJob(job);
    });
}
// GetLine of TvParcel uses this, so a line object obtained from a parcel edits the line of the job
// directly.
HRESULT BindLine(CadastralJob* job, LineRecord* record, ITvLine** out) {
    return MakeBound<ITvLineRecord>(CreateTvLine, out, [&](ITvLineRecord* r) {
        r->SetRecord(record);
        r->SetJob(job);
    });
}
// The job given here is what lets the parcel's offset methods, GetExtent and Complete run; with a
// null job they answer S_FALSE.
HRESULT BindParcel(CadastralJob* job, ParcelRecord* record, ITvParcel** out) {
    return MakeBound<ITvParcelRecord>(CreateTvParcel, out, [&](ITvParcelRecord* r) {
        r->SetRecord(record);
        r->SetJob(job);
    });
}
// The job also serves PutInternalAngles, which walks its parcels to find those using this plan.
HRESULT BindPlan(CadastralJob* job, PlanRecord* record, ITvPlan** out) {
    return MakeBound<ITvPlanRecord>(CreateTvPlan, out, [&](ITvPlanRecord* r) {
        r->SetRecord(record);
        r->SetJob(job);
    });
}
// Takes no job, because the class keeps none and works with the current one. The caller has to
// make sure the record belongs to the job that is current when the object is used.
HRESULT BindControlPoint(ControlPointRecord* record, ITvControlPoint** out) {
    return MakeBound<ITvControlPointRecord>(CreateTvControlPoint, out,
                                            [&](ITvControlPointRecord* r) { r->BindRecord(record); });
}

}  // namespace cadastral
