// Type-ahead over first indexes of real tables: every answer (next symbols,
// results in display order, their record ids) equals a brute-force oracle
// over the table, keystroke by keystroke; a feature lookup answers the same
// with and without its prefix tree; the Kirchberg addresses as a small
// exact case.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "extractor/kvowriter/ShapefileLoader.h"
#include "tests/engine/geocode/search/SearchFixture.h"
#include "tests/engine/geocode/search/TypeAheadOracle.h"
#include "tests/engine/geocode/writer/LookupIndexOracle.h"

namespace {

using namespace geocode;
using namespace geocode::testing;

// Equal answers: the same folded symbols; the same results in order, where
// results of equal text (without ASCII case) may come in either order.
void ExpectSameAnswer(const SAnswer& index, const SAnswer& oracle, const std::string& what) {
    // The symbols are only expected to match, so a mismatch here still lets the results be
    // compared and reported. The result count is asserted, which leaves this helper but not the
    // calling test; callers therefore check HasFailure themselves.
    EXPECT_EQ(index.symbols, oracle.symbols) << what << ": next symbols";
    ASSERT_EQ(index.results.size(), oracle.results.size()) << what << ": result count";
    const auto a = ResultRuns(index.results), b = ResultRuns(oracle.results);
    // Stops at the shorter list and reports only the first differing run. The size check after the
    // loop catches one list being a mere beginning of the other.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) {
            ADD_FAILURE() << what << ": results differ at " << Utf8(a[i][0].first) << " / " << Utf8(b[i][0].first);
            return;
        }
    EXPECT_EQ(a.size(), b.size()) << what;
}

// The data directory macro must expand to a string literal, because it is joined to "/" by placing
// the two literals side by side.
std::string Base(const std::string& relative) { return std::string(QUILLON_TEST_DATA_DIR "/") + relative; }

// "@file FIELD" lines become the file's NAME<TAB>ALIAS pairs for FIELD.
std::string WithAliases(const std::string& fields) {
    std::string out, line;
    std::istringstream in(fields);
    while (std::getline(in, line)) {
        // An '@' anywhere makes the whole line an alias reference, and whatever stands before it
        // is dropped. Ordinary definition lines must therefore not contain that character.
        const auto at = line.find('@');
        if (at == std::string::npos) {
            out += line + "\n";
            continue;
        }
        // File and field are split at white space: "@streets/street_type_aliases.txt Street" reads
        // the pairs of that file for the field Street. A path with blanks would not work here.
        std::istringstream words(line.substr(at + 1));
        std::string file, field;
        words >> file >> field;
        std::ifstream f(Base(file));
        std::string pair;
        while (std::getline(f, pair)) {
            const auto tab = pair.find('\t');
            // Blank lines, lines starting with '#' and lines without a tab give no alias.
            if (pair.empty() || pair[0] == '#' || tab == std::string::npos) continue;
            // The first tab ends the name; the rest of the line is the alias. Both go into the
            // attributes unescaped, so the alias files must not hold quotes or other characters
            // with a meaning in XML.
            out += "<Alias field=\"" + field + "\" name=\"" + pair.substr(0, tab) + "\" alias=\"" + pair.substr(tab + 1) + "\"/>\n";
        }
    }
    return out;
}

// One table with the index definition to build over it, and what to type into that index. The same
// name labels failures and names the converted table's file.
struct SRealIndex {
    const char* name;
    const char* base;
    // Goes through WithAliases before the index is created, so it may contain "@file FIELD" lines.
    const char* fields;
    // Filter values to try (one list per search); empty: no filter fields.
    std::vector<std::vector<std::u16string>> filters;
    // Texts typed besides the prefixes of the table's names.
    std::vector<std::u16string> texts;
};

// Members are destroyed in reverse order: the model goes before the table it was loaded with, and
// the temporary directory holding their files goes last. Keep this order when adding members.
struct SLoadedReal {
    testsupport::TempDir dir{"typeahead"};
    CMyUnkPtr<CKvoLookupTable> table;
    LookupFieldsInfo info;
    LookupIndexModel model;

    // The assertion at the end only returns from Load, so a caller that must not go on with an
    // unloaded model has to check HasFatalFailure.
    void Load(const SRealIndex& c) {
        const std::string kvo = dir.File(c.name);
        // Convert gets the path without an extension, while the table is opened with ".kvo" added.
        // The index is then created from the open table, so these steps cannot be swapped.
        shptable::Convert(Base(c.base), kvo, 0x900, 500);
        table = CMyUnkPtr<CKvoLookupTable>(new CKvoLookupTable(kvo + ".kvo"));
        info = CreateIndex(*table, WithAliases(c.fields), dir.File("index"));
        ASSERT_TRUE(LoadIndex(model, dir.File("index"), *table)) << model.Error();
    }
};

