// A lookup-index file loaded by the model (against the data set the file
// names), its fields, alias, conversion and diacritic maps and storages
// asked, its feature indexes walked with their postings; and the same bytes
// read as a prefix tree at byte 0 and walked. Seeds include indexes made by
// the writer.
#include <exception>

#include "engine/geocode/keytree/KeyTreeFile.h"
#include "engine/geocode/model/LookupIndexModel.h"
#include "engine/geocode/storages/StorageCodings.h"
#include "engine/geocode/writer/LookupIndexWriter.h"
#include "fuzz/FuzzTarget.h"
#include "tests/engine/geocode/format/SampleLookupFile.h"
#include "tests/engine/geocode/model/ModelFixture.h"

namespace {

// The feature indexes of the full filter set: the first keys of each, their
// postings, and the first prefix-tree look-ups.
void WalkFeatureIndexes(geocode::LookupIndexModel& model) {
    using namespace geocode;
    const LookupIndexHeader* h = model.Header();
    // The target does not look at the result of Load, so a refused file leads here too; without a
    // header, a reader and the three storages there is nothing to walk.
    if (!h || !model.Reader() || !model.KeyStorage() || !model.RidStorage() || !model.CidStorage()) return;
    CLookupFileReader& r = *model.Reader();
    FieldList all;
    // The full set is the list 0, 1, ... n - 1 and is the key of the entry; with no filter fields
    // it is the empty list.
    for (std::uint32_t j = 0; j < model.FilterFieldCount(); ++j) all.push_back(j);
    const auto it = h->entries.Find(all);
    if (it == h->entries.end()) return;
    try {
        COidPostings postings(r, it->second.postingPosition, FileStorageCodecs());
        std::vector<std::uint32_t> positions;
        // With no filter fields featurePosition is the index itself; otherwise it is an integer
        // storage that lists the index positions, of which the first 20 are tried.
        if (all.empty()) {
            positions.push_back(it->second.featurePosition);
        } else {
            CBlockIntTable list(r, it->second.featurePosition, 1, FileStorageCodecs(), "filter position list");
            for (std::uint32_t l = 0; l < list.GetCount() && l < 20; ++l) positions.push_back(list.Get(l));
        }
        for (std::uint32_t at : positions) {
            r.Seek(at, 4, "feature index");
            // A feature index opens with a u32, the distance from its start to its prefix tree,
            // and the node block follows. For an index at 1000 with a distance of 600, the key
            // tree is at 1004 and the prefix tree at 1600.
            const std::uint32_t trie = r.U32("feature index");
            CLookupBTree tree(r, at + 4, *model.KeyStorage(), model.RidStorage(), *model.CidStorage(),
                              FileNodeTableLists());
            STreePosition p = tree.First();
            for (int n = 0; n < 300; ++n) {
                tree.Key(p);
                const std::uint32_t row = tree.Value(p);
                // The tree's value is a row number in the postings, taken from the input, so it is
                // checked against the row count first.
                if (row < postings.RowCount()) postings.Row(row);
                if (!tree.Next(p)) break;
            }
            if (trie != kAbsentPosition) {
                CMyUnkPtr<CPrefixTree> prefixes;
                model.OpenPrefixTree(at + trie, prefixes);
                std::vector<char16_t> next;
                std::uint32_t entry[2];
                // The last text is one character outside the BMP, two UTF-16 units (D83D DE00), so
                // the look-up meets a surrogate pair.
                for (const char16_t* t : {u"", u"A", u"SA", u"\U0001F600"}) prefixes->Find(t, next, entry);
            }
        }
    } catch (const std::exception&) {
    }
}

void AskModel(geocode::LookupIndexModel& model) {
    CMyUnkPtr<geocode::CFieldInfoList> lists[2];
    model.GetFilterFields(0, lists[0]);
    model.GetFeatureFields(lists[1]);
    for (auto& list : lists) {
        if (list.IsEmpty()) continue;
        for (int i = 0; i < list->GetCount(); ++i) {
            CMyUnkPtr<geocode::CFieldInfo> f;
            list->GetItem(i, &f);
            std::u16string text, other;
            f->GetName(text);
            for (int s = 0; s < f->GetSourceCount(); ++s) f->GetSourceName(s, &text);
            CMyUnkPtr<geocode::CPairListView> conversion;
            if (f->GetConversionMap(conversion))
                for (int p = 0; p < conversion->GetCount() && p < 50; ++p) conversion->GetPair(p, text, other);
            CMyUnkPtr<geocode::CAliasListI> aliases;
            if (f->GetAliasList(aliases)) {
                std::vector<std::u16string> found;
                for (int p = 0; p < aliases->GetCount() && p < 50; ++p)
                    if (aliases->GetPair(p, text, other)) aliases->GetAliases(text, found);
            }
        }
    }
    for (const auto& map : model.AliasMaps()) {
        std::u16string name;
        std::vector<std::u16string> names;
        std::vector<char16_t> next;
        for (const char16_t* t : {u"", u"S", u"ST", u"\U0001F600"}) {
            map->Translate(t, name);
            map->Complete(t, names, next);
        }
    }
    try {
        // Both storages share one try, so an error in the keys also skips the RIDs. Steps of 101
        // below 3000 make at most 30 reads each.
        if (geocode::CBlockStringTable* keys = model.KeyStorage())
            for (std::uint32_t i = 0; i < keys->GetCount() && i < 3000; i += 101) keys->Get(i);
        if (geocode::CBlockIntTable* rids = model.RidStorage())
            for (std::uint32_t i = 0; i < rids->GetCount() && i < 3000; i += 101) rids->Get(i);
    } catch (const std::exception&) {
    }
    CMyUnkPtr<geocode::CPrefixTree> tree;
    try {
        // 28 is the first byte after the GUID that the target reads at 12 (12 + 16). Whatever lies
        // there is tried as a prefix tree.
        model.OpenPrefixTree(28, tree);
    } catch (const std::exception&) {
    }
    WalkFeatureIndexes(model);
    model.ResetCaches();
}

void WalkPrefixTree(const std::uint8_t* data, std::size_t size) {
    const geocode::CCharMap map;
    geocode::CLookupFileReader r(data, size, "fuzz.tree");
    geocode::CPrefixTree tree(map, false);
    // Read can refuse bytes by returning false. There is no try here or around the call, so an
    // exception would leave the target.
    if (!tree.Read(r, 0)) return;
    std::vector<char16_t> next;
    std::uint32_t entry[2];
    for (const char16_t* t : {u"", u"A", u"AB", u"\U0001F600X"}) tree.Find(t, next, entry);
}

// The writer's input table, held in memory. A row needs a cell for each column asked for, since
// ForEachRow indexes without a check.
class CSeedRows final : public geocode::CLookupRowsI {
public:
    explicit CSeedRows(std::vector<std::vector<std::u16string>> rows) : m_rows(std::move(rows)) {}
    GUID DataSet() const override { return {0x5EED, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}}; }
    std::u16string ColumnName(int c) const override { return u"C" + std::u16string(1, static_cast<char16_t>(u'0' + c)); }
    void ForEachRow(const std::vector<int>& columns,
                    const std::function<void(std::uint32_t, const std::vector<std::u16string>&)>& row) override {
        // Rows are numbered from 0 and cells come in the order of columns: {2, 3} gives the third
        // and fourth cells. t is rebuilt for each row, so the callback may use it only during the
        // call.
        for (std::size_t r = 0; r < m_rows.size(); ++r) {
            std::vector<std::u16string> t;
            for (int c : columns) t.push_back(m_rows[r][static_cast<std::size_t>(c)]);
            row(static_cast<std::uint32_t>(r), t);
        }
    }

private:
    std::vector<std::vector<std::u16string>> m_rows;
};

