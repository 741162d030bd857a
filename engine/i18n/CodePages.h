// Code pages of the texts stored in tables, and their conversions.
//
// Ids: Windows code-page numbers; Unicode forms with low byte 0xFF (255
// UTF-7, 511 UTF-8, 767 UTF-16BE, 1023 UTF-16LE, 1279 UTF-32BE, 1535
// UTF-32LE, 1791 UTF-16 with mark, 2047 UTF-32 with mark); packed ids above
// 0xFFFF carry the code page in the high 16 bits. Single-byte pages convert
// through built-in maps (CodePageTables.inc, generated from ICU), the
// Unicode forms through built-in routines, multi-byte pages through ICU by
// converter name. Unknown ids convert nothing (result 0).
#pragma once

#include <cstdint>
#include <span>

#include "platform/win32/types.h"

namespace kvodb_utils {

enum : std::uint32_t {
    kCodePageUtf7 = 255,
    kCodePageUtf8 = 511,
    kCodePageUtf16BE = 767,
    kCodePageUtf16LE = 1023,
    kCodePageUtf32BE = 1279,
    kCodePageUtf32LE = 1535,
    kCodePageUtf16 = 1791,
    kCodePageUtf32 = 2047,
};

// Bytes per unit: 1, 2 or 4; -1 for an unknown Unicode form (low byte 0xFF).
int CodePageCharWidth(std::uint32_t id);
// The id a packed id stands for (plain ids unchanged; 0 for nothing).
std::uint32_t DecodeCodePageId(std::uint32_t id);
// Byte length of a zero-terminated text in the unit width of the id, at most
// limit bytes.
int CodePageTextBytes(const void* text, std::uint32_t id, int limit);

// ICU converter name of an id (null when unknown) and the id of a name (0).
const char* CodePageName(std::uint32_t id);
std::uint32_t CodePageIdOfName(const char* name);

// Charset names of Windows code pages, by which stored tables, text files
// and build parameters name their encodings: 51 frozen rows sorted by page
// (437 "cp437" ... 1252 "windows-1252" ... 65001 "UTF-8"). Not the converter
// names above.
struct SCharsetCodePage {
    std::uint32_t codePage;
    const char* name;
};
std::span<const SCharsetCodePage> CharsetCodePageTable();
// The row's name of a code page (null when it has no row).
const char* CharsetNameOfCodePage(std::uint32_t codePage);

// Converts srcBytes bytes into at most dstChars characters (terminator
// included) and returns the bytes written; the result always ends in a zero
// character. 0 for an empty source or destination, or an unknown id.
int CodePageToWide(const void* src, std::uint32_t id, WCHAR* dst, int srcBytes, int dstChars);
// Characters the text has as wide text.
int CodePageWideLength(const void* src, std::uint32_t id, int srcBytes);
// From a zero-terminated wide text into at most dstBytes bytes (terminator
// included when there is room); bytes written without the terminator.
// Unmappable characters become '?'.
int CodePageFromWide(const WCHAR* src, std::uint32_t id, void* dst, int dstBytes);

// Between two code pages through ICU; dst null measures. srcBytes 0: the
// text is zero-terminated. Returns the bytes (with the target's terminator
// unless the last converted character is itself 0); 0 for an unknown name.
int ConvertCodePage(const void* src, std::uint32_t srcId, void* dst, std::uint32_t dstId, int srcBytes,
                    int dstLimit);

// Rows of the conversion table, by id (0 when the id is not in the table).
int CodePageTableToWide(const void* src, std::uint32_t id, int srcBytes, WCHAR* dst, int dstBytes);
int CodePageTableLength(const void* src, std::uint32_t id, int srcBytes);
int CodePageTableFromWide(const WCHAR* src, std::uint32_t id, void* dst, int dstBytes);
// True when the id has a row (table, Unicode form or ICU page).
bool CodePageIsKnown(std::uint32_t id);

}  // namespace kvodb_utils
