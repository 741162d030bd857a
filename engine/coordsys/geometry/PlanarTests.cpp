/*
 * Tests points, segments, polylines and rings in the plane against each other. PointInRing counts
 * the ring's crossings to the left of a point, while SegmentsIntersect is the base of the polyline
 * tests, which try edge pairs until one meets. CRingTester joins both: it rejects by extents,
 * looks for contact between the outlines, and without contact lets a single vertex decide.
 * Coordinates are compared exactly, without tolerance.
 */
#include "engine/coordsys/geometry/PlanarTests.h"

#include <algorithm>
#include <cmath>

namespace coordsys {
namespace {

bool Same(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }

enum Direction { kUp = 0, kDown = 1, kFlat = 2 };

Direction DirectionOf(const Point& p, const Point& q) { return p.y < q.y ? kUp : p.y > q.y ? kDown : kFlat; }

// The state of one point-in-ring test.
class PointInRingCounter {
public:
    // By default an upward crossing adds 1 and a downward one subtracts 1, giving a winding
    // number. With kEvenOdd both steps start at 1 and change sign after a counted crossing, so the
    // result alternates between 1 and 0. Two upward crossings thus give 2 (inside) by winding and
    // 0 (outside) by even-odd.
    PointInRingCounter(unsigned flags, const Point& p) : m_x0(p.x), m_y0(p.y) {
        if (flags & kEvenOdd) {
            m_b = 1;
            m_m1 = m_m2 = -1;
        }
    }

    // A crossing of the test line at x by an edge going in direction dir.
    void Cross(double x, Direction dir) {
        // Only crossings strictly left of the point count; a crossing at the point itself was
        // already answered as boundary by PointInRing.
        if (!(x < m_x0)) return;
        m_result += dir == kUp ? m_a : m_b;
        m_a *= m_m1;
        m_b *= m_m2;
    }
    int Result() const { return m_result; }
    double X0() const { return m_x0; }
    double Y0() const { return m_y0; }

private:
    int m_a = 1, m_b = -1, m_m1 = 1, m_m2 = 1;
    int m_result = 0;
    double m_x0, m_y0;
};

}  // namespace

bool PointInRing(unsigned flags, const Point* ring, int n, const Point& point) {
    if (n <= 0) return false;
    if (n == 1) return Same(ring[0], point);
    PointInRingCounter counter(flags, point);
    const bool closed = Same(ring[0], ring[n - 1]);
    // A repeated end point would add an edge of no length, so it is left out; an open ring gets
    // its closing edge through the modulo below.
    const int edges = closed ? n - 1 : n;
    const double x0 = point.x, y0 = point.y;
    const bool onBoundary = (flags & kBoundaryInside) != 0;

    int pending = 0;  // 1: a first vertex on the line, 2: leading flat edges on the line
    double pendingX = 0;
    Direction pendingDir = kFlat;
    Direction lastDir = kFlat;
    for (int e = 0; e < edges; ++e) {
        const Point& p = ring[e];
        const Point& q = ring[(e + 1) % n];
        const Direction dir = DirectionOf(p, q);
        // Kind 0: no contact; 3: flat on the line; 1: p on it; 4: crossing; 2: q on it.
        int kind;
        double x = 0;
        if ((p.y > y0 && q.y > y0) || (p.y < y0 && q.y < y0)) {
            kind = 0;
        } else if (dir == kFlat) {
            kind = 3;
        } else if (p.y == y0) {
            kind = 1;
            x = p.x;
        } else if (q.y != y0) {
            kind = 4;
            // The edge is not flat here, so the divisor is not zero. From (0,0) to (4,2) at y0 = 1
            // this gives x = 2.
            x = p.x + (y0 - p.y) / (q.y - p.y) * (q.x - p.x);
        } else {
            kind = 2;
            x = q.x;
        }
        // A boundary hit ends the test at once, whatever has been counted so far.
        if ((kind == 1 || kind == 2 || kind == 4) && x == x0) return onBoundary;
        if (kind == 3 && std::min(p.x, q.x) <= x0 && x0 <= std::max(p.x, q.x)) return onBoundary;

        const bool first = e == 0, last = e == edges - 1 && e > 0;
        if (first) {
            // Whether the ring passes through its first vertex or only touches the line there
            // depends on the edge arriving at it, which comes last, so the crossing is held back.
            if (kind == 1) {
                pending = 1;
                pendingX = x;
                pendingDir = dir;
            } else if (kind == 3) {
                pending = 2;
            } else if (kind == 4) {
                counter.Cross(x, dir);
            }
            lastDir = dir;
        } else if (!last) {
            if (kind == 1) {
                // lastDir is still flat only when all edges so far were flat, so the direction
                // before them is unknown and the decision waits for the last edge.
                if (lastDir == kFlat) {
                    pending = 1;
                    pendingX = x;
                    // A vertex on the line counts once, at the edge leaving it, and only if the
                    // ring goes on in the same direction. At a peak or dip the directions differ
                    // and nothing is counted.
                    pendingDir = dir;
                } else if (lastDir == dir) {
                    counter.Cross(x, dir);
                }
            } else if (kind == 4) {
                counter.Cross(x, dir);
            }
            // Flat edges keep the earlier direction, so a run along the line is judged by the
            // edges before and after it.
            if (dir != kFlat) lastDir = dir;
        } else {
            if (kind == 1) {
                if (lastDir == dir) counter.Cross(x, dir);
            } else if (kind == 4) {
                counter.Cross(x, dir);
            } else if (kind == 2) {
                // Settles the held-back vertex. For the ring (0,0), (2,-2), (4,0), (2,2) and the
                // point (1,0), the first and last edges both go down, so x = 0 counts and gives
                // -1: inside.
                if (pending == 1 && dir == pendingDir) counter.Cross(pendingX, pendingDir);
            } else if (kind == 3) {
                // The ring returns to its start along the line, so the last direction that was not
                // flat is compared instead.
                if (pending == 1 && lastDir == pendingDir) counter.Cross(pendingX, pendingDir);
            }
        }
    }
    return counter.Result() != 0;
}

bool AllPointsEqual(const Point* points, int count, const Point& point) {
    if (count <= 0) return false;
    for (int i = 0; i < count; ++i)
        if (!Same(points[i], point)) return false;
    return true;
}

bool ExtentsIntersect(int countA, const Point* a, const Point* b, int countB) {
    CDoubleRect ra, rb;
    ra.UnionPoints(a, countA);
    rb.UnionPoints(b, countB);
    return CDoubleRect::Intersects(ra, rb);
}

namespace {

bool Within(double v, double a, double b) { return std::min(a, b) <= v && v <= std::max(a, b); }

// A point of a segment: checked by x, by y for a vertical segment, equal to
// a for a single point.
bool OnSegment(const Point& v, const Point& a, const Point& b) {
    if (Same(a, b)) return Same(v, a);
    if (a.x == b.x) return Within(v.y, a.y, b.y);
    return Within(v.x, a.x, b.x);
}

// Zero cross product, tested exactly: nearly collinear points do not pass.
bool OnLine(const Point& p, const Point& a, const Point& b) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) == 0;
}

