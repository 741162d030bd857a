// Random edits on a small lookup index: characters (a pair outside the BMP
// among them), words, Backspace, starting over, under three filter values.
// After every edit the typed text is the text the edits make and valid
// UTF-16, and the next symbols and results equal the brute-force oracle's.
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/geocode/search/LookupSearch.h"
#include "engine/geocode/table/KvoLookupTable.h"
#include "engine/geocode/writer/BuildDriver.h"
#include "engine/geocode/writer/LookupIndexWriter.h"
#include "fuzz/FuzzTarget.h"
#include "tests/engine/geocode/search/TypeAheadOracle.h"

namespace {

using namespace geocode;
using namespace geocode::testing;

// A single static index is built from the fixed rows, written to a scratch file and loaded back as
// a model, while a brute-force oracle is made from the same rows and field description. In each
// run the first byte picks a filter and every later byte becomes one edit, applied both to the
// search and to a plain string. After each edit the search's typed text, next symbols and results
// are checked, and any difference aborts. The model outlives a run, so its filter values are set
// anew each time; the search is created per run.
const GUID kSet = {0x7F2E1, 0x43, 0x7, {1, 1, 2, 3, 5, 8, 13, 21}};

class CRows final : public CLookupRowsI {
public:
    GUID DataSet() const override { return kSet; }
    std::u16string ColumnName(int c) const override { return std::u16string(1, static_cast<char16_t>(u'A' + c)); }
    // Texts are handed over in the order the columns were asked for, and the row's position in
    // kRows is its id: columns {2, 0} on row 0 give Oakland, 94607. Column numbers are not
    // checked, so they must be 0 to 2.
    void ForEachRow(const std::vector<int>& columns,
                    const std::function<void(std::uint32_t, const std::vector<std::u16string>&)>& row) override {
        for (std::size_t r = 0; r < kRows.size(); ++r) {
            std::vector<std::u16string> t;
            for (int c : columns) t.push_back(kRows[r][static_cast<std::size_t>(c)]);
            row(static_cast<std::uint32_t>(r), t);
        }
    }
    // Zip, street, city.
    const std::vector<std::vector<std::u16string>> kRows = {
        {u"94607", u"Main Street", u"Oakland"},      {u"94608", u"Main Street", u"Oakland"},
        {u"94607", u"Market Street", u"Oakland"},    {u"", u"Mäander Weg", u"Berlin"},
        {u"94608", u"Maple Avenue", u"Emeryville"},  {u"94607", u"Café \U0001F600 Platz", u"Berlin"},
        {u"", u"Élysée", u"Paris"},                   {u"94607", u"elm st", u"Oakland"},
        {u"94608", u"Oak Park", u"Oakland"},         {u"", u"Hauptstraße", u"Ulm"},
        {u"94607", u"Hafenweg", u"Ulm"},             {u"", u"Ulmer Straße", u"Kirchberg"},
        {u"94608", u"St Mary Street", u"Oakland"},   {u"94607", u"Adeline Street", u"Oakland"},
    };
};

// ok turns true only when the file was written and the model loaded, and the target aborts without
// it. rows and info are declared before the members made from them, so they are destroyed after
// them.
struct SIndex {
    CRows rows;
    LookupFieldsInfo info;
    LookupIndexModel model;
    std::unique_ptr<CTypeAheadOracle> oracle;
    std::unique_ptr<CFolder> fold;
    bool ok = false;

    SIndex() {
        auto field = [](const char16_t* name, int column, std::uint32_t required, TextPairs aliases = {}) {
            LookupFieldInfo f;
            f.name = name;
            f.columns = {column};
            f.required = required;
            f.aliases = std::move(aliases);
            return f;
        };
        info.filters = {field(u"Zip", 0, 0)};
        info.features = {field(u"Street", 1, 1, {{u"STREET", u"ST"}, {u"AVENUE", u"AVE"}, {u"Hauptstraße", u"HS"}}),
                         field(u"City", 2, 1, {{u"Oakland", u"OAK"}, {u"Ulm", u"U"}})};
        info.keyField = u"City";
        // The two lists pair up by position, Ä with A and é with e, so they must keep the same
        // length and order.
        info.plain = {u'A', u'a', u'E', u'e'};
        info.marked = {u'Ä', u'ä', u'É', u'é'};
        const std::string path = fuzz::ScratchFolder() + "/typeahead.lix";
        try {
            const std::vector<std::uint8_t> bytes = LookupIndexWriter().Write(rows, info);
            // The stream is a temporary that is flushed and closed at the end of this statement,
            // so the file is complete before Load opens it.
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
        } catch (const std::exception&) {
            // Leaving here keeps ok false and the oracle and folder null.
            return;
        }
        CMyUnkPtr<CIdCrackerI> cracker;
        // One block as long as the whole table, 14 rows; the count follows kRows when rows are
        // added.
        CreateCounted<CBlockRowCracker>(cracker, std::vector<std::uint32_t>{static_cast<std::uint32_t>(rows.kRows.size())});
        // The callback reports the same GUID that DataSet gave the writer.
        ok = model.Load(path, cracker, [](GUID& g) {
            g = kSet;
            return true;
        });
        oracle = std::make_unique<CTypeAheadOracle>(rows, info);
        fold = std::make_unique<CFolder>(info.plain, info.marked);
    }
};

// A low surrogate seen at the top of the loop has no high one before it, because the second half
// of a good pair is skipped below. D83D DE00 passes, DE00 alone fails, and so does D83D at the end
// of the text.
bool ValidUtf16(const std::u16string& t) {
    for (std::size_t i = 0; i < t.size(); ++i) {
        const bool high = t[i] >= 0xD800 && t[i] <= 0xDBFF, low = t[i] >= 0xDC00 && t[i] <= 0xDFFF;
        if (low) return false;
        if (high) {
            if (i + 1 >= t.size() || t[i + 1] < 0xDC00 || t[i + 1] > 0xDFFF) return false;
            ++i;
        }
    }
    return true;
}

// What the search answers now.
bool Answer(CMultiFieldLookup& search, LookupIndexModel& model, const CFolder& fold, SAnswer& out) {
    // Symbols are folded before they are stored, so the comparison is made on folded characters.
    // Results are appended in the order the merger yields them, so out must come in empty. False
    // means that a call failed, not that nothing was found.
    std::u16string symbols;
    if (!search.GetNextSymbols(symbols)) return false;
    for (char16_t c : symbols) out.symbols.insert(fold.Fold(std::u16string(1, c), false)[0]);
    CMyUnkPtr<CResultMerger> merger;
    if (!search.GetResults(merger) || !merger->Start()) return false;
    CMyUnkPtr<CResultRecord> r;
    while (merger->Next(r)) {
        CMyUnkPtr<CBlockIdBrowser> set;
        if (!r->GetOidSet(set)) return false;
        out.results.push_back({r->GetText(nullptr), RecordIdsOf(*set, *model.Cracker())});
    }
    return true;
}

}  // namespace

