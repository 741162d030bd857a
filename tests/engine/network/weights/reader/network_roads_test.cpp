// One built network opened by the reader through its ".rs" descriptor and
// through a ".rni" settings file over the same level: the road-group
// tables, the time zones and the distances agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/coordsys/systems/Distance.h"
#include "engine/core/io/Coding.h"
#include "engine/network/weights/levels/GroupTable.h"
#include "engine/network/weights/reader/NetworkReader.h"
#include "tests/engine/network/RoutableNetwork.h"
#include "tests/support/TempDir.h"

namespace {

// A null pointer is read as empty text, so a missing name or error text can still be compared and
// printed.
std::string Narrow(const WCHAR* s) {
    std::string out;
    win32::Utf8FromUtf16(s ? s : u"", out);
    return out;
}

// xmin, ymin, xmax, ymax from a shapefile's header.
std::vector<double> ShapefileBox(const std::string& path) {
    // The header is 100 bytes long, and its box is four consecutive doubles from byte 36: xmin at
    // 36, ymin at 44, xmax at 52, ymax at 60. They are stored little-endian and copied as they
    // are, which relies on a little-endian host.
    std::ifstream in(path, std::ios::binary);
    char head[100] = {};
    in.read(head, sizeof head);
    EXPECT_TRUE(in) << path;
    std::vector<double> box(4);
    for (int i = 0; i < 4; ++i) std::memcpy(&box[i], head + 36 + 8 * i, 8);
    return box;
}

// Value i belongs to name i. The defaulted comparison is exact and sensitive to order: the same
// groups in another sequence are not equal.
struct Groups {
    std::vector<float> values;
    std::vector<std::string> names;
    bool operator==(const Groups&) const = default;
};

// Both vectors grow once per index, even when GetValue fails, so they stay parallel; a failed read
// is reported by the expectation.
Groups Read(const CMyUnkPtr<CGroupTable>& t) {
    Groups g;
    for (std::uint32_t i = 0; i < t->GetCount(); ++i) {
        float v = 0;
        EXPECT_TRUE(t->GetValue(i, &v));
        g.values.push_back(v);
        g.names.push_back(Narrow(t->GetName(i)));
    }
    return g;
}

}  // namespace

