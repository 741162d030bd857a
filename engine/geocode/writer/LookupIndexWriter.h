// The lookup-index writer: one whole file for the rows of a table, in the
// layout of format/LookupFile.h and in this order: header; the feature
// indexes (one over all rows, or one per filter text); with filter fields
// the filter position list, the token storages, per subset of the filter
// fields its token-id storages and its filter index, the filter key and
// filter CID storages; the OID postings; the key, RID and CID storages; the
// index header, fields, alias maps, diacritic map and conversion maps
// sections; the directory.
//
// Texts order and group by the index's comparison: upper-cased, then
// folded through the diacritic map (exactly, then folded, in a
// case-sensitive index). Filter texts and token dictionaries tell texts
// apart by their upper-cased code units alone (exact units when
// case-sensitive).
//
// Memory: without filter fields the row texts wait in a temporary stream
// and are read back once per alternative; with them the filter texts wait
// there and the feature texts are held in memory until every filter text
// has its index (each reads its rows by id). A large index's
// keys wait in a temporary stream while they arrive in order, and the row
// ids of the key groups until the postings are written. The file's key
// list is held in one buffer; the sorts keep within the sorter's budget.
//
// Filter dictionary: each field's distinct values are numbered in the
// dictionary's order (its token storage). The combinations of a subset of
// two or more fields are numbered in the index's order (equal ones by the
// dictionary's); a one-field subset's tree holds token numbers. The filter
// position list is written in the numbering of the full set, so element l
// locates the feature index of the filter text that the full set's tree
// numbers l. At most six filter fields (k! trees per subset).
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/geocode/format/LookupFile.h"
#include "platform/win32/types.h"

namespace geocode {

constexpr std::uint32_t kMaxFilterFields = 6;

using TextPairs = std::vector<std::pair<std::u16string, std::u16string>>;

struct LookupFieldInfo {
    std::u16string name;
    std::uint32_t required = 0;
    std::vector<int> columns;  // source columns of the table, in order
    TextPairs conversions;     // source text -> replacement
    TextPairs aliases;         // name, alias (feature fields only)
};

struct LookupFieldsInfo {
    std::vector<LookupFieldInfo> features;
    std::vector<LookupFieldInfo> filters;
    std::u16string keyField;  // the last required feature field, or empty
    std::vector<char16_t> plain, marked;
    std::uint32_t caseFlag = 0;
};

// The table the writer indexes. A record id is the row's running number.
class CLookupRowsI {
public:
    virtual ~CLookupRowsI() = default;
    virtual GUID DataSet() const = 0;
    virtual std::u16string ColumnName(int column) const = 0;
    // Calls row(record id, texts) for every row in id order; texts[i] is
    // the text of columns[i] (empty for a null value). Failures throw.
    virtual void ForEachRow(const std::vector<int>& columns,
                            const std::function<void(std::uint32_t, const std::vector<std::u16string>&)>& row) = 0;
};

// A build that cannot start: a field the table lacks, bad field
// descriptions, a refused output path.
class CLookupBuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Cancel query: false stops the build (CLookupCancelled).
using LookupProceed = std::function<bool()>;

class LookupIndexWriter {
public:
    explicit LookupIndexWriter(LookupProceed proceed = {}) : m_proceed(std::move(proceed)) {}
    // The memory budget of the writer's sorts (bytes as the sorter counts
    // them). The file's bytes do not depend on it.
    LookupIndexWriter& SetSortBudget(std::uint32_t bytes) {
        m_sortBudget = bytes;
        return *this;
    }
    // The file's bytes. Throws std::invalid_argument for fields the writer
    // refuses (more than six filter fields, a component of three or more
    // sources, a feature field without sources), CLookupCancelled, and the
    // table's and codecs' failures.
    std::vector<std::uint8_t> Write(CLookupRowsI& rows, const LookupFieldsInfo& fields);

private:
    LookupProceed m_proceed;
    std::uint32_t m_sortBudget = 0;  // 0: kSortBudget
};

}  // namespace geocode
