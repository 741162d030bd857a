/*
 * Writes small turn tables with CTurnTableWriter and reads them back with CTurnFile, so that both
 * are held to one format. Written takes the turns of each level, writes net.tur into its own
 * temporary directory, keeps the writer's index and level counts, and opens the file for the
 * lookups. Two tests work on raw bytes: one checks an empty table word by word, another overwrites
 * single words of a good file and expects the open to be refused. Turn numbers in the expectations
 * follow the sorted order in the file, not the order of the input.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/network/build/turntable/TurnTableWriter.h"
#include "engine/network/weights/turns/TurnFile.h"
#include "tests/engine/network/build/Raises.h"
#include "tests/support/TempDir.h"

using namespace netbuild;
using netturns::CTurnFile;

namespace {

std::vector<std::uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Puts four bytes together with the lowest first: CD AB 34 12 gives 0x1234ABCD. The top byte is
// widened before its shift because a byte of 0x80 or more, promoted to a signed int, would be
// moved into the sign bit. The caller keeps at + 3 inside the vector.
std::uint32_t Word(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// `below` is the index of the matching turn in the input list of the level beneath; the default -1
// means no link, as on level 0.
SLevelTurn LevelTurn(std::vector<SLevelSlot> slots, bool reversed, std::uint32_t turn, std::int32_t below = -1) {
    return {std::move(slots), reversed, turn, below};
}

// Edge blocks of 100 edges.
std::uint32_t Block(std::int32_t edge) { return static_cast<std::uint32_t>(edge) / 100; }

struct Written {
    // Declared before `file` so that it is destroyed after it: members go in reverse order, and
    // the reader is gone before its directory.
    testsupport::TempDir dir{"turntable"};
    CTurnFile file;
    std::vector<STurnIndexEntry> index;
    std::vector<std::uint32_t> counts;

    explicit Written(std::vector<std::vector<SLevelTurn>> levels) {
        CTurnTableWriter writer(std::move(levels), Block);
        writer.Write(dir.Win("net.tur"));
        index = writer.TurnIndex();
        counts = writer.LevelCounts();
        file.Open(dir.Win("net.tur"));
    }
};

}  // namespace

TEST(TurnTableFile, OneLevelWithoutTurns) {
    Written w(std::vector<std::vector<SLevelTurn>>(1));
    const auto b = Bytes(w.dir.File("net.tur"));
    // 20 header bytes, four directory counts of 4 bytes and one word at D: 20 + 16 + 4 = 40.
    ASSERT_EQ(b.size(), 40u);
    EXPECT_EQ((std::vector<std::uint8_t>(b.begin(), b.begin() + 4)), (std::vector<std::uint8_t>{0xCD, 0xAB, 0x34, 0x12}));
    EXPECT_EQ(Word(b, 4), 0x01000000u);
    EXPECT_EQ(Word(b, 8), 20u);
    EXPECT_EQ(Word(b, 12), 36u);  // D: the header and four empty directories
    EXPECT_EQ(Word(b, 16), 1u);
    for (std::size_t at = 20; at < 40; at += 4) EXPECT_EQ(Word(b, at), 0u);
    EXPECT_EQ(w.file.GetLevelCount(), 1u);
    EXPECT_EQ(w.file.GetItemCount(0), 0u);
    EXPECT_TRUE(w.index.empty());
    // A trailing level without turns gets no entry here, although the file still counts the level.
    EXPECT_TRUE(w.counts.empty());
}

// A two-segment turn over edges 10 then 20: the turn in travel order and
// reversed.
TEST(TurnTableFile, TwoSegmentTurnOnTheBaseLevel) {
    Written w({{LevelTurn({{10}, {20}}, false, 0), LevelTurn({{20}, {10}}, true, 0)}});
    // The reversed one sorts first (second edge 10).
    const auto forward = w.file.FindStarts(0, 20);
    // FindStarts is keyed by the edge of the second slot, and `second` in the result is the edge
    // of the first slot: 10 then 20 is found under 20 and gives back 10.
    ASSERT_EQ(forward.size(), 1u);
    EXPECT_EQ(forward[0].second, 10u);
    EXPECT_FALSE(forward[0].flag);
    EXPECT_EQ(forward[0].kind, 1);
    // `value` is the turn's number after sorting by second edge: the reversed turn has 10 there
    // and takes 0, the forward one has 20 and takes 1, the opposite of their input order.
    EXPECT_EQ(forward[0].value, 1u);
    EXPECT_EQ(forward[0].count, 1u);
    const auto reversed = w.file.FindStarts(0, 10);
    ASSERT_EQ(reversed.size(), 1u);
    EXPECT_EQ(reversed[0].second, 20u);
    EXPECT_TRUE(reversed[0].flag);
    EXPECT_EQ(reversed[0].value, 0u);
    EXPECT_TRUE(w.file.FindStarts(0, 11).empty());
    // Only the reversed turn lists its edges.
    EXPECT_EQ(w.file.FindList(0, 10), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(w.file.FindList(0, 20), (std::vector<std::uint32_t>{0}));
    EXPECT_TRUE(w.file.FindPositions(0, 1, 10).empty());
    EXPECT_TRUE(w.file.FindPositions(0, 2, 10).empty());
    // The turn set in number order.
    ASSERT_EQ(w.file.GetItemCount(0), 2u);
    netturns::SSequence s;
    ASSERT_TRUE(w.file.GetSequence(0, 0, s));
    EXPECT_TRUE(s.flag);
    EXPECT_EQ(s.value, -1);
    EXPECT_EQ(s.entries, (std::vector<std::int32_t>{20, 10}));
    EXPECT_TRUE(s.positions.empty());
    ASSERT_TRUE(w.file.GetSequence(0, 1, s));
    EXPECT_FALSE(s.flag);
    EXPECT_EQ(s.entries, (std::vector<std::int32_t>{10, 20}));
    // Numbers run from 0 to the item count less one, so 2 is refused.
    EXPECT_FALSE(w.file.GetSequence(0, 2, s));
    ASSERT_EQ(w.index.size(), 2u);
    EXPECT_EQ(w.counts, (std::vector<std::uint32_t>{2}));
}

TEST(TurnTableFile, MergedPairsOneEdgeTurnsAndTurnsLeavingTheLevel) {
    Written w({{
        LevelTurn({{10}, {20}}, false, 0),
        LevelTurn({{10}, {20}}, false, 1),      // the same pair: one record, count 2
        LevelTurn({{30}, {30}}, false, 2),      // on one edge: table 3
        LevelTurn({{40}, {-1}}, false, 3),      // the second segment off the level: table 2
        LevelTurn({{5}, {6}, {7}}, false, 4),   // three edges: kind code 2
    }});
    const auto pair = w.file.FindStarts(0, 20);
    ASSERT_EQ(pair.size(), 1u);
    EXPECT_EQ(pair[0].count, 2u);
    // The 1 also shows that the turn with second edge -1 is not sorted to the front; if it were,
    // two turns would precede the pair and the value would be 2.
    EXPECT_EQ(pair[0].value, 1u);  // the first of the two: after 5-6-7 (second edge 6)
    const auto three = w.file.FindStarts(0, 6);
    ASSERT_EQ(three.size(), 1u);
    EXPECT_EQ(three[0].kind, 2);
    EXPECT_EQ(three[0].second, 5u);
    // The table argument counts from 0, so 2 is the table called 3 above and 1 is table 2.
    const auto one = w.file.FindPositions(0, 2, 30);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].position1, 0.0);
    EXPECT_EQ(one[0].position2, 0.0);
    EXPECT_EQ(w.file.FindPositions(0, 1, 40).size(), 1u);
    EXPECT_TRUE(w.file.FindPositions(0, 1, 30).empty());
    // Merging touches the table records alone: five turns in, five index entries out.
    EXPECT_EQ(w.index.size(), 5u);
}

// A level-1 turn with its stretch positions and its link to level 0.
TEST(TurnTableFile, UpperLevelsKeepPositionsAndLinks) {
    // A slot here is an edge with the positions where the run on it begins and ends. The last
    // argument of a level-1 turn is its index in the level 0 list.
    Written w({{LevelTurn({{10}, {20}}, false, 0), LevelTurn({{20}, {10}}, true, 0)},
               {LevelTurn({{110, 0, 100}, {120, 0, 40}}, false, 0, 0),
                LevelTurn({{120, 40, 0}, {110, 100, 0}}, true, 0, 1)},
               {}});
    EXPECT_EQ(w.file.GetLevelCount(), 3u);
    EXPECT_EQ(w.counts, (std::vector<std::uint32_t>{2, 2}));
    netturns::SSequence s;
    ASSERT_EQ(w.file.GetItemCount(1), 2u);
    ASSERT_TRUE(w.file.GetSequence(1, 0, s));  // the reversed one (second edge 110)
    EXPECT_TRUE(s.flag);
    // The link is translated from input index to file number: this turn names index 1, which
    // sorted to number 0 on level 0, and the forward one names index 0, which became 1.
    EXPECT_EQ(s.value, 0);  // the reversed turn of level 0 is number 0 there
    EXPECT_EQ(s.entries, (std::vector<std::int32_t>{120, 110}));
    ASSERT_EQ(s.positions.size(), 2u);
    EXPECT_NEAR(s.positions[0].first, 40, 1e-9);
    EXPECT_NEAR(s.positions[1].first, 100, 1e-9);
    EXPECT_NEAR(s.positions[1].second, 0, 1e-9);
    ASSERT_TRUE(w.file.GetSequence(1, 1, s));
    EXPECT_EQ(s.value, 1);
    // Forward: the first run ends at 100 (junction aligned): tables 1 and 2.
    EXPECT_EQ(w.file.FindStarts(1, 120).size(), 1u);
    const auto stretch = w.file.FindPositions(1, 1, 110);
    ASSERT_EQ(stretch.size(), 1u);
    EXPECT_NEAR(stretch[0].position1, 100, 1e-9);  // the end of the first run
    EXPECT_NEAR(stretch[0].position2, 0, 1e-9);    // position B: where the turn starts
    // The level-1 turn without its turn below is refused.
    testsupport::TempDir dir("turntablebad");
    CTurnTableWriter bad({{}, {LevelTurn({{110}, {120}}, false, 0, 3)}}, Block);
    EXPECT_EQ(buildtest::ErrorOf([&] { bad.Write(dir.Win("bad.tur")); }).first, -16);
}

TEST(TurnTableFile, BlocksCloseOnlyWhereTheEdgeBlockChanges) {
    // 1366 records of one edge block fill more than 32767 bytes.
    for (const bool newBlock : {false, true}) {
        SCOPED_TRACE(newBlock);
        std::vector<SLevelTurn> turns;
        // The first edge differs from turn to turn, so no two merge, while the shared second edge
        // 50 keeps them all in edge block 0.
        for (int i = 0; i < 1366; ++i) turns.push_back(LevelTurn({{1000 + i}, {50}}, false, static_cast<std::uint32_t>(i)));
        // Edge 150 lies in edge block 1 (150 / 100), so the full block closes before it. Edge 51
        // is still in edge block 0 and joins the others, size or not, for 1367 records.
        turns.push_back(LevelTurn({{1}, {newBlock ? 150 : 51}}, false, 1366));
        Written w({turns});
        const auto& index = w.file.Index(0, 0);
        ASSERT_EQ(index.size(), newBlock ? 2u : 1u);
        EXPECT_EQ(index[0].count, newBlock ? 1366u : 1367u);
        EXPECT_EQ(w.file.FindStarts(0, 50).size(), 1366u);
        EXPECT_EQ(w.file.FindStarts(0, newBlock ? 150 : 51).size(), 1u);
    }
}

TEST(TurnTableFile, DamagedFilesAreRefusedNamingTheFile) {
    Written w({{LevelTurn({{10}, {20}}, false, 0), LevelTurn({{20}, {10}}, true, 0)}});
    const auto good = Bytes(w.dir.File("net.tur"));
    struct Case {
        const char* name;
        std::size_t at;
        std::uint32_t word;
    } cases[] = {
        {"magic", 0, 0x1234ABCE}, {"version", 4, 0x01000001}, {"A not below B", 8, 0x1000},
        {"no levels", 16, 0},     {"levels -1", 16, 0xFFFFFFFF}, {"block count", 20, 0x40000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = good;
        // Stores the word lowest byte first, the order in which Word reads it.
        for (int i = 0; i < 4; ++i) bytes[c.at + i] = static_cast<std::uint8_t>(c.word >> (8 * i));
        // The stream is a temporary, closed at the end of the statement, so the whole file is
        // written before Open reads it.
        std::ofstream(w.dir.File("bad.tur"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        CTurnFile f;
        const auto [code, text] = buildtest::ErrorOf([&] { f.Open(w.dir.Win("bad.tur")); });
        EXPECT_EQ(code, -16);
        EXPECT_NE(text.find(u"bad.tur"), std::u16string::npos);
    }
    // The right magic and nothing after it: the rest of the header is missing.
    std::ofstream(w.dir.File("short.tur"), std::ios::binary).write("\xCD\xAB\x34\x12", 4);
    CTurnFile f;
    EXPECT_EQ(buildtest::ErrorOf([&] { f.Open(w.dir.Win("short.tur")); }).first, -16);

    // Beside a network file: found by its title; none, no turns.
    std::unique_ptr<CTurnFile> loaded;
    EXPECT_TRUE(netturns::LoadTurnFile(w.dir.Win("net.rs"), loaded));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetItemCount(0), 2u);
    EXPECT_FALSE(netturns::LoadTurnFile(w.dir.Win("other.rs"), loaded));
    // short.tur does exist but is damaged. The loader answers false for it, as for a missing file,
    // where Open raises.
    EXPECT_FALSE(netturns::LoadTurnFile(w.dir.Win("short.rs"), loaded));
}

// A turn file grown past 4 GiB (sparse) still opens and reads: the
// reader's file lengths are 64-bit, its 32-bit positions lie before 4 GiB.
TEST(TurnTableFile, SparseFilePastFourGigabytesOpens) {
    Written w({{LevelTurn({{10}, {20}}, false, 0), LevelTurn({{20}, {10}}, true, 0)}});
    std::error_code error;
    // The length is chosen so that its low 32 bits are just 16: a reader that cut it to 32 bits
    // would see a file shorter than the 20-byte header.
    std::filesystem::resize_file(w.dir.File("net.tur"), (std::uint64_t{1} << 32) + 16, error);
    if (error) GTEST_SKIP() << "no sparse file: " << error.message();
    CTurnFile big;
    big.Open(w.dir.Win("net.tur"));
    EXPECT_EQ(big.GetItemCount(0), 2u);
    EXPECT_EQ(big.FindStarts(0, 20).size(), 1u);
    netturns::SSequence s;
    ASSERT_TRUE(big.GetSequence(0, 1, s));
    EXPECT_EQ(s.entries, (std::vector<std::int32_t>{10, 20}));
}
