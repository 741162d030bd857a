// The collation of the lookup index: the diacritic map, the exact and
// case-folding comparisons, the separator rule, prefix tests and searches.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/text/TextFunctions.h"
#include "engine/geocode/collation/CharMap.h"

namespace {

using geocode::CCharMap;

// Splits the pairs into the two parallel arrays SetPairs takes, where equal indices belong
// together.
CCharMap MapOf(std::initializer_list<std::pair<char16_t, char16_t>> pairs) {  // {plain, marked}
    std::vector<char16_t> plain, marked;
    for (auto [p, m] : pairs) {
        plain.push_back(p);
        marked.push_back(m);
    }
    CCharMap map;
    map.SetPairs(plain.data(), marked.data(), static_cast<std::uint32_t>(plain.size()));
    return map;
}

// Comparisons may return any difference, such as 32 - 69, so tests that care about order alone
// reduce it to -1, 0 or 1.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(CharMap, EmptyMapOrdersByCodeUnit) {
    const CCharMap map;
    // B is 0x42 and a is 0x61, so upper case sorts before lower case; with folding, in the next
    // line, b counts as B and follows A.
    EXPECT_LT(geocode::CompareExact(map, u"B", u"a"), 0);
    EXPECT_GT(geocode::CompareNoCase(map, u"b", u"A"), 0);
    EXPECT_EQ(geocode::CompareNoCase(map, u"main", u"MAIN"), 0);
    // A text that is a prefix of the other sorts first, whichever side it stands on.
    EXPECT_LT(geocode::CompareExact(map, u"Main", u"Main Street"), 0);
    EXPECT_GT(geocode::CompareExact(map, u"Main Street", u"Main"), 0);
    auto exact = geocode::MakeCharCompare(map, true);
    auto folding = geocode::MakeCharCompare(map, false);
    EXPECT_LT(exact->Compare(u'B', u'a'), 0);
    EXPECT_NE(exact->Compare(u'a', u'A'), 0);
    EXPECT_EQ(folding->Compare(u'a', u'A'), 0);
}

// The counter is 32 bits wide because a char16_t would wrap to 0 and never reach the bound.
TEST(CharMap, UpperUnitIsTheSimpleUpperCaseOfEveryCodeUnit) {
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
        const auto u = static_cast<char16_t>(c);
        ASSERT_EQ(geocode::UpperUnit(u), WideToUpperChar(u)) << std::hex << c;
    }
}

TEST(CharMap, DiacriticPairsFoldOntoThePlainCharacter) {
    CCharMap map = MapOf({{u'E', u'\u00C9'}});
    EXPECT_EQ(geocode::CompareExact(map, u"\u00C9cole", u"Ecole"), 0);
    EXPECT_EQ(geocode::CompareNoCase(map, u"\u00C9cole", u"Ecole"), 0);
    // The map turns U+00C9 into E, but the exact comparison still tells e from E; only folding, in
    // the next line, makes them equal.
    EXPECT_NE(geocode::CompareExact(map, u"ecole", u"\u00C9cole"), 0);
    EXPECT_EQ(geocode::CompareNoCase(map, u"ecole", u"\u00C9cole"), 0);
    EXPECT_EQ(geocode::MakeCharCompare(map, true)->Compare(u'\u00C9', u'E'), 0);
    // A later pair for the same character wins.
    map = MapOf({{u'E', u'\u00C9'}, {u'e', u'\u00C9'}});
    EXPECT_EQ(map.Mapped(u'\u00C9'), u'e');
    EXPECT_NE(geocode::MakeCharCompare(map, true)->Compare(u'\u00C9', u'E'), 0);
    // A pair with value 0 leaves its character standing for itself.
    map = MapOf({{0, u'x'}});
    EXPECT_EQ(map.Mapped(u'x'), u'x');
    auto view = geocode::MakeCharMapView(map);
    const char16_t *plain, *marked;
    std::uint32_t count;
    view->GetPairs(&plain, &marked, &count);
    // The view still lists the pair with value 0. Its GetMapped reports 0 for such a character,
    // while Mapped on the map returns the character itself.
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(marked[0], u'x');
    EXPECT_EQ(view->GetMapped(u'x'), 0);
}

