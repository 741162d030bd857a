// The keys of a feature index: the sorted feature texts of the rows
// (feature values joined by code 13) are grouped, texts equal under the
// index's comparison forming one group of row ids, and each group gets one
// key per key variant.
//
// With G feature fields and key field k there are k + 1 variants: variant 0
// lists fields 0 .. G-1; variant i (1 <= i <= k) fields i .. G-1, then
// 0 .. i-1, the last i of them forming its tail. A key is the non-empty
// values of its variant in order, separated by one blank; with more than
// one variant a code 13 follows the field before the tail (no blank after
// it). A variant whose first value is empty gives no key.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/geocode/arrays/ArrayCodecs.h"
#include "engine/geocode/sources/RecordSources.h"
#include "engine/geocode/writer/ExternalSorter.h"

namespace geocode {

struct SFieldOrder {
    std::vector<std::uint32_t> fields;
    std::uint32_t tail = 0;  // position in fields where the tail starts (fields.size(): none)
};

// The k + 1 variants over G feature fields (k < G).
std::vector<SFieldOrder> BuildFieldMaps(std::uint32_t featureCount, std::uint32_t keyField);

// The key of one variant over the feature values; empty when the
// variant's first value is empty.
std::u16string BuildVariantKey(const std::vector<std::u16string>& tokens, const SFieldOrder& order, bool withTail);

struct SFeatureKey {
    std::u16string text;
    std::uint32_t group = 0;
};

// Groups of row ids in one array: group i is ids[ends[i - 1], ends[i]).
struct SIdGroups {
    std::vector<std::uint32_t> ids;
    std::vector<std::size_t> ends;

    std::size_t size() const { return ends.size(); }
    bool empty() const { return ends.empty(); }
    const std::uint32_t* Begin(std::size_t i) const { return ids.data() + (i ? ends[i - 1] : 0); }
    std::size_t Count(std::size_t i) const { return ends[i] - (i ? ends[i - 1] : 0); }
    std::vector<std::uint32_t> Group(std::size_t i) const { return {Begin(i), Begin(i) + Count(i)}; }
    // Ends the group of the ids added since the last one.
    void Close() { ends.push_back(ids.size()); }
    void Append(const SIdGroups& more) {
        const std::size_t base = ids.size();
        ids.insert(ids.end(), more.ids.begin(), more.ids.end());
        for (std::size_t e : more.ends) ends.push_back(base + e);
    }
};

struct SFeatureGroups {
    SIdGroups rows;                                // per group, ascending row ids
    std::vector<SFeatureKey> keys;                 // sorted by text under the comparison
};

// Walks sorted {feature text, row id} records: skips a record whose
// required field is empty, groups equal texts (sorter.Compare), builds
// the keys from each group's first record and sorts them. proceed (may be
// empty) is asked per record; false cancels (CLookupCancelled).
SFeatureGroups GroupFeatureRecords(CLookupSourceI<CKeyRecord>& sorted, const CExternalSorter& sorter,
                                   const std::vector<bool>& required, const std::vector<SFieldOrder>& variants,
                                   const std::function<bool()>& proceed = {});
// The same handing each group, as it closes, its keys to addKey(text,
// group number), unsorted, and then its ascending row ids to addRows; the
// number of groups.
std::size_t GroupFeatureRecords(CLookupSourceI<CKeyRecord>& sorted, const CExternalSorter& sorter,
                                const std::vector<bool>& required, const std::vector<SFieldOrder>& variants,
                                const std::function<void(std::u16string&&, std::uint32_t)>& addKey,
                                const std::function<void(const std::uint32_t*, std::size_t)>& addRows,
                                const std::function<bool()>& proceed = {});

// The same over held records taken in the given order (of their numbers).
SFeatureGroups GroupFeatureRecords(const SHeldRecords& records, const std::vector<std::uint32_t>& order,
                                   const CExternalSorter& sorter, const std::vector<bool>& required,
                                   const std::vector<SFieldOrder>& variants, const std::function<bool()>& proceed = {});

// The source column a of each feature field, for alternative a: -1 where a
// field has fewer columns (its value is then taken as empty).
std::vector<int> AlternativeColumns(const std::vector<std::vector<int>>& fieldColumns, std::size_t a);

}  // namespace geocode
