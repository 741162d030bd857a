/*
 * Checks point-and-part geometries, integer polylines and a small table of ellipsoids through
 * their public calls. A geometry is built in steps: the point count is set before points are
 * stored, and the part count before a part is given its size. Reads report a bad index by
 * returning false, while the polygon geometry's setters throw MFC exceptions, which one helper
 * catches and releases. The polyline instead takes its whole geometry in one call that succeeds or
 * leaves the old one. Reference counts are followed through handles as they are copied and reset.
 */
#include "engine/core/geometry/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/mfc/exceptions.h"

namespace {

// The y value follows the index and not x: Line(4, 10) gives (10,0), (11,2), (12,4), (13,6).
std::vector<CDoublePoint> Line(int n, double x0 = 0) {
    std::vector<CDoublePoint> p;
    for (int i = 0; i < n; ++i) p.push_back({x0 + i, 2.0 * i});
    return p;
}

// MFC exceptions are thrown as pointers, so they are caught by pointer and released with Delete.
// The flag is checked after the block because a call that throws nothing would otherwise pass
// unnoticed.
template <class F>
void ExpectThrows(F&& f, bool (*isKind)(CException*)) {
    bool thrown = false;
    try {
        f();
    } catch (CException* e) {
        thrown = true;
        EXPECT_TRUE(isKind(e));
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}

bool IsMemory(CException* e) { return dynamic_cast<CMemoryException*>(e) != nullptr; }
bool IsNotSupported(CException* e) { return dynamic_cast<CNotSupportedException*>(e) != nullptr; }

TEST(PolyGeometryTest, ConstructionAndSinglePart) {
    CPolyGeometry g;
    EXPECT_EQ(g.GetKind(), 1);
    EXPECT_EQ(g.GetPartCount(), 0);  // multi-part without entries
    // Starting from -1 proves that the call itself writes the 0.
    LONG n = -1;
    EXPECT_TRUE(g.GetPointCount(n));
    EXPECT_EQ(n, 0);
    CDoubleRect r;
    EXPECT_TRUE(g.GetExtent(r));
    EXPECT_TRUE(r.IsEmpty());

    g.SetPartCount(1);
    EXPECT_EQ(g.GetPartCount(), 1);
    g.SetPartPointCount(0, 5);
    EXPECT_TRUE(g.GetPartPointCount(0, n));
    EXPECT_EQ(n, 5);
    // With one part, index 1 is past the end: the getter answers false, but the setter below
    // raises a memory exception.
    EXPECT_FALSE(g.GetPartPointCount(1, n));
    ExpectThrows([&] { g.SetPartPointCount(1, 2); }, IsMemory);
}

TEST(PolyGeometryTest, JoinedLinesKeepTheirOwnPartCounts) {
    const auto a = Line(3), b = Line(4, 10);
    CPolyGeometry g;
    g.SetPointCount(7);
    // The result matches a size in bytes: 3 points of two doubles are 48, and 4 points are 64.
    EXPECT_EQ(g.SetPoints(0, a.data(), 3), 48);
    EXPECT_EQ(g.SetPoints(3, b.data(), 4), 64);
    g.SetPartCount(2);
    // Part 0 gets its 3 points through SetPartStart and part 1 its 4 through SetPartPointCount;
    // together they cover the 7 points stored above.
    g.SetPartStart(0, 3);
    g.SetPartPointCount(1, 4);

    LONG n = 0;
    ASSERT_TRUE(g.GetPartPointCount(0, n));
    EXPECT_EQ(n, 3);
    ASSERT_TRUE(g.GetPartPointCount(1, n));
    EXPECT_EQ(n, 4);
    CDoublePoint out[8];
    // Eight points are asked for, but from index 3 only 4 of the 7 remain, so the request is cut
    // short and n reports 4.
    ASSERT_TRUE(g.GetPoints(3, out, 8, n));
    EXPECT_EQ(n, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i].x, b[i].x) << i;
    // Index 5 of the joined array is the third point of b, since b starts at index 3.
    ASSERT_TRUE(g.GetPoints(5, out, 1, n));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(out[0].x, b[2].x);
    // A start equal to the point count fails like a negative one; it does not succeed with zero
    // points.
    EXPECT_FALSE(g.GetPoints(7, out, 1, n));
    EXPECT_FALSE(g.GetPoints(-1, out, 1, n));
}

TEST(PolyGeometryTest, SetterErrors) {
    CPolyGeometry g;
    const auto p = Line(3);
    // The kind of exception depends on the mistake: negative counts and part indexes past the end
    // raise a memory exception, while bad point ranges and an empty part raise a not-supported
    // one.
    ExpectThrows([&] { g.SetPointCount(-1); }, IsMemory);
    ExpectThrows([&] { g.SetPartCount(-1); }, IsMemory);
    g.SetPointCount(3);
    ExpectThrows([&] { g.SetPoints(3, p.data(), 1); }, IsNotSupported);
    // The start is valid here, but 1 + 3 runs past the 3 points, so the end of the range is
    // checked too.
    ExpectThrows([&] { g.SetPoints(1, p.data(), 3); }, IsNotSupported);
    ExpectThrows([&] { g.SetPoints(-1, p.data(), 1); }, IsNotSupported);
    g.SetPartCount(2);
    ExpectThrows([&] { g.SetPartPointCount(0, 0); }, IsNotSupported);
    ExpectThrows([&] { g.SetPartPointCount(2, 1); }, IsMemory);
}

TEST(PolyGeometryTest, SettersDropTheCachedExtentAndLabel) {
    CPolyGeometry g;
    auto p = Line(5);
    g.SetPointCount(5);
    g.SetPoints(0, p.data(), 5);
    g.SetPartCount(1);
    g.SetPartPointCount(0, 5);
    CDoubleRect r;
    ASSERT_TRUE(g.GetExtent(r));
    // The points run from (0,0) to (4,8), and the label of this line is its middle vertex, (2,4).
    EXPECT_EQ(r.right, 4);
    EXPECT_EQ(r.top, 8);
    CDoublePoint label;
    ASSERT_TRUE(g.GetLabelPoint(label));
    EXPECT_EQ(label.x, 2);
    EXPECT_EQ(label.y, 4);

    // Replacing (4,8) must also shrink the extent: top drops to 6, the y of point 3, which merely
    // widening the old rectangle would miss.
    p[4] = {40, -3};
    g.SetPoints(4, &p[4], 1);
    ASSERT_TRUE(g.GetExtent(r));
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.bottom, -3);
    EXPECT_EQ(r.top, 6);

