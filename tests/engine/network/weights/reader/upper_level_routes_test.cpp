// Routes of the test router on the upper levels of a three-level network,
// compared with the independent router (networkx) over the subgraph of the
// level's road classes: seeded pairs between junctions of the level, costs
// within 1e-6 relative and the network's length resolution, and no path
// on one side exactly where there is none on the other.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shapefil.h"
#include "tests/engine/network/LevelStreets.h"
#include "tests/engine/network/RoutableNetwork.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kOracle = std::string(QUILLON_TEST_DATA_DIR) + "/../engine/network/oracle/route_oracle.py";
const std::string kNetroute = std::string(QUILLON_TEST_HELPER_DIR) + "/netroute";

using namespace leveltest;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

int RunCommand(const std::string& command) {
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

}  // namespace

// Level 3 is selected from level 2's edges by the street record of each
// one's first piece, so level 2 merges no chain across a change of the
// field that level 3's filter reads (its "Generalizer"): then each level is
// the subgraph of its classes.
TEST(UpperLevelRoutes, RouteLikeTheSubgraphOfTheirClasses) {
    struct SLevel {
        const char16_t* filter;
        std::set<std::string> values;
    };
    struct SCase {
        const char* layer;
        const char* name;
        const char* field;
        const char16_t* generalizer2;
        SLevel level2, level3;
    } cases[] = {
        {"ontario_roads/roads", "roads", "rclass", u"'rclass' == \"rclass\"", {u"rclass <= \"2\"", {"1", "2"}},
         {u"rclass = \"1\"", {"1"}}},
        {"berlin_adlershof/streets",
         "streets",
         "type",
         u"'type' == \"type\"",
         {u"type = \"highway.primary\" OR type = \"highway.secondary\" OR type = \"highway.tertiary\"",
          {"highway.primary", "highway.secondary", "highway.tertiary"}},
         {u"type = \"highway.primary\" OR type = \"highway.secondary\"", {"highway.primary", "highway.secondary"}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.layer);
        testsupport::TempDir dir("upperroutes");
        routetest::SRoutableOptions o;
        o.params = {{u"Main", u"NumLevels", u"3"}, {u"Level2", u"Filter", c.level2.filter},
                    {u"Level2", u"Generalizer", c.generalizer2}, {u"Level3", u"Filter", c.level3.filter}};
        o.levelFilters = {c.level2.filter, c.level3.filter};
        const std::u16string rs = routetest::BuildRoutableNetwork(dir.Path(), c.layer, c.name, o);
        ASSERT_FALSE(rs.empty());
        const std::string stem = routetest::StreetsSource(c.layer);
        for (int level : {2, 3}) {
            SCOPED_TRACE(level);
            const SLevel& l = level == 2 ? c.level2 : c.level3;
            const std::string sub = dir.File("sub" + std::to_string(level));
            std::vector<Point> subEnds;
            WriteSubgraph(stem, c.field, l.values, sub, &subEnds);
            const std::string edges = dir.File("level" + std::to_string(level));
            const auto ends =
                WriteLevelStreets(dir.File(std::string(c.name) + std::to_string(level) + ".kvr"), edges);
            ASSERT_GT(ends.size(), 10u);
            // Seeded pairs between junctions of the level.
            std::vector<Point> junctions;
            for (const auto& [a, b] : ends) junctions.push_back(a), junctions.push_back(b);
            std::mt19937 rng(49 + static_cast<unsigned>(level));
            std::uniform_int_distribution<std::size_t> pick(0, junctions.size() - 1);
            // The table's points lie on the build's grid: the oracle's
            // junction is the street end nearest to each.
            auto nearest = [&](const Point& p) {
                Point best = subEnds.front();
                double d = INFINITY;
                for (const Point& q : subEnds) {
                    const double e = std::hypot(q[0] - p[0], q[1] - p[1]);
                    if (e < d) d = e, best = q;
                }
                EXPECT_LT(d, 1e-3 * std::max(1.0, std::fabs(p[0]) + std::fabs(p[1])) * 1e-3) << p[0] << " " << p[1];
                return best;
            };
            std::vector<std::pair<Point, Point>> pairs, sourcePairs;
            for (int i = 0; i < 300; ++i) {
                pairs.push_back({junctions[pick(rng)], junctions[pick(rng)]});
                sourcePairs.push_back({nearest(pairs.back().first), nearest(pairs.back().second)});
            }
            const std::string pairsPath = dir.File("pairs" + std::to_string(level) + ".csv");
            const std::string sourcePairsPath = dir.File("source_pairs" + std::to_string(level) + ".csv");
            WritePairs(pairsPath, pairs);
            WritePairs(sourcePairsPath, sourcePairs);

            const std::string theirsPath = dir.File("oracle" + std::to_string(level) + ".csv");
            const int rc = RunCommand("/usr/bin/python3 " + Quote(kOracle) + " " + Quote(sub + ".shp") +
                                      " --weight length --oneway-field oneway --pairs " + Quote(sourcePairsPath) +
                                      " --out " + Quote(theirsPath));
            if (rc == 77) GTEST_SKIP() << "networkx is not installed";
            ASSERT_EQ(rc, 0);
            const std::string oursPath = dir.File("ours" + std::to_string(level) + ".csv");
            ASSERT_EQ(RunCommand(Quote(kNetroute) + " " + Quote(win32::HostPath(rs)) + " --level " +
                                 std::to_string(level) + " --streets " + Quote(edges + ".shp") + " --pairs " +
                                 Quote(pairsPath) + " > " + Quote(oursPath)),
                      0);
            const auto theirs = ReadCosts(theirsPath), ours = ReadCosts(oursPath);
            ASSERT_EQ(ours.size(), pairs.size());
            ASSERT_EQ(theirs.size(), pairs.size());
            int routed = 0;
            double worst = 0;
            for (const auto& [id, route] : theirs) {
                const double cost = route.first;
                const auto [mine, edgeCount] = ours.at(id);
                const int edges = std::max(edgeCount, route.second);
                if (cost < 0) {
                    EXPECT_EQ(mine, -1) << "pair " << id;
                    continue;
                }
                routed += cost > 0;
                EXPECT_NEAR(mine, cost, 1e-6 * std::max(1.0, cost) + kPerEdge * edges) << "pair " << id;
                worst = std::max(worst, std::fabs(mine - cost) / std::max(1.0, cost));
            }
            std::printf("%s level %d: %d routed pairs, worst relative difference %.2g\n", c.layer, level, routed, worst);
            EXPECT_GT(routed, 100) << "most pairs have a route";
        }
    }
}
