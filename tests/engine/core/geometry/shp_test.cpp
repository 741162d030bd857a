/*
 * Checks a shape held as one block of bytes: a type word, then, depending on the type, an extent,
 * counts, part starts, points, Z and M values, curve records and IDs. Shapes are created, attached
 * to outside memory or loaded from raw bytes, then read back through section pointers and compared
 * with offsets worked out by hand. Direct stores into the block go between GetWritableData and
 * CommitWrite. Extents come from the points, widened by curve records, and reach the caller as a
 * box whose containment and union rules are tested last.
 */
#include "engine/core/geometry/shp.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using decore::LoadDouble;
using decore::LoadInt32;
using decore::LoadUInt32;
using decore::SegmentExtent;
using decore::shp_t;
using decore::StoreDouble;
using decore::StoreInt32;

// Flag bits that the tables below combine with the general kinds 50 to 54.
constexpr std::uint32_t Z = shp_t::kZ, M = shp_t::kM, C = shp_t::kCurves, I = shp_t::kIDs;

// Markers are compared by bit pattern, because a NaN is not equal even to itself.
std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Returns -1 for a null pointer, so a table can list a missing section beside real offsets.
std::ptrdiff_t Off(const shp_t& s, const BYTE* p) { return p ? p - s.GetData() : -1; }

TEST(ShapeTest, NullShape) {
    const shp_t s;
    EXPECT_EQ(s.GetType(), 0u);
    EXPECT_EQ(s.GetPointCount(), 0);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetSize(), 0u);
    // The size is 0, yet GetData still points at a readable type word of 0.
    EXPECT_EQ(LoadUInt32(s.GetData()), 0u);
    EXPECT_EQ(s.GetPoints(), nullptr);
    EXPECT_EQ(s.GetZs(), nullptr);
    CDoubleBox8 box;
    box.kind = 7;
    // GetEnvelope can store a recomputed extent in the shape, so it is called on a copy of the
    // const one.
    shp_t(s).GetEnvelope(box);
    EXPECT_EQ(box.kind, 7u);  // unchanged
}

TEST(ShapeTest, TwoPartPolylineAndItsEnvelope) {
    shp_t s;
    s.Create(3, 5, 2, 0);
    // In order: type word, extent, part and point counts, two part starts, and five points of 16
    // bytes.
    ASSERT_EQ(s.GetSize(), 132u);  // 4 + 32 + 8 + 8 + 80
    const BYTE* d = s.GetData();
    EXPECT_EQ(LoadUInt32(d), 3u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Bits(LoadDouble(d + 4 + 8 * i)), 1u) << i;  // unset markers
    EXPECT_EQ(LoadInt32(d + 36), 2);
    EXPECT_EQ(LoadInt32(d + 40), 5);
    EXPECT_EQ(Off(s, s.GetParts()), 44);
    EXPECT_EQ(Off(s, s.GetPoints()), 52);
    EXPECT_EQ(s.GetZs(), nullptr);
    EXPECT_EQ(s.GetIDs(), nullptr);

    const double xs[] = {1, 2, 3, -4, 5}, ys[] = {10, 20, -30, 40, 50};
    s.SetPoints(xs, ys);
    // The part starts are written straight into the block, so the writes are bracketed by
    // GetWritableData and CommitWrite.
    s.GetWritableData();
    StoreInt32(s.GetPart(0), 0);
    StoreInt32(s.GetPart(1), 3);
    s.CommitWrite();
    // A part's size is the distance to the next start, 3 - 0 = 3, or for the last part to the
    // point count, 5 - 3 = 2. An index past the last part gives 0.
    EXPECT_EQ(s.GetPartPointCount(0), 3);
    EXPECT_EQ(s.GetPartPointCount(1), 2);
    EXPECT_EQ(s.GetPartPointCount(2), 0);
    EXPECT_EQ(LoadDouble(s.GetPointY(3)), 40);

    CDoubleBox8 box;
    s.GetEnvelope(box);
    EXPECT_EQ(box.kind, CDoubleBox8::kBox);
    EXPECT_EQ(box.xmin, -4);
    EXPECT_EQ(box.xmax, 5);
    EXPECT_EQ(box.ymin, -30);
    EXPECT_EQ(box.ymax, 50);
    EXPECT_EQ(LoadDouble(s.GetData() + 4), -4);  // stored extent order: xmin ymin xmax ymax
    EXPECT_EQ(LoadDouble(s.GetData() + 12), -30);
    EXPECT_EQ(LoadDouble(s.GetData() + 20), 5);
    EXPECT_EQ(LoadDouble(s.GetData() + 28), 50);
}

