/*
 * Implements rectangle arithmetic on doubles and finds a point at which a geometry can be
 * labelled. In these rectangles y grows upward, so top is the larger y value. GetLabelPoint
 * chooses by kind: the middle vertex of a line, a deep interior point of a polygon, or the centre
 * of the extent. For polygons the points are read once, scanned by horizontal and vertical lines
 * through CScanLineCrossings, and the inside intervals of the two directions are compared where
 * they cross.
 */
#include "engine/core/geometry/Rectangles.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "engine/core/geometry/Geometry.h"
#include "platform/mfc/exceptions.h"

// ---- CDoubleRect -----------------------------------------------------------

void CDoubleRect::Intersect(const CDoubleRect& other) {
    // Each edge moves inward on its own. Rectangles that do not meet leave crossed edges, for
    // example left 5 and right 2 from the ranges 0 to 2 and 5 to 6, which Intersects leaves to
    // IsEmpty to detect.
    left = std::max(left, other.left);
    top = std::min(top, other.top);
    right = std::min(right, other.right);
    bottom = std::max(bottom, other.bottom);
}

bool CDoubleRect::Intersects(const CDoubleRect& a, const CDoubleRect& b) {
    CDoubleRect r = a;
    r.Intersect(b);
    return !r.IsEmpty();
}

void CDoubleRect::UnionPoint(double x, double y) {
    // The first point replaces the empty rectangle instead of being compared with it. This relies
    // on IsEmpty being false for the zero-size result, or the second point would replace the first
    // one.
    if (IsEmpty()) {
        left = right = x;
        top = bottom = y;
        return;
    }
    left = std::min(left, x);
    top = std::max(top, y);
    right = std::max(right, x);
    bottom = std::min(bottom, y);
}

void CDoubleRect::UnionPoints(const CDoublePoint* points, LONG n) {
    for (LONG i = 0; i < n; ++i) UnionPoint(points[i].x, points[i].y);
}

bool CDoubleRect::Contains(const CDoubleRect& other) const {
    // An empty rectangle counts as contained in any other, even in an empty one. For the rest,
    // shared edges still count as inside.
    if (other.IsEmpty()) return true;
    return left <= other.left && right >= other.right && top >= other.top && bottom <= other.bottom;
}

void CDoubleRect::Offset(CDoubleRect& out, const CDoubleRect& source, double dx, double dy) {
    out = source;
    // The test comes before out is changed, so the method also works when out and source are the
    // same object. An empty rectangle is passed on without being moved.
    if (source.IsEmpty()) return;
    out.left += dx;
    out.right += dx;
    out.top += dy;
    out.bottom += dy;
}

void CDoubleRect::OffsetNegative(CDoubleRect& out, const CDoubleRect& source, double dx, double dy) {
    Offset(out, source, -dx, -dy);
}

// ---- Label points ----------------------------------------------------------

bool GetLabelPoint(const CGeometrySource& geometry, CDoublePoint& out) {
    // The branches fail in different ways: the extent centre returns false for an empty extent,
    // while the line and polygon branches also throw, so a caller must be ready for both.
    switch (geometry.GetKind()) {
    case 1:
        return GetMiddleVertexPoint(geometry, out);
    case 2:
        return GetPolygonLabelPoint(geometry, out);
    default:
        return GetExtentCenterPoint(geometry, out);
    }
}

namespace {

CDoublePoint ReadPoint(const CGeometrySource& geometry, LONG index) {
    CDoublePoint p;
    LONG got = 0;
    if (!geometry.GetPoints(index, &p, 1, got) || got != 1) AfxThrowMemoryException();
    return p;
}

}  // namespace