    g.SetKind(3);  // neither line nor polygon: the extent centre
    ASSERT_TRUE(g.GetLabelPoint(label));
    // The centre of x 0 to 40 and y -3 to 6 is (20, 1.5), not the (2,4) returned before.
    EXPECT_EQ(label.x, 20);
    EXPECT_EQ(label.y, 1.5);
}

TEST(PolyGeometryTest, LabelPointOfAnUnreadableLineFailsAndIsNotCached) {
    CPolyGeometry g;  // parts declared, no points behind them
    g.SetPartCount(1);
    g.SetPartPointCount(0, 3);
    // The 7s show that a failed call leaves the output alone.
    CDoublePoint label{7, 7};
    EXPECT_FALSE(g.GetLabelPoint(label));
    EXPECT_EQ(label.x, 7);
    const auto p = Line(3);
    // Supplying the points is enough for the next call to succeed, as the part set earlier still
    // stands. The middle of three points has x = 1.
    g.SetPointCount(3);
    g.SetPoints(0, p.data(), 3);
    ASSERT_TRUE(g.GetLabelPoint(label));
    EXPECT_EQ(label.x, 1);
}

TEST(PolyGeometryTest, CountedFormLivesAsLongAsItsHandles) {
    CMyUnkPtr<CGeometrySource> h;
    // The handle owns the one reference; the raw pointer returned adds none, so g must not be used
    // after the handle is reset.
    CCountedPolyGeometry* g = CreateCounted<CCountedPolyGeometry>(h);
    g->SetKind(2);
    EXPECT_EQ(h.Get()->GetCount(), 1);
    {
        CMyUnkPtr<CGeometrySource> copy = h;
        EXPECT_EQ(h.Get()->GetCount(), 2);
        EXPECT_EQ(copy->GetKind(), 2);
    }
    EXPECT_EQ(h.Get()->GetCount(), 1);
    h.Reset();  // deletes the geometry (checked by the leak sanitizer)
}

// ---- CIntPolyline ----------------------------------------------------------

