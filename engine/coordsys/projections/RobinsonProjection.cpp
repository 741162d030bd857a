/*
 * Converts between longitude and latitude and a map defined by Robinson's tables on a sphere.
 * ComputeConstants turns the axis into two scales, m_A for x and m_B for y. The forward maths
 * interpolates both tables at the latitude; the inverse first recovers the latitude from y by
 * search and refinement, then divides x by the width factor found there. Constructors and Load set
 * spheroid, unit and origin before they call Finish, which computes the scales and copies the
 * current values into the parameter entries. A central meridian other than 0 is refused.
 */
#include "engine/coordsys/projections/RobinsonProjection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/coordsys/geometry/GeoValues.h"
#include "engine/core/geometry/Geometry.h"
#include "engine/core/runtime/Exceptions.h"

namespace {

constexpr double kSaveMarker = -3997990.23549;
constexpr double kBuiltInMarker = -3997990.12549;
constexpr LONG kWgs84 = 3;

// Robinson's table for -5, 0, 5, ..., 90 degrees (the -5 entry mirrors 5).
constexpr double kX[20] = {0.9986, 1.0000, 0.9986, 0.9954, 0.9900, 0.9822, 0.9730, 0.9600, 0.9427, 0.9216,
                           0.8962, 0.8679, 0.8350, 0.7986, 0.7597, 0.7186, 0.6732, 0.6213, 0.5722, 0.5322};
// The -5 entry changes sign here but not in kX, because y is odd in the latitude and x is even.
constexpr double kY[20] = {-0.0620, 0.0000, 0.0620, 0.1240, 0.1860, 0.2480, 0.3100, 0.3720, 0.4340, 0.4958,
                           0.5571,  0.6176, 0.6769, 0.7346, 0.7903, 0.8435, 0.8936, 0.9394, 0.9761, 1.0000};

// T(i) of the latitude 5 i.
double T(const double* table, int i) { return table[i + 1]; }

struct SBand {
    int i;
    double t;
};

// The band of |φ|: i = floor(|φ| / 5 - 1e-10) (so that 90 stays in band 17).
SBand BandOf(double absPhi) {
    // 47 degrees gives a = 9.4, so i = 9 and t = 0.4. 90 gives i = 17 and t = 1; 0 gives -1 before
    // the clamp, then i = 0 and t = 0.
    const double a = absPhi * 0.2;
    int i = static_cast<int>(std::floor(a - 1e-10));
    i = std::clamp(i, 0, 17);
    return {i, a - i};
}

// Stirling's second-order interpolation.
double Interpolate(const double* table, SBand b) {
    // t = 0 returns the value at i and t = 1 the one at i + 1, so neighbouring bands join without
    // a step. For 47 degrees kX yields 0.8962 + 0.4 * (0.4 * -0.0029 - 0.0537) * 0.5 = 0.885228.
    const double prev = T(table, b.i - 1), here = T(table, b.i), next = T(table, b.i + 1);
    return here + b.t * (b.t * (next - 2 * here + prev) + (next - prev)) * 0.5;
}

double Sign(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }

// The refinement gains about a digit each pass; far more than enough.
constexpr int kMaxRefinements = 200;

// The latitude of a rectangle side that reaches farthest from (outward) or
// nearest to the central meridian.
double SideLatitude(double bottom, double top, bool nearest) {
    // The width factor falls away from the equator, so nearest means nearest to the equator. For
    // -20 to 50 that is 0 and the farthest is 50; for -60 to 50 the farthest is -60.
    const bool spans = bottom <= 0 && top >= 0;
    if (nearest) return spans ? 0.0 : (bottom > 0 ? bottom : top);
    if (spans) return top >= -bottom ? top : bottom;
    return bottom > 0 ? top : bottom;
}

}  // namespace

CRobinsonProjection::CRobinsonProjection(int editable) : CPlanarProjection(kMethodRobinson, editable) {
    UseSpheroid(kWgs84);
    Finish();
}

CRobinsonProjection::CRobinsonProjection(const CDoubleRect& extent, int editable)
    : CPlanarProjection(kMethodRobinson, editable) {
    if (!IsValidGeographicRect(extent)) ThrowIMException(-9);
    UseSpheroid(kWgs84);
    Finish();
}

CRobinsonProjection::CRobinsonProjection(const CCoordSys& cs, int editable)
    : CPlanarProjection(kMethodRobinson, editable) {
    MethodOfDescription(cs, {kMethodRobinson});
    m_unit = LinearUnitOfDescription(cs);
    UseSpheroid(kWgs84);
    double fe = 0, fn = 0, lambda0 = 1;
    cs.GetParameter(u"False_Easting", fe);
    cs.GetParameter(u"False_Northing", fn);
    if (!cs.GetParameter(u"Central_Meridian", lambda0) || lambda0 != 0) ThrowIMException(-9);
    // The description gives the origin in its own unit, so m_unit must be set by now; with a
    // factor of 0.3048, 1000000 becomes 304800 m.
    m_falseOrigin = {fe * m_unit.Factor(), fn * m_unit.Factor()};
    Finish();
}

