/*
 * Checks the settings objects that the create functions hand out through counted pointers, and the
 * classification of cost unit names. Values are mostly read before their setter runs, which fixes
 * what an unset object answers, and again afterwards. Each test creates its own objects, so
 * nothing carries over between them.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/network/config/settings/BuildSettings.h"

using namespace netcfg;

TEST(BuildSettings, EveryTextSlotStartsEmptyAndKeepsItsValue) {
    CMyUnkPtr<CRoutingBuildSettings> s;
    ASSERT_TRUE(CreateRoutingBuildSettings(s));
    std::set<int> seen;
    for (const SBuildTextSlot& row : kBuildSettingsTextSlots) {
        EXPECT_TRUE(seen.insert(row.text).second) << row.name;
        EXPECT_EQ(s->Text(row.text), u"") << row.name;
    }
    // With no repeats among the rows, an equal count means the table has one row for each of the
    // kBuildTextCount slots.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kBuildTextCount));
    for (const SBuildTextSlot& row : kBuildSettingsTextSlots) {
        const std::string name = row.name;
        ASSERT_TRUE(s->SetText(row.text, std::u16string(name.begin(), name.end())));
    }
    // Reading starts only after every slot is written, so two slots sharing storage would show the
    // later name in both.
    for (const SBuildTextSlot& row : kBuildSettingsTextSlots) {
        const std::string name = row.name;
        EXPECT_EQ(s->Text(row.text), std::u16string(name.begin(), name.end())) << row.name;
    }
    // The count is one past the slots and must be refused as an index.
    EXPECT_FALSE(s->SetText(kBuildTextCount, u"x"));
}

TEST(BuildSettings, ListsAndCountsBeforeAndAfterTheirSetters) {
    CMyUnkPtr<CRoutingBuildSettings> s;
    CreateRoutingBuildSettings(s);
    EXPECT_EQ(s->GetLevelFilterCount(), 0);
    EXPECT_EQ(s->GetLevelFilter(0), u"");
    EXPECT_EQ(s->GetAttributeRowCount(), 0);
    // The list starts with an entry to show that a failed call empties it.
    TextList lengths = {u"x"};
    EXPECT_FALSE(s->GetTextList(lengths));
    EXPECT_TRUE(lengths.empty());
    EXPECT_FALSE(s->HasSpeedClasses());
    s->AddLevelFilter(u"a");
    s->AddLevelFilter(u"b");
    EXPECT_EQ(s->GetLevelFilterCount(), 2);
    EXPECT_EQ(s->GetLevelFilter(1), u"b");
    s->ClearLevelFilters();
    EXPECT_EQ(s->GetLevelFilterCount(), 0);
    s->SetSpeeds(u"KMH", u"kilometers_per_hour", u"TYPE", u"kilometers_per_hour", {{u"motorway", u"1", u"", u"100"}}, 0);
    EXPECT_TRUE(s->HasSpeedClasses());
    // The field name given to SetSpeeds is also readable as a text slot.
    EXPECT_EQ(s->Text(kSpeedClassField), u"TYPE");

    CMyUnkPtr<CDrivingDirectionsSettings> dd;
    ASSERT_TRUE(CreateDrivingDirectionsSettings(dd));
    SSignpostSettings signposts;
    EXPECT_FALSE(dd->GetSignposts(signposts));
    signposts.signsTable = u"signs.kvo";
    dd->SetSignposts(signposts);
    SSignpostSettings out;
    ASSERT_TRUE(dd->GetSignposts(out));
    EXPECT_EQ(out.signsTable, u"signs.kvo");
}

TEST(BuildSettings, ClassifyCostUnit) {
    struct Case {
        const char16_t* name;
        int result, index;
    } cases[] = {{u"minutes", 1, 16}, {u"MINUTES", 1, 16}, {u"Reserved3", 2, 8}, {u"undefined", 2, 0},
                 {u"miles_per_hour", 2, 1}, {u"hours", 1, 17}, {u"furlongs", 0, 18}, {u"", 0, 18}};
    for (const Case& c : cases) {
        int index = -1;
        // Case is ignored, and the index is written even without a match: unknown and empty names
        // give 0 with index 18, one past "hours" at 17.
        EXPECT_EQ(ClassifyCostUnit(c.name, &index), c.result);
        EXPECT_EQ(index, c.index);
    }
    // Both a null name and a left-out index are accepted.
    EXPECT_EQ(ClassifyCostUnit(nullptr), 0);
}