TEST(IntPolylineGeometryTest, BoxAndCentre) {
    const CIntPoint pts[] = {{2, 3}, {5, 1}};
    const LONG counts[] = {2};
    CIntPolyline line;
    CIntBox box;
    EXPECT_FALSE(line.GetBox(box));
    ASSERT_TRUE(line.SetGeometry(true, 1, counts, pts));
    ASSERT_TRUE(line.GetBox(box));
    EXPECT_EQ(box.minX, 2);
    // Minimums are taken as they are, but maximums are one past the largest coordinate: 5 + 1 = 6
    // and 3 + 1 = 4.
    EXPECT_EQ(box.minY, 1);
    EXPECT_EQ(box.maxX, 6);
    EXPECT_EQ(box.maxY, 4);
    CIntPoint c;
    ASSERT_TRUE(line.GetCenter(c));
    // With the first argument true the centre is that of the box, in whole numbers: (2 + 6) / 2 =
    // 4 and (1 + 4) / 2 = 2. With false, below, it is a vertex, here the first of two.
    EXPECT_EQ(c.x, 4);
    EXPECT_EQ(c.y, 2);

    ASSERT_TRUE(line.SetGeometry(false, 1, counts, pts));
    ASSERT_TRUE(line.GetCenter(c));
    EXPECT_EQ(c.x, 2);
    EXPECT_EQ(c.y, 3);
}

TEST(IntPolylineGeometryTest, PartsAndCopies) {
    const CIntPoint pts[] = {{0, 0}, {1, 1}, {10, 0}, {11, 1}, {12, 2}, {13, 3}};
    const LONG counts[] = {2, 4};
    CIntPolyline line;
    ASSERT_TRUE(line.SetGeometry(false, 2, counts, pts));
    EXPECT_EQ(line.GetPartCount(), 2);
    LONG n = 0;
    ASSERT_TRUE(line.GetPartPointCount(1, n));
    EXPECT_EQ(n, 4);
    EXPECT_FALSE(line.GetPartPointCount(2, n));
    CIntPoint p;
    // Part 1 starts after the two points of part 0, so its point 3 is pts[5].
    ASSERT_TRUE(line.GetPartPoint(1, 3, p));
    EXPECT_EQ(p.x, 13);
    EXPECT_FALSE(line.GetPartPoint(1, 4, p));
    // Index 2 exists in the whole array but belongs to part 1, so the limit is the part's own
    // count.
    EXPECT_FALSE(line.GetPartPoint(0, 2, p));

    CIntPoint out[4] = {};
    EXPECT_TRUE(line.CopyPartPoints(1, out, 4));
    EXPECT_EQ(out[0].x, 10);
    // Unlike GetPoints on the polygon geometry, a request for too many points is refused and not
    // shortened.
    EXPECT_FALSE(line.CopyPartPoints(1, out, 5));
    EXPECT_FALSE(line.CopyPartPoints(1, out, 0));
    EXPECT_FALSE(line.CopyPartPoints(2, out, 1));

    struct Range {
        LONG first, n;
        bool ok;
    } ranges[] = {{3, 2, false}, {3, 1, true}, {0, 4, true}, {1, 0, false}, {-1, 2, false}, {4, 1, false}};
    // Part 1 has 4 points: first 3 with n 1 ends exactly at 4 and passes, while first 3 with n 2
    // would end at 5.
    for (const Range& r : ranges) {
        out[0] = {};
        EXPECT_EQ(line.CopyPartPointRange(1, r.first, out, r.n), r.ok) << r.first << "+" << r.n;
        if (r.ok) {
            EXPECT_EQ(out[0].x, 10 + r.first);
        }
    }

    // A shorter geometry reuses the buffers; the single part spans all.
    const LONG one[] = {3};
    ASSERT_TRUE(line.SetGeometry(false, 1, one, pts + 3));
    ASSERT_TRUE(line.GetPartPointCount(0, n));
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(line.GetPartPointCount(1, n));
}

TEST(IntPolylineGeometryTest, RefusedGeometriesLeaveTheOldOne) {
    const CIntPoint pts[] = {{1, 1}, {2147483647, 0}};
    // The counts -1 and 2 add up to a positive 1, so a check of the sum alone would let them
    // through.
    const LONG one[] = {1}, none[] = {0}, negative[] = {-1, 2}, two[] = {2};
    CIntPolyline line;
    ASSERT_TRUE(line.SetGeometry(false, 1, one, pts));
    EXPECT_FALSE(line.SetGeometry(false, 0, one, pts));
    EXPECT_FALSE(line.SetGeometry(false, 1, none, pts));
    EXPECT_FALSE(line.SetGeometry(false, 2, negative, pts));
    EXPECT_FALSE(line.SetGeometry(false, 1, two, pts));  // the box bound would overflow
    // After four refusals the single point (1,1) and its box, with maxX 1 + 1 = 2, are still in
    // place.
    EXPECT_EQ(line.GetPointCount(), 1);
    CIntBox box;
    ASSERT_TRUE(line.GetBox(box));
    EXPECT_EQ(box.maxX, 2);
}

