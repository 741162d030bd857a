/*
 * Looks names up by bisection in a vector that Build sorts, so Build and Find must share the same
 * Compare.
 */
#include "engine/coordsys/fields/NameIndex.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace {

// ICU's full default case folding, code-point order.
int Compare(const WCHAR* a, const WCHAR* b) { return u_strcasecmp(a, b, U_FOLD_CASE_DEFAULT); }

}  // namespace

void CNameIndex::Build(std::vector<Entry> entries) {
    // Stability makes the first given pair win among equal names: "Name" 1 before "NAME" 2 finds
    // 1.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return Compare(a.name, b.name) < 0; });
    m_entries = std::move(entries);
}

bool CNameIndex::Find(const WCHAR* name, LONG& value) const {
    if (!name) return false;
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), name, [](const Entry& e, const WCHAR* key) {
        return Compare(e.name, key) < 0;
    });
    // lower_bound gives only the first entry not below the name, so equality still needs a test.
    if (it == m_entries.end() || Compare(it->name, name) != 0) return false;
    value = it->value;
    return true;
}