QUILLON_FUZZ_TARGET(typeahead) {
    static SIndex index;
    if (!index.ok) std::abort();
    fuzz::Input in{data, size};
    const char16_t* filters[] = {u"", u"94607", u"9460"};
    // No filter, a zip that rows hold, and a prefix that is no row's whole zip.
    const std::u16string filter = filters[in.U8() % 3];
    // The model is static, so a filter left by the previous input would otherwise still be in
    // force.
    index.model.ClearFilterValues();
    index.model.SetFilterValue(0, filter);
    CMyUnkPtr<CMultiFieldLookup> search;
    if (!CreateSearch(index.model, search)) std::abort();
    static const std::u16string alphabet = u"MAINSTREOKLPUHCFÉéäw .";
    static const std::vector<std::u16string> words = {u"main", u"st", u"oak", u"hs", u"u", u"Café \U0001F600",
                                                      u"\U0001F600", u"ulm ", u"élysée", u"mäander"};
    std::u16string typed;
    // At most 48 edits are made, which bounds the work of asking the oracle after each one.
    for (int step = 0; step < 48 && in.size > 0; ++step) {
        const std::uint32_t b = in.U8();
        switch (b % 8) {
            case 0: case 1: case 2: case 3: {
                // Every letter here is a single UTF-16 unit, so AppendChar is never given half a
                // pair; pairs come in through the words only. b / 8 reaches 31 and wraps at 22: 8
                // gives A, and 178 gives 22, which is M again.
                const char16_t c = alphabet[(b / 8) % alphabet.size()];
                if (!search->AppendChar(c)) std::abort();
                typed.push_back(c);
                break;
            }
            case 4: {
                if (!search->Backspace()) std::abort();
                // The text shrinks by a whole character: after the emoji two units must go, or the
                // lone high surrogate left behind would fail ValidUtf16.
                typed.resize(WithoutLastCharacter(typed, 0));
                break;
            }
            case 5:
                if (!search->Reset()) std::abort();
                typed.clear();
                break;
            default: {
                const std::u16string& w = words[(b / 8) % words.size()];
                if (!search->AppendText(w.c_str())) std::abort();
                typed += w;
                break;
            }
        }
        const char16_t* t = nullptr;
        search->GetTypedText(&t);
        if (std::u16string(t) != typed || !ValidUtf16(typed)) std::abort();
        SAnswer got;
        if (!Answer(*search, index.model, *index.fold, got)) std::abort();
        // The oracle gets the string kept here, not the search's own text, so the search cannot
        // vouch for itself.
        const SAnswer expected = index.oracle->Answer({filter}, typed, RawDisplays(got, *index.oracle));
        if (!SameAnswer(got, expected)) std::abort();
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(typeahead) {
    auto seed = [&](std::vector<std::uint8_t> bytes) { w.Put("typeahead", bytes); };
    // Characters are b % 8 < 4 with (b / 8) picking the letter; 4 is
    // Backspace, 5 starts over, 6 and 7 type a word.
    seed({0, 0, 8, 16, 4, 4, 5});
    // Under 94607: "main" and "st", three Backspaces leave "mai", then "main" and "st" again and a
    // fresh start. Last comes "Café" with the emoji, where one Backspace takes the whole pair and
    // the next takes the space.
    seed({1, 6, 14, 4, 4, 4, 7, 15, 5, 6 + 8 * 5, 4, 4});
    seed({2, 6 + 8 * 1, 6 + 8 * 7, 3, 4, 6 + 8 * 3, 6 + 8 * 4});
    // "élysée" loses its last letter, "mäander" its last two, and the emoji is typed and removed
    // as one, leaving "élysémäand".
    seed({0, 6 + 8 * 8, 4, 6 + 8 * 9, 4, 4, 6 + 8 * 6, 4});
}
