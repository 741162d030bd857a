// The filter dictionary of small in-memory tables: the entries of every
// order of every subset, the trees' texts and numbers, the filter position
// list in the full set's numbering (Québec beside Quebec), the refusals;
// the field-description file's errors; the pacer.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/engine/geocode/writer/LookupIndexOracle.h"
#include "tests/engine/geocode/writer/RowsInMemory.h"
#include "tests/support/TempDir.h"

namespace {

using namespace geocode;
using namespace geocode::testing;

// Builds lookup indexes from small tables held in memory and checks what comes back. In the tests
// that read an index, a table and its field info pass through Load, which writes a temporary file
// and opens it with the model. FilterTree then reads the tree of one field order, and
// ExpectListingsEqual compares the model's listing with one scanned straight from the rows. Other
// tests call the writer, the field-description parser or the pacer directly, and the last rebuilds
// a whole file by hand to compare bytes. kSet serves both as the table's id and as the answer of
// Load's callback.
const GUID kSet = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

// The base class holds the rows; this one only fixes the set id, which the writer puts into the
// file's header.
class CRows final : public CRowsInMemory {
public:
    CRows(std::vector<std::u16string> names, std::vector<std::vector<std::u16string>> rows)
        : CRowsInMemory(kSet, std::move(names), std::move(rows)) {}
};

// Members are destroyed in reverse order, so the model goes before the directory its file lies in.
// Keep the directory first.
struct SLoaded {
    testsupport::TempDir dir{"filter-dictionary"};
    LookupIndexModel model;
};

// Fills l instead of returning a model, because ASSERT_TRUE works only in a function that returns
// void. A failed load marks the test as failed and leaves this function.
void Load(SLoaded& l, CRows& rows, const LookupFieldsInfo& info) {
    const std::string path = l.dir.File("i.idx");
    WriteFileReplacing(path, LookupIndexWriter().Write(rows, info));
    ASSERT_TRUE(l.model.Load(path, {}, [](GUID& g) {
        g = kSet;
        return true;
    })) << l.model.Error();
}

// The columns are positions in the table's rows. With required set to 1, a row whose value for
// this field is empty gets no place in the index.
LookupFieldInfo Field(const char16_t* name, std::vector<int> columns, std::uint32_t required = 0) {
    LookupFieldInfo f;
    f.name = name;
    f.columns = std::move(columns);
    f.required = required;
    return f;
}

// The texts and numbers of the filter tree of one entry, in tree order.
std::vector<std::pair<std::u16string, std::uint32_t>> FilterTree(const LookupIndexModel& m, const FieldList& fields) {
    CLookupFileReader& r = *m.Reader();
    const auto it = m.Header()->entries.Find(fields);
    EXPECT_TRUE(it != m.Header()->entries.end());
    const LookupIndexEntry& e = it->second;
    // The orders of one subset share filterBase and have eight bytes each from there on. The
    // second order of a pair is read at filterBase + 8, and its tree offset, after one word that
    // is read and dropped, at filterBase + 12.
    r.Seek(e.filterBase + 8 * e.filterNumber, 8, "filter index");
    r.U32("filter index");
    // Only a subset of several fields has the offset word. With one field the tree follows the
    // first word directly, so a second read would take the tree's own bytes for an offset.
    const std::uint32_t tree = fields.size() > 1 ? e.filterBase + r.U32("filter index") : e.filterBase + 4;
    std::vector<std::unique_ptr<CBlockIntTable>> ids;
    std::vector<CValueStorageI*> idp;
    std::vector<CTextStorageI*> texts;
    // The id tables follow the entry's field order, hence j, while the token texts are kept by
    // field number, hence fields[j]. Mixing the two up would go unnoticed for {0, 1} but not for
    // {1, 0}. The vector ids owns the tables that idp points to, so it must live as long as the
    // key storage.
    for (std::size_t j = 0; j < fields.size(); ++j) {
        ids.push_back(std::make_unique<CBlockIntTable>(r, e.tokenIdStorages[j], 1, FileStorageCodecs(), "ids"));
        idp.push_back(ids.back().get());
        texts.push_back(m.TokenStorages()[fields[j]].get());
    }
    // One field leads straight from the filter key storage to that field's texts, since the id
    // table of a single field is written empty. Several fields need an id table each, and their
    // texts are joined by character 13, the carriage return in the expected keys below.
    CComposedStorage one(*m.FilterKeyStorage(), *m.TokenStorages()[fields[0]]);
    CJoinedKeyStorage many(*m.FilterKeyStorage(), idp, texts, 13);
    // The two storages are different classes, so one side is cast to the shared base to give the
    // conditional a common type.
    CTextStorageI& keys = fields.size() > 1 ? static_cast<CTextStorageI&>(many) : one;
    CLookupBTree t(r, tree, keys, m.FilterKeyStorage(), *m.FilterCidStorage(), FileNodeTableLists());
    std::vector<std::pair<std::u16string, std::uint32_t>> out;
    // The first key is taken before Next is called, so the tree must hold at least one key.
    STreePosition p = t.First();
    do out.emplace_back(t.Key(p), t.Value(p));
    while (t.Next(p));
    return out;
}

TEST(FilterDictionary, TwoFieldsGiveThreeSubsetsAndFourEntries) {
    CRows rows({u"A", u"B", u"N"}, {{u"x", u"2", u"n1"}, {u"y", u"1", u"n2"}, {u"x", u"1", u"n3"}, {u"X", u"2", u"n4"}});
    LookupFieldsInfo info;
    info.filters = {Field(u"FA", {0}), Field(u"FB", {1})};
    info.features = {Field(u"Name", {2}, 1)};
    SLoaded l;
    Load(l, rows, info);
    const auto& entries = l.model.Header()->entries;
    ASSERT_EQ(entries.GetCount(), 4);
    const auto& e01 = entries.Find({0, 1})->second;
    const auto& e10 = entries.Find({1, 0})->second;
    const auto& e0 = entries.Find({0})->second;
    const auto& e1 = entries.Find({1})->second;
    // Both orders belong to one subset, so they share the base and differ in the number, which
    // picks the slot that FilterTree seeks to.
    EXPECT_EQ(e10.filterBase, e01.filterBase);
    EXPECT_EQ(e01.filterNumber, 0u);
    EXPECT_EQ(e10.filterNumber, 1u);
    // The storages are listed in the entry's own field order, so the reversed entry names the same
    // two, swapped.
    EXPECT_EQ(e10.tokenIdStorages, (std::vector<std::uint32_t>{e01.tokenIdStorages[1], e01.tokenIdStorages[0]}));
    EXPECT_LT(e01.filterBase, e0.filterBase);  // {0, 1}, then {0}, then {1}
    EXPECT_LT(e0.filterBase, e1.filterBase);
    EXPECT_EQ(e0.featurePosition, 0u);
    // A pair of values has the same number in both orders, so one list of feature indexes and one
    // set of postings can serve both entries.
    EXPECT_EQ(e01.featurePosition, e10.featurePosition);
    EXPECT_NE(e01.featurePosition, 0u);
    EXPECT_EQ(e01.postingPosition, e10.postingPosition);

    // Tokens per field in order; one tree per order; "x" and "X" one value.
    using Tree = std::vector<std::pair<std::u16string, std::uint32_t>>;
    EXPECT_EQ(FilterTree(l.model, {0}), (Tree{{u"x", 0}, {u"y", 1}}));
    EXPECT_EQ(FilterTree(l.model, {1}), (Tree{{u"1", 0}, {u"2", 1}}));
    // Rows 0 and 3 hold the same pair, since X joins x, so four rows give three pairs, numbered in
    // this order.
    EXPECT_EQ(FilterTree(l.model, {0, 1}), (Tree{{u"x\r1", 0}, {u"x\r2", 1}, {u"y\r1", 2}}));
    // The numbers stay those of the order {0, 1}. The pair of y and 1 comes second in this tree
    // but keeps 2, because it is third in the tree above.
    EXPECT_EQ(FilterTree(l.model, {1, 0}), (Tree{{u"1\rx", 0}, {u"1\ry", 2}, {u"2\rx", 1}}));
    CRows again({u"A", u"B", u"N"}, {{u"x", u"2", u"n1"}, {u"y", u"1", u"n2"}, {u"x", u"1", u"n3"}, {u"X", u"2", u"n4"}});
    ExpectListingsEqual(ModelListing(l.model), ScanListing(again, info));

    // Case forms beyond ASCII are one value too, named by the first text.
    CRows accents({u"A", u"B", u"N"}, {{u"é", u"1", u"n1"}, {u"É", u"2", u"n2"}, {u"e", u"2", u"n3"}});
    SLoaded m;
    Load(m, accents, info);
    // The info has no plain and marked pairs, so e and é remain two values, while É from row 1
    // joins é from row 0.
    EXPECT_EQ(FilterTree(m.model, {0}), (Tree{{u"e", 0}, {u"é", 1}}));
}

TEST(FilterDictionary, AFilterValueWithoutFeatureKeysIsLeftOut) {
    // Every row of "m" has an empty required name: "m" gets no feature
    // index, so the dictionary lists only the values that have one, each
    // numbered among them.
    CRows rows({u"A", u"B", u"N"}, {{u"x", u"1", u"n1"}, {u"m", u"1", u""}, {u"y", u"2", u"n2"},
                                    {u"m", u"2", u""}, {u"x", u"2", u"n3"}, {u"z", u"1", u"n4"}});
    LookupFieldsInfo info;
    info.filters = {Field(u"FA", {0}), Field(u"FB", {1})};
    info.features = {Field(u"Name", {2}, 1)};
    SLoaded l;
    Load(l, rows, info);
    using Tree = std::vector<std::pair<std::u16string, std::uint32_t>>;
    // In text order m comes before x, so numbering it as well would give x 1, y 2 and z 3.
    EXPECT_EQ(FilterTree(l.model, {0}), (Tree{{u"x", 0}, {u"y", 1}, {u"z", 2}}));
    EXPECT_EQ(FilterTree(l.model, {0, 1}), (Tree{{u"x\r1", 0}, {u"x\r2", 1}, {u"y\r2", 2}, {u"z\r1", 3}}));
    ExpectListingsEqual(ModelListing(l.model), ScanListing(rows, info));
}

TEST(FilterDictionary, TreesOfManyLevelsListEveryValue) {
    // 150 values of A beside 3 of B: the trees of {0} and of both orders
    // reach past one node (60 keys a node), each moved past the last.
    std::vector<std::vector<std::u16string>> table;
    for (int i = 0; i < 300; ++i) {
        std::u16string a = u"a";
        // The expression runs from left to right, so i = 157 gives 7 and then the digits 0, 0, 7.
        // The fixed width makes text order equal to number order.
        for (int d : {100, 10, 1}) a += static_cast<char16_t>(u'0' + i % 150 / d % 10);
        table.push_back({a, std::u16string(1, static_cast<char16_t>(u'p' + i % 3)), u"n" + a});
    }
    CRows rows({u"A", u"B", u"N"}, table);
    LookupFieldsInfo info;
    info.filters = {Field(u"FA", {0}), Field(u"FB", {1})};
    info.features = {Field(u"Name", {2}, 1)};
    SLoaded l;
    Load(l, rows, info);
    using Tree = std::vector<std::pair<std::u16string, std::uint32_t>>;
    Tree a, ab, ba;
    // The first 150 rows already hold the values of A in ascending order, so the row number is
    // also the value's number.
    for (std::uint32_t i = 0; i < 150; ++i) a.emplace_back(table[i][0], i);
    // Row i and row i + 150 share A; their B differ (300 = 2 * 150 and 150 = 0 mod 3).
    std::vector<std::u16string> pairs;
    for (const auto& r : table) pairs.push_back(r[0] + u"\r" + r[1]);
    std::sort(pairs.begin(), pairs.end());
    // Rows 0 and 150 both give a000 with p, because 150 is a multiple of 3 as well. The 300 texts
    // therefore shrink to 150, and without this step the numbers below would count pairs twice.
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    for (std::uint32_t n = 0; n < pairs.size(); ++n) ab.emplace_back(pairs[n], n);
    // The value of A takes four characters and the separator one, so B starts at 5. The number is
    // carried over unchanged: a003 with p has number 3 in both orders.
    for (const auto& [text, n] : ab) ba.emplace_back(text.substr(5) + u"\r" + text.substr(0, 4), n);
    // Sorting by the turned text puts p with a003 right after p with a000, so the numbers in this
    // tree begin 0, 3 and no longer ascend.
    std::sort(ba.begin(), ba.end());
    EXPECT_EQ(FilterTree(l.model, {0}), a);
    EXPECT_EQ(FilterTree(l.model, {0, 1}), ab);
    EXPECT_EQ(FilterTree(l.model, {1, 0}), ba);
    ExpectListingsEqual(ModelListing(l.model), ScanListing(rows, info));
}

TEST(FilterDictionary, FoldedValuesKeepTheirOwnIndexes) {
    // Quebec and Québec fold alike but are two values, each with its own
    // feature index at the element of its number; québec joins Québec.
    CRows rows({u"P", u"N"}, {{u"Québec", u"a"}, {u"Ontario", u"b"}, {u"Quebec", u"c"}, {u"québec", u"d"},
                              {u"Éa", u"e"}, {u"Ez", u"f"}, {u"", u"g"}});
    for (std::uint32_t required : {0u, 1u}) {
        SCOPED_TRACE(required);
        LookupFieldsInfo info;
        info.filters = {Field(u"Province", {0}, required)};
        info.features = {Field(u"Name", {1}, 1)};
        info.plain = {u'E', u'e'};
        info.marked = {u'É', u'é'};
        SLoaded l;
        Load(l, rows, info);
        const auto tree = FilterTree(l.model, {0});
        // Tokens by upper-cased units; the tree by folded texts.
        std::vector<std::pair<std::u16string, std::uint32_t>> want = {
            {u"Éa", 5}, {u"Ez", 1}, {u"Ontario", 2}, {u"Québec", 4}, {u"Quebec", 3}};
        // The numbers above count the empty value as 0. When the field is required, the last row
        // drops out with its empty Province and the others move down by one, Éa from 5 to 4.
        if (!required) want.insert(want.begin(), {u"", 0});
        else
            for (auto& w : want) --w.second;
        // Québec or québec may name their value: compare upper-cased.
        const CFolder upper({}, {});
        std::vector<std::pair<std::u16string, std::uint32_t>> got;
        for (const auto& [t, n] : tree) got.emplace_back(upper.Upper(t), n);
        for (auto& w : want) w.first = upper.Upper(w.first);
        // Equal folded texts may come in either order in the tree.
        std::sort(got.begin(), got.end(), [](auto& a, auto& b) { return a.second < b.second; });
        // The numbers are unique, so sorting both sides by them fixes one order whichever of
        // Quebec and Québec the tree lists first.
        std::sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.second < b.second; });
        EXPECT_EQ(got, want);
        ExpectListingsEqual(ModelListing(l.model), ScanListing(rows, info));
    }
}

