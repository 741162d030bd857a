/*
 * Compares, checks and folds longitudes and latitudes in degrees, with the range functions
 * applying the point rules to both ends of a rectangle.
 */
#include "engine/coordsys/geometry/GeoValues.h"

#include <cmath>

// Not transitive: 0 equals 8e-11 and 8e-11 equals 1.6e-10, but 0 is below 1.6e-10.
int CompareWithTolerance(double a, double b) {
    const double d = a - b;
    if (d > 9e-11) return 1;
    if (d < -9e-11) return -1;
    return 0;
}

bool PointsEqual(const CDoublePoint& a, const CDoublePoint& b) { return a.x == b.x && a.y == b.y; }

bool IsValidLongitude(double x) { return x >= -180.0 && x <= 180.0; }
bool IsValidLatitude(double y) { return y >= -90.0 && y <= 90.0; }
bool IsInvalidLongitude(double x) { return x < -180.0 || x > 180.0; }
bool IsInvalidLatitude(double y) { return y < -90.0 || y > 90.0; }

bool IsValidGeographicPoint(const CDoublePoint& p) { return IsValidLongitude(p.x) && IsValidLatitude(p.y); }

bool AreValidGeographicPoints(const CDoublePoint* points, LONG n) {
    for (LONG i = 0; i < n; ++i)
        if (!IsValidGeographicPoint(points[i])) return false;
    return true;
}

bool IsValidGeographicRect(const CDoubleRect& r) {
    return r.IsEmpty() || (r.left >= -180.0 && r.right <= 180.0 && r.bottom >= -90.0 && r.top <= 90.0);
}

namespace {

void WrapOnce(double& x) {
    if (x < -180.0)
        x += 360.0;
    else if (x > 180.0)
        x -= 360.0;
}

template <class Wrap>
void WrapRange(CDoubleRect& r, Wrap wrap) {
    if (r.IsEmpty()) return;
    const bool single = r.left == r.right;
    wrap(r.left);
    wrap(r.right);
    // 170..190 wraps to 170..-170, which is reversed, and -190..170 collapses to 170..170; both
    // become the full range. single keeps a true one-longitude range from being widened.
    if (r.left > r.right || (r.left == r.right && !single)) {
        r.left = -180.0;
        r.right = 180.0;
    }
}

}  // namespace

void WrapLongitude(CDoublePoint& p) { WrapOnce(p.x); }

void NormalizeLongitude(double& x) {
    // fmod keeps the sign and leaves less than one turn, so one wrap is enough: 700 becomes 340,
    // then -20.
    if (IsInvalidLongitude(x)) x = std::fmod(x, 360.0);
    WrapOnce(x);
}

void FoldLatitude(CDoublePoint& p) {
    if (p.y < -90.0)
        p.y = -180.0 - p.y;
    else if (p.y > 90.0)
        p.y = 180.0 - p.y;
    else
        return;
    p.x += 180.0;
    WrapLongitude(p);
}

void NormalizeGeographicPoint(CDoublePoint& p) {
    // Bringing y within -180..180 first makes one fold enough: 200 becomes -160, then -20. x
    // changes only when the latitude folds.
    NormalizeLongitude(p.y);
    FoldLatitude(p);
}

void WrapLongitudeRange(CDoubleRect& r) { WrapRange(r, WrapOnce); }
void NormalizeLongitudeRange(CDoubleRect& r) { WrapRange(r, [](double& x) { NormalizeLongitude(x); }); }

bool IsSmallGeographicExtent(const CDoublePoint* points, LONG n) {
    CDoubleRect r;
    r.UnionPoints(points, n);
    return r.right - r.left < 100.0 && r.top - r.bottom < 90.0;
}
