// decore::str_t: the string of the decore layer.
//
// One pointer to a shared representation (StrRep); null is the empty string.
// Copies share the representation (atomic reference count) until one of them
// is edited. The wide (UTF-16) text is the master; a narrow form in the
// thread's ANSI code page and a BSTR are built on request and cached until
// the next change.
//
// A str_t value is used by one thread at a time; only the count of a shared
// representation may move on several threads at once.
#pragma once

#include <atomic>
#include <compare>
#include <cstdarg>

#include "platform/win32/types.h"

namespace decore {

struct StrRep;

// Memory routines of a representation. Freeing accepts null.
struct StrAllocator {
    WCHAR* (*allocWide)(UINT count);  // count characters
    void (*freeWide)(WCHAR* wide);
    char* (*allocNarrow)(UINT bytes);
    void (*freeNarrow)(char* narrow);
    void (*destroy)(StrRep* rep);  // frees wide, narrow, bstr and the rep itself
};

// The ordinary-heap table used by every representation the engine creates.
const StrAllocator& DefaultStrAllocator();

struct StrRep {
    WCHAR* wide = nullptr;   // zero-terminated; null until first needed
    UINT capacity = 0;       // characters `wide` holds, terminator not counted
    char* narrow = nullptr;  // cached narrow form
    BSTR bstr = nullptr;     // cached system string
    BYTE narrowValid = 0;
    BYTE bstrValid = 0;
    BYTE shareable = 1;  // 0 while GetBuffer's writable pointer is out
    const StrAllocator* allocator = nullptr;
    std::atomic<LONG> refs{1};
};

class str_t {
public:
    str_t() noexcept = default;
    str_t(const char* text);   // NOLINT: implicit on purpose
    str_t(const WCHAR* text);  // NOLINT
    str_t(const str_t& other);
    str_t(str_t&& other) noexcept : m_rep(other.m_rep) { other.m_rep = nullptr; }
    ~str_t();

    str_t& operator=(const char* text);
    str_t& operator=(const WCHAR* text);
    str_t& operator=(const str_t& other);
    str_t& operator=(str_t&& other) noexcept;

    // Looks at the first character only; length() measures the whole text.
    bool empty() const noexcept { return !m_rep || !m_rep->wide || m_rep->wide[0] == 0; }
    int length() const noexcept;
    UINT capacity() const noexcept { return m_rep ? m_rep->capacity : 0; }

    // Never null. Creates an empty representation when there is none.
    const WCHAR* w_str() const;
    // Narrow text in the thread ANSI code page; never null; cached.
    const char* c_str() const;
    // System string owned by this string; cached until the text changes.
    BSTR bstr() const;
    // A new system string owned by the caller.
    BSTR AllocSysString() const;

    // Makes the text unique and unshareable and returns it for writing (of
    // at most capacity() characters). Copies taken meanwhile get their own
    // text. ReleaseBuffer ends that state.
    WCHAR* GetBuffer();
    void ReleaseBuffer();

    // Character at index; index must be within [0, length()].
    WCHAR at(int index) const { return w_str()[index]; }
    const WCHAR* at_ptr(int index) const { return w_str() + index; }
    // The character at index converted alone to the narrow code page.
    char c_at(int index) const;

    // Grows the text buffer to hold n characters (no-op when the length is
    // already at least n).
    void Reserve(int n);
    // Unshared: keeps the representation with an empty text; shared: drops it.
    void Empty();

    // 0 equal, <0 this first, >0 other first. A null or empty other is equal
    // to an empty string and below any other; an empty string is below any
    // non-empty other.
    int Compare(const char* other, bool caseSensitive = true) const;
    int Compare(const WCHAR* other, bool caseSensitive = true) const;
    int Compare(const str_t& other, bool caseSensitive = true) const;
    template <class T>
    bool IsEqual(const T& other, bool caseSensitive) const {
        return Compare(other, caseSensitive) == 0;
    }

    // Searches return the character index or -1; a start beyond the length
    // finds nothing. The Boolean forms write the index only when found.
    int find(const WCHAR* pattern, int start = 0) const;
    int find(const char* pattern, int start = 0) const;
    int find(const str_t& pattern, int start = 0) const;
    int find(WCHAR ch, int start = 0) const;
    int find(char ch, int start = 0) const;
    int rfind(WCHAR ch) const;
    int rfind(char ch) const;
    // First "\r\n" at or after start, else the first "\n", else -1.
    int findLineBreak(int start = 0) const;

