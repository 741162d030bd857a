/*
 * Checks that AddTimeZoneIds copies the zone of each weight record into the packed record set at
 * the same list position, and that a failing call leaves the set unchanged. The tests write
 * weights files and sets without fields to a temporary folder, switch the step on through a
 * parameter, run it and read the set back from disk. Engine errors are turned into text, so
 * success and failure are both compared as strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/build/records/PackedRecordSet.h"
#include "engine/network/build/records/TimeZoneIds.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "tests/engine/network/build/ParameterScope.h"
#include "tests/engine/network/build/records/PackedSetFile.h"
#include "tests/support/TempDir.h"

using namespace netbuild;
using buildtest::SFile;

namespace {

// Record j gets zones[j], so the order of the list is the order expected in the set. A failed
// ASSERT leaves just this helper: the calling test is marked as failed but runs on.
void Weights(const std::u16string& path, const std::vector<std::uint16_t>& zones) {
    CWeightsFile f;
    ASSERT_TRUE(f.Create(path, static_cast<std::uint32_t>(zones.size()), 0, 0, 0));
    for (std::uint32_t j = 0; j < zones.size(); ++j) {
        SWeightRecord r;
        r.objectId = j;
        r.timeZone = zones[j];
        ASSERT_TRUE(f.WriteRecord(j, r));
    }
    f.Close();
}

void Set(const std::u16string& path, std::uint32_t n) {
    CPackedRecordSet set;
    ASSERT_TRUE(set.Create(path, n, 3));
}

// The engine error text of a call, "" when it returns.
template <typename F>
std::u16string ErrorOf(F&& f) {
    try {
        f();
    } catch (CIMExceptionEx* e) {
        // "?" stands for another code or a missing text, so an unexpected error cannot pass for
        // the "" of success. The text is copied before Delete because the pointer comes from the
        // exception.
        std::u16string text = e->Code() == -16 && e->Text1() ? e->Text1() : u"?";
        e->Delete();
        return text;
    }
    return {};
}

TEST(TimeZoneIds, EveryLevelGetsTheZoneOfEachWeightRecord) {
    testsupport::TempDir dir("tzid");
    buildtest::ParameterScope p;
    // 0xFFFF must come back as 65535, not -1: the expected list widens from unsigned 16-bit
    // values.
    const std::vector<std::uint16_t> level1 = {300, 0xFFFF, 65534, 5, 300, 301, 7}, level2 = {44, 300};
    Weights(dir.Win("a.wts"), level1);
    Weights(dir.Win("a2.wts"), level2);
    Set(dir.Win("a.wt2"), 7);
    Set(dir.Win("a2.wt2"), 2);
    const std::vector<std::u16string> weights = {dir.Win("a.wts"), dir.Win("a2.wts")},
                                      sets = {dir.Win("a.wt2"), dir.Win("a2.wt2")};

    // Time zones off: nothing is touched.
    const std::string before = dir.Read("a.wt2");
    EXPECT_EQ(ErrorOf([&] { AddTimeZoneIds(weights, sets); }), u"");
    EXPECT_EQ(dir.Read("a.wt2"), before);

    // Setting the path is enough to switch the step on; the test itself writes no map.kvo.
    p.set.SetParam(u"TimeZones", u"MappingPath", dir.Win("map.kvo").c_str());
    EXPECT_EQ(ErrorOf([&] { AddTimeZoneIds(weights, sets); }), u"");
    for (const auto& [name, zones] : {std::pair{"a.wt2", level1}, std::pair{"a2.wt2", level2}}) {
        const SFile f(dir.Read(name));
        ASSERT_EQ(f.fields.size(), 1u) << name;
        EXPECT_EQ(f.fields[0].kind, 99);
        EXPECT_EQ(f.fields[0].name, "TimeZoneID");
        EXPECT_EQ(f.fields[0].code, 11u);
        EXPECT_EQ(f.fields[0].dataType, 0);
        EXPECT_EQ(f.Values(0), std::vector<std::int32_t>(zones.begin(), zones.end())) << name;
    }

    // A second run finds the field there: it is set again, and the file
    // comes out the same.
    const std::string saved = dir.Read("a.wt2");
    EXPECT_EQ(ErrorOf([&] { AddTimeZoneIds(weights, sets); }), u"");
    EXPECT_EQ(dir.Read("a.wt2"), saved);
}

TEST(TimeZoneIds, FailuresNameTheFileAndLeaveTheSetAsItWas) {
    testsupport::TempDir dir("tzid");
    buildtest::ParameterScope p;
    p.set.SetParam(u"TimeZones", u"MappingPath", dir.Win("map.kvo").c_str());
    Weights(dir.Win("a.wts"), {1, 2, 3, 4});
    Set(dir.Win("short.wt2"), 3);
    const std::string before = dir.Read("short.wt2");
    struct Case {
        std::vector<std::u16string> weights, sets;
        const char16_t* named;
    };
    const Case cases[] = {
        {{dir.Win("a.wts")}, {dir.Win("short.wt2")}, u"short.wt2"},  // a record beyond the set
        {{dir.Win("none.wts")}, {dir.Win("short.wt2")}, u"none.wts"},
        {{dir.Win("a.wts")}, {dir.Win("none.wt2")}, u"none.wt2"},
        {{}, {dir.Win("short.wt2")}, u"weights"},
    };
    // The cases share short.wt2, so the byte comparison also ensures that the next case starts
    // from the same file.
    for (const Case& c : cases) {
        const std::u16string error = ErrorOf([&] { AddTimeZoneIds(c.weights, c.sets); });
        // A call that succeeds gives "", in which no name is found, so a missing error fails here
        // too.
        EXPECT_NE(error.find(c.named), std::u16string::npos) << std::string(error.begin(), error.end());
        EXPECT_EQ(dir.Read("short.wt2"), before);
    }
}

}  // namespace