// Indexes the writer makes: two filter fields with maps, and one large
// feature index with its prefix tree, case-sensitive.
std::vector<std::vector<std::uint8_t>> WrittenIndexes() {
    using geocode::LookupFieldInfo;
    std::vector<std::vector<std::u16string>> rows;
    const char16_t* countries[] = {u"DE", u"FR", u"CA"};
    const char16_t* names[] = {u"Saint-Jérôme", u"Montréal", u"MONTREAL", u"Québec", u"Str. des Friedens", u""};
    // Row 27 is DE, Sc, QuébecBb, Zone 3. The two letters after the name come from i % 26 and i /
    // 26, so the 400 names differ, and every seventh state is empty.
    for (int i = 0; i < 400; ++i)
        rows.push_back({countries[i % 3], i % 7 ? u"S" + std::u16string(1, static_cast<char16_t>(u'a' + i % 5)) : u"",
                        names[i % 6] + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                            std::u16string(1, static_cast<char16_t>(u'a' + i / 26)),
                        u"Zone " + std::u16string(1, static_cast<char16_t>(u'0' + i % 4))});
    CSeedRows table(rows);
    std::vector<std::vector<std::uint8_t>> out;
    geocode::LookupFieldsInfo a;
    a.filters = {LookupFieldInfo{u"Country", 1, {0}, {{u"Deutschland", u"DE"}}, {}},
                 LookupFieldInfo{u"State", 0, {1}, {}, {}}};
    a.features = {LookupFieldInfo{u"Name", 1, {2}, {}, {{u"STRASSE", u"STR."}, {u"SAINT", u"ST"}}},
                  LookupFieldInfo{u"Zone", 0, {3}, {}, {}}};
    a.keyField = u"Name";
    // plain and marked pair up by index, E with É and o with ô, so they need equal lengths.
    a.plain = {u'E', u'e', u'O', u'o'};
    a.marked = {u'\u00C9', u'\u00E9', u'\u00D4', u'\u00F4'};
    out.push_back(geocode::LookupIndexWriter().Write(table, a));
    geocode::LookupFieldsInfo b;
    b.caseFlag = 1;
    // One feature field over two columns and no filters, so its full filter set is the empty list.
    b.features = {LookupFieldInfo{u"Name", 1, {2, 3}, {}, {}}};
    out.push_back(geocode::LookupIndexWriter().Write(table, b));
    return out;
}

}  // namespace