void Put(Point* out, const Point& p) {
    if (out) *out = p;
}

}  // namespace

bool SegmentsIntersect(const Point& a, const Point& b, const Point& c, const Point& d, Point* out) {
    // Zero when the segments are parallel or one of them is a single point; those cases are
    // handled after this block.
    const double D = (d.x - c.x) * (b.y - a.y) - (b.x - a.x) * (d.y - c.y);
    if (D != 0) {
        if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x) ||
            std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y))
            return false;
        // Shared end points are returned as they are, so no rounding from the division below gets
        // into them.
        for (const Point* e : {&a, &b}) {
            for (const Point* f : {&d, &c}) {
                if (Same(*e, *f)) {
                    Put(out, *e);
                    return true;
                }
            }
        }
        // t is the position along a-b. For (0,0)-(4,4) and (0,4)-(4,0), D is 32 and t is -16 / -32
        // = 0.5, giving (2,2).
        const double t = ((c.x - a.x) * (d.y - c.y) - (c.y - a.y) * (d.x - c.x)) / -D;
        const Point v{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        if (!OnSegment(v, a, b) || !OnSegment(v, c, d)) return false;
        Put(out, v);
        return true;
    }
    const bool abPoint = Same(a, b), cdPoint = Same(c, d);
    // A single point has no direction to test against, so the line is taken from the other
    // segment; two single points are compared below.
    const bool collinear = abPoint ? (cdPoint || OnLine(a, c, d)) : OnLine(c, a, b);
    if (!collinear) return false;
    if (abPoint && cdPoint) {
        if (!Same(a, c)) return false;
        Put(out, a);
        return true;
    }
    // Vertical segments have no extent in x, so their overlap is measured along y.
    const bool alongY = a.x == b.x && c.x == d.x;
    auto key = [alongY](const Point& p) { return alongY ? p.y : p.x; };
    // The overlap runs from lo to hi, and the point reported is its low end: 0..4 and 2..6 on the
    // x axis give 2.
    const double lo = std::max(std::min(key(a), key(b)), std::min(key(c), key(d)));
    const double hi = std::min(std::max(key(a), key(b)), std::max(key(c), key(d)));
    if (lo > hi) return false;
    for (const Point* p : {&a, &b, &c, &d}) {
        if (key(*p) == lo && OnSegment(*p, a, b) && OnSegment(*p, c, d)) {
            Put(out, *p);
            return true;
        }
    }
    Put(out, key(a) == lo ? a : key(b) == lo ? b : key(c) == lo ? c : d);
    return true;
}

