// The loose quadtree of the full extraction and its box record file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "extractor/kvo/SpatialBlockGrid.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace dda {
namespace {

namespace fs = std::filesystem;

struct Grid : ::testing::Test {
    testsupport::TempDir scratch{"dda_grid"};
    const fs::path folder{scratch.Path()};
    std::unique_ptr<BoxRecordFile> file;
    void SetUp() override {
        file = std::make_unique<BoxRecordFile>(win32::FromHostPath(folder.string()), 10000);
    }
    void TearDown() override { file.reset(); }
    static constexpr IntBox kRoot{0, 0, 1000000, 1000000};
    SpatialBlockGrid MakeRoot(int depth = 10) { return SpatialBlockGrid(kRoot, file.get(), 1000, depth, 0.15f, nullptr); }
};

TEST_F(Grid, UpToCapacityTheRootHoldsEverythingInOrder) {
    SpatialBlockGrid root = MakeRoot();
    for (std::uint32_t i = 0; i < 1000; ++i) root.Add({i * 900, i * 900, i * 900 + 10, i * 900 + 10});
    EXPECT_EQ(root.CountBlocks(), 1);
    const auto* records = root.GetRecords(root.First());
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(records->size(), 1000u);
    EXPECT_EQ((*records)[999], 999u);
    EXPECT_EQ(root.First(), &root);
    EXPECT_EQ(root.Next(&root), nullptr);
}

TEST_F(Grid, TheNextBoxSplitsTheRootAndBlocksComeChildrenFirst) {
    SpatialBlockGrid root = MakeRoot();
    // Small boxes in the four quarters, and one across the middle that fits no child.
    const IntBox quarters[] = {{100, 900000, 110, 900010}, {900000, 900000, 900010, 900010},
                               {100, 100, 110, 110}, {900000, 100, 900010, 110}};
    for (std::uint32_t i = 0; i < 1000; ++i) root.Add(quarters[i % 4]);
    root.Add({250000, 250000, 750000, 750000});  // the 1001st
    EXPECT_EQ(root.CountBlocks(), 5);
    std::vector<SpatialBlockGrid*> order;
    for (SpatialBlockGrid* n = root.First(); n; n = root.Next(n)) order.push_back(n);
    const std::vector<SpatialBlockGrid*> expected = {root.Child(0), root.Child(1), root.Child(2), root.Child(3), &root};
    EXPECT_EQ(order, expected);
    for (int k = 0; k < 4; ++k) {
        const auto* r = root.GetRecords(root.Child(k));
        ASSERT_NE(r, nullptr) << k;
        EXPECT_EQ(r->size(), 250u);
        EXPECT_EQ((*r)[0], static_cast<std::uint32_t>(k));  // record numbers in the order taken
    }
    const auto* own = root.GetRecords(&root);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(*own, std::vector<std::uint32_t>{1000});
    // Upper left is child 0: y runs upward.
    EXPECT_EQ(root.Child(0)->LooseBox().x1, root.LooseBox().x1);
    EXPECT_GT(root.Child(0)->LooseBox().y1, 0u);
}

TEST_F(Grid, InvertedBoxesAndTheOriginCorner) {
    SpatialBlockGrid root = MakeRoot();
    root.Add({5, 5, 4, 6});  // inverted: the root's own
    EXPECT_EQ(*root.GetRecords(&root), std::vector<std::uint32_t>{0});
    // The root's 1000 records and the next box split it; the inverted box
    // stays, so one more box fills child 2 and splits it down to depth 0.
    for (int i = 0; i < 1001; ++i) root.Add({0, 0, 0, 0});
    const auto* own = root.GetRecords(&root);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->front(), 0u);
    // The origin box fits only the lower-left path, child 2.
    ASSERT_EQ(root.CountBlocks(), 1 + 4 * 10);
    SpatialBlockGrid* node = &root;
    while (node->Child(2)) {
        EXPECT_EQ(root.GetRecords(node->Child(0)), nullptr);
        node = node->Child(2);
    }
}