QUILLON_FUZZ_TARGET(lookup_model) {
    // The GUID read below ends at byte 28, so a shorter input has none.
    if (size < 28) return 0;
    const std::string path = fuzz::PutFile("model.lix", data, size);
    GUID named{};
    try {
        geocode::CLookupFileReader r(data, size, "fuzz.lix");
        r.Seek(12, 16, "header");
        named = r.Guid("header");
    } catch (const std::exception&) {
        return 0;
    }
    CMyUnkPtr<geocode::LookupIndexModel> model;
    geocode::LookupIndexModel* m = CreateCounted<geocode::LookupIndexModel>(model);
    // The callback answers with the GUID read from the file itself, so the data set matches
    // whatever the input names; named is captured by value.
    m->Load(path, {}, [named](GUID& g) {
        g = named;
        return true;
    });
    AskModel(*m);
    WalkPrefixTree(data, size);
    return 0;
}

QUILLON_FUZZ_SEEDS(lookup_model) {
    using geocode::testing::ModelFile;
    w.Put("lookup_model", geocode::testing::SampleLookupFile());
    geocode::testing::SModelFileSpec spec;
    spec.caseFlag = 1;
    spec.filters = {{u"F0", 1, {u"A", u"B"}}};
    spec.aliases = {{{u"STREET", u"ST"}, {u"STREET", u"STR"}, {u"AVENUE", u"AVE"}}};
    spec.withDiacritics = true;
    spec.diacritics = {{u'E', u'\u00C9'}};
    spec.conversions = {{{u"Deutschland", u"DE"}}, {}};
    w.Put("lookup_model", ModelFile(spec));
    geocode::CLookupFileWriter tree;
    // The inner braces list child indexes: node 0 leads to A (1) and C (3), and A leads to B (2).
    // That spells A, AB and C, and WalkPrefixTree asks for A and AB.
    geocode::WritePrefixTree(tree, {{0, 0, 0, {1, 3}}, {u'A', 1, 10, {2}}, {u'B', 1, 12, {}}, {u'C', 2, 0, {}}});
    w.Put("lookup_model", tree.Finish());
    for (const auto& bytes : WrittenIndexes()) w.Put("lookup_model", bytes);
}
