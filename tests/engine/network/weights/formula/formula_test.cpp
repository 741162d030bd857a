/*
 * Checks that formula texts compile into programs that compute the right values, and that
 * malformed texts are refused. CompileFormula asks a Variables object for the number of each name
 * it meets; that number is the index of the program's cell for the variable. A caller fills the
 * cells through Variables() and then calls Run, which can be repeated with new cell values.
 * Evaluate wraps this whole path for the tests that need only a result. The last test looks at the
 * tokenizer and the number parser directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/network/weights/formula/FormulaProgram.h"

using namespace netformula;

namespace {

// Names known to the formulas, numbered in the order of first use.
class Variables : public CFormulaVariablesI {
public:
    explicit Variables(std::vector<std::u16string> known) : m_known(std::move(known)) {}
    // A name already in use gets its old number back; a known name seen for the first time is
    // appended and gets the next one. For "c * b + c" the answers are 0, 1 and 0. An unknown name
    // returns false and leaves the number untouched.
    bool UseVariable(const std::u16string& name, int* number) override {
        for (std::size_t i = 0; i < m_used.size(); ++i)
            if (m_used[i] == name) return *number = static_cast<int>(i), true;
        for (const std::u16string& k : m_known)
            if (k == name) {
                m_used.push_back(name);
                *number = static_cast<int>(m_used.size() - 1);
                return true;
            }
        return false;
    }
    const std::vector<std::u16string>& Used() const { return m_used; }

private:
    std::vector<std::u16string> m_known, m_used;
};

// Cuts each UTF-16 unit down to one char, which keeps only ASCII intact. That is enough for the
// failure messages it is used in.
std::string Narrow(std::u16string_view t) { return std::string(t.begin(), t.end()); }

// The largest finite float, written as a double.
constexpr double kMax = 3.4028234663852886e38;

// Compiles over a, b, c, Length, Speed and runs with the given values.
struct Outcome {
    // When the text does not compile, ok stays false and the other two members stay zero, since
    // nothing is run.
    bool ok = false;
    double value = 0;
    std::size_t steps = 0;
};
Outcome Evaluate(const std::u16string& text, std::vector<std::pair<std::u16string, double>> values = {}) {
    Variables vars({u"a", u"b", u"c", u"Length", u"Speed", u"Länge"});
    CMyUnkPtr<CFormulaProgram> program;
    Outcome r;
    r.ok = CompileFormula(vars, text, program);
    if (!r.ok) return r;
    EXPECT_EQ(program->VariableCount(), vars.Used().size());
    // Values are matched to cells by name, so the caller may list them in any order and include
    // names that the formula does not use.
    for (std::size_t i = 0; i < vars.Used().size(); ++i)
        for (const auto& [name, v] : values)
            if (name == vars.Used()[i]) program->Variables()[i] = v;
    EXPECT_TRUE(program->Run(&r.value));
    r.steps = program->StepCount();
    return r;
}

}  // namespace

TEST(Formula, EvaluatesWithLeftAssociationAndPrecedence) {
    const std::vector<std::pair<std::u16string, double>> v = {
        {u"a", 10}, {u"b", 4}, {u"c", 3}, {u"Length", 1500}, {u"Speed", 50}, {u"Länge", 2}};
    // The step count equals the number of operators, so a lone number or variable takes none.
    // Values are chosen to expose wrong grouping: a - b - c is (10 - 4) - 3 = 3, while grouping
    // from the right would give 9.
    struct Case {
        const char16_t* text;
        double value;
        std::size_t steps;
    };
    const Case cases[] = {
        {u"Length / Speed * 3600", 1500.0 / 50 * 3600, 2},
        {u"a - b - c", 3, 2},
        {u"a / b / c", 10.0 / 4 / 3, 2},
        {u"a - b + c", 9, 2},
        {u"a + b * c", 22, 2},
        {u"(a + b) * c", 42, 2},
        {u"a*(b-(c+1))", 0, 3},
        {u"2.5", 2.5, 0},
        {u"a", 10, 0},
        {u"a + 0.25", 10.25, 1},
        {u"\ta\t*\t2 ", 20, 1},
        {u"Länge * a", 20, 1},
        {u"a * a + a", 110, 2},
        {u"007.50 + 1", 8.5, 1},
    };
    for (const Case& c : cases) {
        const Outcome r = Evaluate(c.text, v);
        ASSERT_TRUE(r.ok) << Narrow(c.text);
        EXPECT_DOUBLE_EQ(r.value, c.value);
        EXPECT_EQ(r.steps, c.steps);
    }
}

// The result takes the sign of the dividend, and zero divided by zero gives 0, so neither infinity
// nor NaN comes out.
TEST(Formula, DivisionByZeroGivesTheSignedLargestFloat) {
    EXPECT_EQ(Evaluate(u"a / b", {{u"a", 5}, {u"b", 0}}).value, kMax);
    EXPECT_EQ(Evaluate(u"a / b", {{u"a", -5}, {u"b", 0}}).value, -kMax);
    EXPECT_EQ(Evaluate(u"a / b", {{u"a", 0}, {u"b", 0}}).value, 0.0);
    EXPECT_EQ(Evaluate(u"1 / 0").value, kMax);
}

// The cases cover empty text, signs without a left operand, neighbouring operands without an
// operator, unbalanced or empty parentheses, malformed numbers, foreign characters and the unknown
// name x.
TEST(Formula, RefusesBadTexts) {
    for (const char16_t* text : {u"", u"   ", u"a +", u"+ a", u"- 1", u"a b", u"a 2", u"( )", u"a ( b )", u"(a + b",
                                 u"a + b)", u"((a)", u"2.5.1", u".", u"2a", u"a_b", u"a % b", u"a + x", u"Speed,"})
        EXPECT_FALSE(Evaluate(text).ok) << Narrow(text);
}

TEST(Formula, UsesEachVariableOnceInOrderOfFirstUse) {
    Variables vars({u"a", u"b", u"c"});
    CMyUnkPtr<CFormulaProgram> program;
    // With c = 3 and b = 2 the result is 3 * 2 + 3 - 2 = 7. In the second run only c changes, and
    // 10 * 2 + 10 - 2 = 28 shows that b kept its value.
    ASSERT_TRUE(CompileFormula(vars, u"c * b + c - b", program));
    EXPECT_EQ(vars.Used(), (std::vector<std::u16string>{u"c", u"b"}));
    ASSERT_EQ(program->VariableCount(), 2u);
    program->Variables()[0] = 3;  // c
    program->Variables()[1] = 2;  // b
    double out = 0;
    ASSERT_TRUE(program->Run(&out));
    EXPECT_EQ(out, 7);
    // Running again with new values reuses the cells.
    program->Variables()[0] = 10;
    ASSERT_TRUE(program->Run(&out));
    EXPECT_EQ(out, 28);
}

TEST(Formula, AProgramSharedByTwoHoldersLivesUntilBothRelease) {
    Variables vars({u"a"});
    CMyUnkPtr<CFormulaProgram> first;
    ASSERT_TRUE(CompileFormula(vars, u"a * 2", first));
    CMyUnkPtr<CFormulaProgram> second = first;
    // Assigning an empty handle gives up the first reference, so from here on only second keeps
    // the program alive.
    first = CMyUnkPtr<CFormulaProgram>();
    second->Variables()[0] = 4;
    double out = 0;
    ASSERT_TRUE(second->Run(&out));
    EXPECT_EQ(out, 8);
}

TEST(Formula, TokensAndNumbers) {
    const std::vector<SFormulaToken> t = TokenizeFormula(u"(Length/Speed)*60");
    std::vector<int> kinds;
    for (const SFormulaToken& x : t) kinds.push_back(x.kind);
    EXPECT_EQ(kinds, (std::vector<int>{kTokenOpen, kTokenField, kTokenOperator, kTokenField, kTokenClose, kTokenOperator,
                                       kTokenNumber, kTokenEnd}));
    // A malformed number ends the token list with an error token in place of the end token. It
    // carries the whole faulty text, and nothing after it is tokenized.
    const std::vector<SFormulaToken> bad = TokenizeFormula(u"a + 1.2.3 + b");
    EXPECT_EQ(bad.back().kind, kTokenError);
    EXPECT_EQ(bad.back().text, u"1.2.3");
    EXPECT_EQ(FormulaNumber(u"2.5"), 2.5);
    EXPECT_EQ(FormulaNumber(u"12.125"), 12.125);
    // A digit on one side of the point is enough, although the formula "." is refused above.
    EXPECT_EQ(FormulaNumber(u"3."), 3.0);
    EXPECT_EQ(FormulaNumber(u".5"), 0.5);
}
