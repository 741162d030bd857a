/*
 * Reduces positions, distances and bearings between the current job's grid and the ellipsoid, and
 * holds the plane vector arithmetic beneath that. Reductions go through GridToGeographic into
 * GeodesicInverse, whose distance yields scale factors and whose azimuths are compared with plane
 * bearings; an arbitrary grid gets neutral answers such as factor 1 or correction 0. The crossing
 * tests rest on BearingDistance and IntersectLines, and the last part applies them to points
 * looked up in a job by number. Success is not coded alike: some functions answer 0 for it, others
 * 1.
 */
#include "cadastral/geometry/Geodesy.h"

#include <cmath>

#include "cadastral/geometry/Projection.h"
#include "cadastral/store/Job.h"
#include "cadastral/store/Values.h"

namespace cadastral {

namespace {
constexpr double kGeoPi = 3.141592653589793;
constexpr double kGeoTwoPi = 6.283185307179586;
constexpr double kCoincident = 1.4544410433286105e-11;

// fmod keeps the sign, so negative angles move up a turn. A tiny negative such as -1e-20 then
// rounds to exactly two pi, which the last test folds to 0.
double Normalize2Pi(double a) {
    a = std::fmod(a, kGeoTwoPi);
    if (a < 0) a += kGeoTwoPi;
    if (a >= kGeoTwoPi) a -= kGeoTwoPi;
    return a;
}
}  // namespace

int GeodesicInverse(double lat1, double lon1, double lat2, double lon2, double& s, double& az12, double& az21) {
    double e, ep2, c, e2;
    if (JobIsArbitraryGrid() || GetJobEllipsoid(e, ep2, c, e2) != 0) return 1;
    // The longitude difference folded into -pi..pi: a line across the
    // antimeridian is the short way round.
    double dl = std::remainder(lon2 - lon1, kGeoTwoPi);
    // The limit is about a tenth of a millimetre on the ground. Azimuths have no meaning there, so
    // an opposite pair, 0 and pi, is set by convention.
    if (std::fabs(lat1 - lat2) < kCoincident && std::fabs(dl) < kCoincident) {
        s = 0.0;
        az12 = 0.0;
        az21 = kGeoPi;
        return 0;
    }
    const double ep = std::sqrt(ep2);
    const double cos1 = std::cos(lat1), cos2 = std::cos(lat2);
    const double sin1 = std::sin(lat1), sin2 = std::sin(lat2);
    const double nu1 = c / std::sqrt(1.0 + ep2 * cos1 * cos1);
    const double nu2 = c / std::sqrt(1.0 + ep2 * cos2 * cos2);
    const double tanPsi2 = (1.0 - e2) * std::tan(lat2) + e2 * nu1 * sin1 / (nu2 * cos2);
    const double tanPsi1 = (1.0 - e2) * std::tan(lat1) + e2 * nu2 * sin2 / (nu1 * cos1);
    const double y1 = cos1 * tanPsi2 - sin1 * std::cos(dl);
    const double y2 = cos2 * tanPsi1 - sin2 * std::cos(dl);
    az12 = Normalize2Pi(std::atan2(std::sin(dl), y1));
    az21 = Normalize2Pi(std::atan2(-std::sin(dl), y2));
    // Both forms equal the hypotenuse of sin(dl) and y1. Near north or south the sine form would
    // tend to 0/0, so the cosine form serves up to a sine of 0.4, where the cosine is at least
    // 0.91; beyond that the sine is large enough to divide by.
    const double q = std::fabs(std::sin(az12)) <= 0.4 ? y1 / std::cos(az12) : std::sin(dl) / std::sin(az12);
    double arg = std::cos(std::atan(tanPsi2)) * q;
    // Rounding can push the value just past 1, where asin would give NaN.
    if (arg > 1.0) arg = 1.0;
    if (arg < -1.0) arg = -1.0;
    const double sigma = std::asin(arg);
    const double g = ep * sin1;
    const double h = ep * cos1 * std::cos(az12);
    const double h2 = h * h, s2 = sigma * sigma;
    s = std::fabs(nu1 * sigma *
                  (1.0 - s2 * h2 * (1.0 - h2) / 6.0 + s2 * sigma * g * h * (1.0 - 2.0 * h2) / 8.0 +
                   s2 * s2 * (h2 * (4.0 - 7.0 * h2) - 3.0 * g * g * (1.0 - 7.0 * h2)) / 120.0 -
                   s2 * s2 * sigma * g * h / 48.0));
    return 0;
}

double MeanRadius(double latitude) {
    double e, ep2, c, e2;
    if (GetJobEllipsoid(e, ep2, c, e2) != 0) return 6378160.0;
    double cl = std::cos(latitude);
    // This is the geometric mean of the meridian and prime vertical radii at the latitude.
    return c / (1.0 + ep2 * cl * cl);
}

double HeightScaleFactor(Vec2 p, double h) {
    if (JobIsArbitraryGrid()) return 1.0;
    double lat = 0, lon = 0;
    GridToGeographic(p.x, p.y, lat, lon);
    double r = MeanRadius(lat);
    // Ellipsoid length over ground length: with r 6371000 and h 640 it is about 0.9999.
    return r / (h + r);
}

double PlaneDistance(Vec2 a, Vec2 b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }

double LineScaleFactor(Vec2 a, Vec2 b) {
    if (JobIsArbitraryGrid()) return 1.0;
    if (std::fabs(a.x - b.x) < 0.0001 && std::fabs(a.y - b.y) < 0.0001) return 1.0;
    double la, oa, lb, ob;
    // Where a position or geodesic cannot be found the factor falls back to 1, so callers can
    // divide by it without a check.
    if (GridToGeographic(a.x, a.y, la, oa) != 0 || GridToGeographic(b.x, b.y, lb, ob) != 0) return 1.0;
    double s, f, r;
    if (GeodesicInverse(la, oa, lb, ob, s, f, r) != 0 || !(s > 0)) return 1.0;
    return PlaneDistance(a, b) / s;
}

// A line of 100 metres due north stands in for the point, long enough to divide by and short
// enough for the scale to hardly change along it.
double PointScaleFactor(Vec2 p) { return LineScaleFactor(p, Vec2{p.x, p.y + 100.0}); }

double GroundDistanceFromGrid(Vec2 p, double z, double d) {
    if (!JobHasProjection()) return d;
    double h = z;
    // Written as a negated range so that NaN fails it as well as heights outside the limits; the
    // nearest point with a height then steps in, or 0.
    if (!(z >= -1000.0 && z <= 10000.0)) {
        PointRecord* near = FindNearestPointWithHeight(p.x, p.y);
        h = near != nullptr ? near->z : 0.0;
    }
    // The first division goes from grid to ellipsoid, the second up to ground level. 100 on the
    // grid at factors 0.9996 and 0.9999 gives about 100.05.
    return d / PointScaleFactor(p) / HeightScaleFactor(p, h);
}

void AzimuthDifferences(Vec2 a, Vec2 b, double& forward, double& reverse) {
    forward = reverse = 0.0;
    if (JobIsArbitraryGrid()) return;
    double la = 0, oa = 0, lb = 0, ob = 0, s = 0, az12 = 0, az21 = 0;
    GridToGeographic(a.x, a.y, la, oa);
    GridToGeographic(b.x, b.y, lb, ob);
    GeodesicInverse(la, oa, lb, ob, s, az12, az21);
    Vec2 u;
    double d;
    BearingDistance(a, b, u, d);
    // The differences are not folded: az12 runs from 0 to two pi but beta from -pi to pi, so a
    // line due west gives a forward near two pi. reverse is taken against the same forward bearing
    // and lies about half a turn away.
    double beta = GuardedAtan2(u.x, u.y);
    forward = az12 - beta;
    reverse = az21 - beta;
}

double AzimuthToGridBearing(Vec2 a, Vec2 b, double t) {
    if (JobIsArbitraryGrid()) return t;
    double la = 0, oa = 0, lb = 0, ob = 0, s = 0, az12 = 0, az21 = 0;
    GridToGeographic(a.x, a.y, la, oa);
    GridToGeographic(b.x, b.y, lb, ob);
    GeodesicInverse(la, oa, lb, ob, s, az12, az21);
    // r is the line's forward azimuth as it arrives at b, so m halves to the mean azimuth. Either
    // side of north, 359 and 1 degrees would average to 180; the added turn makes it 360.
    double r = NormalizeAngle(az21 + kGeoPi);
    double m = az12 + r;
    if (std::fabs(az12 - r) > kGeoPi) m += kGeoTwoPi;
    Vec2 u;
    double d;
    BearingDistance(a, b, u, d);
    double beta = GuardedAtan2(u.x, u.y);
    return NormalizeAngle(t - (m * 0.5 - beta));
}

double ArcToChordCorrection(double x1, double y1, double x2, double y2) {
    double e0 = 0;
    if (JobIsArbitraryGrid() || JobIsTransverseMercator() == 0 || GetJobFalseEasting(e0) != 0) return 0.0;
    // The first end counts double, so swapping the ends does not just change the sign. With e0
    // 500000, both eastings 600000, y1 - y2 -10000, r 6371000 and k 1, e is 300000 and the answer
    // about -1.23e-5 radians. It vanishes on lines running due east or west.
    double e = 2.0 * x1 + x2 - 3.0 * e0;
    double la = 0, oa = 0, lb = 0, ob = 0, s = 0, az12 = 0, az21 = 0;
    GridToGeographic(x1, y1, la, oa);
    GridToGeographic(x2, y2, lb, ob);
    if (GeodesicInverse(la, oa, lb, ob, s, az12, az21) != 0 || !(s > 0)) return 0.0;
    double k = PlaneDistance(Vec2{x1, y1}, Vec2{x2, y2}) / s;
    double r = MeanRadius(la);
    double q = r * r * k * k;
    return (y1 - y2) * e * (1.0 - e * e / (27.0 * q)) / (6.0 * q);
}

// ---- Plane primitives ----------------------------------------------------

int BearingDistance(Vec2 a, Vec2 b, Vec2& u, double& d) {
    d = PlaneDistance(a, b);
    if (d > 0) {
        u = Vec2{(b.x - a.x) / d, (b.y - a.y) / d};
        return 1;
    }
    // Coinciding points still give a unit vector, due north, because many callers use u without
    // looking at the answer.
    u = Vec2{0.0, 1.0};
    return 0;
}

Vec2 RotateUnit(Vec2 v, double theta) {
    double c = std::cos(theta), s = std::sin(theta);
    // A positive theta turns anticlockwise, against the sense of bearings: north by a quarter turn
    // becomes west. Rescaling removes rounding drift, and a zero vector stays zero.
    Vec2 r{v.x * c - v.y * s, v.x * s + v.y * c};
    double len = std::sqrt(r.x * r.x + r.y * r.y);
    if (len > 0) r = Vec2{r.x / len, r.y / len};
    return r;
}

Vec2 TurnRight(Vec2 v) { return RotateUnit(v, -kQuarterTurn); }
double DotProduct(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
double CrossProduct(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

double GuardedAtan2(double y, double x) {
    // The limit is absolute, so it stands for a small angle just when the arguments come from unit
    // vectors. Two zeros give plus a quarter turn, not 0.
    if (std::fabs(x) > 1e-6) return std::atan2(y, x);
    return y < 0 ? -kQuarterTurn : kQuarterTurn;
}

Vec2 PointAlong(Vec2 p, Vec2 u, double t) { return Vec2{p.x + t * u.x, p.y + t * u.y}; }

Vec2 ApplyTransform(Vec2 p, const PlaneTransform& m) {
    return Vec2{m.t[0] * p.x + m.t[1] * p.y + m.t[2], m.t[3] * p.x + m.t[4] * p.y + m.t[5]};
}

int FitSimilarityToPairs(const Vec2* src, const Vec2* dst, int n, PlaneTransform& m) {
    if (n < 2) {
        for (double& v : m.t) v = 0.0;
        return 1;
    }
    double sx = 0, sy = 0, tx = 0, ty = 0;
    for (int i = 0; i < n; ++i) {
        sx += src[i].x, sy += src[i].y, tx += dst[i].x, ty += dst[i].y;
    }
    sx /= n, sy /= n, tx /= n, ty /= n;
    double S = 0, A = 0, B = 0;
    for (int i = 0; i < n; ++i) {
        double dxs = src[i].x - sx, dys = src[i].y - sy, dxt = dst[i].x - tx, dyt = dst[i].y - ty;
        S += dxs * dxs + dys * dys;
        A += dxt * dxs + dyt * dys;
        B += dyt * dxs - dxt * dys;
    }
    if (!(S > 0)) {
        // Coinciding sources fix no rotation or scale: the shift of the means.
        m = PlaneTransform{};
        m.t[2] = tx - sx;
        m.t[5] = ty - sy;
        return 1;
    }
    // Here a positive b turns anticlockwise, the opposite of b in FitFigureSimilarity, though the
    // transform is the same.
    double a = A / S, b = B / S;
    m.t[0] = a, m.t[1] = -b, m.t[2] = tx - (a * sx - b * sy);
    m.t[3] = b, m.t[4] = a, m.t[5] = ty - (b * sx + a * sy);
    return 0;
}

int IntersectLines(Vec2 p, Vec2 u, Vec2 q, Vec2 v, Vec2& x) {
    // Lines starting within a millimetre of each other meet there, even when parallel.
    if (std::fabs(p.x - q.x) < 0.001 && std::fabs(p.y - q.y) < 0.001) {
        x = Vec2{(p.x + q.x) / 2, (p.y + q.y) / 2};
        return 1;
    }
    double c = CrossProduct(u, v);
    if (c == 0.0) return 0;
    // Each pass solves from both lines and accepts when the two results agree within a millimetre;
    // otherwise it starts again from the results, which shrinks the rounding of far crossings.
    // From (0,0) north and (10,5) east, c is -1, and the steps 5 and -10 both reach (0,5). Without
    // agreement x is zeroed and the answer is 0.
    for (int pass = 0; pass < 4; ++pass) {
        Vec2 w;
        double d;
        BearingDistance(p, q, w, d);
        double a = CrossProduct(u, w);
        double b = CrossProduct(w, v);
        Vec2 P = PointAlong(p, u, d * b / c);
        Vec2 Q = PointAlong(q, v, -(d * a / c));
        if (std::fabs(P.x - Q.x) < 0.001 && std::fabs(P.y - Q.y) < 0.001) {
            x = Vec2{(P.x + Q.x) / 2, (P.y + Q.y) / 2};
            return 1;
        }
        p = P;
        q = Q;
    }
    x = Vec2{0.0, 0.0};
    return 0;
}

int LineCircleIntersection(Vec2 p, Vec2 u, Vec2 c, double r, Vec2 reference, Vec2& x) {
    Vec2 n = RotateUnit(u, kQuarterTurn);
    Vec2 f;
    // f is the foot of the centre on the line, and the crossings lie half a chord either side:
    // radius 5 and h 3 give k 4. A tangent counts as no crossing. Unlike IntersectLines, 0 means
    // success.
    if (!IntersectLines(p, u, c, n, f)) return 1;
    double h = PlaneDistance(c, f), R = std::fabs(r);
    if (!(h < R)) return 1;
    double k = std::sqrt(R * R - h * h);
    Vec2 x1 = PointAlong(f, u, k), x2 = PointAlong(f, u, -k);
    x = PlaneDistance(x1, reference) < PlaneDistance(x2, reference) ? x1 : x2;
    return 0;
}

int SegmentsIntersect(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    Vec2 u, v, x;
    double l1, l2;
    BearingDistance(a, b, u, l1);
    BearingDistance(c, d, v, l2);
    if (!IntersectLines(a, u, c, v, x)) return 0;
    // A point of the line lies between the ends when it is no farther than the segment's length
    // from both. Parallel segments answer 0 even if they overlap, unless a and c coincide.
    return (PlaneDistance(a, x) <= l1 && PlaneDistance(b, x) <= l1 && PlaneDistance(c, x) <= l2 &&
            PlaneDistance(d, x) <= l2)
               ? 1
               : 0;
}

namespace {
// Crossings of the arc (a to b about c) with the line through p along w;
// accept decides for each crossing.
template <class Accept>
int ArcCrossings(Vec2 a, Vec2 b, Vec2 c, Vec2 p, Vec2 w, Accept accept) {
    double r = PlaneDistance(c, a), chord = PlaneDistance(a, b);
    Vec2 n = RotateUnit(w, kQuarterTurn);
    Vec2 f;
    if (!IntersectLines(p, w, c, n, f)) return 0;
    double h = PlaneDistance(c, f);
    if (h > r) return 0;
    double k = std::sqrt(r * r - h * h);
    int count = 0;
    // A point of the circle within one chord of both a and b is taken to be on the arc. That is
    // exact for arcs shorter than a third of the circle.
    for (Vec2 xi : {PointAlong(f, w, k), PointAlong(f, w, -k)})
        if (PlaneDistance(a, xi) <= chord && PlaneDistance(b, xi) <= chord && accept(xi)) ++count;
    return count;
}
}  // namespace

int ArcSegmentCrossings(Vec2 a, Vec2 b, Vec2 c, Vec2 p, Vec2 q) {
    Vec2 w;
    double m;
    BearingDistance(p, q, w, m);
    return ArcCrossings(a, b, c, p, w, [&](Vec2 x) { return PlaneDistance(p, x) <= m && PlaneDistance(q, x) <= m; });
}

int ArcRayCrossings(Vec2 a, Vec2 b, Vec2 c, Vec2 p, Vec2 w) {
    return ArcCrossings(a, b, c, p, w, [&](Vec2 x) {
        Vec2 dir;
        double d;
        BearingDistance(p, x, dir, d);
        // The crossing lies on the line, so the product is near 1 ahead of p and near -1 behind
        // it; 0.9 merely tells the two apart.
        return DotProduct(w, dir) > 0.9;
    });
}

int LineCrossesSegment(Vec2 p, Vec2 w, Vec2 a, Vec2 b, Vec2& x) {
    Vec2 u, w1, w2;
    double d;
    BearingDistance(a, b, u, d);
    if (!IntersectLines(a, u, p, w, x)) return 0;
    BearingDistance(x, a, w1, d);
    BearingDistance(x, b, w2, d);
    // Positive when a and b lie on opposite sides of the line. x is set to the crossing of the
    // full lines even when the answer is 0.
    return CrossProduct(w, w1) * CrossProduct(w2, w) > 0 ? 1 : 0;
}

// ---- Job store geometry ------------------------------------------------------

namespace {
bool Widen(CadastralJob* job, int32_t number, Vec2& lo, Vec2& hi) {
    PointRecord* p = GetPoint(job, number);
    if (p == nullptr) return false;
    if (p->x < lo.x) lo.x = p->x;
    if (p->y < lo.y) lo.y = p->y;
    if (p->x > hi.x) hi.x = p->x;
    if (p->y > hi.y) hi.y = p->y;
    return true;
}
bool WidenByLine(CadastralJob* job, const LineRecord* l, Vec2& lo, Vec2& hi) {
    if (!Widen(job, l->from, lo, hi) || !Widen(job, l->to, lo, hi)) return false;
    if ((l->flags & lineflag::kLinePoint) != 0) return Widen(job, l->linePoint, lo, hi);
    // A curve brings in its centre, so the extent can reach well beyond the arc itself.
    if (l->centrePoint != -1) return Widen(job, l->centrePoint, lo, hi);
    return true;
}
}  // namespace

int ParcelExtent(CadastralJob* job, const ParcelRecord* parcel, Vec2& lowerLeft, Vec2& upperRight) {
    // The box starts inside out so that the first point sets both corners. If lo.x is still unset
    // at the end there was nothing to measure, and the outputs stay untouched.
    Vec2 lo{kUnset, kUnset}, hi{-kUnset, -kUnset};
    for (const LineRecord* l = parcel ? parcel->lines : nullptr; l != nullptr; l = l->next)
        if (!WidenByLine(job, l, lo, hi)) return 1;
    if (lo.x == kUnset) return 1;
    lowerLeft = lo;
    upperRight = hi;
    return 0;
}

int LineExtent(CadastralJob* job, const LineRecord* line, Vec2& lowerLeft, Vec2& upperRight) {
    Vec2 lo{kUnset, kUnset}, hi{-kUnset, -kUnset};
    if (line == nullptr || !WidenByLine(job, line, lo, hi) || lo.x == kUnset) return 1;
    lowerLeft = lo;
    upperRight = hi;
    return 0;
}

int LineTouchesRectangle(CadastralJob* job, const LineRecord* line, Vec2 ll, Vec2 ur) {
    if (line == nullptr || (line->flags & lineflag::kLinePoint) != 0) return 0;
    PointRecord* f = GetPoint(job, line->from);
    if (f == nullptr) return 0;
    // Strict comparisons: an end lying exactly on the border is left to the side tests below.
    auto inside = [&](const PointRecord* p) { return p->x > ll.x && p->x < ur.x && p->y > ll.y && p->y < ur.y; };
    if (inside(f)) return 1;
    PointRecord* t = GetPoint(job, line->to);
    if (t == nullptr) return 0;
    if (inside(t)) return 1;
    Vec2 a{f->x, f->y}, b{t->x, t->y};
    Vec2 corners[4] = {ll, Vec2{ur.x, ll.y}, ur, Vec2{ll.x, ur.y}};
    PointRecord* c = nullptr;
    if (line->centrePoint != -1 && (c = GetPoint(job, line->centrePoint)) == nullptr) return 0;
    for (int i = 0; i < 4; ++i) {
        Vec2 p = corners[i], q = corners[(i + 1) % 4];
        if (c == nullptr) {
            if (SegmentsIntersect(a, b, p, q)) return 1;
        } else if (ArcSegmentCrossings(a, b, Vec2{c->x, c->y}, p, q) == 1) {
            return 1;
        }
    }
    return 0;
}

double DistanceToLine(CadastralJob* job, const LineRecord* line, Vec2 location, double tolerance) {
    if (line == nullptr || (line->flags & lineflag::kLinePoint) != 0) return kUnset;
    PointRecord* f = GetPoint(job, line->from);
    PointRecord* t = GetPoint(job, line->to);
    if (f == nullptr || t == nullptr) return kUnset;
    // The box grown by the tolerance bounds the search along the line; what follows is the
    // perpendicular distance to the straight line through both ends, for a curve too. The result
    // itself is not held against the tolerance.
    if (location.x < std::fmin(f->x, t->x) - tolerance || location.x > std::fmax(f->x, t->x) + tolerance ||
        location.y < std::fmin(f->y, t->y) - tolerance || location.y > std::fmax(f->y, t->y) + tolerance)
        return kUnset;
    Vec2 a{f->x, f->y}, b{t->x, t->y}, u, foot;
    double d;
    BearingDistance(a, b, u, d);
    if (!IntersectLines(location, TurnRight(u), a, u, foot)) return kUnset;
    return PlaneDistance(location, foot);
}

double DistanceToLine(const LineRecord* line, Vec2 location, double tolerance) {
    return DistanceToLine(CurrentJob(), line, location, tolerance);
}

}  // namespace cadastral
