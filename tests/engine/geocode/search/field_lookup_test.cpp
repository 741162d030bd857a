// Field and multi-field lookups over small indexes: the editing table, the
// next symbols and result cursors, the alternatives and the merge, the
// search creation and its refusals.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "tests/engine/geocode/model/ModelFixture.h"
#include "tests/engine/geocode/format/DamagedBlock.h"
#include "tests/engine/geocode/search/SearchFixture.h"

namespace {

using namespace geocode;
using namespace geocode::testing;

// One feature field over names, no filter, no prefix tree (few keys).
struct SNames : SSearchIndex {
    explicit SNames(std::vector<std::u16string> names, std::vector<char16_t> plain = {}, std::vector<char16_t> marked = {}) {
        std::vector<std::vector<std::u16string>> rows;
        for (auto& n : names) rows.push_back({n});
        CMemoryRows table({u"NAME"}, rows);
        LookupFieldsInfo info;
        info.features = {SearchField(u"Name", {0}, 1)};
        info.keyField = u"Name";
        info.plain = std::move(plain);
        info.marked = std::move(marked);
        Build(table, info);
    }
    CMyUnkPtr<CFieldLookup> Lookup() {
        CMyUnkPtr<CFieldLookup> l;
        OpenFeatureLookup(model, model.Header()->entries.begin()->second.featurePosition, l);
        return l;
    }
};

std::u16string Typed(CLookupI& l) {
    const char16_t* t = nullptr;
    EXPECT_TRUE(l.GetTypedText(&t));
    return t;
}

std::u16string Symbols(CLookupI& l) {
    std::u16string s;
    EXPECT_TRUE(l.GetNextSymbols(s));
    return s;
}

// Keys a field lookup's cursor walks.
std::vector<std::u16string> Keys(CFieldLookup& l) {
    CCharSet set;
    CMyUnkPtr<CResultCursor> cursor;
    bool found = false;
    EXPECT_TRUE(l.CollectNextSymbols(set, cursor, found, nullptr));
    std::vector<std::u16string> out;
    if (!found) return out;
    EXPECT_TRUE(cursor->Start());
    std::u16string t;
    while (cursor->Next(t)) out.push_back(t);
    return out;
}

TEST(FieldLookup, EditingTable) {
    SNames index({u"Main"});
    struct Step {
        char op;  // P prefix, A text, C char, B backspace, R reset
        const char16_t* arg;
        const char16_t* text;
        const char16_t* typed;
    };
    const std::vector<std::vector<Step>> tables = {
        {{'P', u"MAIN", u"MAIN", u""}, {'B', nullptr, u"MAIN", u""}, {'R', nullptr, u"MAIN", u""}},
        {{'P', u"MAIN", u"MAIN", u""}, {'A', u"ST", u"MAINST", u"ST"}, {'B', nullptr, u"MAINS", u"S"},
         {'R', nullptr, u"MAIN", u""}},
        {{'A', u"B", u"B", u"B"}, {'P', u"A", u"AB", u"B"}},
        // A character outside the BMP goes whole; a lone surrogate stays.
        {{'A', u"X\U0001F600", u"X\U0001F600", u"X\U0001F600"}, {'B', nullptr, u"X", u"X"}, {'B', nullptr, u"", u""},
         {'B', nullptr, u"", u""}},
        {{'C', u"\xD83D", u"\xD83D", u"\xD83D"}, {'B', nullptr, u"", u""}},
        {{'A', u"\xDE00", u"\xDE00", u"\xDE00"}, {'A', u"a", u"\xDE00" u"a", u"\xDE00" u"a"}, {'B', nullptr, u"\xDE00", u"\xDE00"}},
        {{'P', u"\U0001F600", u"\U0001F600", u""}, {'A', u"\U0001F600", u"\U0001F600\U0001F600", u"\U0001F600"},
         {'B', nullptr, u"\U0001F600", u""}, {'B', nullptr, u"\U0001F600", u""}},
        {{'A', u"é", u"é", u"é"}, {'C', u"t", u"ét", u"ét"}, {'B', nullptr, u"é", u"é"}, {'R', nullptr, u"", u""}},
    };
    for (std::size_t t = 0; t < tables.size(); ++t) {
        CMyUnkPtr<CFieldLookup> l = index.Lookup();
        for (const Step& s : tables[t]) {
            bool ok = true;
            switch (s.op) {
                case 'P': l->SetPrefix(s.arg); break;
                case 'A': ok = l->AppendText(s.arg); break;
                case 'C': ok = l->AppendChar(s.arg[0]); break;
                case 'B': ok = l->Backspace(); break;
                case 'R': ok = l->Reset(); break;
            }
            EXPECT_TRUE(ok);
            EXPECT_TRUE(l->Text() == s.text) << "table " << t << " step " << s.op << ": " << Utf8(l->Text());
            EXPECT_TRUE(Typed(*l) == s.typed) << "table " << t << " step " << s.op;
        }
    }
}

TEST(FieldLookup, EveryEditRecomputesTheAnswers) {
    SNames index({u"Main", u"Maple", u"Oak"});
    CMyUnkPtr<CFieldLookup> l = index.Lookup();
    EXPECT_EQ(Symbols(*l), u"MO");
    l->AppendChar(u'M');
    EXPECT_EQ(Symbols(*l), u"A");
    l->AppendText(u"a");
    EXPECT_EQ(Symbols(*l), u"IP");
    l->Backspace();
    EXPECT_EQ(Symbols(*l), u"A");
    l->Reset();
    EXPECT_EQ(Symbols(*l), u"MO");
    l->SetPrefix(u"O");
    EXPECT_EQ(Symbols(*l), u"A");
    EXPECT_EQ(Keys(*l), std::vector<std::u16string>{u"Oak"});
}

TEST(FieldLookup, NextSymbolRules) {
    // Case folding: "oak" and "OAK PARK" give 'A' once; the diacritic
    // symbol adds its plain character; a trailing blank is a symbol once
    // text is typed; an empty text offers neither blank nor separator.
    SNames index({u"oak", u"OAK PARK", u"Montréal", u"Montreux", u"Main"}, {u'E', u'e'}, {u'É', u'é'});
    CMyUnkPtr<CFieldLookup> l = index.Lookup();
    EXPECT_EQ(Symbols(*l), u"MO");
    l->AppendText(u"o");
    EXPECT_EQ(Symbols(*l), u"A");
    EXPECT_TRUE(l->IsNextSymbol(u'a'));
    EXPECT_TRUE(l->IsNextSymbol(u'A'));
    EXPECT_FALSE(l->IsNextSymbol(u'B'));
    l->AppendText(u"ak");
    EXPECT_EQ(Symbols(*l), u" ");
    l->Reset();
    l->AppendText(u"montr");
    EXPECT_EQ(Symbols(*l), u"EÉ");  // code-unit order; É's plain E is there already
    l->AppendText(u"e");
    EXPECT_EQ(Keys(*l), (std::vector<std::u16string>{u"Montréal", u"Montreux"}));
    EXPECT_EQ(Symbols(*l), u"AU");
    l->AppendText(u"x");
    EXPECT_EQ(Symbols(*l), u"");
    l->AppendText(u"q");
    EXPECT_EQ(Symbols(*l), u"");
    EXPECT_TRUE(Keys(*l).empty());
}

// Two feature fields, the last required one the key field: every group has
// the key "Street City\r" and the variant "City\rStreet".
struct SStreets : SSearchIndex {
    explicit SStreets(TextPairs streetAliases = {}, TextPairs cityAliases = {}) {
        CMemoryRows table({u"STREET", u"CITY"}, {{u"Hauptstraße", u"Ulm"},
                                                 {u"Hafenweg", u"Ulm"},
                                                 {u"Kirchweg", u"Kirchberg"},
                                                 {u"Ulmer Straße", u"Kirchberg"}});
        LookupFieldsInfo info;
        info.features = {SearchField(u"Street", {0}, 1, std::move(streetAliases)),
                         SearchField(u"City", {1}, 1, std::move(cityAliases))};
        info.keyField = u"City";
        Build(table, info);
    }
};

TEST(FieldLookup, NoSymbolAfterTheSeparator) {
    SStreets index;
    CMyUnkPtr<CFieldLookup> l;
    OpenFeatureLookup(index.model, index.model.Header()->entries.begin()->second.featurePosition, l);
    l->AppendText(u"ulm");
    EXPECT_EQ(Symbols(*l), u"E");  // the separator is never offered...
    l->AppendChar(13);
    EXPECT_EQ(Symbols(*l), u"");  // ...nor what follows it
    EXPECT_EQ(Keys(*l), (std::vector<std::u16string>{u"Ulm\rHafenweg", u"Ulm\rHauptstraße"}));
}

TEST(MultiFieldLookup, EditsForwardAndEmptyTextsStay) {
    SStreets index;
    CMyUnkPtr<CMultiFieldLookup> search;
    ASSERT_TRUE(CreateSearch(index.model, search));
    EXPECT_TRUE(search->Backspace());
    EXPECT_TRUE(search->Reset());
    EXPECT_EQ(Typed(*search), u"");
    ASSERT_TRUE(search->AppendText(u"K\U0001F600"));
    EXPECT_TRUE(search->Backspace());
    EXPECT_EQ(Typed(*search), u"K");
    ASSERT_TRUE(search->AppendChar(u'i'));
    EXPECT_EQ(Symbols(*search), u"R");
    EXPECT_TRUE(search->Reset());
    EXPECT_EQ(Typed(*search), u"");
}

TEST(MultiFieldLookup, ResultsInDisplayOrderEachGroupOnce) {
    SStreets index;
    CMyUnkPtr<CMultiFieldLookup> search;
    ASSERT_TRUE(CreateSearch(index.model, search));
    auto results = [&] {
        CMyUnkPtr<CResultMerger> merger;
        EXPECT_TRUE(search->GetResults(merger));
        EXPECT_TRUE(merger->Start());
        std::vector<std::pair<std::u16string, std::vector<std::uint32_t>>> out;
        CMyUnkPtr<CResultRecord> r;
        while (merger->Next(r)) {
            CMyUnkPtr<CBlockIdBrowser> set;
            EXPECT_TRUE(r->GetOidSet(set));
            out.emplace_back(r->GetText(nullptr), RecordIdsOf(*set, *index.model.Cracker()));
        }
        EXPECT_TRUE(merger->IsDone());
        return out;
    };
    // "ul" finds Ulmer Straße by its key and both Ulm streets by their
    // variant keys, in display order.
    search->AppendText(u"ul");
    using R = std::vector<std::pair<std::u16string, std::vector<std::uint32_t>>>;
    EXPECT_EQ(results(), (R{{u"Hafenweg Ulm", {1}}, {u"Hauptstraße Ulm", {0}}, {u"Ulmer Straße Kirchberg", {3}}}));
    EXPECT_EQ(results(), (R{{u"Hafenweg Ulm", {1}}, {u"Hauptstraße Ulm", {0}}, {u"Ulmer Straße Kirchberg", {3}}}));
    search->Reset();
    search->AppendText(u"kirch");
    // Kirchweg Kirchberg matches by key and by variant: once.
    EXPECT_EQ(results(), (R{{u"Kirchweg Kirchberg", {2}}, {u"Ulmer Straße Kirchberg", {3}}}));
}

TEST(ResultMerger, AnIdentifierOfTwoCursorsComesOnce) {
    SNames index({u"Main", u"Maple", u"Oak", u"Mill"});
    std::vector<CMyUnkPtr<CResultCursor>> cursors;
    for (const char16_t* text : {u"MA", u"M"}) {
        CMyUnkPtr<CFieldLookup> l = index.Lookup();
        l->AppendText(text);
        CCharSet set;
        CMyUnkPtr<CResultCursor> c;
        bool found = false;
        ASSERT_TRUE(l->CollectNextSymbols(set, c, found, nullptr));
        ASSERT_TRUE(found);
        cursors.push_back(c);
    }
    CMyUnkPtr<CResultMerger> merger;
    CreateCounted<CResultMerger>(merger);
    CMyUnkPtr<CCandidateFormatter> formatter;
    CreateCounted<CCandidateFormatter>(formatter, true);
    ASSERT_TRUE(merger->Init(cursors, formatter, {}, false));
    ASSERT_TRUE(merger->Start());
    std::vector<std::u16string> texts;
    std::set<std::uint32_t> entries;
    CMyUnkPtr<CResultRecord> r;
    while (merger->Next(r)) {
        texts.push_back(r->GetText(nullptr));
        entries.insert(r->Entry());
    }
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"Main", u"Maple", u"Mill"}));
    EXPECT_EQ(entries.size(), 3u);
    // No object ids without a cracker: false, no crash.
    CMyUnkPtr<CBlockIdBrowser> set;
    EXPECT_FALSE(r->GetOidSet(set));
}

