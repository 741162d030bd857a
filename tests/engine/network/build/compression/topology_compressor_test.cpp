/*
 * Builds small block files in a temporary folder, compresses each into "s.tpc" and checks either
 * the finished file or that a failed run left the folder as it was. CompressTopology turns "s.tpb"
 * into the output, AppendValueTrailer then completes that output, and CheckCompressedTopology
 * reads it back against the block file and the weights. The trailer has to go on after any check
 * of the compressor's own file size and before the read-back. The failing runs start with an
 * "s.tpc" holding "older", so a lost, replaced or added file shows.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/core/io/Coding.h"
#include "engine/network/build/compression/TopologyCompressor.h"
#include "engine/network/build/topology/BlockFile.h"
#include "engine/network/build/turns/TurnFiles.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "tests/engine/network/build/BlockFileFixture.h"
#include "tests/engine/network/build/CancelAt.h"
#include "tests/engine/network/build/CompressedTopologyCheck.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

// A block file over the edges (no turn pair file) with weight records whose
// edge codes and stored-order bits vary.
void Blocks(testsupport::TempDir& dir, std::uint32_t junctions, const std::vector<STopologyEdge>& edges,
            std::uint32_t blockSize) {
    buildtest::BuildFixtureBlocks(dir, junctions, edges, blockSize);
}

// `at` is a byte offset, not a word index: word 7 is read with 28. The range is not checked, so
// the string must hold at least at + 4 bytes.
std::uint32_t Word(const std::string& bytes, std::size_t at) {
    return decore::LoadUInt32(reinterpret_cast<const BYTE*>(bytes.data() + at));
}

// A set, so the order of the directory walk does not matter. It compares names only; the content
// of an older output is checked separately.
std::set<std::string> Names(const testsupport::TempDir& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.insert(e.path().filename().string());
    return names;
}

}  // namespace

TEST(TopologyCompressor, OneBlock) {
    buildtest::LogScope log;
    testsupport::TempDir dir("tpc1");
    Blocks(dir, 6, {{0, 1}, {1, 2}, {2, 2}, {3, 5}, {0, 5}, {4, 1}}, 2048);
    ASSERT_TRUE(CompressTopology(dir.Win("s.tpb"), dir.Win("s.tpc"), nullptr));
    EXPECT_TRUE(log.sink.posts.empty());
    EXPECT_FALSE(dir.Exists("s.tpc.tmp"));
    const std::string tpc = dir.Read("s.tpc"), tpb = dir.Read("s.tpb");
    // The block file's header but for word 7; B = 1: the table is 40 and
    // the end of block 0, which is the end of the file.
    EXPECT_EQ(tpc.substr(0, 28), tpb.substr(0, 28));
    EXPECT_EQ(Word(tpb, 28), 44u);
    EXPECT_EQ(Word(tpc, 28), 40u);
    EXPECT_EQ(Word(tpc, 32), 40u);
    EXPECT_EQ(Word(tpc, 36), tpc.size());
    buildtest::AppendValueTrailer(dir.File("s.tpc"));
    buildtest::CheckCompressedTopology(dir.File("s.tpb"), dir.File("s.wts"), dir.Win("s.tpc"));
}

TEST(TopologyCompressor, BlocksWithTurnsAndWithout) {
    buildtest::LogScope log;
    testsupport::TempDir dir("tpcn");
    std::vector<STopologyEdge> edges;
    // Start and end both depend on i modulo 100 (37 * 100 leaves no remainder), so edges 0, 100
    // and 200 all run from 0 to 11. The 300 edges are thus 100 from-to pairs, each three times,
    // and none is a loop.
    for (std::uint32_t i = 0; i < 300; ++i) edges.push_back({i % 100, (i * 37 + 11) % 100});
    // Turns at junctions of the first blocks only: the last blocks have none.
    std::string tns(12, '\0');
    auto put = [&](std::uint32_t v) {
        const std::size_t at = tns.size();
        tns.resize(at + 4);
        decore::StoreUInt32(reinterpret_cast<BYTE*>(&tns[at]), v);
    };
    std::uint32_t pairs = 0;
    for (std::uint32_t i = 0; i < 300; ++i)
        for (std::uint32_t j = 0; j < 300; ++j)
            if (i != j && edges[i].from < 30 && (edges[i].from == edges[j].from || edges[i].from == edges[j].to)) {
                put(i);
                put(j);
                ++pairs;
            }
    // The header goes in last because the pair count is known only after the loop; its third word
    // keeps the zeros it was created with.
    decore::StoreUInt32(reinterpret_cast<BYTE*>(&tns[0]), kTurnPairFileTag);
    decore::StoreUInt32(reinterpret_cast<BYTE*>(&tns[4]), pairs);
    dir.Write("s.tns", tns);
    Blocks(dir, 100, edges, 16);
    dir.Write("s.tpc", "older");
    ASSERT_TRUE(CompressTopology(dir.Win("s.tpb"), dir.Win("s.tpc"), nullptr));
    // 100 junctions at 16 a block make 7 blocks, the last with 4 junctions, so word 7 holds 36 +
    // 28 = 64; the single block of the test above gives 36 + 4 = 40.
    EXPECT_EQ(Word(dir.Read("s.tpc"), 28), 36u + 4 * 7);
    buildtest::AppendValueTrailer(dir.File("s.tpc"));
    buildtest::CheckCompressedTopology(dir.File("s.tpb"), dir.File("s.wts"), dir.Win("s.tpc"));
    EXPECT_TRUE(log.sink.posts.empty());
}

// A damaged block file: code 3, and the older output stays with no
// temporary beside it.
TEST(TopologyCompressor, DamagedInputKeepsTheOlderOutput) {
    testsupport::TempDir dir("tpcbad");
    Blocks(dir, 6, {{0, 1}, {1, 2}}, 4);
    const std::string good = dir.Read("s.tpb");
    // The first edge record of block 0 names a weight record past the file.
    std::string farEdge = good;
    const std::uint32_t block0 = Word(good, 32);
    // The block's first word is a count; past 20 bytes and four more for each of that count come
    // the edge records, and byte 8 of a record holds its weight record number. With two edges the
    // valid numbers are 0 and 1, so 2 is the first past the end.
    decore::StoreUInt32(reinterpret_cast<BYTE*>(&farEdge[block0 + 20 + 4 * Word(good, block0) + 8]), 2);
    dir.Write("s.tpc", "older");
    const std::set<std::string> files = Names(dir);
    for (const std::string& bad :
         {good.substr(0, 20), "EXRX" + good.substr(4), good.substr(0, good.size() - 8), farEdge}) {
        buildtest::LogScope log;
        dir.Write("s.tpb", bad);
        dir.Write("s.tpc", "older");
        EXPECT_FALSE(CompressTopology(dir.Win("s.tpb"), dir.Win("s.tpc"), nullptr));
        ASSERT_EQ(log.sink.posts.size(), 1u);
        EXPECT_EQ(std::get<1>(log.sink.posts[0]), 3);
        EXPECT_EQ(dir.Read("s.tpc"), "older");
        EXPECT_EQ(Names(dir), files);
    }
}

// A cancel at any block passes on unchanged, reports nothing and leaves the
// older output with no temporary beside it.
TEST(TopologyCompressor, CancelKeepsTheOlderOutput) {
    testsupport::TempDir dir("tpccancel");
    std::vector<STopologyEdge> edges;
    for (std::uint32_t i = 0; i < 40; ++i) edges.push_back({i % 20, (i * 7 + 3) % 20});
    Blocks(dir, 20, edges, 4);
    dir.Write("s.tpc", "older");
    const std::set<std::string> files = Names(dir);
    // 20 junctions at 4 a block are 5 blocks, so the passes cancel at each one in turn. The signal
    // starts at 0, which makes a run that ends without a throw fail the check for 119.
    for (int at = 1; at <= 5; ++at) {
        SCOPED_TRACE(at);
        buildtest::LogScope log;
        buildtest::CancelAt progress(at);
        int signal = 0;
        try {
            CompressTopology(dir.Win("s.tpb"), dir.Win("s.tpc"), &progress);
        } catch (int s) {
            signal = s;
        }
        EXPECT_EQ(signal, 119);
        EXPECT_TRUE(log.sink.posts.empty());
        EXPECT_EQ(dir.Read("s.tpc"), "older");
        EXPECT_EQ(Names(dir), files);
    }
    ASSERT_TRUE(CompressTopology(dir.Win("s.tpb"), dir.Win("s.tpc"), nullptr));
    EXPECT_EQ(Names(dir), files);
    buildtest::AppendValueTrailer(dir.File("s.tpc"));
    buildtest::CheckCompressedTopology(dir.File("s.tpb"), dir.File("s.wts"), dir.Win("s.tpc"));
}