TEST(NetworkRoads, DescriptorAndSettingsGiveTheSameGroupsZonesAndDistances) {
    testsupport::TempDir dir("netroads");
    const std::u16string rs = routetest::BuildRoutableNetwork(dir.Path(), "kirchberg/streets", "streets");
    ASSERT_FALSE(rs.empty());
    const CMyUnkPtr<ISourceTable> first = routetest::OpenFirstSource(rs);
    ASSERT_TRUE(first);
    CMyUnkPtr<CRoutingNetworkReader> byRs, byRni;
    CIMErrorInfo error;
    ASSERT_TRUE(OpenRoutingNetwork(routetest::NetworkParams(rs), first, byRs, &error))
        << error.Code() << " " << Narrow(error.Text1()) << " " << Narrow(error.Text2());

    CMyUnkPtr<CRoutingLevelReader> rsLevel;
    // Levels are counted from 0 here and from 1 in the settings file: level 0 is the section
    // [Level1] below.
    ASSERT_TRUE(byRs->GetLevel(0, rsLevel));
    CMyUnkPtr<CGroupTable> rsGroups, rsDefaults;
    ASSERT_TRUE(rsLevel->GetRoadGroups(rsGroups));
    ASSERT_TRUE(rsLevel->GetDefaultRoadGroups(rsDefaults));
    const Groups groups = Read(rsDefaults);
    // With no groups the later comparisons would hold for two empty tables and show nothing.
    ASSERT_FALSE(groups.values.empty());

    // The descriptor's groups as a named group file, and a one-level
    // settings file over the built level, its projection and distances.
    std::string bytes(12, '\0');
    // The 12-byte header holds the tag at offset 0 and the number of groups at 4; its last four
    // bytes stay zero.
    decore::StoreUInt32(reinterpret_cast<BYTE*>(bytes.data()), CGroupTable::kNamedTag);
    decore::StoreUInt32(reinterpret_cast<BYTE*>(bytes.data()) + 4, static_cast<std::uint32_t>(groups.values.size()));
    for (std::size_t i = 0; i < groups.values.size(); ++i) {
        // Each entry has 12 fixed bytes, the value at offset 0 and the name's length in bytes at
        // 8, then the name without a terminator. A three-byte name thus takes 15 bytes.
        std::string entry(12, '\0');
        std::uint32_t bits = 0;
        // The float's bit pattern is stored, not its value converted to an integer: 1.0 becomes
        // 0x3F800000.
        std::memcpy(&bits, &groups.values[i], 4);
        decore::StoreUInt32(reinterpret_cast<BYTE*>(entry.data()), bits);
        decore::StoreUInt32(reinterpret_cast<BYTE*>(entry.data()) + 8,
                            static_cast<std::uint32_t>(groups.names[i].size()));
        bytes += entry + groups.names[i];
    }
    dir.Write("groups.stb", bytes);
    dir.Write("fields.ini", "[Level1]\nFieldsList=Ident, Length\nIdent=D id\nLength=L SHAPE\n");
    dir.Write("net.rni", "[General]\nLevelsNum=1\nDefaultGroups=groups.stb\nFieldsDesc=fields.ini\n"
                         "ProjectionDesc=streets.prj\nDistanceVersion=1\n[Level1]\nTPC=streets.tpc\n"
                         "Weights=Length\n");
    ASSERT_TRUE(OpenRoutingNetwork(routetest::NetworkParams(dir.Win("net.rni")), first, byRni, &error))
        << error.Code() << " " << Narrow(error.Text1()) << " " << Narrow(error.Text2());
    ASSERT_EQ(byRni->GetFileKind(), 1);
    CMyUnkPtr<CRoutingLevelReader> rniLevel;
    ASSERT_TRUE(byRni->GetLevel(0, rniLevel));
    EXPECT_EQ(rniLevel->GetCount(0), rsLevel->GetCount(0));
    EXPECT_EQ(rniLevel->GetCount(1), rsLevel->GetCount(1));

    CMyUnkPtr<CGroupTable> rniGroups, rniDefaults;
    ASSERT_TRUE(rniLevel->GetRoadGroups(rniGroups));
    ASSERT_TRUE(rniLevel->GetDefaultRoadGroups(rniDefaults));
    EXPECT_EQ(Read(rniDefaults), groups);
    EXPECT_EQ(Read(rniGroups), Read(rsGroups));
    EXPECT_NE(rniGroups.Object(), rniDefaults.Object());  // the groups are a copy of the defaults

    // The descriptor lists no time zones and a settings file has none: on
    // both roads the levels answer without a time-zone converter.
    CMyUnkPtr<CTimeZoneConverter> rsZones, rniZones;
    EXPECT_FALSE(rsLevel->GetTimeZoneConverter(rsZones));
    EXPECT_FALSE(rniLevel->GetTimeZoneConverter(rniZones));

    // Distances over the streets' extent: the same system and calculator.
    // A settings file with another distance version or another projection
    // measures otherwise, so the comparison sees both.
    const std::vector<double> box = ShapefileBox(routetest::StreetsSource("kirchberg/streets") + ".shp");
    // The four corners and the centre of the box, so the pairs run along its sides, its diagonals
    // and from the middle.
    const CDoublePoint points[] = {{box[0], box[1]}, {box[2], box[3]}, {box[0], box[3]}, {box[2], box[1]},
                                   {(box[0] + box[2]) / 2, (box[1] + box[3]) / 2}};
    // Measures every ordered pair, each point with itself included: 25 values, where index 5 * a +
    // b is the distance from point a to point b. Index 7 runs from point 1 to point 2. Without a
    // calculator the result is empty.
    auto distances = [&](const CMyUnkPtr<CRoutingNetworkReader>& net) {
        std::vector<double> out;
        CMyUnkPtr<CDistanceCalcI> calc;
        EXPECT_TRUE(net->GetDistanceCalculator(calc));
        if (!calc) return out;
        for (const CDoublePoint& a : points)
            for (const CDoublePoint& b : points) {
                double d = -1;
                EXPECT_TRUE(calc->Distance(a, b, d));
                out.push_back(d);
            }
        return out;
    };
    const std::vector<double> expected = distances(byRs);
    // All-zero distances would agree on both roads without proving anything.
    ASSERT_GT(*std::max_element(expected.begin(), expected.end()), 0.0);
    const std::vector<double> got = distances(byRni);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], expected[i]) << i;

    const std::string settings = dir.Read("net.rni");
    const struct {
        const char* from;
        const char* to;
    } others[] = {{"DistanceVersion=1", "DistanceVersion=2"}, {"streets.prj", "other.prj"}};
    {
        std::ifstream in(routetest::StreetsSource("ontario_roads/roads") + ".prj", std::ios::binary);
        dir.Write("other.prj", std::string(std::istreambuf_iterator<char>(in), {}));
    }
    for (const auto& o : others) {
        SCOPED_TRACE(o.from);
        std::string text = settings;
        // Each round starts from the unchanged settings, so just one setting differs at a time.
        // The searched text must occur in them: replace throws when find returns npos.
        text.replace(text.find(o.from), std::strlen(o.from), o.to);
        dir.Write("other.rni", text);
        CMyUnkPtr<CRoutingNetworkReader> other;
        ASSERT_TRUE(OpenRoutingNetwork(routetest::NetworkParams(dir.Win("other.rni")), first, other, &error))
            << error.Code() << " " << Narrow(error.Text1()) << " " << Narrow(error.Text2());
        // One differing distance is enough here. A calculator that is missing or fails would also
        // make the lists differ, but the expectations inside the lambda report that.
        EXPECT_NE(distances(other), expected);
    }
}
