/*
 * Runs the conversions shared by the projection kinds and keeps their parameter entries. A public
 * conversion wraps the kind's maths hook with the false origin and the unit change, and the
 * inverse takes the same steps backwards. A new parameter value must pass ValidateParam, which
 * checks the entry's range and then asks the kind; ParamChanged hands it on to StoreParamValue. A
 * planar kind has to set its spheroid before it computes its constants. The free functions at the
 * end serve constructors, loaders and savers.
 */
#include "engine/coordsys/projections/Projection.h"

#include <cmath>

#include "engine/coordsys/geometry/GeoValues.h"
#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"

// ---- CProjectionBase ----

CProjectionBase::CProjectionBase(LONG typeCode) : m_typeCode(typeCode), m_row(FindProjectionMethodRow(typeCode)) {
    // The accessors use m_row without a test, so no object may exist for a type code that has no
    // row.
    if (!m_row) ThrowIMException(-9);
}

CProjectionBase::~CProjectionBase() = default;

const CWideString& CProjectionBase::GetText(int i) const { return GetDescriptionTexts(m_row->text).Get(i); }

bool CProjectionBase::GetParam(int index, CMyUnkPtr<CProjParamValue>& out) const {
    if (index < 0 || index >= GetParamCount()) return false;
    out = m_entries[static_cast<size_t>(index)].value;
    return true;
}

bool CProjectionBase::IsEqual(const CProjectionBase& other) const {
    if (other.m_typeCode != m_typeCode) return false;
    // Only the entries are compared, not the unit.
    for (int i = 0; i < GetParamCount(); ++i) {
        CMyUnkPtr<CProjParamValue> theirs;
        if (!other.GetParam(i, theirs) || !m_entries[static_cast<size_t>(i)].value->IsEqual(*theirs)) return false;
    }
    return true;
}

bool CProjectionBase::Clone(CMyUnkPtr<CProjectionBase>& out, CIMErrorInfo* errors) const {
    return Guarded(
        [&] {
            // out is assigned only after CloneHandle has returned, so a failed copy leaves it
            // alone.
            out = CloneHandle();
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, errors);
            return false;
        });
}

bool CProjectionBase::ValidateParamValue(LONG, double) const { return true; }

bool CProjectionBase::ValidateParam(LONG id, double value) {
    for (const CProjParamEntry& e : m_entries) {
        if (e.id != id) continue;
        switch (e.kind) {
        case ParamKind::Longitude: if (!IsValidLongitude(value)) return false; break;
        case ParamKind::Latitude: if (!IsValidLatitude(value)) return false; break;
        case ParamKind::Positive: if (!(value > 0)) return false; break;
        case ParamKind::Free: if (!std::isfinite(value)) return false; break;
        }
        return ValidateParamValue(id, value);
    }
    return false;
}

void CProjectionBase::ParamChanged(LONG id, double value) { StoreParamValue(id, value); }

void CProjectionBase::SetParamEntries(const std::vector<SEntrySpec>& specs) {
    if (specs.size() > 65535) ThrowIMException(-9);
    // Ids must be unique because ValidateParam and FindSetParam stop at the first match.
    for (size_t i = 0; i < specs.size(); ++i)
        for (size_t k = 0; k < i; ++k)
            if (specs[k].id == specs[i].id) ThrowIMException(-9);
    // Built aside and moved in at the end, so an exception leaves the old entries in place.
    std::vector<CProjParamEntry> entries;
    entries.reserve(specs.size());
    for (size_t i = 0; i < specs.size(); ++i) {
        CProjParamEntry e{static_cast<SHORT>(i), specs[i].id, specs[i].editable, specs[i].kind, {}};
        CreateProjParamValue(e.value, e.id, e.editable, specs[i].value, &m_paramList);
        entries.push_back(std::move(e));
    }
    m_entries = std::move(entries);
}

CDoublePoint CProjectionBase::OriginInMathsUnit() const {
    CDoublePoint o = FalseOriginMetres();
    // A zero origin returns before any unit change; the geographic kind relies on this, as metres
    // cannot be turned into its degrees. For the planar kinds 500000 m becomes about 310.685 US
    // survey miles.
    if (o.x == 0 && o.y == 0) return o;
    CUnit(0).ConvertPoints(CUnit(MathsUnit()), &o, 1);
    return o;
}

bool CProjectionBase::Forward(CDoublePoint& p) {
    const CDoublePoint o = OriginInMathsUnit();
    const bool ok = ForwardMaths(p);
    p.x += o.x;
    p.y += o.y;
    // The conversion stands before ok so that it runs even when the maths failed; p may then have
    // changed although the result is false.
    return CUnit(MathsUnit()).ConvertPoints(CUnit(GetUnit()), &p, 1) && ok;
}

bool CProjectionBase::ForwardArray(CDoublePoint* points, LONG count) {
    const CDoublePoint o = OriginInMathsUnit();
    bool ok = true;
    for (LONG i = 0; i < count; ++i) {
        // One bad point does not stop the others; the result does not tell which one failed.
        if (!ForwardMaths(points[i])) ok = false;
        points[i].x += o.x;
        points[i].y += o.y;
    }
    return CUnit(MathsUnit()).ConvertPoints(CUnit(GetUnit()), points, count) && ok;
}

bool CProjectionBase::ForwardRect(CDoubleRect& r) {
    if (r.IsEmpty()) return true;
    const CDoublePoint o = OriginInMathsUnit();
    const bool ok = ForwardRectMaths(r);
    CDoubleRect::Offset(r, r, o.x, o.y);
    return CUnit(MathsUnit()).ConvertRects(CUnit(GetUnit()), &r, 1) && ok;
}

