// Compiled attribute expressions over hand-made records: operator
// association, division by zero, azimuths, conditions, where-clause
// lookups with their cache, the result cache policy and named attributes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/values/FieldValueText.h"
#include "engine/network/model/expressions/AttributeExpression.h"
#include "engine/network/model/tables/SourceTableList.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"
#include "shapefil.h"
#include "tests/support/TempDir.h"

using namespace netexpr;

namespace {

// Cuts each UTF-16 unit to one char, which keeps ASCII text intact; it serves messages and
// comparisons of such text.
std::string Narrow(const std::u16string& t) { return std::string(t.begin(), t.end()); }

// A table "t" of named fields, all numbers but those starting with "s"
// (texts); the field "SHAPE" holds the record's points.
class CTestTable final : public CExpressionTableI {
public:
    explicit CTestTable(std::vector<std::u16string> names) : names(std::move(names)) {}
    int GetFieldCount() override { return static_cast<int>(names.size()); }
    std::u16string GetFieldName(int i) override { return names[static_cast<std::size_t>(i)]; }
    // The test is for a lower-case s, so "SHAPE" counts as a number field by its type. A field
    // name must not be empty.
    int GetFieldType(int i) override { return names[static_cast<std::size_t>(i)][0] == u's' ? 1 : 0; }
    CMyUnknownI* GetCountedMember() override { return &member; }
    std::vector<std::u16string> names;
    CMyUnkMember<CTestTable> member{this, FALSE};
};

// Plays three parts for an expression: it takes the names the expression declares, turns names
// into positions, and then delivers the values at those positions. Slot i of values belongs to
// names[i] of the table and is null until a test sets it, so the table has to outlive the record.
class CTestRecord final : public CExpressionRecordI, public CFieldResolverI, public CFieldCollectorI {
public:
    explicit CTestRecord(CTestTable& table) : table(table), values(table.names.size()) {}
    void SetNumber(const std::u16string& name, double v) {
        CreateCountedValue<CDoubleFieldValue>(values[Index(name)])->SetValue(v);
    }
    void SetText(const std::u16string& name, const std::u16string& v) {
        CreateCountedValue<CStringFieldValue>(values[Index(name)])->SetText(v.c_str());
    }
    // Creates the value object but gives it no text, which differs from an empty slot: GetValue
    // succeeds and hands out a null text.
    void SetNullText(const std::u16string& name) { CreateCountedValue<CStringFieldValue>(values[Index(name)]); }
    std::size_t Index(const std::u16string& name) const {
        for (std::size_t i = 0; i < table.names.size(); ++i)
            if (table.names[i] == name) return i;
        // The comparison is exact, so a name the table does not spell this way fails the test.
        // Position 0 is returned only to let the run go on. "T.LEN" resolves all the same, which
        // means that the compiled expression passes on the table's own spelling.
        ADD_FAILURE() << "no field " << Narrow(name);
        return 0;
    }
    bool GetValue(int position, CFieldValuePtr& out) override {
        ++reads;
        // A position outside the list and a slot never set both count as no value.
        if (position < 0 || static_cast<std::size_t>(position) >= values.size() || !values[position]) return false;
        out = values[static_cast<std::size_t>(position)];
        return true;
    }
    bool GetShape(int, std::vector<CDoublePoint>& p, std::vector<std::uint32_t>& parts) override {
        // Without points there is no shape. Otherwise the points form one part that starts at
        // index 0, whichever field position is asked for.
        if (points.empty()) return false;
        p = points;
        parts = {0};
        return true;
    }
    bool ResolveField(const std::u16string& name, int& position) override {
        position = static_cast<int>(Index(name));
        return true;
    }
    bool DeclareField(const std::u16string& name) override {
        declared.push_back(name);
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &member; }