TEST(FeatureIndexes, UpperCasedBeforeFolded) {
    // With the upper-case pairs alone, "Montréal" meets "MONTREAL" only when
    // its é is upper-cased before the map folds it.
    CRows rows({u"N"}, {{u"Montréal"}, {u"MONTREAL"}, {u"Montreal"}, {u"Ottawa"}});
    LookupFieldsInfo info;
    info.features = {Field(u"Name", {0}, 1)};
    // Only the upper-case pair is given, so a lower-case é has no pair of its own and depends on
    // being upper-cased first.
    info.plain = {u'E'};
    info.marked = {u'\u00C9'};
    SLoaded l;
    Load(l, rows, info);
    const IndexListing listed = ModelListing(l.model);
    // Row 0 reaches MONTREAL in two steps, é to É by case and É to E by the pair. Row 2 needs only
    // the first kind of step.
    EXPECT_EQ(listed, (IndexListing{{u"", {{u"MONTREAL", {0, 1, 2}}, {u"OTTAWA", {3}}}}}));
    EXPECT_EQ(listed, ScanListing(rows, info));
    EXPECT_EQ(l.model.KeyStorage()->GetCount(), 2u);  // one key per group
}

TEST(FilterDictionary, RefusedFieldSets) {
    CRows rows({u"A", u"B", u"C"}, {{u"1", u"2", u"3"}});
    LookupFieldsInfo seven;
    for (int i = 0; i < 7; ++i) seven.filters.push_back(Field(u"F", {0}));
    seven.features = {Field(u"N", {1}, 1)};
    LookupFieldsInfo three;
    three.features = {Field(u"N", {0, 1, 2}, 1)};
    LookupFieldsInfo none;
    // The first has one filter field too many, the second gives a feature field three columns, and
    // the third has no feature field at all.
    for (const auto* info : {&seven, &three, &none})
        EXPECT_THROW(LookupIndexWriter().Write(rows, *info), std::invalid_argument);
    // The loop above has already shown that this call throws, so the block checks only the message
    // and needs no failure branch.
    try {
        LookupIndexWriter().Write(rows, three);
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "field N: more than two source fields");
    }
    LookupFieldsInfo six;
    // Six is still accepted, even though the fields share one name and use columns 0 and 1 in
    // turn.
    for (int i = 0; i < 6; ++i) six.filters.push_back(Field(u"F", {i % 2}));
    six.features = {Field(u"N", {2}, 1)};
    EXPECT_NO_THROW(LookupIndexWriter().Write(rows, six));
}