TEST(IntPolylineGeometryTest, CountedInHandles) {
    CMyUnkPtr<CIntPolyline> h;
    CIntPolyline* line = CreateCounted<CIntPolyline>(h);
    EXPECT_EQ(line->GetCountedMember()->GetCount(), 1);
    CMyUnkPtr<CIntPolyline> copy = h;
    h.Reset();
    EXPECT_EQ(copy.Get()->GetCount(), 1);
}

// ---- Built-in ellipsoids -----------------------------------------------------

TEST(EllipsoidTest, Codes) {
    struct Row {
        LONG index;
        bool ok;
        LONG a, b;
    } rows[] = {{0, true, 4, 5}, {1, true, 5, 6}, {2, true, 2, 3}, {3, false, 0, 0}, {-1, false, 0, 0}};
    for (const Row& r : rows) {
        // The -7 must survive in both outputs when the index is out of range.
        LONG a = -7, b = -7;
        EXPECT_EQ(GetEllipsoidCodeA(r.index, a), r.ok) << r.index;
        EXPECT_EQ(GetEllipsoidCodeB(r.index, b), r.ok) << r.index;
        EXPECT_EQ(a, r.ok ? r.a : -7) << r.index;
        EXPECT_EQ(b, r.ok ? r.b : -7) << r.index;
    }
    LONG c = 0;
    EXPECT_TRUE(GetDefaultEllipsoidCodeA(0, c));
    EXPECT_EQ(c, 1);
    EXPECT_TRUE(GetDefaultEllipsoidCodeB(0, c));
    EXPECT_EQ(c, 1);
    EXPECT_FALSE(GetDefaultEllipsoidCodeA(1, c));
    EXPECT_FALSE(GetDefaultEllipsoidCodeB(-1, c));
}

TEST(EllipsoidTest, RowsNamedGrs80HaveTheGrs80Axis) {
    EXPECT_EQ(std::u16string(GetGrs80EllipsoidName()), u"Geodetic Reference System (GRS) 80 Ellipsoid");
    const double grs80Miles = 6378137.0 / 1609.33;
    // Counting the matches keeps the loop from passing without having checked a row. Row 0 has
    // another axis, so the two matches are rows 1 and 2.
    int named = 0;
    for (LONG i = 0; i < 3; ++i) {
        const CBuiltinEllipsoid* row = GetBuiltinEllipsoid(i);
        ASSERT_NE(row, nullptr);
        // The name is a function, compared by address, so this works whatever text the function
        // returns.
        if (row->name != &GetGrs80EllipsoidName) continue;
        ++named;
        EXPECT_NEAR(row->semiMajorAxisMiles, 3963.2250688174586, 1e-9) << i;
        EXPECT_DOUBLE_EQ(row->semiMajorAxisMiles, grs80Miles) << i;
        // e of 1/f = 298.257222101 is 0.08181919...
        EXPECT_NEAR(row->eccentricity, 0.0818191910, 1e-7) << i;
    }
    EXPECT_EQ(named, 2);
    // Axes are stored in miles of 1609.33 metres; multiplying by the same factor gives the metres
    // back.
    EXPECT_NEAR(GetBuiltinEllipsoid(0)->semiMajorAxisMiles * 1609.33, 6378206.4, 1e-6);
    EXPECT_EQ(GetBuiltinEllipsoid(3), nullptr);
    ASSERT_NE(GetDefaultEllipsoid(0), nullptr);
    EXPECT_DOUBLE_EQ(GetDefaultEllipsoid(0)->semiMajorAxisMiles, grs80Miles);
    EXPECT_EQ(GetDefaultEllipsoid(1), nullptr);
    // The message-library names are never null (empty when unavailable).
    EXPECT_NE(GetBuiltinEllipsoid(0)->name(), nullptr);
    EXPECT_NE(GetDefaultEllipsoid(0)->name(), nullptr);
}

}  // namespace