    bool find(const WCHAR* pattern, int start, int& index) const { return Found(find(pattern, start), index); }
    bool find(const char* pattern, int start, int& index) const { return Found(find(pattern, start), index); }
    bool find(const str_t& pattern, int start, int& index) const { return Found(find(pattern, start), index); }
    bool find(WCHAR ch, int start, int& index) const { return Found(find(ch, start), index); }
    bool find(char ch, int start, int& index) const { return Found(find(ch, start), index); }
    bool rfind(WCHAR ch, int& index) const { return Found(rfind(ch), index); }
    bool rfind(char ch, int& index) const { return Found(rfind(ch), index); }
    bool findLineBreak(int start, int& index) const { return Found(findLineBreak(start), index); }

    // Pieces. count -1 means to the end.
    str_t substr(int start, int count = -1) const;
    str_t left(int n) const { return substr(0, n); }
    str_t right(int n) const;
    // Leading run of characters that all occur in / none occur in the set.
    str_t spanIncluding(const WCHAR* set) const;
    str_t spanExcluding(const WCHAR* set) const;

    // Edits: each makes the text unique first and keeps the shareable mark.
    void toUpper();
    void toLower();
    void reverse();
    // Replaces every occurrence of a character; returns the count.
    int replace(WCHAR from, WCHAR to);
    int replace(char from, char to);
    // Replaces every occurrence of a text; returns the count.
    int Replace(const str_t& from, const str_t& to);

    str_t& append(WCHAR ch);
    str_t& append(const char* text);
    str_t& append(const WCHAR* text);
    str_t& append(const str_t& other);
    str_t& operator+=(WCHAR ch) { return append(ch); }
    str_t& operator+=(const char* text) { return append(text); }
    str_t& operator+=(const WCHAR* text) { return append(text); }
    str_t& operator+=(const str_t& other) { return append(other); }

    // White space as iswspace sees it.
    void trimLeft();
    void trimRight();
    void trim();

    // False when the separator does not occur; else the texts before and
    // after its first occurrence.
    bool split(const str_t& separator, str_t& leftOut, str_t& rightOut) const;
    bool split(WCHAR separator, str_t& leftOut, str_t& rightOut) const;

    // printf-style formatting with the platform's wide conventions (%s is a
    // wide text); the result is measured first, so any length is produced.
    void format(const WCHAR* fmt, ...);
    void formatV(const WCHAR* fmt, va_list args);
    // Narrow formatting; the result is converted to wide.
    void FormatA(const char* fmt, ...);
    void FormatAV(const char* fmt, va_list args);
    // Loads string resource `id` of `module` (the main module when null);
    // at most 1022 characters are kept; a missing or empty string empties
    // this one.
    void format(UINT id, HINSTANCE module = nullptr);

    // Writes the encoding name "UTF-16LE" and its terminator into a buffer of
    // `size` bytes; false (buffer untouched) when it does not fit.
    static bool Utf16LeName(char* buffer, std::size_t size);

private:
    static bool Found(int result, int& index) {
        if (result < 0) return false;
        index = result;
        return true;
    }
    StrRep* Rep() const;  // creates an empty representation when there is none
    void Release() noexcept;
    void MakeUnique();
    void Grow(UINT n);
    void AssignWide(const WCHAR* text, int count);
    void AssignNarrow(const char* text);
    void Changed() noexcept;

    mutable StrRep* m_rep = nullptr;
};

str_t operator+(const str_t& a, WCHAR b);
str_t operator+(const str_t& a, const char* b);
str_t operator+(const str_t& a, const WCHAR* b);
str_t operator+(const str_t& a, const str_t& b);
str_t operator+(WCHAR a, const str_t& b);
str_t operator+(const char* a, const str_t& b);
str_t operator+(const WCHAR* a, const str_t& b);

// The relational operators are Compare (case-sensitive) against 0.
inline bool operator==(const str_t& a, const str_t& b) { return a.Compare(b) == 0; }
inline bool operator==(const str_t& a, const WCHAR* b) { return a.Compare(b) == 0; }
inline bool operator==(const str_t& a, const char* b) { return a.Compare(b) == 0; }
inline std::weak_ordering operator<=>(const str_t& a, const str_t& b) { return a.Compare(b) <=> 0; }
inline std::weak_ordering operator<=>(const str_t& a, const WCHAR* b) { return a.Compare(b) <=> 0; }
inline std::weak_ordering operator<=>(const str_t& a, const char* b) { return a.Compare(b) <=> 0; }

}  // namespace decore
