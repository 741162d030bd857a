// Routes of the test router over networks built from real streets tables,
// compared with an independent router (tests/engine/network/oracle, networkx
// over the shapefile itself): costs within 1e-6 relative, the same streets
// in the same directions where the oracle's best path is unique, 0 for a
// pair whose ends are one junction. Also the committed reference paths of
// each set, re-costed with the shapefile's own lengths.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shapefil.h"
#include "tests/engine/network/RoutableNetwork.h"
#include "tests/engine/network/build/SmallTable.h"
#include "tests/engine/network/RouteFiles.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kOracle =
    std::string(QUILLON_TEST_DATA_DIR) + "/../engine/network/oracle/route_oracle.py";
const std::string kNetroute = std::string(QUILLON_TEST_HELPER_DIR) + "/netroute";

using namespace routefiles;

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

// The comparison rule, with the network's own edge values ("mine", in the
// router's units: scale times the oracle's) beside the oracle's ("theirs"),
// and the router's turn costs (--turn-costs; the oracle's are its cost less
// its arcs):
// - every step of our path is an arc of the oracle's graph (no one-way
//   street driven the wrong way, no closed street);
// - our cost is our path's own values and turns, and no more than the
//   oracle's path costs in our values (we find our optimum);
// - our path in the oracle's values costs the oracle's best within 1e-6
//   relative, or more only by the two measures' difference on the two
//   paths (a near tie that the network's own lengths decide otherwise);
// - where it costs the oracle's best and the oracle's path is unique, it
//   is that path, with the same turn costs.
SCompared Compare(const std::map<std::string, SRoute>& ours, const std::map<std::string, SRoute>& oracle,
                  const std::map<std::string, double>& mine, const std::map<std::string, double>& theirs,
                  double scale = 1) {
    EXPECT_EQ(ours.size(), oracle.size());
    std::map<std::string, double> scaled;
    for (const auto& [arc, v] : mine) scaled[arc] = v / scale;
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
        const double cost = got.cost / scale, turns = got.turns / scale;
        double inTheirs = 0, inMine = 0, theirsInMine = 0, theirArcs = 0, difference = 0;
        if (!Recost(got.edges, theirs, &inTheirs, &difference, &scaled) || !Recost(got.edges, scaled, &inMine, nullptr) ||
            !Recost(want.edges, scaled, &theirsInMine, &difference, &theirs) ||
            !Recost(want.edges, theirs, &theirArcs, nullptr)) {
            ADD_FAILURE() << got.edges << " or " << want.edges << " leaves the other's graph";
            continue;
        }
        const double theirTurns = want.cost - theirArcs;
        EXPECT_NEAR(cost, inMine + turns, 1e-6 * std::max(1.0, cost));
        EXPECT_LE(cost, theirsInMine + theirTurns + tolerance);
        c.worstMeasure = std::max(c.worstMeasure, difference / want.cost);
        if (std::fabs(inTheirs + turns - want.cost) <= tolerance) {
            if (want.unique) {
                EXPECT_EQ(got.edges, want.edges);
                EXPECT_NEAR(turns, theirTurns, tolerance);
            }
        } else {
            EXPECT_GT(inTheirs + turns, want.cost);
            EXPECT_LE(inTheirs + turns - want.cost, difference + tolerance) << got.edges << " against " << want.edges;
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

// Seeded junction pairs of each set by the network's stored length (whole
// metres, read in miles), one-way streets honoured: every arc's length and
// the router's costs and paths equal the oracle's.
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
        const std::u16string rs = routetest::BuildRoutableNetwork(dir.Path(), s.layer, s.name, o);
        ASSERT_FALSE(rs.empty());
        const std::string shp = routetest::StreetsSource(s.layer) + ".shp";
        const std::string pairs = dir.File("pairs.csv");
        const int n = std::string(s.layer).rfind("berlin", 0) == 0 ? 1000 : 200;
        if (!RunOracle(shp, "--weight stored-length --oneway-field oneway --seed-pairs " + std::to_string(n) +
                                " --seed 49 --out-pairs " + Quote(pairs) + " --dump-edges " + Quote(dir.File("arcs.csv")),
                       dir.File("oracle.csv")))
            GTEST_SKIP() << "networkx is not installed";
        const auto oracle = ReadRoutes(dir.File("oracle.csv"));
        const auto ours = RunNetroute(rs, shp, pairs, dir.File("ours.csv"), "--dump-edges " + Quote(dir.File("mine.csv")));
        const auto mine = ReadArcs(dir.File("mine.csv")), theirs = ReadArcs(dir.File("arcs.csv"));
        const int boundary = CheckStoredLengths(mine, theirs);
        const SCompared c = Compare(ours, oracle, mine, theirs);
        EXPECT_EQ(c.pairs, n);
        std::printf("%s: %d pairs, %d decided by a length at a half metre (%d such arcs; paths differing by at most "
                    "%.2g relative)\n",
                    s.layer, c.pairs, c.measureTies, boundary, c.worstMeasure);
    }
}

