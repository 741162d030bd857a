// The routing network reader over networks built from real streets tables
// (".rs" descriptors written by the descriptor writer) and over settings
// files (".rni") that name the same built level.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>
#include <string>

#include "engine/network/build/topology/Topology.h"
#include "engine/network/weights/reader/NetworkReader.h"
#include "engine/network/weights/reader/TableLevelSource.h"
#include "engine/network/weights/weightfiles/AttributeBlockReader.h"
#include "tests/engine/network/RoutableNetwork.h"
#include "tests/support/TempDir.h"

namespace {

std::string Narrow(const std::u16string& s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

// Edges and junctions of the built level's work topology.
struct WorkCounts {
    std::uint32_t junctions = 0, edges = 0;
};

WorkCounts ReadWorkCounts(testsupport::TempDir& dir, const std::string& name) {
    WorkCounts c;
    netbuild::CTopologyFile t;
    EXPECT_TRUE(t.OpenRead(dir.Win("$R_TEMP$") + u"\\" + win32::FromHostPath(name) + u".tpl"));
    c.junctions = t.GetJunctionCount();
    c.edges = t.GetEdgeCount();
    return c;
}

}  // namespace

// Each real set builds, opens with keys 1, 3, 4 and 5, and its one level has
// the build's junctions and twice its edges as directed edges; every
// junction's walk offers edges that lead back to it from their other end.
TEST(NetworkReader, RealSetsOpenWithTheirLevelsAndCounts) {
    struct Case {
        const char* layer;
        const char* name;
        bool oneWays;
    } cases[] = {
        {"berlin_adlershof/streets", "streets", true},
        {"ontario_roads/roads", "roads", false},
        {"west_oakland/streets", "streets", true},
        {"kirchberg/streets", "streets", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        testsupport::TempDir dir("netreader");
        routetest::SRoutableOptions o;
        o.oneWays = c.oneWays;
        o.params.push_back({u"Main", u"RemoveTempDir", u"0"});
        const std::u16string rs = routetest::BuildRoutableNetwork(dir.Path(), c.layer, c.name, o);
        ASSERT_FALSE(rs.empty());
        const WorkCounts work = ReadWorkCounts(dir, c.name);
        CStringMap params = routetest::NetworkParams(rs);
        params.SetAt(kCacheSizeKey, u"131072");
        params.SetAt(kLevelFlagKey, u"0");
        CMyUnkPtr<CRoutingNetworkReader> net;
        CIMErrorInfo error;
        ASSERT_TRUE(OpenRoutingNetwork(params, routetest::OpenFirstSource(rs), net, &error))
            << error.Code() << " " << Narrow(error.Text1()) << " " << Narrow(error.Text2());
        EXPECT_EQ(net->GetFileKind(), 2);
        EXPECT_EQ(net->GetCacheSize(), 131072u);
        EXPECT_FALSE(net->GetLevelFlag());
        ASSERT_EQ(net->GetLevelCount(), 1u);
        CMyUnkPtr<CRoutingLevelReader> level, none;
        ASSERT_TRUE(net->GetLevel(0, level));
        EXPECT_FALSE(net->GetLevel(1, none));
        EXPECT_TRUE(none.IsEmpty());
        EXPECT_EQ(level->GetCount(0), work.junctions);
        EXPECT_EQ(level->GetCount(1), 2 * work.edges);
        EXPECT_EQ(level->GetCount(2), 0u);  // no turn file
        std::printf("%s: %u level, %u junctions, %u directed edges\n", c.layer, net->GetLevelCount(),
                    level->GetCount(0), level->GetCount(1));
        // One level: no exits; the descriptor's default turn-angle times.
        CMyUnkPtr<CCountedFlags> options = net->GetLevelOptions(0);
        ASSERT_TRUE(options);
        EXPECT_FALSE(options->ExitsEnabled());
        EXPECT_TRUE(options->TurnAngleTimeEnabled());
        std::uint32_t offered = 0;
        for (std::uint32_t j = 0; j < level->GetCount(0); ++j) {
            CMyUnkPtr<CTurnEnumerator> t;
            ASSERT_TRUE(level->EnumerateTurns({j, 1, 0}, t)) << j;
            bool end = false;
            ASSERT_TRUE(t->Start(&end));
            while (t->Next(&end)) {
                std::uint32_t d = 0, other = 0;
                ASSERT_TRUE(t->GetEdge(&d));
                ASSERT_TRUE(t->GetOtherJunction(&other));
                ASSERT_LT(d, level->GetCount(1));
                ASSERT_LT(other, level->GetCount(0));
                ++offered;
            }
        }
        EXPECT_EQ(offered, 2 * work.edges);
    }
}

namespace {

// kirchberg built once per test into the folder, with its ".rs".
struct Kirchberg {
    testsupport::TempDir dir{"netreaderk"};
    std::u16string rs;
    CMyUnkPtr<ISourceTable> first;
    Kirchberg() {
        rs = routetest::BuildRoutableNetwork(dir.Path(), "kirchberg/streets", "streets");
        if (!rs.empty()) first = routetest::OpenFirstSource(rs);
    }
    // A "STBL" road-group table of three groups.
    void WriteGroups(const std::string& name) const {
        std::string bytes = "STBL";
        const std::uint32_t n = 3;
        bytes.append(reinterpret_cast<const char*>(&n), 4);
        for (float v : {50.0f, 0.0f, 100.0f}) bytes.append(reinterpret_cast<const char*>(&v), 4);
        dir.Write(name, bytes);
    }
    // A two-level settings file over the built level (both levels read it),
    // with the level keys given.
    void WriteSettings(const std::string& level1, const std::string& level2 = "Weights=Length") const {
        dir.Write("fields.ini", "[Level1]\nFieldsList=Ident, Length\nIdent=D id\nLength=L SHAPE\n"
                                "[Level2]\nFieldsList=Ident, Length\nIdent=D id\nLength=L SHAPE\n");
        dir.Write("net.rni", "[General]\nLevelsNum=2\nDefaultGroups=groups.stb\nFieldsDesc=fields.ini\n"
                             "[Level1]\nTPC=streets.tpc\n" + level1 +
                                 "\n[Level2]\nTPC=streets.tpc\nKVO=streets.kvo\nKVI=streets.kvi\nSMUnit=1.0\n" +
                                 level2 + "\n");
    }
    bool Open(const CStringMap& params, CMyUnkPtr<CRoutingNetworkReader>& out, CIMErrorInfo* error) const {
        return OpenRoutingNetwork(params, first, out, error);
    }
};

}  // namespace

TEST(NetworkReader, FileKindsAndKeys) {
    struct Kind {
        const char16_t* path;
        int kind;
    } kinds[] = {
        {u"C:\\n\\net.rni", 1}, {u"C:\\n\\NET.RNI", 1}, {u"net.Rs", 2}, {u"C:\\n\\net.RS", 2},
        {u"C:\\n\\net.rsx", 0}, {u"C:\\n.rs\\net", 0},  {u"net", 0},    {u"", 0},
    };
    for (const Kind& k : kinds) EXPECT_EQ(GetRoutingFileKind(k.path), k.kind) << Narrow(k.path);

    struct Size {
        const char16_t* text;
        std::uint32_t size;
    } sizes[] = {
        {nullptr, 65536}, {u"0", 65536},      {u"many", 65536},  {u"131072", 131072}, {u"-1", 65536},
        {u"-131072", 65536}, {u"99999999999999", kMaxBlockCacheSize}, {u"4096x", 4096},
    };
    for (const Size& s : sizes) EXPECT_EQ(BlockCacheSizeOf(s.text), s.size) << (s.text ? Narrow(s.text) : "absent");

    Kirchberg k;
    ASSERT_FALSE(k.rs.empty());
    struct Flag {
        const char16_t* key5;  // null: absent
        bool flag;
    } flags[] = {{nullptr, false}, {u"0", false}, {u"2", true}, {u"1", true}};
    for (const Flag& f : flags) {
        CStringMap params = routetest::NetworkParams(k.rs);
        if (f.key5) params.SetAt(kLevelFlagKey, f.key5);
        params.SetAt(kCacheSizeKey, u"-1");
        CMyUnkPtr<CRoutingNetworkReader> net;
        CIMErrorInfo error;
        ASSERT_TRUE(k.Open(params, net, &error)) << error.Code();
        EXPECT_EQ(net->GetLevelFlag(), f.flag);
        EXPECT_EQ(net->GetCacheSize(), 65536u);
    }

    // Missing keys 1 or 3, and another extension: not supported, out empty.
    std::u16string txt = k.rs;
    txt.replace(txt.size() - 3, 3, u".txt");
    CStringMap noPath, noTurns, other = routetest::NetworkParams(txt);
    noPath.SetAt(kTurnSettingsKey, u"");
    noTurns.SetAt(kNetworkPathKey, k.rs);
    for (const CStringMap* params : {&noPath, &noTurns, &other}) {
        CMyUnkPtr<CRoutingNetworkReader> net;
        CIMErrorInfo error;
        EXPECT_FALSE(k.Open(*params, net, &error));
        EXPECT_EQ(error.Code(), -5);
        EXPECT_TRUE(net.IsEmpty());
    }
    // A descriptor that does not parse: -19 naming it.
    k.dir.Write("bad.rs", "<net:Routing");
    CMyUnkPtr<CRoutingNetworkReader> net;
    CIMErrorInfo error;
    EXPECT_FALSE(k.Open(routetest::NetworkParams(k.dir.Win("bad.rs")), net, &error));
    EXPECT_EQ(error.Code(), -19);
    EXPECT_NE(Narrow(error.Text1()).find("bad.rs"), std::string::npos) << Narrow(error.Text1());
    EXPECT_TRUE(net.IsEmpty());
}

namespace {

// Bytes of a level file with one change.
std::string Cut(const std::string& b, std::ptrdiff_t n) { return b.substr(0, n >= 0 ? n : b.size() + n); }
std::string SetWord(std::string b, std::size_t at, std::uint32_t w) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(w >> (8 * i));
    return b;
}

}  // namespace

// Level files cut short or with a header or block table that does not fit
// them are refused when the network opens (no block is read): the engine
// error -11 with the file's path and the cause. A ".wtc" beside a ".wt2" is
// not read, so its damage does not matter; without the ".wt2" it is read
// and its damage refuses the network.
// Without a size the block cache holds every topology and weights block of
// the levels, never less than the default and never more than the budget:
// a large network no longer thrashes a fixed table.
TEST(NetworkReader, TheDefaultCacheIsSizedFromTheLevelFilesWithinTheBudget) {
    using Counts = std::vector<SLevelBlockCount>;
    const struct {
        const char* name;
        Counts levels;
        std::uint32_t budget, size;
    } cases[] = {
        {"no levels", {}, kDefaultBlockCacheBudget, kDefaultBlockCacheSize},
        {"fits the default", {{328, 600, 600}}, kDefaultBlockCacheBudget, kDefaultBlockCacheSize},
        // 1,024 topology blocks (the 300 x 300 grid): 200 entries a block.
        {"grid topology", {{1024, 100, 0}}, kDefaultBlockCacheBudget, 204600},
        {"weights decide", {{10, 5000, 0}}, kDefaultBlockCacheBudget, 514200},
        {"levels add up", {{600, 10, 10}, {500, 10, 10}}, kDefaultBlockCacheBudget, 219800},
        {"over the budget", {{100000, 100000, 0}}, 1u << 20, 1u << 20},
        {"budget below the default", {{100000, 0, 0}}, 1000, kDefaultBlockCacheSize},
        {"over the largest size", {{1u << 22, 0, 0}}, 0xFFFFFFFFu, kMaxBlockCacheSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t size = FittedBlockCacheSize(c.levels, c.budget);
        EXPECT_EQ(size, c.size);
        std::uint32_t topology = 0, edges = 0;
        for (const SLevelBlockCount& l : c.levels) topology += l.topology, edges += l.edgeWeights;
        if (size > kDefaultBlockCacheSize && size < c.budget && size < kMaxBlockCacheSize) {
            // The smallest that holds them.
            EXPECT_GE(CLevelBlockCache::CapacityOf(ELevelBlock::Topology, size), topology);
            EXPECT_GE(CLevelBlockCache::CapacityOf(ELevelBlock::EdgeWeights, size), edges);
            EXPECT_TRUE(CLevelBlockCache::CapacityOf(ELevelBlock::Topology, size - 100) < topology ||
                        CLevelBlockCache::CapacityOf(ELevelBlock::EdgeWeights, size - 100) < edges);
        }
    }
    // A real network opened without a size: its few blocks fit the default;
    // a budget under it leaves the default.
    Kirchberg k;
    ASSERT_FALSE(k.rs.empty());
    for (const char16_t* budget : {static_cast<const char16_t*>(nullptr), u"100"}) {
        CStringMap params = routetest::NetworkParams(k.rs);
        if (budget) params.SetAt(kCacheBudgetKey, budget);
        CMyUnkPtr<CRoutingNetworkReader> net;
        CIMErrorInfo error;
        ASSERT_TRUE(k.Open(params, net, &error)) << error.Code();
        EXPECT_EQ(net->GetCacheSize(), kDefaultBlockCacheSize);
    }
}

TEST(NetworkReader, DamagedLevelFilesAreRefusedAtOpenNamingTheFile) {
    Kirchberg k;
    ASSERT_FALSE(k.rs.empty());
    const std::string tpc = k.dir.Read("streets.tpc"), wt2 = k.dir.Read("streets.wt2"), wtc = k.dir.Read("streets.wtc");
    ASSERT_GT(tpc.size(), 100u);
    ASSERT_GT(wt2.size(), 100u);
    ASSERT_GT(wtc.size(), 40u);
    ASSERT_EQ(tpc.substr(tpc.size() - 20, 4), "VALN");
    const std::uint32_t seven = 0x7FFFFFFF;
    struct Case {
        const char* name;
        const char* file;  // the file changed
        std::string bytes;
        long code = -11;  // -11 naming the file; 0 opens
        bool withoutWt2 = false;
    };
    const char *t = "streets.tpc", *w2 = "streets.wt2", *wc = "streets.wtc";
    const std::vector<Case> cases = {
        {"intact", t, tpc, 0},
        {"tpc cut in half", t, Cut(tpc, tpc.size() / 2)},
        {"tpc cut inside its block table", t, Cut(tpc, 36)},
        {"tpc cut inside its header", t, Cut(tpc, 20)},
        {"tpc cut inside its trailer", t, Cut(tpc, -1)},
        {"tpc cut inside its last block", t, Cut(tpc, -21)},
        {"tpc bad tag", t, SetWord(tpc, 0, 0x54525846)},
        {"tpc blocks past the end", t, SetWord(tpc, 16, seven)},
        {"tpc records past its blocks", t, SetWord(tpc, 12, seven)},
        {"tpc block inside the table", t, SetWord(tpc, 32, 8)},
        {"wt2 cut in half", w2, Cut(wt2, wt2.size() / 2)},
        {"wt2 cut inside its attributes", w2, Cut(wt2, 30)},
        {"wt2 cut by a byte", w2, Cut(wt2, -1)},
        {"wt2 bad tag", w2, SetWord(wt2, 0, 0x58494557)},
        {"wt2 records past the end", w2, SetWord(wt2, 8, seven)},
        {"wt2 attributes past the end", w2, SetWord(wt2, 20, seven)},
        {"wtc damaged beside a wt2", wc, Cut(wtc, wtc.size() / 2), 0},
        // Read alone, the ".wtc" lacks the level's attributes.
        {"wtc alone", wc, wtc, -16, true},
        {"wtc alone cut in half", wc, Cut(wtc, wtc.size() / 2), -11, true},
        {"wtc alone cut by a byte", wc, Cut(wtc, -1), -11, true},
        {"wtc alone bad tag", wc, SetWord(wtc, 0, 0x58494557), -11, true},
        {"wtc alone records past the end", wc, SetWord(wtc, 4, seven), -11, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        k.dir.Write(c.file, c.bytes);
        if (c.withoutWt2) std::filesystem::rename(k.dir.File(w2), k.dir.File("moved.wt2"));
        CMyUnkPtr<CRoutingNetworkReader> net;
        CIMErrorInfo error;
        const bool opened = k.Open(routetest::NetworkParams(k.rs), net, &error);
        if (c.withoutWt2) std::filesystem::rename(k.dir.File("moved.wt2"), k.dir.File(w2));
        k.dir.Write(t, tpc);
        k.dir.Write(w2, wt2);
        k.dir.Write(wc, wtc);
        if (c.code == 0) {
            EXPECT_TRUE(opened) << error.Code() << " " << Narrow(error.Text1()) << " " << Narrow(error.Text2());
            continue;
        }
        EXPECT_FALSE(opened);
        EXPECT_TRUE(net.IsEmpty());
        EXPECT_EQ(error.Code(), c.code);
        if (c.code != -11) continue;
        EXPECT_EQ(win32::HostPath(error.Text1()), k.dir.File(c.file));
        EXPECT_NE(Narrow(error.Text2()), "");
    }
}

// A handle to a level, or to its turn enumerator, keeps the whole network
// open after the network's own handle is gone; the last release frees it
// (the sanitizer build checks that nothing leaks).
TEST(NetworkReader, LevelHandlesKeepTheNetworkOpen) {
    Kirchberg k;
    ASSERT_FALSE(k.rs.empty());
    CMyUnkPtr<CRoutingNetworkReader> net;
    CIMErrorInfo error;
    ASSERT_TRUE(k.Open(routetest::NetworkParams(k.rs), net, &error)) << error.Code();
    EXPECT_EQ(net->GetCountedMember()->GetCount(), 1);
    CMyUnkPtr<CRoutingLevelReader> level;
    ASSERT_TRUE(net->GetLevel(0, level));
    EXPECT_EQ(net->GetCountedMember()->GetCount(), 2);
    CMyUnkPtr<CTurnEnumerator> t;
    ASSERT_TRUE(level->EnumerateTurns({0, 1, 0}, t));
    CMyUnkPtr<CBlockedPositionSet> blocked;
    ASSERT_TRUE(net->GetBlockedPositions(blocked));
    EXPECT_EQ(blocked->GetLevelCount(), 1u);
    net.Reset();
    level.Reset();
    blocked.Reset();
    // Only the enumerator holds the network now.
    bool end = false;
    ASSERT_TRUE(t->Start(&end));
    std::uint32_t edges = 0;
    while (t->Next(&end)) ++edges;
    EXPECT_GT(edges, 0u);
    t.Reset();
}

// The settings-file road over the built level: two levels, the road-group
// table of "DefaultGroups", the level keys as options and weight names.
TEST(NetworkReader, SettingsFileLevelsOptionsAndWeights) {
    Kirchberg k;
    ASSERT_FALSE(k.rs.empty());
    k.WriteGroups("groups.stb");
    struct Case {
        std::string level1;
        bool exits, allTurns, angleTime, groupTime;
        std::vector<std::u16string> weights;
    } cases[] = {
        {"Weights=Length, Time\nDisableExits=2", true, false, true, true, {u"Length", u"Time"}},
        {"Weights=Length,,Time\nDisableExits=1\nEnableAllTurns=1", false, true, true, true, {u"Length", u"Time"}},
        {"Weights=Length\nEnableAllTurns=YES\nDisableTurnAngleTime=1\nDisableTurnGroupTime=1", true, false, false,
         false, {u"Length"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level1);
        k.WriteSettings(c.level1);
        CMyUnkPtr<CRoutingNetworkReader> net;
        CIMErrorInfo error;
        std::u16string rni = k.dir.Win("net.RNI");
        std::filesystem::rename(k.dir.File("net.rni"), k.dir.File("net.RNI"));
        ASSERT_TRUE(k.Open(routetest::NetworkParams(rni), net, &error))
            << error.Code() << " " << Narrow(error.Text1()) << " " << Narrow(error.Text2());
        EXPECT_EQ(net->GetFileKind(), 1);
        ASSERT_EQ(net->GetLevelCount(), 2u);
        CMyUnkPtr<CCountedFlags> o = net->GetLevelOptions(0), last = net->GetLevelOptions(1);
        EXPECT_EQ(o->ExitsEnabled(), c.exits);
        EXPECT_EQ(o->AllTurnsEnabled(), c.allTurns);
        EXPECT_EQ(o->TurnAngleTimeEnabled(), c.angleTime);
        EXPECT_EQ(o->TurnGroupTimeEnabled(), c.groupTime);
        EXPECT_FALSE(last->ExitsEnabled());  // the last level never has exits
        CMyUnkPtr<CWeightNameList> names = net->GetWeightNames(0);
        std::vector<std::u16string> got;
        for (std::uint32_t i = 0; i < names->GetCount(); ++i) got.push_back(names->GetName(i));
        EXPECT_EQ(got, c.weights);
        CMyUnkPtr<CRoutingLevelReader> l0, l1, none;
        ASSERT_TRUE(net->GetLevel(0, l0));
        ASSERT_TRUE(net->GetLevel(1, l1));
        EXPECT_FALSE(net->GetLevel(2, none));
        EXPECT_EQ(l0->GetCount(1), l1->GetCount(1));
        CMyUnkPtr<CGroupTable> groups;
        ASSERT_TRUE(l0->GetDefaultRoadGroups(groups));
        ASSERT_EQ(groups->GetCount(), 3u);
        float v = 0;
        ASSERT_TRUE(groups->GetValue(2, &v));
        EXPECT_EQ(v, 100.0f);
        std::filesystem::rename(k.dir.File("net.RNI"), k.dir.File("net.rni"));
    }

    // A missing "DefaultGroups" file: -14 naming it, the out handle empty.
    k.WriteSettings("Weights=Length");
    std::filesystem::remove(k.dir.File("groups.stb"));
    CMyUnkPtr<CRoutingNetworkReader> net;
    CIMErrorInfo error;
    EXPECT_FALSE(k.Open(routetest::NetworkParams(k.dir.Win("net.rni")), net, &error));
    EXPECT_EQ(error.Code(), -14);
    EXPECT_EQ(Narrow(error.Text1()), Narrow(k.dir.Win("groups.stb")));
    EXPECT_TRUE(net.IsEmpty());

    // A level without its main file key: -1 naming the key.
    k.WriteGroups("groups.stb");
    k.WriteSettings("Weights=Length");
    std::string text = k.dir.Read("net.rni");
    text.replace(text.find("TPC=streets.tpc"), 15, "");
    k.dir.Write("net.rni", text);
    EXPECT_FALSE(k.Open(routetest::NetworkParams(k.dir.Win("net.rni")), net, &error));
    EXPECT_EQ(error.Code(), -1);
    EXPECT_NE(Narrow(error.Text2()).find("TPC"), std::string::npos) << Narrow(error.Text2());
    EXPECT_TRUE(net.IsEmpty());
}

// The descriptor's level parameters, names and values in any case.
TEST(NetworkReader, DescriptorLevelParameters) {
    Kirchberg k;
    ASSERT_FALSE(k.rs.empty());
    const std::string original = k.dir.Read("streets.rs");
    const std::string param = "<kvo:Param name = \"UseTurnTime\" value = \"yes\"/>";
    ASSERT_NE(original.find(param), std::string::npos);
    struct Case {
        std::string params;
        bool allTurns, angleTime;
    } cases[] = {
        {param, false, true},
        {"<kvo:Param name = \"UseTurnTime\" value = \"NO\"/><kvo:Param name = \"EnableAllTurns\" value = \"YES\"/>",
         true, false},
        {"<kvo:Param name = \"usetURNtime\" value = \"No\"/><kvo:Param name = \"EnableAllTurns\" value = \"1\"/>",
         false, false},
    };
    for (const Case& c : cases) {
        std::string text = original;
        text.replace(text.find(param), param.size(), c.params);
        k.dir.Write("streets.rs", text);
        CMyUnkPtr<CRoutingNetworkReader> net;
        CIMErrorInfo error;
        ASSERT_TRUE(k.Open(routetest::NetworkParams(k.rs), net, &error)) << error.Code();
        CMyUnkPtr<CCountedFlags> o = net->GetLevelOptions(0);
        EXPECT_EQ(o->AllTurnsEnabled(), c.allTurns) << c.params;
        EXPECT_EQ(o->TurnAngleTimeEnabled(), c.angleTime) << c.params;
        EXPECT_FALSE(o->TurnGroupTimeEnabled());
        EXPECT_FALSE(o->ExitsEnabled());
    }
}

// A level opened through the reader has its table as source: every directed
// edge maps to a record id and back, and the source's fields are read by id.
TEST(NetworkReader, LevelSourceIdsAndFields) {
    testsupport::TempDir dir("netreadersrc");
    routetest::SRoutableOptions o;
    o.oneWays = true;
        o.params = {{u"SpeedClasses", u"SelectRadio", u"2"},
                    {u"SpeedClasses", u"SpeedClassField", u"kmh"},
                    {u"SpeedClasses", u"SpeedField", u"kmh"},
                    {u"SpeedClasses", u"SpeedTableSpeedFactor", u"1"},
                    {u"SpeedClasses", u"SpeedFactor", u"360000"},
                    {u"SpeedClasses", u"TimeFactor", u"1"}};
    const std::u16string rs = routetest::BuildRoutableNetwork(dir.Path(), "berlin_adlershof/streets", "streets", o);
    ASSERT_FALSE(rs.empty());
    CMyUnkPtr<CRoutingNetworkReader> net;
    CIMErrorInfo error;
    ASSERT_TRUE(OpenRoutingNetwork(routetest::NetworkParams(rs), routetest::OpenFirstSource(rs), net, &error));
    CMyUnkPtr<CRoutingLevelReader> level;
    ASSERT_TRUE(net->GetLevel(0, level));
    const std::uint32_t n = level->GetCount(1);
    for (std::uint32_t d = 0; d < n; ++d) {
        std::int32_t id = -1;
        std::uint32_t against = 9, back = 0, passable = 0;
        ASSERT_TRUE(level->GetSourceEdge(d, &id, &against)) << d;
        ASSERT_TRUE(level->GetDirectedEdge(id, against, &back, &passable)) << d;
        EXPECT_EQ(back, d);
    }
    // A source field read by id: both directions of a record give the
    // record's value (record 0's len_m in the streets table: 199.648).
    std::uint32_t len = 0;
    ASSERT_TRUE(level->FindAttribute(u"len_m", &len));
    for (std::uint32_t d = 0; d < n; d += 2) {
        float along = -1, against = -1;
        int open = 0;
        ASSERT_TRUE(level->ReadAttributeValue(d, 1, len, &along, &open)) << d;
        ASSERT_TRUE(level->ReadAttributeValue(d + 1, 1, len, &against, &open)) << d;
        EXPECT_EQ(along, against) << d;
        EXPECT_GT(along, 0.0f) << d;
        if (d == 0) {
            EXPECT_NEAR(along, 199.648f, 1e-3f);
        }
    }
    // Turn angles come from the shapes' bearings: every walk arriving by an
    // edge at its end junction starts.
    std::uint32_t time = 0;
    ASSERT_TRUE(level->FindAttribute(u"StaticTime", &time));
    ASSERT_TRUE(level->Complete());
    std::uint32_t walks = 0;
    for (std::uint32_t j = 0; j < level->GetCount(0); ++j) {
        for (std::uint32_t e = 0; e < n; ++e) {
            CMyUnkPtr<CTurnEnumerator> walk;
            if (!level->EnumerateTurnsFrom({j, 1, 1}, e, time, walk)) continue;
            bool end = false;
            EXPECT_TRUE(walk->Start(&end)) << j << " " << e;
            ++walks;
        }
    }
    EXPECT_GT(walks, 0u);
}

// A level source's blocks hold the fields each load asks for, in the order
// asked, whatever the loads before asked for: every value equals the one
// the source reads by id (through its own load of every field).
TEST(NetworkReader, LevelSourceBlocksHoldTheFieldsAsked) {
    testsupport::TempDir dir("netreaderblocks");
    const std::u16string rs =
        routetest::BuildRoutableNetwork(dir.Path(), "berlin_adlershof/streets", "streets", routetest::SRoutableOptions{});
    ASSERT_FALSE(rs.empty());
    CMyUnkPtr<CTableLevelSource> source;
    CreateCounted<CTableLevelSource>(source);
    ASSERT_TRUE(source->Open(routetest::OpenFirstSource(rs)));
    constexpr std::uint32_t kBlock = 64;
    source->SetLevelBlockSize(kBlock);
    // The fields with a number for the first records.
    std::vector<int> numeric;
    for (int f = 0; f < source->GetFieldCount() && numeric.size() < 3; ++f) {
        float v = 0;
        if (source->Read(0, static_cast<std::uint32_t>(f), &v) && source->Read(1, static_cast<std::uint32_t>(f), &v))
            numeric.push_back(f);
    }
    ASSERT_EQ(numeric.size(), 3u);
    const int a = numeric[0], b = numeric[1], c = numeric[2];
    const std::vector<std::vector<int>> asks = {{a}, {b}, {a, b}, {a, c}, {b, a}, {a}, {c, a, b}, {c}, {a, b}};
    for (std::size_t n = 0; n < asks.size(); ++n) {
        const std::vector<int>& fields = asks[n];
        const std::uint32_t block = static_cast<std::uint32_t>(n % 2);
        CMyUnkPtr<CRecordLookup> lookup;
        ASSERT_TRUE(source->LoadBlock(block, fields.data(), static_cast<int>(fields.size()), lookup)) << n;
        ASSERT_TRUE(lookup);
        for (std::uint32_t r = 0; r < 4; ++r) {
            CRecordValues* values = nullptr;
            ASSERT_TRUE(lookup->Find(r, &values, nullptr) && values) << n << " " << r;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                netweights::CFloatValueReceiver got;
                values->Read(static_cast<int>(i)).Accept(got);
                float want = 0;
                ASSERT_TRUE(source->Read(static_cast<std::int32_t>(block * kBlock + r),
                                         static_cast<std::uint32_t>(fields[i]), &want));
                ASSERT_TRUE(got.hasValue) << n << " " << r << " " << i;
                EXPECT_EQ(got.value, want) << "ask " << n << ", record " << r << ", field " << fields[i];
            }
        }
    }
}
