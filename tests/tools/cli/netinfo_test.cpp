// netinfo over the networks the route tests build: its JSON equals what
// Python's XML parser reads from each descriptor (netinfo_check.py), and its
// counts equal those taken from the streets shapefile and the turns table
// with shapelib; the failures that name the file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <shapefil.h>

#include "tests/engine/network/RoutableNetwork.h"
#include "tests/engine/network/build/task/BerlinBuild.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const std::string kNetinfo = QUILLON_NETINFO, kNetbuild = QUILLON_NETBUILD, kCheck = QUILLON_NETINFO_CHECK;
const std::string kTemplate = QUILLON_TEST_DATA_DIR "/routing/berlin_adlershof/streets.rs";

using testsupport::ToolRun;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

ToolRun Exec(const std::string& command, const testsupport::TempDir& dir) { return testsupport::RunTool(command, dir); }

// Level-1 counts of a streets shapefile: records, distinct end points,
// directed edges (two a record) and those open by the "oneway" code (0
// closed, 1 and 2 one way, 3 both).
struct SCounts {
    std::uint32_t records = 0, junctions = 0, directed = 0, passable = 0, turns = 0;
};

SCounts CountStreets(const std::string& stem) {
    SCounts c;
    SHPHandle shp = SHPOpen((stem + ".shp").c_str(), "rb");
    DBFHandle dbf = DBFOpen((stem + ".dbf").c_str(), "rb");
    EXPECT_TRUE(shp && dbf) << stem;
    if (!shp || !dbf) return c;
    const int oneway = DBFGetFieldIndex(dbf, "oneway");
    std::set<std::pair<double, double>> ends;
    const int n = DBFGetRecordCount(dbf);
    for (int r = 0; r < n; ++r) {
        SHPObject* o = SHPReadObject(shp, r);
        const int last = o->nVertices - 1;
        ends.insert({o->padfX[0], o->padfY[0]});
        ends.insert({o->padfX[last], o->padfY[last]});
        SHPDestroyObject(o);
        const int code = DBFReadIntegerAttribute(dbf, r, oneway);
        c.passable += code == 3 ? 2 : code == 1 || code == 2 ? 1 : 0;
    }
    SHPClose(shp);
    DBFClose(dbf);
    c.records = static_cast<std::uint32_t>(n);
    c.junctions = static_cast<std::uint32_t>(ends.size());
    c.directed = 2 * c.records;
    return c;
}

// The prohibited turns of berlin_adlershof that leave on the street they
// arrive on.
std::uint32_t UTurns() {
    const std::string path = routetest::StreetsSource("berlin_adlershof/prohibited_turns") + ".dbf";
    DBFHandle dbf = DBFOpen(path.c_str(), "rb");
    EXPECT_TRUE(dbf) << path;
    if (!dbf) return 0;
    std::uint32_t n = 0;
    const int from = DBFGetFieldIndex(dbf, "from_seg"), to = DBFGetFieldIndex(dbf, "to_seg");
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r)
        n += DBFReadIntegerAttribute(dbf, r, from) == DBFReadIntegerAttribute(dbf, r, to) ? 1 : 0;
    DBFClose(dbf);
    return n;
}

// A network copied with one change; its descriptor's path.
std::string CopyNetwork(const std::string& rs, const std::string& to) {
    fs::copy(fs::path(rs).parent_path(), to, fs::copy_options::recursive);
    return to + "/" + fs::path(rs).filename().string();
}

struct SNetwork {
    std::string name, rs;
    SCounts level1;
    std::uint32_t levels = 1;
};

