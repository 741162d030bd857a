// The plain CSR Dijkstra of the route benchmark: small cases by hand,
// malformed edge dumps, and the networkx oracle's answers on Berlin-Adlershof
// over the very edges the oracle routed on.
#include "bench/engine/network/route/csr_dijkstra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

using routebench::CsrDijkstra;
using routebench::CsrGraph;
using routebench::DumpedEdge;

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    for (std::string f; std::getline(ss, f, ',');) out.push_back(f);
    // getline yields nothing after a final comma, so "7,3.5," would give two fields; this adds the
    // third as an empty string. An empty line still gives no fields.
    if (!line.empty() && line.back() == ',') out.emplace_back();
    return out;
}

// A file that can't be opened gives no rows instead of an error, so the caller has to check the
// row count before it indexes.
std::vector<std::vector<std::string>> ReadCsv(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line))
        if (!line.empty()) rows.push_back(Split(line));
    return rows;
}

TEST(CsrDijkstra, HandCases) {
    // 0 -> 1 twice (5 and 3), 1 -> 2, 2 -> 0, 3 -> 4 one way; 5 alone.
    const std::vector<DumpedEdge> edges = {
        {0, 1, 5.0, 10, true}, {0, 1, 3.0, 11, false}, {1, 2, 1.0, 12, true},
        {2, 0, 1.0, 13, true}, {3, 4, 2.5, 14, true},  {5, 5, 1.0, 15, true},
    };
    const CsrGraph g(edges);
    // The highest junction number in the edges is 5, hence six nodes; the loop at 5 counts as an
    // edge too.
    EXPECT_EQ(g.NodeCount(), 6u);
    EXPECT_EQ(g.EdgeCount(), edges.size());
    CsrDijkstra d(g);
    struct Case {
        std::uint32_t from, to;
        double cost;
        std::vector<std::uint32_t> path;
    };
    // Paths hold positions in `edges`, not fids: 0 -> 2 takes edge 1 (3.0) and edge 2 (1.0), so
    // 4.0 by {1, 2}. No route is -1 with an empty path, and a junction to itself is 0 with an
    // empty path. These costs add up exactly in binary, so they can be compared with ==.
    const Case cases[] = {
        {0, 2, 4.0, {1, 2}},  // the cheaper of the parallel edges
        {2, 1, 4.0, {3, 1}},  {1, 0, 2.0, {2, 3}}, {0, 0, 0.0, {}},
        {3, 4, 2.5, {4}},     {4, 3, -1.0, {}},    {0, 3, -1.0, {}}, {5, 0, -1.0, {}},
    };
    for (const Case& c : cases) {
        // The stale 99 makes the empty-path cases fail if Route leaves the caller's vector as it
        // was.
        std::vector<std::uint32_t> path = {99};
        EXPECT_EQ(d.Route(c.from, c.to, &path), c.cost) << c.from << " -> " << c.to;
        EXPECT_EQ(path, c.path) << c.from << " -> " << c.to;
    }
    // the state of one query does not leak into the next
    EXPECT_EQ(d.Route(0, 2), 4.0);
    EXPECT_EQ(d.Route(2, 1), 4.0);
    // Nodes run from 0 to 5, so 6 is the first bad number. It throws, while a valid but
    // unreachable node returns -1.
    EXPECT_THROW(d.Route(0, 6), std::out_of_range);
}

TEST(CsrDijkstra, MalformedDumpsNameFileAndLine) {
    testsupport::TempDir dir("csr-dump");
    const std::string head = "from_node,to_node,cost,fid,d\n";
    const std::pair<std::string, std::string> cases[] = {
        {"from,to,cost\n", "line 1: header"},
        {"", "line 1: no header"},
        {head + "0,1,2.5,0,+\n1,0,-1,0,-\n", "line 3: cost '-1'"},
        {head + "0,1,nan,0,+\n", "line 2: cost 'nan'"},
        {head + "0,1,2x,0,+\n", "line 2: cost '2x'"},
        {head + "0,1,2,0,*\n", "line 2: direction '*'"},
        {head + "0,1,2,0\n", "line 2: direction ''"},
        {head + "0,1,2,0,+,7\n", "line 2: more than 5 fields"},
        {head + "0,100,2,0,+\n", "line 2: junction number not below 100"},
        {head + "0,-1,2,0,+\n", "line 2: junction number"},
    };
    for (const auto& [text, want] : cases) {
        dir.Write("e.csv", text);
        try {
            // The 100 is the exclusive junction limit that the "not below 100" case runs into.
            routebench::ReadDumpedEdges(dir.File("e.csv"), 100);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::runtime_error& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(dir.File("e.csv")), std::string::npos) << msg;
            EXPECT_NE(msg.find(want), std::string::npos) << msg << " / " << want;
        }
    }
    EXPECT_THROW(routebench::ReadDumpedEdges(dir.File("missing.csv")), std::runtime_error);
}

