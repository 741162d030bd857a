// The in-memory form of a lookup-index file (layout in format/LookupFile.h):
// header, directory and the five sections read at load time, the storages
// opened for reading on demand through the one reader of the file.
//
// The case flag of the file selects the case-sensitive forms of the alias
// maps, prefix trees and comparers, and IsCaseSensitive answers it (settled:
// S6, see design/geocoding.md).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/geocode/collation/CharMap.h"
#include "engine/geocode/format/LookupFile.h"
#include "engine/geocode/model/AliasMap.h"
#include "engine/geocode/model/KeyedContainers.h"
#include "engine/geocode/model/ModelRecords.h"
#include "engine/geocode/model/PrefixTree.h"
#include "engine/geocode/storages/BlockStorages.h"

namespace geocode {

class CNameTree;

struct LookupIndexHeader {
    CLookupIndexMap entries;
    std::vector<std::uint32_t> tokenStorages;
    std::uint32_t keys = 0, rids = 0, cids = 0, filterKeys = 0, filterValues = 0, filterCids = 0;
};

class LookupIndexModel final {
public:
    // Answers the data set's GUID; false when it cannot.
    using DataSetGuid = std::function<bool(GUID&)>;

    LookupIndexModel() = default;
    ~LookupIndexModel();
    LookupIndexModel(const LookupIndexModel&) = delete;
    LookupIndexModel& operator=(const LookupIndexModel&) = delete;

    // The decoded bytes that the key and RID storages may keep cached (set
    // before Load): all their blocks when they fit, never fewer than 20
    // blocks each. Searches then keep what earlier ones decoded.
    static constexpr std::uint64_t kDefaultCacheBudget = 64ull << 20;
    void SetCacheBudget(std::uint64_t bytes) { m_cacheBudget = bytes; }

    // Loads the file at path (UTF-8) for the data set whose GUID dataSet
    // answers. False on any failure; Error() then names the file and cause.
    bool Load(const std::string& path, CMyUnkPtr<CIdCrackerI> cracker, const DataSetGuid& dataSet);
    bool IsLoaded() const { return m_loaded; }
    const std::string& Error() const { return m_error; }

    bool IsCaseSensitive() const { return m_caseFlag != 0; }
    std::uint32_t CaseFlag() const { return m_caseFlag; }
    std::uint32_t FilterFieldCount() const { return m_nf; }
    std::uint32_t FeatureFieldCount() const { return m_nt; }
    const std::vector<std::u16string>& FieldNames() const { return m_names; }
    const CLookupFieldMap& FieldMap() const { return m_fields; }

    bool ClearFilterValues();
    bool SetFilterValue(std::uint32_t index, const std::u16string& text);
    const std::vector<std::u16string>& FilterValues() const { return m_filterValues; }

    // Level 0 only.
    bool GetFilterFields(int level, CMyUnkPtr<CFieldInfoList>& out) const;
    bool GetFeatureFields(CMyUnkPtr<CFieldInfoList>& out) const;

    void ResetCaches();
    bool GetCharCompare(CMyUnkPtr<CCharCompareI>& out) const;
    bool GetDiacriticMap(CMyUnkPtr<CCharMapView>& out) const;
    bool GetStringCompare(bool separatorRule, CMyUnkPtr<CStringCompareI>& out) const;
    const CCharMap& Diacritics() const { return m_diacritics; }

    // A prefix tree of the model's case form at position; throws on a
    // failed read.
    void OpenPrefixTree(std::uint32_t position, CMyUnkPtr<CPrefixTree>& out) const;

    // Element 0 the empty map, element i + 1 the map of feature field i
    // (empty when the file has no alias maps).
    const std::vector<CMyUnkPtr<CAliasMap>>& AliasMaps() const { return m_aliasMaps; }
    // List l: combinations of l + 1 maps (pointers into AliasMaps()).
    const std::vector<std::vector<std::vector<CAliasMap*>>>& Combinations() const { return m_combinations; }
    // One per field (filters first); empty handles where a field has none.
    const std::vector<CMyUnkPtr<CPairListView>>& ConversionMaps() const { return m_conversionMaps; }

    const LookupIndexHeader* Header() const { return m_header.Get(); }
    CLookupFileReader* Reader() const { return m_reader.get(); }
    CBlockStringTable* KeyStorage() const { return m_keys.get(); }
    CBlockIntTable* RidStorage() const { return m_rids.get(); }
    CBlockIntTable* CidStorage() const { return m_cids.get(); }
    CBlockIntTable* FilterKeyStorage() const { return m_filterKeys.get(); }
    CBlockIntTable* FilterCidStorage() const { return m_filterCids.get(); }
    const std::vector<std::shared_ptr<CBlockStringTable>>& TokenStorages() const { return m_tokenStorages; }
    const CMyUnkPtr<CIdCrackerI>& Cracker() const { return m_cracker; }

    // The feature indexes the search side opened, by position: read once,
    // read-only afterwards, shared by the searches of this model.
    struct SOpenedIndex {
        CMyUnkPtr<CNameTree> names;
        CMyUnkPtr<CPrefixTree> prefixes;
    };
    std::map<std::uint32_t, SOpenedIndex>& OpenedIndexes() const { return m_opened; }

    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    std::uint64_t m_cacheBudget = kDefaultCacheBudget;
    void ReadFields(const SFieldsSection& fields);
    void ReadAliasMaps(const SAliasMapsSection& section);
    void ReadConversionMaps(const SConversionMapsSection& section);
    CMyUnkPtr<CFieldInfo> MakeFieldInfo(std::uint32_t i) const;

    CMyUnkMember<LookupIndexModel> m_member{this, FALSE};
    bool m_loaded = false;
    std::string m_error;
    std::unique_ptr<CLookupFileReader> m_reader;  // first in, last out: the storages read through it
    COwnedObject<LookupIndexHeader> m_header;
    std::uint32_t m_nf = 0, m_nt = 0, m_caseFlag = 0;
    CLookupFieldMap m_fields;
    std::vector<std::u16string> m_names;
    CMyUnkPtr<CIdCrackerI> m_cracker;
    std::vector<std::u16string> m_filterValues;
    std::shared_ptr<CBlockStringTable> m_keys;
    std::shared_ptr<CBlockIntTable> m_rids, m_cids;
    std::shared_ptr<CBlockIntTable> m_filterKeys, m_filterCids;
    std::vector<std::shared_ptr<CBlockStringTable>> m_tokenStorages;
    std::vector<CMyUnkPtr<CAliasMap>> m_aliasMaps;
    std::vector<std::vector<std::vector<CAliasMap*>>> m_combinations;
    CCharMap m_diacritics;
    std::vector<CMyUnkPtr<CPairListView>> m_conversionMaps;
    mutable std::map<std::uint32_t, SOpenedIndex> m_opened;  // its trees read the reader and storages
};

}  // namespace geocode