// A split offers the root's former records to the children again: an
// inverted box among them still stays with the root, however deep the
// boxes around it go.
TEST_F(Grid, InvertedBoxesStayWithTheRootThroughSplits) {
    for (const IntBox inverted : {IntBox{5, 5, 4, 6}, IntBox{5, 6, 6, 5}, IntBox{0xFFFFFFF0u, 10, 20, 30}}) {
        SpatialBlockGrid root(kRoot, file.get(), 2, 10, 0.15f, nullptr);
        const std::uint32_t first = file->Count();
        root.Add(inverted);
        for (int i = 0; i < 40; ++i) root.Add({0, 0, 0, 0});
        ASSERT_EQ(root.CountBlocks(), 1 + 4 * 10);
        std::vector<std::uint32_t> holders;
        for (SpatialBlockGrid* n = root.First(); n; n = root.Next(n)) {
            const auto* r = root.GetRecords(n);
            if (r && std::find(r->begin(), r->end(), first) != r->end()) holders.push_back(n == &root ? 0 : 1);
        }
        EXPECT_EQ(holders, std::vector<std::uint32_t>{0}) << inverted.x1 << " " << inverted.y1;
    }
}

TEST_F(Grid, DepthZeroSendsOverflowUpwards) {
    SpatialBlockGrid root = MakeRoot(1);
    const IntBox corner{100, 100, 110, 110};
    for (int i = 0; i < 2500; ++i) root.Add(corner);
    EXPECT_EQ(root.CountBlocks(), 5);
    EXPECT_EQ(root.GetRecords(root.Child(2))->size(), 1000u);
    EXPECT_EQ(root.GetRecords(&root)->size(), 1500u);  // full child and full root: the root takes the rest
}

TEST_F(Grid, RecordFileLayoutAndBounds) {
    file->Append({1, 2, 3, 4});
    file->Append({0xF0000000u, 6, 7, 8});
    std::uint32_t records[] = {1, 0};
    IntBox out[2];
    ASSERT_TRUE(file->ReadRecords(out, records, 2, false));
    EXPECT_EQ(out[0].x1, 1u);  // sorted first
    EXPECT_EQ(out[1].x1, 0xF0000000u);
    std::uint32_t past[] = {2};
    EXPECT_FALSE(file->ReadRecords(out, past, 1, true));
    file->Append({9, 10, 11, 12});  // appends still go to the end after a read
    std::fflush(nullptr);
    std::ifstream in(win32::HostPath(file->Path()), std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 48u);
    const unsigned char second[] = {0x00, 0x00, 0x00, 0xF0, 6, 0, 0, 0};
    EXPECT_TRUE(std::equal(second, second + 8, bytes.begin() + 16));
    EXPECT_EQ(bytes[32], 9);
}

// Records far apart in the file, near each other, repeated and across
// window edges read back as they were appended, with appends between reads.
TEST_F(Grid, RecordsReadBackThroughASmallWindow) {
    BoxRecordFile small(win32::FromHostPath(folder.string()), 8);
    auto boxOf = [](std::uint32_t r) { return IntBox{r, 3 * r + 1, 5 * r + 2, 7 * r + 3}; };
    for (std::uint32_t r = 0; r < 60; ++r) small.Append(boxOf(r));
    const std::vector<std::vector<std::uint32_t>> reads = {
        {0, 3, 7}, {5, 50, 51, 59}, {8, 8, 9, 15, 16}, {59, 0, 30, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {58}, {6, 14, 22, 30},
    };
    for (const auto& read : reads) {
        std::vector<std::uint32_t> records = read;
        std::vector<IntBox> out(records.size());
        ASSERT_TRUE(small.ReadRecords(out.data(), records.data(), static_cast<std::uint32_t>(records.size()), false));
        for (std::size_t i = 0; i < records.size(); ++i) {
            const IntBox want = boxOf(records[i]);
            EXPECT_TRUE(out[i].x1 == want.x1 && out[i].y1 == want.y1 && out[i].x2 == want.x2 && out[i].y2 == want.y2)
                << "record " << records[i];
        }
        small.Append(boxOf(small.Count()));
    }
    std::uint32_t last[] = {small.Count() - 1, 2};
    IntBox out[2];
    ASSERT_TRUE(small.ReadRecords(out, last, 2, false));
    EXPECT_EQ(out[1].x1, small.Count() - 1);
}

}  // namespace
}  // namespace dda
