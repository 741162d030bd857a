// CWideString: the engine's reference-counted, copy-on-write UTF-16 string.
//
// A one-pointer handle to a shared header; a null handle is the empty string.
// Copies share one header until one of them writes; a header with more than
// one reference is never written through. Character indexes and counts are
// in whole characters (a surrogate pair is one character), stored lengths in
// code units. Where an operation compares or returns a character it takes
// the character's first code unit; searches for a single character match
// only characters of one unit.
//
// Allocation failure and capacities above 2147483646 units throw the class
// library's CMemoryException (by pointer, the static instance).
#pragma once

#include "platform/win32/types.h"

#include <atomic>
#include <cstdarg>

// The shared header, allocated apart from its text.
struct CWideStringData {
    WCHAR* chars;           // capacity units, always zero-terminated
    LONG length;            // units before the terminator
    ULONG capacity;         // units of chars, terminator included
    std::atomic<LONG> refs; // handles sharing the header
};

// Characters of UTF-16 text: 2 for a surrogate pair, else 1.
int Utf16CharLength(const WCHAR* text);
// The character after the one at text (text itself at the terminator).
const WCHAR* Utf16NextChar(const WCHAR* text);
// Characters of a zero-terminated text; 0 for null.
int Utf16CountChars(const WCHAR* text);

size_t WideStrLen(const WCHAR* text);
// First / last single-unit character equal to ch, stepping by whole
// characters; null when none (the terminator never matches).
const WCHAR* WideStrChr(const WCHAR* text, WCHAR ch);
const WCHAR* WideStrRChr(const WCHAR* text, WCHAR ch);
WCHAR* WideStrCopy(WCHAR* destination, const WCHAR* source);

class CWideString {
public:
    CWideString() noexcept = default;
    // Shares the source's header; a null source gives a fresh empty buffer.
    CWideString(const CWideString& other);
    CWideString(CWideString&& other) noexcept : data_(other.data_) { other.data_ = nullptr; }
    CWideString(const WCHAR* text);
    // The first n characters of text (pairs whole); more than text has
    // throws CMemoryException.
    CWideString(const WCHAR* text, int n);
    // ch repeated n times; n <= 0 gives a null handle.
    CWideString(WCHAR ch, int n);
    ~CWideString();

    CWideString& operator=(const CWideString& other);
    CWideString& operator=(CWideString&& other) noexcept;
    CWideString& operator=(const WCHAR* text) { return AssignText(text); }

    CWideString& AssignText(const WCHAR* text);
    void SetText(const WCHAR* text) { AssignText(text); }
    CWideString& AssignTextN(const WCHAR* text, int n);
    CWideString& AssignChar(WCHAR ch);
    // The empty text; the handle stays non-null.
    void Empty();

    // Never null: a static empty text for a null or empty handle.
    LPCWSTR GetString() const;
    bool IsEmpty() const { return !data_ || data_->length == 0; }
    // Characters, not code units.
    int GetLength() const;
    // First code unit of character i; 0 when out of range.
    WCHAR GetAt(int i) const;
    WCHAR operator[](int i) const { return GetAt(i); }
    // Replaces the first unit of character i; nothing when out of range.
    void SetAt(int i, WCHAR ch);

    // A unique buffer for n units plus the terminator (text kept); null for
    // negative n.
    WCHAR* GetBuffer(int n);
    WCHAR* GetBufferSetLength(int n);
    // After direct writes: the length becomes n units (-1: measured).
    void ReleaseBuffer(int n = -1);

    int FindChar(WCHAR ch, int start) const;
    int FindCharFromStart(WCHAR ch) const { return FindChar(ch, 0); }
    int Find(const WCHAR* text, int start) const;
    int FindFromStart(const WCHAR* text) const { return Find(text, 0); }
    int ReverseFind(WCHAR ch) const;
    int FindOneOf(const WCHAR* set) const;

    // Code-unit order; an empty string gives 0 against an empty text, else -1.
    int Compare(const WCHAR* text) const;
    // Full case folding (WideStrCompareNoCase); empty as for Compare.
    int CompareNoCase(const WCHAR* text) const;

    CWideString Left(int n) const;
    CWideString Right(int n) const;
    CWideString Mid(int start, int n) const;
    CWideString MidToEnd(int start) const;

    CWideString& operator+=(const WCHAR* text);
    CWideString& operator+=(const CWideString& other);
    CWideString& AppendChar(WCHAR ch);

    int ReplaceChar(WCHAR oldChar, WCHAR newChar);
    int Replace(const WCHAR* oldText, const WCHAR* newText);
    int Remove(WCHAR ch);
    int Insert(int i, WCHAR ch);
    int Delete(int i, int n);
    void TrimRight();
    void TrimLeft();
    void TrimRightChar(WCHAR ch);
    void TrimLeftChar(WCHAR ch);
    void TrimLeftSet(const WCHAR* set);
    // Case mapping in the calling thread's locale.
    void MakeLower();
    void MakeUpper();

    // printf-style through WideFormatV; returns the new length in units.
    int Format(const WCHAR* format, ...);
    int FormatV(const WCHAR* format, va_list args);

    // The capacity of the buffer in units (0 for a null handle) and whether
    // the header is shared; exposed for callers that size their writes.
    ULONG GetCapacity() const { return data_ ? data_->capacity : 0; }
    bool IsShared() const { return data_ && data_->refs.load() > 1; }

private:
    // Growth rule for n units: capacity 2 x (n + 1), or n + 1 when that
    // would reach 0x7FFFFFFF. AllocBuffer discards the text, ReallocBuffer
    // keeps it.
    void AllocBuffer(int n);
    void ReallocBuffer(int n);
    // False (exception swallowed) when the allocation fails.
    bool MakeUnique();
    void Release() noexcept;
    LONG UnitLength() const { return data_ ? data_->length : 0; }
    void SetLengthUnits(LONG n);
    // Writes n units of text (which may point into this string's own buffer).
    void AssignUnits(const WCHAR* text, LONG n);
    void AppendUnits(const WCHAR* text, LONG n);
    void CaseMap(bool upper);

    CWideStringData* data_ = nullptr;
};

bool operator==(const CWideString& a, const CWideString& b);
bool operator==(const CWideString& a, const WCHAR* b);
bool operator==(const WCHAR* a, const CWideString& b);
inline bool operator!=(const CWideString& a, const CWideString& b) { return !(a == b); }
inline bool operator!=(const CWideString& a, const WCHAR* b) { return !(a == b); }
inline bool operator!=(const WCHAR* a, const CWideString& b) { return !(a == b); }

CWideString operator+(const CWideString& a, const CWideString& b);
CWideString operator+(const CWideString& a, const WCHAR* b);
CWideString operator+(const WCHAR* a, const CWideString& b);
CWideString operator+(WCHAR a, const CWideString& b);
