// Routes over a network the build task made with a turns table: the test
// router never takes a prohibited turn and agrees with the route oracle that
// removes the same turns.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>
#include <filesystem>

#include "platform/win32/paths.h"
#include "shapefil.h"
#include "tests/engine/network/LevelStreets.h"
#include "tests/engine/network/RouteFiles.h"
#include "tests/engine/network/TurnBans.h"
#include "tests/engine/network/build/task/BerlinBuild.h"

namespace {

using tasktest::BerlinBuild;
using tasktest::kData;
using tasktest::WriteBerlinTurns;
using namespace netbuild;
using namespace netcfg;

const std::string kOracleDir = std::string(QUILLON_TEST_DATA_DIR) + "/../engine/network/oracle/";
const std::string kOracle = kOracleDir + "route_oracle.py";
const std::string kNetroute = std::string(QUILLON_TEST_HELPER_DIR) + "/netroute";

using namespace routefiles;

// A route's cost in the network's own edge values (--dump-edges); the
// route's own cost when it has no edges, -1 when a step is no arc.
double CostInArcs(const std::map<std::string, double>& arcs, const SRoute& r) {
    if (r.cost <= 0) return r.cost;
    double sum = 0;
    for (const std::string& step : r.steps) {
        const auto it = arcs.find(step);
        if (it == arcs.end()) return -1.0;
        sum += it->second;
    }
    return sum;
}

using turnbans::ReadStreets;
using turnbans::SStreet;

// Berlin's turns between two streets, built by the task with the turns
// table: for each, the route from the first street's far end to the
// second's far end. The oracle without the prohibitions takes the turn for
// some pairs (one by a u-turn on the next street; a router that ignores the table fails); ours never does and
// matches the oracle that removes every prohibited turn.
TEST(TurnRoutes, BerlinProhibitedTurnsHoldOnTheTasksNetwork) {
    BerlinBuild b;
    b.s->SetObjectIdField(u"id");
    b.s->SetTurnsTable(WriteBerlinTurns(b.dir), {u"ID", u"SEQN", u"STREETID", u"DIR"});
    ASSERT_EQ(b.Run(), 1) << b.Posts();

    const std::string host = kData + "berlin_adlershof/streets";
    const std::string turns = kData + "berlin_adlershof/prohibited_turns.dbf";
    const auto streets = ReadStreets(host);
    // The turn's two steps, "<record><+|-> <record><+|->", for each pair.
    const std::string pairs = b.dir.File("pairs.csv");
    const std::vector<std::string> direct = turnbans::WriteBannedTurnPairs(turns, streets, pairs);
    ASSERT_EQ(direct.size(), 8u);

    const std::string common = " --weight length --oneway-field oneway --pairs " + Quote(pairs);
    int rc = RunCommand("/usr/bin/python3 " + Quote(kOracle) + " " + Quote(host + ".shp") + common + " --prohibited " +
                        Quote(turns) + " --out " + Quote(b.dir.File("oracle.csv")));
    if (rc == 77) {
        GTEST_SKIP() << "networkx is not installed";
    }
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(RunCommand("/usr/bin/python3 " + Quote(kOracle) + " " + Quote(host + ".shp") + common + " --out " +
                         Quote(b.dir.File("free.csv"))),
              0);
    ASSERT_EQ(RunCommand(Quote(kNetroute) + " " + Quote(b.dir.File("streets.rs")) + " --streets " +
                         Quote(host + ".shp") + " --attribute Length --pairs " + Quote(pairs) + " > " +
                         Quote(b.dir.File("ours.csv"))),
              0);
    const auto oracle = ReadRoutes(b.dir.File("oracle.csv")), free = ReadRoutes(b.dir.File("free.csv")),
               ours = ReadRoutes(b.dir.File("ours.csv"));
    int taken = 0;
    for (std::size_t i = 0; i < direct.size(); ++i) {
        const std::string id = std::to_string(i + 1);
        SCOPED_TRACE("turn " + direct[i]);
        const SRoute& got = ours.at(id);
        const SRoute& want = oracle.at(id);
        EXPECT_EQ((" " + got.edges + " ").find(" " + direct[i] + " "), std::string::npos) << got.edges;
        if ((" " + free.at(id).edges + " ").find(" " + direct[i] + " ") != std::string::npos) ++taken;
        // The network's lengths and the oracle's are two measures of the
        // same streets (within 0.5 %).
        EXPECT_NEAR(got.cost, want.cost, 0.005 * want.cost) << got.edges << " / " << want.edges;
        if (want.unique) {
            EXPECT_EQ(got.edges, want.edges);
        }
    }
    EXPECT_GT(taken, 0);
}

// Berlin's 15 u-turn bans stay in the turn file, not in the levels' turn
// pairs. No shortest route between two junctions turns back by itself, so
// the test adds synthetic bans (labelled so) at the far end A of each
// banned u-turn's street S: every turn at A between two other streets. The
// way from one such street to another may then be to drive along S and
// turn back at its end, which the u-turn ban forbids. The oracle with all
// bans but the u-turns takes some of them; netroute never takes one and
// agrees with the oracle that has every ban.
TEST(TurnRoutes, BerlinUTurnBansHoldWhereTheBestWayTurnsBack) {
    const std::string host = kData + "berlin_adlershof/streets";
    std::map<int, SStreet> streets = ReadStreets(host);
    std::map<int, std::vector<int>> at;  // junction -> ids of its streets
    for (const auto& [id, st] : streets) {
        at[st.fnode].push_back(id);
        if (st.tnode != st.fnode) at[st.tnode].push_back(id);
    }
    struct SBan {
        int from = 0, to = 0, node = 0;
    };
    std::vector<SBan> real, synthetic;
    {
        DBFHandle dbf = DBFOpen((kData + "berlin_adlershof/prohibited_turns.dbf").c_str(), "rb");
        ASSERT_TRUE(dbf);
        for (int r = 0; r < DBFGetRecordCount(dbf); ++r)
            real.push_back({DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "from_seg")),
                            DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "to_seg")),
                            DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "node"))});
        DBFClose(dbf);
    }
    std::vector<std::string> uturns;  // "<record><towards node> <record><away>"
    for (const SBan& b : real) {
        if (b.from != b.to) continue;
        const SStreet& st = streets.at(b.from);
        const bool towards = st.tnode == b.node;
        uturns.push_back(std::to_string(st.record) + (towards ? "+ " : "- ") + std::to_string(st.record) +
                         (towards ? "-" : "+"));
        const int far = towards ? st.fnode : st.tnode;
        for (int x : at[far])
            for (int y : at[far])
                if (x != b.from && y != b.from && x != y) synthetic.push_back({x, y, far});
    }
    ASSERT_EQ(uturns.size(), 15u);
    ASSERT_FALSE(synthetic.empty());

    // The bans as a turns table for the build, and as the oracle's
    // prohibited turns with and without the u-turns.
    testsupport::TempDir work("uturns");
    auto writeProhibited = [&](const std::string& path, bool withUTurns) {
        DBFHandle out = DBFCreate(path.c_str());
        ASSERT_TRUE(out);
        DBFAddField(out, "from_seg", FTInteger, 9, 0);
        DBFAddField(out, "to_seg", FTInteger, 9, 0);
        DBFAddField(out, "node", FTInteger, 9, 0);
        int row = 0;
        for (const auto* list : {&real, &synthetic})
            for (const SBan& b : *list) {
                if (!withUTurns && b.from == b.to) continue;
                DBFWriteIntegerAttribute(out, row, 0, b.from);
                DBFWriteIntegerAttribute(out, row, 1, b.to);
                DBFWriteIntegerAttribute(out, row, 2, b.node);
                ++row;
            }
        DBFClose(out);
    };
    writeProhibited(work.File("all.dbf"), true);
    writeProhibited(work.File("free.dbf"), false);
    BerlinBuild b;
    {
        std::vector<tasktest::STurnRow> rows;
        for (const auto* list : {&real, &synthetic})
            for (const SBan& t : *list)
                rows.push_back({101 + static_cast<int>(rows.size()), {std::to_string(t.from), std::to_string(t.to)},
                                streets.at(t.from).tnode == t.node});
        tasktest::WriteTurnsTable(b.dir.File("turns.dbf"), rows);
    }
    b.s->SetObjectIdField(u"id");
    b.s->SetTurnsTable(b.dir.Win("turns.dbf"), {u"ID", u"SEQN", u"STREETID", u"DIR"});
    ASSERT_EQ(b.Run(), 1) << b.Posts();

    // From the far end of each synthetically banned turn's first street to
    // the far end of its second.
    const std::string pairs = work.File("pairs.csv");
    {
        std::ofstream f(pairs);
        f << "id,from_x,from_y,to_x,to_y\n";
        char line[200];
        int id = 0;
        for (const SBan& t : synthetic) {
            const SStreet& a = streets.at(t.from);
            const SStreet& c = streets.at(t.to);
            const auto start = a.tnode == t.node ? a.first : a.last;
            const auto end = c.fnode == t.node ? c.last : c.first;
            if (start == end) continue;
            std::snprintf(line, sizeof line, "%d,%.17g,%.17g,%.17g,%.17g\n", ++id, start[0], start[1], end[0], end[1]);
            f << line;
        }
    }
    const std::string common = " " + Quote(host + ".shp") + " --weight length --oneway-field oneway --pairs " + Quote(pairs);
    const int rc = RunCommand("/usr/bin/python3 " + Quote(kOracle) + common + " --prohibited " + Quote(work.File("all.dbf")) +
                              " --out " + Quote(work.File("oracle.csv")));
    if (rc == 77) {
        GTEST_SKIP() << "networkx is not installed";
    }
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(RunCommand("/usr/bin/python3 " + Quote(kOracle) + common + " --prohibited " + Quote(work.File("free.dbf")) +
                         " --out " + Quote(work.File("free.csv"))),
              0);
    ASSERT_EQ(RunCommand(Quote(kNetroute) + " " + Quote(b.dir.File("streets.rs")) + " --streets " + Quote(host + ".shp") +
                         " --attribute Length --dump-edges " + Quote(work.File("arcs.csv")) + " --pairs " + Quote(pairs) +
                         " > " + Quote(work.File("ours.csv"))),
              0);
    const auto oracle = ReadRoutes(work.File("oracle.csv")), free = ReadRoutes(work.File("free.csv")),
               ours = ReadRoutes(work.File("ours.csv"));
    const auto arcs = ReadArcs(work.File("arcs.csv"));
    auto inOurs = [&arcs](const SRoute& r) { return CostInArcs(arcs, r); };
    auto turnsBackBanned = [&uturns](const SRoute& r) {
        for (const std::string& u : uturns)
            if ((" " + r.edges + " ").find(" " + u + " ") != std::string::npos) return true;
        return false;
    };
    ASSERT_EQ(ours.size(), oracle.size());
    int taken = 0, routed = 0;
    for (const auto& [id, want] : oracle) {
        const SRoute& got = ours.at(id);
        SCOPED_TRACE("pair " + id + ": " + got.edges + " / " + want.edges);
        EXPECT_FALSE(turnsBackBanned(got));
        EXPECT_FALSE(turnsBackBanned(want));
        if (turnsBackBanned(free.at(id))) ++taken;
        EXPECT_EQ(got.cost < 0, want.cost < 0);
        if (want.cost <= 0) continue;
        ++routed;
        // Two measures of the same streets: the network stores each edge's
        // length in steps of 10 / 16093.3 mile. In its own measure ours is
        // never dearer than the oracle's path.
        const double steps = static_cast<double>(std::max(got.steps.size(), want.steps.size()));
        EXPECT_NEAR(got.cost, want.cost, 1e-6 * want.cost + steps * 0.5 * 10 / 16093.3);
        EXPECT_LE(got.cost, inOurs(want) + 1e-9);
        if (want.unique) {
            EXPECT_EQ(got.edges, want.edges);
        }
    }
    EXPECT_GT(routed, 0);
    EXPECT_GT(taken, 0);
}

}  // namespace

