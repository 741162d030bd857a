// GUID text, the 16-byte file form, and searches over sorted GUID tables.
//
// File form (16 bytes, little-endian): Data1 uint32 | Data2 uint16 |
// Data3 uint16 | Data4 8 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/types.h"

// Writes "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (upper-case, no braces) and
// its terminator; returns 36. A buffer of fewer than 37 characters gets ""
// (when it has room for that) and the result is 0.
int GuidToText(const GUID& guid, char* buffer, std::size_t size);

// Reads exactly 32 hexadecimal digits without separators: 8 for Data1, 4 for
// Data2, 4 for Data3, then 8 byte pairs, most significant digit first.
// False at the first character that is not a hexadecimal digit (the fields
// completed before it are written); characters after the 32nd are ignored.
bool ParseGuidHex(const char* text, GUID& guid);

// Orders of GUIDs, -1, 0 or 1. Text order: the fields as hexadecimal
// numbers, left to right (the order of the frozen kind and type tables).
// File order: unsigned comparison of the 16-byte file forms.
int CompareGuidText(const GUID& a, const GUID& b) noexcept;
int CompareGuidFile(const GUID& a, const GUID& b) noexcept;

// qsort-style ordering of two `const GUID*` (a and b point at the pointers)
// in file order.
int CompareGuidKeys(const void* a, const void* b);

// The one search over GUID-keyed rows: rows[0..count) sorted by `compare` of
// guidOf(row); the index of the last row not greater than key when it equals
// key, else -1.
template <class Row, class GuidOf>
int FindGuid(const GUID& key, const Row* rows, int count, GuidOf guidOf,
             int (*compare)(const GUID&, const GUID&) noexcept = &CompareGuidText) {
    if (!rows || count <= 0) return -1;
    int lo = 0, hi = count;  // the answer lies in [lo - 1, hi)
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (compare(guidOf(rows[mid]), key) > 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo > 0 && compare(guidOf(rows[lo - 1]), key) == 0 ? lo - 1 : -1;
}

GUID ReadGuidLE(const std::uint8_t* bytes);
void WriteGuidLE(const GUID& guid, std::uint8_t* bytes);
