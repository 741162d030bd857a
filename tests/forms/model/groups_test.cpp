/*
 * Checks a registry that files model instances under paths: spellings of a path that differ only
 * in case share one group, which keeps its members in the order of adding. Lookups answer by bool
 * and pass the group through an out parameter. The smaller pieces, a single group, the error list
 * and the case-folded keys, are then tested on their own.
 */
#include "forms/model/Groups.h"

#include <gtest/gtest.h>

#include "forms/model/Settings.h"

namespace forms {
namespace {

TEST(FormsGroups, PathsJoinGroupsWithoutRegardToCase) {
    clsGrpNames registry;
    auto a1 = std::make_shared<xmlInstance>(), a2 = std::make_shared<xmlInstance>(), b = std::make_shared<xmlInstance>();
    EXPECT_TRUE(registry.addNode(u"/a", a1));
    EXPECT_TRUE(registry.addNode(u"/A", a2));
    EXPECT_TRUE(registry.addNode(u"/b", b));
    // The group keeps the spelling added first: /a and /A give the one entry /a.
    EXPECT_EQ(registry.getColxPaths(), (std::vector<std::u16string>{u"/a", u"/b"}));
    ASSERT_EQ(registry.getColNodes().size(), 2u);
    struct Case {
        const char16_t* path;
        bool found;
        InstanceCollection members;
    } cases[] = {{u"/a", true, {a1, a2}}, {u"/A", true, {a1, a2}}, {u"/b", true, {b}}, {u"/c", false, {}},
                 {u"/a/", false, {}}};
    // A trailing slash makes a different path, so /a/ is not found although /a is.
    for (const Case& c : cases) {
        std::shared_ptr<clsColNames> group;
        EXPECT_EQ(registry.getColGrp(c.path, group), c.found);
        if (c.found) {
            EXPECT_EQ(group->getColxmlInst(), c.members);
        }
    }
    // The lists handed out are the live ones.
    std::shared_ptr<clsColNames> group;
    ASSERT_TRUE(registry.getColGrp(u"/b", group));
    group->getColxmlInst().push_back(a1);
    std::shared_ptr<clsColNames> again;
    ASSERT_TRUE(registry.getColGrp(u"/B", again));
    // b from the start plus the a1 pushed through the first lookup make 2.
    EXPECT_EQ(again->getColxmlInst().size(), 2u);
}

TEST(FormsGroups, NewestModelOfAGroup) {
    clsColNames names;
    auto untouched = std::make_shared<xmlInstance>();
    // Starts as a recognizable instance, so that a failed call can be seen to leave it alone.
    std::shared_ptr<xmlInstance> out = untouched;
    EXPECT_FALSE(names.getColNew(out));
    EXPECT_EQ(out, untouched);
    auto first = std::make_shared<xmlInstance>(), last = std::make_shared<xmlInstance>();
    names.addxmlInst(first);
    names.addxmlInst(last);
    EXPECT_TRUE(names.getColNew(out));
    EXPECT_EQ(out, last);
}

TEST(FormsGroups, ErrorsAreKeyedByTheirCount) {
    clsRptError errors;
    EXPECT_FALSE(errors.isErrors());
    // The key is the number of errors already held, as text, so the third one gets 2.
    for (const char16_t* text : {u"one", u"two", u"three"}) errors.AddError(text);
    EXPECT_TRUE(errors.isErrors());
    std::vector<std::pair<std::u16string, std::u16string>>* list = nullptr;
    ASSERT_TRUE(errors.getErrorList(list));
    EXPECT_EQ(*list, (std::vector<std::pair<std::u16string, std::u16string>>{
                         {u"0", u"one"}, {u"1", u"two"}, {u"2", u"three"}}));
}

TEST(FormsGroups, FoldedKeysAgreeAcrossCaseAndPlanes) {
    EXPECT_EQ(FoldedKey(u"/Root/ÄRGER/i"), FoldedKey(u"/root/ärger/I"));
    // Both letters are surrogate pairs in UTF-16; folding unit by unit would leave them different.
    EXPECT_EQ(FoldedKey(u"\U00010400"), FoldedKey(u"\U00010428"));  // Deseret capital and small long I
    EXPECT_NE(FoldedKey(u"/a"), FoldedKey(u"/b"));
}

}  // namespace
}  // namespace forms