// The networks, built once: berlin_adlershof by netbuild from its template,
// by the route builder with three levels and by the build task with its
// prohibited turns; kirchberg, west_oakland and ontario_roads by the route
// builder.
class NetinfoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = std::make_unique<testsupport::TempDir>("netinfo");
        const std::string built = dir->File("template");
        const ToolRun r = Exec(kNetbuild + " -q " + Quote(kTemplate) + " --out " + Quote(built), *dir);
        ASSERT_EQ(r.status, 0) << r.err;
        networks.push_back({"berlin template", built + "/streets.rs", CountStreets(routetest::StreetsSource("berlin_adlershof/streets"))});
        // No network the route tests build names a time domain or a road
        // group in its descriptor: a copy of the template's with one of
        // each added by hand (the filter with every escaped character).
        {
            const std::string rs = CopyNetwork(built + "/streets.rs", dir->File("edited"));
            std::string text = dir->Read("edited/streets.rs");
            const std::string hierarchy = "</net:Hierarchy>", mapping = "</dd:AttributesMapping>";
            ASSERT_NE(text.find(hierarchy), std::string::npos);
            text.insert(text.find(hierarchy) + hierarchy.size(),
                        "<net:TimeDomains><net:TimeDomain attribute = \"oneway\" elementtype = \"Edge\" "
                        "href = \"streets.rsx\\speedskvo.kvo\"/></net:TimeDomains>");
            ASSERT_NE(text.find(mapping), std::string::npos);
            text.insert(text.find(mapping) + mapping.size(),
                        "<dd:RoadGroups><dd:RoadGroupDef groupid = \"Highway\" filter = \"streets.type = "
                        "&apos;highway.primary&apos; OR streets.name = &quot;&lt;x&gt; &amp;\\&#9;&#233;&quot;\"/></dd:RoadGroups>");
            dir->Write("edited/streets.rs", text);
            networks.push_back({"berlin template with a time domain and a road group", rs, networks.back().level1});
        }

        routetest::SRoutableOptions three;
        const char16_t* level2 = u"type = \"highway.primary\" OR type = \"highway.secondary\" OR type = \"highway.tertiary\"";
        const char16_t* level3 = u"type = \"highway.primary\" OR type = \"highway.secondary\"";
        three.params = {{u"Main", u"NumLevels", u"3"}, {u"Level2", u"Filter", level2}, {u"Level3", u"Filter", level3}};
        three.levelFilters = {level2, level3};
        Add("berlin three levels", "berlin_adlershof/streets", "streets", three, "berlin3");
        networks.back().levels = 3;

        // The build task with berlin_adlershof's prohibited turns: the
        // turn table keeps the u-turns (from_seg = to_seg), each in two
        // forms; the turns between two streets are pair bans of the level.
        task = std::make_unique<tasktest::BerlinBuild>();
        task->s->SetObjectIdField(u"id");
        task->s->SetTurnsTable(tasktest::WriteBerlinTurns(task->dir), {u"ID", u"SEQN", u"STREETID", u"DIR"});
        ASSERT_EQ(task->Run(), 1) << task->Posts();
        networks.push_back({"berlin task with turns", task->dir.File("streets.rs"),
                            CountStreets(routetest::StreetsSource("berlin_adlershof/streets"))});
        networks.back().level1.turns = 2 * UTurns();

        Add("kirchberg", "kirchberg/streets", "streets", {}, "kirchberg");
        Add("west_oakland", "west_oakland/streets", "streets", {}, "west_oakland");
        Add("ontario_roads", "ontario_roads/roads", "roads", {}, "ontario");
    }
    static void TearDownTestSuite() {
        networks.clear();
        task.reset();
        dir.reset();
    }
    static void Add(const std::string& name, const std::string& layer, const std::string& stem,
                    const routetest::SRoutableOptions& o, const std::string& folder) {
        fs::create_directories(dir->File(folder));
        const std::u16string rs = routetest::BuildRoutableNetwork(dir->File(folder), layer, stem, o);
        ASSERT_FALSE(rs.empty()) << name;
        networks.push_back({name, win32::HostPath(rs), CountStreets(routetest::StreetsSource(layer))});
    }

    static std::unique_ptr<testsupport::TempDir> dir;
    static std::unique_ptr<tasktest::BerlinBuild> task;
    static std::vector<SNetwork> networks;
};