namespace {

struct SStreet {
    int record = 0, fnode = 0, tnode = 0, oneway = 3;
    std::array<double, 2> first{}, last{};
    double lengthM = 0;
};

// The streets of a layer by id, and each node's point (fnode/tnode are the
// end vertices).
struct SLayer {
    std::map<int, SStreet> streets;  // by "id"
    std::vector<SStreet> records;
    std::map<int, std::array<double, 2>> nodes;
};

SLayer ReadLayer(const std::string& layer) {
    SLayer l;
    const std::string stem = routetest::StreetsSource(layer);
    SHPHandle shp = SHPOpen((stem + ".shp").c_str(), "rb");
    DBFHandle dbf = DBFOpen((stem + ".dbf").c_str(), "rb");
    EXPECT_TRUE(shp && dbf) << stem;
    if (!shp || !dbf) return l;
    const int id = DBFGetFieldIndex(dbf, "id"), fnode = DBFGetFieldIndex(dbf, "fnode"),
              tnode = DBFGetFieldIndex(dbf, "tnode"), oneway = DBFGetFieldIndex(dbf, "oneway"),
              len = DBFGetFieldIndex(dbf, "len_m");
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
        SStreet s;
        s.record = r;
        s.fnode = DBFReadIntegerAttribute(dbf, r, fnode);
        s.tnode = DBFReadIntegerAttribute(dbf, r, tnode);
        s.oneway = oneway >= 0 ? DBFReadIntegerAttribute(dbf, r, oneway) : 3;
        s.lengthM = DBFReadDoubleAttribute(dbf, r, len);
        SHPObject* o = SHPReadObject(shp, r);
        s.first = {o->padfX[0], o->padfY[0]};
        s.last = {o->padfX[o->nVertices - 1], o->padfY[o->nVertices - 1]};
        SHPDestroyObject(o);
        l.nodes[s.fnode] = s.first;
        l.nodes[s.tnode] = s.last;
        l.records.push_back(s);
        if (id >= 0) l.streets[DBFReadIntegerAttribute(dbf, r, id)] = s;
    }
    SHPClose(shp);
    DBFClose(dbf);
    return l;
}

void WritePairs(const std::string& path, const std::vector<std::array<std::array<double, 2>, 2>>& pairs) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    std::fprintf(f, "id,from_x,from_y,to_x,to_y\n");
    for (std::size_t i = 0; i < pairs.size(); ++i)
        std::fprintf(f, "%zu,%.17g,%.17g,%.17g,%.17g\n", i + 1, pairs[i][0][0], pairs[i][0][1], pairs[i][1][0],
                     pairs[i][1][1]);
    std::fclose(f);
}

}  // namespace