TEST(CsrDijkstra, PairsFindTheirJunctionsByExactText) {
    testsupport::TempDir dir("csr-pairs");
    // The two x values are neighbouring doubles, so a lookup that rounded the coordinates could
    // merge the junctions.
    dir.Write("n.csv", "node,x,y\n0,13.5,52.25\n1,13.500000000000002,52.25\n");
    dir.Write("p.csv", "id,from_x,from_y,to_x,to_y\na,13.5,52.25,13.500000000000002,52.25\n");
    const auto pairs = routebench::ReadRoutePairs(dir.File("p.csv"), dir.File("n.csv"));
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].id, "a");
    EXPECT_EQ(pairs[0].from, 0u);
    EXPECT_EQ(pairs[0].to, 1u);
    // 13.50 equals 13.5 as a number but not as text, so it finds no junction.
    const std::pair<std::string, std::string> bad[] = {
        {"id,from_x,from_y,to_x,to_y\n1,13.50,52.25,13.5,52.25\n", "line 2: a point is no junction"},
        {"id,from_x,from_y,to_x,to_y\n1,13.5,52.25\n", "line 2: 5 fields expected"},
        {"id,x,y\n", "line 1: header"},
        {"id,from_x,from_y,to_x,to_y\n1,13.5,52.25,13.5,52.25\n2,13.5,52.25,13.5,52.25\n3,13.5,52.25,13.5,52.25\n",
         "line 4: more than 2 lines"},
    };
    for (const auto& [text, want] : bad) {
        dir.Write("p.csv", text);
        try {
            routebench::ReadRoutePairs(dir.File("p.csv"), dir.File("n.csv"), 2);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(dir.File("p.csv") + ": " + want), std::string::npos) << e.what();
        }
    }
}

// Runs the oracle on a real set and routes its pairs over its dumped edges.
void AgreeWithOracle(const std::string& shp, const std::string& weight) {
    // The skip and the ASSERTs return from this helper only, so a test should do nothing after
    // calling it.
    if (std::system(QUILLON_PYTHON3 " -c 'import networkx' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-networkx is needed (scripts/install-deps)";
    testsupport::TempDir dir("csr-oracle");
    // One oracle run writes the pairs, edges, nodes and answers, so both sides work on the same
    // graph and junction numbers.
    const std::string cmd = std::string(QUILLON_PYTHON3 " " QUILLON_ORACLE_DIR "/route_oracle.py '") + shp +
                            "' --weight " + weight + " --seed-pairs 400 --seed csr --out-pairs '" + dir.File("p.csv") +
                            "' --dump-edges '" + dir.File("e.csv") + "' --dump-nodes '" + dir.File("n.csv") +
                            "' --out '" + dir.File("o.csv") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    const std::vector<DumpedEdge> edges = routebench::ReadDumpedEdges(dir.File("e.csv"));
    const CsrGraph g(edges);
    CsrDijkstra d(g);
    const std::vector<routebench::RoutePair> pairs = routebench::ReadRoutePairs(dir.File("p.csv"), dir.File("n.csv"));
    const auto answers = ReadCsv(dir.File("o.csv"));
    ASSERT_EQ(pairs.size(), 400u);
    // Rows are matched by position below, so the counts must agree first; the ids are then checked
    // row by row.
    ASSERT_EQ(answers.size(), pairs.size());
    int compared_paths = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        ASSERT_EQ(answers[i][0], pairs[i].id);
        std::vector<std::uint32_t> path;
        const double cost = d.Route(pairs[i].from, pairs[i].to, &path);
        const double want = std::stod(answers[i][1]);
        // The tolerance is relative but never below 1e-6: a cost of 2500 allows 0.0025, a cost of
        // 0.2 or a negative one allows 1e-6.
        EXPECT_LE(std::fabs(cost - want), 1e-6 * std::max(1.0, want)) << "pair " << pairs[i].id;
        if (answers[i][3] == "1") {
            std::string labels;
            // Path entries index `edges`, which must keep the order the graph was built from. Fid
            // 12 driven along and then 7 against gives "12+ 7-".
            for (std::uint32_t e : path)
                labels += (labels.empty() ? "" : " ") + std::to_string(edges[e].fid) + (edges[e].along ? "+" : "-");
            EXPECT_EQ(labels, answers[i][2]) << "pair " << pairs[i].id;
            ++compared_paths;
        }
    }
    // Keeps the test from passing on costs alone: at least 301 of the 400 pairs must have had
    // their paths compared.
    EXPECT_GT(compared_paths, 300);
}

TEST(CsrDijkstra, AgreesWithTheOracleOnBerlinByLength) {
    AgreeWithOracle(QUILLON_TEST_DATA_DIR "/streets/berlin_adlershof/streets.shp", "len_m");
}

TEST(CsrDijkstra, AgreesWithTheOracleOnBerlinByTime) {
    AgreeWithOracle(QUILLON_TEST_DATA_DIR "/streets/berlin_adlershof/streets.shp", "time");
}

}  // namespace
