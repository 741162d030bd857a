/*
 * Turns field names and filter values into lookups over the trees of a model's index file, and
 * joins them into one search. OpenFilterLookup resolves names to an index entry and reports its
 * posting and feature positions; CreateSearch types the filter values into that lookup as a
 * prefix, reads the filter numbers it reaches and opens a feature lookup for each through
 * OpenFeatureLookup. The Open functions throw on failure; the Create functions catch that and
 * return false, and fill out only as their last step. Tree offsets are read from the model's
 * shared reader by a Seek and the U32 calls after it, so those must stay together.
 */
#include "engine/geocode/search/LookupSearch.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "engine/geocode/storages/StorageCodings.h"
#include "platform/win32/paths.h"

namespace geocode {

namespace {

constexpr const char* kFilterIndex = "filter index";
constexpr const char* kFeatureIndex = "feature index";

[[noreturn]] void Refuse(const std::string& cause) { throw std::runtime_error(cause); }

std::string Narrow(const std::u16string& text) {
    std::string out;
    win32::Utf8FromUtf16(text, out);
    return out;
}

CMyUnkPtr<CFieldLookup> NewLookup(const LookupIndexModel& model) {
    CMyUnkPtr<CFieldLookup> lookup;
    CreateCounted<CFieldLookup>(lookup, model.Diacritics());
    return lookup;
}

// Gives an empty pointer for kAbsentPosition, which callers take as "no prefix tree". The offset
// counts from base, and the sum is made in 64 bits: base 0xFFFFFF00 with offset 0x200 is refused
// instead of wrapping to 0x100.
CMyUnkPtr<CPrefixTree> PrefixTreeAt(const LookupIndexModel& model, std::uint32_t base, std::uint32_t offset) {
    CMyUnkPtr<CPrefixTree> tree;
    if (offset == kAbsentPosition) return tree;
    if (static_cast<std::uint64_t>(base) + offset > 0xFFFFFFFFu) Refuse("prefix tree offset past the file");
    model.OpenPrefixTree(base + offset, tree);
    return tree;
}

// Fixes the field order of the key: names, then field, then the known fields without field. Names
// {A}, field B and known {B, C} give {A, B, C}.
std::vector<std::u16string> NamesWith(const std::u16string& field, const std::vector<std::u16string>& known,
                                      std::vector<std::u16string> names) {
    names.push_back(field);
    for (const std::u16string& k : known)
        if (k != field) names.push_back(k);
    return names;
}

}  // namespace

// Works in three steps: find the entry by its field numbers, build the key storage and tree it
// points to, then wrap them in a lookup. out is set last, so a throw leaves it as it was.
void OpenFilterLookup(LookupIndexModel& model, const std::vector<std::u16string>& names,
                      const std::vector<std::u16string>& known, bool walk, CMyUnkPtr<CFieldLookup>& out,
                      std::uint32_t* postingPosition, std::uint32_t* featurePosition) {
    if (!model.IsLoaded()) Refuse("the index is not loaded");
    const LookupIndexHeader& header = *model.Header();
    if (header.entries.IsEmpty()) Refuse("the index has no entries");
    std::vector<std::uint32_t> key;
    for (const std::u16string& name : names) {
        auto it = model.FieldMap().Find(name);
        if (it == model.FieldMap().End()) Refuse("no field " + Narrow(name));
        // Filter fields hold the numbers below FilterFieldCount(), so a name that the field map
        // knows may still be refused here.
        if (it->second.number >= model.FilterFieldCount()) Refuse("field " + Narrow(name) + " is no filter field");
        key.push_back(it->second.number);
    }
    // With no names the key stays empty and the first entry is taken without a search. The IsEmpty
    // check above makes begin() usable.
    auto entry = names.empty() ? header.entries.begin() : header.entries.Find(key);
    if (entry == header.entries.end()) Refuse("no index entry for these filter fields");
    // A posting position of 0 marks an entry without postings. Without walk such an entry is
    // accepted and the caller receives the 0.
    if (walk)
        while (entry->second.postingPosition == 0)
            if (++entry == header.entries.end()) Refuse("no index entry with postings");
    const LookupIndexEntry& e = entry->second;
    // These are written before the remaining checks, so a later throw can leave them set while out
    // is unchanged.
    if (postingPosition) *postingPosition = e.postingPosition;
    if (featurePosition) *featurePosition = e.featurePosition;

    // The fields come from the entry, not from names: with no names, or after a walk, the two can
    // differ. That is why the numbers are checked again against the token storages.
    const std::vector<std::uint32_t>& fields = entry->first;
    const std::size_t k = fields.size();
    if (k == 0) Refuse("the index entry has no filter fields");
    if (e.tokenIdStorages.size() != k) Refuse("the index entry's token-id storages do not match its fields");
    std::vector<CTextStorageI*> tokens;
    for (std::uint32_t f : fields) {
        if (f >= model.TokenStorages().size()) Refuse("filter field " + std::to_string(f) + " has no token storage");
        tokens.push_back(model.TokenStorages()[f].get());
    }
    CLookupFileReader& r = *model.Reader();
    // Slots are 8 bytes apart: filterBase 1000 and filterNumber 3 give 1024. With several fields a
    // slot holds two values, the prefix tree offset and the filter tree offset; with one field
    // only the first is read.
    const std::uint64_t slot = static_cast<std::uint64_t>(e.filterBase) + 8ull * e.filterNumber;
    r.Seek(slot, k > 1 ? 8 : 4, kFilterIndex);
    const std::uint32_t x = r.U32(kFilterIndex);
    CMyUnkPtr<CNameTree> nameTree;
    CNameTree* tree = CreateCounted<CNameTree>(nameTree);
    std::uint64_t treeAt = static_cast<std::uint64_t>(e.filterBase) + 4;
    // A single-field tree starts right behind the 4-byte prefix tree offset at filterBase, so no
    // second offset is read and no token-id storage is opened.
    if (k == 1) {
        tree->keys = std::make_unique<CComposedStorage>(*model.FilterKeyStorage(), *tokens[0]);
    } else {
        // The tree offset counts from filterBase, not from the slot. It is the second value of the
        // slot, so it has to be read before the reader is passed to the tables below.
        treeAt = static_cast<std::uint64_t>(e.filterBase) + r.U32(kFilterIndex);
        std::vector<CValueStorageI*> ids;
        for (std::uint32_t p : e.tokenIdStorages) {
            tree->storages.push_back(std::make_unique<CBlockIntTable>(r, p, 1, FileStorageCodecs(), "token-id storage"));
            // ids holds bare pointers while tree->storages owns the tables. Each table is its own
            // heap object, so growth of the vector does not move it.
            ids.push_back(tree->storages.back().get());
        }
        tree->keys = std::make_unique<CJoinedKeyStorage>(*model.FilterKeyStorage(), ids, tokens, kTokenSeparator);
    }
    // The position is narrowed to 32 bits in the next statement, so a larger one is refused first.
    if (treeAt > 0xFFFFFFFFu) Refuse("filter tree position past the file");
    tree->tree = std::make_unique<CLookupBTree>(r, static_cast<std::uint32_t>(treeAt), *tree->keys,
                                                model.FilterKeyStorage(), *model.FilterCidStorage(), FileNodeTableLists());

    CMyUnkPtr<CFieldLookup> lookup = NewLookup(model);
    // The unsigned subtraction below would wrap if known were longer. Its result is the index in
    // names where the known fields begin: {A, B, C} with known {C} gives 2, and with known {B, C}
    // gives 1.
    if (known.size() > names.size()) Refuse("more known fields than key fields");
    CMyUnkPtr<CCandidateEnumFactory> candidates;
    CreateCounted<CCandidateEnumFactory>(candidates)->SetNames(known, static_cast<std::uint32_t>(names.size() - known.size()));
    CMyUnkPtr<CStringCompareI> compare;
    model.GetStringCompare(false, compare);
    CMyUnkPtr<CPrefixTree> prefixes = PrefixTreeAt(model, e.filterBase, x);
    if (prefixes.IsEmpty())
        lookup->Setup(nameTree, compare, model.IsCaseSensitive(), candidates, 0);
    else
        lookup->Setup(nameTree, prefixes, compare, model.IsCaseSensitive(), candidates, 0);
    out = std::move(lookup);
}

// Loads the trees of a position on first use and reuses them later. A call without the prefix tree
// works on the local fresh entry, so it neither reads nor fills the cache, and no cached entry
// lacks a prefix tree for that reason.
void OpenFeatureLookup(LookupIndexModel& model, std::uint32_t position, CMyUnkPtr<CFieldLookup>& out,
                       bool withPrefixTree) {
    // A feature index is read once per model; its trees are read-only.
    LookupIndexModel::SOpenedIndex fresh;
    LookupIndexModel::SOpenedIndex& opened = withPrefixTree ? model.OpenedIndexes()[position] : fresh;
    // Set names mark a loaded entry. The subscript above may already have added an empty one; if
    // loading throws, it stays empty and the next call loads again.
    if (opened.names.IsEmpty()) {
        CLookupFileReader& r = *model.Reader();
        r.Seek(position, 8, kFeatureIndex);
        const std::uint32_t x = r.U32(kFeatureIndex);
        CMyUnkPtr<CNameTree> names;
        CNameTree* tree = CreateCounted<CNameTree>(names);
        // The tree follows the 4-byte prefix tree offset at position. Unlike the filter tree, it
        // is also given the model's rid storage.
        tree->tree = std::make_unique<CLookupBTree>(r, position + 4, *model.KeyStorage(), model.RidStorage(),
                                                    *model.CidStorage(), FileNodeTableLists());
        CMyUnkPtr<CPrefixTree> prefixes = PrefixTreeAt(model, position, withPrefixTree ? x : kAbsentPosition);
        // Stored only after the steps that can throw, so a cached entry has both its parts or
        // neither.
        opened.prefixes = prefixes;
        opened.names = names;
    }
    // The lookup is new on each call even when the trees come from the cache.
    CMyUnkPtr<CFieldLookup> lookup = NewLookup(model);
    CMyUnkPtr<CStringCompareI> compare;
    model.GetStringCompare(true, compare);
    if (opened.prefixes.IsEmpty())
        lookup->Setup(opened.names, compare, model.IsCaseSensitive(), {}, kTokenSeparator);
    else
        lookup->Setup(opened.names, opened.prefixes, compare, model.IsCaseSensitive(), {}, kTokenSeparator);
    out = std::move(lookup);
}

bool CreateFilterLookup(LookupIndexModel& model, const std::u16string& field, const std::vector<std::u16string>& known,
                        CMyUnkPtr<CFieldLookup>& out) {
    if (!model.IsLoaded()) return false;
    try {
        CMyUnkPtr<CFieldLookup> lookup;
        OpenFilterLookup(model, NamesWith(field, known, {}), known, false, lookup, nullptr, nullptr);
        out = std::move(lookup);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Pairs names with values up to the shorter list and drops pairs with an empty value from key and
// prefix alike, which keeps the two aligned. Names {A, B} with values {"x", ""} give key field A
// and the prefix "x" plus a separator; the separator is always added because the value of field
// comes next.
bool CreateFilterLookupWithValues(LookupIndexModel& model, const std::u16string& field,
                                  const std::vector<std::u16string>& names, const std::vector<std::u16string>& values,
                                  const std::vector<std::u16string>& known, CMyUnkPtr<CFieldLookup>& out) {
    if (!model.IsLoaded()) return false;
    try {
        std::vector<std::u16string> keyNames;
        std::u16string prefix;
        for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
            if (values[i].empty()) continue;
            keyNames.push_back(names[i]);
            prefix += values[i];
            prefix.push_back(kTokenSeparator);
        }
        CMyUnkPtr<CFieldLookup> lookup;
        OpenFilterLookup(model, NamesWith(field, known, keyNames), known, false, lookup, nullptr, nullptr);
        lookup->SetPrefix(prefix);
        out = std::move(lookup);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CreateSearch(LookupIndexModel& model, CMyUnkPtr<CMultiFieldLookup>& out) {
    if (!model.IsLoaded()) return false;
    try {
        // The model's block caches are sized to its index (up to its
        // budget): what earlier searches decoded stays for this one.
        std::vector<CMyUnkPtr<CFieldLookup>> lookups;
        std::uint32_t posting = 0;
        const std::uint32_t nf = model.FilterFieldCount();
        if (nf > 0) {
            std::vector<std::u16string> names;
            std::u16string prefix;
            CMyUnkPtr<CFieldInfoList> filters;
            if (!model.GetFilterFields(0, filters)) return false;
            for (std::uint32_t i = 0; i < nf; ++i) {
                const std::u16string& value = model.FilterValues()[i];
                CMyUnkPtr<CFieldInfo> info;
                if (!filters->GetItem(static_cast<int>(i), &info)) return false;
                // An empty optional value is left out of both names and prefix; an empty required
                // one ends the search.
                if (value.empty()) {
                    if (info->IsRequired()) return false;
                    continue;
                }
                names.push_back(model.FieldNames()[i]);
                prefix += value;
                // Only the last filter field gets no separator. Writing | for it, three fields
                // with "x", "y", "z" give "x|y|z", while "x" and two empty values give "x|".
                if (i + 1 < nf) prefix.push_back(kTokenSeparator);
            }
            CMyUnkPtr<CFieldLookup> filter;
            std::uint32_t feature = 0;
            // The walk is needed because the search reads postings. If the values are all empty,
            // names is empty too and the walk starts at the first entry.
            OpenFilterLookup(model, names, names, true, filter, &posting, &feature);
            filter->SetPrefix(prefix);
            CCharSet symbols;
            CMyUnkPtr<CResultCursor> cursor;
            bool found = false;
            if (!filter->CollectNextSymbols(symbols, cursor, found, nullptr) || !found) return false;
            // This table maps a filter number to the position of its feature index, hence the
            // range check on each number before Get.
            CBlockIntTable positions(*model.Reader(), feature, 1, FileStorageCodecs(), "filter position list");
            if (!cursor->Start()) return false;
            while (cursor->Step()) {
                const std::uint32_t l = cursor->GetCurrentValue();
                if (l >= positions.GetCount())
                    Refuse("filter number " + std::to_string(l) + " past the " + std::to_string(positions.GetCount()) +
                           " feature indexes");
                CMyUnkPtr<CFieldLookup> lookup;
                OpenFeatureLookup(model, positions.Get(l), lookup);
                lookups.push_back(lookup);
            }
            // A false Step only ends the loop; Close tells whether the cursor ended properly.
            if (!cursor->Close()) return false;
        } else {
            const LookupIndexHeader& header = *model.Header();
            if (header.entries.IsEmpty()) return false;
            // Without filter fields, featurePosition is the feature index itself, not a table of
            // positions as in the branch above.
            const LookupIndexEntry& e = header.entries.begin()->second;
            CMyUnkPtr<CFieldLookup> lookup;
            OpenFeatureLookup(model, e.featurePosition, lookup);
            lookups.push_back(lookup);
            posting = e.postingPosition;
        }
        // One postings object serves the whole search, since the feature lookups come from the
        // same index entry.
        auto postings = std::make_shared<COidPostings>(*model.Reader(), posting, FileStorageCodecs());
        CMyUnkPtr<COidSetFactory> oidSets;
        CreateCounted<COidSetFactory>(oidSets, postings, model.Cracker());
        CMyUnkPtr<CCandidateFormatter> formatter;
        CreateCounted<CCandidateFormatter>(formatter, model.FeatureFieldCount() == 1);
        CMyUnkPtr<CMultiFieldLookup> search;
        CMultiFieldLookup* s = CreateCounted<CMultiFieldLookup>(search);
        // The search keeps this bare pointer, so the table must stay in place while the search is
        // used. Null turns alias alternatives off.
        const CAliasCombinations* combinations = model.Combinations().empty() ? nullptr : &model.Combinations();
        if (!s->Init(lookups, formatter, oidSets, model.IsCaseSensitive(), combinations)) return false;
        out = std::move(search);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Collects an id for each row of each block, then sorts, since ids arrive block by block. Repeated
// ids are kept, and an empty set gives an empty list.
std::vector<std::uint32_t> RecordIdsOf(CBlockIdBrowser& set, const CIdCrackerI& cracker) {
    std::vector<std::uint32_t> out;
    if (!set.Reset()) Refuse("the object-id set is not ready");
    std::uint32_t block = 0;
    CMyUnkPtr<CObjectIdBrowser> rows;
    while (set.Next(&block, rows)) {
        if (!rows->Reset()) Refuse("the rows of a block are gone");
        std::uint32_t row = 0, id = 0;
        while (rows->Next(&row)) {
            if (!cracker.MakeId(block, row, &id)) Refuse("block " + std::to_string(block) + " row " + std::to_string(row) + " make no id");
            out.push_back(id);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace geocode
