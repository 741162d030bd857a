// Alias maps: translation, completion with next symbols, aliases of a name,
// both case forms.
#include <gtest/gtest.h>

#include "engine/geocode/model/AliasMap.h"

namespace {

using namespace geocode;

CMyUnkPtr<CAliasMap> MakeMap(bool caseSensitive, std::vector<std::pair<std::u16string, std::u16string>> pairs) {
    CMemoryTextStorage strings;
    strings.texts.push_back(u"unused");
    for (auto& [name, alias] : pairs) {
        strings.texts.push_back(name);
        strings.texts.push_back(alias);
    }
    CMyUnkPtr<CAliasMap> map;
    CAliasMap* m = CreateCounted<CAliasMap>(map, caseSensitive);
    EXPECT_TRUE(m->Fill(strings, 1, static_cast<std::uint32_t>(pairs.size())));
    return map;
}

TEST(AliasMap, EmptyMap) {
    auto map = MakeMap(false, {});
    std::u16string name;
    map->Translate(u"ST", name);
    EXPECT_EQ(name, u"ST");
    std::vector<std::u16string> names;
    std::vector<char16_t> next;
    map->Complete(u"ST", names, next);
    EXPECT_EQ(names, std::vector<std::u16string>{u"ST"});
    EXPECT_EQ(next, std::vector<char16_t>{13});
    std::vector<std::u16string> aliases;
    EXPECT_TRUE(map->GetAliases(u"STREET", aliases));
    EXPECT_TRUE(aliases.empty());
    EXPECT_EQ(map->GetCount(), 0);
}

TEST(AliasMap, CompleteGivesNextSymbols) {
    auto map = MakeMap(false, {{u"STREET", u"STR"}, {u"STREET", u"ST"}, {u"AVENUE", u"AVE"}});
    std::vector<std::u16string> names;
    std::vector<char16_t> next;
    map->Complete(u"ST", names, next);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"STREET", u"STREET"}));
    EXPECT_EQ(next, (std::vector<char16_t>{10, 82}));
    map->Complete(u"S", names, next);
    EXPECT_EQ(next, (std::vector<char16_t>{84, 84}));
    map->Complete(u"X", names, next);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(next.empty());
    map->Complete(u"", names, next);
    EXPECT_EQ(next, (std::vector<char16_t>{u'A', u'S', u'S'}));

    std::vector<std::u16string> aliases{u"kept"};
    EXPECT_TRUE(map->GetAliases(u"STREET", aliases));
    std::sort(aliases.begin() + 1, aliases.end());
    EXPECT_EQ(aliases, (std::vector<std::u16string>{u"kept", u"ST", u"STR"}));
}

TEST(AliasMap, CaseForms) {
    std::u16string name;
    MakeMap(false, {{u"STREET", u"ST"}})->Translate(u"st", name);
    EXPECT_EQ(name, u"STREET");
    MakeMap(true, {{u"STREET", u"ST"}})->Translate(u"st", name);
    EXPECT_EQ(name, u"st");
    MakeMap(true, {{u"STREET", u"ST"}})->Translate(u"ST", name);
    EXPECT_EQ(name, u"STREET");
}

TEST(AliasMap, GetPairRangeAndDuplicates) {
    auto map = MakeMap(false, {{u"ONE", u"X"}, {u"TWO", u"X"}, {u"ZERO", u"A"}});
    std::u16string name = u"n", alias = u"a";
    EXPECT_FALSE(map->GetPair(-1, name, alias));
    EXPECT_FALSE(map->GetPair(3, name, alias));
    EXPECT_EQ(name, u"n");
    ASSERT_TRUE(map->GetPair(0, name, alias));
    EXPECT_EQ(name, u"ONE");
    // Duplicate aliases: the first pair in alias order, one completion each.
    map->Translate(u"X", name);
    EXPECT_EQ(name, u"ONE");
    std::vector<std::u16string> names;
    std::vector<char16_t> next;
    map->Complete(u"X", names, next);
    EXPECT_EQ(names.size(), 2u);
}

TEST(AliasMap, NextSymbolsCountCodeUnits) {
    // A character outside the BMP is two code units; the symbol after it
    // is the unit following both.
    const std::u16string face = u"\U0001F600";
    auto map = MakeMap(true, {{u"NAME", face + u"B"}});
    std::vector<std::u16string> names;
    std::vector<char16_t> next;
    map->Complete(face, names, next);
    EXPECT_EQ(next, std::vector<char16_t>{u'B'});
    map->Complete(face.substr(0, 1), names, next);
    EXPECT_EQ(next, std::vector<char16_t>{face[1]});
}

TEST(AliasMap, FillFailureEmptiesTheMap) {
    CMemoryTextStorage strings;
    strings.texts = {u"NAME", u"ALIAS", u"ORPHAN"};
    CMyUnkPtr<CAliasMap> map;
    CAliasMap* m = CreateCounted<CAliasMap>(map, false);
    EXPECT_FALSE(m->Fill(strings, 0, 2));
    EXPECT_EQ(m->GetCount(), 0);
}

}  // namespace
