/*
 * Checks how road group conditions are rewritten between user field names and numbered
 * placeholders, and between single and double quotes. Conversion comes first; its double-quoted
 * result has to pass the condition check, and its single-quoted result has to turn into that same
 * text when only the quotes are changed. The helpers that collect field names and quote constants
 * are tested by themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/network/config/filters/FilterQuoting.h"
#include "engine/network/config/filters/RoadGroupFilters.h"

using namespace netcfg;

// A field becomes rg_fld plus its position in the list counted from 1, found without regard to
// case: fcc is second and gives rg_fld2. Constants are quoted even when numeric, so -5 becomes
// '-5', and the result has a space at each end. Arithmetic, unknown fields, unknown tokens and
// empty text are refused.
TEST(RoadGroupFilters, ConvertsExpressionsByTokens) {
    const std::vector<std::u16string> fields = {u"TYPE", u"FCC", u"NAME"};
    struct Case {
        const char16_t* expression;
        bool apostrophe;
        const char16_t* expected;  // null: refused
    } cases[] = {
        {u"FCC = 'A3'", true, u" rg_fld2 = 'A3' "},
        {u"FCC = 'A3'", false, u" rg_fld2 = \"A3\" "},
        {u"fcc = -5", true, u" rg_fld2 = '-5' "},
        {u"TYPE = 'motorway' OR TYPE = 'trunk'", true, u" rg_fld1 = 'motorway' OR rg_fld1 = 'trunk' "},
        {u"type = 'a' and fcc <> 'b'", false, u" rg_fld1 = \"a\" AND rg_fld2 <> \"b\" "},
        // A value with an apostrophe or a backslash is escaped, not altered.
        {u"NAME = 'O\\'Hare'", true, u" rg_fld3 = 'O\\'Hare' "},
        {u"NAME = 'O\\'Hare'", false, u" rg_fld3 = \"O'Hare\" "},
        {u"NAME = 'say \"hi\"'", false, u" rg_fld3 = \"say \\\"hi\\\"\" "},
        // A doubled apostrophe stands for one.
        {u"NAME = 'O''Brien'", true, u" rg_fld3 = 'O\\'Brien' "},
        {u"NAME = 'O''Brien'", false, u" rg_fld3 = \"O'Brien\" "},
        {u"NAME = ''''", false, u" rg_fld3 = \"'\" "},
        {u"NAME = 'a''' OR NAME = ''", false, u" rg_fld3 = \"a'\" OR rg_fld3 = \"\" "},
        {u"FCC + 1 = 2", true, nullptr},
        {u"OTHER = 1", true, nullptr},
        {u"FCC = $x", true, nullptr},
        {u"FCC = (", true, nullptr},
        {u"", true, nullptr},
    };
    for (const Case& c : cases) {
        // A refusal must leave the output alone, so it starts with text that a conversion could
        // not produce.
        std::u16string out = u"untouched";
        const bool ok = ConvertRoadGroupFilter(c.expression, out, fields, c.apostrophe);
        EXPECT_EQ(ok, c.expected != nullptr);
        EXPECT_EQ(out, c.expected ? c.expected : u"untouched");
    }
}

TEST(RoadGroupFilters, DoubleQuotedFormPassesTheConditionParser) {
    const std::vector<std::u16string> fields = {u"TYPE", u"NAME"};
    for (const char16_t* e : {u"TYPE = 'motorway'", u"NAME = 'O\\'Hare' AND TYPE <> 'x'", u"TYPE = -5"}) {
        std::u16string converted;
        ASSERT_TRUE(ConvertRoadGroupFilter(e, converted, fields, false));
        EXPECT_TRUE(CheckRoadGroupFilter(converted, fields));
        // The stored form turns back into the same condition.
        std::u16string stored, back;
        ASSERT_TRUE(ConvertRoadGroupFilter(e, stored, fields, true));
        ASSERT_TRUE(RequoteConstants(stored, u'\'', u'"', back));
        EXPECT_EQ(back, converted);
    }
    // Only two fields are listed, so a third placeholder refers to nothing and is refused.
    EXPECT_FALSE(CheckRoadGroupFilter(u" rg_fld3 = \"x\" ", fields));
}

TEST(RoadGroupFilters, FieldListsAndGeneralizer) {
    std::vector<std::u16string> names;
    // Collecting keeps names as they are written, repeats included; the next call folds fcc and
    // FCC into one upper-case entry.
    EXPECT_TRUE(CollectExpressionFields(u"fcc = 'A' OR FCC = 'B' OR type = 1", names));
    UniqueUpperNames(names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"FCC", u"TYPE"}));
    // A failed collection must not add the names it met before the error: in "A = (" the A comes
    // first, yet the list keeps its single entry.
    std::vector<std::u16string> kept = {u"A"};
    EXPECT_FALSE(CollectExpressionFields(u"A = $v", kept));
    EXPECT_FALSE(CollectExpressionFields(u"", kept));
    EXPECT_FALSE(CollectExpressionFields(u"A = (", kept));
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_EQ(BuildGeneralizerCondition({u"A", u"B"}), u"'A' == \"A\" && 'B' == \"B\" ");
    EXPECT_EQ(BuildGeneralizerCondition({}), u"");
}

TEST(FilterQuoting, RequotesConstantsOnly) {
    std::u16string out;
    // Escapes are rewritten for the new quote: the doubled backslash stays doubled, while \' loses
    // its backslash because an apostrophe needs none between double quotes.
    ASSERT_TRUE(RequoteConstants(u" rg_fld1 = 'a\\\\b' OR rg_fld2 = 'it\\'s' ", u'\'', u'"', out));
    EXPECT_EQ(out, u" rg_fld1 = \"a\\\\b\" OR rg_fld2 = \"it's\" ");
    EXPECT_FALSE(RequoteConstants(u"x = 'open", u'\'', u'"', out));
    EXPECT_EQ(QuoteConstant(u"O'Hare", u'\''), u"'O\\'Hare'");
}
