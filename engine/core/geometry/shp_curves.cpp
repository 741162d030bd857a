// Extents of the curve segments of a shape's curve section.
#include <cmath>

#include "engine/core/geometry/shp.h"

namespace decore {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// Circular arc flags.
constexpr std::int32_t kArcSkip = 0x01 | 0x20 | 0x40;
constexpr std::int32_t kArcCounterClockwise = 0x08;
constexpr std::int32_t kArcMinor = 0x10;

// Elliptic arc flags.
constexpr std::int32_t kEllipseSkip = 0x001 | 0x040 | 0x080 | 0x200 | 0x400;
constexpr std::int32_t kEllipseForward = 0x800;
constexpr std::int32_t kEllipseComplete = 0x2000;

SegmentExtent AtPoint(double x, double y) noexcept { return SegmentExtent{x, x, y, y}; }

// Sets the side of the circle that direction code `code` (even) names.
void SetSide(SegmentExtent& e, int code, double cx, double cy, double r) noexcept {
    switch (code) {
        case 0: e.xmax = cx + r; break;
        case 2: e.ymax = cy + r; break;
        case 4: e.xmin = cx - r; break;
        case 6: e.ymin = cy - r; break;
        default: break;
    }
}

void Include(double& lo, double& hi, double v) noexcept {
    if (v < lo) lo = v;
    if (v > hi) hi = v;
}

// Values of one coordinate of a cubic Bezier at the roots of its derivative
// in (0, 1); true when there is such a root.
bool BezierAxis(double p0, double c1, double c2, double p3, double& lo, double& hi) noexcept {
    const double d1 = c1 - p0;
    const double d2 = p0 - 2 * c1 + c2;
    const double d3 = p3 - p0 + 3 * (c1 - c2);
    // P'(t) / 3 = d1 + 2 d2 t + d3 t^2
    double roots[2];
    int n = 0;
    if (d3 == 0) {
        if (d2 != 0) roots[n++] = -d1 / (2 * d2);
    } else {
        const double disc = d2 * d2 - d3 * d1;
        if (disc >= 0) {
            const double s = std::sqrt(disc);
            roots[n++] = (-d2 + s) / d3;
            roots[n++] = (-d2 - s) / d3;
        }
    }
    bool found = false;
    for (int i = 0; i < n; ++i) {
        const double t = roots[i];
        if (!(t > 0 && t < 1)) continue;
        Include(lo, hi, p0 + 3 * t * d1 + 3 * t * t * d2 + t * t * t * d3);
        found = true;
    }
    return found;
}

// Brings angle a into [from, from + 2 pi).
double AngleFrom(double a, double from) noexcept {
    while (a < from) a += kTwoPi;
    while (a >= from + kTwoPi) a -= kTwoPi;
    return a;
}

}  // namespace

std::uint32_t CurveDataSize(std::int32_t type) noexcept {
    switch (type) {
        case 1: return 20;  // circular arc
        case 4: return 32;  // cubic Bezier
        case 5: return 44;  // elliptic arc
        default: return 0;
    }
}

int Octant(double dx, double dy) noexcept {
    if (dy == 0) return dx < 0 ? 4 : 0;
    if (dx == 0) return dy > 0 ? 2 : 6;
    if (dx > 0) return dy > 0 ? 1 : 7;
    return dy > 0 ? 3 : 5;
}

