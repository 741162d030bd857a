// The planar predicates against GEOS on the same geometries, and the worked
// examples of the shape record and the regions.
#include <geos_c.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "engine/coordsys/geometry/PlanarTests.h"
#include "engine/coordsys/geometry/Regions.h"
#include "engine/coordsys/geometry/ShapeRecord.h"

namespace coordsys {
namespace {

// Owns one GEOS context for the length of a test and asks it predicates on WKT text. The context
// must outlive every geometry read through it, which holds because Ask destroys both of its
// geometries before returning.
struct Geos {
    GEOSContextHandle_t h = GEOS_init_r();
    ~Geos() { GEOS_finish_r(h); }
    // The caller owns the returned geometry and must destroy it with the same context; the reader
    // is only needed for the parse.
    GEOSGeometry* Read(const std::string& wkt) const {
        GEOSWKTReader* r = GEOSWKTReader_create_r(h);
        GEOSGeometry* g = GEOSWKTReader_read_r(h, r, wkt.c_str());
        GEOSWKTReader_destroy_r(h, r);
        return g;
    }
    // pred: 'i' intersects, 'c' covers, 'C' contains.
    bool Ask(char pred, const std::string& a, const std::string& b) const {
        GEOSGeometry* ga = Read(a);
        GEOSGeometry* gb = Read(b);
        char r = pred == 'i' ? GEOSIntersects_r(h, ga, gb) : pred == 'c' ? GEOSCovers_r(h, ga, gb) : GEOSContains_r(h, ga, gb);
        GEOSGeom_destroy_r(h, ga);
        GEOSGeom_destroy_r(h, gb);
        // GEOS answers 1 for true, 0 for false and 2 for an exception, so an error counts as false
        // here.
        return r == 1;
    }
};

// Writes the points as WKT. A polygon gets a second pair of parentheses for its single ring, and
// GEOS needs that ring closed, so pts must repeat its first point at the end.
std::string Wkt(const char* kind, const std::vector<Point>& pts) {
    std::string s = std::string(kind) + (std::string(kind) == "POLYGON" ? "((" : "(");
    for (size_t i = 0; i < pts.size(); ++i) {
        char buf[96];
        // Seventeen significant digits carry a double through text unchanged, so GEOS sees the
        // same coordinates. Two numbers of at most 24 characters with their separators fit well
        // within 96.
        std::snprintf(buf, sizeof buf, "%s%.17g %.17g", i ? ", " : "", pts[i].x, pts[i].y);
        s += buf;
    }
    return s + (std::string(kind) == "POLYGON" ? "))" : ")");
}

std::string PointWkt(const Point& p) { return Wkt("POINT", {p}); }

TEST(PlanarTests, PointInRingAgreesWithGeos) {
    const Geos geos;
    const std::vector<std::vector<Point>> rings = {
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}},                        // unit square
        {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}, {0, 0}},                 // concave, a vertex at y = 1
        {{0, 0}, {2, 2}, {4, 0}, {4, 3}, {0, 3}, {0, 0}},                 // a spike touching y = 2
        {{-1e15, -1e15}, {1e15, -1e15}, {1e15, 1e15}, {-1e15, 1e15}, {-1e15, -1e15}},  // huge
        {{0, 0}, {3, 0}, {3, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}, {0, 0}},  // flat runs on test lines
    };
    const std::vector<Point> probes = {{0.5, 0.5}, {1, 0.5}, {0.5, 0}, {2, 2}, {3, 1}, {1, 1}, {-1, 0.5},
                                       {5, 1},     {2, 1},   {1.5, 1}, {0, 0}, {3.5, 2}, {1e14, -1e14}, {2.5, 1}};
    for (const auto& ring : rings) {
        const std::string poly = Wkt("POLYGON", ring);
        for (const Point& p : probes) {
            const int n = static_cast<int>(ring.size());
            const std::string where = poly + " " + PointWkt(p);
            // Covers counts the boundary as inside and contains does not, for a point; so the
            // first pairs with kBoundaryInside and the second with flags of 0.
            EXPECT_EQ(PointInRing(kBoundaryInside, ring.data(), n, p), geos.Ask('c', poly, PointWkt(p))) << where;
            EXPECT_EQ(PointInRing(0, ring.data(), n, p), geos.Ask('C', poly, PointWkt(p))) << where;
            // These rings go round their area once, so the even-odd and winding rules must agree.
            EXPECT_EQ(PointInRing(kEvenOdd | kBoundaryInside, ring.data(), n, p), geos.Ask('c', poly, PointWkt(p)))
                << where;
            // An open ring answers as its closed form.
            EXPECT_EQ(PointInRing(kBoundaryInside, ring.data(), n - 1, p), geos.Ask('c', poly, PointWkt(p))) << where;
        }
    }
}