// Takes the middle by vertex count, not by length. With parts of 4, 6 and 3 points, m is 1, s is 4
// and mid is 4 + 3 = 7, so the result lies halfway between points 6 and 7, on the segment joining
// them. An odd count gives the middle vertex itself.
bool GetMiddleVertexPoint(const CGeometrySource& geometry, CDoublePoint& out) {
    const LONG m = geometry.GetPartCount() / 2;
    long long s = 0;
    for (LONG i = 0; i < m; ++i) {
        LONG c = 0;
        if (!geometry.GetPartPointCount(i, c)) AfxThrowMemoryException();
        s += c;
    }
    LONG n = 0;
    if (!geometry.GetPartPointCount(m, n) || n <= 0 || s + n > INT_MAX) AfxThrowMemoryException();
    const LONG mid = static_cast<LONG>(s) + n / 2;
    if (n % 2 != 0) {
        out = ReadPoint(geometry, mid);
    } else {
        const CDoublePoint a = ReadPoint(geometry, mid - 1), b = ReadPoint(geometry, mid);
        out = {(a.x + b.x) / 2, (a.y + b.y) / 2};
    }
    return true;
}

// The centre of the extent need not lie on or inside the shape.
bool GetExtentCenterPoint(const CGeometrySource& geometry, CDoublePoint& out) {
    CDoubleRect r;
    if (!geometry.GetExtent(r) || r.IsEmpty()) return false;
    out = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    return true;
}

namespace {

// A polygon read for scanning: its points as they are and with x and y
// swapped (vertical lines are scanned as horizontal ones on the swapped
// points), and the point count of each ring.
struct CPolygonScanData {
    std::vector<CDoublePoint> points;
    std::vector<CDoublePoint> swapped;
    std::vector<LONG> ringSizes;

    void Read(const CGeometrySource& geometry) {
        LONG count = 0;
        if (!geometry.GetPointCount(count) || count < 0) AfxThrowPlainException();
        points.resize(static_cast<size_t>(count));
        // Skipped for an empty geometry, because GetPoints refuses index 0 when there are no
        // points and that would be taken for an error.
        if (count > 0) {
            LONG got = 0;
            if (!geometry.GetPoints(0, points.data(), count, got) || got != count) AfxThrowPlainException();
        }
        const LONG parts = geometry.GetPartCount();
        if (parts < 0) AfxThrowPlainException();
        long long total = 0;
        ringSizes.resize(static_cast<size_t>(parts));
        for (LONG i = 0; i < parts; ++i) {
            if (!geometry.GetPartPointCount(i, ringSizes[static_cast<size_t>(i)])) AfxThrowPlainException();
            if (ringSizes[static_cast<size_t>(i)] < 0) AfxThrowPlainException();
            total += ringSizes[static_cast<size_t>(i)];
        }
        if (total > count) AfxThrowPlainException();  // rings would run past the points
        swapped.resize(points.size());
        for (size_t i = 0; i < points.size(); ++i) swapped[i] = {points[i].y, points[i].x};
    }
};

using label_detail::CScanInterval;

// The sign of weight tells in which direction the ring passes the line; Intervals uses nothing but
// that sign and x.
struct CCrossing {
    double x;
    double y;
    int weight;
};

// Crossings of the rings with the line y = c, and the intervals between
// them that lie inside the polygon.
class CScanLineCrossings {
public:
    // weight must not be 0, since its sign carries the direction. Reversing the sign for a whole
    // scan does not change the intervals, because Intervals compares each crossing with the first
    // one.
    CScanLineCrossings(double c, int weight) : m_c(c), m_weight(weight) {}

    void AddRing(const CDoublePoint* p, LONG n) {
        // The direction state belongs to one ring and starts afresh here, while m_crossings
        // collects the crossings of all rings so that outlines and holes are matched together.
        m_lastDir = 0;
        m_startPending = false;
        for (LONG i = 0; i + 1 < n; ++i) AddSegment(p[i], p[i + 1]);
        // A ring stored without its closing point is closed here.
        if (p[0].x != p[n - 1].x || p[0].y != p[n - 1].y) AddSegment(p[n - 1], p[0]);
        // A ring that started on the line settles its first vertex with the
        // direction of its last segment.
        if (m_startPending && m_lastDir == m_startDir) Record(m_startX, m_startDir);
    }

