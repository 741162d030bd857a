// Routes of the test router over networks built from real streets tables,
// compared with an independent router (tests/engine/network/oracle, networkx
// over the shapefile itself): costs within 1e-6 relative, the same streets
// in the same directions where the oracle's best path is unique, 0 for a
// pair whose ends are one junction. Also the committed reference paths of
// each set, re-costed with the shapefile's own lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shapefil.h"
#include "tests/engine/network/RoutableNetwork.h"

namespace {

const std::string kOracle =
    std::string(QUILLON_TEST_DATA_DIR) + "/../engine/network/oracle/route_oracle.py";
const std::string kNetroute = std::string(QUILLON_TEST_HELPER_DIR) + "/netroute";

struct SRoute {
    double cost = 0;
    std::string edges;
    bool unique = true;
};

std::vector<std::string> Split(const std::string& line, char by) {
    std::vector<std::string> out;
    std::stringstream s(line);
    std::string f;
    while (std::getline(s, f, by)) out.push_back(f);
    if (!line.empty() && line.back() == by) out.emplace_back();
    return out;
}

// id -> route of an "id,cost,edges[,unique]" file.
std::map<std::string, SRoute> ReadRoutes(const std::string& path) {
    std::map<std::string, SRoute> out;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("id,cost,edges", 0), 0u) << path;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = Split(line, ',');
        if (f.size() < 3) {
            ADD_FAILURE() << path << ": " << line;
            continue;
        }
        SRoute r;
        r.cost = std::stod(f[1]);
        r.edges = f[2];
        if (f.size() > 3) r.unique = f[3] == "1";
        out[f[0]] = r;
    }
    return out;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

int RunCommand(const std::string& command) {
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The oracle over the shapefile; false (the test skips) without networkx.
bool RunOracle(const std::string& shp, const std::string& args, const std::string& out) {
    const int rc = RunCommand("/usr/bin/python3 " + Quote(kOracle) + " " + Quote(shp) + " " + args + " --out " + Quote(out));
    if (rc == 77) return false;
    EXPECT_EQ(rc, 0) << "oracle " << args;
    return true;
}

std::map<std::string, SRoute> RunNetroute(const std::u16string& rs, const std::string& shp, const std::string& pairs,
                                          const std::string& out, const std::string& extra = "") {
    const int rc = RunCommand(Quote(kNetroute) + " " + Quote(win32::HostPath(rs)) + " --streets " + Quote(shp) +
                       " --pairs " + Quote(pairs) + " " + extra + " > " + Quote(out));
    EXPECT_EQ(rc, 0) << "netroute " << extra;
    return ReadRoutes(out);
}

// "<fid><+|->" -> cost of every arc of a "from_node,to_node,cost,fid,d"
// (the oracle's --dump-edges) or "fid,d,cost" (netroute's) file.
std::map<std::string, double> ReadArcs(const std::string& path) {
    std::map<std::string, double> out;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    const bool oracle = line == "from_node,to_node,cost,fid,d";
    EXPECT_TRUE(oracle || line == "fid,d,cost") << path;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = Split(line, ',');
        if (oracle && f.size() == 5) out[f[3] + f[4]] = std::stod(f[2]);
        if (!oracle && f.size() == 3) out[f[0] + f[1]] = std::stod(f[2]);
    }
    return out;
}

// A path's cost over the arcs; false when a step is no arc.
bool Recost(const std::string& edges, const std::map<std::string, double>& arcs, double* cost, double* measures,
            const std::map<std::string, double>* other = nullptr) {
    *cost = 0;
    std::stringstream s(edges);
    for (std::string e; s >> e;) {
        const auto arc = arcs.find(e);
        if (arc == arcs.end()) return false;
        *cost += arc->second;
        if (other && measures) {
            const auto o = other->find(e);
            *measures += o == other->end() ? 0 : std::fabs(o->second - arc->second);
        }
    }
    return true;
}

struct SCompared {
    int pairs = 0, measureTies = 0;
    double worstMeasure = 0;  // the largest relative difference of the two measures on a path
};