TEST(PlanarTests, WindingAndEvenOddDifferOnADoubledRing) {
    // The unit square walked twice. Its middle has winding number 2, which is not zero and so
    // inside, but a ray from it crosses two edges, an even count and so outside.
    const Point twice[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    EXPECT_TRUE(PointInRing(0, twice, 9, {0.5, 0.5}));
    EXPECT_FALSE(PointInRing(kEvenOdd, twice, 9, {0.5, 0.5}));
    // A ring of no points contains nothing, while a ring of one point contains that point even
    // without the boundary flag.
    EXPECT_FALSE(PointInRing(0, twice, 0, {0, 0}));
    EXPECT_TRUE(PointInRing(0, twice, 1, {0, 0}));
}

TEST(PlanarTests, SegmentsAgreeWithGeos) {
    const Geos geos;
    struct Case {
        Point a, b, c, d;
    };
    const Case cases[] = {
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}},    // collinear overlap
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}},    // collinear apart
        {{0, 0}, {1, 0}, {1, 0}, {3, 0}},    // collinear touching
        {{0, 0}, {1, 1}, {1, 1}, {2, 0}},    // shared endpoint
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}},    // crossing
        {{0, 0}, {2, 2}, {3, 0}, {3, 5}},    // apart
        {{0, 0}, {0, 2}, {0, 1}, {0, 5}},    // vertical collinear
        {{0, 0}, {4, 0}, {2, 0}, {2, 3}},    // T junction
        {{1, 1}, {1, 1}, {0, 0}, {2, 2}},    // a point on the other
        {{1, 1}, {1, 1}, {1, 1}, {1, 1}},    // equal points
        {{0, 0}, {1e12, 1}, {0, 1}, {1e12, 0}},  // nearly parallel, huge
        {{0, 0}, {3, 3}, {1, 0}, {4, 3}},    // parallel apart
    };
    for (const Case& c : cases) {
        // A segment with equal ends is passed to GEOS as a point, because a line string of zero
        // length is not valid geometry.
        const std::string s1 = c.a.x == c.b.x && c.a.y == c.b.y ? PointWkt(c.a) : Wkt("LINESTRING", {c.a, c.b});
        const std::string s2 = c.c.x == c.d.x && c.c.y == c.d.y ? PointWkt(c.c) : Wkt("LINESTRING", {c.c, c.d});
        Point at{};
        const bool hit = SegmentsIntersect(c.a, c.b, c.c, c.d, &at);
        EXPECT_EQ(hit, geos.Ask('i', s1, s2)) << s1 << " " << s2;
        if (hit) {
            // The reported point is checked against the first segment only. The nearly parallel
            // pair meets at x = 5e11, where rounding can leave the point slightly off the line, so
            // large coordinates are exempt.
            EXPECT_TRUE(geos.Ask('i', s1, PointWkt(at)) || std::abs(at.x) > 1e6) << s1 << " reported point";
        }
    }
    Point where{};
    // The segments meet only in their shared endpoint, so the reported point must be exactly (1,
    // 1).
    ASSERT_TRUE(SegmentsIntersect({0, 0}, {1, 1}, {1, 1}, {2, 0}, &where));
    EXPECT_EQ(where.x, 1);
    EXPECT_EQ(where.y, 1);
}