std::unique_ptr<testsupport::TempDir> NetinfoTest::dir;
std::unique_ptr<tasktest::BerlinBuild> NetinfoTest::task;
std::vector<SNetwork> NetinfoTest::networks;

TEST_F(NetinfoTest, JsonEqualsTheDescriptorAndTheCountsOfTheSources) {
    ASSERT_EQ(networks.size(), 7u);
    for (const SNetwork& n : networks) {
        SCOPED_TRACE(n.name);
        const ToolRun info = Exec(kNetinfo + " --json " + Quote(n.rs), *dir);
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_EQ(info.err, "");
        dir->Write("info.json", info.out);
        const ToolRun check = Exec("python3 " + Quote(kCheck) + " " + Quote(n.rs) + " " + Quote(dir->File("info.json")), *dir);
        ASSERT_EQ(check.status, 0) << check.out << check.err;
        // "level ORDER RECORDS JUNCTIONS DIRECTED PASSABLE TURNS" a level.
        std::istringstream lines(check.out);
        std::vector<std::vector<std::uint32_t>> levels;
        for (std::string word; lines >> word;) {
            ASSERT_EQ(word, "level") << check.out;
            std::vector<std::uint32_t> v(6);
            for (std::uint32_t& x : v) lines >> x;
            levels.push_back(v);
        }
        ASSERT_EQ(levels.size(), n.levels) << check.out;
        const SCounts& c = n.level1;
        EXPECT_EQ(levels[0], (std::vector<std::uint32_t>{1, c.records, c.junctions, c.directed, c.passable, c.turns}));
        // The upper levels hold fewer streets, each with two directed edges.
        for (std::size_t l = 1; l < levels.size(); ++l) {
            SCOPED_TRACE(l + 1);
            EXPECT_EQ(levels[l][0], l + 1);
            EXPECT_GT(levels[l][1], 0u);
            EXPECT_LT(levels[l][1], levels[l - 1][1]);
            EXPECT_LT(levels[l][2], levels[l - 1][2]);
            EXPECT_EQ(levels[l][3], 2 * levels[l][1]);
            EXPECT_LE(levels[l][4], levels[l][3]);
        }
    }
}

TEST_F(NetinfoTest, TextNamesTheTablesLevelsAndCounts) {
    const SNetwork& n = networks.at(0);
    const ToolRun r = Exec(kNetinfo + " " + Quote(n.rs), *dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string folder = fs::path(n.rs).parent_path().string();
    const SCounts& c = n.level1;
    for (const std::string& line :
         {"Network: " + n.rs, "  streets: " + folder + "/streets.kvo", "  speedskvo: " + folder + "/streets.rsx/speedskvo.kvo",
          "Level 1: " + folder + "/streets.rsx/streets.tpc",
          "  Records: " + std::to_string(c.records) + ", junctions: " + std::to_string(c.junctions) +
              ", directed edges: " + std::to_string(c.directed) + " (" + std::to_string(c.passable) + " passable), turns: 0",
          std::string("    length (float, meters) = streets.len_m"),
          std::string("    build:NetworkAttribute name=\"OneWayFT\" usagetype=\"restriction\" datatype=\"boolean\" "
                      "value=\"\\\"streets.oneway\\\" = '1'\"")})
        EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\n" << r.out;
}

TEST_F(NetinfoTest, UnreadableNetworksNameTheFile) {
    const SNetwork& n = networks.at(0);
    testsupport::TempDir work("netinfo");
    struct SCase {
        const char* name;
        std::string rs, named;
    };
    std::vector<SCase> cases;
    cases.push_back({"missing", work.File("none.rs"), work.File("none.rs")});
    work.Write("broken.rs", "<net:Routing><net:Network>");
    cases.push_back({"not XML", work.File("broken.rs"), work.File("broken.rs")});
    {
        // A level that names a file that is not there.
        const std::string rs = CopyNetwork(n.rs, work.File("nolevel"));
        fs::remove(work.File("nolevel/streets.rsx/streets.tpc"));
        cases.push_back({"level file missing", rs, "streets.tpc"});
    }
    {
        const std::string rs = CopyNetwork(n.rs, work.File("truncated"));
        const std::string tpc = work.File("truncated/streets.rsx/streets.tpc");
        fs::resize_file(tpc, fs::file_size(tpc) / 2);
        cases.push_back({"level file truncated", rs, tpc});
    }
    {
        const std::string rs = CopyNetwork(n.rs, work.File("noorder"));
        std::ifstream in(rs);
        std::string text(std::istreambuf_iterator<char>(in), {});
        in.close();
        const std::size_t at = text.find("order = \"1\"");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 11, "order = \"2\"");
        std::ofstream(rs, std::ios::trunc) << text;
        cases.push_back({"levels out of order", rs, "<net:Hierarchy>"});
    }
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* json : {"", " --json"}) {
            const ToolRun r = Exec(kNetinfo + json + " " + Quote(c.rs), work);
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.rfind("ERROR: netinfo: ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        }
    }
}

