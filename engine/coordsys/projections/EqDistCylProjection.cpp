/*
 * Maps longitude and latitude to the plane with one constant scale per axis, so the inverse is a
 * division and a rectangle stays a rectangle. The constructors and Load check λ0 and φ1 before
 * storing them, select the spheroid and end with Finish, which derives the two scales and
 * publishes the parameter entries. Later parameter changes go through ValidateParamValue and
 * StoreParamValue, which derives the scales again. Only the spheroid's axis enters the maths, so
 * the figure is treated as a sphere of that radius.
 */
#include "engine/coordsys/projections/EqDistCylProjection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/coordsys/geometry/GeoValues.h"
#include "engine/core/geometry/Geometry.h"
#include "engine/core/runtime/Exceptions.h"

namespace {

// The markers are far outside the range of longitudes, which separates their layouts from the
// oldest one, starting with λ0.
constexpr double kSaveMarker = -9999999.45678;
constexpr double kBuiltInMarker = -9999999.12345;
constexpr LONG kSphere = 32000;

}  // namespace

bool CEqDistCylProjection::IsValidDefinition(double lambda0, double phi1) {
    // The poles are excluded because cos φ1 would bring m_sx to 0, and the inverse divides by it.
    // NaN fails both comparisons.
    return IsValidLongitude(lambda0) && phi1 > -90.0 && phi1 < 90.0;
}

CEqDistCylProjection::CEqDistCylProjection(int editable) : CPlanarProjection(kMethodEqDistCyl, editable) {
    UseSpheroid(kSphere);
    Finish();
}

CEqDistCylProjection::CEqDistCylProjection(const CDoubleRect& extent, int editable)
    : CPlanarProjection(kMethodEqDistCyl, editable) {
    // The centre of the rectangle: sides at -10 and 30 with edges at 20 and 60 give λ0 = 10 and φ1
    // = 40.
    const double lambda0 = (extent.left + extent.right) / 2, phi1 = (extent.top + extent.bottom) / 2;
    // The second test is not covered by the first: a rectangle with top and bottom both at 90
    // would give φ1 = 90.
    if (!IsValidGeographicRect(extent) || !IsValidDefinition(lambda0, phi1)) ThrowIMException(-9);
    UseSpheroid(kSphere);
    m_lambda0 = lambda0;
    m_phi1 = phi1;
    Finish();
}

CEqDistCylProjection::CEqDistCylProjection(const CCoordSys& cs, int editable)
    : CPlanarProjection(kMethodEqDistCyl, editable) {
    MethodOfDescription(cs, {kMethodEqDistCylEpsg, kMethodEqDistCyl});
    m_unit = LinearUnitOfDescription(cs);
    UseSpheroid(kSphere);
    double fe = 0, fn = 0, lambda0 = 0, phi1 = 0;
    // In this naming scheme the latitude of natural origin serves as φ1, as id 17 does in the
    // constructor from a parameter set.
    bool complete = cs.GetParameter(u"Longitude of natural origin", lambda0) &&
                    cs.GetParameter(u"Latitude of natural origin", phi1);
    if (complete) {
        cs.GetParameter(u"False easting", fe);
        cs.GetParameter(u"False northing", fn);
    } else {
        // Both values are read afresh, so a λ0 left by the first attempt does not survive into an
        // accepted definition. Either latitude name will do.
        complete = cs.GetParameter(u"Central_Meridian", lambda0) &&
                   (cs.GetParameter(u"Standard_Parallel_1", phi1) || cs.GetParameter(u"Central_Parallel", phi1));
        cs.GetParameter(u"False_Easting", fe);
        cs.GetParameter(u"False_Northing", fn);
    }
    if (!complete || !IsValidDefinition(lambda0, phi1)) ThrowIMException(-9);
    m_lambda0 = lambda0;
    m_phi1 = phi1;
    // Converts the false origin from the description's linear unit to the stored one.
    m_falseOrigin = {fe * m_unit.Factor(), fn * m_unit.Factor()};
    Finish();
}

