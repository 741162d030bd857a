// The test router over pgRouting's sample network by its stored field `cost`,
// against the answers printed in pgRouting's manual (doc_answers.csv, every
// row without turn restrictions). Each row's graph is modelled on a copy of
// the sample: an edge runs forward where its cost is >= 0 and backward where
// its reverse cost is >= 0 (when the row uses reverse costs); an undirected
// row opens each such edge both ways. The networkx oracle on the same copy
// says where the best path is unique. The network is opened without turn
// costs from turn angles (pgRouting's Dijkstra has none).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "shapefil.h"
#include "tests/engine/network/RoutableNetwork.h"
#include "tests/engine/network/RouteFiles.h"
#include "tests/support/TempDir.h"

namespace {

using namespace routefiles;

const std::string kOracleDir = QUILLON_ORACLE_DIR;
const std::string kNetroute = std::string(QUILLON_TEST_HELPER_DIR) + "/netroute";
const std::string kSample = std::string(QUILLON_TEST_DATA_DIR) + "/streets/pgrouting_sample/";

// A planar system in metres (the sample's coordinates are plain numbers).
const char* const kPlanarPrj =
    "PROJCS[\"NAD_1983_Canada_Atlas_Lambert\",GEOGCS[\"GCS_North_American_1983\",DATUM[\"D_North_American_1983\","
    "SPHEROID[\"GRS_1980\",6378137.0,298.257222101]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
    "PROJECTION[\"Lambert_Conformal_Conic\"],PARAMETER[\"False_Easting\",0.0],PARAMETER[\"False_Northing\",0.0],"
    "PARAMETER[\"Central_Meridian\",-95.0],PARAMETER[\"Standard_Parallel_1\",49.0],PARAMETER[\"Standard_Parallel_2\","
    "77.0],PARAMETER[\"Latitude_Of_Origin\",49.0],UNIT[\"Meter\",1.0]]";

struct SAnswer {
    std::string start, end, edges, query;
    int directed = 0, reverse = 0;
    double cost = 0;
};

std::vector<SAnswer> UnrestrictedAnswers() {
    std::vector<SAnswer> out;
    std::ifstream in(kSample + "doc_answers.csv");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("function,start,end,directed,reverse_cost_used,restricted,agg_cost,nodes,edges", 0), 0u);
    while (std::getline(in, line)) {
        const std::vector<std::string> f = Split(line, ',');  // the query, last, may hold commas
        if (f.size() < 11) {
            ADD_FAILURE() << line;
            continue;
        }
        if (f[5] != "0") continue;
        SAnswer a;
        a.start = f[1];
        a.end = f[2];
        a.directed = std::stoi(f[3]);
        a.reverse = std::stoi(f[4]);
        a.cost = std::stod(f[6]);
        a.edges = f[8];
        a.query = line.substr(line.find('"'));
        out.push_back(a);
    }
    return out;
}

struct SSample {
    std::map<std::string, std::array<double, 2>> vertex;  // by pgRouting's vertex id
};

// The sample modelled for a row kind as "<folder>/streets.shp" with id,
// oneway, cost (the open direction's cost), len_m and a .prj.
bool WriteCopy(const std::string& folder, int directed, int reverse, SSample* sample) {
    SHPHandle shp = SHPOpen((kSample + "edges.shp").c_str(), "rb");
    DBFHandle dbf = DBFOpen((kSample + "edges.dbf").c_str(), "rb");
    if (!shp || !dbf) return false;
    const std::string stem = folder + "/streets";
    SHPHandle outShp = SHPCreate(stem.c_str(), SHPT_ARC);
    DBFHandle outDbf = DBFCreate(stem.c_str());
    DBFAddField(outDbf, "id", FTInteger, 4, 0);
    DBFAddField(outDbf, "oneway", FTInteger, 1, 0);
    DBFAddField(outDbf, "cost", FTDouble, 8, 2);
    DBFAddField(outDbf, "len_m", FTDouble, 12, 6);
    const int id = DBFGetFieldIndex(dbf, "id"), cost = DBFGetFieldIndex(dbf, "cost"),
              rev = DBFGetFieldIndex(dbf, "rev_cost"), len = DBFGetFieldIndex(dbf, "length"),
              source = DBFGetFieldIndex(dbf, "source"), target = DBFGetFieldIndex(dbf, "target");
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
        SHPObject* o = SHPReadObject(shp, r);
        const double c = DBFReadDoubleAttribute(dbf, r, cost);
        const double rc = reverse ? DBFReadDoubleAttribute(dbf, r, rev) : -1;
        int code = (c >= 0 ? 1 : 0) | (rc >= 0 ? 2 : 0);
        if (!directed && code) code = 3;
        EXPECT_FALSE(c >= 0 && rc >= 0 && c != rc) << "edge " << r << ": cost and reverse cost differ";
        SHPObject* copy = SHPCreateSimpleObject(SHPT_ARC, o->nVertices, o->padfX, o->padfY, nullptr);
        SHPWriteObject(outShp, -1, copy);
        DBFWriteIntegerAttribute(outDbf, r, 0, DBFReadIntegerAttribute(dbf, r, id));
        DBFWriteIntegerAttribute(outDbf, r, 1, code);
        DBFWriteDoubleAttribute(outDbf, r, 2, c >= 0 ? c : std::max(rc, 0.0));
        DBFWriteDoubleAttribute(outDbf, r, 3, DBFReadDoubleAttribute(dbf, r, len));
        sample->vertex[DBFReadStringAttribute(dbf, r, source)] = {o->padfX[0], o->padfY[0]};
        sample->vertex[DBFReadStringAttribute(dbf, r, target)] = {o->padfX[o->nVertices - 1],
                                                                 o->padfY[o->nVertices - 1]};
        SHPDestroyObject(copy);
        SHPDestroyObject(o);
    }
    SHPClose(shp);
    DBFClose(dbf);
    SHPClose(outShp);
    DBFClose(outDbf);
    std::ofstream(stem + ".prj") << kPlanarPrj;
    return true;
}

