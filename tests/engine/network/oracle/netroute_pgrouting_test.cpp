// The test router (netroute) over berlin_adlershof built with and without its
// prohibited turns, against pgRouting on a private PostgreSQL (pgr_dijkstra
// without turn rules, pgr_trsp with every prohibited turn at cost 1e9) on
// seeded pairs and on pairs whose unrestricted best route takes a prohibited
// turn (found by the networkx oracle over a grid of junction pairs).
// Skipped with a message when PostgreSQL, pgRouting or networkx is missing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shapefil.h"
#include "tests/engine/network/RoutableNetwork.h"
#include "tests/engine/network/RouteFiles.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kOracleDir = QUILLON_ORACLE_DIR;
const std::string kNetroute = std::string(QUILLON_TEST_HELPER_DIR) + "/netroute";
constexpr int kSkipped = 77;

using namespace routefiles;

// A path's cost over arcs; -1 when a step is no arc.
double Cost(const std::vector<std::string>& steps, const std::map<std::string, double>& arcs) {
    double c = 0;
    for (const std::string& e : steps) {
        const auto a = arcs.find(e);
        if (a == arcs.end()) return -1;
        c += a->second;
    }
    return c;
}

// A step back along the street just driven: pgr_trsp never takes one.
bool TurnsBack(const std::vector<std::string>& steps) {
    for (std::size_t i = 1; i < steps.size(); ++i) {
        const std::string& a = steps[i - 1];
        const std::string& b = steps[i];
        if (a.substr(0, a.size() - 1) == b.substr(0, b.size() - 1) && a.back() != b.back()) return true;
    }
    return false;
}

// Does the path take one of the turns (pairs of consecutive steps)?
bool Takes(const std::vector<std::string>& steps, const std::set<std::string>& turns) {
    for (std::size_t i = 1; i < steps.size(); ++i)
        if (turns.count(steps[i - 1] + " " + steps[i])) return true;
    return false;
}

struct SOutcome {
    int pairs = 0, turnedBack = 0, measureTies = 0;
};

// netroute ("ours", costs in the network's values `mine`) against pgRouting
// ("theirs", costs in the shapefile's values `arcs`): no path on both sides or
// none; 0 on both for one junction; our path is made of arcs and costs the
// best within 1e-6 relative in their values, and where their path is unique
// it is ours. A near tie that the network's own lengths decide differently
// passes when our path is no dearer than theirs in our values. With
// `uturns` (the networkx oracle's answers, which take such turns), a path of
// ours that turns back on its street may be cheaper than theirs (pgr_trsp
// has no such turn), never dearer, and costs the networkx oracle's best.
SOutcome Compare(const std::map<std::string, SRoute>& ours, const std::map<std::string, SRoute>& theirs,
                 const std::map<std::string, double>& mine, const std::map<std::string, double>& arcs,
                 const std::map<std::string, SRoute>* uturns) {
    SOutcome o;
    EXPECT_EQ(ours.size(), theirs.size());
    for (const auto& [id, want] : theirs) {
        SCOPED_TRACE("pair " + id);
        const auto it = ours.find(id);
        if (it == ours.end()) {
            ADD_FAILURE() << "no route from netroute";
            continue;
        }
        const SRoute& got = it->second;
        ++o.pairs;
        const double tolerance = 1e-6 * std::max(1.0, std::fabs(want.cost));
        if (uturns && got.cost >= 0 && TurnsBack(got.steps)) {
            ++o.turnedBack;
            const double inTheirs = Cost(got.steps, arcs);
            EXPECT_GE(inTheirs, 0) << "a step is no arc";
            if (want.cost >= 0) {
                EXPECT_LE(inTheirs, want.cost + tolerance);
            }
            const SRoute& best = uturns->at(id);
            EXPECT_NEAR(inTheirs, best.cost, 1e-6 * std::max(1.0, best.cost)) << "networkx with U-turns";
            continue;
        }
        if (want.cost <= 0) {
            EXPECT_EQ(got.cost, want.cost);
            EXPECT_TRUE(got.steps.empty());
            continue;
        }
        const double inTheirs = Cost(got.steps, arcs), inMine = Cost(got.steps, mine);
        const double theirsInMine = Cost(want.steps, mine);
        if (inTheirs < 0 || theirsInMine < 0) {
            ADD_FAILURE() << "a step of one path is no arc of the other's graph";
            continue;
        }
        EXPECT_NEAR(got.cost, inMine, 1e-6 * std::max(1.0, got.cost));
        if (std::fabs(inTheirs - want.cost) <= tolerance) {
            if (want.unique) {
                EXPECT_EQ(got.steps, want.steps);
            }
        } else {
            EXPECT_GT(inTheirs, want.cost);
            EXPECT_LE(inMine, theirsInMine + tolerance) << "pgRouting's path is cheaper in the network's own values";
            ++o.measureTies;
        }
    }
    return o;
}

