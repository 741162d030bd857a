#include "engine/core/geometry/Rectangles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/core/geometry/Geometry.h"
#include "platform/mfc/exceptions.h"

namespace {

using Ring = std::vector<CDoublePoint>;

// A geometry of the given kind from rings (or line parts) of points.
void Fill(CPolyGeometry& g, LONG kind, std::initializer_list<Ring> parts) {
    std::vector<CDoublePoint> all;
    for (const Ring& r : parts) all.insert(all.end(), r.begin(), r.end());
    g.SetKind(kind);
    g.SetPointCount(static_cast<LONG>(all.size()));
    if (!all.empty()) g.SetPoints(0, all.data(), static_cast<LONG>(all.size()));
    g.SetPartCount(static_cast<LONG>(parts.size()));
    LONG i = 0;
    for (const Ring& r : parts) g.SetPartPointCount(i++, static_cast<LONG>(r.size()));
}

// Even-odd point-in-polygon over closed rings.
bool Inside(std::initializer_list<Ring> rings, CDoublePoint p) {
    bool in = false;
    for (const Ring& r : rings)
        for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
            if ((r[i].y > p.y) != (r[j].y > p.y) &&
                p.x < (r[j].x - r[i].x) * (p.y - r[i].y) / (r[j].y - r[i].y) + r[i].x)
                in = !in;
    return in;
}

TEST(DoubleRectTest, IntersectionAndContainment) {
    const CDoubleRect a(0, 10, 10, 0), b(20, 30, 30, 20), c(5, 15, 15, 5);
    CDoubleRect r = a;
    r.Intersect(b);
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_FALSE(CDoubleRect::Intersects(a, b));
    EXPECT_TRUE(CDoubleRect::Intersects(a, c));
    r = a;
    r.Intersect(c);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(r.bottom, 5);
    // Touching edges share a degenerate, non-empty rectangle.
    EXPECT_TRUE(CDoubleRect::Intersects(a, CDoubleRect(10, 10, 20, 0)));

    const CDoubleRect empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(a.Contains(empty));
    EXPECT_TRUE(empty.Contains(empty));
    EXPECT_TRUE(empty.Contains(CDoubleRect(3, 1, 2, 4)));
    EXPECT_TRUE(a.Contains(a));
    EXPECT_FALSE(a.Contains(c));
    EXPECT_FALSE(empty.Contains(a));
}

TEST(DoubleRectTest, GrowthByPoints) {
    CDoubleRect r;
    r.UnionPoints(nullptr, 0);
    EXPECT_TRUE(r.IsEmpty());
    r.UnionPoint(3, 4);
    EXPECT_TRUE(r.IsDegenerate());
    EXPECT_FALSE(r.IsEmpty());
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.top, 4);

    CDoubleRect s;
    const CDoublePoint pts[] = {{1, 5}, {-2, 7}, {4, -1}};
    s.UnionPoints(pts, 3);
    EXPECT_EQ(s.left, -2);
    EXPECT_EQ(s.top, 7);
    EXPECT_EQ(s.right, 4);
    EXPECT_EQ(s.bottom, -1);
    EXPECT_FALSE(s.IsDegenerate());
}

TEST(DoubleRectTest, Offsets) {
    const CDoubleRect a(0, 10, 10, 0), empty;
    CDoubleRect out;
    CDoubleRect::Offset(out, a, 2, -3);
    EXPECT_EQ(out.left, 2);
    EXPECT_EQ(out.top, 7);
    EXPECT_EQ(out.right, 12);
    EXPECT_EQ(out.bottom, -3);
    CDoubleRect::OffsetNegative(out, a, 2, -3);
    EXPECT_EQ(out.left, -2);
    EXPECT_EQ(out.top, 13);
    CDoubleRect::Offset(out, empty, 5, 5);
    EXPECT_EQ(out.left, empty.left);
    EXPECT_EQ(out.bottom, empty.bottom);
}