bool CircularArcExtent(double sx, double sy, double ex, double ey, double px, double py, std::int32_t flags,
                       SegmentExtent& out) noexcept {
    if (flags & kArcSkip) return false;
    double cx, cy, r;
    if (sx == ex && sy == ey) {
        // Full circle; the stored point lies opposite the start.
        cx = (sx + px) / 2;
        cy = (sy + py) / 2;
        r = std::hypot(px - sx, py - sy) / 2;
        out = SegmentExtent{cx - r, cx + r, cy - r, cy + r};
        return std::isfinite(r);
    }
    // Circumcentre relative to the stored point from the halved chords.
    const double ax = (sx - px) / 2, ay = (sy - py) / 2;
    const double bx = (ex - px) / 2, by = (ey - py) / 2;
    const double det = ax * by - ay * bx;
    if (det == 0) return false;  // collinear: a straight segment adds nothing
    const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by;
    cx = px + (a2 * by - b2 * ay) / det;
    cy = py + (ax * b2 - bx * a2) / det;
    r = std::hypot(sx - cx, sy - cy);
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r)) return false;

    int from = Octant(sx - cx, sy - cy);
    int to = Octant(ex - cx, ey - cy);
    if (from == to) {
        if (flags & kArcMinor) return false;
        out = SegmentExtent{cx - r, cx + r, cy - r, cy + r};
        return true;
    }
    out = AtPoint(sx, sy);
    int step;
    if (flags & kArcCounterClockwise) {
        if (from & 1) from = (from + 1) % 8;
        if (to & 1) to = (to + 7) % 8;
        step = 2;
    } else {
        if (from & 1) from = (from + 7) % 8;
        if (to & 1) to = (to + 1) % 8;
        step = 6;  // -2 modulo 8
    }
    for (int code = from;; code = (code + step) % 8) {
        SetSide(out, code, cx, cy, r);
        if (code == to) break;
    }
    return true;
}

bool BezierExtent(double sx, double sy, double ex, double ey, double c1x, double c1y, double c2x, double c2y,
                  SegmentExtent& out) noexcept {
    out = AtPoint(sx, sy);
    const bool x = BezierAxis(sx, c1x, c2x, ex, out.xmin, out.xmax);
    const bool y = BezierAxis(sy, c1y, c2y, ey, out.ymin, out.ymax);
    return x || y;
}

bool EllipticArcExtent(double sx, double sy, double ex, double ey, double cx, double cy, double rotation,
                       double semiMajor, double ratio, std::int32_t flags, SegmentExtent& out) noexcept {
    if (flags & kEllipseSkip) return false;
    const bool complete = (flags & kEllipseComplete) != 0;
    if (sx == ex && sy == ey && !complete) return false;

    // Conic A x^2 + B xy + C y^2 = 1 of the rotated ellipse.
    const double a = semiMajor, b = semiMajor * ratio;
    if (!(a > 0) || !(b > 0)) return false;  // degenerate: no area, no conic
    const double c = std::cos(rotation), s = std::sin(rotation);
    const double ia = 1 / (a * a), ib = 1 / (b * b);
    const double A = c * c * ia + s * s * ib;
    double B = 2 * s * c * (ia - ib);
    const double C = s * s * ia + c * c * ib;
    if (std::fabs(B) < 1e-13) B = 0;
    const double det = 4 * A * C - B * B;
    if (!(det > 0)) return false;
    const double hx = std::sqrt(4 * C / det);
    const double hy = std::sqrt(4 * A / det);
    if (!std::isfinite(hx) || !std::isfinite(hy)) return false;

    if (complete) {
        out = SegmentExtent{cx - hx, cx + hx, cy - hy, cy + hy};
        return true;
    }

    const double startAngle = std::atan2(sy - cy, sx - cx);
    const double endAngle = std::atan2(ey - cy, ex - cx);
    double lo, hi;
    if (flags & kEllipseForward) {
        lo = startAngle;
        hi = endAngle;
    } else {
        lo = endAngle;
        hi = startAngle;
    }
    if (hi < lo) hi += kTwoPi;

    // Axis-extreme points: vertical tangent where B x + 2C y = 0, horizontal
    // where 2A x + B y = 0.
    const double xExtremeY = -B * hx / (2 * C);
    const double yExtremeX = -B * hy / (2 * A);
    struct Extreme {
        double dx, dy;
        int side;  // 0 xmax, 1 xmin, 2 ymax, 3 ymin
    };
    const Extreme extremes[4] = {
        {hx, xExtremeY, 0}, {-hx, -xExtremeY, 1}, {yExtremeX, hy, 2}, {-yExtremeX, -hy, 3}};

    out = AtPoint(sx, sy);
    bool any = false;
    for (const Extreme& x : extremes) {
        if (AngleFrom(std::atan2(x.dy, x.dx), lo) > hi) continue;
        any = true;
        switch (x.side) {
            case 0: out.xmax = cx + hx; break;
            case 1: out.xmin = cx - hx; break;
            case 2: out.ymax = cy + hy; break;
            default: out.ymin = cy - hy; break;
        }
    }
    return any;
}

}  // namespace decore