TEST(MultiFieldLookup, AlternativesTakeOneSeparatorPerCombinationLevel) {
    // Both fields have aliases: two combination lists, so a text of three
    // words is cut at one of its two breaks at most.
    SStreets index({{u"Hauptstraße", u"HS"}}, {{u"Ulm", u"U"}});
    ASSERT_EQ(index.model.Combinations().size(), 2u);
    CMyUnkPtr<CMultiFieldLookup> search;
    ASSERT_TRUE(CreateSearch(index.model, search));
    search->AppendText(u"a b u");
    std::u16string s;
    ASSERT_TRUE(search->GetNextSymbols(s));
    std::set<std::u16string> keys;
    for (const auto& [key, symbols] : search->Alternatives()) {
        std::u16string inner = key;
        if (!inner.empty() && inner.back() == 13) inner.pop_back();
        EXPECT_LE(std::count(inner.begin(), inner.end(), u'\r'), 1) << Utf8(key);
        keys.insert(key);
    }
    // "a b" + Ulm (alias U, exactly typed) and "a" + "b u" untranslated.
    EXPECT_TRUE(keys.count(u"a b\rUlm\r")) << keys.size();
    EXPECT_TRUE(keys.count(u"a\rb u"));
    // The alias of a city: its variant keys offer nothing after the
    // separator, so no blank; the names beginning with U give L.
    search->Reset();
    search->AppendText(u"u");
    ASSERT_TRUE(search->GetNextSymbols(s));
    EXPECT_EQ(s, u"L");
    // The alias of a street, typed whole: the blank (its name goes on), and
    // the street as result.
    search->Reset();
    search->AppendText(u"hs");
    ASSERT_TRUE(search->GetNextSymbols(s));
    EXPECT_EQ(s, u" ");
    CMyUnkPtr<CResultMerger> merger;
    ASSERT_TRUE(search->GetResults(merger));
    ASSERT_TRUE(merger->Start());
    CMyUnkPtr<CResultRecord> r;
    ASSERT_TRUE(merger->Next(r));
    EXPECT_EQ(std::u16string(r->GetText(nullptr)), u"Hauptstraße Ulm");
    EXPECT_FALSE(merger->Next(r));
}

