// Shape field access: the loaded store, the empty store and the on-demand
// accessor over separated columns, with their cursor pools.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/core/values/Guid.h"
#include "engine/network/weights/coding/ColumnBlocks.h"
#include "engine/network/weights/coding/ShapeAccess.h"
#include "engine/network/weights/coding/ShapeDecoders.h"
#include "tests/engine/network/model/coders/IntColumnBits.h"

namespace {

using coderbits::Bits;
using coderbits::CombIntCode;
using coderbits::CombIntHead;
using coderbits::Failure;
using coderbits::StreamOf;
using namespace netcoders;

// A column's head and its codes must be built with the same leaf count, or the codes would not
// read back; the wide columns below keep their own count for both.
constexpr std::uint32_t kLeaves = 32;

// Kind Line, origin (100, 200), NoChain: records of single parts given as
// point differences (the first from the origin, each next from the point
// before); totals as stated.
Bits SinglePartLines(const std::vector<std::vector<int>>& lines, std::uint32_t total, std::uint32_t most) {
    // With no null bits there is no all-null bit either, so the four flags are: null bits, start
    // bits, NoChain, single part. The origin and the two point counts follow. A single-part column
    // states no part totals and has only two heads, coordinates then part sizes.
    Bits b;
    b.B(false).B(false).B(true).B(true).N(100, 32).N(200, 32).V(total).V(most);
    b.Append(CombIntHead(true, 0, kLeaves, false)).Append(CombIntHead(true, 0, kLeaves, false));
    for (const auto& d : lines) {
        // The size code counts points, not numbers: {1, 1, 3, 4} is written as 2 followed by four
        // differences.
        CombIntCode(b, static_cast<std::int64_t>(d.size() / 2), kLeaves);
        for (int v : d) CombIntCode(b, v, kLeaves);
    }
    return b;
}

std::vector<std::int32_t> PartPoints(CShapeCursor& c, int part) {
    std::uint32_t n = 0;
    // A refused part comes back as an empty list, which fails the caller's comparison with the
    // expected points instead of ending the test here.
    if (!c.GetPartSize(part, &n)) return {};
    std::vector<std::int32_t> xy(2 * n);
    EXPECT_TRUE(c.GetPartPoints(part, n, xy.data()));
    return xy;
}

TEST(ShapeStore, LoadsSinglePartLinesWithExclusiveBoxes) {
    // The stated counts match the lines: 2 + 3 = 5 points in all, 3 in the longest.
    auto s = StreamOf(SinglePartLines({{1, 1, 3, 4}, {5, 0, 6, 2, 7, -1}}, 5, 3));
    CShapeStore store(std::make_unique<CLineFieldCoder>());
    store.Open(2, *s);
    EXPECT_TRUE(store.IsSinglePart());
    EXPECT_FALSE(store.IsNull(1));
    EXPECT_TRUE(store.IsNull(2));  // past the count
    CMyUnkPtr<CShapeCursor> c;
    ASSERT_TRUE(store.GetCursor(1, c));
    EXPECT_EQ(c->GetShapeType(), 1);
    EXPECT_EQ(c->GetPartCount(), 1);
    // Under NoChain the second line starts from the origin again, not from the first line's end:
    // (100 + 5, 200 + 0), then + (6, 2), then + (7, -1).
    EXPECT_EQ(PartPoints(*c, 0), (std::vector<std::int32_t>{105, 200, 111, 202, 118, 201}));
    std::int32_t box[4], mid[2], p[2], range[8];
    ASSERT_TRUE(c->GetBox(box));
    // The maxima are one past the largest coordinates: 118 gives 119 and 202 gives 203.
    EXPECT_EQ(std::vector<std::int32_t>(box, box + 4), (std::vector<std::int32_t>{105, 200, 119, 203}));
    ASSERT_TRUE(c->GetMiddle(mid));
    EXPECT_EQ(mid[0], 112);  // (105 + 119) / 2
    // (200 + 203) / 2 is 201.5, and the half is dropped.
    EXPECT_EQ(mid[1], 201);
    EXPECT_TRUE(c->GetPoint(0, 2, p));
    EXPECT_EQ(p[1], 201);
    // The line has points 0 to 2 and the single part 0, so index 3 and part 1 are both refused.
    EXPECT_FALSE(c->GetPoint(0, 3, p));
    EXPECT_FALSE(c->GetPoint(1, 0, p));
    // The arguments are part, first point and count: this asks for points 1 and 2, so the first
    // number out is the x of point 1.
    EXPECT_TRUE(c->GetPartPointsRange(0, 1, 2, range));
    EXPECT_EQ(range[0], 111);
    EXPECT_FALSE(c->GetPartPointsRange(0, 2, 2, range));  // past the part
    // A count of zero is refused too, even though the start lies inside the part.
    EXPECT_FALSE(c->GetPartPointsRange(0, 0, 0, range));
    EXPECT_FALSE(c->GetPartPoints(0, 4, range));
    CMyUnkPtr<CShapeCursor> first;
    ASSERT_TRUE(store.GetCursor(0, first));
    EXPECT_EQ(PartPoints(*first, 0), (std::vector<std::int32_t>{101, 201, 104, 205}));
}

// Kind Line records with null bits, several parts and start bits, in the
// stored layout, and the points and boxes they stand for.
struct SLineRecord {
    bool null = false;
    // Stays empty for a null record; the points are absolute positions, not differences.
    std::vector<std::vector<std::int32_t>> parts;  // x, y pairs
    std::int32_t box[4] = {};                      // exclusive maxima
};

// Fills the given records with random lines and returns the column that encodes them. The size of
// the vector decides how many records there are, and the same draws produce both the bits and the
// expected values, so the two agree for every seed.
Bits MixedLines(bool startFlags, bool noChain, std::uint32_t seed, std::vector<SLineRecord>& records) {
    constexpr std::uint32_t kWide = 64;  // class codes up to 63: steps up to 2^15, codes up to 64 bits
    std::mt19937 random(seed);
    const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    // The records are written apart from the header, because the header comes first but states
    // totals known only once all records are drawn.
    Bits body;
    std::uint32_t total = 0, most = 0, totalParts = 0, maxParts = 0;
    const std::int32_t x0 = -70000, y0 = 90000;
    std::int32_t x = x0, y = y0;
    for (SLineRecord& r : records) {
        // About one record in eight is null. It consists of its null bit alone and leaves the
        // running position where it was, so the next chained line continues from the last line
        // that has points.
        r.null = below(8) == 0;
        body.B(r.null);
        if (r.null) continue;
        const std::uint32_t n = 1 + below(3);
        std::vector<std::uint32_t> sizes(n);
        std::uint32_t points = 0;
        // Each size is drawn and added in one go. At most 3 parts of 6 points gives 18 points, the
        // size of the buffers used by the test that reads these records one by one.
        for (std::uint32_t& k : sizes) points += k = 1 + below(6);
        // The order inside a record is fixed: part count, all part sizes, the start bit if the
        // column has them, then the steps of all parts.
        CombIntCode(body, n, kWide);
        for (std::uint32_t k : sizes) CombIntCode(body, k, kWide);
        // A set start bit means the first point has no steps and lies at the running position, or
        // at the origin under NoChain, which resets the position just below.
        const bool keepFirst = startFlags && below(3) == 0;
        if (startFlags) body.B(keepFirst);
        if (noChain) x = x0, y = y0;
        // Every record that is not null has at least one point, so these extremes are always
        // replaced.
        r.box[0] = r.box[1] = INT32_MAX;
        r.box[2] = r.box[3] = INT32_MIN;
        // The index i runs on across parts, so only the first point of the whole record can go
        // without steps; a later part starts with a step from the last point of the part before
        // it.
        for (std::uint32_t k = 0, i = 0; k < n; ++k) {
            r.parts.emplace_back();
            for (std::uint32_t j = 0; j < sizes[k]; ++j, ++i) {
                if (i > 0 || !keepFirst) {
                    // Steps of every length up to 15 bits, either sign.
                    std::int32_t d[2];
                    for (std::int32_t& v : d) {
                        // The mask has 0 to 15 one bits, so a step is at most 32767 either way.
                        // Even 300 records of 18 points move the position by no more than
                        // 176941800, well inside 32 bits.
                        v = static_cast<std::int32_t>(random() & ((1u << below(16)) - 1));
                        if (below(2)) v = -v;
                        CombIntCode(body, v, kWide);
                    }
                    x += d[0];
                    y += d[1];
                }
                r.parts.back().insert(r.parts.back().end(), {x, y});
                r.box[0] = std::min(r.box[0], x);
                r.box[1] = std::min(r.box[1], y);
                // Adding one makes the maximum exclusive, so a line of one point still has a box
                // one unit wide and high.
                r.box[2] = std::max(r.box[2], x + 1);
                r.box[3] = std::max(r.box[3], y + 1);
            }
        }
        total += points;
        // The maximum is per record over all its parts, not per part; null records add to none of
        // the four counts.
        most = std::max(most, points);
        totalParts += n;
        maxParts = std::max(maxParts, n);
    }
    // Here null bits are present, so a second flag follows them saying whether all records are
    // null. The last flag, single part, is false, which brings in the two part counts and a third
    // head.
    Bits b;
    b.B(true).B(false).B(startFlags).B(noChain).B(false).N(static_cast<std::uint32_t>(x0), 32).N(y0, 32);
    b.V(total).V(most).V(totalParts).V(maxParts);
    // The three heads are identical, so their order does not show in these bits.
    for (int column = 0; column < 3; ++column) b.Append(CombIntHead(true, 0, kWide, false));
    return b.Append(body);
}

// A read stream over bits whose buffer holds the given number of words,
// so that reads run past the buffered words inside records.
std::unique_ptr<CBitStream> StreamOfWords(const Bits& bits, std::uint32_t words) {
    // Writes the bytes into a memory stream, finishes it and turns it round for reading from byte
    // 0. The writing has to be finished before the rewind.
    auto w = std::make_unique<CBitStream>(0);
    w->OpenMemory(4096, words);
    for (BYTE v : bits.Bytes()) w->WriteBits(&v, 8);
    w->Finish();
    w->RewindForRead();
    w->Seek(0);
    return w;
}

TEST(ShapeStore, MixedLinesLoadAsStoredWhereverTheBufferEnds) {
    struct Case {
        bool startFlags, noChain;
        std::uint32_t words;
    };
    // Very small buffers put the refill inside records and codes, the large ones leave most reads
    // undisturbed. The word count also goes into the seed, so each case has its own records.
    const Case cases[] = {{true, false, 1}, {true, false, 2}, {false, false, 3}, {true, true, 7},
                          {false, true, 64}, {true, false, 1024}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "start flags " << k.startFlags << ", no chain " << k.noChain << ", words "
                                        << k.words);
        std::vector<SLineRecord> want(300);
        const Bits column = MixedLines(k.startFlags, k.noChain, 46 + k.words, want);
        // The store reads the records at one window; a coder read reads one.
        auto s = StreamOfWords(column, k.words);
        CShapeStore store(std::make_unique<CLineFieldCoder>());
        store.Open(static_cast<std::uint32_t>(want.size()), *s);
        // A second stream over the same bits, since the store and the coder each advance their
        // own.
        auto one = StreamOfWords(column, k.words);
        CLineFieldCoder coder;
        coder.SetStream(one.get());
        coder.Begin();
        // Room for the largest record, 18 points of two numbers; the sizes array below holds its 3
        // parts.
        std::vector<std::int32_t> xy(2 * 18);
        std::uint32_t sizes[3];
        for (std::uint32_t r = 0; r < want.size(); ++r) {
            SCOPED_TRACE(r);
            const SLineRecord& w = want[r];
            CLineValue line;
            line.xy = xy.data();
            line.partSizes = sizes;
            CCodedValue v;
            v.dest = &line;
            // The coder has no random access, so it must read null records as well; leaving one
            // out would put every later record out of step. That is why the null check comes after
            // the read.
            coder.Read(v);
            ASSERT_EQ(store.IsNull(r), w.null);
            ASSERT_EQ(v.isNull, w.null);
            if (w.null) continue;
            CMyUnkPtr<CShapeCursor> c;
            ASSERT_TRUE(store.GetCursor(r, c));
            ASSERT_EQ(c->GetPartCount(), static_cast<int>(w.parts.size()));
            ASSERT_EQ(line.parts, w.parts.size());
            std::int32_t box[4];
            ASSERT_TRUE(c->GetBox(box));
            EXPECT_EQ(std::vector<std::int32_t>(box, box + 4), std::vector<std::int32_t>(w.box, w.box + 4));
            EXPECT_EQ((std::vector<std::int32_t>{line.xmin, line.ymin, line.xmax, line.ymax}),
                      std::vector<std::int32_t>(w.box, w.box + 4));
            // Offset of the current part in the coder's output, in numbers rather than points,
            // because the coder puts the points of all parts one after another in a single array.
            std::size_t at = 0;
            for (std::size_t p = 0; p < w.parts.size(); ++p) {
                EXPECT_EQ(PartPoints(*c, static_cast<int>(p)), w.parts[p]);
                EXPECT_EQ(sizes[p], w.parts[p].size() / 2);
                EXPECT_EQ(std::vector<std::int32_t>(xy.begin() + at, xy.begin() + at + w.parts[p].size()), w.parts[p]);
                at += w.parts[p].size();
            }
        }
        EXPECT_TRUE(coder.End());
    }
}

