/*
 * Maps longitude and latitude to an equal-area cone and back, for points and for rectangles. Each
 * constructor and Load collects the parameters, checks those it was given, selects the spheroid
 * and calls Finish last, which derives the constants and publishes the parameter entries. Forward
 * maths turns a latitude into the authalic value q and then a radius, and a longitude offset into
 * an angle on the cone; the inverse undoes this and iterates for the latitude on an ellipsoid. The
 * rectangle methods convert selected points and take their bounds.
 */
#include "engine/coordsys/projections/AlbersProjection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/coordsys/geometry/GeoValues.h"
#include "engine/core/geometry/Geometry.h"
#include "engine/core/runtime/Exceptions.h"

namespace {

// Both markers lie far outside the range of latitudes, so Load can tell their layouts from the
// oldest one, which starts with φ1.
constexpr double kSaveMarker = -1234989.2378;
constexpr double kBuiltInMarker = -1234989.1237;
constexpr LONG kWgs84 = 3;
// Below this eccentricity the authalic functions take their spherical limits
// (the ellipsoidal forms divide by e).
constexpr double kSphericalE = 1e-12;
// The inverse latitude iteration converges quadratically; a bound far above
// what any valid point needs, so that a point that does not converge fails.
constexpr int kMaxIterations = 50;
// In radians, like the latitude being corrected.
constexpr double kIterationTolerance = 1e-12;
// Near a pole q falls short of its limit by about the square of the distance in radians, so 1e-12
// in q is about 1e-6 radians, or 0.00006 degrees.
constexpr double kPoleQ = 1e-12;

}  // namespace

bool CAlbersEACProjection::IsValid(const SParams& p) {
    // The comparison k > 0 also refuses NaN; isfinite is needed for infinity.
    return IsValidLongitude(p.lambda0) && IsValidLatitude(p.phi0) && IsValidLatitude(p.phi1) &&
           IsValidLatitude(p.phi2) && p.k > 0 && std::isfinite(p.k);
}

CAlbersEACProjection::CAlbersEACProjection(int editable) : CPlanarProjection(kMethodAlbers, editable) {
    UseSpheroid(kWgs84);
    Finish();
}

CAlbersEACProjection::CAlbersEACProjection(const CDoubleRect& extent, int editable)
    : CPlanarProjection(kMethodAlbers, editable) {
    if (!IsValidGeographicRect(extent)) ThrowIMException(-9);
    // Standard parallels a sixth of the height inside the rectangle.
    const double d = (extent.top - extent.bottom) / 6;
    // For a rectangle from 30 to 60 degrees north d is 5, so φ1 = 55, φ2 = 35 and φ0 = 45, with λ0
    // midway between the sides.
    SParams p{(extent.left + extent.right) / 2, 0, extent.top - d, extent.bottom + d, 1};
    p.phi0 = (p.phi1 + p.phi2) / 2;
    if (!IsValid(p)) ThrowIMException(-9);
    UseSpheroid(kWgs84);
    m_p = p;
    Finish();
}

CAlbersEACProjection::CAlbersEACProjection(const CCoordSys& cs, int editable)
    : CPlanarProjection(kMethodAlbers, editable) {
    MethodOfDescription(cs, {kMethodAlbersEpsg, kMethodAlbers});
    m_unit = LinearUnitOfDescription(cs);
    UseSpheroid(kWgs84);
    double fe = 0, fn = 0;
    SParams p{0, 0, 0, 0, 1};
    // Two naming schemes are tried, names with spaces first. λ0 and φ1 are required in either; a
    // λ0 found by a first attempt that then fails is overwritten by the second.
    if (cs.GetParameter(u"Longitude of natural origin", p.lambda0) &&
        cs.GetParameter(u"Latitude of 1st standard parallel", p.phi1)) {
        // Without a second parallel the cone has one standard parallel, φ1, which also stands in
        // for a missing latitude of origin.
        if (!cs.GetParameter(u"Latitude of natural origin", p.phi0)) p.phi0 = p.phi1;
        if (!cs.GetParameter(u"Latitude of 2nd standard parallel", p.phi2)) p.phi2 = p.phi1;
        cs.GetParameter(u"False easting", fe);
        cs.GetParameter(u"False northing", fn);
    } else if (cs.GetParameter(u"Central_Meridian", p.lambda0) && cs.GetParameter(u"Standard_Parallel_1", p.phi1)) {
        if (!cs.GetParameter(u"Latitude_Of_Origin", p.phi0)) p.phi0 = p.phi1;
        if (!cs.GetParameter(u"Standard_Parallel_2", p.phi2)) p.phi2 = p.phi1;
        cs.GetParameter(u"Scale_Factor", p.k);
        cs.GetParameter(u"False_Easting", fe);
        cs.GetParameter(u"False_Northing", fn);
    } else {
        ThrowIMException(-9);
    }
    if (!IsValid(p)) ThrowIMException(-9);
    m_p = p;
    // The description gives the false origin in its own linear unit, while the member is kept in
    // metres: 1000 with a factor of 0.3048 is stored as 304.8.
    m_falseOrigin = {fe * m_unit.Factor(), fn * m_unit.Factor()};
    Finish();
}