// A failure whose record holds one text says it once, and no failure names
// a file in the engine's stored form; the runs are given relative paths.
TEST_F(NetinfoTest, FailuresSayTheirCauseOnceWithPathsInTheSystemsForm) {
    const SNetwork& n = networks.at(0);
    testsupport::TempDir work("netinfo");
    struct SCase {
        const char* name, *folder, *file;
        std::string bytes, cause;
    };
    const std::vector<SCase> cases = {
        {"speed table damaged", "speeds", "streets.rsx/speedskvo.kvo", "not a table", "The operation is not supported."},
        {"level file missing", "nolevel", "streets.rsx/streets.tpc", "", "The file does not exist."},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CopyNetwork(n.rs, work.File(c.folder));
        const std::string file = work.File(std::string(c.folder) + "/" + c.file);
        if (c.bytes.empty()) fs::remove(file);
        else work.Write(std::string(c.folder) + "/" + c.file, c.bytes);
        const ToolRun r = Exec("cd " + Quote(work.File("")) + " && " + kNetinfo + " " + c.folder + "/streets.rs", work);
        EXPECT_EQ(r.status, 1) << r.err;
        const std::size_t at = r.err.find(c.cause);
        ASSERT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(c.cause, at + 1), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\\'), std::string::npos) << r.err;
    }
}