TEST(FilterDictionary, EmptyTablesGiveLoadableIndexes) {
    CRows rows({u"A", u"B"}, {});
    for (bool filter : {false, true}) {
        LookupFieldsInfo info;
        if (filter) info.filters = {Field(u"F", {0})};
        info.features = {Field(u"N", {1}, 1)};
        SLoaded l;
        Load(l, rows, info);
        EXPECT_EQ(l.model.FilterFieldCount(), filter ? 1u : 0u);
        // Without filter fields there is one feature index even for a table without rows, so the
        // listing has one section, and that section has no keys.
        if (!filter) {
            EXPECT_EQ(ModelListing(l.model), (IndexListing{{u"", {}}}));
        }
    }
}

TEST(FieldsSection, NamesOutsideTheBasicPlaneKeepBothUnits) {
    CRows rows({u"N\U0001F600"}, {{u"smile"}});
    LookupFieldsInfo info;
    info.features = {Field(u"Name\U0001F600", {0}, 1)};
    info.keyField = info.features[0].name;
    SLoaded l;
    Load(l, rows, info);
    EXPECT_EQ(l.model.FieldNames(), std::vector<std::u16string>{u"Name\U0001F600"});
    CMyUnkPtr<CFieldInfoList> list;
    ASSERT_TRUE(l.model.GetFeatureFields(list));
    CMyUnkPtr<CFieldInfo> f;
    ASSERT_TRUE(list->GetItem(0, &f));
    std::u16string source;
    ASSERT_TRUE(f->GetSourceName(0, &source));
    EXPECT_EQ(source, u"N\U0001F600");
    // The character beyond U+FFFF takes two UTF-16 units, so with the N the length is 3. Losing
    // half of the surrogate pair would give 2.
    EXPECT_EQ(source.size(), 3u);
}