TEST(CharMap, SeparatorRuleMatchesSpaceOrEnd) {
    const CCharMap map;
    for (bool caseSensitive : {true, false}) {
        // The last argument turns the separator rule on: a carriage return in the first text
        // matches a space or the end of the second.
        auto cmp = geocode::MakeStringCompare(map, caseSensitive, true);
        EXPECT_EQ(cmp->Compare(u"MAIN\rST", u"MAIN ST"), 0);
        EXPECT_EQ(cmp->Compare(u"MAIN\r", u"MAIN"), 0);
        // Against any other character the carriage return counts as a space, so the result is
        // space minus E, 32 - 69 = -37.
        EXPECT_EQ(cmp->Compare(u"MAIN\r", u"MAINE"), 32 - 69);
        EXPECT_TRUE(cmp->IsLessOrEqual(u"MAIN\r", u"MAINE"));
        EXPECT_EQ(cmp->Compare(u"MAIN\r", u"MAIN\r"), 0);
        // StartsWith takes the prefix first and the full text second; swapping them changes the
        // answer, as the next line shows.
        EXPECT_TRUE(cmp->StartsWith(u"MA", u"MAIN"));
        EXPECT_FALSE(cmp->StartsWith(u"MAIN", u"MA"));
        EXPECT_TRUE(cmp->StartsWith(u"", u"ANY"));
        EXPECT_TRUE(cmp->StartsWith(u"MAIN\rS", u"MAIN ST"));
    }
    auto folding = geocode::MakeStringCompare(map, false, true);
    EXPECT_EQ(folding->Compare(u"main\rst", u"MAIN ST"), 0);
    auto plain = geocode::MakeStringCompare(map, true, false);
    // With the rule off, a carriage return is an ordinary character and no longer equals a space.
    EXPECT_NE(plain->Compare(u"MAIN\rST", u"MAIN ST"), 0);
    EXPECT_TRUE(plain->StartsWith(u"Main", u"Main Street"));
    EXPECT_FALSE(plain->StartsWith(u"Main Street", u"Main"));
}

TEST(CharMap, PrefixTestsNeverSplitASurrogatePair) {
    const CCharMap map;
    // U+1F600 is D83D DE00: the search text has 3 code units, 2 characters.
    const std::u16string p = u"A\U0001F600";
    const std::u16string q = u"A\U0001F600B";
    const std::u16string other = u"A\U0001F601";
    EXPECT_EQ(geocode::CountCharacters(p.c_str()), 2u);
    // The count goes in as characters and comes out as code units: A takes one and the emoji two,
    // so two characters are three units.
    EXPECT_EQ(geocode::UnitsOfCharacters(q.c_str(), 2), 3u);
    for (bool caseSensitive : {true, false})
        for (bool separated : {true, false}) {
            auto cmp = geocode::MakeStringCompare(map, caseSensitive, separated);
            EXPECT_TRUE(cmp->StartsWith(p.c_str(), q.c_str())) << caseSensitive << separated;
            // The two emoji share the high unit D83D and differ only in the low one, so a prefix
            // cut after the high unit would wrongly match.
            EXPECT_FALSE(cmp->StartsWith(p.c_str(), other.c_str())) << caseSensitive << separated;
        }
    // The flag has the opposite sense to MakeStringCompare's: here true means case-folding and
    // false exact.
    const geocode::CPrefixMatcher matcher(map, false);
    EXPECT_TRUE(matcher.Accepts(p.c_str(), q.c_str()));
    EXPECT_FALSE(matcher.Accepts(p.c_str(), other.c_str()));
}

TEST(CharMap, FindFirstMatchOverSortedTexts) {
    const CCharMap map;
    const std::vector<const char16_t*> sorted = {u"Ash", u"Main Rd", u"Main St", u"Oak"};
    auto at = [&](std::int64_t i) { return sorted[static_cast<std::size_t>(i)]; };
    const geocode::CPrefixMatcher matcher(map, true);  // case-folding
    // Entries 1 and 2 both start with Main, and the first must be returned. The bounds are
    // inclusive, as Oak at index 3 shows.
    EXPECT_EQ(geocode::FindFirstMatch<const char16_t*>(u"Main", at, 0, 3, matcher), 1);
    EXPECT_EQ(geocode::FindFirstMatch<const char16_t*>(u"main s", at, 0, 3, matcher), 2);
    // A search without a match gives 0 here, the same as a match at entry 0 would, so the index
    // alone does not prove a match.
    EXPECT_EQ(geocode::FindFirstMatch<const char16_t*>(u"Elm", at, 0, 3, matcher), 0);
    EXPECT_EQ(geocode::FindFirstMatch<const char16_t*>(u"Aa", at, 0, 3, matcher), 0);
    EXPECT_EQ(geocode::FindFirstMatch<const char16_t*>(u"Oak", at, 0, 3, matcher), 3);
    const std::vector<std::uint32_t> values = {2, 4, 4, 9};
    auto value = [&](std::int64_t i) { return values[static_cast<std::size_t>(i)]; };
    // The last two arguments are a start and a count, and the lowest index among equal values is
    // returned.
    EXPECT_EQ(geocode::FindValueIndex(4, value, 0, 4), 1);
    // The result is relative to the start: 9 is at index 3, which is 2 counted from 1.
    EXPECT_EQ(geocode::FindValueIndex(9, value, 1, 3), 2);
    EXPECT_LT(geocode::FindValueIndex(5, value, 0, 4), 0);
    EXPECT_EQ(geocode::FindValueIndex(5, value, 0, 0), -1);
}