// Sample names of the table's first feature field: every step-th row.
std::vector<std::u16string> SampleNames(CKvoLookupTable& table, const LookupFieldsInfo& info, std::size_t count) {
    // Reads only the first column of the first feature, so the definition must have at least one
    // feature with a source. Repeated names stay in the list, once per row.
    std::vector<std::u16string> all;
    CKvoLookupRows rows(table);
    rows.ForEachRow({info.features[0].columns[0]}, [&](std::uint32_t, const std::vector<std::u16string>& t) {
        // Names that are blank after trimming are left out, so each sample has a first character;
        // the keystroke test relies on that when it takes n[0].
        if (!TrimSpace(t[0]).empty()) all.push_back(TrimSpace(t[0]));
    });
    std::vector<std::u16string> out;
    // The division rounds down, so the sample can exceed count: 99 names with a count of 25 give
    // step 3 and 33 samples. The lower bound of 1 keeps the loop from standing still when there
    // are fewer names than count; all of them are then returned.
    const std::size_t step = std::max<std::size_t>(1, all.size() / count);
    for (std::size_t i = 0; i < all.size(); i += step) out.push_back(all[i]);
    return out;
}

// The typed texts: prefixes of 0 .. 8 units of each name, the name, the
// name and a blank, and a lower-cased form of the name's first half.
std::vector<std::u16string> TypedTexts(const std::vector<std::u16string>& names, const std::vector<std::u16string>& extra) {
    // The set drops texts shared by several names, such as the empty prefix, so each text is
    // searched once per filter list.
    std::set<std::u16string> out(extra.begin(), extra.end());
    const CFolder upper({}, {});
    for (const std::u16string& n : names) {
        for (std::size_t l = 0; l <= std::min<std::size_t>(8, n.size()); ++l) {
            std::size_t cut = l;
            // Keeps a surrogate pair whole: if units 3 and 4 of a name form a pair, the prefix of
            // 4 units would end between them and is lengthened to 5.
            if (cut > 0 && cut < n.size() && n[cut] >= 0xDC00 && n[cut] <= 0xDFFF) ++cut;
            out.insert(n.substr(0, cut));
        }
        out.insert(n);
        out.insert(n + u" ");
        std::u16string lower = n.substr(0, n.size() / 2);
        // Only A to Z are lowered; a letter such as Ä stays as it is.
        for (char16_t& c : lower)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        out.insert(lower);
    }
    return {out.begin(), out.end()};
}

// Tests pick cases by position: 3 is berlin_adlershof and 4 is kirchberg. Add new cases at the
// end, or adjust those tests. Each inner filter list gives one value per Filter element, in the
// order of the definition.
const std::vector<SRealIndex>& RealIndexes() {
    static const std::vector<SRealIndex> cases = {
        {"geonames_cities", "geonames/cities",
         R"(<LookupIndexFields>
              <Filter name="Country" required="1"><Source name="CC"/></Filter>
              <Filter name="State"><Source name="STATE"/></Filter>
              <Feature name="Name" required="1"><Source name="NAME"/></Feature>
              <Diacritics derive="latin"/>
            </LookupIndexFields>)",
         {{u"CA", u""}, {u"de", u""}, {u"US", u"New"}, {u"FR", u""}},
         {u"saint ", u"st", u"mont", u"san j"}},
        {"ontario_popplaces", "ontario/popplaces",
         R"(<LookupIndexFields>
              <Feature name="Place" required="1"><Source name="GEONAME"/></Feature>
              <Diacritics derive="latin"/>
            </LookupIndexFields>)",
         {},
         {u"mont", u"MONTRE", u"sainte-", u"Ch", u"châ"}},
        {"west_oakland", "streets/west_oakland/streets",
         R"(<LookupIndexFields>
              <Filter name="Zip"><Source name="zip_l"/><Source name="zip_r"/></Filter>
              <Feature name="Street" required="1"><Source name="name"/></Feature>
              @streets/street_type_aliases.txt Street
            </LookupIndexFields>)",
         {{u""}, {u"94607"}, {u"9460"}, {u"94608"}},
         {u"st", u"ave", u"AV", u"wood st", u"mar", u"7th", u"alley", u"ALY"}},
        {"berlin_adlershof", "streets/berlin_adlershof/streets",
         R"(<LookupIndexFields>
              <Feature name="Strasse" required="1"><Source name="name"/></Feature>
              @streets/berlin_street_aliases.txt Strasse
              <Diacritics><Pair plain="A" marked="Ä"/><Pair plain="O" marked="Ö"/><Pair plain="U" marked="Ü"/></Diacritics>
            </LookupIndexFields>)",
         {},
         {u"str", u"STR.", u"pl", u"al", u"rudower ch", u"Ö", u"u"}},
        {"kirchberg", "streets/kirchberg/addresses",
         R"(<LookupIndexFields>
              <Filter name="Postcode"><Source name="postcode"/></Filter>
              <Feature name="Street" required="1"><Source name="street"/></Feature>
              <Feature name="City" required="1"><Source name="city"/></Feature>
              <Alias field="City" name="Kirchberg an der Iller" alias="KIRCHBERG"/>
              <Alias field="City" name="Kirchberg an der Iller" alias="KI"/>
              <Alias field="Street" name="Richard-Wagner-Straße" alias="RWS"/>
              <Alias field="Street" name="Goethestraße" alias="Goethestr."/>
            </LookupIndexFields>)",
         {{u""}, {u"88486"}, {u"8"}},
         {u"kirchberg", u"kirchberg ", u"kirchberg go", u"Kirchberg an der Iller h", u"ki h", u"goethestr. k",
          u"rws", u"RWS ", u"rws ki", u"go kirchberg", u"haydnstraße kirchberg an", u"ki", u"k"}},
    };
    return cases;
}