// Reports the first edge in point order that meets the segment, not the meeting nearest to a. If a
// closed polyline repeats its first point, the closing edge is a single point, which
// SegmentsIntersect accepts.
bool SegmentIntersectsPolyline(const Point& a, const Point& b, const Point* points, int count, bool closed,
                               Point* out) {
    for (int i = 0; i + 1 < count; ++i)
        if (SegmentsIntersect(a, b, points[i], points[i + 1], out)) return true;
    return closed && count > 0 && SegmentsIntersect(a, b, points[count - 1], points[0], out);
}

bool PolylinesIntersect(const Point* a, int countA, bool closedA, const Point* b, int countB, bool closedB,
                        Point* out) {
    for (int i = 0; i + 1 < countA; ++i)
        if (SegmentIntersectsPolyline(a[i], a[i + 1], b, countB, closedB, out)) return true;
    return closedA && countA > 0 && SegmentIntersectsPolyline(a[countA - 1], a[0], b, countB, closedB, out);
}

double NearestPointOnSegment(const Point& a, const Point& b, const Point& p, Point* out) {
    Point nearest = a;
    if (!Same(a, b)) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        // Projects p onto the line through a and b; Same(a, b) was excluded, so the length is not
        // zero.
        const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
        const Point foot{a.x + t * dx, a.y + t * dy};
        const bool flat = a.y == b.y;
        const double v = flat ? foot.x : foot.y, va = flat ? a.x : a.y, vb = flat ? b.x : b.y;
        if (Within(v, va, vb))
            nearest = foot;
        else
            nearest = (v < std::min(va, vb)) == (va < vb) ? a : b;
    }
    Put(out, nearest);
    return std::hypot(p.x - nearest.x, p.y - nearest.y);
}

bool NearestPointOnPolyline(const Point& p, const Point* points, int count, Point* nearest, double* fraction,
                            double* distance) {
    if (count <= 1) return false;
    double best = 0, before = 0, bestBefore = 0, total = 0;
    int bestSegment = -1;
    Point bestPoint{};
    for (int i = 0; i + 1 < count; ++i) {
        Point q;
        const double d = NearestPointOnSegment(points[i], points[i + 1], p, &q);
        // The strict comparison keeps the earliest segment when distances are equal.
        if (bestSegment < 0 || d < best) {
            best = d;
            bestSegment = i;
            bestPoint = q;
            bestBefore = before;
        }
        const double length = std::hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y);
        before += length;
        total += length;
    }
    const Point& start = points[bestSegment];
    // The fraction is the length up to the nearest point over the total length. For (0,0), (4,0),
    // (4,4) and p = (5,2) the nearest point is (4,2), so it is (4 + 2) / 8 = 0.75. A polyline
    // without length gives 0.
    double f = total > 0 ? (bestBefore + std::hypot(bestPoint.x - start.x, bestPoint.y - start.y)) / total : 0;
    // Rounding in the sums can push the quotient slightly over 1.
    if (f > 1) f = 1;
    if (nearest) *nearest = bestPoint;
    if (fraction) *fraction = f;
    if (distance) *distance = best;
    return true;
}

bool CRingTester::Covers(const Point* a, int countA, const Point* b, int countB) const {
    if (countA <= 0 || countB <= 0) return false;
    if (countB == 1) return PointInRing(m_flags | kBoundaryInside, a, countA, b[0]);
    if (countA == 1) return AllPointsEqual(b, countB, a[0]);
    if (!ExtentsIntersect(countA, a, b, countB)) return false;
    // Once the outlines touch or cross, the vertices of b are tested one by one, and lying on the
    // outline of a counts as inside.
    if (PolylinesIntersect(a, countA, true, b, countB, true, nullptr)) {
        for (int i = 0; i < countB; ++i)
            if (!PointInRing(m_flags | kBoundaryInside, a, countA, b[i])) return false;
        return true;
    }
    // Without contact b lies wholly on one side of the outline of a, so its first vertex answers
    // for all.
    return PointInRing(m_flags, a, countA, b[0]);
}

bool CRingTester::Intersects(const Point* a, int countA, const Point* b, int countB) const {
    if (countA <= 0 || countB <= 0 || !ExtentsIntersect(countA, a, b, countB)) return false;
    if (countB == 1) return PointInRing(m_flags | kBoundaryInside, a, countA, b[0]);
    if (countA == 1) return PointInRing(m_flags | kBoundaryInside, b, countB, a[0]);
    // Rings that do not touch can still be nested, and either one may be the inner, so both
    // directions are tested.
    return PolylinesIntersect(a, countA, true, b, countB, true, nullptr) || PointInRing(m_flags, a, countA, b[0]) ||
           PointInRing(m_flags, b, countB, a[0]);
}

}  // namespace coordsys
