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

#include "extractor/kvowriter/TableReadBack.h"
#include "shapefil.h"
#include "tests/engine/network/RoutableNetwork.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kOracle = std::string(QUILLON_TEST_DATA_DIR) + "/../engine/network/oracle/route_oracle.py";
const std::string kNetroute = std::string(QUILLON_TEST_HELPER_DIR) + "/netroute";

using Point = std::array<double, 2>;

// The network's Length of an edge is its weight length (miles x 16093.3)
// in whole tens, rounded: every edge of either path may move a cost by half
// of that step, beside the 1e-6 relative of the comparison rule.
constexpr double kPerEdge = 0.5 * 10 / 16093.3 + 1e-9;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

int RunCommand(const std::string& command) {
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// id -> cost and number of edges of an "id,cost,edges..." file.
std::map<std::string, std::pair<double, int>> ReadCosts(const std::string& path) {
    std::map<std::string, std::pair<double, int>> out;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("id,cost,edges", 0), 0u) << path;
    while (std::getline(in, line)) {
        std::stringstream s(line);
        std::string id, cost, edges;
        std::getline(s, id, ',');
        std::getline(s, cost, ',');
        std::getline(s, edges, ',');
        std::stringstream e(edges);
        int n = 0;
        for (std::string step; e >> step;) ++n;
        out[id] = {std::stod(cost), n};
    }
    return out;
}

// The records of the streets shapefile whose `field` has one of `values`,
// as a shapefile of their lines with the one-way code and the projection;
// the end points of those records into *ends.
void WriteSubgraph(const std::string& stem, const std::string& field, const std::set<std::string>& values,
                   const std::string& out, std::vector<Point>* ends) {
    SHPHandle shp = SHPOpen((stem + ".shp").c_str(), "rb");
    DBFHandle dbf = DBFOpen((stem + ".dbf").c_str(), "rb");
    ASSERT_TRUE(shp && dbf) << stem;
    SHPHandle oshp = SHPCreate((out + ".shp").c_str(), SHPT_ARC);
    DBFHandle odbf = DBFCreate((out + ".dbf").c_str());
    ASSERT_TRUE(oshp && odbf) << out;
    DBFAddField(odbf, "oneway", FTInteger, 4, 0);
    const int f = DBFGetFieldIndex(dbf, field.c_str()), oneway = DBFGetFieldIndex(dbf, "oneway");
    ASSERT_GE(f, 0);
    ASSERT_GE(oneway, 0);
    int n = 0;
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
        std::string v = DBFReadStringAttribute(dbf, r, f);
        v.erase(v.find_last_not_of(' ') + 1);
        v.erase(0, v.find_first_not_of(' '));
        if (!values.count(v)) continue;
        SHPObject* o = SHPReadObject(shp, r);
        ends->push_back({o->padfX[0], o->padfY[0]});
        ends->push_back({o->padfX[o->nVertices - 1], o->padfY[o->nVertices - 1]});
        SHPObject* c = SHPCreateSimpleObject(SHPT_ARC, o->nVertices, o->padfX, o->padfY, nullptr);
        SHPWriteObject(oshp, -1, c);
        SHPDestroyObject(c);
        SHPDestroyObject(o);
        DBFWriteIntegerAttribute(odbf, n++, 0, DBFReadIntegerAttribute(dbf, r, oneway));
    }
    SHPClose(shp);
    DBFClose(dbf);
    SHPClose(oshp);
    DBFClose(odbf);
    std::filesystem::copy_file(stem + ".prj", out + ".prj", std::filesystem::copy_options::overwrite_existing);
}

// The level's geometry table as a shapefile of its edges (record = edge);
// the end points of the rows.
std::vector<std::pair<Point, Point>> WriteLevelStreets(const std::string& table, const std::string& out) {
    const shptable::ReadTableData t = shptable::ReadTable(table);
    const shptable::ReadField* shapes = nullptr;
    for (const auto& f : t.fields)
        if (!shapes && static_cast<int>(f.shapes.size()) == t.rows && f.shapeType == 3) shapes = &f;
    if (!shapes)
        for (const auto& f : t.fields)
            if (!shapes && static_cast<int>(f.shapes.size()) == t.rows) shapes = &f;
    std::vector<std::pair<Point, Point>> ends;
    EXPECT_TRUE(shapes) << table;
    if (!shapes) return ends;
    SHPHandle oshp = SHPCreate((out + ".shp").c_str(), SHPT_ARC);
    DBFHandle odbf = DBFCreate((out + ".dbf").c_str());
    DBFAddField(odbf, "row", FTInteger, 9, 0);
    for (int r = 0; r < t.rows; ++r) {
        const decore::shp_t& s = shapes->shapes[static_cast<std::size_t>(r)];
        const int n = static_cast<int>(s.GetPointCount());
        std::vector<double> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            double p[2];
            std::memcpy(p, s.GetPoint(i), 16);
            x[static_cast<std::size_t>(i)] = p[0];
            y[static_cast<std::size_t>(i)] = p[1];
        }
        SHPObject* c = SHPCreateSimpleObject(SHPT_ARC, n, x.data(), y.data(), nullptr);
        SHPWriteObject(oshp, -1, c);
        SHPDestroyObject(c);
        DBFWriteIntegerAttribute(odbf, r, 0, r);
        if (n >= 2) ends.push_back({{x[0], y[0]}, {x.back(), y.back()}});
    }
    SHPClose(oshp);
    DBFClose(odbf);
    return ends;
}

void WritePairs(const std::string& path, const std::vector<std::pair<Point, Point>>& pairs) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    std::fprintf(f, "id,from_x,from_y,to_x,to_y\n");
    for (std::size_t i = 0; i < pairs.size(); ++i)
        std::fprintf(f, "%zu,%.17g,%.17g,%.17g,%.17g\n", i + 1, pairs[i].first[0], pairs[i].first[1],
                     pairs[i].second[0], pairs[i].second[1]);
    std::fclose(f);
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
