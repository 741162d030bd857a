/*
 * Decides whether a shape touches an area or is covered by it, with box, polygon and polyline
 * areas supplying the elementary tests. Both shape tests first compare the shape's bounding
 * rectangle with the area, which can settle the answer without reading a point, and then stream
 * the shape part by part through ForEachPart. The areas turn rectangles and segments into short
 * point lists and hand them to the planar predicates. The y axis grows upward here, so top is the
 * larger y.
 */
#include "engine/coordsys/geometry/Regions.h"

#include <algorithm>

namespace coordsys {
namespace {

// The first corner is repeated as the fifth point, so callers can pass the outline as an open list
// of 5 and still have all four sides tested.
void RingOf(const CDoubleRect& r, Point ring[5]) {
    ring[0] = {r.left, r.top};
    ring[1] = {r.right, r.top};
    ring[2] = {r.right, r.bottom};
    ring[3] = {r.left, r.bottom};
    ring[4] = {r.left, r.top};
}

// The points of part `part` (whose first point is `start`), read in the
// chunks the source allows.
bool ReadPart(CShapeSourceI& shape, int start, int size, std::vector<Point>& out) {
    out.resize(static_cast<size_t>(size));
    // At least 1, so that a source reporting 0 still gets a request that can advance. For a part
    // of 10 points and a limit of 4 the loop asks for 4, 4 and 2.
    const int chunk = std::max(1, shape.GetMaxPointsPerRead());
    for (int done = 0; done < size;) {
        int read = 0;
        // A read may deliver fewer points than asked, and the loop goes on from there. One that
        // succeeds with no points must fail here, or the loop would never end.
        if (!shape.GetPoints(start + done, out.data() + done, std::min(chunk, size - done), read) || read <= 0)
            return false;
        done += read;
    }
    return true;
}

// Calls f(part points) for every part; false when a read fails or f stops.
template <class F>
bool ForEachPart(CShapeSourceI& shape, F&& f) {
    // One buffer serves all parts, so f must not keep a reference to it after returning.
    std::vector<Point> points;
    int start = 0;
    for (int part = 0; part < shape.GetPartCount(); ++part) {
        int size = 0;
        if (!shape.GetPartSize(part, size) || size < 0 || !ReadPart(shape, start, size, points)) return false;
        // GetPoints counts points across the whole shape, so each part starts at the sum of the
        // sizes before it: sizes 3, 5 and 4 start at 0, 3 and 8.
        start += size;
        if (!f(points)) return false;
    }
    return true;
}

}  // namespace

// The result of ForEachPart is ignored here because false can mean a hit that stopped the walk as
// well as a failed read. The callbacks leave the answer in the captured variables instead.
bool CRegionI::IntersectsShape(CShapeSourceI& shape) const {
    CDoubleRect bounds;
    if (!shape.GetBounds(bounds)) return false;
    if (ContainsRect(bounds)) return true;
    if (!IntersectsRect(bounds)) return false;
    bool hit = false;
    switch (shape.GetKind()) {
        case CShapeSourceI::kPolyline:
            ForEachPart(shape, [&](const std::vector<Point>& p) {
                for (size_t i = 0; i + 1 < p.size() && !hit; ++i) hit = IntersectsSegment(p[i], p[i + 1]);
                return !hit;
            });
            return hit;
        case CShapeSourceI::kPolygon: {
            // An area lying wholly inside the polygon contains no ring vertex and crosses no edge.
            // One point of the area then decides: if the polygon holds it, the two overlap.
            Point any;
            const bool haveAny = GetAnyPoint(any);
            const bool onePart = shape.GetPartCount() == 1;
            bool inside = false;
            ForEachPart(shape, [&](const std::vector<Point>& ring) {
                for (const Point& q : ring)
                    if ((hit = ContainsPoint(q))) return false;
                if (haveAny && PointInRing(kBoundaryInside, ring.data(), static_cast<int>(ring.size()), any)) {
                    // Each ring around the point flips the state, so holes cancel out: outer ring
                    // plus hole gives false, and an island within that hole gives true again.
                    inside = !inside;
                    // With a single ring no hole can follow, so the walk stops at once. With
                    // several, the parity is final only after the last ring.
                    if (onePart) return !(hit = true);
                }
                for (size_t i = 0; i + 1 < ring.size(); ++i)
                    if ((hit = IntersectsSegment(ring[i], ring[i + 1]))) return false;
                return true;
            });
            return hit || inside;
        }
        default:
            ForEachPart(shape, [&](const std::vector<Point>& p) {
                for (const Point& q : p)
                    if ((hit = ContainsPoint(q))) return false;
                return true;
            });
            return hit;
    }
}

// Here a failed read must not pass as covered, so the result of ForEachPart is used directly: true
// requires every part to be read and accepted.
bool CRegionI::CoversShape(CShapeSourceI& shape) const {
    CDoubleRect bounds;
    if (!shape.GetBounds(bounds)) return false;
    if (ContainsRect(bounds)) return true;
    if (!IntersectsRect(bounds)) return false;
    bool all = ForEachPart(shape, [&](const std::vector<Point>& p) {
        return std::all_of(p.begin(), p.end(), [&](const Point& q) { return ContainsPointStrict(q); });
    });
    if (!all) return false;
    const int kind = shape.GetKind();
    // In a convex area a segment cannot leave between two contained ends, and the other kinds have
    // no edges, so the vertices are enough.
    if (IsConvex() || (kind != CShapeSourceI::kPolyline && kind != CShapeSourceI::kPolygon)) return true;
    // A concave area can hold both ends of an edge but not its middle, as with the two arms of a
    // U. The shape is therefore read a second time, edge by edge.
    return ForEachPart(shape, [&](const std::vector<Point>& p) {
        for (size_t i = 0; i + 1 < p.size(); ++i)
            if (!ContainsSegment(p[i], p[i + 1])) return false;
        return true;
    });
}

// ---- Box ------------------------------------------------------------------------

bool CBoxRegion::IntersectsRect(const CDoubleRect& rect) const {
    CDoubleRect overlap = m_rect;
    overlap.Intersect(rect);
    return !overlap.IsEmpty();
}

bool CBoxRegion::ContainsPoint(const Point& p) const {
    return m_rect.left <= p.x && p.x <= m_rect.right && m_rect.bottom <= p.y && p.y <= m_rect.top;
}

// A segment with both ends outside can still pass through, so the outline is tested too: for a box
// from 0 to 10 on both axes, (-5,5) to (15,5) is caught at the left side.
bool CBoxRegion::IntersectsSegment(const Point& a, const Point& b) const {
    if (ContainsPoint(a) || ContainsPoint(b)) return true;
    Point ring[5];
    RingOf(m_rect, ring);
    return SegmentIntersectsPolyline(a, b, ring, 5, false, nullptr);
}

bool CBoxRegion::ContainsSegment(const Point& a, const Point& b) const {
    return ContainsPointStrict(a) && ContainsPointStrict(b);
}

bool CBoxRegion::GetAnyPoint(Point& out) const {
    out = {m_rect.left, m_rect.top};
    return true;
}

// ---- Point lists -------------------------------------------------------------------

void CPointsRegion::Store(const Point* points, int n, bool close) {
    // Swapping with an empty vector releases the memory, which clear() would keep.
    if (n <= 0) {
        std::vector<Point>().swap(m_points);
        return;
    }
    m_points.assign(points, points + n);
    // Exact comparison: a triangle given as 3 points is stored as 4, while one already closed with
    // 4 points stays at 4.
    if (close && (m_points.front().x != m_points.back().x || m_points.front().y != m_points.back().y))
        m_points.push_back(m_points.front());
    m_points.shrink_to_fit();
    m_bounds.UnionPoints(m_points.data(), static_cast<LONG>(m_points.size()));
}

bool CPointsRegion::GetAnyPoint(Point& out) const {
    if (m_points.empty()) return false;
    out = m_points.front();
    return true;
}

// ---- Polygon -------------------------------------------------------------------------

namespace {

int Count(const std::vector<Point>& v) { return static_cast<int>(v.size()); }

bool InBounds(const CDoubleRect& r, const Point& p) {
    return r.left <= p.x && p.x <= r.right && r.bottom <= p.y && p.y <= r.top;
}

}  // namespace

bool CPolygonRegion::IntersectsRect(const CDoubleRect& rect) const {
    Point ring[5];
    RingOf(rect, ring);
    return CRingTester(0).Intersects(m_points.data(), Count(m_points), ring, 5);
}

bool CPolygonRegion::ContainsPoint(const Point& p) const {
    // The inclusive bounds check is a cheap rejection before the walk over the ring; points on the
    // extent's edge still reach the exact test.
    return InBounds(m_bounds, p) && PointInRing(kBoundaryInside, m_points.data(), Count(m_points), p);
}

bool CPolygonRegion::ContainsPointStrict(const Point& p) const {
    // Without kBoundaryInside a point on the ring is rejected, unlike in ContainsPoint.
    return InBounds(m_bounds, p) && PointInRing(0, m_points.data(), Count(m_points), p);
}

bool CPolygonRegion::ContainsRect(const CDoubleRect& rect) const {
    if (!m_bounds.Contains(rect)) return false;
    Point ring[5];
    RingOf(rect, ring);
    return CRingTester(0).Covers(m_points.data(), Count(m_points), ring, 5);
}

bool CPolygonRegion::IntersectsSegment(const Point& a, const Point& b) const {
    const Point segment[2] = {a, b};
    return CRingTester(0).Intersects(m_points.data(), Count(m_points), segment, 2);
}

bool CPolygonRegion::ContainsSegment(const Point& a, const Point& b) const {
    const Point segment[2] = {a, b};
    return CRingTester(0).Covers(m_points.data(), Count(m_points), segment, 2);
}

// ---- Polyline ------------------------------------------------------------------------

bool CPolylineRegion::IntersectsRect(const CDoubleRect& rect) const {
    if (m_points.size() < 2) return false;
    Point ring[5];
    RingOf(rect, ring);
    return PolylinesIntersect(ring, 5, false, m_points.data(), Count(m_points), false, nullptr);
}

bool CPolylineRegion::ContainsPoint(const Point& p) const {
    Point nearest;
    double fraction = 0, distance = 0;
    // False for fewer than two points, in which case distance is not looked at. A computed nearest
    // point rarely matches exactly, hence the tolerance in coordinate units: 0.0000005 off the
    // line is contained, 0.00001 is not.
    return NearestPointOnPolyline(p, m_points.data(), Count(m_points), &nearest, &fraction, &distance) &&
           distance < 1e-6;
}

bool CPolylineRegion::IntersectsSegment(const Point& a, const Point& b) const {
    return SegmentIntersectsPolyline(a, b, m_points.data(), Count(m_points), false, nullptr);
}

}  // namespace coordsys
