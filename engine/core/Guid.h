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

// Index of key in table, or -1. The table is sorted by Data1 (unsigned) and
// Data1 is unique in it; the row found by Data1 must match in all 16 bytes.
int FindGuidInTable(const GUID& key, const GUID* table, int count);

// qsort-style ordering of two `const GUID*` (a and b point at the pointers):
// unsigned comparison of the 16-byte file forms; -1, 0 or 1.
int CompareGuidKeys(const void* a, const void* b);

// Over pointers sorted with CompareGuidKeys: the index of the entry equal to
// key, or -1 (the last entry not greater than key is the only one compared
// for equality).
int BinarySearchGuid(const GUID& key, const GUID* const* sorted, int count);

GUID ReadGuidLE(const std::uint8_t* bytes);
void WriteGuidLE(const GUID& guid, std::uint8_t* bytes);