TEST(FieldDescriptions, MalformedFilesNameFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"<Fields/>", "f.xml:1: the root element must be LookupIndexFields"},
        {"<LookupIndexFields>\n<Feature name=\"N\"><Source name=\"A\"/></Feature>\n<Street/>\n</LookupIndexFields>",
         "f.xml:3: unknown element Street"},
        {"<LookupIndexFields>\n\n<Feature name=\"N\"/>\n</LookupIndexFields>", "f.xml:3: field N needs one or two Source elements"},
        {"<LookupIndexFields>\n<Feature name=\"N\"><Source name=\"A\"/><Source name=\"B\"/><Source name=\"C\"/></Feature>\n</LookupIndexFields>",
         "f.xml:2: field N needs one or two Source elements"},
        {"<LookupIndexFields>\n<Feature><Source name=\"A\"/></Feature></LookupIndexFields>",
         "f.xml:2: element Feature needs the attribute name"},
        {"<LookupIndexFields>\n<Feature name=\"N\" required=\"yes\"><Source name=\"A\"/></Feature></LookupIndexFields>",
         "f.xml:2: attribute required must be 0 or 1"},
        {"<LookupIndexFields>\n<Feature name=\"N\" size=\"2\"><Source name=\"A\"/></Feature></LookupIndexFields>",
         "f.xml:2: element Feature has an unknown attribute size"},
        {"<LookupIndexFields>\n<Filter name=\"C\"><Source name=\"A\"/></Filter>\n<Feature name=\"N\"><Source name=\"A\"/></Feature>\n"
         "<!-- a comment <Alias/> -->\n<Alias field=\"C\" name=\"X\" alias=\"Y\"/></LookupIndexFields>",
         "f.xml:5: aliases belong to feature fields, not to C"},
        {"<LookupIndexFields>\n<Feature name=\"N\"><Source name=\"A\"/></Feature>\n<Conversion field=\"Q\" from=\"a\" to=\"b\"/>"
         "</LookupIndexFields>",
         "f.xml:3: no field Q"},
        {"<LookupIndexFields>\n<Feature name=\"N\"><Source name=\"A\"/></Feature>\n<Feature name=\"N\"><Source name=\"B\"/></Feature>"
         "</LookupIndexFields>",
         "f.xml:3: field N is described twice"},
        {"<LookupIndexFields>\n<Feature name=\"N\"><Source name=\"A\"/></Feature>\n<Diacritics derive=\"greek\"/></LookupIndexFields>",
         "f.xml:3: derive must be latin"},
        {"<LookupIndexFields>\n<Feature name=\"N\"><Source name=\"A\"/></Feature>\n<Diacritics>\n<Pair plain=\"AE\" marked=\"Æ\"/>"
         "</Diacritics></LookupIndexFields>",
         "f.xml:4: a pair's plain and marked characters are one UTF-16 unit each"},
        {"<LookupIndexFields caseSensitive=\"2\"/>", "f.xml:1: attribute caseSensitive must be 0 or 1"},
        {"<LookupIndexFields/>", "f.xml:1: no Feature element"},
        {"<LookupIndexFields>\n<Feature name=\"N\"><Source name=\"A\"/></Feature>\n<Feature",
         "f.xml: not well-formed XML: line 3, column 9: "},
    };
    // A case passes only if the parser throws CLookupBuildError; returning normally reaches
    // ADD_FAILURE, and an exception of another type escapes and fails the test.
    for (const Case& c : cases) {
        try {
            ParseFieldDescriptions(c.text, "f.xml");
            ADD_FAILURE() << c.text;
        } catch (const CLookupBuildError& e) {
            const std::string what = e.what(), want = c.message;
            // The parser's own cause follows the line and column.
            if (want.back() == ' ')
                EXPECT_EQ(what.substr(0, want.size()), want) << c.text;
            else
                EXPECT_EQ(what, want) << c.text;
        }
    }
    // The seventh filter.
    std::string seven = "<LookupIndexFields>\n";
    for (int i = 0; i < 7; ++i) seven += "<Filter name=\"F" + std::to_string(i) + "\"><Source name=\"A\"/></Filter>\n";
    try {
        ParseFieldDescriptions(seven + "</LookupIndexFields>", "f.xml");
        ADD_FAILURE();
    } catch (const CLookupBuildError& e) {
        EXPECT_EQ(std::string(e.what()), "f.xml:8: more than 6 filter fields");
    }
    // A good file: order, key field, aliases, conversions.
    const SFieldDescriptions d = ParseFieldDescriptions(
        R"(<LookupIndexFields caseSensitive="1">
             <Filter name="Zip"><Source name="ZL"/><Source name="ZR"/></Filter>
             <Feature name="Type"><Source name="T"/></Feature>
             <Feature name="Name" required="1"><Source name="N"/></Feature>
             <Feature name="Dir"><Source name="D"/></Feature>
             <Alias field="Name" name="STREET" alias="ST"/>
             <Conversion field="Zip" from="94607" to="Oakland"/>
           </LookupIndexFields>)",
        "f.xml");
    EXPECT_EQ(d.info.caseFlag, 1u);
    // The file does not name a key field. The result is Name, the one feature marked as required,
    // although Type stands before it.
    EXPECT_EQ(d.info.keyField, u"Name");
    EXPECT_EQ(d.filterSources, (std::vector<std::vector<std::u16string>>{{u"ZL", u"ZR"}}));
    ASSERT_EQ(d.info.features.size(), 3u);
    // Features keep the order of the file, so Name is at index 1. The alias was matched to it by
    // field name, not by position.
    EXPECT_EQ(d.info.features[1].aliases, (TextPairs{{u"STREET", u"ST"}}));
    // Conversions may belong to a filter field, unlike aliases, which the cases above refuse
    // there.
    EXPECT_EQ(d.info.filters[0].conversions, (TextPairs{{u"94607", u"Oakland"}}));
}