TEST(TypeAhead, EveryAnswerEqualsTheOracle) {
    for (const SRealIndex& c : RealIndexes()) {
        SCOPED_TRACE(c.name);
        SLoadedReal l;
        l.Load(c);
        // The assertion inside Load ends only Load, so the test has to stop here before using a
        // model that failed to load.
        if (::testing::Test::HasFatalFailure()) return;
        CKvoLookupRows rows(*l.table);
        const CTypeAheadOracle oracle(rows, l.info);
        const CFolder fold(l.info.plain, l.info.marked);
        const bool cs = l.info.caseFlag != 0;
        // With about 25 samples, a name adds at most 12 texts: nine prefixes of 0 to 8 units, the
        // name, the name with a blank, and the lowered half.
        const std::vector<std::u16string> texts = TypedTexts(SampleNames(*l.table, l.info, 25), c.texts);
        // A case without filter fields gets a single empty value list. With no list at all the
        // loop below would run zero times and check nothing.
        const std::vector<std::vector<std::u16string>> filters =
            c.filters.empty() ? std::vector<std::vector<std::u16string>>{{}} : c.filters;
        std::size_t answers = 0, results = 0;
        for (const auto& values : filters)
            for (const std::u16string& text : texts) {
                // The label shows only the first filter value, so for geonames_cities it does not
                // name the state.
                const std::string what = Utf8(text) + " under " + (values.empty() ? std::string("no filter") : Utf8(values[0]));
                std::string error;
                const SAnswer index = IndexAnswer(l.model, values, text, fold, cs, error);
                ASSERT_EQ(error, "") << what;
                // The oracle's expectation takes in RawDisplays of the index's own answer, so the
                // index has to be asked first.
                const SAnswer expected = oracle.Answer(values, text, RawDisplays(index, oracle));
                ExpectSameAnswer(index, expected, what);
                // Ends the test at the first wrong answer, since a failure stays set and the
                // remaining texts could only add noise.
                if (::testing::Test::HasFailure()) return;
                ++answers;
                results += index.results.size();
            }
        // Guards against a run that compares next to nothing. Kirchberg with its three filter
        // lists passes this with 34 different texts, while a case without filters needs 101.
        EXPECT_GT(answers, 100u);
        EXPECT_GT(results, 0u);
    }
}