    CTestTable& table;
    std::vector<CFieldValuePtr> values;
    std::vector<CDoublePoint> points;
    std::vector<std::u16string> declared;
    int reads = 0;
    // TRUE where the counted CTestTable has FALSE: the Fixture deletes this record itself, so its
    // life does not hang on the last handle.
    CMyUnkMember<CTestRecord> member{this, TRUE};
};

// Holds what an expression needs to compile and run: table, record, parser chain and context.
// Expressions and terms keep a handle to the record, so a test declares them after the Fixture;
// they are then destroyed before it.
struct Fixture {
    explicit Fixture(std::vector<std::u16string> names, CMyUnkPtr<CSourceTableList> sources = {}) {
        CreateCounted<CTestTable>(table, std::move(names));
        record = new CTestRecord(*table.Object());
        handle = CMyUnkPtr<CExpressionRecordI>(record);
        chain = MakeMainChain(sources, {});
        context.tableName = u"t";
        context.table.AssignFrom(table);
        // A pointer to the member, so a test can fill in attributes after the Fixture is built and
        // still have them seen by the next Compile.
        context.attributes = &attributes;
    }
    ~Fixture() {
        // The handle has to let go while the record still exists; left to the member destructors,
        // it would release an object already deleted.
        handle.Reset();
        delete record;
    }
    CMyUnkPtr<CAttributeExpression> Compile(const std::u16string& text, int kind = 2) {
        CMyUnkPtr<CAttributeExpression> e;
        CreateCounted<CAttributeExpression>(e);
        // The order is fixed: the text is compiled first, then the expression declares its fields,
        // then their positions are resolved, and only then is the record attached. A bad text
        // leaves here as a thrown CException pointer, before any of the later steps.
        e->Compile(context, kind, text, *chain);
        EXPECT_TRUE(e->CollectFields(*record));
        EXPECT_TRUE(e->ResolveFields(*record));
        e->SetSource(handle);
        return e;
    }
    double Number(CAttributeExpression& e) {
        CFieldValuePtr v;
        // NaN compares equal to nothing, so an evaluation that gives no value also fails the
        // caller's comparison.
        double d = std::nan("");
        EXPECT_TRUE(e.Evaluate(v));
        if (v) {
            EXPECT_TRUE(ValueAsNumber(*v, d));
        }
        return d;
    }
    // Compiles anew on each call, so no result cached for an earlier record state can come back.
    // The expression lives until the end of this statement.
    double Number(const std::u16string& text) { return Number(*Compile(text)); }