// Berlin-Adlershof's prohibited turns in force: for every turn between two
// streets, the route from the first street's far end to the second's far
// end agrees with the oracle that removes the turn, and where the turn
// would be the oracle's best route without it, the route avoids it. The
// seeded pairs agree with the oracle that removes every prohibited turn.
TEST(Netroute, BerlinProhibitedTurnsAreHonoured) {
    const std::string layer = "berlin_adlershof/streets";
    const std::string turns = routetest::StreetsSource("berlin_adlershof/prohibited_turns") + ".dbf";
    testsupport::TempDir dir("netrouteturns");
    routetest::SRoutableOptions o;
    o.prohibitedTurns = turns;
    const std::u16string rs = routetest::BuildRoutableNetwork(dir.Path(), layer, "streets", o);
    ASSERT_FALSE(rs.empty());
    const std::string shp = routetest::StreetsSource(layer) + ".shp";
    const SLayer l = ReadLayer(layer);
    std::vector<std::array<std::array<double, 2>, 2>> across;
    std::vector<std::string> direct;  // the turn's two steps
    DBFHandle dbf = DBFOpen(turns.c_str(), "rb");
    ASSERT_TRUE(dbf);
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
        const SStreet& a = l.streets.at(DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "from_seg")));
        const SStreet& b = l.streets.at(DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "to_seg")));
        const int node = DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "node"));
        if (a.record == b.record) continue;  // a U-turn on one street
        across.push_back({a.tnode == node ? a.first : a.last, b.fnode == node ? b.last : b.first});
        direct.push_back(std::to_string(a.record) + (a.tnode == node ? "+" : "-") + " " + std::to_string(b.record) +
                         (b.fnode == node ? "+" : "-"));
    }
    DBFClose(dbf);
    ASSERT_EQ(across.size(), 8u);
    const std::string pairs = dir.File("across.csv");
    WritePairs(pairs, across);
    if (!RunOracle(shp, "--weight stored-length --oneway-field oneway --prohibited " + Quote(turns) + " --pairs " +
                            Quote(pairs) + " --dump-edges " + Quote(dir.File("arcs.csv")),
                   dir.File("oracle.csv")))
        GTEST_SKIP() << "networkx is not installed";
    ASSERT_TRUE(RunOracle(shp, "--weight stored-length --oneway-field oneway --pairs " + Quote(pairs),
                          dir.File("free.csv")));
    const auto oracle = ReadRoutes(dir.File("oracle.csv")), free = ReadRoutes(dir.File("free.csv"));
    const auto ours = RunNetroute(rs, shp, pairs, dir.File("ours.csv"), "--dump-edges " + Quote(dir.File("mine.csv")));
    const auto mine = ReadArcs(dir.File("mine.csv")), theirs = ReadArcs(dir.File("arcs.csv"));
    EXPECT_EQ(Compare(ours, oracle, mine, theirs).pairs, 8);
    int avoided = 0;
    for (std::size_t i = 0; i < direct.size(); ++i) {
        const std::string id = std::to_string(i + 1);
        EXPECT_EQ(ours.at(id).edges.find(direct[i]), std::string::npos) << "turn " << direct[i] << " taken";
        if (free.at(id).edges == direct[i]) ++avoided;
    }
    std::printf("%d of 8 prohibited turns are the best route without their prohibition\n", avoided);
    EXPECT_GT(avoided, 0);

    // Seeded pairs with every prohibited turn removed from the oracle's graph.
    const std::string seeded = dir.File("seeded.csv");
    ASSERT_TRUE(RunOracle(shp, "--weight stored-length --oneway-field oneway --prohibited " + Quote(turns) +
                                   " --seed-pairs 1000 --seed 49 --out-pairs " + Quote(seeded),
                          dir.File("oracle1000.csv")));
    const SCompared c = Compare(RunNetroute(rs, shp, seeded, dir.File("ours1000.csv")),
                                ReadRoutes(dir.File("oracle1000.csv")), mine, theirs);
    EXPECT_EQ(c.pairs, 1000);
}