TEST(ShapeTest, EnvelopeRecomputesOnceOnSubnormalCoordinate) {
    shp_t s;
    s.Create(8, 1, 0, 0);  // multipoint
    // The x value has the same bits as the unset marker, so the extent looks uncomputed even after
    // it has been worked out. GetEnvelope must accept that result and not go on recomputing.
    const double pt[] = {decore::UnsetValue, 1.0};
    s.SetPoints(pt);
    CDoubleBox8 box;
    s.GetEnvelope(box);  // the coordinate still looks unset after recomputing
    EXPECT_EQ(Bits(box.xmin), 1u);
    EXPECT_EQ(box.ymax, 1.0);
}

TEST(ShapeTest, PointCreatedIsEmpty) {
    shp_t s;
    s.Create(1, 1, 0, 0);
    // A point has no stored extent: 4 bytes of type and 16 of coordinates.
    EXPECT_EQ(s.GetSize(), 20u);
    EXPECT_EQ(Bits(LoadDouble(s.GetPoint(0))), 0x7FFF000000000000u);
    EXPECT_TRUE(s.IsEmpty());
    // The count comes from the type, so a point whose coordinates are still NaN is empty and yet
    // counts as 1.
    EXPECT_EQ(s.GetPointCount(), 1);
    const double xy[] = {3, 4};
    s.SetPoints(xy);
    EXPECT_FALSE(s.IsEmpty());
}

TEST(ShapeTest, RecomputeOfAllNaNLineGivesNaNExtent) {
    shp_t s;
    s.Create(13, 2, 1, 0);  // polyline Z M
    // Both x values are NaN, so the y values 1 and 2 must not reach the extent either: all four
    // stored bounds become NaN.
    const double pts[] = {NAN, 1, NAN, 2};
    const double zs[] = {NAN, NAN};
    // A NaN measure is passed over, which leaves 7 as both minimum and maximum.
    const double ms[] = {7, NAN};
    s.SetPoints(pts);
    s.SetZs(zs);
    s.SetMs(ms);
    s.RecomputeExtent();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Bits(LoadDouble(s.GetData() + 4 + 8 * i)), 0x7FFF000000000000u) << i;
    CDoubleBox8 box;
    s.GetEnvelope(box);
    EXPECT_EQ(box.kind, CDoubleBox8::kBox | CDoubleBox8::kHasZ | CDoubleBox8::kHasM);
    EXPECT_TRUE(std::isnan(box.zmin) && std::isnan(box.zmax));
    EXPECT_EQ(box.mmin, 7);
    EXPECT_EQ(box.mmax, 7);
}

TEST(ShapeTest, GeneralTypeWords) {
    struct Case {
        std::uint32_t type;
        bool z, m, curves, ids;
        std::uint32_t want;
    };
    const Case cases[] = {
        {3, true, false, false, false, 10},
        {3, true, false, true, false, 50 | Z | C},
        {50, false, true, false, false, 23},
        {19, true, true, false, false, 15},
        {52 | I, false, false, false, false, 1},  // no curves, no ids: basic
        {1, true, true, false, true, 52 | Z | M | I},
        {53, true, false, false, false, 20},
        {54, false, true, false, false, 54 | Z | M},  // general multipatch keeps Z
        {32, false, true, false, false, 31},
        {31, false, false, false, false, 32},
        {0, true, true, true, true, 0},
        {2, false, false, false, false, 0},  // unrecognised basic value
        {60, true, false, false, false, 0},  // unrecognised kind
    };
    for (const Case& c : cases)
        EXPECT_EQ(shp_t::MakeGeneralType(c.type, c.z, c.m, c.curves, c.ids), c.want) << c.type;

    struct Split {
        std::uint32_t type, kind;
        bool z, m, curves, ids;
    };
    const Split splits[] = {
        {10, 50, true, false, false, false},
        {25, 51, false, true, false, false},
        {31, 54, true, true, false, false},
        {51, 51, false, false, true, false},  // a bare 50/51 word has curves
        {50 | I, 50, false, false, false, true},
        {50 | Z | M, 50, true, true, true, false},
        {54, 54, true, false, false, false},
        {53 | C, 53, false, false, true, false},
        {7, 0, false, false, false, false},
    };
    for (const Split& c : splits) {
        // The 99 shows that an unrecognised type really writes 0 to the kind.
        std::uint32_t kind = 99;
        bool z, m, cv, id;
        shp_t::SplitGeneralType(c.type, kind, z, m, cv, id);
        EXPECT_EQ(kind, c.kind) << c.type;
        EXPECT_EQ(z, c.z) << c.type;
        EXPECT_EQ(m, c.m) << c.type;
        EXPECT_EQ(cv, c.curves) << c.type;
        EXPECT_EQ(id, c.ids) << c.type;
    }
    EXPECT_TRUE(decore::IsBasicType(32));
    EXPECT_FALSE(decore::IsBasicType(33));
    EXPECT_FALSE(decore::IsBasicType(0xFFFFFFFF));
}

