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
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/paths.h"
#include "shapefil.h"
#include "tests/engine/network/RouteFiles.h"
#include "tests/engine/network/build/task/BerlinBuild.h"

namespace {

using tasktest::BerlinBuild;
using tasktest::kData;
using tasktest::WriteBerlinTurns;

const std::string kOracle = std::string(QUILLON_TEST_DATA_DIR) + "/../engine/network/oracle/route_oracle.py";
const std::string kNetroute = std::string(QUILLON_TEST_HELPER_DIR) + "/netroute";

using namespace routefiles;

struct SStreet {
    int record = 0, fnode = 0, tnode = 0;
    std::array<double, 2> first{}, last{};
};

// Streets by their "id": record, end nodes and end points.
std::map<int, SStreet> ReadStreets(const std::string& host) {
    std::map<int, SStreet> out;
    SHPHandle shp = SHPOpen((host + ".shp").c_str(), "rb");
    DBFHandle dbf = DBFOpen((host + ".dbf").c_str(), "rb");
    EXPECT_TRUE(shp && dbf) << host;
    if (!shp || !dbf) return out;
    const int id = DBFGetFieldIndex(dbf, "id"), fnode = DBFGetFieldIndex(dbf, "fnode"),
              tnode = DBFGetFieldIndex(dbf, "tnode");
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
        SHPObject* o = SHPReadObject(shp, r);
        SStreet s;
        s.record = r;
        s.fnode = DBFReadIntegerAttribute(dbf, r, fnode);
        s.tnode = DBFReadIntegerAttribute(dbf, r, tnode);
        s.first = {o->padfX[0], o->padfY[0]};
        s.last = {o->padfX[o->nVertices - 1], o->padfY[o->nVertices - 1]};
        SHPDestroyObject(o);
        out[DBFReadIntegerAttribute(dbf, r, id)] = s;
    }
    SHPClose(shp);
    DBFClose(dbf);
    return out;
}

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
    std::vector<std::string> direct;  // the turn's two steps, "<record><+|-> <record><+|->"
    const std::string pairs = b.dir.File("pairs.csv");
    {
        FILE* f = std::fopen(pairs.c_str(), "w");
        ASSERT_TRUE(f);
        std::fprintf(f, "id,from_x,from_y,to_x,to_y\n");
        DBFHandle dbf = DBFOpen(turns.c_str(), "rb");
        ASSERT_TRUE(dbf);
        for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
            const int from = DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "from_seg"));
            const int to = DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "to_seg"));
            const int node = DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "node"));
            if (from == to) continue;
            const SStreet& a = streets.at(from);
            const SStreet& c = streets.at(to);
            const auto start = a.tnode == node ? a.first : a.last;
            const auto end = c.fnode == node ? c.last : c.first;
            direct.push_back(std::to_string(a.record) + (a.tnode == node ? "+" : "-") + " " +
                             std::to_string(c.record) + (c.fnode == node ? "+" : "-"));
            std::fprintf(f, "%zu,%.17g,%.17g,%.17g,%.17g\n", direct.size(), start[0], start[1], end[0], end[1]);
        }
        DBFClose(dbf);
        std::fclose(f);
    }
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

}  // namespace