    CMyUnkPtr<CTestTable> table;
    CTestRecord* record;
    CMyUnkPtr<CExpressionRecordI> handle;
    CMyUnkPtr<CTermParserChain> chain;
    CAttributeList attributes;
    SParseContext context;
};

TEST(AttributeExpression, ArithmeticGroupsEqualPrioritiesToTheLeft) {
    Fixture f({u"len", u"speed"});
    f.record->SetNumber(u"len", 120);
    f.record->SetNumber(u"speed", 60);
    const struct {
        const char16_t* text;
        double value;
    } cases[] = {
        {u"8 - 3 + 1", 6},  // right association gives 4
        {u"2 * (3 + 4)", 14},
        {u"t.len / t.speed * 60", 120},  // right association gives 120 / 3600
        {u"T.LEN - t.speed - 10", 50},
        {u"100 / 10 / 2", 5},
        {u"7 / 0", 3.4028234663852886e38},
        {u"0 - 7 / 0", -3.4028234663852886e38},
        {u"0 / 0", 0},
        {u"t.len / (t.speed - 60)", 3.4028234663852886e38},
    };
    // Division by zero does not give an infinity: the answer is the largest float with the sign of
    // the dividend's side, and 0 / 0 is 0. In "t.len / (t.speed - 60)" the zero arises only from
    // the record, 60 - 60. Names match without regard to case, as "T.LEN" shows.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(f.Number(c.text), c.value) << Narrow(c.text);
}

TEST(AttributeExpression, AzimuthsAreBearingsOutwardFromEachEnd) {
    Fixture f({u"SHAPE"});
    const struct {
        std::vector<CDoublePoint> points;
        double from, to;
    } cases[] = {
        {{{0, 0}, {1, 0}}, 90, 270},
        {{{0, 0}, {0, -1}}, 180, 0},
        {{{0, 0}, {-1, 0}}, 270, 90},
        {{{0, 0}, {1, 1}, {1, 2}}, 45, 180},  // the last segment runs north: outward is south
    };
    // Degrees run clockwise from north. The first point looks along the first segment and the last
    // point back along the last one, so a line running east gives 90 at its start and 270 at its
    // end.
    for (const auto& c : cases) {
        f.record->points = c.points;
        EXPECT_NEAR(f.Number(u"FromAzimuth(t.SHAPE)"), c.from, 1e-9);
        EXPECT_NEAR(f.Number(u"ToAzimuth(t.SHAPE)"), c.to, 1e-9);
    }
    f.record->points = {{0, 0}, {3, 4}, {3, 10}};
    // The segments are 5 and 6 long, so (5 + 6) * 2 = 22. The next line takes y = 10 of the last
    // point less x = 0 of the first.
    EXPECT_DOUBLE_EQ(f.Number(u"ShapeLen(t.SHAPE) * 2"), 22);
    EXPECT_DOUBLE_EQ(f.Number(u"LastPointY(t.SHAPE) - FirstPointX(t.SHAPE)"), 10);
    EXPECT_EQ(Narrow(f.Compile(u"ShapeLen(t.SHAPE) * 2")->Postfix()[1]), "t.SHAPE");
}

TEST(AttributeExpression, TrueAndFalseWithConditions) {
    Fixture f({u"skind", u"limit"});
    f.record->SetNumber(u"limit", 30);
    f.record->SetText(u"skind", u"a");
    EXPECT_EQ(f.Number(u"True"), 1);
    EXPECT_EQ(f.Number(u"false"), 0);
    // The constant is the answer when the condition holds, and its opposite when it does not:
    // "True" gives 1 or 0, "false" gives 0 or 1.
    auto isA = f.Compile(u"True WHERE skind = 'a'");
    auto notA = f.Compile(u"false where skind = 'a'");
    // The field is a number and the literal a quoted text; 30 > '20' still has to hold.
    auto both = f.Compile(u"True WHERE skind = 'a' AND limit > '20'");
    EXPECT_EQ(f.Number(*isA), 1);
    EXPECT_EQ(f.Number(*notA), 0);
    EXPECT_EQ(f.Number(*both), 1);
    // The compiled expressions are kept and evaluated again, so they have to follow the record.
    // The limit stays at 30, so the first half alone turns the combined condition to 0.
    f.record->SetText(u"skind", u"b");
    EXPECT_EQ(f.Number(*isA), 0);
    EXPECT_EQ(f.Number(*notA), 1);
    EXPECT_EQ(f.Number(*both), 0);
}

TEST(AttributeExpression, CompileFailures) {
    Fixture f({u"len"});
    // Attributes are compiled when an expression names them, so neither entry disturbs texts that
    // do not mention it.
    f.attributes = {{u"Loop", 2, u"Loop + 1"}, {u"Bad", 7, u"1"}};
    // True only for a CArchiveException; the helper below is true only for another CException, so
    // the two together tell the kinds of failure apart. A text that compiles gives false in both.
    // The type is tested before Delete, since the exception object is gone afterwards.
    auto archive = [&](const char16_t* text) {
        try {
            f.Compile(text);
        } catch (CException* e) {
            const bool ok = dynamic_cast<CArchiveException*>(e) != nullptr;
            e->Delete();
            return ok;
        }
        return false;
    };
    auto plain = [&](const char16_t* text, int kind = 2) {
        try {
            f.Compile(text, kind);
        } catch (CException* e) {
            const bool ok = dynamic_cast<CArchiveException*>(e) == nullptr;
            e->Delete();
            return ok;
        }
        return false;
    };
    // A word nothing recognises and text left over after a complete term are archive exceptions. A
    // missing field of a known table, a wrong argument, a circular attribute and an unknown kind
    // are reported by the other sort.
    EXPECT_TRUE(archive(u"t.len + unknown"));
    EXPECT_TRUE(archive(u"t.len )"));
    EXPECT_TRUE(plain(u"t.nosuch * 2"));
    EXPECT_TRUE(plain(u"ShapeLen(2)"));
    EXPECT_TRUE(plain(u"Loop"));  // an attribute that names itself
    EXPECT_TRUE(plain(u"Bad"));
    // The text itself is harmless; the kind 4 is refused, while the tests here compile with 1, 2
    // and 3.
    EXPECT_TRUE(plain(u"1", 4));
}

TEST(AttributeExpression, NamedAttributesCompileWithTheMainChain) {
    Fixture f({u"len", u"speed"});
    f.attributes = {{u"Length", 2, u"t.len / 1000"}, {u"Speed", 3, u"t.speed"}, {u"Label", 1, u"t.speed"}};
    f.record->SetNumber(u"len", 5000);
    f.record->SetNumber(u"speed", 50);
    // Length is 5000 / 1000 = 5, then 5 / 50 * 60 = 6. The attributes were given with their own
    // kinds, 2 and 3, and still combine in one expression.
    EXPECT_DOUBLE_EQ(f.Number(u"Length / Speed * 60"), 6);
    // The field holds a number, but compiled as kind 1 the result reads as the text "50", without
    // decimals.
    auto label = f.Compile(u"Label", 1);
    CFieldValuePtr v;
    ASSERT_TRUE(label->Evaluate(v));
    std::u16string text;
    ASSERT_TRUE(ValueAsText(*v, text));
    EXPECT_EQ(Narrow(text), "50");
}

TEST(AttributeExpression, ResultCachePolicy) {
    {  // two fields: never cached
        Fixture f({u"a", u"b"});
        auto e = f.Compile(u"t.a + t.b");
        EXPECT_FALSE(e->CacheOn());
    }
    {  // one field, all distinct: off at the 50th lookup (misses > 10 x hits)
        Fixture f({u"a"});
        auto e = f.Compile(u"t.a * 2");
        ASSERT_TRUE(e->CacheOn());
        // Each key is new: 49 misses and no hit, which is not yet enough to switch the cache off.
        // The values i + 0.5 double to 2 * i + 1.
        for (int i = 0; i < 49; ++i) {
            f.record->SetNumber(u"a", i + 0.5);
            EXPECT_DOUBLE_EQ(f.Number(*e), 2 * i + 1);
        }
        EXPECT_TRUE(e->CacheOn());
        f.record->SetNumber(u"a", 99.5);
        // The lookup that switches the cache off still has to deliver the right value.
        EXPECT_DOUBLE_EQ(f.Number(*e), 199);
        EXPECT_FALSE(e->CacheOn());
    }
    {  // frequent hits: abandoned at the 128th miss all the same
        Fixture f({u"a"});
        auto e = f.Compile(u"t.a * 2");
        for (int i = 0; i < 127; ++i) {
            // For each key the first pass misses and the next two hit, so 127 keys give 127 misses
            // and 2 * 127 = 254 hits. The ratio rule never applies here, which leaves the miss
            // limit as the only reason for the end.
            for (int k = 0; k < 3; ++k) {
                f.record->SetNumber(u"a", i);
                EXPECT_DOUBLE_EQ(f.Number(*e), 2 * i);
            }
        }
        EXPECT_TRUE(e->CacheOn());
        EXPECT_EQ(e->Hits(), 254u);
        f.record->SetNumber(u"a", 1000);
        EXPECT_DOUBLE_EQ(f.Number(*e), 2000);
        EXPECT_FALSE(e->CacheOn());
    }
    {  // a null text key caches under the empty text
        Fixture f({u"sname"});
        auto e = f.Compile(u"True WHERE sname = ''", 2);
        f.record->SetNullText(u"sname");
        // Stores the result for the null text; the evaluation after SetText finds it again, which
        // is the one hit counted below.
        f.Number(*e);
        f.record->SetText(u"sname", u"");
        f.Number(*e);
        EXPECT_TRUE(e->CacheOn());
        EXPECT_EQ(e->Hits(), 1u);
    }
}

// A lookup that records its clauses and answers their length.
class CRecordingLookup final : public CWhereLookupI {
public:
    // Called only when the term's own cache has no answer, so the number of recorded clauses is
    // the number of cache misses.
    bool Lookup(const std::u16string& clause, CFieldValuePtr& out) override {
        clauses.push_back(clause);
        CreateCountedValue<CDoubleFieldValue>(out)->SetValue(static_cast<double>(clause.size()));
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &member; }
    std::vector<std::u16string> clauses;
    // The test keeps this object on the stack, so it is not the handles that end its life. They
    // are declared after it and are gone before it.
    CMyUnkMember<CRecordingLookup> member{this, TRUE};
};

TEST(WhereTerm, KeysKeepOperandsApartAndValuesAreQuoted) {
    Fixture f({u"sa", u"sb"});
    CRecordingLookup lookup;
    CMyUnkPtr<CWhereLookupI> handle(&lookup);
    // A part is either clause text with no term or a term with no text; the term's value is
    // spliced in at that place.
    std::vector<SWherePart> parts{{u"x.k = 'y' AND x.a =", {}}, {u"", MakeFieldTerm(u"sa")}, {u"AND x.b =", {}},
                                  {u"", MakeFieldTerm(u"sb")}};
    CTermPtr term = MakeWhereTerm(handle, parts);
    ASSERT_TRUE(term->ResolveFields(*f.record));
    term->Bind(f.handle);
    // Each run has to leave exactly one value on the stack, from the cache or from a lookup.
    auto run = [&](const char16_t* a, const char16_t* b) {
        f.record->SetText(u"sa", a);
        f.record->SetText(u"sb", b);
        CValueStack stack;
        EXPECT_TRUE(term->Evaluate(stack));
        EXPECT_EQ(stack.size(), 1u);
    };
    run(u"a", u"bc");
    run(u"ab", u"c");  // concatenates like "a" + "bc": still a lookup of its own
    run(u"a", u"bc");  // cached
    ASSERT_EQ(lookup.clauses.size(), 2u);
    // The quotes of the literal 'y' come out as double quotes, the same form the spliced values
    // get.
    EXPECT_EQ(Narrow(lookup.clauses[0]), "x.k = \"y\" AND x.a = \"a\" AND x.b = \"bc\"");
    run(u"O'Hare \"x\" OR 1", u"c\\");
    ASSERT_EQ(lookup.clauses.size(), 3u);
    // Inside a value the double quote and the backslash are escaped with a backslash, while the
    // apostrophe stays. "OR 1" therefore remains part of the text compared and does not become a
    // condition.
    EXPECT_EQ(Narrow(lookup.clauses[2]), "x.k = \"y\" AND x.a = \"O'Hare \\\"x\\\" OR 1\" AND x.b = \"c\\\\\"");

    // The 257th distinct key empties the cache before it is stored.
    lookup.clauses.clear();
    // Starts the count from an empty cache; the three keys stored above would otherwise bring the
    // limit forward.
    term->ReleaseCaches();
    // The first operand repeats after ten keys, but the second is a different character each time,
    // so all 256 pairs are distinct.
    for (int i = 0; i < 256; ++i) run(std::u16string(u"k" + std::u16string(1, char16_t(u'0' + i % 10))).c_str(),
                                      std::u16string(1, char16_t(0x100 + i)).c_str());
    const std::size_t filled = lookup.clauses.size();
    run(u"k0", std::u16string(1, char16_t(0x100)).c_str());
    EXPECT_EQ(lookup.clauses.size(), filled);  // still cached
    run(u"new", u"key");
    run(u"k0", std::u16string(1, char16_t(0x100)).c_str());
    // One lookup for the new key and one more for the first key, which was in the cache until the
    // new key emptied it.
    EXPECT_EQ(lookup.clauses.size(), filled + 2);
    term->Unbind();
}

// Writes a dBASE table of text fields.
void WriteDbf(const std::string& path, const std::vector<std::string>& fields,
              const std::vector<std::vector<std::string>>& rows) {
    DBFHandle dbf = DBFCreate(path.c_str());
    // ASSERT leaves this helper only, not the test that called it; the test then fails on opening
    // the file.
    ASSERT_NE(dbf, nullptr);
    for (const std::string& name : fields) DBFAddField(dbf, name.c_str(), FTString, 60, 0);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < fields.size(); ++c)
            DBFWriteStringAttribute(dbf, static_cast<int>(r), static_cast<int>(c), rows[r][c].c_str());
    // The file is complete only after the close, so tables are opened for reading after this
    // helper returns.
    DBFClose(dbf);
}

