// Turn weights from the "TurnWeights" section of a settings file, and the
// parameter items of a descriptor level.
#include <gtest/gtest.h>

#include "engine/network/weights/levels/TurnWeights.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::TempDir;

// Lists the weights by kind, so one comparison covers the whole table and a failure prints all of
// it.
std::vector<float> Weights(const CTurnWeights& w) {
    std::vector<float> out;
    for (int k = 0; k < CTurnWeights::kKinds; ++k) out.push_back(w.GetWeight(k));
    return out;
}

TEST(TurnWeights, DefaultsAndKindsOutsideTheTable) {
    CTurnWeights w;
    // As the settings cases below show, index 1 is the left turn, 2 the right turn and 3 the
    // U-turn.
    EXPECT_EQ(Weights(w), (std::vector<float>{0, 10, 5, 15, 0}));
    // Five is one past the last kind; numbers off either end give 0 instead of reading outside the
    // table.
    EXPECT_EQ(w.GetWeight(5), 0.0f);
    EXPECT_EQ(w.GetWeight(-1), 0.0f);
}

TEST(TurnWeights, SettingsReplaceThePresentKeys) {
    TempDir dir;
    // The first case has the key in another section, where it is ignored. The second takes a
    // decimal comma, so "7,5" is 7.5. In the third, text that is no number gives 0 and not the
    // default 15, and the keys may come in any order.
    struct Case {
        const char* name;
        const char* text;
        std::vector<float> want;
    } cases[] = {
        {"none.rni", "[General]\nLeftTurn=3\n", {0, 10, 5, 15, 0}},
        {"comma.rni", "[TurnWeights]\nLeftTurn=7,5\n", {0, 7.5f, 5, 15, 0}},
        {"all.rni", "[TurnWeights]\nUTurn=abc\nRightTurn=2.25\nLeftTurn=1\n", {0, 1, 2.25f, 0, 0}},
    };
    for (const Case& c : cases) {
        dir.Write(c.name, c.text);
        // A new object for each case, as keys missing from a file keep the values the object
        // already has.
        CTurnWeights w;
        w.ReadSettings(dir.Win(c.name).c_str());
        EXPECT_EQ(Weights(w), c.want) << c.name;
    }
    // A file that does not exist leaves the defaults in place.
    CTurnWeights missing;
    missing.ReadSettings(dir.Win("absent.rni").c_str());
    EXPECT_EQ(Weights(missing), (std::vector<float>{0, 10, 5, 15, 0}));
}

TEST(LevelParameterList, ItemsWithTypeAndKind) {
    TempDir dir;
    for (const char* f : {"streets.kvo", "roads.tpc"}) dir.Write(f, "");
    dir.Write("net.rs",
              "<?xml version=\"1.0\"?><net:Routing xmlns:net=\"n\"><net:Network version=\"1.0\">"
              "<net:Sources><kvo:TableDef id=\"streets\" href=\"streets.kvo\"/></net:Sources><net:Hierarchy>"
              "<net:Level order=\"1\" href=\"roads.tpc\"><net:Params/><net:Attributes><kvo:Fields>"
              "<kvo:FieldDef name=\"length\" type=\"float\" value=\"len\"/>"
              "<kvo:FieldDef name=\"oneway\" type=\"Boolean\" usagetype=\"restriction\" value=\"streets.ow\"/>"
              "<kvo:FieldDef name=\"cost\" type=\"string\" usagetype=\"restrictionmaxallowed\" value=\"c\"/>"
              "</kvo:Fields></net:Attributes></net:Level></net:Hierarchy></net:Network></net:Routing>");
    CMyUnkPtr<netcfg::CNetworkDescriptor> descriptor(new netcfg::CNetworkDescriptor);
    descriptor->Load(dir.Win("net.rs").c_str());
    // The 0 is the level's index: the only level here carries order 1.
    CLevelParameterList list(descriptor, 0);
    ASSERT_EQ(list.GetCount(), 3);
    // The expected items stand in document order. "length" has no usagetype and so reports kind
    // 99, and "Boolean" is recognised with its capital letter.
    const struct {
        std::u16string name;
        LONG type, kind;
    } want[] = {{u"length", netcfg::kFieldFloat, 99},
                {u"oneway", netcfg::kFieldBoolean, netcfg::kUsageRestriction},
                {u"cost", netcfg::kFieldString, netcfg::kUsageRestrictionMaxAllowed}};
    for (int i = 0; i < 3; ++i) {
        LPCWSTR name = nullptr, value = nullptr;
        // Starting at -1, which no expected item has, shows that GetItem really sets both numbers.
        LONG type = -1, kind = -1;
        ASSERT_TRUE(list.GetItem(i, &name, &type, &value, &kind)) << i;
        EXPECT_EQ(name, want[i].name);
        EXPECT_EQ(type, want[i].type);
        EXPECT_EQ(kind, want[i].kind);
    }
    LPCWSTR name = u"kept", value = nullptr;
    LONG type = 0, kind = 0;
    // Three is one past the last item. A refused index returns false and leaves the caller's name
    // as it was, checked below through "kept".
    EXPECT_FALSE(list.GetItem(3, &name, &type, &value, &kind));
    EXPECT_FALSE(list.GetItem(-1, &name, &type, &value, &kind));
    EXPECT_EQ(std::u16string(name), u"kept");
    // A list without a descriptor is empty and does not fail.
    EXPECT_EQ(CLevelParameterList({}, 0).GetCount(), 0);
}

}  // namespace