TEST(ShapeTest, BufferSizes) {
    struct Case {
        std::uint32_t type;
        std::int32_t n, p, c;
        std::uint32_t x, want;
    };
    // Type 15 with 4 points in 1 part: 4 + 32 + 8 + 4 + 64 = 112, then 48 for Z (a range of two
    // doubles and 4 values) and 48 for M make 208. Each curve reserves 56 bytes, so 50 | C takes
    // 84 + 56 = 140.
    const Case cases[] = {
        {0, 5, 5, 5, 0, 4},
        {2, 5, 5, 5, 0, 4},
        {1, 1, 0, 0, 0, 20},
        {11, 1, 0, 0, 0, 36},
        {52 | I, 1, 0, 0, 0, 24},
        {8, 3, 0, 0, 0, 88},
        {18, 2, 0, 0, 0, 136},
        {3, 5, 2, 0, 0, 132},
        {50 | C, 2, 1, 1, 0, 140},
        {15, 4, 1, 0, 0, 208},
        {32, 3, 1, 0, 0, 140},
        {31, 3, 1, 0, 0, 180},
        {54 | Z | M | I, 3, 1, 0, 12, 212},
        {54 | Z | C, 2, 1, 2, 0, 60 + 8 + 48 + 8 + 4 + 112},  // multipatch curves get room too
    };
    for (const Case& c : cases) EXPECT_EQ(shp_t::GetBufferSize(c.type, c.n, c.p, c.c, c.x), c.want) << c.type;
}

TEST(ShapeTest, SectionOffsetsFollowTheLayout) {
    struct Case {
        std::uint32_t type;
        std::int32_t n, p, c;
        std::uint32_t x;
        std::ptrdiff_t points, parts, partTypes, zs, ms, curve0, ids, extra;
    };
    // Outside the point type, the Z and M pointers skip the range stored before the values: in
    // type 31 the points end at 100 and the Z values start at 116. General multipatches put a
    // count word before M, moving its values from 156 to 160. A fresh curve record takes 8 bytes,
    // so in the 50 row the IDs follow at 148 + 8 = 156.
    const Case cases[] = {
        // point: z, m and the id follow x and y directly (unaligned doubles)
        {52 | Z | M | I, 1, 0, 0, 0, 4, -1, -1, 20, 28, -1, 36, -1},
        {28, 2, 0, 0, 0, 40, -1, -1, -1, 88, -1, -1, -1},
        {50 | Z | M | C | I, 2, 1, 1, 0, 48, 44, -1, 96, 128, 148, 156, -1},
        {54 | Z | M | I, 3, 1, 0, 12, 52, 44, 48, 116, 160, -1, 188, 200},
        {31, 3, 1, 0, 0, 52, 44, 48, 116, 156, -1, -1, -1},
    };
    for (const Case& c : cases) {
        shp_t s;
        s.Create(c.type, c.n, c.p, c.c, c.x);
        SCOPED_TRACE(c.type);
        EXPECT_EQ(Off(s, s.GetPoints()), c.points);
        EXPECT_EQ(Off(s, s.GetParts()), c.parts);
        EXPECT_EQ(Off(s, s.GetPartTypes()), c.partTypes);
        EXPECT_EQ(Off(s, s.GetZs()), c.zs);
        EXPECT_EQ(Off(s, s.GetMs()), c.ms);
        EXPECT_EQ(Off(s, s.GetCurve(0)), c.curve0);
        EXPECT_EQ(Off(s, s.GetIDs()), c.ids);
        EXPECT_EQ(Off(s, s.GetMultipatchExtra()), c.extra);
    }
}

TEST(ShapeTest, GeneralMultipatchHeaderAndFlags) {
    shp_t s;
    s.Create(54 | Z | M | I, 3, 1, 0, 12);
    const BYTE* d = s.GetData();
    // The three points start at 52 and end at 100, where the Z range begins.
    EXPECT_EQ(Bits(LoadDouble(d + 100)), 1u);  // zmin unset
    EXPECT_EQ(LoadInt32(d + 140), 3);          // M-count word
    EXPECT_EQ(Bits(LoadDouble(d + 144)), 1u);  // mmin unset
    EXPECT_EQ(LoadInt32(d + 184), 3);          // ID-count word
    // With no normals, textures or materials the extra section is just its three count words.
    EXPECT_EQ(s.GetMultipatchExtraSize(), 12u);

    // normals 0, textures 0, materials 2 (the word right after the texture count)
    s.GetWritableData();
    StoreInt32(s.GetMultipatchExtra() + 8, 2);
    s.CommitWrite();
    // The flag is derived from the counts in the block, so it must be refreshed after they have
    // been changed.
    s.UpdateMultipatchFlags();
    EXPECT_EQ(s.GetType(), 54 | Z | M | I | shp_t::kMaterials);

    shp_t n;
    n.Create(54 | Z, 1, 1, 0, 4 + 12 + 4 + 4);
    EXPECT_EQ(LoadInt32(n.GetData() + 92), 0);  // M-count word without M
    EXPECT_EQ(LoadInt32(n.GetData() + 96), 0);  // ID-count word without IDs
    EXPECT_EQ(n.GetMultipatchExtraSize(), 12u);  // counts as written: all zero
    n.GetWritableData();
    // One normal adds 12 bytes to the 12 of the count words, which fills the 24 bytes reserved at
    // creation.
    StoreInt32(n.GetMultipatchExtra(), 1);
    n.CommitWrite();
    EXPECT_EQ(n.GetMultipatchExtraSize(), 24u);
    n.UpdateMultipatchFlags();
    EXPECT_EQ(n.GetType(), 54 | Z | shp_t::kNormals);
}