TEST(CharMap, SortsAscending) {
    char16_t symbols[] = {u'C', u'A', u'C', u'B'};
    geocode::SortSymbols(symbols, 4);
    EXPECT_EQ(std::u16string(symbols, 4), u"ABCC");
    geocode::SortSymbols(symbols, 0);
    const CCharMap map = MapOf({{u'E', u'\u00C9'}});
    std::vector<std::u16string> texts = {u"Main St", u"\u00C9lm", u"ash", u"Main", u"Oak", u"Oak"};
    // U+00C9 sorts as E, ahead of M and O, while lower-case ash comes last because a is above
    // every capital.
    geocode::SortTexts(map, false, texts);  // exact
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"\u00C9lm", u"Main", u"Main St", u"Oak", u"Oak", u"ash"}));
    geocode::SortTexts(map, true, texts);  // case-folding
    // Folding moves ash to the front, as ASH. Main stays before Main St, being its prefix.
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"ash", u"\u00C9lm", u"Main", u"Main St", u"Oak", u"Oak"}));
    EXPECT_EQ(Sign(geocode::CompareUpper(u"abc", u"ABD")), -1);
    EXPECT_EQ(Sign(geocode::CompareCodeUnits(u"B", u"a")), -1);
    // Comparing zero units gives equality whatever the texts are; with three units Mai and Main
    // still agree.
    EXPECT_EQ(geocode::CompareNExact(map, u"Mai", u"Main", 0), 0);
    EXPECT_EQ(geocode::CompareNExact(map, u"Mai", u"Main", 3), 0);
}

}  // namespace

namespace {

// Case folding per code point: a letter outside the BMP (Deseret U+10428,
// upper case U+10400) folds whole, in every comparison of the index and
// in the sorter's order; an emoji and the BMP stay as they were.
TEST(CharMap, LettersOutsideTheBmpFoldPerCodePoint) {
    // Upper case keeps every supplementary character on its high unit.
    for (char32_t cp = 0x10000; cp < 0x110000; ++cp) {
        // The usual UTF-16 split: U+10428 less 0x10000 is 0x428, whose upper bits give D801 and
        // whose low ten bits, 0x28, give DC28.
        const auto high = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        const auto low = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        const char16_t upper = geocode::UpperLowSurrogate(high, low);
        // The result replaces only the low unit of a pair, so it must itself be a low surrogate or
        // the folded text would be malformed.
        ASSERT_TRUE(geocode::IsLowSurrogateUnit(upper)) << static_cast<std::uint32_t>(cp);
    }
    EXPECT_EQ(geocode::UpperLowSurrogate(0xD801, 0xDC28), char16_t(0xDC00));
    const CCharMap map;
    struct SCase {
        std::u16string a, b;
        int noCase, exact;  // signs
    };
    // In the third case U+10429 folds to U+10401, which is below U+10402, hence -1; exactly, the
    // first units to differ are DC28 and DC00, hence 1.
    const SCase cases[] = {
        {u"\U00010428", u"\U00010400", 0, 1},
        {u"x\U00010428y", u"X\U00010400Y", 0, 1},
        {u"\U00010428\U00010429", u"\U00010400\U00010402", -1, 1},
        {u"\U0001F600", u"\U0001F600", 0, 0},
        {u"\U0001F600", u"\U0001F601", -1, -1},
        {u"main", u"MAIN", 0, 1},
    };
    for (const SCase& c : cases) {
        // Prints the code units as numbers, so a failing case can be identified whatever
        // characters it contains.
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(c.a.begin(), c.a.end())));
        EXPECT_EQ(Sign(geocode::CompareNoCase(map, c.a.c_str(), c.b.c_str())), c.noCase);
        EXPECT_EQ(Sign(geocode::CompareUpper(c.a.c_str(), c.b.c_str())), c.noCase);
        EXPECT_EQ(Sign(geocode::CompareExact(map, c.a.c_str(), c.b.c_str())), c.exact);
        for (bool separated : {false, true}) {
            auto cmp = geocode::MakeStringCompare(map, false, separated);
            // The two texts of each case have equal length, so being a prefix is the same as being
            // equal under folding.
            EXPECT_EQ(cmp->StartsWith(c.a.c_str(), c.b.c_str()), c.noCase == 0) << separated;
        }
        EXPECT_EQ(geocode::CPrefixMatcher(map, true).Accepts(c.a.c_str(), c.b.c_str()), c.noCase == 0);
    }
}

}  // namespace
