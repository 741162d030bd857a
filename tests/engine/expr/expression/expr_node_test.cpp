/*
 * Tests the expression language in its stages and the LIKE matcher beside it. TokenizeExpression
 * splits a text into tokens and collects the parameters and fields it names; CExprNode::Parse
 * makes a postfix program out of a text, and Evaluate runs that program to a 64-bit integer. The
 * helpers Eval and Postfix create a fresh node per text, so no node state passes from case to
 * case. LikeMatch is checked against a table and against a slow but simple reference matcher.
 */
#include <gtest/gtest.h>

#include "engine/expr/expression/ExprNode.h"
#include "engine/expr/expression/ExprTokenizer.h"
#include "engine/expr/matching/LikeMatch.h"
#include "tests/support/Text.h"

#include <chrono>
#include <string>
#include <vector>

using namespace expr;

namespace {

struct EvalCase {
    const char16_t* text;
    bool ok;
    LONGLONG value;
};

// False covers both a text that does not compile and one that compiles but cannot be evaluated. x
// between 1 and 3 is of the second sort: between has a postfix form, but x was given no value
// here.
bool Eval(const char16_t* text, LONGLONG& value) {
    CExprNode node;
    if (!node.Parse(text, true)) return false;
    return node.Evaluate(value);
}

// Postfix form of a compiled program as "tok tok ..." with function arity.
std::u16string Postfix(const char16_t* text) {
    CExprNode node;
    if (!node.Parse(text, true)) return u"<fail>";
    std::u16string out;
    for (const CExprTokenPtr& t : node.Program()) {
        if (!out.empty()) out += u' ';
        out += t->code == kNegate ? u"neg" : t->text.GetString();
        if (t->tokenClass == kFunction) out += u"/" + std::u16string(1, char16_t(u'0' + t->argCount));
    }
    return out;
}

}  // namespace

