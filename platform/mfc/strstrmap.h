// CStrStrMap: the class library's wide-string to wide-string map, a CMap
// with text keys: 17 buckets unless InitHashTable says otherwise, entries
// carved 10 at a time, hash h = h * 33 + unit over the key's UTF-16 units
// from 0, bucket h mod the bucket count, a new key at the head of its bucket,
// enumeration from bucket 0 upward and each bucket from its head. Keys
// compare exactly.
#pragma once

#pragma GCC visibility push(default)

#include <string>

#include "platform/mfc/map.h"

class CStrStrMap : public CMap<std::u16string, const std::u16string&, std::u16string, const std::u16string&> {
public:
    CStrStrMap() noexcept = default;
    explicit CStrStrMap(int nBlockSize) noexcept : CMap(nBlockSize) {}

    // Null texts count as empty.
    void SetAt(LPCWSTR key, LPCWSTR value) { CMap::SetAt(Text(key), Text(value)); }
    BOOL Lookup(LPCWSTR key, std::u16string& value) const { return CMap::Lookup(Text(key), value); }
    BOOL RemoveKey(LPCWSTR key) { return CMap::RemoveKey(Text(key)); }
    using CMap::GetNextAssoc;
    using CMap::Lookup;
    using CMap::RemoveKey;
    using CMap::SetAt;

private:
    static std::u16string Text(LPCWSTR p) { return p ? std::u16string(p) : std::u16string(); }
};

#pragma GCC visibility pop