CRobinsonProjection::CRobinsonProjection(const CProjectionBase& set, int editable)
    : CPlanarProjection(kMethodRobinson, editable) {
    double fe = 0, fn = 0, lambda0 = 1;
    if (set.TypeCode() != kMethodRobinson || !FindSetParam(set, 2, lambda0) || lambda0 != 0) ThrowIMException(-9);
    FindSetParam(set, 0, fe);
    FindSetParam(set, 1, fn);
    UseSpheroid(kWgs84);
    // Entry values are already in metres, so no factor applies.
    m_falseOrigin = {fe, fn};
    Finish();
}

CRobinsonProjection::CRobinsonProjection(const CRobinsonProjection& other) : CPlanarProjection(other) { Finish(); }

CMyUnkPtr<CProjectionBase> CRobinsonProjection::CloneHandle() const {
    CMyUnkPtr<CProjectionBase> h(new CRobinsonProjection(*this));
    return h;
}

void CRobinsonProjection::Finish() {
    ComputeConstants();
    SetParamEntries({{2, 0, ParamKind::Longitude, m_lambda0},
                     {0, 1, ParamKind::Free, m_falseOrigin.x},
                     {1, 1, ParamKind::Free, m_falseOrigin.y}});
}

void CRobinsonProjection::ComputeConstants() {
    const double r = AxisInMathsUnit(m_axis);
    // With an axis of 6378137 m, r is about 3963.18 miles, m_A about 58.705 miles per degree of
    // longitude at the equator, and m_B, the y of the pole, about 5359.41 miles.
    m_A = std::numbers::pi / 180.0 * 0.8487 * r;
    m_B = 1.3523 * r;
}

bool CRobinsonProjection::ValidateParamValue(LONG id, double value) const {
    return id != 2 || (IsValidLongitude(value) && value == 0);
}

void CRobinsonProjection::StoreParamValue(LONG id, double value) {
    switch (id) {
    // No ComputeConstants is needed after a change: m_A and m_B depend on the axis alone.
    case 0: m_falseOrigin.x = value; break;
    case 1: m_falseOrigin.y = value; break;
    case 2: m_lambda0 = value; break;
    default: break;
    }
}

bool CRobinsonProjection::ForwardMaths(CDoublePoint& p) const {
    const double dl = LongitudeOffset(p.x, m_lambda0);
    const SBand b = BandOf(std::fabs(p.y));
    if (!std::isfinite(dl) || !std::isfinite(p.y) || std::fabs(p.y) > 90.0) return false;
    p.x = Interpolate(kX, b) * m_A * dl;
    p.y = Interpolate(kY, b) * m_B * Sign(p.y);
    return true;
}

bool CRobinsonProjection::InverseMaths(CDoublePoint& p) const {
    const double x = p.x, y = p.y;
    // A coarse gate that NaN fails too. It lets |x| reach about 212 m_A, though the map ends at
    // 180 m_A on the equator; the exact outline test has to wait for the latitude.
    if (!(std::fabs(y) <= m_B) || !(std::fabs(x) * 0.004715 <= m_A)) return false;
    const double g = y / m_B;
    const double s = Sign(y);
    double phi = 0;
    SBand band{0, std::fabs(g) * 18};
    if (std::fabs(y) > 1e-5) {
        // First guess, as if y grew evenly with latitude. The tabulated y is nowhere below that
        // line, so the guess is never under the right band and the search only steps down.
        int i = static_cast<int>(std::floor(std::fabs(g) * 18 - 1e-10));
        i = std::clamp(i, 1, 17);
        double t = 0;
        for (;; --i) {
            // Interpolate solved for t: t + e * t * t = c, expanded to third order in c. For |g| =
            // 0.581396 the search starts at i = 10, where t is negative, steps to 9 and finds t =
            // 0.400001, hence 47 degrees.
            const double d = 1 / (T(kY, i + 1) - T(kY, i - 1));
            const double c = 2 * (std::fabs(g) - T(kY, i)) * d;
            const double e = d * (T(kY, i + 1) - 2 * T(kY, i) + T(kY, i - 1));
            t = c * (1 - e * c * (1 - 2 * e * c));
            if (t >= 0 || i == 1) break;
        }
        phi = 5 * (t + i) * s;
        double yc = 0;
        int pass = 0;
        do {
            if (++pass > kMaxRefinements) return false;
            band = BandOf(std::fabs(phi));
            yc = Interpolate(kY, band) * s * m_B;
            // The error in y becomes degrees through the mean slope of 90 degrees per m_B.
            phi -= (yc - y) * (1 / m_B) * 90;
        } while (std::fabs(y - yc) > 1e-5);
    }
    const double dl = std::fabs(x) <= 1e-5 ? 0.0 : x * (1 / m_A) / Interpolate(kX, band);
    // Beyond the outline of the map there is no point: no folding back.
    if (!(std::fabs(dl) <= 180.0 + 1e-9)) return false;
    CDoublePoint g2{dl, phi};
    NormalizeLongitude(g2.x);
    FoldLatitude(g2);
    g2.x = LongitudeOffset(g2.x, -m_lambda0);
    p = g2;
    return true;
}