// Two filter fields A, B and one feature.
struct SFiltered : SSearchIndex {
    explicit SFiltered(std::uint32_t requiredA = 0) {
        CMemoryRows table({u"A", u"B", u"N"}, {{u"x", u"1", u"n1"}, {u"x", u"2", u"n2"}, {u"y", u"1", u"n3"},
                                               {u"xy", u"1", u"n4"}, {u"x", u"1", u"n5"}});
        LookupFieldsInfo info;
        info.filters = {SearchField(u"A", {0}, requiredA), SearchField(u"B", {1})};
        info.features = {SearchField(u"Name", {2}, 1)};
        info.keyField = u"Name";
        Build(table, info);
    }
};

TEST(LookupSearch, FilterValuesSelectTheFeatureIndexes) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        std::size_t lookups;
        std::vector<std::u16string> names;
    };
    // The prefix of A alone is "x" and a carriage return, so "xy" is not
    // taken; B alone walks to the entry ordered B, A.
    const Case cases[] = {
        {u"x", u"", 2, {u"n1", u"n2", u"n5"}},
        {u"x", u"1", 1, {u"n1", u"n5"}},
        {u"X", u"1", 1, {u"n1", u"n5"}},
        {u"", u"1", 3, {u"n1", u"n3", u"n4", u"n5"}},
        {u"", u"", 4, {u"n1", u"n2", u"n3", u"n4", u"n5"}},
        {u"xy", u"", 1, {u"n4"}},
    };
    SFiltered index;
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(std::u16string(c.a) + u"|" + c.b));
        index.model.ClearFilterValues();
        index.model.SetFilterValue(0, c.a);
        index.model.SetFilterValue(1, c.b);
        CMyUnkPtr<CMultiFieldLookup> search;
        ASSERT_TRUE(CreateSearch(index.model, search));
        EXPECT_EQ(search->LookupCount(), c.lookups);
        search->AppendText(u"n");
        CMyUnkPtr<CResultMerger> merger;
        ASSERT_TRUE(search->GetResults(merger));
        ASSERT_TRUE(merger->Start());
        std::vector<std::u16string> names;
        CMyUnkPtr<CResultRecord> r;
        while (merger->Next(r)) names.push_back(r->GetText(nullptr));
        EXPECT_EQ(names, c.names);
    }
    index.model.ClearFilterValues();
    index.model.SetFilterValue(0, u"z");
    CMyUnkPtr<CMultiFieldLookup> search;
    EXPECT_FALSE(CreateSearch(index.model, search));  // no filter text begins with z
}