CEqDistCylProjection::CEqDistCylProjection(const CProjectionBase& set, int editable)
    : CPlanarProjection(kMethodEqDistCyl, editable) {
    const LONG type = set.TypeCode();
    if (type != kMethodEqDistCylEpsg && type != kMethodEqDistCyl) ThrowIMException(-9);
    const bool epsg = type == kMethodEqDistCylEpsg;
    double fe = 0, fn = 0, lambda0 = 0, phi1 = 0;
    FindSetParam(set, 0, fe);
    FindSetParam(set, 1, fn);
    // λ0 and φ1 have different ids under the two type codes. Both are required, while a missing
    // false origin leaves no error.
    if (!FindSetParam(set, epsg ? 16 : 2, lambda0) || !FindSetParam(set, epsg ? 17 : 12, phi1) ||
        !IsValidDefinition(lambda0, phi1))
        ThrowIMException(-9);
    UseSpheroid(kSphere);
    m_lambda0 = lambda0;
    m_phi1 = phi1;
    m_falseOrigin = {fe, fn};
    Finish();
}

CEqDistCylProjection::CEqDistCylProjection(const CEqDistCylProjection& other)
    : CPlanarProjection(other), m_lambda0(other.m_lambda0), m_phi1(other.m_phi1) {
    // The scales are derived afresh from the copied φ1 instead of being copied.
    Finish();
}

CMyUnkPtr<CProjectionBase> CEqDistCylProjection::CloneHandle() const {
    CMyUnkPtr<CProjectionBase> h(new CEqDistCylProjection(*this));
    return h;
}

void CEqDistCylProjection::Finish() {
    ComputeConstants();
    // The ids must match the cases in StoreParamValue, and 12 also the test in ValidateParamValue.
    SetParamEntries({{2, m_editable, ParamKind::Longitude, m_lambda0},
                     {12, m_editable, ParamKind::Latitude, m_phi1},
                     {0, m_editable, ParamKind::Free, m_falseOrigin.x},
                     {1, m_editable, ParamKind::Free, m_falseOrigin.y}});
}

void CEqDistCylProjection::ComputeConstants() {
    const double r = AxisInMathsUnit(m_axis);
    // Length of one degree of a meridian: a radius of 3960 gives 69.1. Along the parallel φ1 a
    // degree is shorter by cos φ1, so φ1 = 60 halves m_sx.
    m_sy = 2 * std::numbers::pi * r / 360.0;
    m_sx = m_sy * std::cos(m_phi1 * kRadiansPerDegree);
}

bool CEqDistCylProjection::ValidateParamValue(LONG id, double value) const {
    // Only φ1 has a limit of its own here, the open range between the poles that keeps m_sx above
    // 0.
    return id != 12 || IsValidDefinition(m_lambda0, value);
}

void CEqDistCylProjection::StoreParamValue(LONG id, double value) {
    switch (id) {
    case 0: m_falseOrigin.x = value; break;
    case 1: m_falseOrigin.y = value; break;
    case 2: m_lambda0 = value; break;
    case 12: m_phi1 = value; break;
    default: break;
    }
    // Needed after a new φ1, which m_sx depends on; for the other ids it gives the same scales
    // again.
    ComputeConstants();
}

bool CEqDistCylProjection::ForwardMaths(CDoublePoint& p) const {
    // With λ0 = 10 and φ1 = 60 the point 12, 5 becomes x = 2 * m_sx = m_sy and y = 5 * m_sy.
    p.x = m_sx * LongitudeOffset(p.x, m_lambda0);
    p.y = m_sy * p.y;
    return std::isfinite(p.x) && std::isfinite(p.y);
}

bool CEqDistCylProjection::InverseMaths(CDoublePoint& p) const {
    const double dl = p.x / m_sx;
    const double phi = p.y / m_sy;
    // Planar points beyond the map's edges have no geographic point; they are
    // refused rather than folded back into range.
    constexpr double kSlack = 1e-9;
    // Written as negated comparisons so that NaN is refused too. The slack admits edge points that
    // rounding has pushed slightly out, and p is still unchanged on refusal.
    if (!(std::fabs(dl) <= 180.0 + kSlack) || !(std::fabs(phi) <= 90.0 + kSlack)) return false;
    // The sum can leave the usual range, as 170 + 30 = 200 does, hence the normalization below.
    // The clamp removes what the slack let through in latitude.
    p.x = dl + m_lambda0;
    p.y = std::clamp(phi, -90.0, 90.0);
    NormalizeLongitude(p.x);
    return true;
}