TEST(ShapeTest, ValuesRoundTripThroughUnalignedSlots) {
    alignas(8) BYTE mem[48] = {};
    shp_t s;
    const std::uint32_t type = shp_t::MakeGeneralType(52, true, true, false, true);
    // The 40 bytes are 4 for the type, 16 for x and y, 8 each for z and m, and 4 for the ID. From
    // an odd address no double is aligned, so values have to be moved bytewise.
    s.Attach(mem + 1, 40, type, 1, 0, 0);  // deliberately odd address
    EXPECT_TRUE(s.IsAttached());
    EXPECT_EQ(s.GetSize(), 40u);
    const double xy[] = {1.5, -2.5}, z[] = {3.25}, m[] = {-7};
    const std::int32_t id[] = {-42};
    s.SetPoints(xy);
    s.SetZs(z);
    s.SetMs(m);
    s.SetIDs(id);
    EXPECT_EQ(LoadDouble(mem + 1 + 4), 1.5);
    EXPECT_EQ(LoadDouble(mem + 1 + 12), -2.5);
    EXPECT_EQ(LoadDouble(mem + 1 + 20), 3.25);
    EXPECT_EQ(LoadDouble(mem + 1 + 28), -7);
    EXPECT_EQ(LoadInt32(mem + 1 + 36), -42);
    // The shape occupies mem[1] to mem[40]; the bytes on either side must stay untouched.
    EXPECT_EQ(mem[0], 0);
    EXPECT_EQ(mem[41], 0);

    CDoubleBox8 box;
    s.GetEnvelope(box);
    EXPECT_EQ(box.kind, CDoubleBox8::kBox | CDoubleBox8::kHasZ | CDoubleBox8::kHasM);
    EXPECT_EQ(box.xmin, 1.5);
    EXPECT_EQ(box.xmax, 1.5);
    EXPECT_EQ(box.zmin, 3.25);
    EXPECT_EQ(box.mmax, -7);

    const shp_t view = s;  // copies view the same memory
    EXPECT_EQ(view.GetData(), mem + 1);
    // Detaching hands the pointer back and leaves a null shape; the array still belongs to the
    // test.
    EXPECT_EQ(s.DetachBuffer(), mem + 1);
    EXPECT_FALSE(s.IsAttached());
    EXPECT_EQ(s.GetType(), 0u);
}

TEST(ShapeTest, CopiesShareUntilWritten) {
    shp_t a;
    a.Create(1, 1, 0, 0);
    const double p1[] = {1, 2};
    a.SetPoints(p1);
    shp_t b = a;
    EXPECT_EQ(a.GetData(), b.GetData());
    EXPECT_TRUE(a == b);

    const double p2[] = {5, 6};
    b.SetPoints(p2);  // an edit: b takes its own bytes
    EXPECT_EQ(LoadDouble(a.GetPoint(0)), 1);
    EXPECT_EQ(LoadDouble(b.GetPoint(0)), 5);
    EXPECT_FALSE(a == b);

    // While this pointer is out, a copy has to take its own bytes, or the store of 9 through w
    // would change c as well. CommitWrite ends that state, and the next copy shares the block
    // again.
    BYTE* w = a.GetWritableData();
    const shp_t c = a;  // taken while a writable pointer is out
    StoreDouble(w + 4, 9);
    EXPECT_EQ(LoadDouble(c.GetPoint(0)), 1);
    a.CommitWrite();
    const shp_t d = a;
    EXPECT_EQ(d.GetData(), a.GetData());
}

TEST(ShapeTest, StorageOperations) {
    shp_t s;
    s.Create(3, 2, 1, 0);
    // Changing the type discards the content: the two-point line becomes one empty point of 20
    // bytes.
    s.SetType(1);
    EXPECT_EQ(s.GetType(), 1u);
    EXPECT_EQ(s.GetSize(), 20u);
    EXPECT_TRUE(s.IsEmpty());

    s.Reset();
    EXPECT_EQ(s.GetType(), 0u);
    EXPECT_EQ(s.GetSize(), 0u);

    BYTE mem[64];
    s.Attach(mem, 64, 8, 0, 0, 0);
    s.SetType(3);  // re-created in the external memory
    EXPECT_EQ(s.GetData(), mem);
    // A type with parts is re-created with one part even though it has no points.
    EXPECT_EQ(LoadInt32(mem + 36), 1);
    EXPECT_EQ(LoadInt32(mem + 40), 0);
    s.Reset();
    EXPECT_FALSE(s.IsAttached());

    // Little-endian bytes: type 1, then the doubles 1.0 (ending in F0 3F) and 2.0 (ending in 00
    // 40).
    const BYTE raw[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x40};
    s.SetBytes(raw, sizeof raw);
    EXPECT_EQ(s.GetType(), 1u);
    EXPECT_EQ(LoadDouble(s.GetPoint(0)), 1.0);
    EXPECT_EQ(LoadDouble(s.GetPointY(0)), 2.0);
}