TEST(PlanarTests, RingsCoverAndIntersectAsGeosSays) {
    const Geos geos;
    const std::vector<Point> square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
    const std::vector<std::vector<Point>> others = {
        {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}},  // inside
        {{3, 3}, {5, 3}, {5, 5}, {3, 5}, {3, 3}},  // crossing
        {{4, 0}, {6, 0}, {6, 2}, {4, 2}, {4, 0}},  // touching along an edge
        {{5, 5}, {6, 5}, {6, 6}, {5, 6}, {5, 5}},  // apart
        {{-1, -1}, {5, -1}, {5, 5}, {-1, 5}, {-1, -1}},  // around
    };
    const CRingTester tester(0);
    for (const auto& o : others) {
        const std::string a = Wkt("POLYGON", square), b = Wkt("POLYGON", o);
        // The counts include the closing point. The surrounding ring has no edge crossing the
        // square, so edge tests alone would miss that they intersect; the ring sharing an edge
        // intersects but is not covered.
        EXPECT_EQ(tester.Intersects(square.data(), 5, o.data(), 5), geos.Ask('i', a, b)) << b;
        EXPECT_EQ(tester.Covers(square.data(), 5, o.data(), 5), geos.Ask('c', a, b)) << b;
    }
}

TEST(PlanarTests, NearestPoints) {
    Point n{};
    // The foot of the perpendicular would be at x = 5, beyond the segment, so the end (2, 0) is
    // nearest: the square root of 3 * 3 + 1 * 1.
    EXPECT_DOUBLE_EQ(NearestPointOnSegment({0, 0}, {2, 0}, {5, 1}, &n), std::sqrt(10.0));
    EXPECT_EQ(n.x, 2);
    EXPECT_EQ(n.y, 0);
    EXPECT_DOUBLE_EQ(NearestPointOnSegment({0, 0}, {0, 4}, {3, 1}, &n), 3);
    EXPECT_EQ(n.y, 1);
    // A segment of zero length acts as a point, 3 and 4 away on the axes, hence 5. The output
    // point may be null.
    EXPECT_DOUBLE_EQ(NearestPointOnSegment({1, 1}, {1, 1}, {4, 5}, nullptr), 5);
    const Point line[] = {{0, 0}, {10, 0}, {10, 10}};
    double fraction = -1, distance = -1;
    // The nearest point is (10, 5) on the second edge. It lies 10 + 5 = 15 along a line of length
    // 20, which gives the fraction 0.75.
    ASSERT_TRUE(NearestPointOnPolyline({12, 5}, line, 3, &n, &fraction, &distance));
    EXPECT_DOUBLE_EQ(distance, 2);
    EXPECT_DOUBLE_EQ(fraction, 0.75);
    // A single point makes no segment, so there is nothing to measure to.
    EXPECT_FALSE(NearestPointOnPolyline({0, 0}, line, 1, &n, &fraction, &distance));
}

TEST(ShapeRecord, BufferAndExtents) {
    CShapeRecord small(3, 1, false, 0, 2);
    EXPECT_TRUE(small.UsesInlineBuffer());
    CShapeRecord line(3, 1, false, 2, 2);
    EXPECT_FALSE(line.UsesInlineBuffer());
    // 36 bytes fit one four-byte part start and two points of two eight-byte coordinates: 4 + 2 *
    // 16.
    EXPECT_EQ(line.capacity, 36);
    EXPECT_EQ(line.shapeId, -1);
    EXPECT_EQ(line.partStarts[0], 0);
    line.x[1] = 5;
    line.y[1] = 6;
    line.Setup(1, false, 1, 2);  // fewer points keep the block
    EXPECT_EQ(line.capacity, 36);
    EXPECT_EQ(line.z, nullptr);
    CShapeRecord all(13, 2, true, 3, 4);
    EXPECT_NE(all.partTypes, nullptr);
    EXPECT_NE(all.z, nullptr);
    // x holds doubles, so it must start on an eight-byte boundary even when the record also
    // carries part starts and part types.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(all.x) % 8, 0u);

    line.ResetExtent({0});
    EXPECT_EQ(line.GetExtent().kind, 0);
    // With kind 0 the minimum starts at the largest double, so the first real coordinate compared
    // with it is smaller.
    EXPECT_EQ(line.xmin, DBL_MAX);
    line.ResetExtent({2, 1, 2, 3, 4});
    const SShapeExtent e = line.GetExtent();
    EXPECT_EQ(e.kind, 2);
    EXPECT_EQ(e.xmin, 1);
    EXPECT_EQ(e.ymax, 4);
    EXPECT_EQ(line.zmin, -DBL_MAX);
    all.ResetExtent({2, 1, 2, 3, 4});
    // The same plane box gives kind -1 on a record that has z, while kind 1 is read back as it was
    // set.
    EXPECT_EQ(all.GetExtent().kind, -1);
    all.ResetExtent({1});
    EXPECT_EQ(all.GetExtent().kind, 1);
}

