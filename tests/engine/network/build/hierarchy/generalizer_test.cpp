/*
 * Checks how a generalizer condition goes from text to a yes or no, and how road class filters are
 * read and applied. CTokenArray splits a text into tokens, CProcessor::Evaluate walks them and
 * hands the comparisons to a CTokenComparerI, and CTopoComparer answers these from two records of
 * a source table. The steps are tested apart first, with a scripted comparer in place of a table,
 * and then joined on small tables in a temporary directory. Failures are told apart by the codes
 * posted to the log or by the raised error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/build/hierarchy/Generalizer.h"
#include "engine/network/build/hierarchy/RoadClasses.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "platform/mfc/exceptions.h"
#include "tests/engine/network/build/ParameterScope.h"
#include "tests/engine/network/build/Raises.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/engine/network/build/SmallTable.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

// The loop runs up to and including a.Count(), because the end token sits one past the counted
// ones. A text without tokens thus still gives one element.
std::vector<SGenToken> Tokens(const std::u16string& text) {
    CTokenArray a;
    a.Create(text);
    std::vector<SGenToken> out;
    for (std::size_t i = 0; i <= a.Count(); ++i) out.push_back(a[i]);
    return out;
}

// The codes the log got while `f` ran, and whether it raised.
template <class F>
std::vector<int> CodesOf(F&& f, bool* raised = nullptr) {
    // The scope must be open before `f` runs, since the codes come from its sink. The posts keep
    // their order, which matters where one failure posts two codes.
    buildtest::LogScope log;
    const bool r = buildtest::Raises(f);
    if (raised) *raised = r;
    std::vector<int> codes;
    for (const auto& p : log.sink.posts) codes.push_back(std::get<1>(p));
    return codes;
}

// Answers the operands' comparisons in turn from a list and counts them.
struct ScriptedComparer : CTokenComparerI {
    // at() throws when more comparisons are asked for than there are answers. As `calls` is also
    // the index into the list, it must go back to 0 before a new list is used.
    std::vector<bool> answers;
    std::size_t calls = 0;
    bool Compare(const SGenToken&, const SGenToken&, std::int32_t) override { return answers.at(calls++); }
};

}  // namespace

TEST(GeneralizerParser, TokensKindsValuesAndTexts) {
    const auto t = Tokens(u"('NAME' == \"NAME\" || [Main]<=12 && 3.5 != x9),;: # rest");
    struct Want {
        std::int32_t kind, value;
        std::u16string text;
    };
    // The value of a quoted token tells its quotes: 0 single, 1 double, 2 brackets. An integer
    // carries its number there, while a real leaves it 0 and uses `real`.
    const Want want[] = {{kGenOpen, 0, u"("},      {kGenQuoted, 0, u"NAME"}, {kGenCompare, 0, u"=="},
                         {kGenQuoted, 1, u"NAME"}, {kGenLogical, 1, u"||"},  {kGenQuoted, 2, u"Main"},
                         {kGenCompare, 3, u"<="},  {kGenInteger, 12, u"12"}, {kGenLogical, 0, u"&&"},
                         {kGenReal, 0, u"3.5"},    {kGenCompare, 1, u"!="},  {kGenWord, 0, u"x9"},
                         {kGenClose, 0, u")"},     {kGenComma, 0, u","},     {kGenSemicolon, 0, u";"},
                         {kGenColon, 0, u":"},     {kGenEnd, 0, u""}};
    ASSERT_EQ(t.size(), std::size(want));
    for (std::size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].kind, want[i].kind) << i;
        EXPECT_EQ(t[i].value, want[i].value) << i;
        EXPECT_EQ(t[i].Text(), want[i].text) << i;
    }
    EXPECT_DOUBLE_EQ(t[9].real, 3.5);
    EXPECT_EQ(t[1].position, 1);
    // The operators are numbered 0 to 5 in this order, and CompareText and CompareNumbers take the
    // same numbers.
    const auto ops = Tokens(u"== != < <= > >=");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ops[static_cast<std::size_t>(i)].value, i);

    // A word is cut to 63 characters. The size of 2 (word and end) shows that the other 37 are
    // dropped, not made into a second word.
    const auto longWord = Tokens(std::u16string(100, u'a'));
    ASSERT_EQ(longWord.size(), 2u);
    EXPECT_EQ(longWord[0].Text(), std::u16string(63, u'a'));
    EXPECT_TRUE(Tokens(u"   # all comment").size() == 1);
}

TEST(GeneralizerParser, ErrorsAreReportedWithTheirCodesAndRaise) {
    // 'NA#ME' fails with 69 like a single quote left open: the # starts a comment even between
    // quotes and so removes the closing one.
    const struct {
        std::u16string text;
        int code;
    } cases[] = {
        {u"'A' = 1", 68},       {u"'A' =< 1", 68},  {u"'A' == 1 & 'B' == 2", 67}, {u"'A' == 1 |& 'B' == 2", 67},
        {u"'NAME == 1", 69},     {u"\"NAME == 1", 230}, {u"[Main == 1", 70},        {u"'A' == $", 70},
        {u"'NA#ME' == 1", 69},
    };
    for (const auto& c : cases) {
        bool raised = false;
        const auto codes = CodesOf([&] { Tokens(c.text); }, &raised);
        EXPECT_TRUE(raised);
        // The code of the cause comes first, then 66 for the text as a whole.
        EXPECT_EQ(codes, (std::vector<int>{c.code, 66})) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(GeneralizerProcessor, LeftToRightWithoutPrecedenceAndEveryOperandEvaluated) {
    CTokenArray a;
    a.Create(u"'a' == 1 || 'b' == 1 && 'c' == 1");
    ScriptedComparer s;
    s.answers = {true, false, false};
    EXPECT_FALSE(CProcessor::Evaluate(a, s));  // (a or b) and c; "&&" first would give true
    // A true left side of || could end the work early, but 'b' is still compared. An operand that
    // cannot change the result can therefore still raise an error.
    EXPECT_EQ(s.calls, 3u);

    CTokenArray b;
    b.Create(u"'a' == 1 && ('b' == 1 || 'c' == 1)");
    s.calls = 0;
    s.answers = {true, false, true};
    EXPECT_TRUE(CProcessor::Evaluate(b, s));
    EXPECT_EQ(s.calls, 3u);

    // Tokens after one chain are not read.
    CTokenArray c;
    // A closing parenthesis without a partner ends the chain quietly, unlike a missing one, which
    // raises 73 in the test below.
    c.Create(u"'a' == 1 ) garbage");
    s.calls = 0;
    s.answers = {true};
    EXPECT_TRUE(CProcessor::Evaluate(c, s));
}

TEST(GeneralizerProcessor, Errors) {
    // 75 stands for a missing or unusable operand, 74 for a missing comparison operator and 73 for
    // a parenthesis left open.
    const struct {
        std::u16string text;
        int code;
    } cases[] = {
        {u"", 75}, {u"x == 1", 75}, {u"'a' 'b'", 74}, {u"('a' == 1", 73}, {u"'a' == 1 && ", 75}, {u"== 1", 75},
    };
    for (const auto& c : cases) {
        CTokenArray a;
        // Create is outside CodesOf: these texts split into tokens without error, and the failure
        // comes from Evaluate alone.
        a.Create(c.text);
        ScriptedComparer s;
        s.answers = {true, true};
        bool raised = false;
        EXPECT_EQ(CodesOf([&] { CProcessor::Evaluate(a, s); }, &raised), std::vector<int>{c.code})
            << std::string(c.text.begin(), c.text.end());
        EXPECT_TRUE(raised);
    }
}

TEST(GeneralizerComparer, StreetRecordsAndConstants) {
    testsupport::TempDir dir;
    buildtest::WriteTable(dir, "streets",
                          {{"NAME", true, {"Main", "Main", "Side", "main"}},
                           {"TYPE", true, {"highway.primary", "highway.primary", "highway.secondary", "x"}},
                           {"SPEED", false, {"9", "10", "60", "50"}}});
    CSourceTableReader table;
    table.OpenAttributes(dir.Win("streets.kvo"));
    // Single quotes read the field from record r1, double quotes from r2, and brackets hold a
    // literal. With records 2 and 0, 'SPEED' is 60 and "SPEED" is 9.
    auto eval = [&](const std::u16string& text, std::uint32_t r1, std::uint32_t r2) {
        CTokenArray a;
        a.Create(text);
        CTopoComparer c;
        c.Set(&table, r1, r2);
        return CProcessor::Evaluate(a, c);
    };
    const std::u16string sameStreet = u"'NAME' == \"NAME\" && 'TYPE' == \"TYPE\"";
    EXPECT_TRUE(eval(sameStreet, 0, 1));
    EXPECT_FALSE(eval(sameStreet, 0, 2));
    EXPECT_FALSE(eval(sameStreet, 0, 3));  // no case folding
    EXPECT_TRUE(eval(u"'SPEED' > 50", 2, 0));
    EXPECT_FALSE(eval(u"'SPEED' > 50", 0, 2));
    EXPECT_TRUE(eval(u"\"SPEED\" > 50", 0, 2));
    EXPECT_TRUE(eval(u"'SPEED' >= 59.5", 2, 0));
    EXPECT_TRUE(eval(u"'NAME' == [Main]", 1, 2));
    EXPECT_FALSE(eval(u"\"NAME\" == [Main]", 1, 2));
    // Literals are kept as written.
    EXPECT_TRUE(eval(u"'TYPE' == [highway.primary]", 0, 3));
    // Two number fields compare as numbers: 9 < 10, though "9" > "10".
    EXPECT_TRUE(eval(u"'SPEED' < \"SPEED\"", 0, 1));
    EXPECT_TRUE(eval(u"'TYPE' != \"TYPE\" || 'SPEED' < \"SPEED\"", 0, 2));

    // The left operand must be a field, or 172 follows. On the right a single-quoted name or a
    // parenthesis gives 163. The remaining codes are for a text met by a number, split by what
    // stands on each side.
    const struct {
        std::u16string text;
        int code;
    } errors[] = {
        {u"'SPEED' == [Main]", 159}, {u"'NAME' > 5", 161},       {u"'NAME' == 'TYPE'", 163},
        {u"'NAME' == \"SPEED\"", 156}, {u"[NAME] == \"NAME\"", 172}, {u"1 == 'NAME'", 172},
        {u"'NAME' == (", 163},
    };
    for (const auto& e : errors) {
        bool raised = false;
        EXPECT_EQ(CodesOf([&] { eval(e.text, 0, 1); }, &raised), std::vector<int>{e.code})
            << std::string(e.text.begin(), e.text.end());
        EXPECT_TRUE(raised);
    }
    buildtest::LogScope log;
    EXPECT_TRUE(buildtest::Raises([&] { eval(u"'NAME' == 'TYPE'", 0, 1); }));
    ASSERT_EQ(log.sink.posts.size(), 1u);
    EXPECT_EQ(std::get<2>(log.sink.posts[0]), u"CTopoComparer: Unknown Token2 - TYPE");
}

// One comparer serves many pairs in turn: the texts it keeps must answer as
// the table does, across evictions and when the table changes.
TEST(GeneralizerComparer, KeptTextsAnswerAsTheTable) {
    testsupport::TempDir dir;
    const std::vector<std::string> names = {"a", "b", "a", "c", "b", "a", "", "c", "a", "d", "b", "a"};
    const std::vector<std::string> kinds = {"x", "x", "y", "y", "x", "z", "x", "y", "y", "x", "z", "z"};
    // The same records hold other texts in the second table.
    std::vector<std::string> otherNames = names, otherKinds = kinds;
    // The suffix leaves equal texts equal and different ones different, so the condition gives the
    // same answers for both tables. A text kept over from the first table would show only in the
    // GetText checks below.
    for (std::string& t : otherNames) t += "2";
    for (std::string& t : otherKinds) t += "2";
    buildtest::WriteTable(dir, "one", {{"NAME", true, names}, {"KIND", true, kinds}});
    buildtest::WriteTable(dir, "two", {{"NAME", true, otherNames}, {"KIND", true, otherKinds}});
    CSourceTableReader one, two;
    one.OpenAttributes(dir.Win("one.kvo"));
    two.OpenAttributes(dir.Win("two.kvo"));
    CTokenArray condition;
    condition.Create(u"'NAME' == \"NAME\" && 'KIND' != \"KIND\"");
    // These direct reads move the same reader that the comparer uses, so the comparer cannot count
    // on the record the reader was left at.
    auto table = [&](CSourceTableReader& t, std::uint32_t r, const std::u16string& field) {
        std::u16string out;
        t.Seek(r);
        EXPECT_TRUE(t.GetString(field, out));
        return out;
    };
    // Declared outside the passes on purpose: the second pass must notice the new table through
    // Set, although the record numbers repeat.
    CTopoComparer kept;
    const std::uint32_t n = static_cast<std::uint32_t>(names.size());
    for (int pass = 0; pass < 2; ++pass) {
        CSourceTableReader& t = pass == 0 ? one : two;
        // Neighbouring pairs, then jumps that cycle through more records than are kept.
        for (std::uint32_t i = 0; i < 3 * n; ++i) {
            // The steps 5 and 7 share no factor with the 12 records, so both sides reach each
            // record. For i = 12 the pair is 0 and 87 % 12 = 3.
            const std::uint32_t r1 = i < n ? i : (i * 5) % n, r2 = i < n ? (i + 1) % n : (i * 7 + 3) % n;
            kept.Set(&t, r1, r2);
            const bool want = table(t, r1, u"NAME") == table(t, r2, u"NAME") &&
                              table(t, r1, u"KIND") != table(t, r2, u"KIND");
            EXPECT_EQ(CProcessor::Evaluate(condition, kept), want) << pass << " " << r1 << " " << r2;
            for (const std::uint32_t r : {r1, r2})
                for (const std::u16string field : {u"NAME", u"KIND"}) {
                    std::u16string text;
                    EXPECT_TRUE(kept.GetText(r, field, text));
                    EXPECT_EQ(text, table(t, r, field)) << pass << " " << r;
                }
        }
    }
}

TEST(GeneralizerComparer, OperatorCodesOfTextsAndNumbers) {
    EXPECT_TRUE(CTopoComparer::CompareText(u"a", u"b", 2));
    EXPECT_TRUE(CTopoComparer::CompareText(u"B", u"a", 2));  // exact order, no folding
    EXPECT_TRUE(CTopoComparer::CompareText(u"b", u"b", 3));
    EXPECT_TRUE(CTopoComparer::CompareNumbers(2, 1, 4));
    EXPECT_TRUE(CTopoComparer::CompareNumbers(1, 1, 5));
    // Operator numbers outside 0 to 5 are refused, with 71 for texts and 72 for numbers.
    EXPECT_EQ(CodesOf([] { CTopoComparer::CompareText(u"a", u"a", 6); }), std::vector<int>{71});
    EXPECT_EQ(CodesOf([] { CTopoComparer::CompareNumbers(1, 1, -1); }), std::vector<int>{72});
}

TEST(GeneralizerPairFields, PairsInOrderAndMalformedTexts) {
    // The kind of quotes and the blanks do not matter here, and the last semicolon adds no empty
    // pair.
    const FieldPairs p = ParsePairFields(u"'L_NAME':'R_NAME'; \"L_ZIP\" : [R_ZIP];");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], (std::pair<std::u16string, std::u16string>{u"L_NAME", u"R_NAME"}));
    EXPECT_EQ(p[1], (std::pair<std::u16string, std::u16string>{u"L_ZIP", u"R_ZIP"}));
    EXPECT_TRUE(ParsePairFields(u"").empty());
    // In turn: no colon, no second name, no semicolon between pairs, a name without quotes, and a
    // semicolon where the colon belongs.
    for (const std::u16string bad : {u"'A' 'B'", u"'A':", u"'A':'B' 'C'", u"A:'B'", u"'A';'B'"})
        EXPECT_EQ(buildtest::ErrorOf([&] { ParsePairFields(bad); }).first, -16)
            << std::string(bad.begin(), bad.end());
}

TEST(RoadClasses, ExpressionsNormalizedWithLiteralsKept) {
    // Literals and numbers end up in double quotes, keywords in capitals, and operators with a
    // blank on both sides.
    EXPECT_EQ(NormalizeRoadClassExpression(u"type = 'highway.primary' and speed>50"),
              u"type = \"highway.primary\" AND speed > \"50\"");
    EXPECT_EQ(NormalizeRoadClassExpression(u"(a <> 'Xy' or not b between 1 and 2.5)  "),
              u"( a <> \"Xy\" OR NOT b BETWEEN \"1\" AND \"2.5\" )");
    // Inside single quotes, \' stands for a plain quote. A double quote there gains a backslash,
    // since the result is itself held in double quotes.
    EXPECT_EQ(NormalizeRoadClassExpression(u"a = 'say \\'\"hi\"\\'' or b = 1.5"),
              u"a = \"say '\\\"hi\\\"'\" OR b = \"1.5\"");
    // A doubled quote is one quote in the text, so '''' is a literal of a single character.
    EXPECT_EQ(NormalizeRoadClassExpression(u"name = 'O''Brien' or name = ''''"),
              u"name = \"O'Brien\" OR name = \"'\"");
    EXPECT_EQ(NormalizeRoadClassExpression(u"  "), u"");
    EXPECT_EQ(buildtest::ErrorOf([] { NormalizeRoadClassExpression(u"a = 'open"); }).first, -16);
    EXPECT_TRUE(buildtest::Raises([] { NormalizeRoadClassExpression(u"a + 1 = 2"); }));
}

TEST(RoadClasses, FirstMatchingClassInFilterOrder) {
    testsupport::TempDir dir;
    buildtest::WriteTable(dir, "streets",
                          {{"type", true, {"highway.primary", "roundabout", "ferry", "highway.primary", "x"}},
                           {"speed", false, {"100", "30", "10", "40", "90"}}});
    const std::u16string streets = dir.Win("streets.kvo");
    {
        buildtest::ParameterScope params;
        params.set.SetParam(u"RoadClass1", u"Class", u"Roundabout");
        params.set.SetParam(u"RoadClass1", u"Value", u"type = 'roundabout'");
        params.set.SetParam(u"RoadClass2", u"Class", u"HIGHWAY");
        params.set.SetParam(u"RoadClass2", u"Value", u"SPEED >= 80");
        params.set.SetParam(u"RoadClass3", u"Class", u"ferry");
        params.set.SetParam(u"RoadClass3", u"Value", u"type = 'ferry' or type = 'roundabout'");
        // A second filter for a class that already has one has no effect. Record 3 matches only
        // this filter, with speed 40 below 80, and gets no class.
        params.set.SetParam(u"RoadClass4", u"Class", u"highway");
        params.set.SetParam(u"RoadClass4", u"Value", u"type = 'highway.primary'");
        params.set.SetParam(u"RoadClass6", u"Class", u"ramp");  // after the gap: not read
        params.set.SetParam(u"RoadClass6", u"Value", u"speed > 0");
        CRoadClassLookup lookup;
        lookup.Open(streets);
        ASSERT_EQ(lookup.Classes().size(), 4u);
        std::u16string text;
        ASSERT_TRUE(lookup.ExpressionOfClass(kRoadClassHighway, text));
        // The field takes the letter case of the table, "speed", and the first highway filter is
        // the one returned.
        EXPECT_EQ(text, u"speed >= \"80\"");
        EXPECT_FALSE(lookup.ExpressionOfClass(kRoadClassRamp, text));
        // Record 1 is a roundabout and a ferry: ferry comes first.
        const std::int32_t want[] = {kRoadClassHighway, kRoadClassFerry, kRoadClassFerry, kNoRoadClass,
                                     kRoadClassHighway};
        // The classes have an order of their own: roundabout has the lowest parameter number, yet
        // ferry wins record 1.
        for (std::uint32_t r = 0; r < 5; ++r) {
            std::int32_t code = -1;
            ASSERT_TRUE(lookup.GetClass(r, &code));
            EXPECT_EQ(code, want[r]) << r;
        }
        std::int32_t code = 0;
        // The table has records 0 to 4, so 5 is the first number past its end.
        EXPECT_FALSE(lookup.GetClass(5, &code));
    }
    {
        buildtest::ParameterScope params;
        params.set.SetParam(u"RoadClass1", u"Class", u"ROUNDABOUT");
        params.set.SetParam(u"RoadClass1", u"Value", u"type = 'roundabout'");
        CRoadClassLookup lookup;
        lookup.Open(streets);
        // With no ferry filter set, the same record 1 is now a roundabout.
        std::int32_t code = -1;
        ASSERT_TRUE(lookup.GetClass(1, &code));
        EXPECT_EQ(code, kRoadClassRoundabout);
        ASSERT_TRUE(lookup.GetClass(0, &code));
        EXPECT_EQ(code, kNoRoadClass);
    }
    {
        buildtest::ParameterScope params;  // no RoadClass1: every record has no class
        CRoadClassLookup lookup;
        lookup.Open(streets);
        EXPECT_TRUE(lookup.Classes().empty());
        std::int32_t code = -1;
        ASSERT_TRUE(lookup.GetClass(1, &code));
        EXPECT_EQ(code, kNoRoadClass);
    }
    // An unknown class name, a class without a filter, and a filter on a field the table lacks all
    // make Open fail.
    const struct {
        const char16_t *cls, *value;
    } bad[] = {{u"lane", u"speed > 1"}, {u"ramp", nullptr}, {u"ramp", u"width > 1"}};
    for (const auto& b : bad) {
        buildtest::ParameterScope params;
        params.set.SetParam(u"RoadClass1", u"Class", b.cls);
        if (b.value) params.set.SetParam(u"RoadClass1", u"Value", b.value);
        CRoadClassLookup lookup;
        EXPECT_EQ(buildtest::ErrorOf([&] { lookup.Open(streets); }).first, -16);
    }
}
