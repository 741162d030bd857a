/*
 * Builds the conversion from one coordinate system to another as a short list of steps that work
 * on the caller's points or rectangles in place. CreateTransformation compares datum, projection
 * and unit, then picks the identity, a unit conversion or a route through geographic degrees. A
 * chain runs its steps in order going forward and in reverse order going back. CDistanceScale
 * stands apart: Init derives one factor, which Distance applies to what the system measures, so
 * Init has to come first.
 */
#include "engine/coordsys/systems/Transform.h"

#include "engine/coordsys/geometry/GeoValues.h"
#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"

// ---- Filters ----

CUnitFilter::CUnitFilter(LONG sourceCode, LONG targetCode) {
    if (!m_source.SetByCode(sourceCode) || !m_target.SetByCode(targetCode) || m_source.IsLinear() != m_target.IsLinear())
        ThrowIMException(-9);
}

CToSystemFilter::CToSystemFilter(const CCoordinateSystem& system) {
    // The filter works on its own copy; a failure to make it becomes an exception with the code
    // and texts Clone reported.
    CIMErrorInfo errors;
    if (!system.Clone(m_system, &errors)) ThrowIMException(errors.Code(), errors.Text1(), errors.Text2());
}

bool CToSystemFilter::ForwardArrayChecked(CDoublePoint* p, LONG n) {
    return AreValidGeographicPoints(p, n) && m_system->ForwardArray(p, n);
}

bool CToSystemFilter::InverseArrayChecked(CDoublePoint* p, LONG n) {
    // The extent can be tested only once the points are degrees, so on a false result they may
    // already be overwritten.
    return m_system->InverseArray(p, n) && IsSmallGeographicExtent(p, n);
}

// The data is changed in place, so when a later step fails, the results of the earlier ones remain
// in it.
template <class F>
bool CFilterChain::Forwards(F f) {
    for (auto& s : m_steps)
        if (!f(*s)) return false;
    return true;
}

template <class F>
bool CFilterChain::Backwards(F f) {
    // With steps A then B, going back must undo B before A.
    for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it)
        if (!f(**it)) return false;
    return true;
}

bool CFilterChain::ForwardRect(CDoubleRect& r) {
    return Forwards([&](ITransformFilter& s) { return s.ForwardRect(r); });
}
bool CFilterChain::ForwardArray(CDoublePoint* p, LONG n) {
    return Forwards([&](ITransformFilter& s) { return s.ForwardArray(p, n); });
}
bool CFilterChain::Forward(CDoublePoint& p) {
    return Forwards([&](ITransformFilter& s) { return s.Forward(p); });
}
bool CFilterChain::ForwardArrayChecked(CDoublePoint* p, LONG n) {
    return Forwards([&](ITransformFilter& s) { return s.ForwardArrayChecked(p, n); });
}
bool CFilterChain::InverseRect(CDoubleRect& r) {
    return Backwards([&](ITransformFilter& s) { return s.InverseRect(r); });
}
bool CFilterChain::InverseArray(CDoublePoint* p, LONG n) {
    return Backwards([&](ITransformFilter& s) { return s.InverseArray(p, n); });
}
bool CFilterChain::Inverse(CDoublePoint& p) {
    return Backwards([&](ITransformFilter& s) { return s.Inverse(p); });
}
bool CFilterChain::InverseArrayChecked(CDoublePoint* p, LONG n) {
    return Backwards([&](ITransformFilter& s) { return s.InverseArrayChecked(p, n); });
}

// ---- Comparisons ----

namespace {

template <class T, class... A>
CMyUnkPtr<ITransformFilter> MakeFilter(A&&... args) {
    CMyUnkPtr<ITransformFilter> h(new T(std::forward<A>(args)...));
    return h;
}

CMyUnkPtr<CProjectionBase> ProjectionOf(const CCoordinateSystem& cs) {
    CMyUnkPtr<CProjectionBase> p;
    cs.GetProjection(p);
    return p;
}

// An identity step is left out of a chain.
CMyUnkPtr<ITransformFilter> SourceStep(const CCoordinateSystem& cs) {
    // An empty pointer stands for no step; CreateTransformation drops it when collecting the
    // steps.
    return IsPlainGeographic(cs) ? CMyUnkPtr<ITransformFilter>() : MakeFilter<CFromSystemFilter>(cs);
}

CMyUnkPtr<ITransformFilter> TargetStep(const CCoordinateSystem& cs) {
    return IsPlainGeographic(cs) ? CMyUnkPtr<ITransformFilter>() : MakeFilter<CToSystemFilter>(cs);
}

}  // namespace

bool IsSameDatum(const CCoordinateSystem& a, const CCoordinateSystem& b) {
    CMyUnkPtr<CDatum> da, db;
    // A system that yields no datum matches nothing, not even itself.
    return a.GetDatum(da) && b.GetDatum(db) && da->IsEqual(*db);
}

