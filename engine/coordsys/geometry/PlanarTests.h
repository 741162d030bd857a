// Exact planar predicates: point in ring (winding or even-odd, boundary in
// or out), segment and polyline intersection with collinear overlap, ring
// cover and intersection, nearest points. No tolerance anywhere.
#pragma once

#include "engine/core/geometry/Rectangles.h"

namespace coordsys {

using Point = CDoublePoint;

enum RingFlags : unsigned {
    kBoundaryInside = 1,  // a point on the boundary counts as inside
    kEvenOdd = 2,         // even-odd counting (clear: winding)
};

bool PointInRing(unsigned flags, const Point* ring, int count, const Point& point);
bool AllPointsEqual(const Point* points, int count, const Point& point);
bool ExtentsIntersect(int countA, const Point* a, const Point* b, int countB);

// Segments ab and cd, endpoints included; out (may be null) gets a common point.
bool SegmentsIntersect(const Point& a, const Point& b, const Point& c, const Point& d, Point* out);
bool SegmentIntersectsPolyline(const Point& a, const Point& b, const Point* points, int count, bool closed,
                               Point* out);
bool PolylinesIntersect(const Point* a, int countA, bool closedA, const Point* b, int countB, bool closedB,
                        Point* out);

// Distance from p to segment ab; out (may be null) gets the nearest point.
double NearestPointOnSegment(const Point& a, const Point& b, const Point& p, Point* out);
// False for fewer than two points; fraction is the position along the line.
bool NearestPointOnPolyline(const Point& p, const Point* points, int count, Point* nearest, double* fraction,
                            double* distance);

class CRingTester {
public:
    explicit CRingTester(unsigned flags) : m_flags(flags & kEvenOdd) {}
    bool Covers(const Point* ring, int countA, const Point* b, int countB) const;
    bool Intersects(const Point* ring, int countA, const Point* b, int countB) const;

private:
    unsigned m_flags;
};

}  // namespace coordsys
