// Flat text functions on zero-terminated UTF-16 and narrow texts: bounded
// copies that never split a surrogate pair, trimming, counted comparisons,
// string resources and the texts of engine error codes.
//
// A character is one code unit, or two when a high surrogate is followed by a
// low surrogate; an unpaired surrogate is a character of one unit.
// Buffer-writing functions take the buffer size in units and never write
// past it.
//
// The locale-sensitive services these functions stand beside are declared in
// CaseCompare.h (case mapping, classes, tokenizers), Numbers.h (formatting
// and number parsing) and DateTime.h (strftime-style formatting).
#pragma once

#include "engine/core/text/WideString.h"
#include "platform/win32/types.h"

// 2 when text starts with a surrogate pair, else 1.
int WideCharUnits(const WCHAR* text);

// Copies "UTF-16" with WideStrCopyN2; true.
bool GetWideEncodingName(WCHAR* buffer, size_t n);

bool WideIsAlnum(WCHAR c);
bool WideIsAlpha(WCHAR c);
bool WideIsDigit(WCHAR c);
WCHAR WideToUpperChar(WCHAR c);

// Skips leading 0x20 bytes while *count is positive, decreasing it.
const char* WideSkipSpacesN(const char* text, int* count);
// Terminates text after the last non-U+0020 unit of its first count units.
void WideTrimSpacesN(WCHAR* text, int count);
// Skips leading and cuts trailing white space (WideIsSpace); the new start.
WCHAR* WideStrTrim(WCHAR* text);

// Canonically equivalent comparison ignoring case; code-point order unless
// flags has bit 1 or bit 2 set (code-unit order then).
int WideStrNormCompare(const WCHAR* a, const WCHAR* b, int flags);
// Narrow texts in the calling thread's code page, compared ignoring case;
// -1 without a thread record or when a conversion fails.
int NarrowStrCompareNoCase(const char* a, const char* b);
// Units taken by the first n characters (stops at the terminator).
int WideStrUnitsOfChars(const WCHAR* text, int n);
// Case-insensitive over the first n characters of the text that needs fewer
// units for them.
int WcsNCaseCompare(const WCHAR* a, const WCHAR* b, int n);

// Bounded copies (n = buffer size in units unless stated).
// Whole characters while they fit into n units; a character that does not
// fit ends the copy with a terminator; when exactly n units are filled no
// terminator is written.
WCHAR* WideStrCopyUnits(WCHAR* destination, const WCHAR* source, size_t n);
// n = 0: nothing, null. Else WideStrCopyUnits into n - 1 units and a
// terminator at unit n - 1.
WCHAR* WideStrCopyN(WCHAR* destination, const WCHAR* source, size_t n);
// Whole characters into n units, always terminated (n = 0: nothing).
WCHAR* WideStrCopyBounded(WCHAR* destination, const WCHAR* source, size_t n);
// At most n - 1 whole characters (not units), terminated; n = 0: nothing.
WCHAR* WideStrCopyCount(WCHAR* destination, const WCHAR* source, size_t n);
// Appends at most n whole characters and terminates; n = 0: nothing.
WCHAR* WideStrAppendCount(WCHAR* destination, const WCHAR* source, size_t n);
// u_strncpy of at most n units, terminator at unit n - 1; n = 0: nothing.
WCHAR* WideStrCopyN2(WCHAR* destination, const WCHAR* source, size_t n);
// strncpy of at most n bytes, terminator at byte n - 1; n = 0: nothing.
char* NarrowStrCopyN(char* destination, const char* source, size_t n);

// Decimal digits of value; buffer holds at least 11 units. Returns buffer.
WCHAR* UIntToWide(WCHAR* buffer, UINT value);
// Decimal, 32-bit: false when anything follows the number or the value does
// not fit into 32 bits. An empty text gives 0 and true.
bool WideStrToIntStrict(const WCHAR* text, LONG* value);

// Bounded printf-style formatting (WideFormatV): at most count characters
// and a terminator (the buffer holds count + 1 units).
int WideFormat(WCHAR* buffer, int count, const WCHAR* format, ...);

// The string of a module found among the loaded modules by name, else
// loaded. True when the text is not empty; any length.
bool LoadStringResource(CWideString& out, LPCWSTR moduleName, UINT id);

// String id of the message library, copied with WideStrCopyN; empty when the
// library or the string is missing or loading fails. Never throws.
void GetMessageLibraryText(UINT id, WCHAR* buffer, size_t capacity);

// The message text of a negative engine code (string 151 - code of the
// message library), copied with WideStrCopyN; empty for other codes or a
// missing string. Error records are filled with these texts by
// FillErrorRecord (CIMError.h).
void GetEngineMessageText(LONG code, WCHAR* buffer, size_t capacity);

// A string resource loaded on first request; failures are not retried.
class CLazyMessageText {
public:
    CLazyMessageText() = default;
    CLazyMessageText(const CLazyMessageText&) = delete;
    CLazyMessageText& operator=(const CLazyMessageText&) = delete;

    LPCWSTR GetText(LPCWSTR moduleName, UINT id);
    bool IsLoaded() const { return loaded_; }

private:
    bool loaded_ = false;
    bool ok_ = false;
    CWideString text_;
};

// The calling thread's texts of messages 134 and 133 of the message library
// (names of built-in ellipsoids), loaded on the thread's first call; empty
// when they cannot be had.
LPCWSTR GetThreadMessageText134();
LPCWSTR GetThreadMessageText133();