TEST(FieldDescriptions, LatinPairs) {
    const auto pairs = LatinDiacriticPairs();
    auto has = [&](char16_t plain, char16_t marked) {
        return std::find(pairs.begin(), pairs.end(), std::pair{plain, marked}) != pairs.end();
    };
    EXPECT_TRUE(has(u'E', u'É'));
    EXPECT_TRUE(has(u'e', u'é'));
    EXPECT_TRUE(has(u'C', u'Ç'));
    EXPECT_TRUE(has(u'z', u'ž'));
    EXPECT_TRUE(has(u'I', u'İ'));
    // Unicode gives none of these a canonical decomposition into a base letter and a mark, as it
    // does for É, Ç, ž and İ, so they must not be paired with a plain letter.
    for (char16_t none : {u'Æ', u'Ø', u'ß', u'Đ', u'ı', u'Ł', u'Ŀ', u'×', u'÷', u'Ŋ', u'ſ'})
        for (const auto& p : pairs) EXPECT_NE(p.second, none);
    // The plain side has to be ASCII, so folding by these pairs cannot turn one marked letter into
    // another.
    for (const auto& p : pairs) EXPECT_TRUE(p.first < 0x80) << static_cast<int>(p.second);
}

TEST(LookupPacer, AsksAtMostOncePerSecond) {
    // {tick at the call, expected answer, tracker asked}; the tracker says
    // 0 from its first ask on.
    struct Step {
        std::uint32_t tick;
        // Between asks the last answer is repeated, so the steps at 1030 and 2100 expect false
        // without a new ask.
        bool answer;
        bool asked;
    };
    // The counter reaches 0 at start + 1024, between the steps at 1020 and 1030, so elapsed times
    // come out right only with unsigned 32-bit subtraction.
    const std::uint32_t start = 0xFFFFFC00u;  // the counter wraps past 2^32 below
    // Whether to ask depends on the tick of the previous call, not of the current one. At 2100 the
    // previous call was at 1030, only 19 after 1011, so no ask is expected although more than 1000
    // have passed by then.
    const Step steps[] = {
        {start + 10, true, false},    // the first call never asks
        {start + 500, true, false},
        {start + 1011, true, false},  // the previous call was 500 ms after the ask
        {start + 1020, false, true},  // 1011 - 0 > 1000: asked now
        {start + 1030, false, false},
        {start + 2100, false, false},
        {start + 2200, false, true},  // 2100 - 1011 > 1000
    };
    std::uint32_t now = start;
    int asks = 0;
    // The clock returns now, which the loop sets before each call, so no real time passes. It must
    // hold start already here, because the steps count from construction.
    CLookupPacer pacer([&] { ++asks; return false; }, [&] { return now; });
    for (const Step& s : steps) {
        now = s.tick;
        const int before = asks;
        EXPECT_EQ(pacer.Continue(), s.answer) << s.tick - start;
        EXPECT_EQ(asks > before, s.asked) << s.tick - start;
    }
}

