// Network settings files: the keys of a hand-written two-level file, values
// above 260 characters refused with their key named, and every path key
// confined to the network's folder.
#include <gtest/gtest.h>

#include <string>

#include "engine/network/model/tables/NetworkSettings.h"
#include "platform/mfc/exceptions.h"
#include "tests/support/TempDir.h"

namespace {

// The valid file from which the refusal cases are made by a single replacement each. Level 1 has
// neither KVO nor KVI and level 2 has both, so the two accepted arrangements are covered.
const char kGood[] =
    "[General]\nLevelsNum=2\nDefaultGroups=groups.stbl\nFieldsDesc=fields.ini\nProjectionDesc=sub/streets.prj\n"
    "DistanceVersion=2\n"
    "[Level1]\nTPC=roads.tpc\nWeights=Length, Time\nDisableExits=1\nEnableAllTurns=0\n"
    "[Level2]\nTPC=roads2.tpc\nWeights=Time\nKVO=roads2.kvr\nKVI=roads2.kvi\nSMUnit=0.125\nDisableTurnGroupTime=1\n";

// Cuts each UTF-16 unit down to one char, which is enough for the ASCII texts used here.
std::string Narrow(const std::u16string& t) { return std::string(t.begin(), t.end()); }

// The second text of the error, or "ok".
std::string Refusal(const testsupport::TempDir& dir, const std::string& text) {
    // Each call overwrites the same file, so nothing remains of the case before.
    dir.Write("net.rni", text);
    SNetworkSettings s;
    CIMErrorInfo error;
    if (LoadNetworkSettings(dir.Win("net.rni").c_str(), s, &error)) return "ok";
    return std::to_string(error.Code()) + " " + Narrow(error.Text2());
}

// Replaces the first occurrence only. "Weights=Time" is therefore the line of level 2, as level 1
// has "Weights=Length, Time".
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // A pattern that is not there has already failed the test above; the text goes back unchanged
    // because replace would throw at npos.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(NetworkSettings, ReadsAHandWrittenFile) {
    testsupport::TempDir dir("rni");
    dir.Write("net.rni", kGood);
    SNetworkSettings s;
    ReadNetworkSettings(dir.Win("net.rni").c_str(), s);
    // File names come back joined to the folder of the settings file, and a subfolder is kept, as
    // the projection below shows.
    EXPECT_EQ(s.defaultGroups, dir.Win("groups.stbl"));
    EXPECT_EQ(s.fieldsDesc, dir.Win("fields.ini"));
    EXPECT_EQ(s.projectionDesc, dir.Win("sub/streets.prj"));
    // A key that is absent leaves its text empty.
    EXPECT_TRUE(s.alternativeFolder.empty());
    EXPECT_EQ(s.distanceVersion, 2);
    ASSERT_EQ(s.levels.size(), 2u);
    EXPECT_EQ(s.levels[0].tpc, dir.Win("roads.tpc"));
    ASSERT_EQ(s.levels[0].weights.size(), 2u);
    // The list is split at the comma and the blank after it is dropped, so "Length, Time" gives
    // "Time" as its second name.
    EXPECT_EQ(s.levels[0].weights[1], u"Time");
    EXPECT_TRUE(s.levels[0].disableExits);
    EXPECT_FALSE(s.levels[0].enableAllTurns);
    EXPECT_TRUE(s.levels[0].kvo.empty());
    EXPECT_EQ(s.levels[1].kvo, dir.Win("roads2.kvr"));
    EXPECT_EQ(s.levels[1].kvi, dir.Win("roads2.kvi"));
    // 0.125 is a power of two and exact in binary, so plain equality is right.
    EXPECT_EQ(s.levels[1].scale, 0.125);
    EXPECT_TRUE(s.levels[1].disableTurnGroupTime);
}

TEST(NetworkSettings, Refusals) {
    testsupport::TempDir dir("rni");
    // The first text is one character past the limit of 260; the second has 256 characters and is
    // accepted.
    const std::string long261(261, 'a'), long260(256, 'a');
    const struct {
        // The refusal is the expected beginning of the result, so "-5 " fixes the code and leaves
        // the second text open. For paths, going up is judged over the whole path: a/../../g
        // enters one folder and leaves two, ending outside. KVI is required once KVO is given.
        std::string from, to, refusal;
    } cases[] = {
        {"Weights=Time\n", "Weights=" + long261 + "\n", "-1 [Level2] Weights is longer than 260 characters"},
        {"Weights=Time\n", "Weights=" + long260 + "\n", "ok"},
        {"FieldsDesc=fields.ini", "FieldsDesc=" + long261, "-1 [General] FieldsDesc is longer than 260 characters"},
        {"KVO=roads2.kvr", "KVO=../roads2.kvr", "-1 [Level2] KVO names a path outside the network's folder: ../roads2.kvr"},
        {"KVI=roads2.kvi", "KVI=/etc/passwd", "-1 [Level2] KVI names a path outside the network's folder: /etc/passwd"},
        {"TPC=roads.tpc", "TPC=c:\\roads.tpc", "-1 [Level1] TPC names a path outside the network's folder: c:\\roads.tpc"},
        {"DefaultGroups=groups.stbl", "DefaultGroups=a/../../g", "-1 [General] DefaultGroups names a path outside the network's folder: a/../../g"},
        {"FieldsDesc=fields.ini", "FieldsDesc=\\\\server\\share\\f", "-1 [General] FieldsDesc names a path outside the network's folder: \\\\server\\share\\f"},
        {"ProjectionDesc=sub/streets.prj", "ProjectionDesc=..", "-1 [General] ProjectionDesc names a path outside the network's folder: .."},
        {"DistanceVersion=2\n", "DistanceVersion=2\nAlternativeFolder=../other\n", "-1 [General] AlternativeFolder names a path outside the network's folder: ../other"},
        {"LevelsNum=2", "LevelsNum=0", "-5 "},
        {"LevelsNum=2", "LevelsNum=two", "-1 [General] LevelsNum is not a decimal number"},
        {"LevelsNum=2", "LevelsNum=3", "-1 [Level3] TPC is missing"},
        {"SMUnit=0.125", "SMUnit=0,125", "-1 [Level2] SMUnit is not a decimal number"},
        {"KVI=roads2.kvi\n", "", "-1 [Level2] KVI is missing"},
        {"DistanceVersion=2", "DistanceVersion=3", "-5 "},
    };
    for (const auto& c : cases) {
        const std::string got = Refusal(dir, Replace(kGood, c.from, c.to));
        // Only as much of the result as the case gives is compared, and the message is cut to 40
        // characters to keep the long values out of it.
        EXPECT_EQ(got.substr(0, c.refusal.size()), c.refusal) << c.to.substr(0, 40);
    }
}

}  // namespace