// A shape from parts of points, read in chunks of two.
class ArrayShape : public CShapeSourceI {
public:
    ArrayShape(int kind, std::vector<std::vector<Point>> parts) : m_kind(kind), m_parts(std::move(parts)) {}
    int GetKind() override { return m_kind; }
    bool GetBounds(CDoubleRect& out) override {
        for (auto& p : m_parts) out.UnionPoints(p.data(), static_cast<LONG>(p.size()));
        return true;
    }
    bool GetFirstPoint(CDoublePoint& out) override {
        out = m_parts[0][0];
        return true;
    }
    int GetPartCount() override { return static_cast<int>(m_parts.size()); }
    bool GetPartSize(int i, int& n) override {
        n = static_cast<int>(m_parts[i].size());
        return true;
    }
    bool GetPointCount(int& n) override {
        n = 0;
        for (auto& p : m_parts) n += static_cast<int>(p.size());
        return true;
    }
    // A small limit makes a caller that respects it read in pieces: a ring of five points takes
    // reads of 2, 2 and 1, and an edge can span two of them.
    int GetMaxPointsPerRead() override { return 2; }
    // The start index runs over all parts together, so one read can cross from a part into the
    // next. A start past the end still returns true, with read left at 0.
    bool GetPoints(int start, CDoublePoint* out, int count, int& read) override {
        std::vector<Point> all;
        for (auto& p : m_parts) all.insert(all.end(), p.begin(), p.end());
        read = 0;
        for (int i = start; i < static_cast<int>(all.size()) && read < count; ++i) out[read++] = all[i];
        return true;
    }

private:
    int m_kind;
    std::vector<std::vector<Point>> m_parts;
};

TEST(Regions, WorkedExamples) {
    // A region without a rectangle intersects nothing, yet it contains the empty default
    // rectangle.
    CBoxRegion unset;
    EXPECT_FALSE(unset.IntersectsRect(CDoubleRect(0, 10, 10, 0)));
    EXPECT_TRUE(unset.ContainsRect(CDoubleRect()));
    EXPECT_FALSE(unset.ContainsRect(CDoubleRect(0, 1, 1, 0)));

    CPolygonRegion square;
    const Point sq[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // The four points are given open; the region adds the closing one, which makes five.
    square.SetPoints(sq, 4);
    EXPECT_EQ(square.Points().size(), 5u);
    // (0.5, 1) lies on the top edge: inside for the plain test, outside for the strict one.
    EXPECT_TRUE(square.ContainsPoint({0.5, 1}));
    EXPECT_FALSE(square.ContainsPointStrict({0.5, 1}));

    // A ring around a box, no vertex inside it and no edge crossing it.
    CBoxRegion box;
    // The rectangle's arguments run left, top, right, bottom, so this is the square from 4 to 6 on
    // both axes.
    box.SetRect(CDoubleRect(4, 6, 6, 4));
    ArrayShape around(CShapeSourceI::kPolygon, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}});
    EXPECT_TRUE(box.IntersectsShape(around));
    ArrayShape withHole(CShapeSourceI::kPolygon,
                        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {{2, 2}, {8, 2}, {8, 8}, {2, 8}, {2, 2}}});
    // The second ring is a hole from 2 to 8, and the box from 4 to 6 lies wholly in it, so it
    // touches nothing of the shape.
    EXPECT_FALSE(box.IntersectsShape(withHole));
    ArrayShape inner(CShapeSourceI::kPolyline, {{{4.5, 5}, {5.5, 5}}});
    EXPECT_TRUE(box.CoversShape(inner));

    CPolylineRegion path;
    const Point pts[] = {{0, 0}, {10, 0}};
    path.SetPoints(pts, 2);
    ArrayShape onLine(CShapeSourceI::kPoints, {{{1, 0}, {2, 0}, {9, 0}}});
    EXPECT_TRUE(path.CoversShape(onLine));
    ArrayShape segment(CShapeSourceI::kPolyline, {{{1, 0}, {2, 0}}});
    // The segment lies on the path, but only points can be covered by a path; a polyline is at
    // most intersected.
    EXPECT_FALSE(path.CoversShape(segment));
    EXPECT_TRUE(path.IntersectsShape(segment));
}

}  // namespace
}  // namespace coordsys