TEST(ShapeTest, TruncatedBuffersReadAsShort) {
    BYTE raw[60] = {};
    StoreInt32(raw, 3);
    StoreInt32(raw + 36, 1);
    // A thousand points would need 48 + 16000 bytes where 60 exist. The count is then treated as
    // 0, so no pointer past the end is handed out.
    StoreInt32(raw + 40, 1000);  // points far beyond the buffer
    shp_t s;
    s.SetBytes(raw, sizeof raw);
    EXPECT_EQ(s.GetPointCount(), 0);
    EXPECT_EQ(s.GetPoints(), nullptr);
    EXPECT_EQ(s.GetPoint(0), nullptr);
    EXPECT_TRUE(s.IsEmpty());
    CDoubleBox8 box;
    s.GetEnvelope(box);
    EXPECT_EQ(box.kind, CDoubleBox8::kEmpty);
    // Recomputing must also cope with the bad count, without reading points that are not there.
    s.RecomputeExtent();

    StoreInt32(raw + 40, -1);  // negative count
    s.SetBytes(raw, sizeof raw);
    EXPECT_EQ(s.GetPointCount(), 0);

    s.SetBytes(raw, 3);  // shorter than the type word
    EXPECT_EQ(s.GetType(), 0u);

    // Curve count that overruns: no records, no IDs.
    shp_t c;
    c.Create(50 | C | I, 2, 1, 1);
    c.GetWritableData();
    // The count word lies in the 4 bytes before the first record. A thousand records of at least 8
    // bytes cannot fit, and since the IDs come after the records, their position is lost too.
    StoreInt32(c.GetCurve(0) - 4, 1000);
    c.CommitWrite();
    EXPECT_EQ(c.GetCurve(999), nullptr);
    EXPECT_EQ(c.GetIDs(), nullptr);
    c.RecomputeExtent();
}

TEST(ShapeTest, OrderIsBytewise) {
    auto make = [](std::vector<BYTE> b) {
        shp_t s;
        s.SetBytes(b.data(), static_cast<std::uint32_t>(b.size()));
        return s;
    };
    // Some of these blocks are shorter than a type word, which does not matter to the comparison.
    // A block that is the beginning of another sorts first, and a null shape sorts before them.
    const shp_t a = make({1, 2}), b = make({1, 2, 3}), c = make({1, 2, 4}), hi = make({0x80});
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(b < c);
    EXPECT_FALSE(c < b);
    EXPECT_TRUE(c < hi);  // unsigned bytes
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(shp_t() < a);

    BYTE ext[] = {1, 2, 3};
    shp_t view;
    view.AttachBuffer(ext, 3);  // attached memory takes part like an own block
    EXPECT_TRUE(view == b);
    EXPECT_TRUE(view > a);
    EXPECT_TRUE(a <= view);
    EXPECT_TRUE(c >= view);
}

// A polyline (1, 0) -> (-1, 0) whose single segment is a curve record.
shp_t CurvedLine(std::int32_t type) {
    shp_t s;
    s.Create(shp_t::MakeGeneralType(3, false, false, true, true), 2, 1, 1);
    const double pts[] = {1, 0, -1, 0};
    s.SetPoints(pts);
    // The types go in before the IDs, because a record's length depends on its type and the IDs
    // lie behind the records.
    s.SetCurveTypes(&type);
    const std::int32_t ids[] = {11, 22};
    s.SetIDs(ids);
    return s;
}