CAlbersEACProjection::CAlbersEACProjection(const CProjectionBase& set, int editable)
    : CPlanarProjection(kMethodAlbers, editable) {
    const LONG type = set.TypeCode();
    if (type != kMethodAlbersEpsg && type != kMethodAlbers) ThrowIMException(-9);
    const bool epsg = type == kMethodAlbersEpsg;
    double fe = 0, fn = 0;
    SParams p{0, 0, 0, 0, 1};
    FindSetParam(set, 0, fe);
    FindSetParam(set, 1, fn);
    if (!epsg) FindSetParam(set, 4, p.k);
    // The two type codes number the same parameters differently. The ids used for the non-EPSG
    // type are those Finish publishes. Only λ0 and φ1 are required.
    if (!FindSetParam(set, epsg ? 16 : 2, p.lambda0) || !FindSetParam(set, epsg ? 14 : 12, p.phi1))
        ThrowIMException(-9);
    if (!FindSetParam(set, epsg ? 17 : 8, p.phi0)) p.phi0 = p.phi1;
    if (!FindSetParam(set, epsg ? 15 : 13, p.phi2)) p.phi2 = p.phi1;
    if (!IsValid(p)) ThrowIMException(-9);
    UseSpheroid(kWgs84);
    m_p = p;
    // No unit factor is applied, since Finish publishes ids 0 and 1 straight from m_falseOrigin.
    m_falseOrigin = {fe, fn};
    Finish();
}

CAlbersEACProjection::CAlbersEACProjection(const CAlbersEACProjection& other)
    : CPlanarProjection(other), m_p(other.m_p) {
    // The cone constants are not copied; they hold their initial values until Finish derives them
    // again from the copied parameters.
    Finish();
}

CMyUnkPtr<CProjectionBase> CAlbersEACProjection::CloneHandle() const {
    CMyUnkPtr<CProjectionBase> h(new CAlbersEACProjection(*this));
    return h;
}

// Call it once the spheroid, the parameters and the false origin are in place, since the entries
// take the values as they are now. The ids must agree with the cases in StoreParamValue.
void CAlbersEACProjection::Finish() {
    ComputeConstants();
    SetParamEntries({{2, m_editable, ParamKind::Longitude, m_p.lambda0},
                     {8, m_editable, ParamKind::Latitude, m_p.phi0},
                     {12, m_editable, ParamKind::Latitude, m_p.phi1},
                     {13, m_editable, ParamKind::Latitude, m_p.phi2},
                     {0, m_editable, ParamKind::Free, m_falseOrigin.x},
                     {1, m_editable, ParamKind::Free, m_falseOrigin.y},
                     {4, m_editable, ParamKind::Positive, m_p.k}});
}

// The authalic function: q grows with the area between the equator and the latitude whose sine is
// s. It is odd in s and reaches m_qp at s = 1. As e goes to 0 both terms tend to s, which gives
// the limit 2s.
double CAlbersEACProjection::Q(double s) const {
    if (m_e < kSphericalE) return 2 * s;
    const double es = m_e * s;
    return m_oneMinusE2 * (s / (1 - es * es) - m_halfInvE * std::log((1 - es) / (1 + es)));
}