bool CEqDistCylProjection::ForwardRectMaths(CDoubleRect& r) const {
    bool ok = true;
    if (PointRect(r, true, &ok)) return ok;
    // Shifts the sides to offsets from λ0, as ForwardMaths does for a point, before they are
    // scaled.
    CDoubleRect s(r.left - m_lambda0, r.top, r.right - m_lambda0, r.bottom);
    WrapLongitudeRange(s);
    // Each axis is linear and independent of the other, so the edges alone give exact bounds and
    // no samples along them are needed. Taking min and max puts the edges in order.
    r.left = std::min(m_sx * s.left, m_sx * s.right);
    r.right = std::max(m_sx * s.left, m_sx * s.right);
    r.top = std::max(m_sy * s.top, m_sy * s.bottom);
    r.bottom = std::min(m_sy * s.top, m_sy * s.bottom);
    return true;
}

bool CEqDistCylProjection::InverseRectMaths(CDoubleRect& r) const {
    bool ok = true;
    if (PointRect(r, false, &ok)) return ok;
    // Divides the edges by the scales and adds λ0 back. Unlike InverseMaths it does not refuse
    // values out of range first; the check at the end decides.
    CDoubleRect g(std::min(r.left / m_sx, r.right / m_sx) + m_lambda0, std::max(r.top / m_sy, r.bottom / m_sy),
                  std::max(r.left / m_sx, r.right / m_sx) + m_lambda0, std::min(r.top / m_sy, r.bottom / m_sy));
    NormalizeLongitudeRange(g);
    // r is replaced even when the result is false, so the caller must test the result before using
    // it.
    r = g;
    return IsValidGeographicRect(r);
}

void CEqDistCylProjection::Save(IByteSink& sink) const {
    // Load reads these in the same order after recognising the marker.
    for (double v : {kSaveMarker, m_lambda0, m_phi1, m_falseOrigin.x, m_falseOrigin.y}) CStreamWriter::WriteDouble(sink, v);
    WriteStoredInt32(sink, m_unit.Code());
}

// Reads one of three layouts into locals and sets the members only after the last check. It
// returns 0 for the built-in ellipsoid layout, otherwise 1.
LONG CEqDistCylProjection::Load(IByteSource& source, LONG* datumCode) {
    double first = 0, lambda0 = 0, phi1 = 0;
    CDoublePoint origin{0, 0};
    CUnit unit(kMathsUnit);
    LONG spheroid = kSphere;
    LONG result = 1;
    CStreamReader::ReadDouble(source, &first);
    if (first == kSaveMarker) {
        CStreamReader::ReadDouble(source, &lambda0);
        CStreamReader::ReadDouble(source, &phi1);
        CStreamReader::ReadDouble(source, &origin.x);
        CStreamReader::ReadDouble(source, &origin.y);
        LONG code = 0;
        CStreamReader::ReadInt32(source, &code);
        // The stored unit must be known and linear, since its code alone says how the unit was
        // set.
        CheckStoredValue(unit.SetByCode(code) && unit.IsLinear() && std::isfinite(origin.x) && std::isfinite(origin.y));
    } else if (first == kBuiltInMarker) {
        LONG index = 0, code = 0;
        CStreamReader::ReadInt32(source, &index);
        CheckStoredValue(GetDefaultEllipsoidCodeA(index, spheroid) && GetDefaultEllipsoidCodeB(index, code));
        CStreamReader::ReadDouble(source, &lambda0);
        CStreamReader::ReadDouble(source, &phi1);
        // The caller may pass null; the other two layouts leave the variable as it was.
        if (datumCode) *datumCode = code;
        result = 0;
    } else {
        // The oldest layout has no marker: the first double is λ0 and only φ1 follows, so the
        // unit, sphere and zero false origin keep their defaults.
        lambda0 = first;
        CStreamReader::ReadDouble(source, &phi1);
    }
    CheckStoredValue(IsValidDefinition(lambda0, phi1));
    UseSpheroid(spheroid);
    m_unit = unit;
    m_lambda0 = lambda0;
    m_phi1 = phi1;
    m_falseOrigin = origin;
    // Comes last because the scales and entries are taken from the members just set.
    Finish();
    return result;
}