// A level file cut short or with a header or block table that does not fit
// it is refused when the network opens, the message naming that file and
// what is wrong. netbuild writes a ".wtc" beside the ".wt2"; only the
// ".wt2" is read, so a damaged or missing ".wtc" matters only without it.
TEST_F(NetinfoTest, DamagedLevelFilesNameTheFileAndTheCause) {
    const SNetwork& n = networks.at(0);
    testsupport::TempDir work("netinfo");
    const std::string rs = CopyNetwork(n.rs, work.File("net"));
    const std::string folder = work.File("net/streets.rsx/");
    auto bytes = [&](const char* name) { return work.Read("net/streets.rsx/" + std::string(name)); };
    const std::string tpc = bytes("streets.tpc"), wt2 = bytes("streets.wt2"), wtc = bytes("streets.wtc");
    auto cut = [](const std::string& b, std::ptrdiff_t k) { return b.substr(0, k >= 0 ? k : b.size() + k); };
    auto word = [](std::string b, std::size_t at, std::uint32_t w) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(w >> (8 * i));
        return b;
    };
    struct SCase {
        const char* name;
        const char* file;
        std::string bytes;
        bool refused = true;
        bool withoutWt2 = false;
        bool removed = false;  // the file taken away instead
    };
    const std::vector<SCase> cases = {
        {"tpc cut in half", "streets.tpc", cut(tpc, tpc.size() / 2)},
        {"tpc cut inside its header", "streets.tpc", cut(tpc, 20)},
        {"tpc cut inside its trailer", "streets.tpc", cut(tpc, -1)},
        {"tpc bad tag", "streets.tpc", word(tpc, 0, 0)},
        {"tpc blocks past the end", "streets.tpc", word(tpc, 16, 0x7FFFFFFF)},
        {"wt2 cut in half", "streets.wt2", cut(wt2, wt2.size() / 2)},
        {"wt2 cut by a byte", "streets.wt2", cut(wt2, -1)},
        {"wt2 bad tag", "streets.wt2", word(wt2, 0, 0)},
        {"wt2 records past the end", "streets.wt2", word(wt2, 8, 0x7FFFFFFF)},
        {"wtc damaged beside a wt2", "streets.wtc", cut(wtc, wtc.size() / 2), false},
        {"wtc missing beside a wt2", "streets.wtc", "", false, false, true},
        {"wtc alone cut in half", "streets.wtc", cut(wtc, wtc.size() / 2), true, true},
        {"wtc alone bad tag", "streets.wtc", word(wtc, 0, 0), true, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        work.Write("net/streets.rsx/" + std::string(c.file), c.bytes);
        if (c.removed) fs::remove(folder + c.file);
        if (c.withoutWt2) fs::rename(folder + "streets.wt2", work.File("moved.wt2"));
        for (const char* json : {"", " --json"}) {
            const ToolRun r = Exec(kNetinfo + json + " " + Quote(rs), work);
            if (!c.refused) {
                EXPECT_EQ(r.status, 0) << r.err;
                continue;
            }
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.rfind("ERROR: netinfo: " + folder + c.file + ": ", 0), 0u) << r.err;
            EXPECT_EQ(r.err.find("engine error"), std::string::npos) << r.err;
        }
        if (c.withoutWt2) fs::rename(work.File("moved.wt2"), folder + "streets.wt2");
        work.Write("net/streets.rsx/streets.tpc", tpc);
        work.Write("net/streets.rsx/streets.wt2", wt2);
        work.Write("net/streets.rsx/streets.wtc", wtc);
    }
    const ToolRun intact = Exec(kNetinfo + " " + Quote(rs), work);
    EXPECT_EQ(intact.status, 0) << intact.err;
}

// The build task writes the turn table into the network folder, beside the
// level files, where the reader takes it; a copy beside the descriptor is
// not what is read.
TEST_F(NetinfoTest, TaskTurnTableIsRead) {
    testsupport::TempDir work("netinfo");
    const std::string rs = CopyNetwork(task->dir.File("streets.rs"), work.File("task"));
    const ToolRun r = Exec(kNetinfo + " " + Quote(rs), work);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("turns: " + std::to_string(2 * UTurns()) + "\n"), std::string::npos) << r.out;

    fs::rename(work.File("task/streets.rsx/streets.tur"), work.File("task/streets.tur"));
    const ToolRun beside = Exec(kNetinfo + " " + Quote(rs), work);
    ASSERT_EQ(beside.status, 0) << beside.err;
    EXPECT_NE(beside.out.find("turns: 0\n"), std::string::npos) << beside.out;
}

TEST_F(NetinfoTest, BadUsageExitsWithTwo) {
    const std::string rs = Quote(networks.at(0).rs);
    for (const std::string& args : {std::string(), "--bogus " + rs, rs + " " + rs, std::string("--json")}) {
        SCOPED_TRACE(args);
        const ToolRun r = Exec(kNetinfo + " " + args, *dir);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err.rfind("ERROR: netinfo: ", 0), 0u) << r.err;
    }
    EXPECT_EQ(Exec(kNetinfo + " --help", *dir).status, 0);
}

}  // namespace