TEST(WhereTerm, LooksUpARelatedTableThroughTheConditionLanguage) {
    testsupport::TempDir dir("wherelookup");
    WriteDbf(dir.File("speeds.dbf"), {"name", "speed"},
             {{"plain", "10"}, {"say \"hi\" \\", "20"}, {"O'Hare", "30"}, {"a.b|c", "40"}});
    CMyUnkPtr<CDbfSourceTable> dbf;
    CreateCounted<CDbfSourceTable>(dbf);
    ASSERT_TRUE(dbf->Open(win32::FromHostPath(dir.File("speeds.dbf")).c_str(), 1000));
    CMyUnkPtr<CSourceTableList> list;
    CreateCounted<CSourceTableList>(list);
    CMyUnkPtr<ISourceTable> table;
    table.AssignFrom(dbf);
    // The name given here is the prefix the expressions use, whatever the file is called. The
    // Fixture builds its parser chain from the list when it is constructed, so the table is added
    // first.
    ASSERT_TRUE(list->Add(u"speeds", table));
    Fixture f({u"sclass"}, list);
    auto e = f.Compile(u"speeds.speed WHERE speeds.name = t.sclass");
    const struct {
        const char16_t* key;
        double speed;
    } cases[] = {{u"plain", 10}, {u"say \"hi\" \\", 20}, {u"O'Hare", 30}, {u"a.b|c", 40}};
    // The keys hold characters with a meaning in the clause or in a field name: quotes, a
    // backslash, an apostrophe, a dot and a bar. Each has to find just its own row. The speed
    // column is text, so "10" is also converted to 10.
    for (const auto& c : cases) {
        f.record->SetText(u"sclass", c.key);
        EXPECT_DOUBLE_EQ(f.Number(*e), c.speed) << Narrow(c.key);
    }
    // A value that would widen the clause when spliced in unquoted finds nothing.
    f.record->SetText(u"sclass", u"x\" OR speeds.name = \"plain");
    CFieldValuePtr v;
    bool threw = false;
    // Unquoted, the clause would match the row "plain" and answer 10. As one quoted text it
    // matches no row, and a lookup without a match throws.
    try {
        e->Evaluate(v);
    } catch (CException* x) {
        threw = true;
        x->Delete();
    }
    EXPECT_TRUE(threw);
}

}  // namespace

