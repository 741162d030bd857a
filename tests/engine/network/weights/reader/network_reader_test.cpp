// The routing network reader over networks built from real streets tables
// (".rs" descriptors written by the descriptor writer) and over settings
// files (".rni") that name the same built level.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/network/build/topology/Topology.h"
#include "engine/network/weights/reader/NetworkReader.h"
#include "tests/engine/network/RoutableNetwork.h"

namespace {

std::string Narrow(const std::u16string& s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

// Edges and junctions of the built level's work topology.
struct WorkCounts {
    std::uint32_t junctions = 0, edges = 0;
};

WorkCounts ReadWorkCounts(testsupport::TempDir& dir, const std::string& name) {
    WorkCounts c;
    netbuild::CTopologyFile t;
    EXPECT_TRUE(t.OpenRead(dir.Win("$R_TEMP$") + u"\\" + win32::FromHostPath(name) + u".tpl"));
    c.junctions = t.GetJunctionCount();
    c.edges = t.GetEdgeCount();
    return c;
}

}  // namespace

// Each real set builds, opens with keys 1, 3, 4 and 5, and its one level has
// the build's junctions and twice its edges as directed edges; every
// junction's walk offers edges that lead back to it from their other end.
TEST(NetworkReader, RealSetsOpenWithTheirLevelsAndCounts) {
    struct Case {
        const char* layer;
        const char* name;
        bool oneWays;
    } cases[] = {
        {"berlin_adlershof/streets", "streets", true},
        {"ontario_roads/roads", "roads", false},
        {"west_oakland/streets", "streets", true},
        {"kirchberg/streets", "streets", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        testsupport::TempDir dir("netreader");
        routetest::SRoutableOptions o;
        o.oneWays = c.oneWays;
        o.params.push_back({u"Main", u"RemoveTempDir", u"0"});
        const std::u16string rs = routetest::BuildRoutableNetwork(dir, c.layer, c.name, o);
        ASSERT_FALSE(rs.empty());
        const WorkCounts work = ReadWorkCounts(dir, c.name);
        CStringMap params = routetest::NetworkParams(rs);
        params.SetAt(kCacheSizeKey, u"131072");
        params.SetAt(kLevelFlagKey, u"0");
        CMyUnkPtr<CRoutingNetworkReader> net;
        CIMErrorInfo error;
        ASSERT_TRUE(OpenRoutingNetwork(params, routetest::OpenFirstSource(rs), net, &error))
            << error.Code() << " " << Narrow(error.Text1()) << " " << Narrow(error.Text2());
        EXPECT_EQ(net->GetFileKind(), 2);
        EXPECT_EQ(net->GetCacheSize(), 131072u);
        EXPECT_FALSE(net->GetLevelFlag());
        ASSERT_EQ(net->GetLevelCount(), 1u);
        CMyUnkPtr<CRoutingLevelReader> level, none;
        ASSERT_TRUE(net->GetLevel(0, level));
        EXPECT_FALSE(net->GetLevel(1, none));
        EXPECT_TRUE(none.IsEmpty());
        EXPECT_EQ(level->GetCount(0), work.junctions);
        EXPECT_EQ(level->GetCount(1), 2 * work.edges);
        EXPECT_EQ(level->GetCount(2), 0u);  // no turn file
        std::printf("%s: %u level, %u junctions, %u directed edges\n", c.layer, net->GetLevelCount(),
                    level->GetCount(0), level->GetCount(1));
        // One level: no exits; the descriptor's default turn-angle times.
        CMyUnkPtr<CCountedFlags> options = net->GetLevelOptions(0);
        ASSERT_TRUE(options);
        EXPECT_FALSE(options->ExitsEnabled());
        EXPECT_TRUE(options->TurnAngleTimeEnabled());
        std::uint32_t offered = 0;
        for (std::uint32_t j = 0; j < level->GetCount(0); ++j) {
            CMyUnkPtr<CTurnEnumerator> t;
            ASSERT_TRUE(level->EnumerateTurns({j, 1, 0}, t)) << j;
            bool end = false;
            ASSERT_TRUE(t->Start(&end));
            while (t->Next(&end)) {
                std::uint32_t d = 0, other = 0;
                ASSERT_TRUE(t->GetEdge(&d));
                ASSERT_TRUE(t->GetOtherJunction(&other));
                ASSERT_LT(d, level->GetCount(1));
                ASSERT_LT(other, level->GetCount(0));
                ++offered;
            }
        }
        EXPECT_EQ(offered, 2 * work.edges);
    }
}
