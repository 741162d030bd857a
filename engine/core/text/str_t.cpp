/*
 * Implements a string whose wide text lives in a reference-counted representation, with narrow and
 * BSTR forms converted on demand and cached beside it. Copies share the representation while its
 * shareable flag is set; edits go through MakeUnique or build a new one with AssignWide. The
 * length is not stored but found from the terminator, so edits must leave the text terminated.
 * Edits in place also call Changed, or the caches would go on giving the old text. Between
 * GetBuffer and ReleaseBuffer the flag is cleared, which makes copies deep and has the caches
 * rebuilt on each request.
 */
#include "engine/core/text/str_t.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/win32/bstr.h"
#include "platform/win32/codepage.h"
#include "platform/win32/format.h"
#include "platform/win32/module.h"
#include "platform/win32/wcrt.h"

namespace decore {

namespace {

WCHAR* AllocWide(UINT count) { return new WCHAR[count]; }
void FreeWide(WCHAR* wide) { delete[] wide; }
char* AllocNarrow(UINT bytes) { return new char[bytes]; }
void FreeNarrow(char* narrow) { delete[] narrow; }
// Runs when the last reference goes. The buffers are freed through the representation's own
// allocator table, so they return to the functions that made them.
void DestroyRep(StrRep* rep) {
    rep->allocator->freeWide(rep->wide);
    rep->allocator->freeNarrow(rep->narrow);
    SysFreeString(rep->bstr);
    delete rep;
}

const StrAllocator kDefaultAllocator{AllocWide, FreeWide, AllocNarrow, FreeNarrow, DestroyRep};

// A fresh representation holding a copy of count units of text.
StrRep* NewRep(const WCHAR* text, UINT count) {
    // The unique_ptr deletes the bare representation if allocating its text throws.
    std::unique_ptr<StrRep> rep(new StrRep);
    rep->allocator = &kDefaultAllocator;
    rep->wide = rep->allocator->allocWide(count + 1);
    if (count) std::memcpy(rep->wide, text, count * sizeof(WCHAR));
    rep->wide[count] = 0;
    // Capacity leaves out the terminator: 5 units of text allocate 6 and record 5.
    rep->capacity = count;
    return rep.release();
}

void Unref(StrRep* rep) noexcept {
    // The previous count of 1 marks the last reference. Acquire-release order makes the writes of
    // other threads, done before they let go, visible to the one that destroys.
    if (rep && rep->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) rep->allocator->destroy(rep);
}

UINT WideLength(const WCHAR* text) { return text ? static_cast<UINT>(wcslen(text)) : 0; }

// Narrow text (thread ANSI code page) as wide units; empty for null/empty.
std::vector<WCHAR> FromNarrow(const char* text) {
    std::vector<WCHAR> out;
    if (!text || !*text) return out;
    const int bytes = static_cast<int>(std::strlen(text));
    // The first call measures and the second converts. The byte count leaves out the terminator,
    // so the returned units have none either, and callers must pass a count or add a zero.
    const int n = MultiByteToWideChar(CP_THREAD_ACP, 0, text, bytes, nullptr, 0);
    if (n <= 0) return out;
    out.resize(static_cast<std::size_t>(n));
    const int got = MultiByteToWideChar(CP_THREAD_ACP, 0, text, bytes, out.data(), n);
    out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return out;
}

// Occurrences of a non-empty pattern, left to right, not overlapping.
int CountOccurrences(const WCHAR* text, const WCHAR* pattern, std::size_t patternLength) {
    int count = 0;
    // The search resumes after the whole match, so "aa" occurs twice in "aaaa".
    for (const WCHAR* p = wcsstr(text, pattern); p; p = wcsstr(p + patternLength, pattern)) ++count;
    return count;
}

}  // namespace

const StrAllocator& DefaultStrAllocator() { return kDefaultAllocator; }

// ---- Representation ------------------------------------------------------

StrRep* str_t::Rep() const {
    // A null handle stands for the empty string until a buffer is really needed, so even a const
    // read such as w_str may allocate here.
    if (!m_rep) m_rep = NewRep(nullptr, 0);
    return m_rep;
}

void str_t::Release() noexcept {
    Unref(m_rep);
    m_rep = nullptr;
}

// The copy is made before the old reference is dropped, so a failed allocation changes nothing. It
// has room for just the current text; spare capacity and cached conversions stay with the old
// representation.
void str_t::MakeUnique() {
    if (!m_rep) {
        Rep();
        return;
    }
    if (m_rep->refs.load(std::memory_order_acquire) == 1) return;
    StrRep* copy = NewRep(m_rep->wide, WideLength(m_rep->wide));
    Unref(m_rep);
    m_rep = copy;
}

// Replaces the text buffer of the representation, so it must run on an unshared one, as Reserve
// ensures. For "abc" and n = 10 it allocates 11 units and sets zeros at 3 and 10, leaving those
// between unset.
void str_t::Grow(UINT n) {
    StrRep* rep = Rep();
    if (rep->capacity >= n && rep->wide) return;
    const UINT len = WideLength(rep->wide);
    WCHAR* wide = rep->allocator->allocWide(n + 1);
    if (len) std::memcpy(wide, rep->wide, len * sizeof(WCHAR));
    wide[len] = 0;
    wide[n] = 0;  // a GetBuffer writer may fill all n characters
    rep->allocator->freeWide(rep->wide);
    rep->wide = wide;
    rep->capacity = n;
    rep->shareable = 1;
    Changed();
}

// Marks the cached forms stale without freeing them; the next c_str or bstr call frees and
// rebuilds its own.
void str_t::Changed() noexcept {
    if (m_rep) m_rep->narrowValid = m_rep->bstrValid = 0;
}

void str_t::AssignWide(const WCHAR* text, int count) {
    // Built before the old one goes: text may live in it.
    StrRep* rep = NewRep(text, count > 0 ? static_cast<UINT>(count) : 0);
    Unref(m_rep);
    m_rep = rep;
}

void str_t::AssignNarrow(const char* text) {
    std::vector<WCHAR> wide = FromNarrow(text);
    // An empty conversion arrives as count 0, for which NewRep doesn't read the pointer.
    AssignWide(wide.data(), static_cast<int>(wide.size()));
}

// ---- Construction and assignment -------------------------------------------

str_t::str_t(const char* text) {
    if (text && *text) AssignNarrow(text);
}

str_t::str_t(const WCHAR* text) {
    if (text && *text) AssignWide(text, static_cast<int>(wcslen(text)));
}

str_t::str_t(const str_t& other) {
    StrRep* rep = other.m_rep;
    if (!rep) return;
    // The flag is off while a writable pointer is out. Sharing then would let the holder of that
    // pointer change this copy too, so the text is duplicated.
    if (rep->shareable) {
        rep->refs.fetch_add(1, std::memory_order_relaxed);
        m_rep = rep;
    } else {
        m_rep = NewRep(rep->wide, WideLength(rep->wide));
    }
}

str_t::~str_t() { Release(); }

str_t& str_t::operator=(const char* text) {
    // Null assigned to a null handle does nothing, so no empty representation is allocated.
    if (m_rep || text) AssignNarrow(text);
    return *this;
}

str_t& str_t::operator=(const WCHAR* text) {
    if (m_rep || text) AssignWide(text, static_cast<int>(WideLength(text)));
    return *this;
}

str_t& str_t::operator=(const str_t& other) {
    if (this == &other || m_rep == other.m_rep) return *this;
    if (!m_rep && other.empty()) return *this;
    // The old representation leaves with the temporary after the swap, and a throw while copying
    // leaves this string untouched.
    str_t copy(other);  // shares or copies, as the copy constructor does
    std::swap(m_rep, copy.m_rep);
    return *this;
}

str_t& str_t::operator=(str_t&& other) noexcept {
    if (this != &other) {
        Release();
        m_rep = other.m_rep;
        other.m_rep = nullptr;
    }
    return *this;
}

// ---- Access -------------------------------------------------------------------

int str_t::length() const noexcept { return m_rep ? static_cast<int>(WideLength(m_rep->wide)) : 0; }

const WCHAR* str_t::w_str() const { return Rep()->wide; }

// The result belongs to the representation, which strings sharing it have in common. It goes stale
// when the text changes and is freed at the next rebuild, so callers shouldn't keep it across
// edits.
const char* str_t::c_str() const {
    StrRep* rep = Rep();
    // While a writable buffer is out the text may have changed behind the cache.
    if (rep->narrowValid && rep->shareable && rep->narrow) return rep->narrow;
    const int len = static_cast<int>(WideLength(rep->wide));
    // Measured without the terminator, which is why one byte is added to the allocation and a zero
    // stored after the converted bytes.
    const int bytes = len ? WideCharToMultiByte(CP_THREAD_ACP, 0, rep->wide, len, nullptr, 0, nullptr, nullptr) : 0;
    rep->allocator->freeNarrow(rep->narrow);
    // Cleared before the allocation, so that a throw leaves no pointer to freed memory for
    // DestroyRep to free again.
    rep->narrow = nullptr;
    rep->narrowValid = 0;
    char* narrow = rep->allocator->allocNarrow(static_cast<UINT>(bytes > 0 ? bytes : 0) + 1);
    int got = bytes > 0 ? WideCharToMultiByte(CP_THREAD_ACP, 0, rep->wide, len, narrow, bytes, nullptr, nullptr) : 0;
    narrow[got > 0 ? got : 0] = 0;
    rep->narrow = narrow;
    rep->narrowValid = 1;
    return narrow;
}

// Cached like c_str, with the representation keeping ownership: the caller must not free the
// result.
BSTR str_t::bstr() const {
    StrRep* rep = Rep();
    if (rep->bstrValid && rep->shareable && rep->bstr) return rep->bstr;
    SysFreeString(rep->bstr);
    rep->bstr = nullptr;
    rep->bstrValid = 0;
    BSTR b = SysAllocStringLen(rep->wide, WideLength(rep->wide));
    if (!b) throw std::bad_alloc();
    rep->bstr = b;
    rep->bstrValid = 1;
    return b;
}

// Unlike bstr, this makes a separate string on each call, and the caller has to free it with
// SysFreeString.
BSTR str_t::AllocSysString() const {
    BSTR b = SysAllocStringLen(w_str(), static_cast<UINT>(length()));
    if (!b) throw std::bad_alloc();
    return b;
}

// Gives a private buffer for direct writes, with room for the recorded capacity, so Reserve has to
// come first when more than the current text will be written.
WCHAR* str_t::GetBuffer() {
    MakeUnique();
    m_rep->shareable = 0;
    Changed();
    return m_rep->wide;
}

// No length is passed: the text ends at the first zero unit the writer left. Copies may share
// again from here on.
void str_t::ReleaseBuffer() {
    MakeUnique();
    m_rep->shareable = 1;
    Changed();
}

char str_t::c_at(int index) const {
    WCHAR ch = at(index);
    if (ch == 0) return 0;
    // One wide unit may convert to several bytes; the array takes them all, though just the first
    // is returned.
    char out[8] = {};
    int n = WideCharToMultiByte(CP_THREAD_ACP, 0, &ch, 1, out, static_cast<int>(sizeof out), nullptr, nullptr);
    return n > 0 ? out[0] : 0;
}

void str_t::Reserve(int n) {
    // A text of its own with room for n characters has nothing to do.
    if (n <= 0 || (m_rep && m_rep->wide && m_rep->capacity >= static_cast<UINT>(n) &&
                   m_rep->refs.load(std::memory_order_acquire) == 1))
        return;
    // Enough text already means enough room: if it is shared, the copy that a later MakeUnique
    // takes is as large as the text. A shared text of 3 with n = 10 is copied and then grown to
    // 10.
    if (length() >= n) return;
    MakeUnique();
    Grow(static_cast<UINT>(n));
}

void str_t::Empty() {
    if (!m_rep) return;
    // A sole owner keeps its buffer for reuse; otherwise the reference is dropped and the others
    // keep their text.
    if (m_rep->refs.load(std::memory_order_acquire) == 1) {
        if (m_rep->wide) m_rep->wide[0] = 0;
        Changed();
    } else {
        Release();
    }
}

// ---- Comparison ---------------------------------------------------------------

int str_t::Compare(const WCHAR* other, bool caseSensitive) const {
    // Null and empty count as the same text, equal to an empty string and lower than any other.
    if (!other || !*other) return empty() ? 0 : 1;
    if (empty()) return -1;
    return caseSensitive ? wcscmp(m_rep->wide, other) : _wcsicmp(m_rep->wide, other);
}

int str_t::Compare(const char* other, bool caseSensitive) const {
    if (!other || !*other) return empty() ? 0 : 1;
    std::vector<WCHAR> wide = FromNarrow(other);
    // FromNarrow returns no terminator, and the wide comparison needs one.
    wide.push_back(0);
    return Compare(wide.data(), caseSensitive);
}

int str_t::Compare(const str_t& other, bool caseSensitive) const {
    if (other.empty()) return empty() ? 0 : 1;
    return Compare(other.m_rep->wide, caseSensitive);
}

// ---- Search -------------------------------------------------------------------

int str_t::find(const WCHAR* pattern, int start) const {
    const int len = length();
    // A start equal to the length is let through and finds nothing, as the search then begins at
    // the terminator.
    if (!pattern || !*pattern || len == 0 || start > len) return -1;
    if (start < 0) start = 0;
    const WCHAR* p = wcsstr(m_rep->wide + start, pattern);
    return p ? static_cast<int>(p - m_rep->wide) : -1;
}

int str_t::find(const char* pattern, int start) const {
    if (!pattern || !*pattern) return -1;
    return find(str_t(pattern), start);
}

int str_t::find(const str_t& pattern, int start) const {
    if (pattern.empty()) return -1;
    return find(pattern.m_rep->wide, start);
}

int str_t::find(WCHAR ch, int start) const {
    const int len = length();
    if (ch == 0 || len == 0 || start > len) return -1;
    if (start < 0) start = 0;
    const WCHAR* p = wcschr(m_rep->wide + start, ch);
    return p ? static_cast<int>(p - m_rep->wide) : -1;
}

int str_t::find(char ch, int start) const {
    const char text[2] = {ch, 0};
    // The character is widened through the thread code page; a zero or one that doesn't convert
    // alone gives an empty string and so no match.
    str_t wide(text);
    return wide.empty() ? -1 : find(wide.at(0), start);
}

int str_t::rfind(WCHAR ch) const {
    if (ch == 0 || empty()) return -1;
    const WCHAR* p = wcsrchr(m_rep->wide, ch);
    return p ? static_cast<int>(p - m_rep->wide) : -1;
}

int str_t::rfind(char ch) const {
    const char text[2] = {ch, 0};
    str_t wide(text);
    return wide.empty() ? -1 : rfind(wide.at(0));
}

int str_t::findLineBreak(int start) const {
    // The two-character break is tried first, so "a\r\nb" gives 1, the position of the carriage
    // return, and not 2.
    const int crlf = find(u"\r\n", start);
    return crlf >= 0 ? crlf : find(u'\n', start);
}

// ---- Pieces ---------------------------------------------------------------------

str_t str_t::substr(int start, int count) const {
    const int len = length();
    if (start < 0) start = 0;
    if (start == 0 && (count < 0 || count >= len)) return *this;
    if (start >= len) return str_t();
    const int rest = len - start;
    if (count < 0 || count > rest) count = rest;
    str_t out;
    if (count > 0) out.AssignWide(m_rep->wide + start, count);
    return out;
}

str_t str_t::right(int n) const {
    const int len = length();
    if (n >= len) return *this;
    if (n <= 0) return str_t();
    // Both special cases are out of the way, so the start is positive: 2 characters of "hello"
    // begin at 3.
    return substr(len - n, n);
}

str_t str_t::spanIncluding(const WCHAR* set) const {
    if (!set || empty()) return str_t();
    // wcsspn counts the leading units found in set: for "aab1" and the set "ab" it gives 3, and
    // the result is "aab".
    return left(static_cast<int>(wcsspn(m_rep->wide, set)));
}

str_t str_t::spanExcluding(const WCHAR* set) const {
    if (empty()) return str_t();
    // With nothing to exclude the span is the whole text, the opposite of spanIncluding, where a
    // null set gives an empty one.
    if (!set || !*set) return *this;
    return left(static_cast<int>(wcscspn(m_rep->wide, set)));
}

// ---- Edits ----------------------------------------------------------------------

void str_t::toUpper() {
    if (empty()) return;
    MakeUnique();
    // The mapping works in place unit by unit, so the length stays the same and no room has to be
    // made.
    _wcsupr(m_rep->wide);
    Changed();
}

void str_t::toLower() {
    if (empty()) return;
    MakeUnique();
    _wcslwr(m_rep->wide);
    Changed();
}

void str_t::reverse() {
    if (length() < 2) return;
    MakeUnique();
    _wcsrev(m_rep->wide);
    Changed();
}

int str_t::replace(WCHAR from, WCHAR to) {
    // Looking for a match first spares a shared text from being copied when nothing would change.
    if (from == to || from == 0 || find(from) < 0) return 0;
    MakeUnique();
    int count = 0;
    for (WCHAR* p = m_rep->wide; *p; ++p)
        if (*p == from) {
            *p = to;
            ++count;
        }
    Changed();
    return count;
}

int str_t::replace(char from, char to) {
    const char a[2] = {from, 0};
    const char b[2] = {to, 0};
    str_t wa(a), wb(b);
    if (wa.empty()) return 0;
    return replace(wa.at(0), wb.empty() ? WCHAR(0) : wb.at(0));
}

int str_t::Replace(const str_t& fromArg, const str_t& toArg) {
    // Own copies: either argument may be this string.
    const str_t from(fromArg);
    const str_t to(toArg);
    if (from.empty() || from.Compare(to) == 0 || empty()) return 0;
    const WCHAR* pattern = from.w_str();
    const std::size_t fromLength = static_cast<std::size_t>(from.length());
    const std::size_t toLength = static_cast<std::size_t>(to.length());
    const int count = CountOccurrences(m_rep->wide, pattern, fromLength);
    if (count == 0) return 0;

    // AssignWide below installs a new representation, so the flag is saved here and put back, to
    // keep the state a GetBuffer call may have set.
    const BYTE shareable = m_rep->shareable;
    if (fromLength == toLength) {
        MakeUnique();
        // Equal lengths allow overwriting in place. The search resumes after the inserted text, so
        // a replacement that contains the pattern isn't replaced again.
        for (WCHAR* p = wcsstr(m_rep->wide, pattern); p; p = wcsstr(p + toLength, pattern))
            std::memcpy(p, to.w_str(), toLength * sizeof(WCHAR));
        Changed();
        return count;
    }
    const std::size_t len = static_cast<std::size_t>(length());
    std::vector<WCHAR> text;
    // Removed text is subtracted before the new text is added, which keeps the unsigned value from
    // going below zero: "a-b" with "-" turned into "--" gives 3 - 1 + 2 = 4.
    text.reserve(len - count * fromLength + count * toLength);
    const WCHAR* src = m_rep->wide;
    // src marks the end of the last match, and each round copies the text between matches followed
    // by the replacement.
    for (const WCHAR* p = wcsstr(src, pattern); p; p = wcsstr(src, pattern)) {
        text.insert(text.end(), src, p);
        text.insert(text.end(), to.w_str(), to.w_str() + toLength);
        src = p + fromLength;
    }
    text.insert(text.end(), src, static_cast<const WCHAR*>(m_rep->wide) + len);
    AssignWide(text.data(), static_cast<int>(text.size()));
    m_rep->shareable = shareable;
    return count;
}

str_t& str_t::append(const WCHAR* text) {
    const UINT n = WideLength(text);
    if (n == 0) return *this;
    // Saved because MakeUnique may swap in another representation with its own flag.
    const BYTE shareable = m_rep ? m_rep->shareable : 1;
    MakeUnique();  // text stays valid: a shared old representation lives on elsewhere
    StrRep* rep = m_rep;
    const UINT len = WideLength(rep->wide);
    const UINT need = len + n;
    // The sum is unsigned, so an overflow shows up as a total below one of its parts.
    if (need < len) throw std::bad_alloc();
    if (rep->capacity < need || !rep->wide) {
        // Doubling keeps repeated appends linear.
        UINT cap = rep->capacity > need / 2 ? rep->capacity * 2 : need;
        // Applies when the doubling wrapped around. Otherwise, with capacity 8 and 9 needed the
        // result is 16, and with capacity 2 it is exactly 9.
        if (cap < need) cap = need;
        WCHAR* wide = rep->allocator->allocWide(cap + 1);
        if (len) std::memcpy(wide, rep->wide, len * sizeof(WCHAR));
        std::memcpy(wide + len, text, n * sizeof(WCHAR));  // text may be the old buffer
        wide[need] = 0;
        wide[cap] = 0;  // as in Grow
        // Freed last, because text may still have pointed into it during the copies above.
        rep->allocator->freeWide(rep->wide);
        rep->wide = wide;
        rep->capacity = cap;
    } else {
        std::memmove(rep->wide + len, text, n * sizeof(WCHAR));
        rep->wide[need] = 0;
    }
    rep->shareable = shareable;
    Changed();
    return *this;
}

str_t& str_t::append(WCHAR ch) {
    const WCHAR text[2] = {ch, 0};
    return append(text);
}

str_t& str_t::append(const char* text) {
    if (!text || !*text) return *this;
    return append(str_t(text));
}

str_t& str_t::append(const str_t& other) {
    if (other.empty()) return *this;
    if (&other == this || other.m_rep == m_rep) {
        // This second reference, or a deep copy if sharing is off, keeps the source alive while
        // the append replaces or frees this string's buffer.
        const str_t keep(other);  // the text must outlive the edit
        return append(keep.w_str());
    }
    return append(other.m_rep->wide);
}

void str_t::trimLeft() {
    if (empty()) return;
    const WCHAR* w = m_rep->wide;
    std::size_t skip = 0;
    while (w[skip] && iswspace(w[skip])) ++skip;
    if (skip == 0) return;
    const std::size_t len = WideLength(w);
    MakeUnique();
    // The extra unit carries the terminator along: "  ab" moves 3 units. The skip was counted
    // before MakeUnique and stays right, as the copy has the same text.
    std::memmove(m_rep->wide, m_rep->wide + skip, (len - skip + 1) * sizeof(WCHAR));
    Changed();
}

void str_t::trimRight() {
    if (empty()) return;
    const WCHAR* w = m_rep->wide;
    std::size_t len = WideLength(w);
    std::size_t end = len;
    while (end > 0 && iswspace(w[end - 1])) --end;
    if (end == len) return;
    MakeUnique();
    // Ending the text earlier is enough, as the length is read from the terminator; the buffer
    // keeps its capacity.
    m_rep->wide[end] = 0;
    Changed();
}

void str_t::trim() {
    // The right end goes first, so trimLeft has fewer units to move.
    trimRight();
    trimLeft();
}

bool str_t::split(const str_t& separator, str_t& leftOut, str_t& rightOut) const {
    const int pos = find(separator);
    if (pos < 0) return false;
    // Both parts are complete before either output is assigned, since an output may be this string
    // or the separator. "key=value" split at "=" gives "key" and "value"; without a match the
    // outputs stay untouched.
    str_t l = substr(0, pos);
    str_t r = substr(pos + separator.length());
    leftOut = std::move(l);
    rightOut = std::move(r);
    return true;
}

bool str_t::split(WCHAR separator, str_t& leftOut, str_t& rightOut) const {
    const WCHAR text[2] = {separator, 0};
    return split(str_t(text), leftOut, rightOut);
}

// ---- Formatting -------------------------------------------------------------------

void str_t::formatV(const WCHAR* fmt, va_list args) {
    int n = -1;
    if (fmt) {
        va_list measure;
        va_copy(measure, args);
        // The first pass just measures, on its own copy of the arguments, since a pass uses up its
        // list.
        n = _vscwprintf(fmt, measure);
        va_end(measure);
    }
    // Covers a null format, a failed measurement and an empty result, which all leave the string
    // empty.
    if (n <= 0) {
        *this = static_cast<const WCHAR*>(nullptr);
        return;
    }
    std::vector<WCHAR> buffer(static_cast<std::size_t>(n) + 1);
    va_list print;
    va_copy(print, args);
    const int got = _vsnwprintf(buffer.data(), buffer.size(), fmt, print);
    va_end(print);
    // The text is replaced after printing is done, so an argument may point into this string's own
    // text.
    AssignWide(buffer.data(), got > 0 ? got : 0);
}

void str_t::format(const WCHAR* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    formatV(fmt, args);
    va_end(args);
}

void str_t::FormatAV(const char* fmt, va_list args) {
    int n = -1;
    if (fmt) {
        va_list measure;
        va_copy(measure, args);
        n = _vscprintf(fmt, measure);
        va_end(measure);
    }
    if (n <= 0) {
        *this = static_cast<const WCHAR*>(nullptr);
        return;
    }
    std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
    va_list print;
    va_copy(print, args);
    const int got = _vsnprintf(buffer.data(), buffer.size(), fmt, print);
    va_end(print);
    // The conversion below reads up to a terminator, so one is stored even when printing failed
    // and nothing usable was written.
    buffer[got > 0 ? static_cast<std::size_t>(got) : 0] = 0;
    AssignNarrow(buffer.data());
}

void str_t::FormatA(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FormatAV(fmt, args);
    va_end(args);
}

void str_t::format(UINT id, HINSTANCE module) {
    // 1023 units asked for, terminator included: at most 1022 characters.
    WCHAR buffer[1024];
    // Without a module the string is looked up in the program that started the process.
    if (!module) module = GetModuleHandleW(nullptr);
    const int n = module ? LoadStringW(module, id, buffer, 1023) : 0;
    if (n <= 0) {
        // A string that can't be loaded empties the text instead of leaving the old one.
        Empty();
        return;
    }
    AssignWide(buffer, n);
}

bool str_t::Utf16LeName(char* buffer, std::size_t size) {
    static constexpr char kName[] = "UTF-16LE";
    // sizeof counts the terminator, so the buffer needs 9 bytes, and 8 are refused without
    // writing.
    if (!buffer || size < sizeof kName) return false;
    std::memcpy(buffer, kName, sizeof kName);
    return true;
}

// ---- Concatenation -------------------------------------------------------------

str_t operator+(const str_t& a, WCHAR b) { return str_t(a).append(b); }
// The temporary shares a's text until append gives it its own, so a is unchanged. append returns a
// reference, so the result is copy constructed and normally takes a share of the temporary's
// representation.
str_t operator+(const str_t& a, const char* b) { return str_t(a).append(b); }
str_t operator+(const str_t& a, const WCHAR* b) { return str_t(a).append(b); }
str_t operator+(const str_t& a, const str_t& b) { return str_t(a).append(b); }
str_t operator+(WCHAR a, const str_t& b) {
    const WCHAR text[2] = {a, 0};
    return str_t(text).append(b);
}
// A null or empty a makes an empty temporary, so the result is then just b's text.
str_t operator+(const char* a, const str_t& b) { return str_t(a).append(b); }
str_t operator+(const WCHAR* a, const str_t& b) { return str_t(a).append(b); }

}  // namespace decore