TEST(LabelPointTest, MiddleVertexOfLines) {
    struct Case {
        std::initializer_list<Ring> parts;
        CDoublePoint expected;
    } cases[] = {
        {{{{0, 0}, {1, 1}, {2, 4}, {3, 9}, {4, 16}}}, {2, 4}},              // odd: the third point
        {{{{0, 0}, {1, 1}, {2, 4}, {3, 9}}}, {1.5, 2.5}},                   // even: between 2nd and 3rd
        {{{{0, 0}, {9, 9}}, {{10, 0}, {11, 1}, {12, 2}}}, {11, 1}},         // part 1 of 2
        {{{{0, 0}, {1, 1}}, {{5, 5}, {6, 6}}, {{9, 9}, {8, 8}}}, {5.5, 5.5}},  // part 1 of 3
    };
    for (const Case& c : cases) {
        CPolyGeometry g;
        Fill(g, 1, c.parts);
        CDoublePoint p;
        ASSERT_TRUE(GetLabelPoint(g, p));
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
}

TEST(LabelPointTest, ShortfallsRaise) {
    CPolyGeometry line;  // a line without parts
    CDoublePoint p{1, 2};
    try {
        GetLabelPoint(line, p);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        EXPECT_NE(dynamic_cast<CMemoryException*>(e), nullptr);
        e->Delete();
    }
    CPolyGeometry polygon;  // a ring declared larger than the points
    Fill(polygon, 2, {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}});
    polygon.SetPartPointCount(0, 5);
    try {
        GetLabelPoint(polygon, p);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        EXPECT_EQ(e, AfxGetPlainException());
        e->Delete();
    }
    EXPECT_EQ(p.x, 1);
    EXPECT_FALSE(GetExtentCenterPoint(CPolyGeometry(), p));
}

const Ring kSquare = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
const Ring kL = {{0, 0}, {10, 0}, {10, 2}, {2, 2}, {2, 10}, {0, 10}, {0, 0}};

TEST(LabelPointTest, PolygonPointsLieInside) {
    CPolyGeometry square;
    Fill(square, 2, {kSquare});
    CDoublePoint p;
    ASSERT_TRUE(GetLabelPoint(square, p));
    EXPECT_NEAR(p.x, 5, 0.2);  // one scan step
    EXPECT_NEAR(p.y, 5, 0.2);

    CPolyGeometry l;
    Fill(l, 2, {kL});
    ASSERT_TRUE(GetLabelPoint(l, p));
    EXPECT_TRUE(Inside({kL}, p)) << p.x << "," << p.y;
    EXPECT_TRUE(p.x < 2 || p.y < 2);
}

TEST(LabelPointTest, HoleRunningOppositeIsAvoided) {
    // Outer ring clockwise, hole counter-clockwise, covering most of it.
    const Ring outer = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    const Ring hole = {{1, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}};
    CPolyGeometry g;
    Fill(g, 2, {outer, hole});
    CDoublePoint p;
    ASSERT_TRUE(GetLabelPoint(g, p));
    EXPECT_TRUE(Inside({outer, hole}, p)) << p.x << "," << p.y;
    EXPECT_FALSE(p.x > 1 && p.x < 9 && p.y > 1 && p.y < 9);
}

std::vector<label_detail::CScanInterval> Scan(const Ring& ring, double c) {
    std::vector<label_detail::CScanInterval> out;
    const LONG size = static_cast<LONG>(ring.size());
    label_detail::ScanLine(ring.data(), &size, 1, c, 1, out);
    return out;
}