// "<record><+|-> ..." as the manual's edge ids "4-8-9".
std::string ManualEdges(const std::vector<std::string>& steps) {
    std::string out;
    for (const std::string& s : steps) {
        if (!out.empty()) out += '-';
        out += std::to_string(std::stoi(s.substr(0, s.size() - 1)) + 1);
    }
    return out;
}

}  // namespace

// Every manual answer without turn restrictions: the cost within 1e-6
// relative, the manual's edges wherever the best path is unique.
TEST(NetrouteSample, ManualAnswersByStoredCost) {
    const std::vector<SAnswer> answers = UnrestrictedAnswers();
    ASSERT_EQ(answers.size(), 83u);
    std::map<std::pair<int, int>, std::vector<const SAnswer*>> byModel;
    for (const SAnswer& a : answers) byModel[{a.directed, a.reverse}].push_back(&a);
    int checked = 0, unique = 0;
    for (const auto& [model, rows] : byModel) {
        SCOPED_TRACE("directed " + std::to_string(model.first) + " reverse " + std::to_string(model.second));
        testsupport::TempDir dir("netroutesample");
        SSample sample;
        ASSERT_TRUE(WriteCopy(dir.Path(), model.first, model.second, &sample));
        const std::u16string rs = routetest::BuildRoutableNetworkFrom(dir.Path(), dir.Path() + "/streets", "streets");
        ASSERT_FALSE(rs.empty());
        {
            std::ofstream pairs(dir.File("pairs.csv"));
            pairs << "id,from_x,from_y,to_x,to_y\n";
            pairs.precision(17);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const auto& from = sample.vertex.at(rows[i]->start);
                const auto& to = sample.vertex.at(rows[i]->end);
                pairs << i + 1 << ',' << from[0] << ',' << from[1] << ',' << to[0] << ',' << to[1] << '\n';
            }
        }
        const std::string shp = dir.Path() + "/streets.shp";
        const int rc = RunCommand(std::string(QUILLON_PYTHON3) + " " + Quote(kOracleDir + "/route_oracle.py") + " " +
                                  Quote(shp) + " --weight field:cost --pairs " + Quote(dir.File("pairs.csv")) +
                                  " --out " + Quote(dir.File("oracle.csv")));
        if (rc == 77) GTEST_SKIP() << "networkx is not installed";
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(RunCommand(Quote(kNetroute) + " " + Quote(win32::HostPath(rs)) + " --attribute cost --no-turn-angles --pairs " +
                             Quote(dir.File("pairs.csv")) + " > " + Quote(dir.File("ours.csv"))),
                  0);
        const auto ours = ReadRoutes(dir.File("ours.csv")), oracle = ReadRoutes(dir.File("oracle.csv"));
        ASSERT_EQ(ours.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const SAnswer& a = *rows[i];
            SCOPED_TRACE(a.start + " -> " + a.end + " " + a.query);
            const SRoute& got = ours.at(std::to_string(i + 1));
            const SRoute& theirs = oracle.at(std::to_string(i + 1));
            EXPECT_NEAR(got.cost, a.cost, 1e-6 * std::max(1.0, a.cost));
            EXPECT_EQ(theirs.cost, a.cost);
            if (theirs.unique) {
                EXPECT_EQ(ManualEdges(got.steps), a.edges);
                ++unique;
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, 83);
    std::printf("%d manual answers, %d with a unique best path\n", checked, unique);
}
