/*
 * Implements the searches of three in-memory tables and a record comparison. The turn-edge table
 * sorts lazily: Add marks it unsorted, and GetAt, Find and Records go through Sorted, which
 * restores the order before reading. The other two tables keep insertion order and are never
 * sorted.
 */
#include "engine/network/build/tables/LookupTables.h"

#include <algorithm>

#include "engine/core/text/CaseCompare.h"

namespace netbuild {

namespace {

std::uint64_t IdOf(const CTurnEdgeTable::Record& r) { return MakeId(r[0], r[1]); }

}  // namespace

void CTurnEdgeTable::Add(std::uint32_t idLow, std::uint32_t idHigh, std::uint32_t a, std::uint32_t b,
                         std::uint32_t c) {
    // Word 6 takes the count before the insertion, so it keeps rising even when additions follow a
    // sort.
    m_records.push_back({idLow, idHigh, a, b, c, 0, static_cast<std::uint32_t>(m_records.size()), 0});
    m_sorted = false;
}

const std::vector<CTurnEdgeTable::Record>& CTurnEdgeTable::Sorted() {
    if (!m_sorted) {
        std::sort(m_records.begin(), m_records.end(), [](const Record& x, const Record& y) {
            const std::uint64_t a = IdOf(x), b = IdOf(y);
            // std::sort does not keep equal elements in order, so the insertion number decides
            // ties.
            return a != b ? a < b : x[6] < y[6];
        });
        m_sorted = true;
    }
    return m_records;
}

// The index refers to the sorted order, so an index from Find may name another record after the
// next Add.
bool CTurnEdgeTable::GetAt(int index, std::uint32_t (&out)[6]) {
    if (index < 0 || index >= GetCount()) return false;
    const Record& r = Sorted()[static_cast<std::size_t>(index)];
    std::copy(r.begin(), r.begin() + 6, out);
    return true;
}

bool CTurnEdgeTable::Find(std::uint64_t id, int* index) {
    const std::vector<Record>& records = Sorted();
    // The lower bound lands on the first of several equal identifiers, which is the one added
    // earliest.
    const auto it = std::lower_bound(records.begin(), records.end(), id,
                                     [](const Record& r, std::uint64_t v) { return IdOf(r) < v; });
    if (it == records.end() || IdOf(*it) != id) return false;
    *index = static_cast<int>(it - records.begin());
    return true;
}

// Scans from the front, so the earliest of several equal names wins; the output is left alone when
// nothing matches.
bool CNameValueTable::Find(const std::u16string& name, std::int32_t* value) const {
    for (const auto& [n, v] : m_pairs)
        if (WideStrCompareNoCase(n.c_str(), name.c_str()) == 0) {
            *value = v;
            return true;
        }
    return false;
}

bool CIdRecordTable::GetAt(int index, std::uint64_t* id, std::int32_t* a, std::int32_t* b) const {
    if (index < 0 || index >= GetCount()) return false;
    const SRecord& r = m_records[static_cast<std::size_t>(index)];
    *id = r.id;
    *a = r.a;
    *b = r.b;
    return true;
}

int CompareWithThirdKey(const std::uint32_t* a, const std::uint32_t* b) {
    for (int w : {0, 1})
        if (a[w] != b[w]) return a[w] < b[w] ? -1 : 1;
    // Read as signed, so 0xFFFFFFFF counts as -1 and comes before 0.
    const auto x = static_cast<std::int32_t>(a[5]), y = static_cast<std::int32_t>(b[5]);
    return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace netbuild