bool IsSameProjection(const CCoordinateSystem& a, const CCoordinateSystem& b) {
    return IsGeographicCS(a) == IsGeographicCS(b) && ProjectionOf(a)->IsEqual(*ProjectionOf(b)) &&
           (IsGeographicCS(a) || a.GetPartCount() == b.GetPartCount());
}

bool IsPlainGeographic(const CCoordinateSystem& cs) {
    LONG unit = 0;
    double meridian = 1;
    const CMyUnkPtr<CProjectionBase> p = ProjectionOf(cs);
    // With degrees and a single parameter, the meridian at 0, nothing is left to convert; a
    // meridian of 2.5 makes a real step necessary.
    return IsGeographicCS(cs) && cs.GetUnitCode(unit) && unit == kDegreeUnit && p->GetParamCount() == 1 &&
           FindSetParam(*p, 32000, meridian) && meridian == 0;
}

LONG GetDatumFamily(LONG datumId) {
    switch (datumId) {
    case 0: case 4: case 5: case 32000: return 0;
    case 1: case 2: case 3: case 6: case 32001: case 32002: return 1;
    // An identifier missing from the cases above throws, so a new datum must be given a family
    // here before it can take part in a datum change.
    default: ThrowIMException(-9);
    }
}

double GetProjectionScaleFactor(const CProjectionBase& projection) {
    double k = 1.0;
    // The first of these that is set wins, so 4 hides 5 and 6.
    for (LONG id : {4, 5, 6})
        if (FindSetParam(projection, id, k)) return k;
    return 1.0;
}

void CreateTransformation(CMyUnkPtr<ITransformFilter>& out, const CCoordinateSystem& source,
                          const CCoordinateSystem& target) {
    if (IsUnknownCS(source) || IsUnknownCS(target)) AfxThrowNotSupportedException();
    std::vector<CMyUnkPtr<ITransformFilter>> steps;
    auto add = [&steps](CMyUnkPtr<ITransformFilter> step) {
        if (!step.IsEmpty()) steps.push_back(std::move(step));
    };
    if (IsSameDatum(target, source)) {
        if (IsSameProjection(source, target)) {
            // Only the units can still differ, so values are rescaled directly; equal units leave
            // the list empty and give the identity filter.
            LONG a = 0, b = 0;
            source.GetUnitCode(a);
            target.GetUnitCode(b);
            if (a != b) add(MakeFilter<CUnitFilter>(a, b));
        } else {
            add(SourceStep(source));
            add(TargetStep(target));
        }
    } else {
        add(SourceStep(source));
        CMyUnkPtr<CDatum> ds, dt;
        LONG is = 0, it = 0;
        // Both datums need identifiers to find their families: 0 and 4 share one and pass, 0 and 1
        // do not and are refused.
        if (!source.GetDatum(ds) || !target.GetDatum(dt) || !ds->GetCode(is) || !dt->GetCode(it)) ThrowIMException(-9);
        // The one pair of families that the shift table names has no shift.
        if (GetDatumFamily(is) != GetDatumFamily(it)) AfxThrowNotSupportedException();
        add(TargetStep(target));
    }
    if (steps.empty())
        out = MakeFilter<CIdentityFilter>();
    else if (steps.size() == 1)
        out = std::move(steps.front());
    else
        out = MakeFilter<CFilterChain>(std::move(steps));
}

// ---- CDistanceScale ----

void CDistanceScale::Init(const CMyUnkPtr<CCoordinateSystem>& system, LONG unitCode) {
    CUnit target;
    if (!target.SetByCode(unitCode) || !target.IsLinear()) AfxThrowNotSupportedException();
    m_system = system;
    LONG code = 0;
    CUnit own;
    if (!system->GetUnitCode(code) || !own.SetByCode(code)) {
        m_noConversion = true;
        m_factor = 1;
        return;
    }
    m_noConversion = false;
    double factor = 1;
    if (own.IsLinear()) {
        // The 1 is converted in place, so factor becomes target units per system unit: kilometres
        // to metres gives 1000.
        own.ConvertValues(target, &factor, 1);
    } else {
        own.ConvertValues(CUnit(32000), &factor, 1);
        CMyUnkPtr<CSpheroid> spheroid;
        if (!system->GetSpheroid(spheroid)) AfxThrowNotSupportedException();
        double metres = spheroid->GetSemiMajorAxis();
        CUnit(0).ConvertValues(target, &metres, 1);
        // Arc length is angle times radius: one degree is about 0.0174533 radians, so an axis of
        // 6378137 metres gives a factor of about 111319.5 metres per degree.
        factor *= metres;
    }
    m_factor = factor;
}

bool CDistanceScale::Distance(const CDoublePoint& a, const CDoublePoint& b, double& out) const {
    double d = 0;
    if (!m_system->Distance(a, b, d)) return false;
    out = d * m_factor;
    return true;
}