namespace {

std::string Posts(const buildtest::RecordingSink& log) {
    std::string out;
    for (const auto& [level, code, text] : log.posts)
        out += std::to_string(level) + " " + std::to_string(code) + " " + testsupport::Narrow(text) + "\n";
    return out;
}

// "<record><+|-> ..." of a route: a step onto the street just left.
bool TurnsBack(const std::vector<std::string>& steps) {
    for (std::size_t i = 1; i < steps.size(); ++i)
        if (steps[i].substr(0, steps[i].size() - 1) == steps[i - 1].substr(0, steps[i - 1].size() - 1)) return true;
    return false;
}

}  // namespace

// The pgRouting sample built by the task with its five restrictions as a
// turns table, one of them over edges 3, 5 and 9 (a sequence that no pair
// ban can express), routed between every two of its junctions: netroute
// never takes a restricted sequence; it equals the networkx oracle on the
// state graph of the last two edges (U-turns allowed on both sides), and
// pgr_trsp with every restriction at cost 1e9 wherever our path does not
// turn back (pgr_trsp has no such turn; where ours does, it is never dearer).
TEST(TurnRoutes, PgRoutingSampleRestrictionsOverThreeEdges) {
    testsupport::TempDir dir("turnpgr");
    // The sample in a planar system in metres (it has none of its own), so
    // the build's lengths and the oracles' are one measure.
    const std::string host = dir.File("sample");
    for (const char* ext : {".shp", ".shx", ".dbf", ".cpg"})
        std::filesystem::copy_file(kData + "pgrouting_sample/edges" + ext, host + ext);
    std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/coordsys/projinfo/epsg_32617.prj", host + ".prj");
    // Edge 16 (15 - 16) closed, so that 3, 5, 9 would be the best way from
    // 15 to 16 (a change to the sample, made here).
    {
        DBFHandle dbf = DBFOpen((host + ".dbf").c_str(), "r+b");
        ASSERT_TRUE(dbf);
        ASSERT_EQ(DBFReadIntegerAttribute(dbf, 15, DBFGetFieldIndex(dbf, "id")), 16);
        DBFWriteIntegerAttribute(dbf, 15, DBFGetFieldIndex(dbf, "oneway"), 0);
        DBFClose(dbf);
    }
    {
        auto table = shptable::Load(host, 0x200);
        shptable::Write(table, dir.File("edges"), 0x200, 4);
    }
    CMyUnkPtr<CRoutingBuildSettings> s;
    CMyUnkPtr<CDrivingDirectionsSettings> dd;
    CreateRoutingBuildSettings(s);
    CreateDrivingDirectionsSettings(dd);
    s->SetStringPair(dir.Win("edges.kvo"), u"Shape");
    s->SetNetworkFolderName(u"edges.rsx\\");
    s->SetObjectIdField(u"id");
    s->SetDistanceUnit(u"meters");
    s->SetValueFieldPair(u"meters", u"edges.length");
    s->SetOneWays(u"oneway", u"1", u"2", u"3", u"0", u"");
    s->SetTextList({u"edges.length"});
    s->SetDirectionOnSign(u"", u"", {});

    // The restrictions (e1, e2, e3 edge ids) as a turns table; the first
    // street travelled towards the node it shares with the second.
    std::map<int, std::pair<int, int>> ends;  // id -> source, target
    std::map<int, int> recordOf;
    {
        DBFHandle edges = DBFOpen((host + ".dbf").c_str(), "rb");
        ASSERT_TRUE(edges);
        for (int r = 0; r < DBFGetRecordCount(edges); ++r) {
            const int id = DBFReadIntegerAttribute(edges, r, DBFGetFieldIndex(edges, "id"));
            ends[id] = {DBFReadIntegerAttribute(edges, r, DBFGetFieldIndex(edges, "source")),
                        DBFReadIntegerAttribute(edges, r, DBFGetFieldIndex(edges, "target"))};
            recordOf[id] = r;
        }
        DBFClose(edges);
    }
    const std::string restrictions = kData + "pgrouting_sample/restrictions.dbf";
    std::vector<std::vector<int>> sequences;
    {
        DBFHandle in = DBFOpen(restrictions.c_str(), "rb");
        ASSERT_TRUE(in);
        std::vector<tasktest::STurnRow> rows;
        for (int r = 0; r < DBFGetRecordCount(in); ++r) {
            std::vector<int> seq;
            for (const char* f : {"e1", "e2", "e3"})
                if (const int e = DBFReadIntegerAttribute(in, r, DBFGetFieldIndex(in, f)); e != 0) seq.push_back(e);
            const auto [a1, b1] = ends.at(seq[0]);
            const auto [a2, b2] = ends.at(seq[1]);
            const bool towardsTarget = b1 == a2 || b1 == b2;
            ASSERT_TRUE(towardsTarget || a1 == a2 || a1 == b2);
            tasktest::STurnRow row{1 + r, {}, towardsTarget};
            for (int e : seq) row.streets.push_back(std::to_string(e));
            rows.push_back(row);
            sequences.push_back(seq);
        }
        DBFClose(in);
        tasktest::WriteTurnsTable(dir.File("turns.dbf"), rows);
    }
    ASSERT_EQ(sequences.size(), 5u);
    EXPECT_EQ(sequences[3], (std::vector<int>{3, 5, 9}));
    s->SetTurnsTable(dir.Win("turns.dbf"), {u"ID", u"SEQN", u"STREETID", u"DIR"});
    buildtest::RecordingSink log;
    {
        CMyUnkPtr<CNetworkBuildTask> task;
        ASSERT_TRUE(CreateNetworkBuildTask(task));
        ASSERT_EQ(task->Run(*s, *dd, {}, &log, nullptr), 1) << Posts(log);
    }
    ASSERT_TRUE(std::filesystem::exists(dir.File("edges.rsx/edges.tur")));

    // Every ordered pair of distinct junctions.
    std::vector<std::array<double, 2>> junctions;
    std::map<std::array<double, 2>, int> nodeAt;
    {
        SHPHandle shp = SHPOpen((host + ".shp").c_str(), "rb");
        ASSERT_TRUE(shp);
        std::set<std::array<double, 2>> seen;
        for (const auto& [id, record] : recordOf) {
            SHPObject* o = SHPReadObject(shp, record);
            for (const int v : {0, o->nVertices - 1}) {
                const std::array<double, 2> p{o->padfX[v], o->padfY[v]};
                nodeAt[p] = v ? ends.at(id).second : ends.at(id).first;
                if (seen.insert(p).second) junctions.push_back(p);
            }
            SHPDestroyObject(o);
        }
        SHPClose(shp);
    }
    ASSERT_EQ(junctions.size(), 17u);
    const std::string pairs = dir.File("pairs.csv");
    std::string from15to16;
    {
        std::ofstream f(pairs);
        f << "id,from_x,from_y,to_x,to_y\n";
        char line[200];
        int id = 0;
        for (const auto& a : junctions)
            for (const auto& b : junctions) {
                if (a == b) continue;
                std::snprintf(line, sizeof line, "%d,%.17g,%.17g,%.17g,%.17g\n", ++id, a[0], a[1], b[0], b[1]);
                if (nodeAt.at(a) == 15 && nodeAt.at(b) == 16) from15to16 = std::to_string(id);
                f << line;
            }
    }
    const std::string common = " " + Quote(host + ".shp") + " --weight length --oneway-field oneway --pairs " +
                               Quote(pairs) + " --restrictions " + Quote(restrictions);
    const int rc = RunCommand("/usr/bin/python3 " + Quote(kOracle) + common + " --out " + Quote(dir.File("nx.csv")));
    if (rc == 77) {
        GTEST_SKIP() << "networkx is not installed";
    }
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(RunCommand(Quote(kNetroute) + " " + Quote(dir.File("edges.rs")) + " --streets " + Quote(host + ".shp") +
                         " --attribute Length --dump-edges " + Quote(dir.File("arcs.csv")) + " --pairs " +
                         Quote(pairs) + " > " + Quote(dir.File("ours.csv"))),
              0);
    const auto nx = ReadRoutes(dir.File("nx.csv")), ours = ReadRoutes(dir.File("ours.csv"));
    // A path's cost in the network's own lengths (its two lone streets of
    // 1.5 and 1.7 are stored as 1 and 2), -1 when a step is no arc of it.
    const auto arcs = ReadArcs(dir.File("arcs.csv"));
    auto inOurs = [&arcs](const SRoute& r) { return CostInArcs(arcs, r); };
    ASSERT_EQ(ours.size(), 272u);
    ASSERT_EQ(nx.size(), 272u);

    // The restricted sequences as steps of records, in either direction of
    // the streets.
    auto restricted = [&](const std::vector<std::string>& steps) {
        for (const auto& seq : sequences)
            for (std::size_t i = 0; i + seq.size() <= steps.size(); ++i) {
                bool all = true;
                for (std::size_t k = 0; k < seq.size() && all; ++k)
                    all = steps[i + k].substr(0, steps[i + k].size() - 1) == std::to_string(recordOf.at(seq[k]));
                if (all) return true;
            }
        return false;
    };
    int routed = 0, through = 0;
    for (const auto& [id, want] : nx) {
        SCOPED_TRACE("pair " + id + ": " + ours.at(id).edges + " / " + want.edges);
        const SRoute& got = ours.at(id);
        EXPECT_FALSE(restricted(got.steps));
        EXPECT_NEAR(got.cost, inOurs(want), 1e-9);
        if (want.unique) {
            EXPECT_EQ(got.steps, want.steps);
        }
        if (got.cost > 0) ++routed;
        for (std::size_t i = 0; i + 1 < got.steps.size(); ++i)
            through += got.steps[i] == std::to_string(recordOf.at(3)) + "-" && got.steps[i + 1] == std::to_string(recordOf.at(5)) + "+";
    }
    EXPECT_GT(routed, 100);
    EXPECT_GT(through, 0);  // 3 then 5 is open, only 9 after them is not
    // From 15 to 16 the restricted 3, 5, 9 would be the best way; the ways
    // round (3 2 4 8 9, or 3 5 11 13 15) take five edges of length 1.
    ASSERT_FALSE(from15to16.empty());
    EXPECT_EQ(ours.at(from15to16).steps.size(), 5u) << ours.at(from15to16).edges;
    EXPECT_NEAR(ours.at(from15to16).cost, 5 * arcs.at("0+"), 1e-9);

    const std::string pgr = kOracleDir + "route_pgrouting.py";
    const int prc = RunCommand("/usr/bin/python3 " + Quote(pgr) + common + " --out " + Quote(dir.File("pgr.csv")));
    if (prc == 77) {
        GTEST_SKIP() << "PostgreSQL with pgRouting is not installed";
    }
    ASSERT_EQ(prc, 0);
    const auto trsp = ReadRoutes(dir.File("pgr.csv"));
    ASSERT_EQ(trsp.size(), 272u);
    int agreed = 0;
    for (const auto& [id, want] : trsp) {
        SCOPED_TRACE("pair " + id + ": " + ours.at(id).edges + " / " + want.edges);
        const SRoute& got = ours.at(id);
        EXPECT_FALSE(restricted(want.steps));
        if (got.cost > 0 && TurnsBack(got.steps)) {
            if (want.cost >= 0) {
                EXPECT_LE(got.cost, inOurs(want) + 1e-9);
            }
            continue;
        }
        ++agreed;
        EXPECT_NEAR(got.cost, inOurs(want), 1e-9);
        if (want.unique) {
            EXPECT_EQ(got.steps, want.steps);
        }
    }
    EXPECT_GT(agreed, 200);
}