void CAlbersEACProjection::ComputeConstants() {
    m_a = AxisInMathsUnit(m_axis);
    // Uses e² = f(2 - f): a flattening of 1/300 gives e² = 0.006656 and e = 0.0816.
    m_e = std::sqrt(m_flattening * (2 - m_flattening));
    m_oneMinusE2 = 1 - m_e * m_e;
    if (m_e < kSphericalE) {
        m_halfInvE = 0;
        m_qp = 2;
    } else {
        m_halfInvE = 1 / (2 * m_e);
        // This is Q(1), the largest q on the ellipsoid, which InverseMaths uses to recognise the
        // poles.
        m_qp = 1 - m_oneMinusE2 * m_halfInvE * std::log((1 - m_e) / (1 + m_e));
    }
    ComputeParamConstants();
}

// Needs the spheroid constants from ComputeConstants. On a sphere with φ0 = φ1 = φ2 = 45, m_n =
// 0.7071, m_c = 0.5 + 0.7071 * 1.4142 = 1.5, and m_rho0 equals the radius.
void CAlbersEACProjection::ComputeParamConstants() {
    double phi1 = m_p.phi1 * kRadiansPerDegree;
    const double phi2 = m_p.phi2 * kRadiansPerDegree;
    // Parallels symmetric about the equator would make the cone constant 0, by which m_aOverN
    // divides; φ1 is shifted so that the sum is 1e-5 radians.
    if (std::fabs(phi1 + phi2) < 1e-5) phi1 = 1e-5 - phi2;
    auto m = [this](double phi) {
        const double s = std::sin(phi);
        return std::cos(phi) / std::sqrt(1 - m_e * m_e * s * s);
    };
    const double m1 = m(phi1), m2 = m(phi2);
    const double q1 = Q(std::sin(phi1)), q2 = Q(std::sin(phi2));
    // Equal parallels would give 0 / 0 in the general formula; the sine of their mean latitude is
    // its limit.
    m_n = std::fabs(q2 - q1) < 1e-10 ? std::sin((phi1 + phi2) / 2) : (m1 * m1 - m2 * m2) / (q2 - q1);
    m_c = m1 * m1 + m_n * q1;
    m_aOverN = m_a / m_n;
    m_rho0 = m_aOverN * std::sqrt(m_c - m_n * Q(std::sin(m_p.phi0 * kRadiansPerDegree)));
    m_cutCount = 0;
    // Offsets where the cone angle is a multiple of 90 degrees, so that an arc of a parallel
    // reaches an extreme x or y. With m_n = 0.7071, -180 / m_n = -254.6 is dropped, while -127.3,
    // 0 and 127.3 are kept.
    for (double j : {-180.0, -90.0, 0.0, 90.0}) {
        const double l = j / m_n;
        if (l >= -180.0 && l <= 180.0) m_cutLongitudes[m_cutCount++] = l;
    }
}

void CAlbersEACProjection::StoreParamValue(LONG id, double value) {
    switch (id) {
    case 0: m_falseOrigin.x = value; break;
    case 1: m_falseOrigin.y = value; break;
    case 2: m_p.lambda0 = value; break;
    case 4: m_p.k = value; break;
    case 8: m_p.phi0 = value; break;
    case 12: m_p.phi1 = value; break;
    case 13: m_p.phi2 = value; break;
    default: break;
    }
    // No parameter affects the spheroid constants, so only the cone constants are derived again.
    ComputeParamConstants();
}

// Subtracting from m_rho0 puts λ0, φ0 at the planar origin. The arguments are passed by value, so
// out may be the very point they came from, as in ForwardMaths.
bool CAlbersEACProjection::Project(double dLambda, double phi, CDoublePoint& out) const {
    const double rho = m_aOverN * std::sqrt(m_c - m_n * Q(std::sin(phi * kRadiansPerDegree)));
    const double theta = m_n * dLambda * kRadiansPerDegree;
    out.x = m_p.k * rho * std::sin(theta);
    out.y = m_p.k * (m_rho0 - rho * std::cos(theta));
    // A latitude outside the cone (C - n q < 0) gives no point.
    return std::isfinite(out.x) && std::isfinite(out.y);
}