TEST(LookupSearch, ARequiredFilterLeftEmptyFails) {
    SFiltered index(1);
    CMyUnkPtr<CMultiFieldLookup> search;
    index.model.SetFilterValue(1, u"1");
    EXPECT_FALSE(CreateSearch(index.model, search));
    index.model.SetFilterValue(0, u"y");
    EXPECT_TRUE(CreateSearch(index.model, search));
    LookupIndexModel unloaded;
    EXPECT_FALSE(CreateSearch(unloaded, search));
}

TEST(LookupSearch, FilterLookupsListTheirFieldOnce) {
    SFiltered index;
    // B with the known fields B and A: the entry B, A; candidates carry B
    // and A from token 0.
    CMyUnkPtr<CFieldLookup> lookup;
    ASSERT_TRUE(CreateFilterLookup(index.model, u"B", {u"B", u"A"}, lookup));
    lookup->AppendText(u"1");
    EXPECT_EQ(Symbols(*lookup), u"");  // a separator is never offered
    CMyUnkPtr<CCandidateEnumI> candidates;
    ASSERT_TRUE(lookup->GetResults(candidates));
    ASSERT_TRUE(candidates->Start());
    std::vector<std::pair<std::u16string, std::u16string>> got;
    CMyUnkPtr<CCandidateList> list;
    while (candidates->Next(list)) {
        std::u16string a, b;
        EXPECT_TRUE(list->GetValue(u"A", a));
        EXPECT_TRUE(list->GetValue(u"B", b));
        got.emplace_back(b, a);
    }
    EXPECT_EQ(got, (std::vector<std::pair<std::u16string, std::u16string>>{{u"1", u"x"}, {u"1", u"xy"}, {u"1", u"y"}}));
    // A behind the value of B: the prefix "1" and a carriage return.
    ASSERT_TRUE(CreateFilterLookupWithValues(index.model, u"A", {u"B"}, {u"1"}, {u"A"}, lookup));
    EXPECT_EQ(Typed(*lookup), u"");
    EXPECT_EQ(Symbols(*lookup), u"XY");
    EXPECT_FALSE(CreateFilterLookup(index.model, u"Name", {}, lookup));  // a feature field
    EXPECT_FALSE(CreateFilterLookup(index.model, u"C", {}, lookup));
}