// Three levels built by the task with berlin's prohibited turns: level-2
// routes between junctions of the level agree with the oracle on the
// subgraph of the level's classes that has the same prohibited turns (the
// task's level-2 generalizer keeps the classes apart, so the level is that
// subgraph).
TEST(TurnRoutes, LevelTwoRoutesLikeItsSubgraphWithTheSameTurns) {
    using namespace leveltest;
    BerlinBuild b;
    b.s->SetObjectIdField(u"id");
    b.s->SetTurnsTable(WriteBerlinTurns(b.dir), {u"ID", u"SEQN", u"STREETID", u"DIR"});
    b.s->AddLevelFilter(u"type = 'highway.primary' OR type = 'highway.secondary' OR type = 'highway.tertiary'");
    b.s->AddLevelFilter(u"type = 'highway.primary' OR type = 'highway.secondary'");
    b.s->SetTextList({u"streets.len_m", u"net.LENGTH", u"net.LENGTH"});
    ASSERT_EQ(b.Run(), 1) << b.Posts();

    const std::string host = kData + "berlin_adlershof/streets";
    const std::set<std::string> classes{"highway.primary", "highway.secondary", "highway.tertiary"};
    testsupport::TempDir work("leveltwo");
    const std::string sub = work.File("sub");
    std::vector<Point> subEnds;
    WriteSubgraph(host, "type", classes, sub, &subEnds, {"id", "fnode", "tnode"});
    const std::string edges = work.File("level2");
    const auto ends = WriteLevelStreets(b.Work("streets2.kvr"), edges);
    ASSERT_GT(ends.size(), 10u);
    std::vector<Point> junctions;
    for (const auto& [p, q] : ends) junctions.push_back(p), junctions.push_back(q);
    // The table's points lie on the build's grid: the oracle's junction is
    // the street end nearest to each.
    auto nearest = [&](const Point& p) {
        Point best = subEnds.front();
        double d = INFINITY;
        for (const Point& q : subEnds)
            if (const double e = std::hypot(q[0] - p[0], q[1] - p[1]); e < d) d = e, best = q;
        EXPECT_LT(d, 1e-6);
        return best;
    };
    // A level turns only at its junctions: in the subgraph, no u-turn at a
    // street end that lies inside a level edge (where the level merged two
    // streets into one edge).
    std::set<Point> levelJunctions;
    for (const Point& j : junctions) levelJunctions.insert(nearest(j));
    std::vector<std::array<int, 3>> inner;  // id, id, node
    {
        DBFHandle dbf = DBFOpen((sub + ".dbf").c_str(), "rb");
        ASSERT_TRUE(dbf);
        ASSERT_EQ(static_cast<std::size_t>(DBFGetRecordCount(dbf)) * 2, subEnds.size());
        for (int r = 0; r < DBFGetRecordCount(dbf); ++r)
            for (int end : {0, 1})
                if (!levelJunctions.count(subEnds[static_cast<std::size_t>(2 * r + end)])) {
                    const int id = DBFReadIntegerAttribute(dbf, r, 1);
                    inner.push_back({id, id, DBFReadIntegerAttribute(dbf, r, 2 + end)});
                }
        DBFClose(dbf);
    }
    EXPECT_FALSE(inner.empty());
    // The prohibited turns between two streets of the subgraph.
    std::set<int> inSub;
    {
        DBFHandle dbf = DBFOpen((sub + ".dbf").c_str(), "rb");
        ASSERT_TRUE(dbf);
        for (int r = 0; r < DBFGetRecordCount(dbf); ++r) inSub.insert(DBFReadIntegerAttribute(dbf, r, 1));
        DBFClose(dbf);
    }
    int held = 0, uturns = 0, extra = 0;
    std::vector<int> banNodes;  // of the turns between two streets
    {
        DBFHandle in = DBFOpen((kData + "berlin_adlershof/prohibited_turns.dbf").c_str(), "rb");
        DBFHandle out = DBFCreate(work.File("prohibited.dbf").c_str());
        ASSERT_TRUE(in && out);
        for (const char* f : {"from_seg", "to_seg", "node"}) DBFAddField(out, f, FTInteger, 11, 0);
        for (int r = 0; r < DBFGetRecordCount(in); ++r) {
            const int from = DBFReadIntegerAttribute(in, r, DBFGetFieldIndex(in, "from_seg"));
            const int to = DBFReadIntegerAttribute(in, r, DBFGetFieldIndex(in, "to_seg"));
            if (!inSub.count(from) || !inSub.count(to)) continue;
            uturns += from == to;
            if (from != to) banNodes.push_back(DBFReadIntegerAttribute(in, r, DBFGetFieldIndex(in, "node")));
            DBFWriteIntegerAttribute(out, held, 0, from);
            DBFWriteIntegerAttribute(out, held, 1, to);
            DBFWriteIntegerAttribute(out, held++, 2, DBFReadIntegerAttribute(in, r, DBFGetFieldIndex(in, "node")));
        }
        for (const auto& [from, to, node] : inner) {
            DBFWriteIntegerAttribute(out, held + extra, 0, from);
            DBFWriteIntegerAttribute(out, held + extra, 1, to);
            DBFWriteIntegerAttribute(out, held + extra++, 2, node);
        }
        DBFClose(in);
        DBFClose(out);
    }
    EXPECT_EQ(uturns, 10);
    EXPECT_GT(held, uturns);

    std::mt19937 rng(51);
    std::uniform_int_distribution<std::size_t> pick(0, junctions.size() - 1);
    std::vector<std::pair<Point, Point>> pairs, sourcePairs;
    for (int i = 0; i < 400; ++i) {
        pairs.push_back({junctions[pick(rng)], junctions[pick(rng)]});
        sourcePairs.push_back({nearest(pairs.back().first), nearest(pairs.back().second)});
    }
    // Besides, every pair among the level's six junctions nearest to each
    // prohibited turn between two streets, so that routes pass it.
    std::map<int, Point> nodePoint;
    for (const auto& [id, st] : ReadStreets(host)) {
        nodePoint[st.fnode] = st.first;
        nodePoint[st.tnode] = st.last;
    }
    std::sort(junctions.begin(), junctions.end());
    junctions.erase(std::unique(junctions.begin(), junctions.end()), junctions.end());
    for (int node : banNodes) {
        const Point m = nodePoint.at(node);
        std::vector<Point> near = junctions;
        std::partial_sort(near.begin(), near.begin() + 6, near.end(), [&m](const Point& a, const Point& c) {
            return std::hypot(a[0] - m[0], a[1] - m[1]) < std::hypot(c[0] - m[0], c[1] - m[1]);
        });
        for (int i = 0; i < 6; ++i)
            for (int k = 0; k < 6; ++k)
                if (i != k) {
                    pairs.push_back({near[i], near[k]});
                    sourcePairs.push_back({nearest(near[i]), nearest(near[k])});
                }
    }
    WritePairs(work.File("pairs.csv"), pairs);
    WritePairs(work.File("source_pairs.csv"), sourcePairs);
    const std::string common =
        " " + Quote(sub + ".shp") + " --weight length --oneway-field oneway --pairs " + Quote(work.File("source_pairs.csv"));
    const int rc = RunCommand("/usr/bin/python3 " + Quote(kOracle) + common + " --prohibited " +
                              Quote(work.File("prohibited.dbf")) + " --out " + Quote(work.File("oracle.csv")));
    if (rc == 77) {
        GTEST_SKIP() << "networkx is not installed";
    }
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(RunCommand("/usr/bin/python3 " + Quote(kOracle) + common + " --out " + Quote(work.File("free.csv"))), 0);
    ASSERT_EQ(RunCommand(Quote(kNetroute) + " " + Quote(b.dir.File("streets.rs")) + " --level 2 --streets " +
                         Quote(edges + ".shp") + " --pairs " + Quote(work.File("pairs.csv")) + " > " +
                         Quote(work.File("ours.csv"))),
              0);
    const auto theirs = ReadCosts(work.File("oracle.csv")), free = ReadCosts(work.File("free.csv")),
               ours = ReadCosts(work.File("ours.csv"));
    ASSERT_EQ(ours.size(), pairs.size());
    ASSERT_EQ(theirs.size(), pairs.size());
    int routed = 0, dearer = 0;
    for (const auto& [id, route] : theirs) {
        const double cost = route.first;
        const auto [mine, edgeCount] = ours.at(id);
        if (cost < 0) {
            EXPECT_EQ(mine, -1) << "pair " << id;
            continue;
        }
        routed += cost > 0;
        dearer += cost > free.at(id).first + 1e-9;
        EXPECT_NEAR(mine, cost, 1e-6 * std::max(1.0, cost) + kPerEdge * std::max(edgeCount, route.second))
            << "pair " << id;
    }
    std::printf("level 2: %d routed, %d dearer for the turns\n", routed, dearer);
    EXPECT_GT(routed, 200);
    EXPECT_GT(dearer, 0);  // the turns change some of the routes
}