TEST(WholeFile, AKeyHoldingALineFeedFailsTheWrite) {
    // The key storage's blocks, coded on workers with filter fields and on
    // the writing thread without, refuse it alike.
    for (const bool filtered : {false, true}) {
        CRows rows({u"FC", u"NC"}, {{u"A", u"Delta"}, {u"A", u"Al\npha"}, {u"B", u"Echo"}});
        LookupFieldsInfo info;
        if (filtered) info.filters = {Field(u"F", {0})};
        info.features = {Field(u"Name", {1}, 1)};
        info.keyField = u"Name";
        EXPECT_THROW(LookupIndexWriter().Write(rows, info), std::invalid_argument) << filtered;
    }
}

TEST(WholeFile, TenRowsWithOneFilterFieldByteForByte) {
    // F: "A" for rows 0-3 and 6, "B" for 4, 5, 7, 8, "" for 9; row 8 has no
    // name (required), rows 1 and 3 share "Alpha".
    CRows rows({u"FC", u"NC"}, {{u"A", u"Delta"}, {u"A", u"Alpha"}, {u"A", u"Charlie"}, {u"A", u"Alpha"}, {u"B", u"Echo"},
                                {u"B", u"Bravo"}, {u"A", u"Bravo"}, {u"B", u"Alpha"}, {u"B", u""}, {u"", u"Foxtrot"}});
    LookupFieldsInfo info;
    info.filters = {Field(u"F", {0})};
    info.features = {Field(u"Name", {1}, 1)};
    info.keyField = u"Name";
    const std::vector<std::uint8_t> written = LookupIndexWriter().Write(rows, info);

    // The same file from the layout: parts in the writer's order.
    const SIntListCodec& lists = FileNodeTableLists();
    CLookupFileWriter w;
    w.U32(0);
    w.U32(0x49425832);
    w.U32(0x300);
    w.Guid(kSet);
    std::vector<std::u16string> keys;
    std::vector<std::uint32_t> rids, cids;
    // The calls append to the same keys, rids and cids, so they must run in the order of the
    // filter texts. Record numbers continue from one index to the next, and the check for 0 to 7
    // further down relies on that.
    auto featureIndex = [&](const std::vector<SKeyValue>& records) {
        const std::uint32_t at = w.Align();
        w.U32(0xFFFFFFFF);  // 200 keys or fewer: no prefix tree
        WriteKeyTree(w, records, 500, keys, rids, cids, lists);
        return at;
    };
    // Filter texts in order "", "A", "B"; groups numbered across them.
    const std::uint32_t none = featureIndex({{u"Foxtrot", 0}});
    const std::uint32_t a = featureIndex({{u"Alpha", 1}, {u"Bravo", 2}, {u"Charlie", 3}, {u"Delta", 4}});
    const std::uint32_t b = featureIndex({{u"Alpha", 5}, {u"Bravo", 6}, {u"Echo", 7}});
    // The list is indexed by the filter value's number: "" is 0, A is 1 and B is 2, the same
    // numbers that the filter tree stores with its keys.
    const std::uint32_t positionList = WriteIntStorage(w, {none, a, b}, 100);
    const std::uint32_t tokens = WriteStringStorage(w, {u"", u"A", u"B"}, 40);
    const std::uint32_t tokenIds = WriteIntStorage(w, {}, 40);  // one member: written empty
    // With one field the base holds a single word and then the tree, which is why FilterTree opens
    // the tree at filterBase + 4.
    const std::uint32_t filterBase = w.Align();
    w.U32(0xFFFFFFFF);  // a tree of one level: no prefix tree
    std::vector<std::u16string> filterTexts;
    std::vector<std::uint32_t> filterKeys, filterCids;
    WriteKeyTree(w, {{u"", 0}, {u"A", 1}, {u"B", 2}}, 60, filterTexts, filterKeys, filterCids, lists);
    EXPECT_EQ(filterKeys, (std::vector<std::uint32_t>{0, 1, 2}));
    const std::uint32_t filterKeyStorage = WriteIntStorage(w, filterKeys, 500);
    const std::uint32_t filterCidStorage = WriteIntStorage(w, filterCids, 200);
    CPairedListWriter postings;
    postings.Begin(w, IntArrayCoder(14), IntArrayCoder(), IntArrayCoder(), 2000, 1000);
    // The row lists stand in group order. Group 1 is Alpha under A with rows 1 and 3, group 5 is
    // Alpha under B with row 7. Row 8 is in no list because its name is empty.
    for (const std::vector<std::uint32_t>& g : std::vector<std::vector<std::uint32_t>>{
             {9}, {1, 3}, {6}, {2}, {0}, {7}, {5}, {4}})
        postings.AddGroup(g.data(), static_cast<std::uint32_t>(g.size()));
    postings.Close();
    // The shared lists can be written only now, since the feature trees above add to them while
    // they are being written.
    const std::uint32_t keyStorage = WriteStringStorage(w, keys, 1000);
    EXPECT_EQ(rids, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    const std::uint32_t ridStorage = WriteIntStorage(w, rids, 1000);
    const std::uint32_t cidStorage = WriteIntStorage(w, cids, 500);
    const std::uint32_t indexHeader = w.Align();
    for (std::uint32_t v : {keyStorage, ridStorage, cidStorage, filterKeyStorage, filterCidStorage, filterCidStorage})
        w.VU(v, 5);
    w.VU(1, 5);
    w.VU(tokens, 5);
    w.VU(1, 5);  // one entry: {F}
    // The entry gives the number of its fields and the field itself, then the positions of parts
    // written earlier. That is why the index header has to come after them.
    for (std::uint32_t v : {1u, 0u, tokenIds, positionList, filterBase, postings.Start(), 0u}) w.VU(v, 5);
    const std::uint32_t fields = w.Align();
    w.U32(1);
    w.U32(1);
    w.U32(0);
    w.Text(u"F");
    w.U32(0);
    w.U32(0);
    w.U32(1);
    w.Text(u"FC");
    w.Text(u"Name");
    w.U32(0);
    w.U32(1);
    w.U32(1);
    w.Text(u"NC");
    // The info has no aliases, pairs or conversions, yet the three sections are written in their
    // empty forms, because the directory lists all five.
    const std::uint32_t alias = w.Align();
    w.U32(0xFFFFFFFF);
    w.U32(0xFFFFFFFF);
    w.U32(0);
    const std::uint32_t diacritics = w.Align();
    w.VU(0, 8);
    const std::uint32_t conversion = w.Align();
    w.U32(0xFFFFFFFF);
    w.VU(0, 5);
    w.VU(0, 5);
    // The directory comes last because it needs the positions of the sections. It begins with
    // their count, 5.
    const std::uint32_t directory = w.Align();
    w.VU(5, 5);
    // The directory has its own order, which differs from the order the sections were written in;
    // conversions come first here but were written last.
    for (const auto& [g, at] : {std::pair{kConversionMapsSection, conversion}, std::pair{kDiacriticMapSection, diacritics},
                                std::pair{kFieldsSection, fields}, std::pair{kIndexHeaderSection, indexHeader},
                                std::pair{kAliasMapsSection, alias}}) {
        w.Guid(g);
        w.VU(at, 5);
    }
    const std::vector<std::uint8_t> expected = w.FinishFile(directory);
    // The sizes are compared first, so the loop cannot read past the end of the written bytes. It
    // stops at the first difference and names its offset, which leads to the part that differs.
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(written[i], expected[i]) << "byte " << i;
}

}  // namespace