    // Crossings with the sign of the first one raise the depth and the others lower it; an
    // interval runs from depth 0 to 1 and back. An outline crossed at 0 and 10 with a hole running
    // the opposite way at 3 and 5 gives 0 to 3 and 5 to 10. A hole running the same way as its
    // outline would only reach depth 2 and not be cut out.
    void Intervals(std::vector<CScanInterval>& out) {
        // The depth count has meaning only from left to right, so sorting must come first.
        SortByX();
        if (m_crossings.empty()) return;
        const bool firstPositive = m_crossings[0].weight > 0;
        int depth = 0;
        double start = 0;
        for (const CCrossing& k : m_crossings) {
            if ((k.weight > 0) == firstPositive) {
                if (depth == 0) start = k.x;
                ++depth;
            } else {
                if (depth == 1 && start < k.x) out.push_back({start, k.x, m_c});
                --depth;
            }
        }
    }

private:
    void Record(double x, int dir) { m_crossings.push_back({x, m_c, dir * m_weight}); }

    void AddSegment(const CDoublePoint& p, const CDoublePoint& q) {
        const int dir = p.y < q.y ? 1 : (p.y > q.y ? -1 : 0);
        if (dir == 0) return;  // horizontal segments are passed over
        // Only the start of a segment is tested for lying on the line. A segment that ends there
        // records nothing, and the next one that leaves the line decides, so a shared vertex is
        // not counted twice.
        if (p.y == m_c) {
            // Leaving a vertex on the line: it counts once when the ring
            // passes through, nothing when it touches and turns back.
            if (m_lastDir == 0) {
                m_startPending = true;
                m_startDir = dir;
                m_startX = p.x;
            } else if (m_lastDir == dir) {
                Record(p.x, dir);
            }
        } else if ((p.y < m_c && m_c < q.y) || (q.y < m_c && m_c < p.y)) {
            // Linear interpolation: from (0, 0) to (4, 8) the line y = 2 is met at 0 + 2 / 8 * 4 =
            // 1. The strict comparisons above rule out a division by zero.
            Record(p.x + (m_c - p.y) / (q.y - p.y) * (q.x - p.x), dir);
        }
        // Horizontal segments return earlier and leave this value alone, so after a run along the
        // line it still holds the direction in which the ring arrived.
        m_lastDir = dir;
    }

    // Selection sort: each position takes the first crossing of smallest x
    // among those not yet placed.
    void SortByX() {
        for (size_t i = 0; i < m_crossings.size(); ++i) {
            size_t best = i;
            for (size_t j = i + 1; j < m_crossings.size(); ++j)
                if (m_crossings[j].x < m_crossings[best].x) best = j;
            if (best != i) std::swap(m_crossings[i], m_crossings[best]);
        }
    }

    double m_c;
    int m_weight;
    std::vector<CCrossing> m_crossings;
    // 0 means that the current ring has had no segment yet that goes up or down.
    int m_lastDir = 0;
    // Set when the ring leaves the line before any arriving direction is known; AddRing settles
    // that vertex after the last segment.
    bool m_startPending = false;
    int m_startDir = 0;
    double m_startX = 0;
};


// Among equal widths the first interval wins. The result points into the vector, so it is valid
// only while the vector is unchanged; an empty vector gives null.
const CScanInterval* Widest(const std::vector<CScanInterval>& intervals) {
    const CScanInterval* best = nullptr;
    for (const CScanInterval& i : intervals)
        if (!best || i.b - i.a > best->b - best->a) best = &i;
    return best;
}

}  // namespace