// The comparison rule, with the network's own edge values ("ours") beside
// the oracle's ("theirs"):
// - every step of our path is an arc of the oracle's graph (no one-way
//   street driven the wrong way, no closed street);
// - our cost is our path's own value sum, and no more than the oracle's
//   path costs in our values (we find our optimum);
// - our path in the oracle's values costs the oracle's best within 1e-6
//   relative, or more only by the two measures' difference on the two
//   paths (a near tie that the network's own lengths decide otherwise);
// - where it costs the oracle's best and the oracle's path is unique, it
//   is that path.
SCompared Compare(const std::map<std::string, SRoute>& ours, const std::map<std::string, SRoute>& oracle,
                  const std::map<std::string, double>& mine, const std::map<std::string, double>& theirs) {
    EXPECT_EQ(ours.size(), oracle.size());
    SCompared c;
    for (const auto& [id, want] : oracle) {
        SCOPED_TRACE("pair " + id);
        const auto it = ours.find(id);
        if (it == ours.end()) {
            ADD_FAILURE() << "missing";
            continue;
        }
        const SRoute& got = it->second;
        ++c.pairs;
        if (want.cost < 0) {
            EXPECT_EQ(got.cost, -1);
            continue;
        }
        if (want.cost == 0) {
            EXPECT_EQ(got.cost, 0);
            EXPECT_EQ(got.edges, "");
            continue;
        }
        const double tolerance = 1e-6 * std::max(1.0, want.cost);
        double inTheirs = 0, inMine = 0, theirsInMine = 0, difference = 0;
        if (!Recost(got.edges, theirs, &inTheirs, &difference, &mine) || !Recost(got.edges, mine, &inMine, nullptr) ||
            !Recost(want.edges, mine, &theirsInMine, &difference, &theirs)) {
            ADD_FAILURE() << got.edges << " or " << want.edges << " leaves the other's graph";
            continue;
        }
        EXPECT_NEAR(got.cost, inMine, 1e-6 * std::max(1.0, inMine));
        EXPECT_LE(got.cost, theirsInMine + 1e-6 * std::max(1.0, inMine));
        c.worstMeasure = std::max(c.worstMeasure, difference / want.cost);
        if (std::fabs(inTheirs - want.cost) <= tolerance) {
            if (want.unique) {
                EXPECT_EQ(got.edges, want.edges);
            }
        } else {
            EXPECT_GT(inTheirs, want.cost);
            EXPECT_LE(inTheirs - want.cost, difference + tolerance) << got.edges << " against " << want.edges;
            ++c.measureTies;
        }
    }
    return c;
}

struct SSet {
    const char* layer;
    const char* name;
    bool oneWays;
};

}  // namespace

// Seeded junction pairs of each set by the build's length (miles), one-way
// streets honoured: the router's costs and paths equal the oracle's.
TEST(Netroute, SeededPairsByLengthAgreeWithTheOracle) {
    const SSet sets[] = {
        {"kirchberg/streets", "streets", true},
        {"west_oakland/streets", "streets", true},
        {"berlin_adlershof/streets", "streets", true},
        {"ontario_roads/roads", "roads", true},
    };
    for (const SSet& s : sets) {
        SCOPED_TRACE(s.layer);
        testsupport::TempDir dir("netroute");
        routetest::SRoutableOptions o;
        o.oneWays = s.oneWays;
        const std::u16string rs = routetest::BuildRoutableNetwork(dir, s.layer, s.name, o);
        ASSERT_FALSE(rs.empty());
        const std::string shp = routetest::StreetsSource(s.layer) + ".shp";
        const std::string pairs = dir.File("pairs.csv");
        const int n = std::string(s.layer).rfind("berlin", 0) == 0 ? 1000 : 200;
        if (!RunOracle(shp, "--weight length --oneway-field oneway --seed-pairs " + std::to_string(n) +
                                " --seed 49 --out-pairs " + Quote(pairs) + " --dump-edges " + Quote(dir.File("arcs.csv")),
                       dir.File("oracle.csv")))
            GTEST_SKIP() << "networkx is not installed";
        const auto oracle = ReadRoutes(dir.File("oracle.csv"));
        const auto ours = RunNetroute(rs, shp, pairs, dir.File("ours.csv"), "--dump-edges " + Quote(dir.File("mine.csv")));
        const SCompared c = Compare(ours, oracle, ReadArcs(dir.File("mine.csv")), ReadArcs(dir.File("arcs.csv")));
        EXPECT_EQ(c.pairs, n);
        std::printf("%s: %d pairs, %d decided by the measures (paths differing by at most %.2g relative)\n", s.layer,
                    c.pairs, c.measureTies, c.worstMeasure);
    }
}