// Keystroke by keystroke on one search: append, backspace, reset.
TEST(TypeAhead, KeystrokesOnOneSearch) {
    const SRealIndex& c = RealIndexes()[3];  // berlin_adlershof: aliases and diacritics
    SLoadedReal l;
    l.Load(c);
    CKvoLookupRows rows(*l.table);
    const CTypeAheadOracle oracle(rows, l.info);
    const CFolder fold(l.info.plain, l.info.marked);
    CMyUnkPtr<CMultiFieldLookup> search;
    ASSERT_TRUE(CreateSearch(l.model, search));
    // A fixed seed, with plain remainders instead of a library distribution, gives the same
    // keystrokes on each run, so a failing step can be repeated.
    std::mt19937 random(7);
    const std::vector<std::u16string> names = SampleNames(*l.table, l.info, 40);
    std::u16string typed;
    for (int step = 0; step < 300; ++step) {
        // Of ten values, 0 to 5 append, 6 to 8 erase and 9 resets, so the text tends to grow but
        // is cut back often.
        const unsigned op = random() % 10;
        if (op < 6) {
            const std::u16string& n = names[random() % names.size()];
            // The next character of a name the text begins, or a new one.
            const char16_t ch = n.size() > typed.size() && n.compare(0, typed.size(), typed) == 0 ? n[typed.size()] : n[0];
            // If the typed text is "Rud" and the chosen name "Rudower Chaussee", 'o' is typed. If
            // the text does not begin the name, or is already as long, the name's first letter is
            // appended instead, which also leads to texts that match nothing.
            ASSERT_TRUE(search->AppendChar(ch));
            typed.push_back(ch);
        } else if (op < 9) {
            // Backspace must succeed on an empty text too. The mirror string is guarded, because
            // pop_back on an empty string is undefined.
            ASSERT_TRUE(search->Backspace());
            if (!typed.empty()) typed.pop_back();
        } else {
            ASSERT_TRUE(search->Reset());
            typed.clear();
        }
        // The search's own text is checked against the mirror after each step, so a wrong edit
        // shows up here and not as a puzzling difference in results.
        const char16_t* t = nullptr;
        search->GetTypedText(&t);
        ASSERT_TRUE(std::u16string(t) == typed);
        SAnswer index;
        std::u16string symbols;
        ASSERT_TRUE(search->GetNextSymbols(symbols));
        // Each symbol is folded by itself and put in a set, so symbols with the same folded form
        // count once, as the comparison with the oracle expects.
        for (char16_t s : symbols) index.symbols.insert(fold.Fold(std::u16string(1, s), false)[0]);
        CMyUnkPtr<CResultMerger> merger;
        ASSERT_TRUE(search->GetResults(merger));
        ASSERT_TRUE(merger->Start());
        CMyUnkPtr<CResultRecord> r;
        while (merger->Next(r)) {
            CMyUnkPtr<CBlockIdBrowser> set;
            ASSERT_TRUE(r->GetOidSet(set));
            // Records are kept in the order the merger delivers them; that order is part of what
            // is compared.
            index.results.push_back({r->GetText(nullptr), RecordIdsOf(*set, *l.model.Cracker())});
        }
        // This case defines no filter fields, hence the empty value list for the oracle.
        ExpectSameAnswer(index, oracle.Answer({}, typed, RawDisplays(index, oracle)), Utf8(typed));
        if (HasFailure()) return;
    }
}

// The prefix-tree path and the key-tree path of a feature lookup give the
// same folded next symbols and walk the same keys (settled: S16).
TEST(TypeAhead, PrefixTreeAndKeyTreeAgree) {
    // The cities table once more, but without its filters. The last two members stay empty because
    // this test makes its own texts.
    const SRealIndex names{"geonames_names", "geonames/cities",
                           R"(<LookupIndexFields>
                                <Feature name="Name" required="1"><Source name="NAME"/></Feature>
                                <Diacritics derive="latin"/>
                              </LookupIndexFields>)",
                           {},
                           {}};
    SLoadedReal l;
    l.Load(names);
    // The definition has no filter, so the position is taken from the first entry without looking
    // up any filter text.
    const std::uint32_t at = l.model.Header()->entries.begin()->second.featurePosition;
    CMyUnkPtr<CFieldLookup> withTree, without;
    OpenFeatureLookup(l.model, at, withTree);
    OpenFeatureLookup(l.model, at, without, false);
    // Makes sure the two lookups really differ; otherwise the test would compare one path with
    // itself.
    ASSERT_TRUE(withTree->HasPrefixTree());
    ASSERT_FALSE(without->HasPrefixTree());
    const CFolder fold(l.info.plain, l.info.marked);
    // Returns the folded next symbols and fills keys with the keys walked. Reset comes first
    // because the same lookup object serves all texts.
    auto answer = [&](CFieldLookup& lookup, const std::u16string& text, std::vector<std::u16string>& keys) {
        lookup.Reset();
        lookup.AppendText(text.c_str());
        CCharSet set;
        CMyUnkPtr<CResultCursor> cursor;
        bool found = false;
        EXPECT_TRUE(lookup.CollectNextSymbols(set, cursor, found, nullptr));
        std::set<char16_t> folded;
        for (const auto& [c, none] : set) folded.insert(fold.Fold(std::u16string(1, c), false)[0]);
        keys.clear();
        // The cursor is used only when a match was reported. Otherwise keys stays empty, having
        // been cleared above, and holds nothing from the previous text.
        if (found && cursor->Start()) {
            std::u16string k;
            while (cursor->Next(k)) keys.push_back(k);
        }
        return folded;
    };
    // Every prefix of up to four units of the sampled names, and the
    // single letters.
    std::set<std::u16string> texts = {u""};
    for (char16_t c = u'A'; c <= u'Z'; ++c) texts.insert(std::u16string(1, c));
    for (const std::u16string& n : SampleNames(*l.table, l.info, 150))
        for (std::size_t k = 1; k <= std::min<std::size_t>(4, n.size()); ++k) texts.insert(n.substr(0, k));
    std::size_t keysSeen = 0;
    for (const std::u16string& text : texts) {
        std::vector<std::u16string> a, b;
        const auto sa = answer(*withTree, text, a);
        const auto sb = answer(*without, text, b);
        // Both comparisons are expectations, so symbols and keys are each reported for a failing
        // text before the loop ends.
        EXPECT_EQ(sa, sb) << Utf8(text);
        EXPECT_EQ(a, b) << Utf8(text);
        keysSeen += a.size();
        if (HasFailure()) return;
    }
    // Proves that the equal lists were not merely empty. A key counts once for each text that
    // reaches it, for instance under the empty text and again under its first letter.
    EXPECT_GT(keysSeen, 20000u);
}