struct STurnSet {
    std::set<std::string> steps;  // "<a><+|-> <b><+|->"
    std::vector<std::array<double, 2>> junctions;  // every end point, in record order, once
};

// The prohibited turns as pairs of steps, and the junctions of the streets.
STurnSet ReadTurns(const std::string& streets, const std::string& turns) {
    STurnSet t;
    struct SEnds {
        int record, fnode, tnode;
    };
    std::map<int, SEnds> byId;
    SHPHandle shp = SHPOpen((streets + ".shp").c_str(), "rb");
    DBFHandle dbf = DBFOpen((streets + ".dbf").c_str(), "rb");
    EXPECT_TRUE(shp && dbf) << streets;
    if (!shp || !dbf) return t;
    std::set<std::array<double, 2>> seen;
    const int id = DBFGetFieldIndex(dbf, "id"), fnode = DBFGetFieldIndex(dbf, "fnode"), tnode = DBFGetFieldIndex(dbf, "tnode");
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
        byId[DBFReadIntegerAttribute(dbf, r, id)] = {r, DBFReadIntegerAttribute(dbf, r, fnode),
                                                     DBFReadIntegerAttribute(dbf, r, tnode)};
        SHPObject* o = SHPReadObject(shp, r);
        for (const int v : {0, o->nVertices - 1}) {
            const std::array<double, 2> p{o->padfX[v], o->padfY[v]};
            if (seen.insert(p).second) t.junctions.push_back(p);
        }
        SHPDestroyObject(o);
    }
    SHPClose(shp);
    DBFClose(dbf);
    DBFHandle in = DBFOpen(turns.c_str(), "rb");
    EXPECT_TRUE(in) << turns;
    if (!in) return t;
    for (int r = 0; r < DBFGetRecordCount(in); ++r) {
        const SEnds& a = byId.at(DBFReadIntegerAttribute(in, r, DBFGetFieldIndex(in, "from_seg")));
        const SEnds& b = byId.at(DBFReadIntegerAttribute(in, r, DBFGetFieldIndex(in, "to_seg")));
        const int node = DBFReadIntegerAttribute(in, r, DBFGetFieldIndex(in, "node"));
        t.steps.insert(std::to_string(a.record) + (a.tnode == node ? "+" : "-") + " " + std::to_string(b.record) +
                       (b.fnode == node ? "+" : "-"));
    }
    DBFClose(in);
    return t;
}

}  // namespace

