/*
 * Turns a lookup-index file into a searchable model and hands out views of it. Load reads the
 * whole directory first, then fields, alias maps, diacritics and conversion maps in that order,
 * because the later steps use the field counts, names and case flag that ReadFields sets. The
 * block storages are opened last and go on reading through m_reader, so the reader has to outlive
 * them. Field descriptions are built on request from the field map, alias maps and conversion maps
 * that Load left behind.
 */
#include "engine/geocode/model/LookupIndexModel.h"

#include <cstring>
#include <exception>

#include "engine/geocode/storages/StorageCodings.h"

namespace geocode {

namespace {
constexpr std::uint32_t kKeySlots = 20;
constexpr std::uint32_t kRidSlots = 20;

// The storage reads its blocks through r on demand, so r must live as long as the last holder of
// the returned pointer.
template <class T>
std::shared_ptr<T> OpenStorage(CLookupFileReader& r, std::uint32_t position, std::uint32_t slots, const char* name) {
    return std::make_shared<T>(r, position, slots, FileStorageCodecs(), name);
}
}  // namespace

// Users go before what they use: opened trees before the storages, and the combinations, which are
// raw pointers, before the alias maps they point to. The reader is a member destroyed after this
// body has run, so it is still there for all of them.
LookupIndexModel::~LookupIndexModel() {
    m_opened.clear();
    m_conversionMaps.clear();
    m_combinations.clear();
    m_aliasMaps.clear();
    m_tokenStorages.clear();
    m_filterCids.reset();
    m_filterKeys.reset();
    m_cids.reset();
    m_rids.reset();
    m_keys.reset();
}

bool LookupIndexModel::Load(const std::string& path, CMyUnkPtr<CIdCrackerI> cracker, const DataSetGuid& dataSet) {
    // Trees opened from an earlier file read through the reader that is about to be replaced, so
    // they are dropped first.
    m_opened.clear();
    m_loaded = true;
    m_error.clear();
    auto header = std::make_unique<LookupIndexHeader>();
    std::shared_ptr<CBlockStringTable> keys;
    std::shared_ptr<CBlockIntTable> rids, cids, filterKeys, filterCids;
    std::vector<std::shared_ptr<CBlockStringTable>> tokens;
    try {
        m_reader = std::make_unique<CLookupFileReader>(path);
        CLookupFileReader& r = *m_reader;
        SLookupFile file;
        ReadLookupFile(r, file);
        // An empty function, or one that answers false, counts as a failure: without the expected
        // GUID the file cannot be matched to its table.
        GUID expected{};
        if (!dataSet || !dataSet(expected)) r.Fail("header", "the data set's GUID is not known");
        const CGuidBytes a = GuidBytes(file.dataSet), b = GuidBytes(expected);
        if (std::memcmp(a.bytes, b.bytes, 16) != 0)
            r.Fail("header", "data set " + GuidText(file.dataSet) + " is not the table's " + GuidText(expected));

        const SIndexHeaderSection& h = file.indexHeader;
        header->keys = h.keys;
        header->rids = h.rids;
        header->cids = h.cids;
        header->filterKeys = h.filterKeys;
        header->filterValues = h.filterValues;
        header->filterCids = h.filterCids;
        header->tokenStorages = h.tokenStorages;
        for (const auto& [key, e] : h.entries) {
            LookupIndexEntry entry{e.featurePosition, e.postingPosition, e.filterBase, e.filterNumber, {}};
            // Of each field pair the second number is kept, in field order, so that position k
            // belongs to key field k.
            for (const auto& f : e.fields) entry.tokenIdStorages.push_back(f.second);
            header->entries.Set(key, std::move(entry));  // a later equal key replaces the earlier
        }

        // This has to precede the maps: it sets m_nf, m_nt, m_names and m_caseFlag, which size and
        // configure them.
        ReadFields(file.fields);
        if (file.aliasMaps.HasMaps()) ReadAliasMaps(file.aliasMaps);
        std::vector<char16_t> plain, marked;
        for (const SDiacriticPair& p : file.diacritics) {
            plain.push_back(p.plain);
            marked.push_back(p.marked);
        }
        m_diacritics.SetPairs(plain.data(), marked.data(), static_cast<std::uint32_t>(plain.size()));
        // Each field gets an empty handle up front, so a file without conversion maps still leaves
        // one element per field.
        m_conversionMaps.assign(m_nf + m_nt, CMyUnkPtr<CPairListView>());
        ReadConversionMaps(file.conversionMaps);

        // The budget is shared by the two storages as their blocks need it.
        const SStorageHeader keyHeader = ReadStorageHeader(r, header->keys, "key storage");
        const SStorageHeader ridHeader = ReadStorageHeader(r, header->rids, "RID storage");
        // If everything fits, the keys get exactly what they need and the RIDs the rest. Otherwise
        // the budget is split in proportion: with 64 MiB for 96 MiB of keys and 32 MiB of RIDs,
        // the keys get 64 * 96 / 128 = 48 MiB and the RIDs 16 MiB. Two empty storages take the
        // first branch, which avoids a division by zero, and the product is formed in double so
        // that it cannot wrap in 64 bits.
        const std::uint64_t keyAll = keyHeader.BlockCount() * DecodedBlockBytes(keyHeader, true);
        const std::uint64_t ridAll = ridHeader.BlockCount() * DecodedBlockBytes(ridHeader, false);
        const std::uint64_t keyBudget =
            keyAll + ridAll <= m_cacheBudget
                ? keyAll
                : static_cast<std::uint64_t>(static_cast<double>(m_cacheBudget) * static_cast<double>(keyAll) /
                                             static_cast<double>(keyAll + ridAll));
        keys = OpenStorage<CBlockStringTable>(r, header->keys, CacheSlotsFor(keyHeader, true, keyBudget, kKeySlots),
                                              "key storage");
        rids = OpenStorage<CBlockIntTable>(r, header->rids,
                                           CacheSlotsFor(ridHeader, false, m_cacheBudget - keyBudget, kRidSlots), "RID storage");
        cids = OpenStorage<CBlockIntTable>(r, header->cids, 1, "CID storage");
        // Without filter fields the filter storages are not opened, so users of their accessors
        // must expect null.
        if (m_nf > 0) {
            filterKeys = OpenStorage<CBlockIntTable>(r, header->filterKeys, 1, "filter key storage");
            filterCids = OpenStorage<CBlockIntTable>(r, header->filterCids, 1, "filter CID storage");
            for (std::uint32_t p : header->tokenStorages)
                tokens.push_back(OpenStorage<CBlockStringTable>(r, p, 1, "token storage"));
            m_filterValues.assign(m_nf, std::u16string());
        }
        // Storages and header are held in locals until every open has succeeded. The holder has a
        // name because COwnedObject's assignment takes a non-const reference, from which it
        // removes ownership; m_header then deletes the header.
        COwnedObject<LookupIndexHeader> holder(header.release(), true);
        m_header = holder;
        m_cracker = std::move(cracker);
        m_keys = std::move(keys);
        m_rids = std::move(rids);
        m_cids = std::move(cids);
        m_filterKeys = std::move(filterKeys);
        m_filterCids = std::move(filterCids);
        m_tokenStorages = std::move(tokens);
    } catch (const std::exception& e) {
        // The maps were filled in place, so a failure half-way must empty them. The combinations
        // go before the alias maps they point into.
        m_error = e.what();
        m_fields.RemoveAll();
        m_filterValues.clear();
        m_combinations.clear();
        m_aliasMaps.clear();
        m_conversionMaps.clear();
        m_loaded = false;
    }
    return m_loaded;
}

// Numbers run through the filters first, then the features: with 2 filters, feature 0 is number 2.
// The map is keyed by name, so of two fields with the same name the later description is the one
// found for both numbers.
void LookupIndexModel::ReadFields(const SFieldsSection& fields) {
    m_nf = static_cast<std::uint32_t>(fields.filters.size());
    m_nt = static_cast<std::uint32_t>(fields.features.size());
    m_caseFlag = fields.caseFlag;
    m_names.assign(m_nf + m_nt, std::u16string());
    m_fields.RemoveAll();
    for (std::uint32_t i = 0; i < m_nf + m_nt; ++i) {
        const SLookupField& f = i < m_nf ? fields.filters[i] : fields.features[i - m_nf];
        m_names[i] = f.name;
        LookupFieldDesc d;
        d.required = f.required;
        d.number = i;
        d.sources = f.sources;
        m_fields.Set(f.name, std::move(d));
    }
}

void LookupIndexModel::ReadAliasMaps(const SAliasMapsSection& section) {
    CLookupFileReader& r = *m_reader;
    // These raw pointers refer to maps that are replaced below.
    m_combinations.clear();
    // A local storage is enough here, since the alias maps keep their own strings.
    CBlockStringTable strings(r, section.stringStorage, 1, FileStorageCodecs(), "alias string storage");
    m_aliasMaps.assign(m_nt + 1, CMyUnkPtr<CAliasMap>());
    std::uint64_t start = 0;
    // Level 0 is the empty map, and level i + 1 belongs to feature i. Pairs lie back to back, two
    // strings each: counts 2, 0, 3 give strings 0 to 3, none, and 4 to 9.
    for (std::uint32_t level = 0; level <= m_nt; ++level) {
        const std::uint32_t count = level == 0 ? 0 : section.pairCounts.at(level - 1);
        CAliasMap* map = CreateCounted<CAliasMap>(m_aliasMaps[level], m_caseFlag != 0);
        if (start + 2ull * count > strings.GetCount())
            r.Fail("alias maps", "pair counts exceed the " + std::to_string(strings.GetCount()) + " alias strings");
        if (!map->Fill(strings, static_cast<std::uint32_t>(start), count)) r.Fail("alias maps", "alias pairs unreadable");
        // A field without pairs keeps an empty handle, which later makes GetAliasList answer
        // false.
        if (level > 0 && count > 0) {
            auto it = m_fields.Find(m_names[m_nf + level - 1]);
            if (it != m_fields.End()) it->second.aliasMap = m_aliasMaps[level];
        }
        start += 2ull * count;
    }
    m_combinations.resize(section.combinations.size());
    for (std::size_t l = 0; l < section.combinations.size(); ++l) {
        for (const auto& words : section.combinations[l]) {
            std::vector<CAliasMap*> combination;
            for (std::uint32_t v : words) {
                // The absent mark selects element 0, the empty map, which translates a text to
                // itself. With 3 features, 0 to 2 select elements 1 to 3, and 3 is refused.
                if (v != kAbsentPosition && v >= m_nt)
                    r.Fail("combination table", "feature field " + std::to_string(v) + " of " + std::to_string(m_nt));
                combination.push_back(m_aliasMaps[v == kAbsentPosition ? 0 : v + 1].Object());
            }
            m_combinations[l].push_back(std::move(combination));
        }
    }
}

void LookupIndexModel::ReadConversionMaps(const SConversionMapsSection& section) {
    if (section.stringStorage == kAbsentPosition) return;
    CLookupFileReader& r = *m_reader;
    // The views share this storage and keep it alive, unlike the alias strings, which are read
    // once.
    auto strings = OpenStorage<CBlockStringTable>(r, section.stringStorage, 1, "conversion string storage");
    std::uint64_t s = 0;
    for (std::size_t k = 0; k < m_conversionMaps.size() && k < section.pairCounts.size(); ++k) {
        const std::uint32_t n = section.pairCounts[k];
        if (n == 0) continue;
        // Both ends are inclusive: 3 pairs from string 0 end at 5, and the next map starts at 6.
        const std::uint64_t last = s + 2ull * n - 1;
        if (last >= strings->GetCount())
            r.Fail("conversion maps", "pair counts exceed the " + std::to_string(strings->GetCount()) + " strings");
        CreateCounted<CPairListView>(m_conversionMaps[k], strings, static_cast<std::uint32_t>(s),
                                     static_cast<std::uint32_t>(last));
        s = last + 1;
    }
}

bool LookupIndexModel::ClearFilterValues() {
    for (auto& v : m_filterValues) v.clear();
    return true;
}

// Before a Load with filter fields the list is empty, so each index is refused.
bool LookupIndexModel::SetFilterValue(std::uint32_t index, const std::u16string& text) {
    if (index >= m_filterValues.size()) return false;
    m_filterValues[index] = text;
    return true;
}

CMyUnkPtr<CFieldInfo> LookupIndexModel::MakeFieldInfo(std::uint32_t i) const {
    auto it = m_fields.Find(m_names[i]);
    if (it == m_fields.End()) throw std::out_of_range("field not in the field map");
    const LookupFieldDesc& d = it->second;
    CMyUnkPtr<CAliasListI> aliases;
    if (i >= m_nf && d.aliasMap) aliases.AssignFrom(d.aliasMap);
    CMyUnkPtr<CFieldInfo> out;
    // Name and sources are passed as pointers into m_fields, so descriptions must be dropped
    // before the next Load, which empties that map.
    CreateCounted<CFieldInfo>(out, &it->first, d.required, &d.sources, aliases,
                              i < m_conversionMaps.size() ? m_conversionMaps[i] : CMyUnkPtr<CPairListView>());
    return out;
}

bool LookupIndexModel::GetFilterFields(int level, CMyUnkPtr<CFieldInfoList>& out) const {
    if (level != 0) return false;
    try {
        CMyUnkPtr<CFieldInfoList> list;
        CFieldInfoList* l = CreateCounted<CFieldInfoList>(list);
        // A model that is not loaded gives an empty list and true. The test is needed because a
        // failed Load empties the field map but leaves the counts.
        if (m_loaded)
            for (std::uint32_t i = 0; i < m_nf; ++i) l->Add(MakeFieldInfo(i));
        out = std::move(list);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool LookupIndexModel::GetFeatureFields(CMyUnkPtr<CFieldInfoList>& out) const {
    try {
        CMyUnkPtr<CFieldInfoList> list;
        CFieldInfoList* l = CreateCounted<CFieldInfoList>(list);
        if (m_loaded)
            for (std::uint32_t i = m_nf; i < m_nf + m_nt; ++i) l->Add(MakeFieldInfo(i));
        out = std::move(list);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// May be called before Load, when the storages are null. The string storage behind the conversion
// maps is not reached from here.
void LookupIndexModel::ResetCaches() {
    if (m_keys) m_keys->ResetCache();
    for (CBlockIntTable* s : {m_rids.get(), m_cids.get(), m_filterKeys.get(), m_filterCids.get()})
        if (s) s->ResetCache();
    for (auto& s : m_tokenStorages) s->ResetCache();
}

// Before Load the case flag is 0, so the comparer is the case-folding one.
bool LookupIndexModel::GetCharCompare(CMyUnkPtr<CCharCompareI>& out) const {
    out = MakeCharCompare(m_diacritics, IsCaseSensitive());
    return true;
}

bool LookupIndexModel::GetDiacriticMap(CMyUnkPtr<CCharMapView>& out) const {
    out = MakeCharMapView(m_diacritics);
    return true;
}

bool LookupIndexModel::GetStringCompare(bool separatorRule, CMyUnkPtr<CStringCompareI>& out) const {
    out = MakeStringCompare(m_diacritics, IsCaseSensitive(), separatorRule);
    return true;
}

void LookupIndexModel::OpenPrefixTree(std::uint32_t position, CMyUnkPtr<CPrefixTree>& out) const {
    CMyUnkPtr<CPrefixTree> tree;
    CPrefixTree* t = CreateCounted<CPrefixTree>(tree, m_diacritics, IsCaseSensitive());
    // The tree is read completely before out changes, so a failure leaves the caller's handle as
    // it was.
    if (!m_reader || !t->Read(*m_reader, position)) throw std::runtime_error("prefix tree unreadable");
    out = std::move(tree);
}

}  // namespace geocode
