// A basemap run with --routing-service over berlin_adlershof: the template
// service built by netbuild beside its Kvo streets, the map document of
// tests/data/mapdocs over them, the run's rebuilt network routed by netroute
// and by the route oracle on the extracted streets (written back by
// kvo2shp).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>
#include <string>

#include <shapefil.h>

#include "bench/support/TiledStreets.h"
#include "platform/win32/paths.h"
#include "tests/engine/network/RouteFiles.h"
#include "tests/engine/network/TurnBans.h"
#include "tests/engine/network/build/task/BerlinBuild.h"
#include "tests/support/FolderTree.h"
#include "tests/support/TempDir.h"
#include "tests/tools/cli/InterruptAt.h"

namespace {

namespace fs = std::filesystem;
using routefiles::Quote;
using turnbans::BannedPairs;
using turnbans::TurnFileItems;
using routefiles::ReadRoutes;
using routefiles::RunCommand;

const std::string kMobiletools = QUILLON_MOBILETOOLS, kNetbuild = QUILLON_NETBUILD, kNetroute = QUILLON_NETROUTE,
                  kKvo2shp = QUILLON_KVO2SHP, kShp2kvo = QUILLON_SHP2KVO;
const std::string kOracle = QUILLON_TEST_DATA_DIR "/../engine/network/oracle/route_oracle.py";

struct BasemapNetwork : ::testing::Test {
    testsupport::TempDir dir{"basemap_network"};
    std::string in, tmp;
    void SetUp() override {
        in = dir.File("in");
        tmp = dir.File("tmp");
        fs::create_directories(tmp);
        fs::copy(QUILLON_TEST_DATA_DIR "/routing/berlin_adlershof", in, fs::copy_options::recursive);
        fs::copy(QUILLON_TEST_DATA_DIR "/mapdocs/berlin_streets.dyx", in + "/berlin_streets.dyx");
        ASSERT_EQ(RunCommand(kNetbuild + " -q --overwrite " + Quote(in + "/streets.rs") + " --out " + Quote(in)), 0);
    }
    // The run's exit status; its temporary folders go into tmp.
    int Run(const std::string& out, const std::string& extra) {
        return RunCommand("TMPDIR=" + Quote(tmp) + " " + kMobiletools + " run CreateMobileBasemap " +
                          Quote("in_map_document=" + in + "/berlin_streets.dyx") + " " + Quote("out_folder=" + out) +
                          " " + extra + " --quiet >" + Quote(dir.File("run.txt")) + " 2>&1");
    }
    // The service's streets replaced by berlin's tiled copies x copies, and
    // its network built over them.
    void TileStreets(int copies) {
        const std::string tiled = dir.File("tiled");
        fs::create_directories(tiled);
        ASSERT_TRUE(quillon_bench::TileShapefile(QUILLON_TEST_DATA_DIR "/streets/berlin_adlershof/streets",
                                                 tiled + "/streets", copies));
        ASSERT_EQ(RunCommand(kShp2kvo + " -q --overwrite " + Quote(tiled + "/streets.shp") + " " + Quote(in)), 0);
        ASSERT_EQ(RunCommand(kNetbuild + " -q --overwrite " + Quote(in + "/streets.rs") + " --out " + Quote(in)), 0);
    }
    std::string Output() const {
        std::ifstream f(dir.File("run.txt"));
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
};

int RecordCount(const std::string& dbf) {
    DBFHandle h = DBFOpen(dbf.c_str(), "rb");
    const int n = h ? DBFGetRecordCount(h) : -1;
    if (h) DBFClose(h);
    return n;
}

TEST_F(BasemapNetwork, TheNetworkIsRebuiltOverThePartOfTheStreetsExtracted) {
    const std::string out = dir.File("out");
    ASSERT_EQ(Run(out, Quote("extract_extent=13.515 52.428 13.540 52.450") + " " +
                           Quote("--routing-service=" + in + "/streets.rs")),
              0)
        << Output();
    EXPECT_TRUE(fs::exists(out + "/streets.rs"));
    EXPECT_TRUE(fs::exists(out + "/streets.rsx/streets.tpc"));
    EXPECT_TRUE(fs::is_empty(tmp)) << "a temporary folder is left";
    // The streets across the extent are extracted whole: fewer than all,
    // none cut.
    ASSERT_EQ(RunCommand(kKvo2shp + " -q " + Quote(out + "/streets.kvo") + " " + Quote(dir.File("shp"))), 0);
    const std::string shp = dir.File("shp/streets.shp");
    const int extracted = RecordCount(dir.File("shp/streets.dbf"));
    EXPECT_GT(extracted, 500);
    EXPECT_LT(extracted, RecordCount(QUILLON_TEST_DATA_DIR "/streets/berlin_adlershof/streets.dbf"));

    const std::string pairs = dir.File("pairs.csv");
    const int rc = RunCommand("/usr/bin/python3 " + Quote(kOracle) + " " + Quote(shp) +
                              " --weight len_m --oneway-field oneway --seed-pairs 200 --seed 5 --out-pairs " +
                              Quote(pairs) + " --out " + Quote(dir.File("oracle.csv")));
    if (rc == 77) GTEST_SKIP() << "networkx is not installed";
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(RunCommand(Quote(kNetroute) + " " + Quote(out + "/streets.rs") + " --streets " + Quote(shp) +
                         " --attribute Length --pairs " + Quote(pairs) + " > " + Quote(dir.File("ours.csv"))),
              0);
    const auto oracle = ReadRoutes(dir.File("oracle.csv")), ours = ReadRoutes(dir.File("ours.csv"));
    ASSERT_EQ(ours.size(), oracle.size());
    int compared = 0;
    for (const auto& [id, want] : oracle) {
        const auto& got = ours.at(id);
        EXPECT_EQ(got.cost < 0, want.cost < 0) << id;
        if (want.unique && want.cost > 0) {
            EXPECT_EQ(got.edges, want.edges) << id;
            ++compared;
        }
    }
    EXPECT_GT(compared, 100);
}

TEST_F(BasemapNetwork, AServiceThatCannotBeUsedStopsTheRun) {
    // The option is listed as CreateMobileBasemap's command-line addition,
    // and refused with another tool.
    ASSERT_EQ(RunCommand(kMobiletools + " help CreateMobileBasemap >" + Quote(dir.File("run.txt"))), 0);
    EXPECT_NE(Output().find("Command-line addition: --routing-service=FILE"), std::string::npos) << Output();
    EXPECT_EQ(RunCommand(kMobiletools + " run GenerateMobileServiceCache " +
                         Quote("--routing-service=" + in + "/streets.rs") + " >" + Quote(dir.File("run.txt")) +
                         " 2>&1"),
              2);
    EXPECT_NE(Output().find("--routing-service is an option of CreateMobileBasemap"), std::string::npos) << Output();
    // Not a service, a missing one: usage errors naming the option's file.
    EXPECT_EQ(Run(dir.File("out1"), Quote("--routing-service=" + in + "/streets.kvo")), 2);
    EXPECT_NE(Output().find("not a routing service (.rs)"), std::string::npos) << Output();
    EXPECT_EQ(Run(dir.File("out2"), Quote("--routing-service=" + in + "/missing.rs")), 2);
    EXPECT_NE(Output().find("missing.rs: the file does not exist"), std::string::npos) << Output();
    // A service whose streets are no layer of the map: no rebuild task, and
    // the run fails saying so rather than end without a network.
    fs::create_directories(dir.File("other"));
    fs::copy(in + "/streets.rs", dir.File("other/streets.rs"));
    EXPECT_EQ(Run(dir.File("out3"), Quote("--routing-service=" + dir.File("other/streets.rs"))), 1);
    EXPECT_NE(Output().find("cannot be rebuilt"), std::string::npos) << Output();
    EXPECT_FALSE(fs::exists(dir.File("out3/streets.rs")));
    EXPECT_TRUE(fs::is_empty(tmp));
}

// SIGINT once the rebuild has started, on berlin tiled 4 x 4 (about 23,000
// streets, so that the rebuild takes a while): the run ends as cancelled
// (exit 3) and no temporary table or folder of the rebuild is left.
TEST_F(BasemapNetwork, AnInterruptDuringTheRebuildEndsTheRunAsCancelled) {
    TileStreets(4);
    const std::string out = dir.File("out");
    const int status = clitest::InterruptAt(
        {"/usr/bin/env", "TMPDIR=" + tmp, kMobiletools, "run", "CreateMobileBasemap",
         "in_map_document=" + in + "/berlin_streets.dyx", "out_folder=" + out, "extract_extent=13.5 52.42 13.7 52.56",
         "--routing-service=" + in + "/streets.rs"},
        "Step 1: Building Junctions", true);
    EXPECT_EQ(status, 3);
    EXPECT_TRUE(fs::is_empty(tmp)) << "a temporary folder is left";
}

// A network that cannot be put in place (a file stands at
// <out>/streets.rsx): the run fails (exit 1) naming the folder, writes no
// descriptor, leaves the file and no temporary folder.
TEST_F(BasemapNetwork, AFailingRebuildFailsTheRun) {
    const std::string out = dir.File("out");
    fs::create_directories(out);
    std::ofstream(out + "/streets.rsx") << "x";
    EXPECT_EQ(Run(out, Quote("--routing-service=" + in + "/streets.rs")), 1) << Output();
    EXPECT_NE(Output().find(out + "/streets.rsx is not a folder"), std::string::npos) << Output();
    EXPECT_FALSE(fs::exists(out + "/streets.rs"));
    EXPECT_FALSE(fs::exists(out + "/streets.kvo"));
    EXPECT_TRUE(fs::is_regular_file(out + "/streets.rsx"));
    EXPECT_TRUE(fs::is_empty(tmp));
}

// A run interrupted at each step of the rebuild, and one killed in it:
// the older streets table, its network and the Roamview document stay as
// they were, and netinfo reads the older network; the next run removes what
// the killed one left.
TEST_F(BasemapNetwork, AnInterruptAtAnyStepKeepsTheOlderNetworkAndTable) {
    // A build long enough to be interrupted in each step.
    TileStreets(4);
    const std::string out = dir.File("out");
    const std::string service = "--routing-service=" + in + "/streets.rs";
    ASSERT_EQ(Run(out, Quote(service)), 0) << Output();
    const std::map<std::string, std::string> older = testsupport::FolderTree(out);
    ASSERT_TRUE(older.count("streets.rs") && older.count("streets.rsx/streets.tpc") &&
                older.count("berlin_streets.roamview"));
    const std::vector<std::string> args = {"/usr/bin/env",
                                           "TMPDIR=" + tmp,
                                           kMobiletools,
                                           "run",
                                           "CreateMobileBasemap",
                                           "in_map_document=" + in + "/berlin_streets.dyx",
                                           "out_folder=" + out,
                                           "--overwrite",
                                           service};
    for (const char* step : {"Step 1:", "Step 2:", "Step 3:", "Step 4:", "Step 5:", "Step 6:", "Step 7:", "Step 8:"}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(clitest::InterruptAt(args, step, true), 3);
        const auto now = testsupport::FolderTree(out);
        for (const auto& [name, bytes] : now)
            EXPECT_TRUE(older.count(name) && older.at(name) == bytes) << name << " is not the older one";
        for (const auto& [name, bytes] : older) EXPECT_TRUE(now.count(name)) << name << " is gone";
        EXPECT_EQ(RunCommand(QUILLON_NETINFO " " + Quote(out + "/streets.rs") + " >/dev/null 2>&1"), 0);
        EXPECT_TRUE(fs::is_empty(tmp)) << "a temporary folder is left";
    }
    // Killed in the build: only hidden temporaries beside the older outputs.
    EXPECT_NE(clitest::InterruptAt(args, "Step 3:", true, SIGKILL), 0);
    std::map<std::string, std::string> visible;
    for (const auto& [name, bytes] : testsupport::FolderTree(out))
        if (name[0] != '.') visible[name] = bytes;
    EXPECT_TRUE(visible == older) << "the older outputs changed";
    EXPECT_EQ(RunCommand(QUILLON_NETINFO " " + Quote(out + "/streets.rs") + " >/dev/null 2>&1"), 0);
    ASSERT_EQ(Run(out, Quote(service) + " --overwrite"), 0) << Output();
    for (const auto& [name, bytes] : testsupport::FolderTree(out)) EXPECT_NE(name[0], '.') << name;
    EXPECT_EQ(RunCommand(QUILLON_NETINFO " " + Quote(out + "/streets.rs") + " >/dev/null 2>&1"), 0);
}

// The service built by the build task with berlin's prohibited turns (the
// streets named by "id") over the shp2kvo table: the run's rebuild names
// the extracted streets by the table's FID, and netroute on the rebuilt
// network never takes one of the banned turns between two streets, which
// the oracle without the bans takes for some of them.
TEST_F(BasemapNetwork, TheServicesTurnsAreHonouredByTheRebuiltNetwork) {
    // The build task over folder/streets.kvo with the turns.
    auto buildWithTurns = [&](const std::string& folder) {
        CMyUnkPtr<netcfg::CRoutingBuildSettings> s;
        CMyUnkPtr<netcfg::CDrivingDirectionsSettings> dd;
        netcfg::CreateRoutingBuildSettings(s);
        netcfg::CreateDrivingDirectionsSettings(dd);
        tasktest::SetBerlinSettings(*s, win32::FromHostPath(folder + "/streets.kvo"), u"id", u"kmh");
        s->SetTurnsTable(tasktest::WriteBerlinTurns(dir), {u"ID", u"SEQN", u"STREETID", u"DIR"});
        CMyUnkPtr<netbuild::CNetworkBuildTask> task;
        ASSERT_TRUE(netbuild::CreateNetworkBuildTask(task));
        buildtest::RecordingSink log;
        ASSERT_EQ(task->Run(*s, *dd, {}, &log, nullptr), 1);
    };
    buildWithTurns(in);
    ASSERT_FALSE(HasFatalFailure());
    const std::string out = dir.File("out");
    ASSERT_EQ(Run(out, Quote("--routing-service=" + in + "/streets.rs")), 0) << Output();
    EXPECT_TRUE(fs::is_empty(tmp));
    {
        // The build task on a copy of the extracted table with the same
        // turns bans the same: the street pairs of the topology file and
        // berlin's 15 u-turns, each in its two forms, of the turn file. One
        // table gives both networks the same edges.
        const std::string direct = dir.File("direct");
        fs::create_directories(direct);
        for (const char* e : {".kvo", ".kvi", ".prj"})
            if (fs::exists(out + "/streets" + e)) fs::copy(out + "/streets" + e, direct + "/streets" + e);
        buildWithTurns(direct);
        ASSERT_FALSE(HasFatalFailure());
        const auto pairs = BannedPairs(win32::FromHostPath(out + "/streets.rsx/streets.tpc"));
        EXPECT_EQ(pairs.size(), 8u);
        EXPECT_EQ(pairs, BannedPairs(win32::FromHostPath(direct + "/streets.rsx/streets.tpc")));
        const auto items = TurnFileItems(win32::FromHostPath(direct + "/streets.rsx/streets.tur"));
        EXPECT_EQ(items.size(), 30u);
        EXPECT_EQ(TurnFileItems(win32::FromHostPath(out + "/streets.rsx/streets.tur")), items);
    }
    ASSERT_EQ(RunCommand(kKvo2shp + " -q " + Quote(out + "/streets.kvo") + " " + Quote(dir.File("shp"))), 0);
    const std::string host = dir.File("shp/streets");

    // For each banned turn between two streets: the route from the first
    // street's far end to the second's far end, and the turn's two steps.
    const std::string pairs = dir.File("pairs.csv");
    const std::vector<std::string> banned =
        turnbans::WriteBannedTurnPairs(QUILLON_TEST_DATA_DIR "/streets/berlin_adlershof/prohibited_turns.dbf",
                                       turnbans::ReadStreets(host), pairs);
    ASSERT_EQ(banned.size(), 8u);
    const int rc = RunCommand("/usr/bin/python3 " + Quote(kOracle) + " " + Quote(host + ".shp") +
                              " --weight length --oneway-field oneway --pairs " + Quote(pairs) + " --out " +
                              Quote(dir.File("free.csv")));
    if (rc == 77) GTEST_SKIP() << "networkx is not installed";
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(RunCommand(Quote(kNetroute) + " " + Quote(out + "/streets.rs") + " --streets " + Quote(host + ".shp") +
                         " --attribute Length --pairs " + Quote(pairs) + " > " + Quote(dir.File("ours.csv"))),
              0);
    const auto free = ReadRoutes(dir.File("free.csv")), ours = ReadRoutes(dir.File("ours.csv"));
    int taken = 0;
    for (std::size_t i = 0; i < banned.size(); ++i) {
        const std::string id = std::to_string(i + 1);
        SCOPED_TRACE("turn " + banned[i]);
        EXPECT_EQ(ours.at(id).cost < 0, free.at(id).cost < 0);
        EXPECT_EQ((" " + ours.at(id).edges + " ").find(" " + banned[i] + " "), std::string::npos) << ours.at(id).edges;
        if ((" " + free.at(id).edges + " ").find(" " + banned[i] + " ") != std::string::npos) ++taken;
    }
    EXPECT_GT(taken, 0);
}

}  // namespace