bool CProjectionBase::Inverse(CDoublePoint& p) {
    // The unit change has to come first because the origin is subtracted in the maths unit.
    if (!CUnit(GetUnit()).ConvertPoints(CUnit(MathsUnit()), &p, 1)) return false;
    const CDoublePoint o = OriginInMathsUnit();
    p.x -= o.x;
    p.y -= o.y;
    return InverseMaths(p);
}

bool CProjectionBase::InverseArray(CDoublePoint* points, LONG count) {
    if (!CUnit(GetUnit()).ConvertPoints(CUnit(MathsUnit()), points, count)) return false;
    const CDoublePoint o = OriginInMathsUnit();
    bool ok = true;
    for (LONG i = 0; i < count; ++i) {
        points[i].x -= o.x;
        points[i].y -= o.y;
        // After the first failure the later points lose the origin but get no maths, so on false
        // the array mixes finished and unfinished values.
        if (ok && !InverseMaths(points[i])) ok = false;
    }
    return ok;
}

bool CProjectionBase::InverseRect(CDoubleRect& r) {
    if (r.IsEmpty()) return true;
    if (!CUnit(GetUnit()).ConvertRects(CUnit(MathsUnit()), &r, 1)) return false;
    const CDoublePoint o = OriginInMathsUnit();
    CDoubleRect::OffsetNegative(r, r, o.x, o.y);
    return InverseRectMaths(r);
}

// ---- CPlanarProjection ----

CPlanarProjection::CPlanarProjection(LONG typeCode, int editable) : CProjectionBase(typeCode), m_editable(editable) {
    if (editable != 0 && editable != 1) ThrowIMException(-9);
}

// The base cannot be copied, so the parameter entries and the kind's own constants are not carried
// over; the derived copy constructor must rebuild them.
CPlanarProjection::CPlanarProjection(const CPlanarProjection& other)
    : CProjectionBase(other.m_typeCode),
      m_unit(other.m_unit),
      m_editable(other.m_editable),
      m_axis(other.m_axis),
      m_flattening(other.m_flattening),
      m_falseOrigin(other.m_falseOrigin) {}

bool CPlanarProjection::SetUnit(LONG code) {
    // Tried on a local unit, so a refused code leaves m_unit unchanged.
    CUnit unit;
    if (!unit.SetByCode(code) || !unit.IsLinear()) return false;
    m_unit = unit;
    return true;
}

void CPlanarProjection::SetSpheroid(double semiMajorAxis, double flattening) {
    // The negated comparisons also catch NaN. Flattening 0, a sphere, is allowed; 1 is not.
    if (!(semiMajorAxis > 0) || !std::isfinite(semiMajorAxis) || !(flattening >= 0) || !(flattening < 1))
        ThrowIMException(-9);
    m_axis = semiMajorAxis;
    m_flattening = flattening;
    ComputeConstants();
}

void CPlanarProjection::UseSpheroid(LONG id) {
    const SSpheroidRow* row = FindSpheroidRow(id);
    if (!row) ThrowIMException(-9);
    // Unlike SetSpheroid, this does not refresh the constants; the caller has to run
    // ComputeConstants afterwards.
    m_axis = row->semiMajorAxis;
    m_flattening = row->flattening;
}

bool CPlanarProjection::PointRect(CDoubleRect& r, bool forward, bool* ok) const {
    if (!r.IsDegenerate()) return false;
    CDoublePoint p{r.left, r.top};
    *ok = forward ? ForwardMaths(p) : InverseMaths(p);
    r = CDoubleRect(p.x, p.y, p.x, p.y);
    return true;
}

// ---- Shared steps ----

double AxisInMathsUnit(double metres) { return metres / CUnit(kMathsUnit).Factor(); }

double LongitudeOffset(double lambda, double lambda0) {
    // One turn only, and exactly -180 or 180 stays as it is. 170 seen from -170 gives 340, then
    // -20.
    double d = lambda - lambda0;
    if (d < -180.0)
        d += 360.0;
    else if (d > 180.0)
        d -= 360.0;
    return d;
}

LONG MethodOfDescription(const CCoordSys& cs, std::initializer_list<LONG> accepted) {
    CWideString name;
    LONG id = -1;
    if (!cs.GetProjectionName(name) || !FindProjectionMethod(name.GetString(), id)) ThrowIMException(-9);
    for (LONG a : accepted)
        if (a == id) return id;
    ThrowIMException(-9);
}

CUnit LinearUnitOfDescription(const CCoordSys& cs) {
    CUnit unit;
    CWideString name;
    double factor = 0;
    // A name that resolves to a non-linear unit falls through to the factor.
    if (cs.GetLinearUnitName(name) && unit.SetByName(name.GetString()) && unit.IsLinear()) return unit;
    if (cs.GetLinearUnitFactor(factor) && unit.SetLinearByFactor(factor)) return unit;
    ThrowIMException(-9);
}

bool FindSetParam(const CProjectionBase& set, LONG id, double& value) {
    for (int i = 0; i < set.GetParamCount(); ++i) {
        CMyUnkPtr<CProjParamValue> p;
        // When no entry has the id, value keeps what the caller put there, so callers can preset a
        // default.
        if (set.GetParam(i, p) && p->Id() == id) return p->GetValue(value);
    }
    return false;
}

void WriteStoredInt32(IByteSink& sink, LONG value) {
    BYTE bytes[4];
    decore::StoreInt32(bytes, value);
    CIMErrorInfo error;
    if (!sink.Write(bytes, 4, &error)) ThrowIMException(error.Code(), error.Text1(), error.Text2());
}

void CheckStoredValue(bool ok) {
    if (!ok) AfxThrowArchiveException(CArchiveException::badIndex);
}