TEST(ShapeTest, CurveRecordsWidenTheExtent) {
    shp_t arc = CurvedLine(1);
    EXPECT_EQ(arc.GetCurveCount(), 1);
    // An index equal to the curve count gives the end of the records: 84 is the first record, 8
    // its header and 20 the data of type 1.
    EXPECT_EQ(Off(arc, arc.GetCurve(1)), 84 + 8 + 20);
    EXPECT_EQ(Off(arc, arc.GetIDs()), 84 + 8 + 20);  // IDs follow the records as typed
    // The record is reached by its offset from the start of the block, added to the writable
    // pointer. Its point lies at 8 and 16 and its flags at 24, which makes 28 bytes.
    BYTE* rec = arc.GetWritableData() + Off(arc, arc.GetCurve(0));
    StoreInt32(rec, 0);
    StoreDouble(rec + 8, 0);
    StoreDouble(rec + 16, 1);  // through (0, 1)
    StoreInt32(rec + 24, 0x08);
    arc.CommitWrite();
    CDoubleBox8 box;
    arc.GetEnvelope(box);
    // Both end points have y = 0, so the 1 can come only from the curve.
    EXPECT_DOUBLE_EQ(box.ymax, 1);
    EXPECT_EQ(box.ymin, 0);
    EXPECT_EQ(box.xmin, -1);
    EXPECT_EQ(box.xmax, 1);
    EXPECT_EQ(LoadInt32(arc.GetID(1)), 22);

    shp_t bez = CurvedLine(4);
    EXPECT_EQ(Off(bez, bez.GetIDs()), 84 + 8 + 32);
    BYTE* b = bez.GetWritableData() + Off(bez, bez.GetCurve(0));
    // The control points (1,-2) and (-1,-2) each weigh 3/8 at t = 0.5, giving y = 2 * 3/8 * -2 =
    // -1.5.
    const double ctrl[] = {1, -2, -1, -2};
    for (int i = 0; i < 4; ++i) StoreDouble(b + 8 + 8 * i, ctrl[i]);
    bez.CommitWrite();
    // The lines below read the stored extent directly and do not go through GetEnvelope, so it has
    // to be brought up to date here.
    bez.RecomputeExtent();
    EXPECT_DOUBLE_EQ(LoadDouble(bez.GetData() + 12), -1.5);  // ymin at t = 0.5
    EXPECT_EQ(LoadDouble(bez.GetData() + 28), 0);

    shp_t unknown = CurvedLine(9);  // no data, no contribution
    unknown.RecomputeExtent();
    EXPECT_EQ(LoadDouble(unknown.GetData() + 12), 0);
    EXPECT_EQ(LoadInt32(unknown.GetID(0)), 11);
}

// One arc from s to e on the circle through p. The expected extent is listed as xmin, xmax, ymin,
// ymax.
struct ArcCase {
    const char* name;
    double sx, sy, ex, ey, px, py;
    std::int32_t flags;
    bool ok;
    SegmentExtent want;
};

TEST(ShapeTest, CircularArcExtents) {
    const double c10 = std::cos(0.17), s10 = std::sin(0.17), c20 = std::cos(0.35), s20 = std::sin(0.35);
    // The extent holds the start point and the axis extremes reached, not the end point as such:
    // the quarter from (5,0) to (0,5) keeps xmin = 5. The result is false when no extreme is
    // reached, a skip flag is set or the points lie on one line. With flags 0 the arc runs
    // clockwise, so the "long way" row goes round nearly the whole circle although p lies on the
    // short side.
    const ArcCase cases[] = {
        {"ccw quarter", 5, 0, 0, 5, 3, 4, 0x08, true, {5, 5, 0, 5}},
        {"ccw half", 1, 0, -1, 0, 0, 1, 0x08, true, {-1, 1, 0, 1}},
        {"cw half", 1, 0, -1, 0, 0, -1, 0, true, {-1, 1, -1, 0}},
        {"ccw three quarters", 0, -1, -1, 0, 1, 0, 0x08, true, {-1, 1, -1, 1}},
        {"full circle", 1, 0, 1, 0, -1, 0, 0, true, {-1, 1, -1, 1}},
        {"same octant", c10, s10, c20, s20, std::cos(0.26), std::sin(0.26), 0x10, false, {}},
        {"same octant long way", c10, s10, c20, s20, std::cos(0.26), std::sin(0.26), 0, true, {-1, 1, -1, 1}},
        {"skip flag", 1, 0, -1, 0, 0, 1, 0x01 | 0x08, false, {}},
        {"skip flag 0x40", 1, 0, -1, 0, 0, 1, 0x40, false, {}},
        {"collinear", 0, 0, 2, 0, 1, 0, 0, false, {}},
    };
    for (const ArcCase& c : cases) {
        SegmentExtent e{};
        const bool ok = decore::CircularArcExtent(c.sx, c.sy, c.ex, c.ey, c.px, c.py, c.flags, e);
        EXPECT_EQ(ok, c.ok) << c.name;
        // After a failure the extent has no meaning, and a mismatch of the results has already
        // been reported.
        if (!ok || !c.ok) continue;
        EXPECT_NEAR(e.xmin, c.want.xmin, 1e-12) << c.name;
        EXPECT_NEAR(e.xmax, c.want.xmax, 1e-12) << c.name;
        EXPECT_NEAR(e.ymin, c.want.ymin, 1e-12) << c.name;
        EXPECT_NEAR(e.ymax, c.want.ymax, 1e-12) << c.name;
    }

    // Numbers run counter-clockwise from the positive x axis, with even values for directions on
    // an axis and odd ones for the diagonals between.
    const int octants[][3] = {{1, 0, 0}, {1, 1, 1}, {0, 1, 2}, {-1, 1, 3},
                              {-1, 0, 4}, {-1, -1, 5}, {0, -1, 6}, {1, -1, 7}};
    for (const auto& o : octants) EXPECT_EQ(decore::Octant(o[0], o[1]), o[2]) << o[0] << "," << o[1];
}