// A line cursor of the loaded store gives every record's box at once: the
// boxes its records give, an empty one for a null record. Points give none.
TEST(ShapeStore, LineCursorsGiveTheBoxesOfTheirColumn) {
    std::vector<SLineRecord> want(40);
    auto s = StreamOfWords(MixedLines(true, false, 9, want), 16);
    CShapeStore store(std::make_unique<CLineFieldCoder>());
    store.Open(static_cast<std::uint32_t>(want.size()), *s);
    // A null record gives no cursor, so the column's boxes are asked for through the first record
    // that has a line.
    std::uint32_t first = 0;
    while (want[first].null) ++first;
    CMyUnkPtr<CShapeCursor> c;
    ASSERT_TRUE(store.GetCursor(first, c));
    std::uint32_t records = 0;
    const std::int32_t* boxes = c->GetColumnBoxes(&records);
    ASSERT_NE(boxes, nullptr);
    ASSERT_EQ(records, want.size());
    std::size_t nulls = 0;
    for (std::uint32_t r = 0; r < records; ++r) {
        SCOPED_TRACE(r);
        // The boxes lie in record order, four numbers each, and null records keep their place.
        const std::vector<std::int32_t> box(boxes + 4 * r, boxes + 4 * r + 4);
        if (want[r].null) {
            ++nulls;
            // Empty means no width or no height; the exact numbers are left open.
            EXPECT_FALSE(box[2] > box[0] && box[3] > box[1]);
            continue;
        }
        EXPECT_EQ(box, std::vector<std::int32_t>(want[r].box, want[r].box + 4));
        // The cursor set to the record in place keeps giving them.
        ASSERT_TRUE(store.GetCursor(r, c));
        std::uint32_t again = 0;
        // The same address, not just equal boxes: the array belongs to the column and does not
        // depend on the record the cursor is set to.
        EXPECT_EQ(c->GetColumnBoxes(&again), boxes);
        EXPECT_EQ(again, records);
    }
    // Makes sure the seed really produced null records, or the empty-box check would never have
    // run.
    EXPECT_GT(nulls, 0u);

    Bits b;  // kind Point, no null bits, one point (1, 2) from the origin
    b.B(false).B(false).N(0, 32).N(0, 32);
    b.Append(CombIntHead(true, 0, kLeaves, false));
    CombIntCode(b, 1, kLeaves);
    CombIntCode(b, 2, kLeaves);
    auto ps = StreamOf(b);
    CShapeStore points(std::make_unique<CPointFieldCoder>());
    points.Open(1, *ps);
    CMyUnkPtr<CShapeCursor> point;
    ASSERT_TRUE(points.GetCursor(0, point));
    EXPECT_EQ(point->GetColumnBoxes(&records), nullptr);
    // The variable still held 40 from the line column, so the call itself sets it to zero.
    EXPECT_EQ(records, 0u);
}