void label_detail::ScanLine(const CDoublePoint* points, const LONG* ringSizes, LONG ringCount, double c, int weight,
                            std::vector<CScanInterval>& out) {
    CScanLineCrossings scan(c, weight);
    size_t first = 0;
    for (LONG i = 0; i < ringCount; ++i) {
        // A triangle stored with its closing point has 4 points, so shorter rings are left out.
        // Their points must still be stepped over below, or the later rings would start at the
        // wrong place.
        if (ringSizes[i] > 3) scan.AddRing(points + first, ringSizes[i]);
        first += static_cast<size_t>(ringSizes[i]);
    }
    scan.Intervals(out);
}

// Looks for the crossing of a vertical and a horizontal scan line that is farthest from the ends
// of the two inside intervals it lies on. It returns true whenever it returns; unreadable data and
// an empty extent are thrown.
bool GetPolygonLabelPoint(const CGeometrySource& geometry, CDoublePoint& out) {
    CPolygonScanData data;
    data.Read(geometry);
    CDoubleRect extent;
    if (!geometry.GetExtent(extent) || extent.IsEmpty()) AfxThrowPlainException();

    // 50 lines each way, half a step in from the extent's edges.
    constexpr int kLines = 50;
    // The factor 0.02 is one part in kLines, and the two must change together. An extent from 0 to
    // 100 gives a step of 2 and lines at 1, 3, up to 99, so none runs along the extent's edge.
    const double dx = (extent.right - extent.left) * 0.02;
    const double dy = (extent.top - extent.bottom) * 0.02;

    const LONG rings = static_cast<LONG>(data.ringSizes.size());
    std::vector<CScanInterval> horizontal;  // {x1, x2, y}
    for (int k = 0; k < kLines; ++k)
        label_detail::ScanLine(data.points.data(), data.ringSizes.data(), rings, extent.bottom + dy / 2 + k * dy, 1, horizontal);
    std::vector<CScanInterval> vertical;  // {y1, y2, x}
    // On the swapped points the line y = c is the line x = c of the polygon, so a and b of these
    // intervals are y values and c is x.
    for (int k = 0; k < kLines; ++k)
        label_detail::ScanLine(data.swapped.data(), data.ringSizes.data(), rings, extent.left + dx / 2 + k * dx, -1, vertical);

    double bestDepth = 0;
    CDoublePoint best;
    for (const CScanInterval& v : vertical) {
        double vDepth = 0;
        const CScanInterval* vBest = nullptr;
        for (const CScanInterval& h : horizontal) {
            // The two lines must cross strictly inside both intervals, which also makes every
            // depth computed below positive.
            if (!(h.a < v.c && v.c < h.b && v.a < h.c && h.c < v.b)) continue;
            // The depth is the distance to the nearest of the four interval ends. A horizontal
            // interval 0 to 10 at y = 4 and a vertical one 1 to 9 at x = 3 give the smallest of 3,
            // 7, 3 and 5, which is 3.
            const double depth = std::min({v.c - h.a, h.b - v.c, h.c - v.a, v.b - h.c});
            if (depth > vDepth) {
                vDepth = depth;
                vBest = &h;
            }
        }
        // The comparison is strict, so among equally deep crossings the one found first is kept
        // and the result does not vary between runs.
        if (vBest && vDepth > bestDepth) {
            bestDepth = vDepth;
            best = {v.c, vBest->c};
        }
    }
    if (bestDepth > 0) {
        out = best;
        return true;
    }

    // Too thin for the grid: the middle of the widest inside interval still
    // lies inside the polygon.
    if (const CScanInterval* h = Widest(horizontal)) {
        out = {(h->a + h->b) / 2, h->c};
        return true;
    }
    if (const CScanInterval* v = Widest(vertical)) {
        out = {v->c, (v->a + v->b) / 2};
        return true;
    }
    // Reached when no scan line found an inside interval, for example when every ring has 3 points
    // or fewer and ScanLine skips them all. This point may lie outside the polygon.
    out = {(extent.left + extent.right) / 2, (extent.top + extent.bottom) / 2};
    return true;
}
