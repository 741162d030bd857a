// Filters on routing tables converted from real street layers, answered
// through the tables' own indexes and registered queries, equal the record
// filter run over the rows that the table writer's read-back gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/Bixx/encoders/Encoders.h"
#include "engine/core/runtime/Startup.h"
#include "engine/network/weights/ValueSources.h"
#include "engine/network/weights/index/FilteredSelections.h"
#include "engine/network/weights/index/QueryEvaluator.h"
#include "engine/network/weights/index/QuerySources.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "tests/engine/Bixx/build/BuildFixture.h"

namespace {

using namespace build_test;
using testsupport::TempDir;
using Ids = std::vector<std::uint32_t>;

// Ties the XML platform to a scope. The result is kept so that a failed start is not matched by a
// release, and so that the test can assert on it.
struct XmlPlatform {
    XmlPlatform() { ok = AcquireXmlPlatform(); }
    ~XmlPlatform() {
        if (ok) ReleaseXmlPlatform();
    }
    bool ok;
};

// The read-back rows as condition records.
class CReadBackFields final : public expr::CConditionFieldListI {
public:
    // Keeps a bare pointer to the read-back, which therefore has to outlive this list.
    explicit CReadBackFields(const shptable::ReadTableData& t) : m_table(&t) {}
    LONG GetCount() override { return static_cast<LONG>(m_table->fields.size()); }
    bool GetName(LONG i, CWideString& out) override {
        if (i < 0 || i >= GetCount()) return false;
        out = W(m_table->fields[static_cast<std::size_t>(i)].name).c_str();
        return true;
    }
    // A field's id is its position. The output is written even for a position out of range, so
    // callers must go by the return value.
    bool GetId(LONG i, LONG& out) override {
        out = i;
        return i >= 0 && i < GetCount();
    }
    // Type 1 stands for text and 0 for everything else, which is all the record filter is told
    // about a column.
    bool GetType(LONG i, LONG& out) override {
        if (i < 0 || i >= GetCount()) return false;
        out = m_table->fields[static_cast<std::size_t>(i)].type == kvodb_utils::kFieldText ? 1 : 0;
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CReadBackFields> m_member{this, FALSE};
    const shptable::ReadTableData* m_table;
};

// Presents one row of the read-back at a time to the record filter. The caller moves it by
// changing row; no values are kept between calls.
class CReadBackRecord final : public expr::CConditionRecordI {
public:
    // Position i of the filter's fields maps to column m_columns[i], so the filter must be
    // prepared before the record is made. The mapping relies on every filter field having a column
    // of exactly the same name, because a field without one would add nothing and shift the
    // positions after it.
    CReadBackRecord(const shptable::ReadTableData& t, const expr::CRecordFilter& filter) : m_table(&t) {
        for (LONG i = 0; i < filter.GetFieldCount(); ++i)
            for (std::size_t f = 0; f < t.fields.size(); ++f)
                if (W(t.fields[f].name) == filter.GetFieldName(i).GetString()) m_columns.push_back(f);
    }
    int row = 0;
    // Position counts the filter's fields, not the table's columns. If a filter uses just the
    // table's fifth column, position 0 reads that column through m_columns[0] = 4.
    bool GetValue(LONG position, CFieldValuePtr& out) override {
        const shptable::ReadField& f = m_table->fields[m_columns[static_cast<std::size_t>(position)]];
        const std::size_t r = static_cast<std::size_t>(row);
        // Nulls stay null, as the table's own values are.
        if (f.type == kvodb_utils::kFieldText) {
            auto* v = CreateCountedValue<CStringFieldValue>(out);
            if (!f.nulls[r]) v->SetText(f.texts[r].c_str());
        } else if (f.type == kvodb_utils::kFieldDouble || f.type == kvodb_utils::kFieldFixed) {
            auto* v = CreateCountedValue<CDoubleFieldValue>(out);
            if (!f.nulls[r]) v->SetValue(f.doubles[r]);
        } else {
            auto* v = CreateCountedValue<CIntFieldValue>(out);
            // Integers are narrowed to LONG, so the columns compared here must hold values that
            // fit it.
            if (!f.nulls[r]) v->SetValue(static_cast<LONG>(f.integers[r]));
        }
        return true;
    }

private:
    const shptable::ReadTableData* m_table;
    std::vector<std::size_t> m_columns;
};

// A condition source with a single condition. Returning false for any index but 0 tells the filter
// that there are no more.
class COne final : public expr::CFilterConditionSourceI {
public:
    explicit COne(const std::u16string& t) : m_text(t) {}
    bool GetCondition(LONG c, CWideString& out) override {
        out = m_text.c_str();
        return c == 0;
    }

private:
    std::u16string m_text;
};

// Computes the expected rows without the routing table or its indexes: the filter is prepared
// against the read-back's fields and each row is classified in memory. Rows are visited in
// ascending order, so the result is sorted, which the set algorithms in the tests below depend on.
Ids Oracle(const shptable::ReadTableData& t, const std::u16string& filterText) {
    CMyUnkPtr<expr::CConditionFieldListI> fields;
    CreateCounted<CReadBackFields>(fields, t);
    expr::CRecordFilter filter;
    COne one(filterText);
    filter.Prepare(fields, one);
    CReadBackRecord record(t, filter);
    Ids out;
    for (record.row = 0; record.row < t.rows; ++record.row) {
        // Class 0 means that the row met the one condition. Starting from 3 keeps a row out if
        // Classify leaves the value untouched.
        LONG c = 3;
        filter.Classify(record, c);
        if (c == 0) out.push_back(static_cast<std::uint32_t>(record.row));
    }
    return out;
}

Ids Drain(IRecordIterator& it) {
    Ids out;
    std::uint32_t id = 0;
    for (it.Reset(); it.Next(&id);) out.push_back(id);
    return out;
}

struct IndexSpec {
    const char* file;
    const char* field;  // null: a formula index
    GUID encoder;
    // For a field index these are the encoder's parameters, or null for none. For a formula index
    // this is the expression itself, entity-escaped because it is pasted into an XML attribute.
    const char* params;
    const char* query;  // registered formula (entity-escaped), or ""
};

struct Layer {
    const char* name;
    const char* source;
    int blockRows;
    std::vector<IndexSpec> indexes;
    // Filter texts with how the evaluator answers them.
    std::vector<std::pair<const char16_t*, CQueryEvaluator::Route>> filters;
    // Filters answered through the table (all of them).
    int minimumChecked;
    // Passed both when the source layer is loaded and when the table is written, so the two agree.
    int version = 0x200;
};

using R = CQueryEvaluator::Route;

// One equality on an indexed field goes to the index, while ranges, IN, LIKE, AND and the empty
// name are scanned. Type has an index of its own, yet the tram filter expects the registered
// query, which thus takes precedence. Its two spellings differ in spacing alone and must both
// match. The minimum of 15 equals the number of filters, so none may be left unanswered.
const Layer& Berlin() {
    static const Layer l{
        "berlin",
        "streets/berlin_adlershof/streets",
        300,
        {{"type.ixx", "type", CharCodeEncoder::kClassId, "4", ""},
         {"name.ixx", "name", CharCodeEncoder::kClassId, "4", ""},
         {"car.ixx", "car", UintEncoder::kClassId, nullptr, ""},
         {"tram.ixx", nullptr, kFormulaEncoderId, "&quot;type&quot; = 'railway.tram'", "type = &quot;railway.tram&quot;"}},
        {{u"type = \"highway.residential\"", R::Indexed},
         {u"type = \"highway.footway\"", R::Indexed},
         {u"type = \"railway.tram\"", R::Registered},
         {u"type  =  \"railway.tram\"", R::Registered},
         {u"type = \"none\"", R::Indexed},
         {u"type IN (\"highway.service\", \"highway.track\")", R::Scanned},
         {u"kmh > \"30\"", R::Scanned},
         {u"kmh BETWEEN \"10\" AND \"29.99\"", R::Scanned},
         {u"car = \"1\"", R::Indexed},
         {u"car = \"0\"", R::Indexed},
         {u"car = \"0\" AND type = \"highway.footway\"", R::Scanned},
         {u"name = \"Rudower Chaussee\"", R::Indexed},
         {u"name = \"\"", R::Scanned},
         {u"name LIKE \"Rudower*\"", R::Scanned},
         {u"name LIKE \"*straße\"", R::Scanned}},
        15};
    return l;
}

// The class column holds integers, although filters write their values in quotes. The formula
// index covers class 4, and that filter takes the registered route with or without spaces around
// the equals sign, even though the column has a plain index too. As before, the minimum is the
// full number of filters, 14.
const Layer& OntarioRoads() {
    static const Layer l{"ontario",
                         "streets/ontario_roads/roads",
                         500,
                         {{"rclass.ixx", "rclass", UintEncoder::kClassId, nullptr, ""},
                          {"tch.ixx", "tch", CharCodeEncoder::kClassId, "4", ""},
                          {"route.ixx", "route", CharCodeEncoder::kClassId, "4", ""},
                          {"id.ixx", "id", UintEncoder::kClassId, nullptr, ""},
                          {"minor.ixx", nullptr, kFormulaEncoderId, "&quot;rclass&quot; = 4", "rclass = &quot;4&quot;"}},
                         {{u"rclass = \"1\"", R::Indexed},
                          {u"rclass = \"3\"", R::Indexed},
                          {u"rclass = \"9\"", R::Indexed},
                          {u"rclass = \"4\"", R::Registered},
                          {u"rclass=\"4\"", R::Registered},
                          {u"rclass >= \"3\"", R::Scanned},
                          {u"tch = \"Y\"", R::Indexed},
                          {u"tch = \"N\" AND rclass = \"2\"", R::Scanned},
                          {u"route = \"131\"", R::Indexed},
                          {u"route = \"none\"", R::Indexed},
                          {u"route LIKE \"13*\"", R::Scanned},
                          {u"id = \"1\"", R::Indexed},
                          {u"id = \"3982\"", R::Indexed},
                          {u"id > \"3900\"", R::Scanned}},
                         14};
    return l;
}

// The same layers written as V9 tables.
template <const Layer& (*Of)()>
const Layer& V9() {
    // Each instantiation of the template has its own static copy, built on first use. Its address
    // stays valid for the whole run, which the test parameters need because they are pointers.
    static const Layer l = [] {
        Layer v = Of();
        // The names must differ from those of the first two layers, since they become test names,
        // which must be unique in a suite. The comparison goes through std::string because name is
        // a char pointer and == on two pointers would compare addresses.
        v.name = v.name == std::string("berlin") ? "berlin_v9" : "ontario_v9";
        v.version = 0x900;
        return v;
    }();
    return l;
}

class TableQueries : public ::testing::TestWithParam<const Layer*> {};

// Converts a layer, builds its indexes, registers them in the descriptor and then opens the table.
// Each filter is answered in several ways that must agree: by the record filter over the
// read-back, by a plain scan, by the evaluator with and without scanning, and by the evaluator
// within a restriction.
TEST_P(TableQueries, FiltersEqualTheRecordFilterOverTheReadBack) {
    XmlPlatform xml;
    ASSERT_TRUE(xml.ok);
    const Layer& layer = *GetParam();
    TempDir dir(layer.name);
    WriteTable(shptable::Load(std::string(QUILLON_TEST_DATA_DIR "/") + layer.source, layer.version), dir.File("t"),
               layer.blockRows, layer.version);
    // The index files are written into this folder, so it has to exist before the first build.
    std::filesystem::create_directory(dir.File("t.idx"));
    CIxxBuilder* builder = static_cast<CIxxBuilder*>(CreateIxxBuilder());
    std::uint32_t n = 1;
    for (const IndexSpec& spec : layer.indexes) {
        // The counter gives each index a GUID of its own, beginning with 0x45450001. The same GUID
        // goes into the index and into its descriptor entry, so the two can be matched.
        const GUID g = {0x45450000u + n++, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
        Recorder status;
        // A formula index keys its records by the formula (params).
        const std::u16string text = spec.field != nullptr
                                        ? FieldsText(spec.field, spec.params)
                                        : u"<encoder><params buildertext=\"" + testsupport::Wide(spec.params) +
                                              u"\" builderlang=\"\" querytext=\"1\" iditext=\"\"/></encoder>";
        BuildOne(dir.File("t.kvo"), dir.File(std::string("t.idx/") + spec.file), kWidth32 | kIdTypeFlag, spec.encoder,
                 text, &status, g);
        ASSERT_TRUE(status.Has(kInfo, "Attribute index created")) << spec.file << status.Dump();
        // The descriptor lies beside the table and names the index by a path relative to it. An
        // index is entered after its build has been confirmed, so the descriptor never lists a
        // failed one.
        ASSERT_TRUE(builder->UpdateDescriptor(W(dir.File("t.idi")), u".\\t.idx\\" + W(spec.file), g,
                                              testsupport::Wide(spec.query)));
    }
    // The builder came as a raw counted pointer, not in a handle, so its reference is given back
    // by hand.
    builder->Release();

    CMyUnkPtr<CCountedSourceTableFactory> factory;
    ASSERT_TRUE(CreateSourceTableFactory(factory));
    CMyUnkPtr<CRoutingTableBase> table;
    CIMErrorInfo error;
    // The table is opened after the indexes and the descriptor are in place, because its catalog
    // comes from them. A table without a descriptor has no catalog, as the next test shows.
    ASSERT_TRUE(factory->OpenAndRun(W(dir.File("t.kvo")).c_str(), table, &error)) << error.Code();
    CMyUnkPtr<CAttributeIndexCatalog> catalog;
    ASSERT_TRUE(table->GetIndexCatalog(catalog));
    EXPECT_EQ(catalog->GetCount(), layer.indexes.size());
    CMyUnkPtr<CQueryEvaluator> evaluator;
    ASSERT_TRUE(table->GetQueryEvaluator(evaluator));

    const shptable::ReadTableData rows = shptable::ReadTable(dir.File("t.kvo"));
    int checked = 0;
    for (const auto& [filter, route] : layer.filters) {
        SCOPED_TRACE(Narrow(std::u16string(filter)));
        const Ids want = Oracle(rows, filter);
        // Fields whose columns the routing decoders cannot read yet fail
        // the scan, reported; what needs no scan must still be right.
        Ids scanned;
        CIMErrorInfo scanError;
        const bool readable = ScanTable(*table, filter, nullptr, scanned, &scanError);
        if (readable) {
            EXPECT_EQ(scanned, want);
        }
        CMyUnkPtr<IRecordIterator> got;
        bool exact = false;
        // True lets the evaluator fall back on a scan, so its answer has to be exact and LastRoute
        // tells which way it went.
        const bool answered = evaluator->Evaluate(filter, true, got, &exact, &error);
        // Both ways may fail together on an unreadable column, provided that an error is reported
        // and the filter was not meant for a registered query, which needs no scan. Since
        // minimumChecked equals the number of filters in each layer, a skip here still makes the
        // final count fail.
        if (!readable && !answered) {
            EXPECT_NE(error.Code(), 0);
            EXPECT_NE(route, R::Registered);
            continue;
        }
        ASSERT_TRUE(answered) << error.Code() << " " << Narrow(std::u16string(error.Text1() ? error.Text1() : u""))
                              << " " << Narrow(std::u16string(error.Text2() ? error.Text2() : u""));
        ++checked;
        EXPECT_TRUE(exact);
        EXPECT_EQ(evaluator->LastRoute(), route);
        EXPECT_EQ(Drain(*got), want);
        // Without a scan, an answer that is not exact holds every record.
        ASSERT_TRUE(evaluator->Evaluate(filter, false, got, &exact, &error));
        // An inexact answer may hold too many records but must not miss one. If rows 3 and 8 pass,
        // {3, 5, 8} is acceptable and {3, 5} is not. std::includes needs both lists ascending,
        // which they are.
        const Ids loose = Drain(*got);
        if (exact) EXPECT_EQ(loose, want);
        else EXPECT_TRUE(std::includes(loose.begin(), loose.end(), want.begin(), want.end()));
        // Within a restriction of every third record.
        Ids third;
        for (std::uint32_t r = 0; r < static_cast<std::uint32_t>(rows.rows); r += 3) third.push_back(r);
        CMyUnkPtr<IRecordIterator> restriction;
        CreateCounted<CIdListIterator>(restriction, third);
        // The restricted query may fail for the same reason as the plain scan and for no other, so
        // a readable table must always answer it.
        if (!evaluator->EvaluateOrAll(filter, true, restriction, got, &exact, &error)) {
            EXPECT_FALSE(readable);
            continue;
        }
        Ids within;
        // The expected answer is the plain one cut down to the restriction: rows 2, 3, 5 and 6
        // become 3 and 6. Both inputs are ascending, as std::set_intersection requires.
        std::set_intersection(want.begin(), want.end(), third.begin(), third.end(), std::back_inserter(within));
        EXPECT_EQ(Drain(*got), within);
    }
    std::printf("%s: %d of %zu filters checked through the table\n", layer.name, checked, layer.filters.size());
    EXPECT_GE(checked, layer.minimumChecked);
    // A filter the record filter cannot read fails, reported.
    CMyUnkPtr<IRecordIterator> got;
    bool exact = false;
    EXPECT_FALSE(evaluator->Evaluate(u"nosuchfield = \"1\"", true, got, &exact, &error));
    // The quote is never closed, so the text cannot be parsed as a condition.
    EXPECT_FALSE(evaluator->Evaluate(u"type = \"x", true, got, &exact, &error));
}

// Runs the test on both layers in both table versions. Parameters are pointers to the static
// layers, and the last argument turns the layer's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Layers, TableQueries,
                         ::testing::Values(&Berlin(), &OntarioRoads(), &V9<Berlin>(), &V9<OntarioRoads>()),
                         [](const ::testing::TestParamInfo<const Layer*>& i) { return std::string(i.param->name); });

// Checks that a stream of block selections, narrowed by a filter, gives for each block the records
// that lie in the range and also pass the condition.
TEST(FilteredKeySelections, KeepEachKeysRecordsThatPass) {
    TempDir dir("filteredkeys");
    WriteTable(shptable::Load(QUILLON_TEST_DATA_DIR "/streets/berlin_adlershof/streets", 0x200), dir.File("t"), 300,
               0x200);
    CMyUnkPtr<CCountedSourceTableFactory> factory;
    ASSERT_TRUE(CreateSourceTableFactory(factory));
    CMyUnkPtr<CRoutingTableBase> table;
    CIMErrorInfo error;
    ASSERT_TRUE(factory->OpenAndRun(W(dir.File("t.kvo")).c_str(), table, &error)) << error.Code();
    // Records(), which converts between record numbers and pairs of block and offset, is reached
    // through the concrete table class, so the base handle is cast down first.
    auto* kvo = dynamic_cast<CRoutingKvoTable*>(table.Object());
    ASSERT_NE(kvo, nullptr);
    const shptable::ReadTableData rows = shptable::ReadTable(dir.File("t.kvo"));
    // Without a descriptor: no indexes, filters are scanned.
    CMyUnkPtr<CAttributeIndexCatalog> catalog;
    // No index was built and no descriptor written. The catalog is then refused, but an evaluator
    // is still given, and car = "1", which goes to the index in the Berlin layer above, is scanned
    // instead.
    EXPECT_FALSE(table->GetIndexCatalog(catalog));
    CMyUnkPtr<CQueryEvaluator> evaluator;
    ASSERT_TRUE(table->GetQueryEvaluator(evaluator));
    CMyUnkPtr<IRecordIterator> scanned;
    bool exact = false;
    ASSERT_TRUE(evaluator->Evaluate(u"car = \"1\"", true, scanned, &exact, &error));
    EXPECT_EQ(evaluator->LastRoute(), CQueryEvaluator::Route::Scanned);
    EXPECT_EQ(Drain(*scanned), Oracle(rows, u"car = \"1\""));
    // Records 100..900: blocks 0 and 3 in part, 1 and 2 whole.
    auto keys = [&] {
        CMyUnkPtr<CRecordNumberView> view;
        EXPECT_TRUE(table->GetRecordNumbers(view));
        CMyUnkPtr<ISelectionStream> s;
        // Both ends are included. With 300 rows to a block the range covers offsets 100 to 299 of
        // block 0, all of blocks 1 and 2, and in block 3 just offset 0, which is record 900.
        CreateCounted<CKeyRangeSelections>(s, kvo->Records(), view, 100u, 900u);
        return s;
    };
    for (const char16_t* condition : {u"car = \"1\" AND kmh < \"30\"", u"LANES >= \"2\"", u"kmh > \"1000\""}) {
        SCOPED_TRACE(Narrow(std::u16string(condition)));
        Ids want;
        // Applies the same closed range to the rows that pass the record filter, so the expected
        // list stays in ascending order.
        for (std::uint32_t r : Oracle(rows, condition))
            if (r >= 100 && r <= 900) want.push_back(r);
        CMyUnkPtr<CFilteredKeySelections> filtered;
        CreateCounted<CFilteredKeySelections>(filtered);
        ASSERT_TRUE(filtered->Open(keys(), table, condition, &error));
        // An open selection stream refuses to be opened again; each attempt is given a new key
        // stream by the lambda.
        EXPECT_FALSE(filtered->Open(keys(), table, condition, &error));
        Ids got;
        std::vector<std::uint32_t> seen;
        CMyUnkPtr<ISelection> sel;
        // First must come before the GetNext loop. Each selection carries a block number as its
        // key and yields offsets within that block, not record numbers.
        for (filtered->First(); filtered->GetNext(sel);) {
            std::uint32_t block = 0;
            sel->GetKey(&block);
            seen.push_back(block);
            CMyUnkPtr<IRecordIterator> it;
            ASSERT_TRUE(sel->GetIterator(it));
            for (std::uint32_t o : Drain(*it)) {
                std::uint32_t r = 0;
                // Turns block and offset back into a record number: block 1 with offset 5 is
                // record 305 when blocks hold 300 rows.
                ASSERT_TRUE(kvo->Records().ToRecord(block, o, &r));
                got.push_back(r);
            }
        }
        // All four blocks are expected for every condition, so a block comes back even if none of
        // its records pass. Dropping such blocks would change the list of keys that a consumer
        // walks.
        EXPECT_EQ(seen, (std::vector<std::uint32_t>{0, 1, 2, 3})) << filtered->LastError().Code();
        // The blocks arrive in ascending order and so do the offsets in each, which is why the
        // list matches without sorting.
        EXPECT_EQ(got, want);
    }
    // A field the table lacks fails the open, reported.
    CMyUnkPtr<CFilteredKeySelections> bad;
    CreateCounted<CFilteredKeySelections>(bad);
    CIMErrorInfo badError;
    EXPECT_FALSE(bad->Open(keys(), table, u"speed = \"1\"", &badError));
    EXPECT_EQ(badError.Code(), -16);
    // After a failed open the stream stands at its end, so code that walks it finds nothing.
    EXPECT_TRUE(bad->IsAtEnd());
}

// Without a table both ways of evaluating must return false, here with no error object passed.
// Attaching an empty table handle is refused as well.
TEST(QueryEvaluator, AnUnattachedEvaluatorAnswersNothing) {
    CQueryEvaluator e;
    CMyUnkPtr<IRecordIterator> out;
    bool exact = false;
    EXPECT_FALSE(e.Evaluate(u"a = \"1\"", true, out, &exact));
    CFieldValuePtr v;
    CreateCountedValue<CIntFieldValue>(v)->SetValue(1);
    EXPECT_FALSE(e.EvaluateIndexed(u"a", v, true, out, &exact));
    EXPECT_FALSE(e.Attach(CMyUnkPtr<CRoutingTableBase>()));
}

// The split accepts a field name, an equals sign and one quoted value, and nothing after it.
// Anything more complex must be refused, or the evaluator could answer one half of a condition
// from an index and ignore the rest.
TEST(QueryEvaluator, SplitsOnlyOneEqualityComparison) {
    struct Case {
        const char16_t* text;
        bool ok;
        const char16_t* field;
        const char16_t* value;
    };
    // Spaces around the parts are dropped, but those inside the quotes belong to the value, as in
    // "a b". An empty value splits correctly too, although the evaluator scans for it. The refused
    // texts have a second condition, another operator, an open quote, no field name, or a value
    // without quotes.
    const Case cases[] = {
        {u"type = \"a b\"", true, u"type", u"a b"}, {u"  kmh=\"30\" ", true, u"kmh", u"30"},
        {u"name = \"\"", true, u"name", u""},       {u"a = \"1\" AND b = \"2\"", false, nullptr, nullptr},
        {u"a > \"1\"", false, nullptr, nullptr},    {u"a = \"1", false, nullptr, nullptr},
        {u"= \"1\"", false, nullptr, nullptr},      {u"a = 1", false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        CWideString field, value;
        ASSERT_EQ(SplitEqualityFilter(c.text, field, value), c.ok) << Narrow(std::u16string(c.text));
        // For a refused text the contents of field and value are left unchecked, so callers should
        // not rely on them.
        if (!c.ok) continue;
        EXPECT_TRUE(field == c.field);
        EXPECT_TRUE(value == c.value);
    }
}

}  // namespace
