// Case-insensitive name index: {name, value} pairs sorted once with full
// Unicode case folding and searched by bisection.
#pragma once

#include <vector>

#include "platform/win32/types.h"

class CNameIndex {
public:
    struct Entry {
        const WCHAR* name;  // static text, never null
        LONG value;
    };

    // Keeps the pairs and sorts them; equal names keep their given order.
    void Build(std::vector<Entry> entries);
    void Clear() { m_entries.clear(); }

    // The value of the first pair (in sorted order, so of the first given
    // pair among equal names) whose name equals name ignoring case. An empty
    // name matches only an empty name. False when none does or name is null.
    bool Find(const WCHAR* name, LONG& value) const;

    size_t Size() const noexcept { return m_entries.size(); }

private:
    std::vector<Entry> m_entries;
};