TEST(ExprNode, EvaluatesTheLanguage) {
    // Rules the rows fix: | binds tighter than *, so 2 | 4 * 3 is 6 * 3 = 18. Division by zero
    // gives 0 instead of failing. A fraction is dropped from the result, 3.5 giving 3, and -7 / 2
    // gives -3, towards zero. Equality of numbers allows a tiny difference. Texts can be tested
    // for equality but not for order, and the operator and refuses plain numbers.
    const EvalCase cases[] = {
        {u"1 + 2 * 3", true, 7},
        {u"(1 + 2) * 3", true, 9},
        {u"2 | 4 * 3", true, 18},
        {u"-2 * 3", true, -6},
        {u"7 / 0", true, 0},
        {u"7.0 / 0", true, 0},
        {u"2.5 + 1", true, 3},
        {u"-7 / 2", true, -3},  // signed division
        {u"1 = 1.0", true, 1},
        {u"1 = 1.00000000001", true, 1},
        {u"'abc' = 'ABC'", true, 0},
        {u"'a' < 'b'", false, 0},
        {u"TRUE and FALSE", true, 0},
        {u"not TRUE", true, 0},
        {u"1 and 2", false, 0},
        {u"TRUE", true, 1},
        {u"5", true, 5},
        {u"2147483647 + 1 > 1", true, 1},
        {u"4294967296 * 2 = 8589934592", true, 1},
        {u"1 2", false, 0},
        {u"(1", false, 0},
        {u"1)", false, 0},
        {u"x between 1", false, 0},
        {u"x between 1 and 3", false, 0},
        {u"x like 'a%'", false, 0},
        {u"x IS NULL", true, 0},
        {u"", false, 0},
        {u"  ", false, 0},
        {u"date'2005-03-01' > date '2005-02-28'", true, 1},
        {u"date'2040-01-01' > date'2037-12-31'", true, 1},  // past 2038
        {u"99999999999999999999 > 1", false, 0},
    };
    for (const EvalCase& c : cases) {
        LONGLONG v = -999;
        const bool ok = Eval(c.text, v);
        EXPECT_EQ(ok, c.ok) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        if (ok && c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST(ExprNode, CompilesToPostfix) {
    EXPECT_EQ(Postfix(u"a + b * c"), u"a b c * +");
    EXPECT_EQ(Postfix(u"2 | 4 * 3"), u"2 4 | 3 *");
    // The not binds looser than the comparison and so stands last; unary minus in the next line
    // binds tighter than the product.
    EXPECT_EQ(Postfix(u"not a = b"), u"a b = not");
    EXPECT_EQ(Postfix(u"-a * b"), u"a neg b *");
    // The and between the bounds belongs to between and leaves no token in the program.
    EXPECT_EQ(Postfix(u"x between 1 and 3 or y"), u"x 1 3 between y or");
    EXPECT_EQ(Postfix(u"ABS(a, b + 1)"), u"a b 1 + ABS/2");
    // The arity counts the list, not the tested value: three operands stand before IN, but it
    // shows 2.
    EXPECT_EQ(Postfix(u"x IN (1, 2)"), u"x 1 2 IN/2");
    EXPECT_EQ(Postfix(u"ABS(a,)"), u"<fail>");
    EXPECT_EQ(Postfix(u"House"), u"<fail>");
}

TEST(ExprTokenizer, TokensNamesAndNeighbours) {
    CExprTokenList tokens, params, fields;
    ASSERT_TRUE(TokenizeExpression(u"FIELD + field + $p", tokens, params, fields, true));
    ASSERT_EQ(tokens.size(), 5u);
    // Names that differ in case share one token object, so fields holds a single entry for both
    // uses.
    EXPECT_EQ(tokens[0].Object(), tokens[2].Object());
    ASSERT_EQ(fields.size(), 1u);
    ASSERT_EQ(params.size(), 1u);
    EXPECT_TRUE(params[0]->text == u"$p");

    // NOT LIKE and NOT NULL are folded into one token each, while IS keeps its own; NOT IN becomes
    // a function.
    ASSERT_TRUE(TokenizeExpression(u"x NOT LIKE 'a%'", tokens, params, fields, true));
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[1]->code, kNotLike);
    ASSERT_TRUE(TokenizeExpression(u"x IS NOT NULL", tokens, params, fields, true));
    EXPECT_EQ(tokens[2]->code, kNotNull);
    ASSERT_TRUE(TokenizeExpression(u"x NOT IN (1, 2)", tokens, params, fields, true));
    EXPECT_EQ(tokens[1]->functionId, kNotIn);
    ASSERT_TRUE(TokenizeExpression(u"a - -1", tokens, params, fields, true));
    EXPECT_EQ(tokens[1]->code, kMinus);
    EXPECT_EQ(tokens[2]->code, kNegate);
    ASSERT_TRUE(TokenizeExpression(u"notes = 1", tokens, params, fields, true));
    EXPECT_EQ(tokens[0]->code, kNot);
    EXPECT_TRUE(tokens[1]->text == u"es");

    EXPECT_FALSE(TokenizeExpression(u"a = 1", tokens, params, fields, false));
    EXPECT_TRUE(TokenizeExpression(u"a like 'x'", tokens, params, fields, false));
    EXPECT_FALSE(TokenizeExpression(u"a # 1", tokens, params, fields, true));
    EXPECT_FALSE(TokenizeExpression(u"'open", tokens, params, fields, true));
    EXPECT_FALSE(TokenizeExpression(u"HouseRange(1,2,3,4) + Combine(1,2)", tokens, params, fields, true));
    EXPECT_FALSE(TokenizeExpression(u"a +", tokens, params, fields, true));

    ASSERT_TRUE(TokenizeExpression(u"'It\\'s'", tokens, params, fields, true));
    EXPECT_TRUE(tokens[0]->text == u"It's");
    // The backslash next to the inner quote escapes it and the one before stays as written, so the
    // text reads a\'b. Were the two backslashes read as one escaped backslash, the inner quote
    // would end the text.
    ASSERT_TRUE(TokenizeExpression(u"'a\\\\'b'", tokens, params, fields, true));
    EXPECT_TRUE(tokens[0]->text == u"a\\'b");
    ASSERT_TRUE(TokenizeExpression(u"1.2.3", tokens, params, fields, true));
    EXPECT_EQ(tokens.size(), 2u);
}

// Date literals read their parts as the dates of a dBASE table do: a day
// past the end of its month runs on into the next month.
TEST(ExprTokenizer, DateOfThirtiethFebruary) {
    // The day is checked against 31, not against its month, and runs on: 30 February 2005 lies two
    // days past the 28th and becomes 2 March. Month 13, day 32, hour 24, minute 60 and second 60
    // are refused, and so is a time without seconds. A year of 99999 is held at 32767.
    const struct {
        const char16_t* text;
        bool ok;
        LONGLONG time;  // of an accepted literal
    } cases[] = {
        {u"date'2005-02-30'", true, MakeTimeFromParts(2005, 3, 2, 0, 0, 0)},
        {u"date'1899-12-31'", false, 0},
        {u"date '2005 - 1 - 2 10:20:30'", true, MakeTimeFromParts(2005, 1, 2, 10, 20, 30)},
        {u"DATE'2004-02-29'", true, MakeTimeFromParts(2004, 2, 29, 0, 0, 0)},
        {u"date'2005-04-31'", true, MakeTimeFromParts(2005, 5, 1, 0, 0, 0)},
        {u"date'2005-0000000000000000001-01'", true, MakeTimeFromParts(2005, 1, 1, 0, 0, 0)},
        {u"date'2005-13-01'", false, 0},
        {u"date'2005-01-32'", false, 0},
        {u"date'2005-01-01 24:00:00'", false, 0},
        {u"date'2005-01-01 23:60:00'", false, 0},
        {u"date'2005-01-01 23:59:60'", false, 0},
        {u"date'2005-01-01 10:20'", false, 0},
        {u"date'99999-01-01'", true, MakeTimeFromParts(32767, 1, 1, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        CExprTokenList tokens, params, fields;
        const bool read = TokenizeExpression(c.text, tokens, params, fields, true);
        // A text that is no date reads as the name "date" beside a text,
        // which the compiler rejects.
        CExprNode node;
        EXPECT_EQ(node.Parse(c.text, true), c.ok);
        if (!c.ok) continue;
        ASSERT_TRUE(read);
        ASSERT_EQ(tokens.size(), 1u);
        EXPECT_EQ(tokens[0]->kind, kTime);
        EXPECT_EQ(tokens[0]->timeValue, c.time);
    }
}

TEST(LikeMatch, Patterns) {
    // % stands for a run that may be empty, _ for one character, and case counts. In aacabc the
    // pattern %a_c must pass over the early aac, which leaves text behind, and settle on the last
    // abc. A surrogate pair counts as one character for _.
    struct Case {
        const char16_t* pattern;
        const char16_t* text;
        bool match;
    } cases[] = {
        {u"", u"", true},     {u"", u"a", false},     {u"%", u"", true},      {u"%%", u"abc", true},
        {u"_", u"a", true},   {u"_", u"", false},     {u"a%", u"a", true},    {u"a%", u"abc", true},
        {u"a%", u"ba", false}, {u"%a", u"ba", true},  {u"%a", u"ab", false},  {u"%ab", u"aab", true},
        {u"a%b%c", u"aXbYc", true}, {u"a%b%c", u"abc", true}, {u"A%", u"abc", false},
        {u"_%", u"", false},  {u"%_%", u"x", true},   {u"%_%", u"", false},   {u"%AA", u"AAA", true},
        {u"%a_c", u"aacabc", true}, {u"%a_c", u"abacbc", false}, {u"\U0001F600_", u"\U0001F600x", true}, {u"_", u"\U0001F600", true},
    };
    int i = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(LikeMatch(c.pattern, c.text), c.match) << "case " << i;
        ++i;
    }
}

// The backtracking definition, as an oracle for short texts.
bool LikeOracle(const char16_t* p, const char16_t* t) {
    if (!*p) return !*t;
    if (*p == u'%') return LikeOracle(p + 1, t) || (*t && LikeOracle(p, t + 1));
    return *t && (*p == u'_' || *p == *t) && LikeOracle(p + 1, t + 1);
}

TEST(LikeMatch, AgreesWithBacktrackingAndStaysLinear) {
    // Every pattern of up to 5 units over {a, b, %, _} against every text
    // of up to 6 units over {a, b}.
    const char16_t patternUnits[] = {u'a', u'b', u'%', u'_'};
    std::vector<std::u16string> patterns{u""}, texts{u""};
    // 1365 is 1 + 4 + 16 + 64 + 256 + 1024, the number of patterns of up to 5 units. The vector
    // grows while it is walked, so it is indexed rather than iterated.
    for (size_t k = 0; k < patterns.size() && patterns.size() < 1365; ++k)
        if (patterns[k].size() < 5)
            for (char16_t c : patternUnits) patterns.push_back(patterns[k] + c);
    for (size_t k = 0; k < texts.size(); ++k)
        if (texts[k].size() < 6)
            for (char16_t c : {u'a', u'b'}) texts.push_back(texts[k] + c);
    for (const auto& p : patterns)
        for (const auto& t : texts)
            ASSERT_EQ(LikeMatch(p.c_str(), t.c_str()), LikeOracle(p.c_str(), t.c_str())) << "'" << testsupport::Narrow(p)
                                                                                         << "' '" << testsupport::Narrow(t) << "'";
    // '%a%a%a...%b' over a long run of 'a' without 'b': exponential for
    // backtracking, immediate here.
    std::u16string pattern;
    for (int k = 0; k < 40; ++k) pattern += u"%a";
    pattern += u"%b";
    const std::u16string text(20000, u'a');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(LikeMatch(pattern.c_str(), text.c_str()));
    EXPECT_TRUE(LikeMatch(pattern.c_str(), (text + u"b").c_str()));
    // The pattern has 82 units; even pattern length times text length is about 1.64 million steps
    // a call, far below what two seconds allow.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}