// A model file whose index map is empty, or lists only an entry without
// postings although the fields section has a filter field.
std::vector<std::uint8_t> FileWithEntries(bool withEntry) {
    CLookupFileWriter w;
    w.WriteHeader(kSampleDataSet);
    SIndexHeaderSection header;
    header.keys = WriteSampleStorage(w, 5, 1000, true);
    header.rids = WriteSampleStorage(w, 5, 1000, false);
    header.cids = WriteSampleStorage(w, 0, 500, false);
    header.filterKeys = WriteSampleStorage(w, 3, 1000, false);
    header.filterValues = header.filterCids = WriteSampleStorage(w, 2, 500, false);
    header.tokenStorages.push_back(WriteSampleStorage(w, 2, 100, true));
    if (withEntry) header.GetOrAddEntry({0});
    CLookupSectionDirectory directory;
    directory[kIndexHeaderSection] = w.Align();
    header.Write(w);
    SFieldsSection fields;
    fields.filters = {{u"F", 0, {u"F"}}};
    fields.features = {{u"Name", 1, {u"NAME"}}};
    directory[kFieldsSection] = w.Align();
    fields.Write(w);
    const std::uint32_t at = w.Align();
    directory.Write(w);
    return w.FinishFile(at);
}

TEST(LookupSearch, IndexMapsWithoutPostingsFailCleanly) {
    for (bool withEntry : {false, true}) {
        SCOPED_TRACE(withEntry);
        testsupport::TempDir dir("lookup-search-map");
        WriteBytes(dir.File("i.idx"), FileWithEntries(withEntry));
        LookupIndexModel model;
        ASSERT_TRUE(model.Load(dir.File("i.idx"), {}, [](GUID& g) {
            g = kSampleDataSet;
            return true;
        })) << model.Error();
        CMyUnkPtr<CMultiFieldLookup> search;
        EXPECT_FALSE(CreateSearch(model, search));
        CMyUnkPtr<CFieldLookup> lookup;
        EXPECT_FALSE(CreateFilterLookup(model, u"F", {}, lookup));
        EXPECT_THROW(OpenFilterLookup(model, {}, {}, true, lookup, nullptr, nullptr), std::exception);
    }
}