// Without turn rules netroute agrees with pgr_dijkstra and with them with
// pgr_trsp, on 1,000 seeded pairs and on every pair of a grid of junction
// pairs whose unrestricted best route takes a prohibited turn; those pairs
// avoid the turn and cost more than without the rules.
TEST(NetroutePgrouting, BerlinWithAndWithoutProhibitedTurns) {
    const std::string layer = "berlin_adlershof/streets";
    const std::string streets = routetest::StreetsSource(layer);
    const std::string shp = streets + ".shp";
    const std::string turns = routetest::StreetsSource("berlin_adlershof/prohibited_turns") + ".dbf";
    const std::string python = QUILLON_PYTHON3;
    testsupport::TempDir dir("netroutepgr");
    const std::string oracle = python + " " + Quote(kOracleDir + "/route_oracle.py") + " " + Quote(shp) +
                               " --weight stored-length --oneway-field oneway ";
    const std::string pgr = python + " " + Quote(kOracleDir + "/route_pgrouting.py") + " " + Quote(shp) +
                            " --weight stored-length --oneway-field oneway ";

    // Seeded pairs, then the grid's pairs whose free best route takes a
    // prohibited turn.
    const std::string seeded = dir.File("seeded.csv");
    int rc = RunCommand(oracle + "--seed-pairs 1000 --seed 49 --out-pairs " + Quote(seeded) + " --out " +
                 Quote(dir.File("seeded-free.csv")) + " --dump-edges " + Quote(dir.File("arcs.csv")));
    if (rc == kSkipped) GTEST_SKIP() << "networkx is not installed";
    ASSERT_EQ(rc, 0);
    const STurnSet t = ReadTurns(streets, turns);
    ASSERT_EQ(t.steps.size(), 23u);
    {
        std::ofstream grid(dir.File("grid.csv"));
        grid << "id,from_x,from_y,to_x,to_y\n";
        grid.precision(17);
        for (std::size_t i = 0; i < t.junctions.size(); i += 4)
            for (std::size_t j = 0; j < t.junctions.size(); j += 7)
                if (i != j)
                    grid << "g" << i << "_" << j << "," << t.junctions[i][0] << "," << t.junctions[i][1] << ","
                         << t.junctions[j][0] << "," << t.junctions[j][1] << "\n";
    }
    ASSERT_EQ(RunCommand(oracle + "--pairs " + Quote(dir.File("grid.csv")) + " --out " + Quote(dir.File("grid-free.csv"))), 0);
    const auto gridFree = ReadRoutes(dir.File("grid-free.csv"));
    std::set<std::string> turning;
    for (const auto& [id, p] : gridFree)
        if (Takes(p.steps, t.steps)) turning.insert(id);
    ASSERT_FALSE(turning.empty()) << "no grid pair's best route takes a prohibited turn";
    const std::string pairs = dir.File("pairs.csv");
    {
        std::ifstream a(seeded), g(dir.File("grid.csv"));
        std::ofstream out(pairs);
        std::string line;
        std::getline(a, line);
        out << line << "\n";
        while (std::getline(a, line)) out << line << "\n";
        std::getline(g, line);
        while (std::getline(g, line))
            if (turning.count(line.substr(0, line.find(',')))) out << line << "\n";
    }

    rc = RunCommand(pgr + "--pairs " + Quote(pairs) + " --out " + Quote(dir.File("pgr-free.csv")));
    if (rc == kSkipped) GTEST_SKIP() << "PostgreSQL or pgRouting is not installed";
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(RunCommand(pgr + "--prohibited " + Quote(turns) + " --pairs " + Quote(pairs) + " --out " +
                  Quote(dir.File("pgr-trsp.csv"))),
              0);

    ASSERT_EQ(RunCommand(oracle + "--prohibited " + Quote(turns) + " --pairs " + Quote(pairs) + " --out " +
                         Quote(dir.File("nx-ruled.csv"))),
              0);
    const auto nxRuled = ReadRoutes(dir.File("nx-ruled.csv"));
    const auto arcs = ReadArcs(dir.File("arcs.csv"));
    const std::size_t total = 1000 + turning.size();
    SOutcome outcome[2];
    std::map<std::string, SRoute> routed[2];
    for (const bool restricted : {false, true}) {
        SCOPED_TRACE(restricted ? "pgr_trsp" : "pgr_dijkstra");
        testsupport::TempDir net(restricted ? "netroutepgr-trsp" : "netroutepgr-free");
        routetest::SRoutableOptions o;
        if (restricted) o.prohibitedTurns = turns;
        const std::u16string rs = routetest::BuildRoutableNetwork(net.Path(), layer, "streets", o);
        ASSERT_FALSE(rs.empty());
        const std::string ours = net.File("ours.csv"), mine = net.File("mine.csv");
        ASSERT_EQ(RunCommand(Quote(kNetroute) + " " + Quote(win32::HostPath(rs)) + " --streets " + Quote(shp) + " --pairs " +
                      Quote(pairs) + " --dump-edges " + Quote(mine) + " > " + Quote(ours)),
                  0);
        routed[restricted] = ReadRoutes(ours);
        const auto theirs = ReadRoutes(dir.File(restricted ? "pgr-trsp.csv" : "pgr-free.csv"));
        ASSERT_EQ(theirs.size(), total);
        outcome[restricted] = Compare(routed[restricted], theirs, ReadArcs(mine), arcs, restricted ? &nxRuled : nullptr);
        EXPECT_EQ(outcome[restricted].pairs, static_cast<int>(total));
    }
    // The rules change every turning pair: the turn is avoided at a cost.
    int dearer = 0;
    for (const std::string& id : turning) {
        SCOPED_TRACE("pair " + id);
        const SRoute& free = routed[0].at(id);
        const SRoute& ruled = routed[1].at(id);
        EXPECT_TRUE(Takes(free.steps, t.steps));
        EXPECT_FALSE(Takes(ruled.steps, t.steps)) << "a prohibited turn is taken";
        dearer += ruled.cost < 0 || ruled.cost > free.cost * (1 + 1e-6);
    }
    EXPECT_EQ(dearer, static_cast<int>(turning.size()));
    std::printf("berlin_adlershof: 1000 seeded and %zu turning pairs; pgr_dijkstra: %d decided by the measures; "
                "pgr_trsp: %d decided by the measures, %d turning back on a street\n",
                turning.size(), outcome[0].measureTies, outcome[1].measureTies, outcome[1].turnedBack);
}