TEST(LabelPointTest, VerticesOnAScanLine) {
    struct Case {
        const char* name;
        Ring ring;
        std::vector<std::pair<double, double>> intervals;
    } cases[] = {
        // The notch's tip touches the line and turns back: no split.
        {"touch", {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {6, 0}, {5, 5}, {4, 0}, {0, 0}}, {{0, 10}}},
        // The ring passes through vertices on the line, the first point
        // among them (settled by the last segment).
        {"through", {{3, 5}, {5, 0}, {7, 5}, {5, 10}, {3, 5}}, {{3, 7}}},
        // A horizontal run on the line, then onwards in the same direction:
        // one crossing, where the run is left.
        {"step", {{0, 0}, {10, 0}, {10, 5}, {6, 5}, {4, 5}, {4, 10}, {0, 10}, {0, 0}}, {{0, 4}}},
        // A horizontal run on the line, then back: a plateau touching it.
        {"plateau", {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {7, 0}, {6, 5}, {4, 5}, {3, 0}, {0, 0}}, {{0, 10}}},
        // Two disjoint inside stretches.
        {"u", {{0, 0}, {10, 0}, {10, 10}, {7, 10}, {7, 2}, {3, 2}, {3, 10}, {0, 10}, {0, 0}}, {{0, 3}, {7, 10}}},
        // Touching at a corner of the extent's edge: nothing inside.
        {"apex", {{0, 0}, {10, 0}, {5, 5}, {0, 0}, {0, 0}}, {}},
    };
    for (const Case& k : cases) {
        const auto got = Scan(k.ring, 5);
        ASSERT_EQ(got.size(), k.intervals.size()) << k.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got[i].a, k.intervals[i].first) << k.name;
            EXPECT_DOUBLE_EQ(got[i].b, k.intervals[i].second) << k.name;
        }
    }
}

TEST(LabelPointTest, DiamondWithVerticesOnTheMiddleLine) {
    // Line 25 of the 50 horizontal lines passes exactly through the left and
    // right vertices; it holds the deepest crossing.
    const double dy = 10 * 0.02, dx = 4 * 0.02;
    const double y25 = 0 + dy / 2 + 25 * dy, x24 = 3 + dx / 2 + 24 * dx;
    const Ring diamond = {{3, y25}, {5, 0}, {7, y25}, {5, 10}, {3, y25}};
    CPolyGeometry d;
    Fill(d, 2, {diamond});
    CDoublePoint p;
    ASSERT_TRUE(GetLabelPoint(d, p));
    EXPECT_EQ(p.y, y25);
    EXPECT_EQ(p.x, x24);
}

TEST(LabelPointTest, ThinPolygonGetsADefinedInteriorPoint) {
    // An L of two arms thinner than the first scan line's offset (0.1): the
    // horizontal lines cross only the upright arm, the vertical lines only
    // the foot, so no pair of intervals crosses; the result is still a
    // point inside (the middle of the first widest horizontal interval).
    const Ring thinL = {{0, 0}, {10, 0}, {10, 0.05}, {0.05, 0.05}, {0.05, 10}, {0, 10}, {0, 0}};
    CPolyGeometry g;
    Fill(g, 2, {thinL});
    CDoublePoint p{NAN, NAN};
    ASSERT_TRUE(g.GetLabelPoint(p));
    EXPECT_TRUE(Inside({thinL}, p)) << p.x << "," << p.y;
    EXPECT_DOUBLE_EQ(p.x, 0.025);
    EXPECT_DOUBLE_EQ(p.y, 0.1);

    // Rings of 3 points or fewer are skipped: no interval at all, the
    // extent centre.
    CPolyGeometry tri;
    Fill(tri, 2, {{{0, 0}, {4, 0}, {0, 2}}});
    ASSERT_TRUE(GetLabelPoint(tri, p));
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(p.y, 1);
}

TEST(LabelPointTest, UnclosedRingIsClosed) {
    const Ring open = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    CPolyGeometry g;
    Fill(g, 2, {open});
    CDoublePoint p;
    ASSERT_TRUE(GetLabelPoint(g, p));
    EXPECT_NEAR(p.x, 5, 0.2);
    EXPECT_NEAR(p.y, 5, 0.2);
}

}  // namespace