TEST(LookupSearch, AFilterNumberPastThePositionListFails) {
    SFiltered index;
    const std::string path = index.dir.File("i.idx");
    // The full set's position list claims one feature index of four.
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::uint32_t list = index.model.Header()->entries.Find({0, 1})->second.featurePosition;
    ASSERT_EQ(bytes[list + 4], 4);
    bytes[list + 4] = 1;
    WriteBytes(index.dir.File("cut.idx"), bytes);
    LookupIndexModel model;
    ASSERT_TRUE(model.Load(index.dir.File("cut.idx"), index.model.Cracker(), [](GUID& g) {
        g = kSearchSet;
        return true;
    }));
    CMyUnkPtr<CMultiFieldLookup> search;
    model.SetFilterValue(0, u"y");
    EXPECT_FALSE(CreateSearch(model, search));  // "y" is filter text 3 of 4
}

TEST(LookupIndexModel, ResetCachesReadsTheSameAgain) {
    SFiltered index;
    LookupIndexModel& m = index.model;
    const std::u16string key = m.KeyStorage()->Get(2);
    const std::uint32_t rid = m.RidStorage()->Get(2);
    const std::u16string token = m.TokenStorages()[0]->Get(1);
    const std::uint64_t loads = m.KeyStorage()->Loads();
    m.ResetCaches();
    EXPECT_EQ(std::u16string(m.KeyStorage()->Get(2)), key);
    EXPECT_EQ(m.KeyStorage()->Loads(), loads + 1);  // decoded again
    EXPECT_EQ(m.RidStorage()->Get(2), rid);
    EXPECT_EQ(std::u16string(m.TokenStorages()[0]->Get(1)), token);
}

}  // namespace