// Each set: the network's directed edges are exactly the streets' one-way
// codes; every one-way street routed from each end to the other agrees with
// the oracle; each committed reference path is matched by a connected walk
// whose length by the shapefile's len_m is within the two length measures'
// difference of the reference; and neither a small block cache nor releasing
// the caches before every query changes an answer.
TEST(Netroute, OneWaysReferencePathsAndCaches) {
    struct Case {
        const char* set;
        const char* layer;
        const char* name;
        double tolerance;  // of the reference lengths
    } cases[] = {
        {"kirchberg", "kirchberg/streets", "streets", 0.005},
        {"west_oakland", "west_oakland/streets", "streets", 0.005},
        {"berlin_adlershof", "berlin_adlershof/streets", "streets", 0.005},
        // Measured in the projection plane: len_m / len_plan is 0.981-0.991.
        {"ontario_roads", "ontario_roads/roads", "roads", 0.011},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        testsupport::TempDir dir("netrouteref");
        const std::u16string rs = routetest::BuildRoutableNetwork(dir.Path(), c.layer, c.name);
        ASSERT_FALSE(rs.empty());
        const std::string shp = routetest::StreetsSource(c.layer) + ".shp";
        const SLayer l = ReadLayer(c.layer);

        // One-way streets from each end to the other.
        std::vector<std::array<std::array<double, 2>, 2>> oneWays;
        int codes[4] = {};
        for (const SStreet& s : l.records) {
            ++codes[s.oneway & 3];
            if (s.oneway != 1 && s.oneway != 2) continue;
            oneWays.push_back({s.first, s.last});
            oneWays.push_back({s.last, s.first});
        }
        std::printf("%s: one-way codes 0/1/2/3: %d %d %d %d\n", c.set, codes[0], codes[1], codes[2], codes[3]);
        const std::string pairs = dir.File("oneways.csv");
        WritePairs(pairs, oneWays.empty() ? std::vector<std::array<std::array<double, 2>, 2>>{{l.records[0].first,
                                                                                               l.records[0].last}}
                                          : oneWays);
        if (!RunOracle(shp, "--weight stored-length --oneway-field oneway --pairs " + Quote(pairs) + " --dump-edges " +
                                Quote(dir.File("arcs.csv")),
                       dir.File("oracle.csv")))
            GTEST_SKIP() << "networkx is not installed";
        const auto ours =
            RunNetroute(rs, shp, pairs, dir.File("ours.csv"), "--dump-edges " + Quote(dir.File("mine.csv")));
        const auto mine = ReadArcs(dir.File("mine.csv")), theirs = ReadArcs(dir.File("arcs.csv"));
        Compare(ours, ReadRoutes(dir.File("oracle.csv")), mine, theirs);
        for (const SStreet& s : l.records) {
            const std::string r = std::to_string(s.record);
            EXPECT_EQ(mine.count(r + "+"), (s.oneway & 1) ? 1u : 0u) << "street " << r << " code " << s.oneway;
            EXPECT_EQ(mine.count(r + "-"), (s.oneway & 2) ? 1u : 0u) << "street " << r << " code " << s.oneway;
        }

        // The reference paths.
        std::ifstream in(std::string(QUILLON_TEST_DATA_DIR) + "/streets/" + c.set + "/ref_paths.csv");
        std::string line;
        std::getline(in, line);
        ASSERT_EQ(line, "from_node,to_node,length_m,time_s");
        std::vector<std::array<std::array<double, 2>, 2>> refs;
        std::vector<double> lengths;
        while (std::getline(in, line)) {
            const std::vector<std::string> f = Split(line, ',');
            ASSERT_EQ(f.size(), 4u);
            refs.push_back({l.nodes.at(std::stoi(f[0])), l.nodes.at(std::stoi(f[1]))});
            lengths.push_back(std::stod(f[2]));
        }
        ASSERT_EQ(refs.size(), 20u);
        const std::string refPairs = dir.File("refs.csv");
        WritePairs(refPairs, refs);
        const auto warm = RunNetroute(rs, shp, refPairs, dir.File("warm.csv"));
        double worst = 0;
        for (std::size_t i = 0; i < refs.size(); ++i) {
            SCOPED_TRACE("reference " + std::to_string(i + 1));
            const SRoute& r = warm.at(std::to_string(i + 1));
            std::array<double, 2> at = refs[i][0];
            double metres = 0;
            std::stringstream steps(r.edges);
            for (std::string e; steps >> e;) {
                const SStreet& s = l.records.at(static_cast<std::size_t>(std::stoi(e.substr(0, e.size() - 1))));
                const bool along = e.back() == '+';
                EXPECT_TRUE(s.oneway & (along ? 1 : 2)) << e;
                EXPECT_EQ(at, along ? s.first : s.last) << e;
                at = along ? s.last : s.first;
                metres += s.lengthM;
            }
            EXPECT_EQ(at, refs[i][1]);
            EXPECT_NEAR(metres, lengths[i], c.tolerance * lengths[i]);
            worst = std::max(worst, std::fabs(metres - lengths[i]) / lengths[i]);
        }
        std::printf("%s: reference paths within %.2g of their lengths\n", c.set, worst);

        // The same answers through a small cache and released caches, and
        // through one-entry tables kept between queries (blocks replaced
        // under the walks).
        RunNetroute(rs, shp, refPairs, dir.File("cold.csv"), "--cold --cache-size 100");
        RunNetroute(rs, shp, pairs, dir.File("ours-cold.csv"), "--cold --cache-size 1");
        RunNetroute(rs, shp, pairs, dir.File("ours-small.csv"), "--cache-size 1");
        EXPECT_EQ(dir.Read("cold.csv"), dir.Read("warm.csv"));
        EXPECT_EQ(dir.Read("ours-cold.csv"), dir.Read("ours.csv"));
        EXPECT_EQ(dir.Read("ours-small.csv"), dir.Read("ours.csv"));
    }
}