bool CRobinsonProjection::ForwardRectMaths(CDoubleRect& r) const {
    bool ok = true;
    if (PointRect(r, true, &ok)) return ok;
    CDoubleRect s(r.left - m_lambda0, r.top, r.right - m_lambda0, r.bottom);
    WrapLongitudeRange(s);
    // y does not depend on longitude, so x = 0 serves for both.
    CDoublePoint top{0, s.top}, bottom{0, s.bottom};
    // A left side west of the meridian reaches farthest left nearest the equator, one east of it
    // farthest from the equator. For longitudes 20..100 and latitudes 10..40, left uses 40 (20 *
    // 0.9216 m_A) and right uses 10 (100 * 0.9954 m_A).
    CDoublePoint left{s.left, SideLatitude(s.bottom, s.top, s.left <= 0)};
    CDoublePoint right{s.right, SideLatitude(s.bottom, s.top, s.right >= 0)};
    for (CDoublePoint* q : {&top, &bottom, &left, &right}) {
        q->x += m_lambda0;  // the maths takes λ0 off again
        if (!ForwardMaths(*q)) ok = false;
    }
    r = CDoubleRect(left.x, top.y, right.x, bottom.y);
    return ok;
}

bool CRobinsonProjection::InverseRectMaths(CDoubleRect& r) const {
    bool ok = true;
    if (PointRect(r, false, &ok)) return ok;
    CDoublePoint top{0, r.top}, bottom{0, r.bottom};
    // The flags are the reverse of the forward case: at a given x the longitude offset grows with
    // |y|, because the width factor shrinks.
    CDoublePoint left{r.left, SideLatitude(r.bottom, r.top, !(r.left <= 0))};
    CDoublePoint right{r.right, SideLatitude(r.bottom, r.top, !(r.right >= 0))};
    for (CDoublePoint* q : {&top, &bottom, &left, &right})
        if (!InverseMaths(*q)) return false;
    r = CDoubleRect(left.x, top.y, right.x, bottom.y);
    return !r.IsEmpty();
}

void CRobinsonProjection::Save(IByteSink& sink) const {
    for (double v : {kSaveMarker, m_lambda0, m_falseOrigin.x, m_falseOrigin.y}) CStreamWriter::WriteDouble(sink, v);
    WriteStoredInt32(sink, m_unit.Code());
}

LONG CRobinsonProjection::Load(IByteSource& source, LONG* datumCode) {
    double first = 0;
    CDoublePoint origin{0, 0};
    // Defaults for what a layout does not store; the built-in one carries neither unit nor origin.
    CUnit unit(kMathsUnit);
    LONG spheroid = kWgs84;
    LONG result = 1;
    CStreamReader::ReadDouble(source, &first);
    if (first == kSaveMarker) {
        double lambda0 = 1;
        CStreamReader::ReadDouble(source, &lambda0);
        CStreamReader::ReadDouble(source, &origin.x);
        CStreamReader::ReadDouble(source, &origin.y);
        LONG code = 0;
        CStreamReader::ReadInt32(source, &code);
        CheckStoredValue(lambda0 == 0 && unit.SetByCode(code) && unit.IsLinear() && std::isfinite(origin.x) &&
                    std::isfinite(origin.y));
    } else if (first == kBuiltInMarker) {
        LONG index = 0, code = 0;
        CStreamReader::ReadInt32(source, &index);
        CheckStoredValue(GetEllipsoidCodeA(index, spheroid) && GetEllipsoidCodeB(index, code));
        if (datumCode) *datumCode = code;
        result = 0;
    }
    // The object is unchanged up to here, so a state refused by the checks above leaves it intact.
    // Finish comes last because it reads these fields.
    UseSpheroid(spheroid);
    m_unit = unit;
    m_lambda0 = 0;
    m_falseOrigin = origin;
    Finish();
    return result;
}