bool CAlbersEACProjection::ForwardMaths(CDoublePoint& p) const {
    return Project(LongitudeOffset(p.x, m_p.lambda0), p.y, p);
}

bool CAlbersEACProjection::InverseMaths(CDoublePoint& p) const {
    const double x = p.x / m_p.k;
    const double y = p.y / m_p.k;
    const double dy = m_rho0 - y;
    if (!std::isfinite(x) || !std::isfinite(dy)) return false;
    // With a negative cone constant the radius in Project is negative too, so both atan2 arguments
    // change sign in the general case to give back the same angle.
    double theta;
    if (std::fabs(dy) <= 1e-5)
        theta = x > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    else
        theta = m_n < 0 ? std::atan2(-x, -dy) : std::atan2(x, dy);
    if (std::fabs(m_n) < 1e-5) return false;
    // Solves the radius formula of Project for q. On the sphere with all parallels at 45, a radius
    // equal to m_a gives (1.5 - 0.5) / 0.7071 = 1.4142, which is 2 sin 45.
    const double q = (m_c - (x * x + dy * dy) * m_n * m_n / (m_a * m_a)) / m_n;
    if (!std::isfinite(q)) return false;
    double phi;
    // Only q within rounding of the pole's value is the pole: a band of 1e-5
    // would put every latitude above 89.8 degrees on the pole.
    if (m_qp - std::fabs(q) < kPoleQ) {
        // Beyond the pole's q the point lies outside the projected area.
        if (std::fabs(q) - m_qp > 1e-9) return false;
        phi = q > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    } else if (m_e < kSphericalE) {
        phi = std::asin(q / 2);
    } else {
        // The spherical latitude is the first guess. Here |q| is below m_qp, which is itself under
        // 2, so asin has a valid argument.
        phi = std::asin(q / 2);
        int i = 0;
        for (double last = 1;; ++i) {
            // Near the poles q changes little with the latitude and the last
            // digits may not settle; a change that small is kept.
            if (i == kMaxIterations) {
                if (std::fabs(last) > 1e-9) return false;
                break;
            }
            const double s = std::sin(phi);
            const double es = m_e * s;
            const double w = 1 - es * es;
            // Newton's step: the bracket is the remaining error in q divided by 1 - e², and the
            // factor before it is the inverse of that quantity's slope in the latitude.
            const double change = w * w / (2 * std::cos(phi)) *
                                  (q / m_oneMinusE2 - s / w + m_halfInvE * std::log((1 - es) / (1 + es)));
            if (!std::isfinite(change)) return false;
            phi += change;
            last = change;
            if (std::fabs(change) <= kIterationTolerance) break;
        }
    }
    CDoublePoint g{theta / (m_n * kRadiansPerDegree) + m_p.lambda0, phi / kRadiansPerDegree};
    NormalizeLongitude(g.x);
    FoldLatitude(g);
    // Written only now, so a point refused by the checks above keeps its planar values.
    p = g;
    return true;
}

bool CAlbersEACProjection::ForwardRectMaths(CDoubleRect& r) const {
    bool ok = true;
    if (PointRect(r, true, &ok)) return ok;
    // Project expects offsets from λ0, so the sides are shifted once here and the samples bypass
    // LongitudeOffset.
    CDoubleRect s(r.left - m_p.lambda0, r.top, r.right - m_p.lambda0, r.bottom);
    WrapLongitudeRange(s);
    CDoublePoint samples[4 + 2 * 4];
    int n = 0;
    for (const CDoublePoint& c : {CDoublePoint{s.left, s.top}, CDoublePoint{s.left, s.bottom},
                                  CDoublePoint{s.right, s.top}, CDoublePoint{s.right, s.bottom}})
        samples[n++] = c;
    // Corners alone miss the bulge of the curved edges. With λ0 = -96 and sides at -120 and -70
    // the offsets run from -24 to 26, so offset 0 adds two samples, one on each parallel.
    for (int j = 0; j < m_cutCount; ++j) {
        const double l = m_cutLongitudes[j];
        if (l < s.left || l > s.right) continue;
        samples[n++] = {l, s.bottom};
        samples[n++] = {l, s.top};
    }
    CDoubleRect out;
    for (int i = 0; i < n; ++i) {
        CDoublePoint q;
        if (!Project(samples[i].x, samples[i].y, q)) ok = false;
        out.UnionPoint(q.x, q.y);
    }
    r = out;
    return ok;
}

