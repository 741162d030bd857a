// The level compression step over a small block file: the value file
// header at the end of the compressed topology, the failures that write
// nothing, the progress shares and the static valencies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/io/Coding.h"
#include "engine/network/build/compression/LevelCompression.h"
#include "engine/network/build/driver/RouteBuilder.h"
#include "engine/network/build/topology/Topology.h"
#include "engine/network/build/turns/TurnFiles.h"
#include "engine/network/build/valencies/StaticValencies.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "engine/network/model/ExtRouteFile.h"
#include "engine/network/weights/weightfiles/WeightsFiles.h"
#include "tests/engine/network/build/BlockFileFixture.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/engine/network/build/ValencyCount.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

const std::vector<STopologyEdge> kEdges = {{0, 1}, {1, 2}, {2, 2}, {3, 5}, {0, 5}, {4, 1}, {5, 3}, {2, 4}};
using Pairs = buildtest::TurnPairs;
// Arriving on edge 1 at junction 2 and leaving on edge 7; on edge 5 at 4
// and leaving on 7; edges 3 and 6 share both ends and their pair belongs to
// junction 3 only.
const Pairs kTurns = {{1, 7}, {3, 6}, {5, 7}};

std::string Words(std::initializer_list<std::uint32_t> words) {
    std::string s;
    for (std::uint32_t w : words)
        for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>(w >> (8 * k)));
    return s;
}

// s.tpb, s.wts, s.tpt over the edges with the turn pairs, and s.val.
void Level(testsupport::TempDir& dir, const std::vector<STopologyEdge>& edges, const Pairs& turns,
           std::uint32_t junctions, std::uint32_t blockSize) {
    std::string tns = Words({kTurnPairFileTag, static_cast<std::uint32_t>(turns.size()), 0});
    for (const auto& [from, to] : turns) tns += Words({from, to});
    dir.Write("s.tns", tns);
    buildtest::BuildFixtureBlocks(dir, junctions, edges, blockSize);
    dir.Write("s.val", Words({kValueFileTag, 1, 12, 0x55, 0x66}));
}

SLevelCompression Files(testsupport::TempDir& dir) {
    SLevelCompression f;
    f.topologyBlocks = dir.Win("s.tpb");
    f.compressedTopology = dir.Win("s.tpc");
    f.weights = dir.Win("s.wts");
    f.compressedWeights = dir.Win("s.wtc");
    f.edgeAttributes = dir.Win("s.wt2");
    f.turnParticipation = dir.Win("s.tpt");
    return f;
}

CRouteBuildContext Context(testsupport::TempDir& dir, int levels = 1) {
    CRouteBuildContext c;
    c.current.values = dir.Win("s.val");
    c.BuildLevelOptions(levels);
    return c;
}

class Recorder final : public CBuildProgress {
public:
    void SetText(std::u16string text) override { texts.push_back(std::move(text)); }
    void SetPosition(double p) override { positions.push_back(p); }
    void Show(int) override {}
    std::vector<std::u16string> texts;
    std::vector<double> positions;
};

std::vector<std::uint8_t> FixtureCodes(std::size_t n) {
    std::vector<std::uint8_t> c;
    for (std::uint32_t e = 0; e < n; ++e) c.push_back(buildtest::FixtureCode(e) & 3);
    return c;
}

// Only the compressed topology with its value file header: the valencies
// run on their own.
void CompressedTopology(testsupport::TempDir& dir, const SLevelCompression& f) {
    CRouteBuildContext context = Context(dir);
    ASSERT_TRUE(CLevelCompressor().CompressTopology(f.topologyBlocks, f.compressedTopology, nullptr));
    ASSERT_TRUE(context.ReadValueFileHeader(context.current.values));
    ASSERT_TRUE(context.AppendValueFileHeader(f.compressedTopology, true, true));
}

std::vector<SWeightRecord> Records(const std::u16string& path) {
    CWeightsFile w;
    EXPECT_TRUE(w.OpenRead(path));
    std::vector<SWeightRecord> out(w.GetRecordCount());
    for (std::uint32_t i = 0; i < out.size(); ++i) EXPECT_TRUE(w.ReadRecord(i, out[i]));
    return out;
}

}  // namespace

TEST(LevelCompression, ProgressShares) {
    const SCompressionShares first = LevelCompressionShares(0, false, false);
    const double level1[] = {33.96, 43.40, 52.83, 100, 100, 100};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(first.m[i], level1[i], 0.005) << i;
    EXPECT_EQ(first.m[5], 100.0);
    const SCompressionShares upper = LevelCompressionShares(2, true, true);
    const double both[] = {18, 23, 23, 48, 98, 100};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(upper.m[i], both[i], 1e-9) << i;
}