TEST(ShapeTest, BezierAndEllipticExtents) {
    SegmentExtent e{};
    // Here y at t = 0.5 is 3/8 + 3/8 = 0.75. The slope of x is zero only at the ends, so xmax
    // keeps the start's 0 and the end point's 1 is left out.
    ASSERT_TRUE(decore::BezierExtent(0, 0, 1, 0, 0, 1, 1, 1, e));
    EXPECT_EQ(e.xmin, 0);
    EXPECT_EQ(e.xmax, 0);  // x has no interior extreme
    EXPECT_EQ(e.ymin, 0);
    EXPECT_DOUBLE_EQ(e.ymax, 0.75);
    EXPECT_FALSE(decore::BezierExtent(0, 0, 1, 0, 1.0 / 3, 0, 2.0 / 3, 0, e));  // a straight line

    const double pi = std::acos(-1.0);
    struct Case {
        const char* name;
        double sx, sy, ex, ey, rotation, ratio;
        std::int32_t flags;
        bool ok;
        SegmentExtent want;
    };
    // Half the width of an ellipse with semi-axes 2 and 1 turned by 45 degrees: sqrt((4 + 1) / 2).
    const double r45 = std::sqrt(2.5);
    // The ellipse is centred on the origin with semi-axes 2 and 2 * ratio, so a quarter turn swaps
    // the bounds 2 and 1. Equal start and end points count as a whole ellipse only with 0x2000;
    // without it the call fails, as it does for a ratio of 0.
    const Case cases[] = {
        {"complete", 2, 0, 2, 0, 0, 0.5, 0x2000, true, {-2, 2, -1, 1}},
        {"complete rotated", 0, 2, 0, 2, pi / 2, 0.5, 0x2000, true, {-1, 1, -2, 2}},
        {"complete 45", 1, 1, 1, 1, pi / 4, 0.5, 0x2000, true, {-r45, r45, -r45, r45}},
        {"upper half forward", 2, 0, -2, 0, 0, 0.5, 0x800, true, {-2, 2, 0, 1}},
        {"lower half backward", 2, 0, -2, 0, 0, 0.5, 0, true, {-2, 2, -1, 0}},
        {"start equals end", 2, 0, 2, 0, 0, 0.5, 0, false, {}},
        {"skip flag", 2, 0, -2, 0, 0, 0.5, 0x001 | 0x800, false, {}},
        {"skip flag 0x400", 2, 0, -2, 0, 0, 0.5, 0x400, false, {}},
        {"flat", 2, 0, -2, 0, 0, 0, 0x800, false, {}},
    };
    for (const Case& c : cases) {
        SegmentExtent x{};
        const bool ok = decore::EllipticArcExtent(c.sx, c.sy, c.ex, c.ey, 0, 0, c.rotation, 2, c.ratio, c.flags, x);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (!ok || !c.ok) continue;
        EXPECT_NEAR(x.xmin, c.want.xmin, 1e-12) << c.name;
        EXPECT_NEAR(x.xmax, c.want.xmax, 1e-12) << c.name;
        EXPECT_NEAR(x.ymin, c.want.ymin, 1e-12) << c.name;
        EXPECT_NEAR(x.ymax, c.want.ymax, 1e-12) << c.name;
    }

    // 20 is a point and a flag word, 32 is two control points, and 44 equals five doubles and a
    // flag word. A type without known data gives 0, so its record is just the header.
    EXPECT_EQ(decore::CurveDataSize(1), 20u);
    EXPECT_EQ(decore::CurveDataSize(4), 32u);
    EXPECT_EQ(decore::CurveDataSize(5), 44u);
    EXPECT_EQ(decore::CurveDataSize(2), 0u);
}

TEST(ShapeTest, ValueMarkers) {
    EXPECT_EQ(Bits(decore::UnsetValue), 1u);
    EXPECT_EQ(Bits(decore::EmptyValue), 0x7FFF000000000000u);
    EXPECT_TRUE(decore::IsNaN(decore::EmptyValue));
    EXPECT_TRUE(decore::IsUnset(decore::UnsetValue));
    // This is the negative subnormal of largest magnitude: a value of either sign counts as unset
    // when it is subnormal. Zero does not, so a real coordinate of 0 is kept apart from the
    // marker.
    EXPECT_TRUE(decore::IsUnset(std::bit_cast<double>(std::uint64_t{0x800FFFFFFFFFFFFF})));
    EXPECT_FALSE(decore::IsUnset(0.0));
    EXPECT_FALSE(decore::IsUnset(-0.0));
    EXPECT_FALSE(decore::IsUnset(2.2250738585072014e-308));  // smallest normal
}