bool CAlbersEACProjection::InverseRectMaths(CDoubleRect& r) const {
    bool ok = true;
    if (PointRect(r, false, &ok)) return ok;
    CDoublePoint c[4] = {{r.right, r.bottom}, {r.right, r.top}, {r.left, r.top}, {r.left, r.bottom}};
    // All four corners must convert before r is changed.
    for (CDoublePoint& p : c)
        if (!InverseMaths(p)) return false;
    double left = c[0].x, right = c[0].x, bottom = c[0].y, top = c[0].y;
    for (const CDoublePoint& p : c) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
    // The larger longitude change along one vertical side: c[0] and c[1] end the right side, c[2]
    // and c[3] the left. It raises the top edge: a top of 40 and s = 3 give about 40.11.
    const double s = std::max(std::fabs(c[0].x - c[1].x), std::fabs(c[2].x - c[3].x));
    r = CDoubleRect(left, 1.00001 * std::sqrt(top * top + s * s), right, bottom);
    NormalizeLongitudeRange(r);
    return IsValidGeographicRect(r);
}

void CAlbersEACProjection::Save(IByteSink& sink) const {
    // The order must stay that of the first branch in Load, with the unit code after the doubles.
    for (double v : {kSaveMarker, m_p.phi1, m_p.phi2, m_p.lambda0, m_p.phi0, m_p.k, m_falseOrigin.x, m_falseOrigin.y})
        CStreamWriter::WriteDouble(sink, v);
    WriteStoredInt32(sink, m_unit.Code());
}

// The first double selects the layout. Values are gathered in locals, and the members are set only
// after the last check. The result is 0 for the built-in ellipsoid layout, the one case that sets
// datumCode, and 1 for the others.
LONG CAlbersEACProjection::Load(IByteSource& source, LONG* datumCode) {
    double first = 0;
    SParams p{0, 0, 0, 0, 1};
    CDoublePoint origin{0, 0};
    CUnit unit(kMathsUnit);
    LONG spheroid = kWgs84;
    LONG result = 1;
    CStreamReader::ReadDouble(source, &first);
    auto readAngles = [&](bool phi1Read) {
        if (!phi1Read) CStreamReader::ReadDouble(source, &p.phi1);
        CStreamReader::ReadDouble(source, &p.phi2);
        CStreamReader::ReadDouble(source, &p.lambda0);
        CStreamReader::ReadDouble(source, &p.phi0);
    };
    // Exact comparison works because the marker is stored as the same double that it is compared
    // with.
    if (first == kSaveMarker) {
        readAngles(false);
        CStreamReader::ReadDouble(source, &p.k);
        CStreamReader::ReadDouble(source, &origin.x);
        CStreamReader::ReadDouble(source, &origin.y);
        LONG code = 0;
        CStreamReader::ReadInt32(source, &code);
        CheckStoredValue(unit.SetByCode(code) && unit.IsLinear() && std::isfinite(origin.x) && std::isfinite(origin.y));
    } else if (first == kBuiltInMarker) {
        LONG index = 0, code = 0;
        CStreamReader::ReadInt32(source, &index);
        CheckStoredValue(GetEllipsoidCodeA(index, spheroid) && GetEllipsoidCodeB(index, code));
        readAngles(false);
        if (datumCode) *datumCode = code;
        result = 0;
    } else {
        // In the oldest layout the value already read is φ1 itself, so readAngles must not read it
        // again.
        p.phi1 = first;
        readAngles(true);
    }
    CheckStoredValue(IsValid(p));
    UseSpheroid(spheroid);
    m_unit = unit;
    m_p = p;
    m_falseOrigin = origin;
    Finish();
    return result;
}
