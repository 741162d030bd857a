/*
 * Runs formula texts through PadOperators and then ToPostfix, and checks the spacing, the order of
 * the entries and the number they come to. Entries and Value share that path: one joins the
 * entries for comparison, the other works them out on a stack, so a grouping mistake shows both as
 * text and as a wrong value. The last test expects the same path to throw for a closing
 * parenthesis that nothing opened.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/network/model/expressions/AttributeText.h"
#include "platform/mfc/exceptions.h"

using namespace netexpr;

namespace {

// Cuts each UTF-16 unit to one char, which keeps the text only while it is ASCII, as in these
// cases.
std::string Narrow(std::u16string_view t) { return std::string(t.begin(), t.end()); }

// The entries of a padded text, joined by " | ".
std::string Entries(std::u16string_view text) {
    std::vector<std::u16string> postfix;
    ToPostfix(PadOperators(text), postfix);
    std::string out;
    for (const std::u16string& e : postfix) out += (out.empty() ? "" : " | ") + Narrow(e);
    return out;
}

// Evaluates entries that are numbers and the four operators.
double Value(std::u16string_view text) {
    std::vector<std::u16string> postfix;
    ToPostfix(PadOperators(text), postfix);
    std::vector<double> stack;
    for (const std::u16string& e : postfix) {
        // Only a one-character entry can be an operator, so a signed number such as "-1" goes to
        // stod.
        if (e.size() == 1 && std::u16string_view(u"+-*/").find(e[0]) != std::u16string_view::npos) {
            // The right operand lies on top: for 8 | 3 | - b is 3, and a, still on the stack,
            // turns from 8 into 5.
            const double b = stack.back();
            stack.pop_back();
            double& a = stack.back();
            a = e[0] == u'+' ? a + b : e[0] == u'-' ? a - b : e[0] == u'*' ? a * b : a / b;
        } else {
            stack.push_back(std::stod(Narrow(e)));
        }
    }
    EXPECT_EQ(stack.size(), 1u) << Narrow(text);
    return stack.empty() ? 0 : stack.back();
}

}  // namespace

TEST(AttributeText, PadsOperators) {
    // Spaces already there stay, so "a + b" gains a second one before the plus. A minus before a
    // digit is left as a sign, before a letter it is split off.
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"a+b", u"a + b"},
        {u"-1", u"-1"},
        {u"ab", u"ab"},
        {u"-ab", u"- ab"},
        {u"ab-", u"ab -"},
        {u"(a)*2", u"( a )  * 2"},
        {u"a + b", u"a  + b"},
    };
    for (const auto& c : cases) EXPECT_EQ(PadOperators(c.in), c.out) << Narrow(c.in);
}

TEST(AttributeText, OrdersEntriesWithLeftAssociation) {
    const struct {
        const char16_t* text;
        const char* entries;
    } cases[] = {
        // settled: C3: equal priorities group to the left.
        {u"8 - 3 + 1", "8 | 3 | - | 1 | +"},
        {u"2 * (3 + 4)", "2 | 3 | 4 | + | *"},
        {u"Length / Speed * 60", "Length | Speed | / | 60 | *"},
        {u"a + b * c", "a | b | c | * | +"},
        {u"(length/speedskvo.SPEED WHERE speedskvo.FCCFrom = streets.CLASS ) * 3600",
         "length | speedskvo.SPEED WHERE speedskvo.FCCFrom = streets.CLASS | / | 3600 | *"},
        {u"ShapeLen(streets.SHAPE) * 2", "ShapeLen | streets.SHAPE | 2 | *"},
        {u"toazimuth(streets.SHAPE)", "toazimuth | streets.SHAPE"},
        // A parenthesis after a word that is no shape measure belongs to it.
        {u"False WHERE (x = 'a' OR y = 2)", "False WHERE ( x = 'a' OR y = 2 )"},
        {u"s.V WHERE (a = (1)) + 1", "s.V WHERE ( a = ( 1 ) ) | 1 | +"},
        {u"True", "True"},
    };
    for (const auto& c : cases) EXPECT_EQ(Entries(c.text), c.entries) << Narrow(c.text);
}

TEST(AttributeText, ValuesFollowLeftAssociation) {
    EXPECT_EQ(Value(u"8 - 3 + 1"), 6);  // 4 under right association
    EXPECT_EQ(Value(u"2 * (3 + 4)"), 14);
    EXPECT_EQ(Value(u"1500 / 50 * 60"), 1800);  // 0.5 under right association
    // Grouping to the right would give 100 - (10 - (5 - 1)) = 94.
    EXPECT_EQ(Value(u"100 - 10 - 5 - 1"), 84);
}

TEST(AttributeText, AClosingParenthesisWithoutItsOpeningOneIsRefused) {
    for (const char16_t* text : {u"a )", u"(a)) * 2", u"2 * 3 )"}) {
        // Stays -1 when nothing is thrown, which fails the comparison below.
        int cause = -1;
        try {
            Entries(text);
        } catch (CArchiveException* e) {
            // The cause is read first, since Delete ends the exception object's life.
            cause = e->m_cause;
            e->Delete();
        }
        EXPECT_EQ(cause, CArchiveException::badIndex) << Narrow(text);
    }
}