// By time with turn-angle times (the default weights: left 10, right 5,
// U-turn 15): the router against the oracle on the line graph whose turn
// kinds come from the geometry. Where the paths are one, their turn costs
// are equal, which holds the turn kinds to the shapes' bearings. The levels
// take their bearings from the source shapes, so the oracle's bearings are
// exact (the stored 5-degree azimuth codes would put a bearing within 2.5
// degrees of a sector edge one kind off).
TEST(Netroute, TimeWithTurnAngleTimes) {
    const SSet sets[] = {
        {"kirchberg/streets", "streets", true},
        {"west_oakland/streets", "streets", true},
        {"berlin_adlershof/streets", "streets", true},
        {"ontario_roads/roads", "roads", true},
    };
    int changedAll = 0;
    for (const SSet& s : sets) {
        SCOPED_TRACE(s.layer);
        testsupport::TempDir dir("netroutetime");
        routetest::SRoutableOptions o;
        o.params = {{u"SpeedClasses", u"SelectRadio", u"2"},
                    {u"SpeedClasses", u"SpeedClassField", u"kmh"},
                    {u"SpeedClasses", u"SpeedField", u"kmh"},
                    {u"SpeedClasses", u"SpeedTableSpeedFactor", u"1"},
                    {u"SpeedClasses", u"SpeedFactor", u"360000"},
                    {u"SpeedClasses", u"TimeFactor", u"1"}};
        const std::u16string rs = routetest::BuildRoutableNetwork(dir.Path(), s.layer, s.name, o);
        ASSERT_FALSE(rs.empty());
        const std::string shp = routetest::StreetsSource(s.layer) + ".shp";
        const std::string pairs = dir.File("pairs.csv");
        if (!RunOracle(shp, "--weight time --length-field length --speed-field kmh --oneway-field oneway "
                            "--seed-pairs 300 --seed 7 --out-pairs " + Quote(pairs) + " --dump-edges " +
                                Quote(dir.File("arcs.csv")),
                       dir.File("plain.csv")))
            GTEST_SKIP() << "networkx is not installed";
        const auto ours = RunNetroute(rs, shp, pairs, dir.File("ours.csv"),
                                      "--attribute Time --turn-costs --dump-edges " + Quote(dir.File("mine.csv")));
        const auto mine = ReadArcs(dir.File("mine.csv")), theirs = ReadArcs(dir.File("arcs.csv"));
        // The router's times are 1e5 times the oracle's (its length in
        // miles over the speed, over 3.6): the turn weights in its units.
        constexpr double kScale = 1e5;
        ASSERT_TRUE(RunOracle(shp, "--weight time --length-field length --speed-field kmh --oneway-field oneway "
                                   "--turn-times 0.0001,0.00005,0.00015 --pairs " + Quote(pairs),
                              dir.File("oracle.csv")));
        const SCompared c = Compare(ours, ReadRoutes(dir.File("oracle.csv")), mine, theirs, kScale);
        EXPECT_EQ(c.pairs, 300);
        // Turns matter: some paths pay them, and some differ from the
        // plain time's best.
        int turned = 0, changed = 0;
        const auto plain = ReadRoutes(dir.File("plain.csv"));
        for (const auto& [id, r] : ours) {
            turned += r.turns > 0;
            changed += plain.at(id).edges != r.edges;
        }
        std::printf("%s: %d pairs, %d with turn costs, %d off the plain best, %d decided by the measures\n", s.layer,
                    c.pairs, turned, changed, c.measureTies);
        EXPECT_GT(turned, 0);
        changedAll += changed;
    }
    EXPECT_GT(changedAll, 0);
}

