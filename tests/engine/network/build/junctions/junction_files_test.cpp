/*
 * Writes junction files, reads them back as raw bytes and as records, and checks the integer
 * coordinates, block order and record order that sorting depends on. The comparer turns a box and
 * a block grid into a scale, a block order and file indexes. The sorter gets file paths alone, so
 * the box and grid in each header must lead it to the same order as a comparer set up by the test.
 * Failures are checked through the codes that reach the log sink.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/core/io/Coding.h"
#include "engine/network/build/junctions/JunctionFiles.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

// A file that can't be opened gives an empty vector, so callers check the size before they index
// into it.
std::vector<unsigned char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A junction file of the records over the box, unsorted.
void WriteJunctions(const std::u16string& path, const std::vector<SJunctionRecord>& records, double x0, double y0,
                    double x1, double y1, int blocks, int index = 0) {
    CJunctionFile f;
    ASSERT_TRUE(f.Open(path, 2));
    // Start from the header that Open made, so that fields not set here, such as the tag and the
    // creation time, survive WriteHeader. The count isn't set here either, yet it reads back as 2
    // after two appends.
    SJunctionFileHeader h = f.GetHeader();
    h.xmin = x0;
    h.ymin = y0;
    h.xmax = x1;
    h.ymax = y1;
    h.xBlocks = h.yBlocks = blocks;
    h.fileIndex = index;
    ASSERT_TRUE(f.WriteHeader(h));
    for (const SJunctionRecord& r : records) ASSERT_TRUE(f.AppendRecord(r));
    f.Close();
}

std::vector<SJunctionRecord> ReadJunctions(const std::u16string& path, SJunctionFileHeader* header) {
    CJunctionFile f;
    EXPECT_TRUE(f.Open(path, 1));
    EXPECT_TRUE(f.Validate());
    *header = f.GetHeader();
    // The count in the header sizes the result, so Validate has to come first.
    std::vector<SJunctionRecord> out(header->count);
    for (std::uint32_t i = 0; i < header->count; ++i) EXPECT_TRUE(f.ReadRecord(i, out[i]));
    return out;
}

}  // namespace

TEST(JunctionFiles, NamesAndLayout) {
    EXPECT_EQ(JunctionFileName(u"W:\\work\\", 0), u"W:\\work\\j_1000.jnc");
    EXPECT_EQ(JunctionFileName(u"W:\\work\\", 63), u"W:\\work\\j_1063.jnc");  // 8 x 8 blocks
    testsupport::TempDir dir("jnc");
    WriteJunctions(dir.Win("j.jnc"), {{1, 2, 3, -8}, {-1, 0x7FFFFFFF, 0, 5}}, -1.5, 2.5, 10, 20, 4, 7);
    const std::vector<unsigned char> b = Bytes(dir.File("j.jnc"));
    // An 80-byte header and two records of 16 bytes make 112 bytes.
    ASSERT_EQ(b.size(), 80u + 32u);
    EXPECT_EQ(decore::LoadUInt32(b.data()), 66679u);
    EXPECT_EQ(decore::LoadUInt32(b.data() + 4), 2u);
    EXPECT_EQ(decore::LoadDouble(b.data() + 8), -1.5);
    // The box is four doubles from byte 8 on, in the order xmin, ymin, xmax, ymax, so ymax is at 8
    // + 3 * 8 = 32.
    EXPECT_EQ(decore::LoadDouble(b.data() + 32), 20.0);
    EXPECT_EQ(decore::LoadInt32(b.data() + 40), 4);
    EXPECT_EQ(decore::LoadInt32(b.data() + 48), 7);
    EXPECT_EQ(b[52], 0);  // unsorted
    // These two words are compared with each other, so the test needs no fixed value for them.
    EXPECT_EQ(decore::LoadInt32(b.data() + 56), decore::LoadInt32(b.data() + 60));
    EXPECT_TRUE(std::all_of(b.begin() + 64, b.begin() + 80, [](unsigned char c) { return c == 0; }));
    // Four little-endian 32-bit integers: x, y, level and the signed edge code. The code -8 is
    // stored as F8 FF FF FF.
    const std::vector<unsigned char> record(b.begin() + 80, b.begin() + 96);
    EXPECT_EQ(record, (std::vector<unsigned char>{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF}));
    CJunctionFile f;
    EXPECT_FALSE(f.Open(u"", 1));
    // As long as a full header, so it is the content and not the length that makes Open refuse it.
    dir.Write("bad.jnc", std::string(80, '\0'));
    EXPECT_FALSE(f.Open(dir.Win("bad.jnc"), 1));  // no tag
}

TEST(JunctionComparer, ScaleOriginAndBlockOrder) {
    buildtest::LogScope log;
    CJuncComparer c;
    ASSERT_TRUE(c.Init(0, 0, 1000, 1000, 2, 2));
    EXPECT_EQ(c.Scale(), 100000);
    EXPECT_FALSE(c.XOrigin());
    // The working box is the given one widened by 1 on each side, which keeps positions on the
    // border inside it.
    EXPECT_EQ(c.Box(), (std::array<double, 4>{-1, -1, 1001, 1001}));
    CJuncComparer far;
    // Record coordinates are 32-bit. At a scale of 100000, x = 501000 would need 50100000000, far
    // more than they hold, so x is taken from an origin. y up to 1000 fits without one.
    ASSERT_TRUE(far.Init(500000, 0, 501000, 1000, 2, 2));
    EXPECT_TRUE(far.XOrigin());
    EXPECT_FALSE(far.YOrigin());
    const auto p = far.ToDouble(far.ToInt(500123.25, 10)[0], far.ToInt(500123.25, 10)[1]);
    EXPECT_NEAR(p[0], 500123.25, 1e-4);

    CJuncComparer tall;  // blocks narrower than high: (1, 0) before (0, 1)
    // Blocks about 50 wide and 500 high: x runs fastest in the order. In the wide box below, y
    // runs fastest.
    ASSERT_TRUE(tall.Init(0, 0, 100, 1000, 2, 2));
    EXPECT_EQ(tall.OrderOf(0, 0), 0);
    EXPECT_EQ(tall.OrderOf(1, 0), 1);
    EXPECT_EQ(tall.OrderOf(0, 1), 2);
    EXPECT_EQ(tall.OrderOf(1, 1), 3);
    CJuncComparer wide;
    ASSERT_TRUE(wide.Init(0, 0, 1000, 100, 2, 2));
    EXPECT_EQ(wide.OrderOf(0, 1), 1);
    EXPECT_EQ(wide.OrderOf(1, 0), 2);
    // x = 900 is in column 1 and y = 10 in row 0, and OrderOf(1, 0) is 2 for this box.
    const auto q = wide.ToInt(900, 10);
    EXPECT_EQ(wide.GetFileIndex({q[0], q[1], 0, 0}), 2);  // file indexes follow the order
    EXPECT_EQ(wide.GetFileCount(), 4);

    EXPECT_FALSE(c.Init(10, 0, 5, 1, 2, 2));
    EXPECT_FALSE(c.Init(0, 0, 1, 1, 0, 2));
    // 101 * 100 = 10100 blocks are refused with the same code as a count of zero, while the
    // reversed box above has a code of its own.
    EXPECT_FALSE(c.Init(0, 0, 1, 1, 101, 100));
    ASSERT_EQ(log.sink.posts.size(), 3u);
    EXPECT_EQ(std::get<1>(log.sink.posts[0]), 25);
    EXPECT_EQ(std::get<1>(log.sink.posts[1]), 26);
    EXPECT_EQ(std::get<1>(log.sink.posts[2]), 26);
}

TEST(JunctionComparer, PositionsAtOneDistanceStayApart) {
    CJuncComparer c;
    ASSERT_TRUE(c.Init(0, 0, 1000, 1000, 1, 1));
    // 300 and 400 give the distance 500 in either order. A comparison by distance alone would call
    // the two positions equal and could mix their records.
    const auto a = c.ToInt(300, 400), b = c.ToInt(400, 300);  // one distance from the block's corner
    std::vector<SJunctionRecord> r = {{b[0], b[1], 0, 1}, {a[0], a[1], 1, 2}, {b[0], b[1], 1, 3}, {a[0], a[1], 0, 4}};
    std::sort(r.begin(), r.end(), [&](const auto& x, const auto& y) { return c.Compare(x, y) < 0; });
    // Each position's records are neighbours, levels in order inside them.
    EXPECT_EQ(r[0].x, r[1].x);
    EXPECT_EQ(r[2].x, r[3].x);
    EXPECT_NE(r[1].x, r[2].x);
    EXPECT_LT(r[0].level, r[1].level);
    // One position and level: the from end of edge 7 (-8) before edge 5's to end.
    EXPECT_LT(c.Compare({a[0], a[1], 0, -8}, {a[0], a[1], 0, 5}), 0);
    // Equal records must compare as 0, because std::sort needs a strict order in which no element
    // is less than itself.
    EXPECT_EQ(c.Compare({a[0], a[1], 0, 5}, {a[0], a[1], 0, 5}), 0);
}

TEST(JunctionComparer, BoxesWithoutWidthAndPositionsOutsideTheBox) {
    CJuncComparer line;
    // With a width of 0, the block width can't be had from the box as given, yet the index must
    // stay within the 4 * 4 files.
    ASSERT_TRUE(line.Init(13.5, 52.0, 13.5, 52.5, 4, 4));  // every end on one meridian
    const auto p = line.ToInt(13.5, 52.25);
    const int index = line.GetFileIndex({p[0], p[1], 0, 0});
    EXPECT_GE(index, 0);
    EXPECT_LT(index, 16);
    CJuncComparer point;
    ASSERT_TRUE(point.Init(0, 0, 0, 0, 2, 2));  // a single position at the origin
    EXPECT_GE(point.GetFileIndex({0, 0, 0, 0}), 0);
    CJuncComparer box;
    ASSERT_TRUE(box.Init(500000, 5000000, 501000, 5001000, 3, 3));
    // The position is far below the box's lower corner, but the record still needs one of the nine
    // files, 0 to 8.
    const int outside = box.GetFileIndex({0, 0, 0, -1});  // a street without geometry
    EXPECT_GE(outside, 0);
    EXPECT_LT(outside, 9);
}

TEST(JunctionSorter, SortsEveryFileInPlace) {
    buildtest::LogScope log;
    testsupport::TempDir dir("jsort");
    CJuncComparer c;
    ASSERT_TRUE(c.Init(0, 0, 100, 100, 2, 2));
    std::mt19937 random(5);
    std::vector<SJunctionRecord> records;
    for (int e = 0; e < 200; ++e)
        for (int end = 0; end < 2; ++end) {
            // Only 100 positions for 400 ends, so many records share a position and the level and
            // edge code must decide their order.
            const auto p = c.ToInt(static_cast<double>(random() % 10) * 10, static_cast<double>(random() % 10) * 10);
            // The from end of edge e is -1 - e and the to end is e, so edge 0 has the distinct
            // codes -1 and 0. No two records are equal, which leaves one possible sorted order.
            records.push_back({p[0], p[1], static_cast<std::int32_t>(random() % 2), end ? e : -1 - e});
        }
    // The header gets the same box and grid as comparer c. With other values the sorter could
    // order the records differently from the expected list.
    WriteJunctions(dir.Win("j_1000.jnc"), records, 0, 0, 100, 100, 2);
    WriteJunctions(dir.Win("j_1001.jnc"), {}, 0, 0, 100, 100, 2, 1);
    SJunctionFileHeader before;
    ReadJunctions(dir.Win("j_1000.jnc"), &before);
    ASSERT_TRUE(SortJunctionFiles({dir.Win("j_1000.jnc"), dir.Win("j_1001.jnc")}, nullptr));
    SJunctionFileHeader h;
    const std::vector<SJunctionRecord> sorted = ReadJunctions(dir.Win("j_1000.jnc"), &h);
    EXPECT_EQ(h.sorted, 1);
    EXPECT_EQ(h.count, 400u);
    EXPECT_EQ(h.created, before.created);
    std::vector<SJunctionRecord> expected = records;
    std::sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) { return c.Compare(a, b) < 0; });
    EXPECT_EQ(sorted, expected);
    ReadJunctions(dir.Win("j_1001.jnc"), &h);
    EXPECT_EQ(h.count, 0u);
    EXPECT_EQ(h.sorted, 1);
    // Sorted again: the same records, the creation time kept.
    ASSERT_TRUE(SortJunctionFiles({dir.Win("j_1000.jnc")}, nullptr));
    EXPECT_EQ(ReadJunctions(dir.Win("j_1000.jnc"), &h), expected);
    EXPECT_EQ(h.created, before.created);
    EXPECT_TRUE(log.sink.posts.empty());

    // One byte too many: the step fails with code 213 alone.
    {
        // The temporary stream closes at the end of the statement, so the extra byte is on disk
        // before the sorter opens the file.
        std::ofstream(dir.File("j_1000.jnc"), std::ios::binary | std::ios::app).put('x');
    }
    EXPECT_FALSE(SortJunctionFiles({dir.Win("j_1000.jnc")}, nullptr));
    ASSERT_EQ(log.sink.posts.size(), 1u);
    EXPECT_EQ(std::get<1>(log.sink.posts[0]), 213);
    EXPECT_FALSE(SortJunctionFiles({dir.Win("missing.jnc")}, nullptr));
    // The missing file adds two messages to the one from before: the open failure and one after
    // it.
    ASSERT_EQ(log.sink.posts.size(), 3u);
    EXPECT_EQ(log.sink.posts[1], (buildtest::RecordingSink::Post{2, 51, u"Can not open file: " + dir.Win("missing.jnc")}));
}