// The Kirchberg addresses: results written out by hand.
TEST(TypeAhead, KirchbergAddresses) {
    SLoadedReal l;
    l.Load(RealIndexes()[4]);
    // The postcode is the only filter value. The folder has no letter pairs because this
    // definition has no Diacritics element.
    auto results = [&](const std::u16string& postcode, const std::u16string& text) {
        std::string error;
        const SAnswer a = IndexAnswer(l.model, {postcode}, text, CFolder({}, {}), false, error);
        // An expectation, since a fatal assertion cannot be used in a lambda that returns a value.
        EXPECT_EQ(error, "");
        return a;
    };
    using R = std::vector<SResult>;
    // Beethovenstraße: number 17 has the postcode, 20 has none: two filter
    // texts, two results of one text.
    const SAnswer bee = results(u"", u"bee");
    EXPECT_EQ(bee.results.size(), 2u);
    for (const SResult& r : bee.results) EXPECT_TRUE(r.text == u"Beethovenstraße Kirchberg an der Iller");
    // With the postcode given, only the record that has it remains, so one result is left of the
    // two above.
    EXPECT_EQ(results(u"88486", u"bee").results, (R{{u"Beethovenstraße Kirchberg an der Iller", {13}}}));
    // The city's alias: its streets, found by the variant keys
    // "Kirchberg an der Iller", 13, street; the blank goes on.
    const SAnswer city = results(u"88486", u"kirchberg");
    EXPECT_EQ(city.results, (R{{u"Beethovenstraße Kirchberg an der Iller", {13}},
                               {u"Goethestraße Kirchberg an der Iller", {1, 2, 10, 11, 12}},
                               {u"Haydnstraße Kirchberg an der Iller", {3, 4, 5, 6, 7, 15}},
                               {u"Richard-Wagner-Straße Kirchberg an der Iller", {16}},
                               {u"Schwendier Weg Kirchberg an der Iller", {8, 9}}}));
    EXPECT_EQ(city.symbols, (std::set<char16_t>{u' '}));
    // A street and its city's alias, typed in field order: the street.
    EXPECT_EQ(results(u"88486", u"haydnstraße ki").results,
              (R{{u"Haydnstraße Kirchberg an der Iller", {3, 4, 5, 6, 7, 15}}}));
    // The alias stands for Richard-Wagner-Straße. As with Beethovenstraße, an empty postcode
    // leaves two filter texts and so two results.
    const SAnswer rws = results(u"", u"rws");
    ASSERT_EQ(rws.results.size(), 2u);  // numbers 19 (no postcode) and 20
    EXPECT_EQ(rws.symbols, (std::set<char16_t>{u' '}));
    // Goethestraße and its alias "Goethestr." both go on with 'o', which folds to the single
    // symbol 'O'.
    EXPECT_EQ(results(u"", u"g").symbols, (std::set<char16_t>{u'O'}));
}

}  // namespace
