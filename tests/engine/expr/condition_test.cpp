/*
 * Tests the condition language end to end: wildcard matching, the parser that turns a text into a
 * list of items, the compiler that turns the items into a tree, and the nodes that judge a record.
 * The helper Compile runs the usual path: parse against a field list, compile through a node
 * factory, then bind the tree to the set of field ids. A bound tree asks the record for values by
 * position in that set, so test records list their values in field list order. Hand-made item
 * lists go straight to the compiler to reach its own limits.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/expr/condition/ConditionCompiler.h"
#include "engine/expr/matching/Wildcard.h"
#include "tests/support/Text.h"

using namespace expr;

namespace {

// Fields {name, id, type}; ids are not positions, to catch a mix-up.
struct FieldDef {
    const char16_t* name;
    LONG id;
    // As the tests use it, 0 is a number field, 1 a text field and 2 a date field.
    LONG type;
};

// An in-memory field list. The getters refuse an index outside the list with false and leave out
// as it was, so a caller may not rely on out after a failure.
class Fields : public CConditionFieldListI {
public:
    explicit Fields(std::vector<FieldDef> defs) : m_defs(std::move(defs)) {}
    LONG GetCount() override { return static_cast<LONG>(m_defs.size()); }
    bool GetName(LONG i, CWideString& out) override {
        if (i < 0 || i >= GetCount()) return false;
        out = m_defs[static_cast<size_t>(i)].name;
        return true;
    }
    bool GetId(LONG i, LONG& out) override {
        if (i < 0 || i >= GetCount()) return false;
        out = m_defs[static_cast<size_t>(i)].id;
        return true;
    }
    bool GetType(LONG i, LONG& out) override {
        if (i < 0 || i >= GetCount()) return false;
        out = m_defs[static_cast<size_t>(i)].type;
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    std::vector<FieldDef> m_defs;
    CMyUnkMember<Fields> m_member{this, FALSE};
};

CMyUnkPtr<CConditionFieldListI> MakeFields(std::vector<FieldDef> defs) {
    CMyUnkPtr<CConditionFieldListI> out;
    CreateCounted<Fields>(out, std::move(defs));
    return out;
}

// Values by field id.
class Record : public CConditionRecordI {
public:
    std::vector<CFieldValuePtr> values;
    // position is an index into values, not a field id: with ids 1, 2 and 3 the value of field 1
    // stands at index 0. A position outside the vector or an empty pointer gives false, which
    // stands for a record without that value.
    bool GetValue(LONG position, CFieldValuePtr& out) override {
        if (position < 0 || static_cast<size_t>(position) >= values.size() || !values[position]) return false;
        out = values[static_cast<size_t>(position)];
        return true;
    }
};

// A null t skips SetText and leaves the value as created; the ISEMPTY checks rely on this.
CFieldValuePtr Text(const char16_t* t) {
    CFieldValuePtr v;
    auto* s = CreateCountedValue<CStringFieldValue>(v);
    if (t) s->SetText(t);
    return v;
}
CFieldValuePtr Number(double d) {
    CFieldValuePtr v;
    CreateCountedValue<CDoubleFieldValue>(v)->SetValue(d);
    return v;
}
CFieldValuePtr Date(LONG y, LONG m, LONG d, LONG h = 0) {
    CFieldValuePtr v;
    // SetDateTime gets month and day counted from 0, so Date(2005, 3, 1, 18) passes 2005, 2, 0,
    // 18.
    CreateCountedValue<CDateTimeFieldValue>(v)->SetDateTime(y, m - 1, d - 1, h, 0, 0);
    return v;
}

// A compiled condition bound to the ids of its field list, in list order.
struct Compiled {
    CConditionPtr root;
    CFieldIdSetPtr ids;
    // Set from Bind as the last step. While it is false root may be null or unbound, so the tests
    // evaluate only after checking it.
    bool ok = false;
};

// A parse, compile or bind failure ends in ok == false without telling which step refused. Tests
// that need to know call the parser or the compiler on their own.
Compiled Compile(const char16_t* text, const CMyUnkPtr<CConditionFieldListI>& fields) {
    Compiled c;
    CConditionParser parser;
    CConditionItemListPtr items;
    if (!parser.Parse(text, fields.Object(), items)) return c;
    CConditionNodeFactory factory;
    factory.SetFieldList(fields);
    if (!CConditionCompiler().Compile(factory, items, c.root)) return c;
    // Ids go in by list order and AddUnique appends, so field i of the list gets position i as
    // long as the ids differ. For ids 10, 11 and 12 the positions are 0, 1 and 2, and the record's
    // values must follow that order.
    CreateCounted<CFieldIdSet>(c.ids);
    for (LONG i = 0; i < fields->GetCount(); ++i) {
        LONG id;
        fields->GetId(i, id);
        c.ids->AddUnique(&id);
    }
    c.ok = c.root->Bind(*c.ids);
    return c;
}

using testsupport::Narrow;

}  // namespace

TEST(Wildcard, MatchesCorrectly) {
    // A star stands for a run of characters that may be empty, a question mark for exactly one,
    // and a doubled star for a literal star. So A**B means A, star, B: it matches A*B but not
    // A**B. In XAYZAQB the pattern *A?B fails at the first A, since B does not stand two places
    // on, and matches from the second.
    const struct {
        const char16_t* text;
        const char16_t* pattern;
        bool match;
    } cases[] = {
        {u"ABC", u"A*C", true},    {u"AC", u"A*C", true},      {u"AB", u"A*C", false},
        {u"AB", u"?B", true},      {u"B", u"?B", false},       {u"AAB", u"?B", false},
        {u"", u"*", true},         {u"X", u"*", true},         {u"", u"", true},
        {u"A", u"", false},        {u"ABC", u"ABC", true},     {u"ABD", u"ABC", false},
        {u"BAA", u"*A", true},     {u"AAA", u"*AA", true},     {u"XAYZAQB", u"*A?B", true},
        {u"A", u"A??B", false},    {u"A**B", u"A**B", false},  {u"A*B", u"A**B", true},
        {u"MISSISSIPPI", u"M*SS*PI", true}, {u"MISSISSIPPI", u"*SPI*", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WildcardMatchEscaped(c.text, c.pattern), c.match)
        << Narrow(c.text) << " ~ " << Narrow(c.pattern);
    EXPECT_TRUE(HasWildcards(u"A?"));
    EXPECT_FALSE(HasWildcards(u"AB"));
    // Long texts stay fast: no exponential retry.
    const std::u16string text(5000, u'A');
    EXPECT_FALSE(WildcardMatch(text.c_str(), u"*A*A*A*A*A*A*A*A*B"));
}

TEST(ConditionParser, Items) {
    // A field name is read wherever it occurs, so the one-letter names and
    // the name AND have lists of their own.
    auto main = MakeFields({{u"NAME", 10, 1}, {u"SPEED", 11, 0}, {u"CLASS", 12, 0}, {u"CITY", 13, 1},
                            {u"CITYCODE", 14, 1}});
    auto pair = MakeFields({{u"A", 15, 1}, {u"B", 16, 1}});
    auto keywordName = MakeFields({{u"AND", 17, 1}});
    // One expected parser item. Kind 1 is a field against a value, 4 a field against a field, 0 a
    // logical operator and 2 a parenthesis. The first argument of a comparison is the field id as
    // decimal text; BETWEEN joins its bounds with two dots, as in 10..50, and IN joins its values
    // with a bar, as in 1|2|3.
    struct Item {
        LONG kind, code;
        std::vector<std::u16string> args;
    };
    const struct {
        // Field names and logical operators are read in either case, but the AND inside BETWEEN is
        // accepted in capitals and refused in small letters. LIKE gives the same code 0 as the
        // equals sign.
        const char16_t* text;
        bool ok;
        std::vector<Item> items;
        CConditionFieldListI* fields = nullptr;
    } cases[] = {
        {u"", false, {}},
        {u"   ", false, {}},
        {u"NAME = \"A\"", true, {{1, 0, {u"10", u"A"}}}},
        {u"NAME LIKE \"A*\"", true, {{1, 0, {u"10", u"A*"}}}},
        {u"name = \"A\" and SPEED <> \"1\"", true, {{1, 0, {u"10", u"A"}}, {0, 15, {}}, {1, 1, {u"11", u"1"}}}},
        {u"SPEED BETWEEN \"10\" AND \"50\"", true, {{1, 12, {u"11", u"10..50"}}}},
        {u"SPEED BETWEEN \"10\" and \"50\"", false, {}},
        {u"CLASS IN (\"1\", \"2\" ,\"3\")", true, {{1, 14, {u"12", u"1|2|3"}}}},
        {u"CLASS IN ()", false, {}},
        {u"CLASS IN (\"1\"", false, {}},
        {u"\"5\" < SPEED", true, {{1, 4, {u"11", u"5"}}}},
        // Numbers bare: a value as written (a plus sign dropped).
        {u"SPEED >= 2", true, {{1, 3, {u"11", u"2"}}}},
        {u"SPEED < -2.5 OR SPEED = +7", true, {{1, 4, {u"11", u"-2.5"}}, {0, 16, {}}, {1, 0, {u"11", u"7"}}}},
        {u"SPEED BETWEEN 10 AND \"50\"", true, {{1, 12, {u"11", u"10..50"}}}},
        {u"CLASS IN (1, \"2\" ,3)", true, {{1, 14, {u"12", u"1|2|3"}}}},
        {u"5 < SPEED", true, {{1, 4, {u"11", u"5"}}}},
        {u"SPEED = .5", true, {{1, 0, {u"11", u".5"}}}},
        {u"SPEED = 2ND", false, {}},
        {u"SPEED = 1.2.3", false, {}},
        {u"SPEED = -", false, {}},
        {u"SPEED = .", false, {}},
        {u"A = B", true, {{4, 0, {u"15", u"16"}}}, pair.Object()},
        {u"CITYCODE = \"1\"", true, {{1, 0, {u"14", u"1"}}}},
        {u"AND = \"x\"", true, {{1, 0, {u"17", u"x"}}}, keywordName.Object()},
        {u"NAME = \"\\\"\"", true, {{1, 0, {u"10", u"\""}}}},
        {u"NAME = \"a\\\\\"", true, {{1, 0, {u"10", u"a\\"}}}},
        {u"NAME = \"a\\b\"", false, {}},
        {u"NAME = \"open", false, {}},
        {u"(A = \"1\"", true, {{2, 0, {}}, {1, 0, {u"15", u"1"}}}, pair.Object()},  // closes at the end
        {u"NAME", false, {}},
        // Upper-casing ß gives SS: offsets stay those of the text itself.
        {u"NAME = \"ß\" OR NAME = \"x\"", true, {{1, 0, {u"10", u"ß"}}, {0, 16, {}}, {1, 0, {u"10", u"x"}}}},
        {u"NAME = \"ßßßß\" ", true, {{1, 0, {u"10", u"ßßßß"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        CConditionParser parser;
        CConditionItemListPtr list;
        ASSERT_EQ(parser.Parse(c.text, c.fields ? c.fields : main.Object(), list), c.ok);
        if (!c.ok) {
            EXPECT_GE(parser.ErrorPosition(), 0);
            EXPECT_FALSE(parser.ErrorMessage().IsEmpty());
            continue;
        }
        ASSERT_EQ(list->GetCount(), static_cast<LONG>(c.items.size()));
        for (LONG i = 0; i < list->GetCount(); ++i) {
            CConditionItemPtr item;
            ASSERT_TRUE(list->GetAt(i, item));
            EXPECT_EQ(item->GetKind(), c.items[i].kind);
            EXPECT_EQ(item->GetCode(), c.items[i].code);
            ASSERT_EQ(item->GetArgCount(), static_cast<LONG>(c.items[i].args.size()));
            for (LONG a = 0; a < item->GetArgCount(); ++a) {
                const WCHAR* arg = nullptr;
                ASSERT_TRUE(item->GetArg(a, arg));
                EXPECT_EQ(std::u16string(arg), c.items[i].args[a]);
            }
        }
    }
    // When both CITY and CITYCODE are listed the longer name wins. With CITY alone the same text
    // reads as CITY, and the parser then looks for an operator at offset 4.
    auto onlyCity = MakeFields({{u"CITY", 13, 1}});
    CConditionParser parser;
    CConditionItemListPtr list;
    EXPECT_FALSE(parser.Parse(u"CITYCODE = \"1\"", onlyCity.Object(), list));
    EXPECT_EQ(parser.ErrorPosition(), 4);  // no keyword at CODE

    // Values of 260 characters pass, of 261 fail.
    const std::u16string ok = u"NAME = \"" + std::u16string(260, u'x') + u"\"";
    const std::u16string tooLong = u"NAME = \"" + std::u16string(261, u'x') + u"\"";
    EXPECT_TRUE(parser.Parse(ok.c_str(), main.Object(), list));
    EXPECT_FALSE(parser.Parse(tooLong.c_str(), main.Object(), list));
}

TEST(ConditionParser, HostileTextsFailCleanly) {
    auto fields = MakeFields({{u"NAME", 10, 1}, {u"SPEED", 11, 0}, {u"CLASS", 12, 0}});
    CConditionParser parser;
    CConditionItemListPtr list;
    const std::u16string deep = std::u16string(10000, u'(') + u"NAME = \"x\"" + std::u16string(10000, u')');
    EXPECT_FALSE(parser.Parse(deep.c_str(), fields.Object(), list));
    // Each parenthesis takes one character from offset 0 on, so the first one beyond the depth
    // limit stands at offset kMaxConditionDepth.
    EXPECT_EQ(parser.ErrorPosition(), kMaxConditionDepth);
    // 2000 repeats give 2001 comparisons and 2000 operators, 4001 items in 28010 characters, which
    // must be refused.
    std::u16string many = u"NAME = \"x\"";
    for (int i = 0; i < 2000; ++i) many += u" OR NAME = \"x\"";
    EXPECT_FALSE(parser.Parse(many.c_str(), fields.Object(), list));
    const std::u16string huge(kMaxConditionLength + 1, u' ');
    EXPECT_FALSE(parser.Parse(huge.c_str(), fields.Object(), list));

    // Seeded mutations of valid texts: every result is a clean success or
    // a failure with a position inside the text; compiling never crashes.
    const std::u16string seeds[] = {
        u"NAME = \"A*\" AND (SPEED BETWEEN \"10\" AND \"50\" OR CLASS IN (\"1\", \"2\"))",
        u"NOT NAME CONTAIN_WORD \"MAIN\" NOT_OR SPEED >= CLASS",
        u"\"5\" < SPEED NOT_AND NAME ISEMPTY \"\"",
    };
    const char16_t alphabet[] = u"()\"\\,=<>*? ANDORNOT_SPEEDCLASS.|ß\u00E9x";
    // The seed is fixed and the raw generator output is reduced with %, so a failing round comes
    // back in the next run.
    std::mt19937 random(20261219);
    int parsed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::u16string text = seeds[round % 3];
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // at may equal the length. An insertion then appends, while erasing and replacing do
            // nothing, because no character stands there.
            const size_t at = random() % (text.size() + 1);
            // The - 1 leaves out the literal's closing null; inside a text it would end c_str()
            // early and the rest would not be parsed.
            const char16_t c = alphabet[random() % (sizeof(alphabet) / sizeof(char16_t) - 1)];
            switch (random() % 3) {
            case 0: text.insert(at, 1, c); break;
            case 1: if (at < text.size()) text.erase(at, 1); break;
            default: if (at < text.size()) text[at] = c; break;
            }
        }
        if (parser.Parse(text.c_str(), fields.Object(), list)) {
            ++parsed;
            CConditionNodeFactory factory;
            factory.SetFieldList(fields);
            CConditionPtr root;
            // The result is ignored because a text that parses need not compile: FA = "1" AND ( is
            // one such.
            CConditionCompiler().Compile(factory, list, root);
        } else {
            EXPECT_GE(parser.ErrorPosition(), 0);
            EXPECT_LE(parser.ErrorPosition(), static_cast<int>(text.size()));
        }
    }
    // Guards against a run in which no mutated text parsed and the compiler was not reached at
    // all.
    EXPECT_GT(parsed, 0);
}

TEST(ConditionNodes, CodesByFieldType) {
    // Field 1 number 12, field 2 text " 12 main-st. ", field 3 date 2005-03-01 18:00.
    auto fields = MakeFields({{u"POP", 1, 0}, {u"NAME", 2, 1}, {u"DAY", 3, 2}});
    Record record;
    record.values = {Number(12), Text(u" 12 main-st. "), Date(2005, 3, 1, 18)};
    // Expected per code: compiles?, holds? on the number, text and date fields.
    const struct {
        const char16_t* op;
        // BEGIN, CONTAIN_WORD, ISEMPTY and NOTEMPTY do not compile for a number or date field.
        // CONTAIN does and looks at the value's written form, so 12 contains 2.
        const char16_t* numberValue;
        // The field value is trimmed and compared without regard to case, so it equals 12 MAIN-ST.
        // here. Order is that of text: 12 main-st. comes before 2, yet after 12, because a longer
        // text follows its own beginning.
        const char16_t* textValue;
        // Dates compare by day. The record holds 18:00 on 2005-03-01, and still = and <= hold
        // against that day while < and <> do not.
        const char16_t* dateValue;
        int number, text, date;  // -1 no compile, 0 false, 1 true
    } cases[] = {
        {u"=", u"12", u"12 MAIN-ST.", u"2005-03-01", 1, 1, 1},
        {u"LIKE", u"12", u"12*", u"2005-03-01", 1, 1, 1},
        {u"<>", u"12", u"x", u"2005-03-01", 0, 1, 0},
        {u">", u"11.5", u"11", u"2005-02-28", 1, 1, 1},
        {u">=", u"12", u"12 MAIN-ST.", u"2005-03-02", 1, 1, 0},
        {u"<", u"12", u"2", u"2005-03-01", 0, 1, 0},
        {u"<=", u"12", u"12", u"2005-03-01", 1, 0, 1},
        {u"BEGIN", u"1", u"12 MA", u"2005", -1, 1, -1},
        {u"CONTAIN", u"2", u"MAIN", u"05", 1, 1, 1},  // a date reads as 3/1/05, ...
        {u"CONTAIN_WORD", u"12", u"main", u"2005", -1, 1, -1},
        {u"NOT_CONTAIN", u"2", u"MAINLAND", u"1999", 0, 1, 1},
        {u"ISEMPTY", u"", u"", u"", -1, 0, -1},
        {u"NOTEMPTY", u"", u"", u"", -1, 1, -1},
        {u"IN", u"\"1\", \"12.0\"", u"\"x\", \"12 main-st.\"", u"\"2005-03-01\"", 1, 1, 1},
        {u"BETWEEN", u"\"12\" AND \"20\"", u"\"1\" AND \"2\"", u"\"2005-01-01\" AND \"2005-03-01\"", 1, 1, 1},
        {u"NOT_BETWEEN", u"\"12\" AND \"20\"", u"\"1\" AND \"2\"", u"\"2005-01-01\" AND \"2005-03-01\"", 0, 0, 0},
    };
    const char16_t* names[] = {u"POP", u"NAME", u"DAY"};
    for (const auto& c : cases) {
        const char16_t* values[] = {c.numberValue, c.textValue, c.dateValue};
        const int expected[] = {c.number, c.text, c.date};
        for (int f = 0; f < 3; ++f) {
            std::u16string v = values[f];
            // IN and BETWEEN values in the table carry their own quotes, and IN gets parentheses
            // on top; other values are wrapped in one pair of quotes. The search for BETWEEN also
            // catches NOT_BETWEEN. The first row becomes POP = "12", the IN row POP IN ("1",
            // "12.0").
            const bool composite = std::u16string(c.op) == u"IN" || std::u16string(c.op).find(u"BETWEEN") != std::u16string::npos;
            std::u16string text = std::u16string(names[f]) + u" " + c.op + u" " +
                                  (composite ? (std::u16string(c.op) == u"IN" ? u"(" + v + u")" : v) : u"\"" + v + u"\"");
            SCOPED_TRACE(Narrow(text.c_str()));
            Compiled compiled = Compile(text.c_str(), fields);
            if (expected[f] < 0) {
                EXPECT_FALSE(compiled.ok);
                continue;
            }
            ASSERT_TRUE(compiled.ok);
            EXPECT_EQ(compiled.root->Evaluate(record), expected[f] == 1);
        }
    }
    // Constants that cannot be prepared.
    EXPECT_FALSE(Compile(u"POP = \"12x\"", fields).ok);
    // An impossible day is refused here, whereas the date literals of the expression language
    // carry it over into the next month.
    EXPECT_FALSE(Compile(u"DAY = \"2005-02-30\"", fields).ok);
    EXPECT_FALSE(Compile(u"DAY = \"01/03/2005\"", fields).ok);  // one fixed form, whatever the locale
    // The bounds are joined with two dots, which would give 1..2..3 here; a bound that holds the
    // separator is refused.
    EXPECT_FALSE(Compile(u"POP BETWEEN \"1..2\" AND \"3\"", fields).ok);
}

TEST(ConditionNodes, ReadingRules) {
    auto fields = MakeFields({{u"NAME", 1, 1}, {u"OTHER", 2, 1}, {u"POP", 3, 0}});
    // values stand in the order NAME, OTHER, POP. A condition that does not compile records a
    // failure by itself, since the false returned for it would otherwise satisfy an EXPECT_FALSE
    // line.
    auto holds = [&](const char16_t* condition, std::vector<CFieldValuePtr> values) {
        Compiled c = Compile(condition, fields);
        EXPECT_TRUE(c.ok) << Narrow(condition);
        if (!c.ok) return false;
        Record r;
        r.values = std::move(values);
        return c.root->Evaluate(r);
    };
    EXPECT_TRUE(holds(u"NAME = \"abc\"", {Text(u"  ABC "), Text(u""), Number(0)}));
    EXPECT_TRUE(holds(u"NAME = \"A*\"", {Text(u"A"), Text(u""), Number(0)}));
    EXPECT_TRUE(holds(u"NAME > \"M\"", {Text(u"N"), Text(u""), Number(0)}));
    EXPECT_TRUE(holds(u"NAME BEGIN \"\"", {Text(u"x"), Text(u""), Number(0)}));
    // BEGIN on a value that is not text is false, even for the empty beginning that holds for a
    // text.
    EXPECT_FALSE(holds(u"NAME BEGIN \"\"", {Number(1), Text(u""), Number(0)}));
    EXPECT_TRUE(holds(u"NAME CONTAIN_WORD \"main\"", {Text(u"12 MAIN-ST."), Text(u""), Number(0)}));
    EXPECT_FALSE(holds(u"NAME CONTAIN_WORD \"main\"", {Text(u"MAINLAND"), Text(u""), Number(0)}));
    EXPECT_TRUE(holds(u"POP BETWEEN \"10\" AND \"20\"", {Text(u""), Text(u""), Number(20)}));
    EXPECT_FALSE(holds(u"POP BETWEEN \"10\" AND \"20\"", {Text(u""), Text(u""), Number(20.5)}));
    // A number in a text field counts as different from the constant: <> holds and = does not.
    EXPECT_TRUE(holds(u"NAME <> \"X\"", {Number(1), Text(u""), Number(0)}));
    EXPECT_FALSE(holds(u"NAME = \"X\"", {Number(1), Text(u""), Number(0)}));
    EXPECT_TRUE(holds(u"POP IN (\"1\", \"2\")", {Text(u""), Text(u""), Number(2.0)}));
    EXPECT_TRUE(holds(u"NAME >= OTHER", {Text(u"abc"), Text(u"ABC"), Number(0)}));
    EXPECT_TRUE(holds(u"NAME >= OTHER", {Text(u"ABX"), Text(u"AB*"), Number(0)}));
    // A string value that was not given a text counts as empty, and so does one of blanks alone.
    EXPECT_TRUE(holds(u"NAME ISEMPTY \"\"", {Text(nullptr), Text(u""), Number(0)}));
    EXPECT_TRUE(holds(u"NAME ISEMPTY \"\"", {Text(u"   "), Text(u""), Number(0)}));
    // Long field values compare whole.
    const std::u16string longText(300, u'Q');
    const std::u16string condition = u"NAME = \"" + std::u16string(254, u'Q') + u"*\"";
    EXPECT_TRUE(holds(condition.c_str(), {Text(longText.c_str()), Text(u""), Number(0)}));
    EXPECT_TRUE(holds(u"NAME <> \"X\"", {Text(longText.c_str()), Text(u""), Number(0)}));
    // Exact equality with 255 letters holds for a value of 255 and fails for one of 300. If the
    // value were cut to 255 characters before comparing, both would hold.
    Compiled eq = Compile((u"NAME = \"" + std::u16string(255, u'Q') + u"\"").c_str(), fields);
    ASSERT_TRUE(eq.ok);
    Record same;
    same.values = {Text(std::u16string(255, u'Q').c_str()), Text(u""), Number(0)};
    EXPECT_TRUE(eq.root->Evaluate(same));
    same.values[0] = Text(longText.c_str());
    EXPECT_FALSE(eq.root->Evaluate(same));
}

TEST(ConditionCompiler, Shapes) {
    auto fields = MakeFields({{u"FA", 1, 1}, {u"FB", 2, 1}, {u"FC", 3, 1}});
    const struct {
        const char16_t* text;
        // The truth function spells out how operators bind. AND binds before OR, and NOT takes
        // just the comparison or group after it. NOT_OR is an OR with its right side negated;
        // NOT_AND negates the AND chain to its right, so with FA alone true the row a && !(b && c)
        // gives true, where a && !b && c would give false.
        std::function<bool(bool, bool, bool)> truth;
    } cases[] = {
        {u"FA = \"1\" OR FB = \"1\" AND FC = \"1\"", [](bool a, bool b, bool c) { return a || (b && c); }},
        {u"(FA = \"1\" OR FB = \"1\") AND FC = \"1\"", [](bool a, bool b, bool c) { return (a || b) && c; }},
        {u"NOT FA = \"1\" AND FB = \"1\"", [](bool a, bool b, bool) { return !a && b; }},
        {u"NOT (FA = \"1\" AND FB = \"1\")", [](bool a, bool b, bool) { return !(a && b); }},
        {u"FA = \"1\" NOT_OR FB = \"1\"", [](bool a, bool b, bool) { return a || !b; }},
        {u"FA = \"1\" NOT_AND FB = \"1\" AND FC = \"1\"", [](bool a, bool b, bool c) { return a && !(b && c); }},
        {u"FA = \"1\") OR FB = \"1\"", [](bool a, bool b, bool) { return a || b; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        Compiled compiled = Compile(c.text, fields);
        ASSERT_TRUE(compiled.ok);
        // Runs through the eight combinations of three fields, bit k standing for field k: 5 gives
        // FA and FC the text 1 and FB the text 0.
        for (int bits = 0; bits < 8; ++bits) {
            Record r;
            for (int k = 0; k < 3; ++k) r.values.push_back(Text((bits >> k) & 1 ? u"1" : u"0"));
            EXPECT_EQ(compiled.root->Evaluate(r), c.truth(bits & 1, bits & 2, bits & 4)) << bits;
        }
    }
    for (const char16_t* bad : {u"FA = \"1\" FB = \"2\"", u"AND FA = \"1\"", u"FA = \"1\" OR", u"()", u"FA = \"1\" CONTAIN_WORD"})
        EXPECT_FALSE(Compile(bad, fields).ok) << Narrow(bad);
    // An id absent from the field list fails at creation.
    CConditionNodeFactory factory;
    factory.SetFieldList(fields);
    const WCHAR* value = u"x";
    const LONG missing = 99;
    CConditionPtr node;
    EXPECT_FALSE(factory.Create(0, &value, 1, &missing, 1, nullptr, 0, node));
}

// A bare number compares as its quoted form does: as a number with a
// number field, as a text with a text field.
TEST(ConditionCompiler, BareNumbersCompareAsQuotedOnes) {
    auto fields = MakeFields({{u"LANES", 1, 0}, {u"KMH", 2, 0}, {u"REF", 3, 1}});
    const struct {
        const char16_t* bare;
        const char16_t* quoted;
    } cases[] = {
        {u"LANES >= 2", u"LANES >= \"2\""}, {u"LANES = 10", u"LANES = \"10\""},
        {u"KMH < 50.5", u"KMH < \"50.5\""}, {u"KMH > -1", u"KMH > \"-1\""},
        {u"REF = 10", u"REF = \"10\""},     {u"REF >= 2", u"REF >= \"2\""},
        {u"LANES BETWEEN 2 AND 10", u"LANES BETWEEN \"2\" AND \"10\""},
        {u"REF IN (2, 10)", u"REF IN (\"2\", \"10\")"},
    };
    const double numbers[] = {-3, 0, 2, 9, 10, 50.5, 100};
    // The texts tell the two readings apart. As text 10 comes before 2, so REF >= 2 fails on it,
    // while as numbers it would hold; 02 equals 2 as a number but not as text.
    const char16_t* const refs[] = {u"10", u"2", u"9", u"x", u"02"};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.bare));
        Compiled bare = Compile(c.bare, fields), quoted = Compile(c.quoted, fields);
        ASSERT_TRUE(bare.ok);
        ASSERT_TRUE(quoted.ok);
        for (double n : numbers)
            for (const char16_t* ref : refs) {
                Record r;
                r.values = {Number(n), Number(n), Text(ref)};
                EXPECT_EQ(bare.root->Evaluate(r), quoted.root->Evaluate(r)) << n << " " << Narrow(ref);
            }
    }
    // Integer values, as an engine table gives them, compare as numbers.
    Compiled ge = Compile(u"LANES >= 2", fields);
    ASSERT_TRUE(ge.ok);
    for (const auto& [lanes, want] : {std::pair{1, false}, std::pair{2, true}, std::pair{10, true}}) {
        Record r;
        CFieldValuePtr v;
        CreateCountedValue<CIntFieldValue>(v)->SetValue(lanes);
        r.values = {v, Number(0), Text(u"")};
        EXPECT_EQ(ge.root->Evaluate(r), want) << lanes;
    }
}

TEST(ConditionCompiler, FieldIdSet) {
    CFieldIdSet set;
    // Positions follow the order of insertion: 7 gets 0, 3 gets 1 and 9 gets 2, and adding 3 again
    // changes neither the count nor a position. Compile depends on this to line up ids and record
    // values.
    for (LONG id : {7, 3, 9}) set.AddUnique(&id);
    LONG again = 3;
    set.AddUnique(&again);
    EXPECT_EQ(set.Count(), 3);
    LONG position = -1;
    LONG id = 9;
    ASSERT_TRUE(set.Find(&id, position));
    EXPECT_EQ(position, 2);
    id = 3;
    ASSERT_TRUE(set.Find(&id, position));
    EXPECT_EQ(position, 1);
    id = 5;
    EXPECT_FALSE(set.Find(&id, position));
}

namespace {

// An item list made by hand: {kind, code, arguments}.
struct HandItem {
    LONG kind, code;
    std::vector<const char16_t*> args;
};
CConditionItemListPtr Items(const std::vector<HandItem>& items) {
    CConditionItemListPtr list;
    CreateCounted<CConditionItemList>(list);
    for (const HandItem& h : items) {
        CConditionItemPtr item;
        CreateCounted<CConditionItem>(item);
        item->SetKindAndCode(h.kind, h.code);
        for (const char16_t* a : h.args) item->AddArg(a);
        list->Append(item);
    }
    return list;
}
// Success needs both a true result and a root. Nothing is bound here, so these tests judge the
// compiling step and do not evaluate.
bool CompileItems(const CConditionItemListPtr& list, const CMyUnkPtr<CConditionFieldListI>& fields) {
    CConditionNodeFactory factory;
    factory.SetFieldList(fields);
    CConditionPtr root;
    return CConditionCompiler().Compile(factory, list, root) && root;
}

// A parenthesis left open closes at the end of the text; one closed without
// an opening is skipped. Each text selects as its balanced form does; an
// open group that holds nothing still fails, in the compiler.
TEST(ConditionParser, UnclosedParenthesisClosesAtTheEnd) {
    auto fields = MakeFields({{u"FA", 1, 1}, {u"FB", 2, 1}, {u"FC", 3, 1}});
    const struct {
        const char16_t* text;
        const char16_t* balanced;  // null: parses, does not compile
    } cases[] = {
        {u"(FA = \"1\"", u"FA = \"1\""},
        {u"FA = \"1\") OR FB = \"2\"", u"FA = \"1\" OR FB = \"2\""},
        {u"((FA = \"1\") OR FB = \"2\"", u"(FA = \"1\") OR FB = \"2\""},
        {u"FA = \"1\" AND (FB = \"2\" OR FC = \"3\"", u"FA = \"1\" AND (FB = \"2\" OR FC = \"3\")"},
        {u"(FA = \"1\" OR (FB = \"2\" AND FC = \"3\"", u"(FA = \"1\" OR (FB = \"2\" AND FC = \"3\"))"},
        {u"NOT (FA = \"1\" AND FB = \"2\"", u"NOT (FA = \"1\" AND FB = \"2\")"},
        {u"FA = \"1\" AND (", nullptr},
        {u"FA(FA(", nullptr},
        {u"(", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        CConditionParser parser;
        CConditionItemListPtr list;
        // Rows without a balanced form must parse as well, which shows that their later failure
        // comes from a step after the parser.
        ASSERT_TRUE(parser.Parse(c.text, fields.Object(), list));
        Compiled got = Compile(c.text, fields);
        if (!c.balanced) {
            EXPECT_FALSE(got.ok);
            continue;
        }
        Compiled want = Compile(c.balanced, fields);
        ASSERT_TRUE(want.ok);
        ASSERT_TRUE(got.ok);
        // Field k is compared with hits[k] in the rows, so a set bit makes its comparison true; x
        // matches none of them. For bits 5 the record holds 1, x, 3.
        const char16_t* const hits[] = {u"1", u"2", u"3"};
        for (int bits = 0; bits < 8; ++bits) {
            Record r;
            for (int k = 0; k < 3; ++k) r.values.push_back(Text((bits >> k) & 1 ? hits[k] : u"x"));
            EXPECT_EQ(got.root->Evaluate(r), want.root->Evaluate(r)) << bits;
        }
    }
    // The nesting bound holds for open parentheses as for closed ones.
    for (int depth : {kMaxConditionDepth, kMaxConditionDepth + 1}) {
        const std::u16string text = std::u16string(static_cast<size_t>(depth), u'(') + u"FA = \"1\"";
        CConditionParser parser;
        CConditionItemListPtr list;
        EXPECT_EQ(parser.Parse(text.c_str(), fields.Object(), list), depth <= kMaxConditionDepth) << depth;
        if (depth <= kMaxConditionDepth) EXPECT_TRUE(Compile(text.c_str(), fields).ok);
        else EXPECT_EQ(parser.ErrorPosition(), kMaxConditionDepth);
    }
}

// The compiler bounds its recursion on its own, whatever list it is given.
TEST(ConditionCompiler, UnboundedRecursion) {
    auto fields = MakeFields({{u"POP", 1, 0}});
    const HandItem pop{kItemFieldField, kCondEqual, {u"1", u"1"}}, value{kItemFieldValue, kCondEqual, {u"1", u"5"}};
    const HandItem open{kItemParenthesis, 0, {}}, close{kItemParenthesis, 1, {}};
    // What the parser made of POP(POP( : a comparison, then a group that holds nothing.
    EXPECT_FALSE(CompileItems(Items({pop, open}), fields));
    EXPECT_FALSE(CompileItems(Items({value, open, open}), fields));
    // A missing closing parenthesis at the end is still tolerated.
    EXPECT_TRUE(CompileItems(Items({open, value}), fields));
    // Nesting up to the parser's limit compiles, one more does not.
    for (int depth : {kMaxConditionDepth, kMaxConditionDepth + 1}) {
        std::vector<HandItem> nested(static_cast<size_t>(depth), open);
        nested.push_back(value);
        nested.insert(nested.end(), static_cast<size_t>(depth), close);
        EXPECT_EQ(CompileItems(Items(nested), fields), depth <= kMaxConditionDepth) << depth;
    }
    // So does the parser's item count.
    const HandItem orItem{kItemLogical, kCondOr, {}};
    // Starting at one item and growing by an operator and a comparison, the list has an odd
    // length. The loop stops at the largest such length within kMaxConditionItems, and the pair
    // added later goes over it: a limit of 10 would give 9 and then 11.
    std::vector<HandItem> many = {value};
    while (many.size() + 2 <= static_cast<size_t>(kMaxConditionItems)) many.insert(many.end(), {orItem, value});
    EXPECT_TRUE(CompileItems(Items(many), fields));
    many.insert(many.end(), {orItem, value});
    EXPECT_FALSE(CompileItems(Items(many), fields));
}

}  // namespace