// One-way time domains (synthetic ranges on real streets): a few
// berlin_adlershof one-way streets are closed daily from 07:00 for two
// hours ("[(h7){h2}]", value 0). The build writes the EID table and the
// edges' flags; the descriptor lists it as the one-way time domain. At 07:30
// the router agrees with the oracle without those streets, at 10:00 with
// the oracle over all streets, on each tagged street's own run and on
// seeded pairs.
TEST(Netroute, OneWayTimeDomainsCloseTheirStreetsInTheirHours) {
    const std::string layer = "berlin_adlershof/streets";
    const SLayer l = ReadLayer(layer);
    testsupport::TempDir dir("netroutetd");
    std::vector<int> tagged;  // records
    std::vector<std::string> links;
    for (const auto& [id, s] : l.streets) {
        if ((s.oneway != 1 && s.oneway != 2) || tagged.size() == 6 || s.record % 7 != 0) continue;
        tagged.push_back(s.record);
        links.push_back(std::to_string(id));
    }
    ASSERT_EQ(tagged.size(), 6u);
    buildtest::WriteTable(dir, "td",
                          {{"LINK", false, links},
                           {"SEQ", false, std::vector<std::string>(links.size(), "1")},
                           {"TD", true, std::vector<std::string>(links.size(), "[(h7){h2}]")},
                           {"OW", true, std::vector<std::string>(links.size(), "0")}});
    routetest::SRoutableOptions o;
    o.params = {{u"OneWaysTimeDomain", u"Table", dir.Win("td.kvo")},
                {u"OneWaysTimeDomain", u"FieldID", u"LINK"},
                {u"OneWaysTimeDomain", u"FieldSeqN", u"SEQ"},
                {u"OneWaysTimeDomain", u"FieldTimeDom", u"TD"},
                {u"OneWaysTimeDomain", u"FieldValue", u"OW"},
                {u"OneWaysTimeDomain", u"ID", u"id"},
                {u"OneWaysTimeDomain", u"Output", u"streets_owtd.kvr"}};
    const std::u16string rs = routetest::BuildRoutableNetwork(dir.Path(), layer, "streets", o);
    ASSERT_FALSE(rs.empty());
    ASSERT_TRUE(dir.Exists("streets_owtd.kvr"));
    {
        // The EID table as the descriptor writer lists a one-way time
        // domain whose output exists.
        std::string xml = dir.Read("streets.rs");
        const std::size_t end = xml.find("</net:Network>");
        ASSERT_NE(end, std::string::npos);
        xml.insert(end, "<net:TimeDomains><net:TimeDomain attribute=\"oneway\" elementtype=\"edge\" "
                        "href=\"streets_owtd.kvr\"/></net:TimeDomains>");
        std::ofstream(dir.File("streets.rs"), std::ios::binary) << xml;
    }

    // The streets without the tagged ones, for the oracle at 07:30.
    const std::string source = routetest::StreetsSource(layer);
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
        std::filesystem::copy_file(source + ext, dir.File(std::string("closed") + ext));
    DBFHandle dbf = DBFOpen(dir.File("closed.dbf").c_str(), "r+b");
    ASSERT_TRUE(dbf);
    for (int r : tagged) DBFWriteIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "oneway"), 0);
    DBFClose(dbf);

    std::vector<std::array<std::array<double, 2>, 2>> runs;
    for (int r : tagged) {
        const SStreet& s = l.records.at(static_cast<std::size_t>(r));
        runs.push_back(s.oneway == 1 ? std::array<std::array<double, 2>, 2>{s.first, s.last}
                                     : std::array<std::array<double, 2>, 2>{s.last, s.first});
    }
    const std::string runPairs = dir.File("runs.csv"), seeded = dir.File("seeded.csv");
    WritePairs(runPairs, runs);
    const std::string shp = source + ".shp", closed = dir.File("closed.shp");
    const std::string common = "--weight stored-length --oneway-field oneway ";
    if (!RunOracle(shp, common + "--seed-pairs 300 --seed 50 --out-pairs " + Quote(seeded) + " --dump-edges " +
                            Quote(dir.File("arcs.csv")),
                   dir.File("open-seeded.csv")))
        GTEST_SKIP() << "networkx is not installed";
    ASSERT_TRUE(RunOracle(shp, common + "--pairs " + Quote(runPairs), dir.File("open-runs.csv")));
    ASSERT_TRUE(RunOracle(closed, common + "--pairs " + Quote(runPairs) + " --dump-edges " +
                                      Quote(dir.File("closed-arcs.csv")),
                          dir.File("closed-runs.csv")));
    ASSERT_TRUE(RunOracle(closed, common + "--pairs " + Quote(seeded), dir.File("closed-seeded.csv")));
    const auto open = ReadArcs(dir.File("arcs.csv")), shut = ReadArcs(dir.File("closed-arcs.csv"));
    int detours = 0;
    for (const char* at : {"2026-12-28T07:30:00", "2026-12-28T10:00:00"}) {
        SCOPED_TRACE(at);
        const bool rush = std::string(at).find("T07") != std::string::npos;
        const std::string extra = std::string("--at ") + at + " --dump-edges " + Quote(dir.File("mine.csv"));
        const auto ours = RunNetroute(rs, shp, runPairs, dir.File("ours-runs.csv"), extra);
        const auto oursSeeded = RunNetroute(rs, shp, seeded, dir.File("ours-seeded.csv"), extra);
        const auto arcs = ReadArcs(dir.File("mine.csv"));
        const auto& theirs = rush ? shut : open;
        const auto runsWant = ReadRoutes(dir.File(rush ? "closed-runs.csv" : "open-runs.csv"));
        EXPECT_EQ(Compare(ours, runsWant, arcs, theirs).pairs, 6);
        EXPECT_EQ(Compare(oursSeeded, ReadRoutes(dir.File(rush ? "closed-seeded.csv" : "open-seeded.csv")), arcs, theirs)
                      .pairs,
                  300);
        for (std::size_t i = 0; i < tagged.size(); ++i) {
            const SRoute& r = ours.at(std::to_string(i + 1));
            const std::string step = std::to_string(tagged[i]) + (l.records[static_cast<std::size_t>(tagged[i])].oneway == 1 ? "+" : "-");
            const bool takes = (" " + r.edges + " ").find(" " + step + " ") != std::string::npos;
            if (!rush) continue;
            EXPECT_FALSE(takes) << r.edges;
            if (r.cost != -1) ++detours;
        }
    }
    std::printf("%d of 6 closed streets have a detour at 07:30\n", detours);
}
