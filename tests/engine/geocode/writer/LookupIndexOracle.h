// What a lookup index lists, read back through the model, and what a
// brute-force scan of its table says it must list: per filter text (its
// upper-cased values joined by code 13) the keys, upper-cased and folded
// through the diacritic pairs, with their record ids.
#pragma once

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/geocode/keytree/KeyTreeFile.h"
#include "engine/geocode/model/LookupIndexModel.h"
#include "engine/geocode/storages/StorageCodings.h"
#include "engine/geocode/writer/BuildDriver.h"
#include "engine/geocode/writer/FeatureKeys.h"
#include "engine/geocode/writer/FieldDescriptions.h"
#include "engine/geocode/writer/KeyTexts.h"
#include "tests/engine/geocode/writer/FoldedTexts.h"

namespace geocode::testing {

using KeyRows = std::map<std::u16string, std::set<std::uint32_t>>;
using IndexListing = std::map<std::u16string, KeyRows>;

// The brute-force listing of a table under fields (columns resolved).
inline IndexListing ScanListing(CLookupRowsI& rows, const LookupFieldsInfo& info) {
    const CFolder folder(info.plain, info.marked);
    const bool cs = info.caseFlag != 0;
    // Stays 0 when no feature bears the key field's name.
    std::uint32_t keyField = 0;
    for (std::uint32_t f = 0; f < info.features.size(); ++f)
        if (info.features[f].name == info.keyField) keyField = f;
    // The field orders and key texts come from the engine's own functions; the scan is independent
    // in how it walks rows, combines alternatives and folds.
    const auto variants = BuildFieldMaps(static_cast<std::uint32_t>(info.features.size()), keyField);
    IndexListing out;
    ForEachFeatureRow(rows, info, folder, [&](std::uint32_t id, const std::u16string& filterText,
                                              const std::vector<std::u16string>& feature) {
        for (const SFieldOrder& v : variants) {
            const std::u16string key = BuildVariantKey(feature, v, variants.size() > 1);
            // The filter text arrives already upper-cased where case does not count, so just the
            // key is folded here. With the pair É to E and case ignored, "Etat" in row 4 and
            // "état" in row 9 both land under ETAT as {4, 9}. The set keeps a row once when
            // several variants give the same key.
            if (!key.empty()) out[filterText][folder.Fold(key, cs)].insert(id);
        }
    });
    return out;
}

// The listing of a loaded index: every feature index through the filter
// position list (or the one index), each key's postings.
inline IndexListing ModelListing(const LookupIndexModel& model) {
    CMyUnkPtr<CCharMapView> view;
    model.GetDiacriticMap(view);
    const char16_t *plain = nullptr, *marked = nullptr;
    std::uint32_t n = 0;
    view->GetPairs(&plain, &marked, &n);
    const CFolder fold(std::vector<char16_t>(plain, plain + n), std::vector<char16_t>(marked, marked + n));
    const bool cs = model.IsCaseSensitive();
    CLookupFileReader& r = *model.Reader();
    const LookupIndexHeader& h = *model.Header();
    const std::uint32_t nf = model.FilterFieldCount();
    // The entry wanted is the one keyed by all filter fields, 0 to nf - 1; with no filter fields
    // that is the empty list.
    FieldList all;
    for (std::uint32_t j = 0; j < nf; ++j) all.push_back(j);
    const auto found = h.entries.Find(all);
    IndexListing out;
    EXPECT_TRUE(found != h.entries.end());
    // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded
    // above and the end iterator is kept from being read here.
    if (found == h.entries.end()) return out;
    const LookupIndexEntry* entry = &found->second;
    COidPostings postings(r, entry->postingPosition, FileStorageCodecs());
    std::vector<std::pair<std::u16string, std::uint32_t>> indexes;  // filter text, feature index position
    // Without filters featurePosition is the one feature index itself; with filters it is a list
    // holding one index position per filter combination.
    if (nf == 0) {
        indexes.emplace_back(u"", entry->featurePosition);
    } else {
        CBlockIntTable positions(r, entry->featurePosition, 1, FileStorageCodecs(), "filter position list");
        std::vector<std::unique_ptr<CBlockIntTable>> ids;
        for (std::uint32_t j = 0; j < nf; ++j)
            ids.push_back(std::make_unique<CBlockIntTable>(r, entry->tokenIdStorages[j], 1, FileStorageCodecs(), "token ids"));
        for (std::uint32_t l = 0; l < positions.GetCount(); ++l) {
            std::vector<std::u16string> parts;
            // With one filter field, list place l is also the token number. With more, each field
            // has its own id table: if place 3 holds ids 1 and 0, its text is token 1 of field 0
            // joined with token 0 of field 1.
            for (std::uint32_t j = 0; j < nf; ++j)
                parts.push_back(model.TokenStorages()[j]->Get(nf == 1 ? l : ids[j]->Get(l)));
            // Joined and upper-cased as ForEachFeatureRow does it, without the diacritic pairs, so
            // that both listings use equal filter texts.
            indexes.emplace_back(cs ? Join(parts) : fold.Upper(Join(parts)), positions.Get(l));
        }
    }
    for (const auto& [filter, at] : indexes) {
        CLookupBTree tree(r, at + 4, *model.KeyStorage(), model.RidStorage(), *model.CidStorage(), FileNodeTableLists());
        // Without this check a second index for the same text would merge unnoticed into the first
        // one's keys.
        EXPECT_FALSE(out.count(filter)) << "two indexes for one filter text";
        KeyRows& keys = out[filter];
        // Collects the tree values seen under each folded key. If ETAT led to value 12 and État,
        // folding alike, to 13, the set would hold two and the check after the loop would fail.
        std::map<std::u16string, std::set<std::uint32_t>> groups;
        std::u16string previous;
        STreePosition p = tree.First();
        // The loop reads a key before it moves on, so an empty tree must be kept out.
        if (!tree.IsEmpty()) do {
            const auto row = postings.Row(tree.Value(p));
            const std::u16string key = fold.Fold(tree.Key(p), cs);
            // Keys stand in the order of the index's comparison.
            EXPECT_FALSE(!groups.empty() && key < previous) << "keys out of order";
            previous = key;
            keys[key].insert(row.begin(), row.end());
            groups[key].insert(tree.Value(p));
        } while (tree.Next(p));
        // Texts equal under the index's comparison form one group.
        for (const auto& [key, g] : groups)
            EXPECT_EQ(g.size(), 1u) << "key " << std::string(key.begin(), key.end()) << " in " << g.size() << " groups";
    }
    return out;
}

// Walks the scan and looks each key up in the index. Extra entries in the index show up through
// the size checks: with equal counts and every scanned key found, nothing can be left over. The
// asserts leave just this function, so the caller goes on after a failure.
inline void ExpectListingsEqual(const IndexListing& index, const IndexListing& scan) {
    ASSERT_EQ(index.size(), scan.size());
    std::size_t shown = 0;
    for (const auto& [filter, keys] : scan) {
        auto it = index.find(filter);
        ASSERT_TRUE(it != index.end());
        for (const auto& [key, rows] : keys) {
            auto k = it->second.find(key);
            if (k == it->second.end() || k->second != rows) {
                // Each unit is cut to one char, so keys beyond ASCII may be unreadable in the
                // message; the comparison above uses the full text.
                ADD_FAILURE() << "key differs: " << std::string(key.begin(), key.end());
                // Gives up at the sixth differing key to keep the output short.
                if (++shown > 5) return;
            }
        }
        if (it->second.size() != keys.size()) ADD_FAILURE() << "key count of a filter text differs";
    }
}

inline bool LoadIndex(LookupIndexModel& model, const std::string& path, CKvoLookupTable& table) {
    CMyUnkPtr<CIdCrackerI> cracker;
    if (!table.GetCracker(cracker)) return false;
    // The callback captures this value by copy and hands it over as the data set's id, without
    // going back to the table.
    const GUID guid = table.DataSetGuid();
    return model.Load(path, cracker, [guid](GUID& g) {
        g = guid;
        return true;
    });
}

// Creates the first index of table from a field-description text.
inline LookupFieldsInfo CreateIndex(CKvoLookupTable& table, const std::string& xml, const std::string& out) {
    SFieldDescriptions d = ParseFieldDescriptions(xml, "fields.xml");
    // Must come before Write, which needs the column numbers; the returned info carries them too,
    // so it can go straight to ScanListing.
    ResolveColumns(d.info, d.filterSources, d.featureSources, table, "table");
    CKvoLookupRows rows(table);
    WriteFileReplacing(out, LookupIndexWriter().Write(rows, d.info));
    return d.info;
}

}  // namespace geocode::testing