TEST(ShapeStore, AnAllNullHeaderReadsNoValues) {
    Bits b;
    // Null bits present and all records null: the header ends after these two flags, with no
    // origin, counts or heads to read.
    b.B(true).B(true);
    auto s = StreamOf(b);
    CShapeStore store(std::make_unique<CLineFieldCoder>());
    store.Open(4, *s);
    EXPECT_TRUE(store.IsAllNull());
    CMyUnkPtr<CShapeCursor> c;
    for (std::uint32_t r = 0; r < 4; ++r) {
        EXPECT_TRUE(store.IsNull(r));
        EXPECT_FALSE(store.GetCursor(r, c));
    }
}

TEST(ShapeStore, DamagedCountsEmptyTheStore) {
    struct Case {
        const char* what;
        Bits bits;
        std::uint32_t records;
    };
    // The first two cases state one count as zero for a line of one point. In the third, two lines
    // of two points need 4 where the total says 3, so the damage shows only at the second line.
    const Case cases[] = {
        {"zero total", SinglePartLines({{1, 1}}, 0, 1), 1},
        {"zero maximum", SinglePartLines({{1, 1}}, 1, 0), 1},
        {"points past the total", SinglePartLines({{1, 1, 2, 2}, {1, 1, 2, 2}}, 3, 2), 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto s = StreamOf(k.bits);
        CShapeStore store(std::make_unique<CLineFieldCoder>());
        EXPECT_EQ(Failure([&] { store.Open(k.records, *s); }), "archive 5");
        // A failed open leaves nothing behind, not even the lines read before the damage was met.
        EXPECT_EQ(store.GetRecordCount(), 0u);
        CMyUnkPtr<CShapeCursor> c;
        EXPECT_FALSE(store.GetCursor(0, c));
    }
}

TEST(ShapeStore, TheSeventeenthHeldCursorIsNotFromThePool) {
    std::vector<std::vector<int>> lines(17, std::vector<int>{1, 1, 2, 2});
    auto s = StreamOf(SinglePartLines(lines, 34, 2));
    CShapeStore store(std::make_unique<CLineFieldCoder>());
    store.Open(17, *s);
    // Declared after the store, so cursors still held at the end are released before the store and
    // its pool go away.
    std::vector<CMyUnkPtr<CShapeCursor>> held(17);
    for (std::uint32_t r = 0; r < 17; ++r) ASSERT_TRUE(store.GetCursor(r, held[r]));
    EXPECT_EQ(store.PoolCount(), 16u);
    for (std::uint32_t r = 0; r < 16; ++r) EXPECT_NE(held[r].Object(), held[16].Object());
    const CShapeCursor* pooled = held[3].Object();
    held[16].Reset();  // deleted: not pooled
    held[3].Reset();   // back to the pool
    CMyUnkPtr<CShapeCursor> again;
    ASSERT_TRUE(store.GetCursor(9, again));
    // The other fifteen pooled cursors are still held, so the one just given back is the only one
    // free, and it now serves a different record.
    EXPECT_EQ(again.Object(), pooled);
    EXPECT_EQ(store.PoolCount(), 16u);
}

TEST(ShapeStore, PointsHaveUnitBoxesAndOnePart) {
    // Kind Point with null bits, running origin (10, 20): (3, -5), null, (1, 2).
    Bits b;
    // A point column states null bits, the all-null flag, fixed origin and the origin, then a
    // single head: there are no counts and no part sizes.
    b.B(true).B(false).B(false).N(10, 32).N(20, 32);
    b.Append(CombIntHead(true, 0, kLeaves, false));
    b.B(false);
    CombIntCode(b, 3, kLeaves);
    CombIntCode(b, -5, kLeaves);
    b.B(true);
    b.B(false);
    CombIntCode(b, 1, kLeaves);
    CombIntCode(b, 2, kLeaves);
    auto s = StreamOf(b);
    CShapeStore store(std::make_unique<CPointFieldCoder>());
    store.Open(3, *s);
    EXPECT_TRUE(store.IsPoints());
    EXPECT_TRUE(store.IsNull(1));
    CMyUnkPtr<CShapeCursor> c;
    ASSERT_TRUE(store.GetCursor(2, c));
    std::int32_t box[4], mid[2];
    ASSERT_TRUE(c->GetBox(box));
    // The null record does not move the position: (10 + 3, 20 - 5) is (13, 15), then + (1, 2) is
    // (14, 17). The box adds one to each for its maxima.
    EXPECT_EQ(std::vector<std::int32_t>(box, box + 4), (std::vector<std::int32_t>{14, 17, 15, 18}));
    ASSERT_TRUE(c->GetMiddle(mid));
    EXPECT_EQ(mid[0], 14);
    EXPECT_EQ(c->GetShapeType(), 0);
    EXPECT_EQ(c->GetPartCount(), 1);
}

TEST(ShapeStore, OtherCodingsAreNotSupported) {
    // A store handed a coder checks it in its constructor; one made from a column's coding, as in
    // the next test, refuses only when it is opened.
    EXPECT_EQ(Failure([] { CShapeStore store(std::make_unique<CPackedFieldCoder>()); }), "not supported");
}

// A store opened from another's arrays (a decoded-column cache's) answers
// with them; made from the column's coding, it makes its decoder at its
// first Open, and refuses a coding that is not a shape's there.
TEST(ShapeStore, OpenedFromArraysMakesItsDecoderOnlyToDecode) {
    const Bits column = SinglePartLines({{1, 1, 3, 4}, {5, 0, 6, 2, 7, -1}}, 5, 3);
    auto s = StreamOf(column);
    CShapeStore loaded(std::make_unique<CLineFieldCoder>());
    loaded.Open(2, *s);
    CColumnSpec line;
    line.hasGuid = true;
    ASSERT_TRUE(ParseGuidHex("0F5BEE0B79294836AE31688FE185842C", line.guid));
    CShapeStore shared(line, nullptr);
    // No stream is involved here: the cursor below reads the points the other store decoded.
    shared.OpenFrom(loaded.Arrays());
    CMyUnkPtr<CShapeCursor> c;
    ASSERT_TRUE(shared.GetCursor(1, c));
    EXPECT_EQ(PartPoints(*c, 0), (std::vector<std::int32_t>{105, 200, 111, 202, 118, 201}));
    c.Reset();
    auto again = StreamOf(column);
    // The first real Open of this store, and so the point where its decoder is made. It needs a
    // fresh stream, as the first one has already been read.
    shared.Open(2, *again);
    ASSERT_TRUE(shared.GetCursor(0, c));
    EXPECT_EQ(PartPoints(*c, 0), (std::vector<std::int32_t>{101, 201, 104, 205}));
    CColumnSpec integers;
    integers.hasGuid = true;
    ASSERT_TRUE(ParseGuidHex("C682F4E45B79421FA3CC1CA9632D5044", integers.guid));
    CShapeStore wrong(integers, nullptr);
    auto third = StreamOf(column);
    EXPECT_EQ(Failure([&] { wrong.Open(2, *third); }), "not supported");
}

// Directory entries hold byte offsets, so the head and each record must end on a byte boundary. A
// length that is already whole gets no padding.
void Pad(Bits& b) {
    while (b.Size() % 8 != 0) b.B(false);
}

// A kind BBox column after one byte: two single-part lines, NoChain, origin
// (100, 200): (101, 201), (103, 204) and the one point (105, 199);
// directory boxes stored inclusive.
Bits BoxedLines() {
    Bits head;
    head.B(false).B(false).B(true).B(true).N(100, 32).N(200, 32).V(3).V(2);
    head.Append(CombIntHead(true, 0, kLeaves, false)).Append(CombIntHead(true, 0, kLeaves, false));
    Pad(head);
    Bits r0, r1;
    CombIntCode(r0, 2, kLeaves);
    for (int d : {1, 1, 3, 4}) CombIntCode(r0, d, kLeaves);
    Pad(r0);
    CombIntCode(r1, 1, kLeaves);
    for (int d : {5, -1}) CombIntCode(r1, d, kLeaves);
    Pad(r1);
    // Four bytes of record count and two entries of five 32-bit words, an offset and a box: 4 + 2
    // * 20 = 44 bytes before the head.
    const std::uint32_t dir = 4 + 2 * 20;
    // Offsets count from the record count word, not from the start of the stream, so the leading
    // byte 0xA5 is left out of them.
    const std::uint32_t at0 = dir + static_cast<std::uint32_t>(head.Size() / 8);
    const std::uint32_t at1 = at0 + static_cast<std::uint32_t>(r0.Size() / 8);
    Bits b;
    b.N(0xA5, 8).N(2, 32);
    for (auto e : {std::vector<std::uint32_t>{at0, 101, 201, 103, 204}, std::vector<std::uint32_t>{at1, 105, 199, 105, 199}})
        for (std::uint32_t v : e) b.N(v, 32);
    b.Append(head).Append(r0).Append(r1);
    return b;
}

TEST(SeparatedShapeAccess, ReadsRecordsOnDemandWithAdjustedDirectoryBoxes) {
    CColumnSpec spec;
    spec.hasGuid = true;
    ASSERT_TRUE(ParseGuidHex("F782AFFD58A74F88B9208C51296B9916", spec.guid));
    ASSERT_TRUE(IsShapeCoding(spec));
    auto s = StreamOf(BoxedLines());
    s->ReadBitsValue(8);
    auto access = CreateShapeAccess(spec, s.get(), nullptr);
    ASSERT_TRUE(dynamic_cast<CSeparatedShapeAccess*>(access.get()));
    // Reading the directory has moved the stream, so it is set back to byte 1, where the column
    // starts, before the matching count is tried.
    EXPECT_EQ(Failure([&] { access->Open(3, *s); }), "not supported");  // the directory holds 2
    s->Seek(1);
    access->Open(2, *s);
    CMyUnkPtr<CShapeCursor> c;
    ASSERT_TRUE(access->GetCursor(0, c));
    EXPECT_EQ(PartPoints(*c, 0), (std::vector<std::int32_t>{101, 201, 104, 205}));
    std::int32_t box[4];
    ASSERT_TRUE(c->GetBox(box));
    // The box comes from the directory, with one added to its inclusive maxima 103 and 204. Worked
    // out from the points it would end at (105, 206).
    EXPECT_EQ(std::vector<std::int32_t>(box, box + 4), (std::vector<std::int32_t>{101, 201, 104, 205}));
    // A line of one point is below the smallest count of a line.
    CMyUnkPtr<CShapeCursor> d;
    EXPECT_FALSE(access->GetCursor(1, d));
    EXPECT_TRUE(access->IsNull(1));
    CMyUnkPtr<CShapeCursor> again;
    ASSERT_TRUE(access->GetCursor(0, again));
    // The first cursor is still held and record 1 was tried in between, yet asking for the same
    // record again gives the same object.
    EXPECT_EQ(again.Object(), c.Object());  // the view holding the record
}

TEST(ShapeAccess, AColumnWithoutCodingIsTheEmptyStore) {
    CColumnSpec spec;
    // With no coding set, neither a stream nor a decoder is needed to make the access. Opening it
    // on an empty stream reads nothing and just takes over the record count, with every record
    // null.
    auto access = CreateShapeAccess(spec, nullptr, nullptr);
    auto s = StreamOf(Bits());
    access->Open(5, *s);
    EXPECT_EQ(access->GetRecordCount(), 5u);
    EXPECT_TRUE(access->IsAllNull());
    CMyUnkPtr<CShapeCursor> c;
    EXPECT_FALSE(access->GetCursor(0, c));
}

}  // namespace