namespace {

// A value object of a computed term is reused once nobody else holds it.
TEST(AttributeExpression, PooledValuesAreReused) {
    Fixture f({u"a"});
    auto e = f.Compile(u"t.a * 2 + 1");
    CFieldValuePtr first;
    f.record->SetNumber(u"a", 1);
    ASSERT_TRUE(e->Evaluate(first));
    // The pointer stays valid because first keeps its reference to the end of the test.
    const CFieldValue* kept = first.Object();
    // Each v is released at the end of its round, so its object is free for the next one. All keys
    // differ, so every result is computed and not taken from the result cache.
    for (int i = 2; i < 300; ++i) {
        f.record->SetNumber(u"a", i);
        CFieldValuePtr v;
        ASSERT_TRUE(e->Evaluate(v));
        double d = 0;
        ASSERT_TRUE(ValueAsNumber(*v, d));
        EXPECT_EQ(d, 2 * i + 1);
    }
    double d = 0;
    ASSERT_TRUE(ValueAsNumber(*kept, d));
    // The first result is 1 * 2 + 1 = 3. Had its object been reused, it would now read 2 * 299 + 1
    // = 599.
    EXPECT_EQ(d, 3);  // a result the caller holds stays as it was
}

}  // namespace

namespace {

TEST(AttributeExpressionRegistry, TablesOfOneNameAndLikeFieldsShareExpressions) {
    // All three tables are called "t". The first two differ only in the case of their field names;
    // the third has another second field, although "len", the one field the expression uses, is
    // the same.
    Fixture a({u"len", u"speed"}), b({u"LEN", u"sPEED"}), c({u"len", u"sname"});
    CAttributeExpressionRegistry registry;
    // Makes room for table numbers 0 to 3.
    registry.Init(4);
    CMyUnkPtr<CAttributeExpression> e0, e1, e2, e3, e4, bad;
    CIMErrorInfo error;
    ASSERT_TRUE(registry.GetExpression(0, a.context, 2, u"t.len * 2", *a.chain, e0, &error));
    ASSERT_TRUE(registry.GetExpression(1, b.context, 2, u"t.len * 2", *b.chain, e1, &error));
    ASSERT_TRUE(registry.GetExpression(2, c.context, 2, u"t.len * 2", *c.chain, e2, &error));
    // Same table and same text as the first request, so the kind has to be part of what identifies
    // an expression.
    ASSERT_TRUE(registry.GetExpression(0, a.context, 3, u"t.len * 2", *a.chain, e3, &error));
    ASSERT_TRUE(registry.GetExpression(1, b.context, 2, u"t.len * 2", *b.chain, e4, &error));
    EXPECT_EQ(e0.Object(), e1.Object());  // same name, like fields
    EXPECT_NE(e0.Object(), e2.Object());  // another field list
    EXPECT_NE(e0.Object(), e3.Object());  // another kind
    EXPECT_EQ(e1.Object(), e4.Object());  // asked twice: compiled once
    // A compile failure comes back as false with the error filled in, where Compile itself throws.
    EXPECT_FALSE(registry.GetExpression(3, a.context, 2, u"t.nosuch", *a.chain, bad, &error));
    EXPECT_EQ(error.Code(), -16);
    // The text uses no field that could be missing; the table number 4 is outside the range given
    // to Init.
    EXPECT_FALSE(registry.GetExpression(4, a.context, 2, u"1", *a.chain, bad, &error));
}

}  // namespace