// Bounds are passed as minimum and maximum pairs. The M range keeps its unset markers, and z0 and
// z1 are stored whether or not the kind has the Z flag.
CDoubleBox8 Box(std::uint32_t kind, double x0, double x1, double y0, double y1, double z0 = 0, double z1 = 0) {
    CDoubleBox8 b;
    b.kind = kind;
    b.xmin = x0;
    b.xmax = x1;
    b.ymin = y0;
    b.ymax = y1;
    b.zmin = z0;
    b.zmax = z1;
    return b;
}

TEST(BoxTest, EmptyAndCopyKeepBits) {
    CDoubleBox8 a;
    EXPECT_EQ(a.kind, 0u);
    for (double v : {a.xmin, a.xmax, a.ymin, a.ymax, a.zmin, a.zmax, a.mmin, a.mmax}) EXPECT_EQ(Bits(v), 1u);
    a.xmin = decore::EmptyValue;
    const CDoubleBox8 b = a;
    EXPECT_EQ(Bits(b.xmin), 0x7FFF000000000000u);
    EXPECT_EQ(Bits(b.ymax), 1u);
}

TEST(BoxTest, Contains) {
    const std::uint32_t K = CDoubleBox8::kBox, HZ = CDoubleBox8::kHasZ;
    struct Case {
        const char* name;
        CDoubleBox8 outer, inner;
        bool withZ, want;
    };
    // An empty inner box fits in any outer box that is not invalid. Bounds reject only when a
    // comparison proves them exceeded, so a NaN xmin lets -5 through. Z counts when the caller
    // asks for it and the outer box has the flag; in "z checked" the inner box lacks the flag, yet
    // its 5 is still compared with 1.
    const Case cases[] = {
        {"inside", Box(K, 0, 10, 0, 10), Box(K, 1, 2, 1, 2), false, true},
        {"edge", Box(K, 0, 10, 0, 10), Box(K, 0, 10, 0, 10), false, true},
        {"out right", Box(K, 0, 10, 0, 10), Box(K, 1, 11, 1, 2), false, false},
        {"other empty", Box(K, 0, 1, 0, 1), Box(0, 5, 6, 5, 6), false, true},
        {"this empty", Box(0, 0, 10, 0, 10), Box(K, 1, 2, 1, 2), false, false},
        {"this all", Box(1, 0, 0, 0, 0), Box(K, 1, 2, 1, 2), false, true},
        {"other all", Box(K, 0, 10, 0, 10), Box(1, 0, 0, 0, 0), false, false},
        {"invalid", Box(CDoubleBox8::kInvalid, 0, 10, 0, 10), Box(0, 0, 0, 0, 0), false, false},
        {"nan does not exclude", Box(K, NAN, 10, 0, 10), Box(K, -5, 2, 1, 2), false, true},
        {"z checked", Box(K | HZ, 0, 10, 0, 10, 0, 1), Box(K, 1, 2, 1, 2, 0, 5), true, false},
        {"z not asked", Box(K | HZ, 0, 10, 0, 10, 0, 1), Box(K, 1, 2, 1, 2, 0, 5), false, true},
        {"z absent here", Box(K, 0, 10, 0, 10, 0, 1), Box(K, 1, 2, 1, 2, 0, 5), true, true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.outer.Contains(c.inner, c.withZ, false), c.want) << c.name;
}

TEST(BoxTest, Union) {
    const std::uint32_t K = CDoubleBox8::kBox, HZ = CDoubleBox8::kHasZ;
    CDoubleBox8 a = Box(K | HZ, 0, 1, 0, 1, 0, 1);
    a.Union(Box(K, -1, 0.5, 0.5, 3, 5, 6));
    EXPECT_EQ(a.kind, K | HZ);  // kind word stays
    EXPECT_EQ(a.xmin, -1);
    EXPECT_EQ(a.xmax, 1);
    EXPECT_EQ(a.ymax, 3);
    EXPECT_EQ(a.zmax, 6);  // every value, whatever the flags

    CDoubleBox8 e;
    const CDoubleBox8 src = Box(K, 2, 3, 4, 5);
    // Uniting into an empty box takes over the other box, kind included, so the unset markers
    // never mix with real bounds.
    e.Union(src);
    EXPECT_EQ(e.kind, K);
    EXPECT_EQ(e.xmin, 2);

    CDoubleBox8 keep = Box(K, 0, 1, 0, 1);
    // An empty box, an invalid box and the box itself each leave the bounds as they were.
    keep.Union(CDoubleBox8());
    keep.Union(Box(CDoubleBox8::kInvalid, -9, 9, -9, 9));
    keep.Union(keep);
    EXPECT_EQ(keep.xmin, 0);
    EXPECT_EQ(keep.xmax, 1);

    // Kind 1 absorbs the other box and then stays: uniting it with an ordinary box does not turn
    // it back into a bounded one.
    keep.Union(Box(1, 0, 0, 0, 0));
    EXPECT_EQ(keep.kind, 1u);
    keep.Union(Box(K, -9, 9, -9, 9));
    EXPECT_EQ(keep.kind, 1u);
}

}  // namespace