namespace {

// A key block that fails its checks ends the results as a failure naming
// the index and the structure, never as a shorter complete list; next
// symbols read through the same block fail the same way.
TEST(ResultMerger, ADamagedKeyBlockFailsTheResults) {
    std::vector<std::u16string> names;
    for (int i = 0; i < 2500; ++i) names.push_back(u"N" + win32::Utf16FromUtf8(std::to_string(10000 + i)));
    SNames index(names);
    const std::string path = index.dir.File("i.idx");
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    DamageLastKeyBlock(bytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    LookupIndexModel model;
    CMyUnkPtr<CIdCrackerI> cracker;
    CreateCounted<CBlockRowCracker>(cracker, std::vector<std::uint32_t>{2500});
    ASSERT_TRUE(model.Load(path, cracker, [](GUID& g) {
        g = kSearchSet;
        return true;
    })) << model.Error();
    CMyUnkPtr<CMultiFieldLookup> search;
    ASSERT_TRUE(CreateSearch(model, search));
    CMyUnkPtr<CResultMerger> merger;
    ASSERT_TRUE(search->GetResults(merger));
    ASSERT_TRUE(merger->Start());
    std::size_t listed = 0;
    CMyUnkPtr<CResultRecord> r;
    while (merger->Next(r)) ++listed;
    EXPECT_LT(listed, 2500u);
    EXPECT_TRUE(merger->Failed());
    EXPECT_TRUE(merger->IsDone());
    EXPECT_EQ(merger->Error().rfind(path + ": key storage: ", 0), 0u) << merger->Error();

    // Without a prefix tree the next symbols walk the keys: the walk fails.
    CMyUnkPtr<CFieldLookup> plain;
    OpenFeatureLookup(model, model.Header()->entries.begin()->second.featurePosition, plain, false);
    std::u16string symbols;
    EXPECT_FALSE(plain->GetNextSymbols(symbols));
}

}  // namespace

namespace {

// Typing a lower-case letter outside the BMP finds the name spelled with
// its upper case, through the prefix tree and through the key tree alone;
// the next symbol after it is the upper case of the next letter, whole.
TEST(FieldLookup, LettersOutsideTheBmpFoldPerCodePoint) {
    std::vector<std::u16string> names = {u"\U00010400\U00010401 Road", u"\U00010428\U00010429 Lane"};
    for (int i = 0; i < 300; ++i) names.push_back(u"N" + win32::Utf16FromUtf8(std::to_string(1000 + i)));
    SNames index(names);
    // Two spellings of one key text: one group.
    std::size_t deseret = 0;
    for (std::uint32_t i = 0; i < index.model.KeyStorage()->GetCount(); ++i)
        deseret += index.model.KeyStorage()->Get(i)[0] == 0xD801;
    EXPECT_EQ(deseret, 2u);
    for (const bool withPrefixTree : {true, false}) {
        SCOPED_TRACE(withPrefixTree);
        CMyUnkPtr<CFieldLookup> l;
        OpenFeatureLookup(index.model, index.model.Header()->entries.begin()->second.featurePosition, l, withPrefixTree);
        l->AppendText(u"\U00010428");
        // One next character, whole: U+10401, the upper case of U+10429.
        EXPECT_EQ(Symbols(*l), u"\U00010401");
        EXPECT_TRUE(l->IsNextSymbol(0xD801));
        l->AppendText(u"\U00010429");
        EXPECT_EQ(Symbols(*l), u" ");
        EXPECT_EQ(Keys(*l), (std::vector<std::u16string>{u"\U00010428\U00010429 Lane", u"\U00010400\U00010401 Road"}));
        l->Reset();
        l->AppendText(u"\U00010400\U00010401");
        EXPECT_EQ(Keys(*l).size(), 2u);
    }
}

}  // namespace

namespace {

// The key and RID caches hold every block of an index within the model's
// budget: after one walk over the keys a fresh prefix of a new search
// decodes no block. Under a small budget the caches keep 20 blocks each.
TEST(LookupIndexModel, BlockCachesAreSizedFromTheIndex) {
    std::vector<std::u16string> names;
    for (int i = 0; i < 30000; ++i) names.push_back(u"N" + win32::Utf16FromUtf8(std::to_string(100000 + i * 7)));
    SNames index(names);
    LookupIndexModel& m = index.model;
    const std::uint32_t blocks = m.KeyStorage()->BlockCount();
    ASSERT_GT(blocks, 20u);
    EXPECT_EQ(m.KeyStorage()->CacheSlots(), blocks);
    EXPECT_GE(m.RidStorage()->CacheSlots(), 30u);
    for (std::uint32_t i = 0; i < m.KeyStorage()->GetCount(); ++i) m.KeyStorage()->Get(i);
    EXPECT_EQ(m.KeyStorage()->Loads(), blocks);
    for (const char16_t* prefix : {u"N1", u"N29", u"N3", u"N10"}) {
        CMyUnkPtr<CMultiFieldLookup> search;
        ASSERT_TRUE(CreateSearch(m, search));
        search->AppendText(prefix);
        std::u16string next;
        EXPECT_TRUE(search->GetNextSymbols(next));
        CMyUnkPtr<CResultMerger> merger;
        ASSERT_TRUE(search->GetResults(merger) && merger->Start());
        CMyUnkPtr<CResultRecord> r;
        EXPECT_TRUE(merger->Next(r));
    }
    EXPECT_EQ(m.KeyStorage()->Loads(), blocks);

    LookupIndexModel small;
    small.SetCacheBudget(1);
    CMyUnkPtr<CIdCrackerI> cracker;
    CreateCounted<CBlockRowCracker>(cracker, std::vector<std::uint32_t>{30000});
    ASSERT_TRUE(small.Load(index.dir.File("i.idx"), cracker, [](GUID& g) {
        g = kSearchSet;
        return true;
    }));
    EXPECT_EQ(small.KeyStorage()->CacheSlots(), 20u);
    EXPECT_EQ(small.RidStorage()->CacheSlots(), 20u);
}

}  // namespace