// The header of the value file ends the compressed topology, its flags word
// telling whether one-way information (bit 0) and a turn table (bit 1) are
// missing; the other words are the value file's.
TEST(LevelCompression, ValueFileHeaderEndsTheCompressedTopology) {
    const struct {
        bool oneWays, turns;
        std::uint32_t flags;
    } cases[] = {{false, true, 1}, {false, false, 3}, {true, true, 0}, {true, false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        testsupport::TempDir dir("levelcomp");
        Level(dir, kEdges, kTurns, 6, 4);
        buildtest::LogScope log;
        CRouteBuildContext context = Context(dir);
        SLevelCompression f = Files(dir);
        f.oneWays = c.oneWays;
        f.turns = c.turns;
        ASSERT_TRUE(context.CompressLevel(f, nullptr));
        EXPECT_TRUE(log.sink.posts.empty());
        const std::string tpc = dir.Read("s.tpc");
        ASSERT_GT(tpc.size(), 20u);
        EXPECT_EQ(tpc.substr(tpc.size() - 20), Words({kValueFileTag, 1, 12, c.flags, 0x66}));
        CExtRouteFile file;
        file.Open(dir.Win("s.tpc").c_str());
        EXPECT_EQ(file.GetValueWord(), 12u);
        EXPECT_EQ(file.BlockOffset(file.GetBlockCount()), tpc.size() - 20);
        for (const char* name : {"s.wtc", "s.wt2"}) EXPECT_TRUE(dir.Exists(name)) << name;
        // The first level writes no maps.
        for (const char* name : {"s.imc", "s.ulc", "s.xts"}) EXPECT_FALSE(dir.Exists(name)) << name;
    }
}

// A value file that is missing, short, of another tag or version: code 225
// and nothing written.
TEST(LevelCompression, BadValueFileWritesNothing) {
    const struct {
        const char* what;
        std::string bytes;  // empty: no file
    } cases[] = {
        {"missing", ""},
        {"tag", Words({kValueFileTag + 1, 1, 12, 0, 0})},
        {"version", Words({kValueFileTag, 2, 12, 0, 0})},
        {"short", Words({kValueFileTag, 1, 12, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir("levelcompbad");
        Level(dir, kEdges, kTurns, 6, 4);
        std::filesystem::remove(dir.File("s.val"));
        if (!c.bytes.empty()) dir.Write("s.val", c.bytes);
        buildtest::LogScope log;
        CRouteBuildContext context = Context(dir);
        EXPECT_FALSE(context.CompressLevel(Files(dir), nullptr));
        ASSERT_EQ(log.sink.posts.size(), 1u);
        EXPECT_EQ(std::get<1>(log.sink.posts[0]), 225);
        EXPECT_EQ(std::get<2>(log.sink.posts[0]), u"Can not compress files");
        for (const auto& entry : std::filesystem::directory_iterator(dir.File("")))
            EXPECT_TRUE(entry.path().extension() != ".tpc" && entry.path().extension() != ".wtc" &&
                        entry.path().extension() != ".wt2" && entry.path().extension() != ".tmp")
                << entry.path();
    }
}

// A writer's failure is reported by the writer and ends the step with 225;
// the files of an earlier build are gone with the new ones, so no level
// mixes the two.
TEST(LevelCompression, WriterFailureLeavesNoLevelFiles) {
    testsupport::TempDir dir("levelcompfail");
    Level(dir, kEdges, kTurns, 6, 4);
    for (const char* name : {"s.tpc", "s.wtc", "s.wt2"}) dir.Write(name, "earlier build");
    std::filesystem::remove(dir.File("s.tpt"));
    buildtest::LogScope log;
    CRouteBuildContext context = Context(dir);
    EXPECT_FALSE(context.CompressLevel(Files(dir), nullptr));
    ASSERT_FALSE(log.sink.posts.empty());
    EXPECT_EQ(std::get<1>(log.sink.posts.front()), 4);
    EXPECT_EQ(std::get<1>(log.sink.posts.back()), 225);
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("")))
        EXPECT_TRUE(entry.path().extension() != ".tpc" && entry.path().extension() != ".wtc" &&
                    entry.path().extension() != ".wt2" && entry.path().extension() != ".tmp")
            << entry.path();
}

// A cancel in any phase passes on unchanged and leaves none of the level's
// files; a bad value file leaves an earlier build's files as they were.
TEST(LevelCompression, CancelLeavesNoLevelFilesAndABadValueFileTouchesNone) {
    class Cancelling final : public CBuildProgress {
    public:
        explicit Cancelling(double at) : m_at(at) {}
        void SetText(std::u16string) override {}
        void SetPosition(double p) override {
            if (p > m_at) throw kBuildCancelled;
        }
        void Show(int) override {}

    private:
        double m_at;
    };
    const SCompressionShares s = LevelCompressionShares(0, false, false);
    for (double at : {1.0, s.m[0] + 1, s.m[1] + 0.5, s.m[2] + 1}) {
        SCOPED_TRACE(at);
        testsupport::TempDir dir("levelcompcancel");
        Level(dir, kEdges, kTurns, 6, 4);
        for (const char* name : {"s.tpc", "s.wtc", "s.wt2"}) dir.Write(name, "earlier build");
        buildtest::LogScope log;
        CRouteBuildContext context = Context(dir);
        Cancelling progress(at);
        int signal = 0;
        try {
            context.CompressLevel(Files(dir), &progress);
        } catch (int e) {
            signal = e;
        }
        EXPECT_EQ(signal, kBuildCancelled);
        EXPECT_TRUE(log.sink.posts.empty());
        for (const auto& entry : std::filesystem::directory_iterator(dir.File("")))
            EXPECT_TRUE(entry.path().extension() != ".tpc" && entry.path().extension() != ".wtc" &&
                        entry.path().extension() != ".wt2" && entry.path().extension() != ".tmp")
                << entry.path();
    }
    testsupport::TempDir dir("levelcompkeep");
    Level(dir, kEdges, kTurns, 6, 4);
    for (const char* name : {"s.tpc", "s.wtc", "s.wt2"}) dir.Write(name, "earlier build");
    dir.Write("s.val", Words({kValueFileTag, 2, 12, 0, 0}));
    buildtest::LogScope log;
    CRouteBuildContext context = Context(dir);
    EXPECT_FALSE(context.CompressLevel(Files(dir), nullptr));
    for (const char* name : {"s.tpc", "s.wtc", "s.wt2"}) EXPECT_EQ(dir.Read(name), "earlier build") << name;
}

// The phases in order: topology to m1, weights to m2, valencies to m3,
// attributes to 100; the texts of the topology, weights and the end.
TEST(LevelCompression, ProgressRunsThroughThePhases) {
    testsupport::TempDir dir("levelcompprog");
    Level(dir, kEdges, kTurns, 6, 4);
    buildtest::LogScope log;
    CRouteBuildContext context = Context(dir);
    Recorder progress;
    ASSERT_TRUE(context.CompressLevel(Files(dir), &progress));
    EXPECT_EQ(progress.texts, (std::vector<std::u16string>{u"Compressing: Topology", u"Compressing: Weights",
                                                            u"Compressing: Done"}));
    ASSERT_FALSE(progress.positions.empty());
    EXPECT_TRUE(std::is_sorted(progress.positions.begin(), progress.positions.end()));
    EXPECT_EQ(progress.positions.front(), 0.0);
    EXPECT_EQ(progress.positions.back(), 100.0);
    const SCompressionShares s = LevelCompressionShares(0, false, false);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(std::find(progress.positions.begin(), progress.positions.end(), s.m[i]), progress.positions.end())
            << i;
}

// The valencies of every directed edge equal a count over the edge list,
// with one-way edges, a loop and two turn pairs; bytes 52-53 hold the count
// at the first end, 54-55 at the second, and the edge attribute file
// carries them oriented like the other end values. The compressed weights
// are made before the valencies.
TEST(LevelCompression, StaticValenciesOfTheFirstLevel) {
    for (std::uint32_t blockSize : {2048u, 2u}) {
        SCOPED_TRACE(blockSize);
        testsupport::TempDir dir("levelcompval");
        Level(dir, kEdges, kTurns, 6, blockSize);
        buildtest::LogScope log;
        CRouteBuildContext context = Context(dir);
        ASSERT_TRUE(context.CompressLevel(Files(dir), nullptr));
        const std::vector<std::uint16_t> want =
            buildtest::CountValencies(kEdges, FixtureCodes(kEdges.size()), kTurns, blockSize);
        // Worked by hand: arriving on edge 1 at junction 2, the loop's open
        // sense and edge 7 are offered, and the pair {1, 7} forbids edge 7.
        EXPECT_EQ(want[2], 1);
        EXPECT_EQ(buildtest::CountValencies(kEdges, FixtureCodes(kEdges.size()), {}, blockSize)[2], 2);
        const std::vector<SWeightRecord> records = Records(dir.Win("s.wts"));
        ASSERT_EQ(records.size(), kEdges.size());
        CMyUnkPtr<netweights::CWeightsFileI> wt2;
        netweights::OpenWeightsFile(dir.Win("s.wt2"), wt2);
        std::uint32_t from = 0, to = 0;
        ASSERT_TRUE(wt2->FindAttribute(u"FromStaticValency", &from));
        ASSERT_TRUE(wt2->FindAttribute(u"ToStaticValency", &to));
        CMyUnkPtr<netweights::CWeightsBlockI> block;
        wt2->OpenBlock(0, block);
        int nonZero = 0;
        for (std::uint32_t e = 0; e < kEdges.size(); ++e) {
            SCOPED_TRACE(e);
            EXPECT_EQ(records[e].valency1, want[2 * e + 1]);
            EXPECT_EQ(records[e].valency2, want[2 * e]);
            nonZero += want[2 * e] != 0;
            const bool stored = records[e].flags & 4;
            float v = -1;
            ASSERT_TRUE(block->GetValue(e, from, &v));
            EXPECT_EQ(v, stored ? records[e].valency1 : records[e].valency2);
            ASSERT_TRUE(block->GetValue(e, to, &v));
            EXPECT_EQ(v, stored ? records[e].valency2 : records[e].valency1);
        }
        EXPECT_GT(nonZero, 2);
    }
}

// Above the first level the valencies are never computed: the records keep
// their bytes 52-55.
TEST(LevelCompression, UpperLevelKeepsTheRecordsValencies) {
    testsupport::TempDir dir("levelcompupper");
    Level(dir, kEdges, kTurns, 6, 4);
    buildtest::LogScope log;
    CRouteBuildContext context = Context(dir, 2);
    SLevelCompression f = Files(dir);
    f.levelIndex = 1;
    f.sectors = true;
    ASSERT_TRUE(context.CompressLevel(f, nullptr));
    for (const SWeightRecord& r : Records(dir.Win("s.wts"))) {
        EXPECT_EQ(r.valency1, 0);
        EXPECT_EQ(r.valency2, 0);
    }
    // A level index without options is a failure.
    f.levelIndex = 2;
    EXPECT_FALSE(context.CompressLevel(f, nullptr));
    EXPECT_EQ(std::get<1>(log.sink.posts.back()), 225);
}

// Progress at every 1024th record, then 100; 1025 edges in a chain.
TEST(StaticValencies, ProgressEvery1024Records) {
    testsupport::TempDir dir("valprogress");
    std::vector<STopologyEdge> chain;
    for (std::uint32_t i = 0; i < 1025; ++i) chain.push_back({i, i + 1});
    Level(dir, chain, {}, 1026, 2048);
    buildtest::LogScope log;
    const SLevelCompression f = Files(dir);
    CompressedTopology(dir, f);
    Recorder progress;
    ASSERT_TRUE(ComputeStaticValencies(f.compressedTopology, f.weights, &progress));
    EXPECT_EQ(progress.positions, (std::vector<double>{0, 99, 100}));
    const std::vector<std::uint16_t> want = buildtest::CountValencies(chain, FixtureCodes(chain.size()), {}, 2048);
    const std::vector<SWeightRecord> records = Records(f.weights);
    for (std::uint32_t e = 0; e < chain.size(); ++e) {
        ASSERT_EQ(records[e].valency1, want[2 * e + 1]) << e;
        ASSERT_EQ(records[e].valency2, want[2 * e]) << e;
    }
}

// A topology of more edges than the weights file: refused before any
// record is written.
TEST(StaticValencies, TopologyBeyondTheWeightsWritesNothing) {
    testsupport::TempDir dir("valbeyond");
    Level(dir, kEdges, kTurns, 6, 4);
    buildtest::LogScope log;
    const SLevelCompression f = Files(dir);
    CompressedTopology(dir, f);
    CWeightsFile small;
    ASSERT_TRUE(small.Create(dir.Win("small.wts"), 3, 0, 0, 0));
    small.Close();
    const std::string before = dir.Read("small.wts");
    EXPECT_FALSE(ComputeStaticValencies(f.compressedTopology, dir.Win("small.wts"), nullptr));
    EXPECT_EQ(dir.Read("small.wts"), before);
    EXPECT_FALSE(ComputeStaticValencies(dir.Win("none.tpc"), f.weights, nullptr));
}
