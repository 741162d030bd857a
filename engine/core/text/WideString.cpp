/*
 * Implements a reference-counted, copy-on-write UTF-16 string and the free helpers that step
 * through text by surrogate pairs. Reads use the shared header directly; an edit first obtains a
 * header with a single reference, through MakeUnique, ReallocBuffer or AssignUnits, and then
 * changes the units. Stored lengths and offsets are code units, and UnitOfChar turns a character
 * index into such an offset. New headers come from NewHeader with a size from GrowthCapacity, and
 * DropHeader frees them with the last reference. Formatting estimates the length, prints, and
 * repeats with more room when the result may have been cut.
 */
#include "engine/core/text/WideString.h"

#include "engine/core/text/CaseCompare.h"
#include "engine/core/text/Numbers.h"
#include "platform/mfc/exceptions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

const WCHAR kEmpty[1] = {0};

bool IsHigh(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Largest capacity the header can describe; above it allocation fails.
constexpr long long kMaxCapacity = 2147483646LL;

// Turns a text length into a buffer size that includes the terminator: 5 units give 2 * (5 + 1) =
// 12, and 0 gives 2. The arithmetic is in long long so that doubling a large n can't overflow.
// From n = 1073741823 on, where the doubled size would pass the limit, n + 1 is taken instead.
ULONG GrowthCapacity(long long n) {
    long long cap = 2 * (n + 1);
    if (cap >= 0x7FFFFFFFLL) cap = n + 1;
    if (n < 0 || cap > kMaxCapacity) AfxThrowMemoryException();
    return static_cast<ULONG>(cap);
}

// Gives a header with one reference and an empty text; the units after the first are left unset.
// If the text can't be allocated the header is deleted, and the bad_alloc leaves as the class
// library's memory exception, so callers meet one kind of failure.
CWideStringData* NewHeader(ULONG capacity) {
    try {
        auto* h = new CWideStringData;
        try {
            h->chars = new WCHAR[capacity];
        } catch (...) {
            delete h;
            throw;
        }
        h->chars[0] = 0;
        h->length = 0;
        h->capacity = capacity;
        h->refs.store(1);
        return h;
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
}

void DropHeader(CWideStringData* h) noexcept {
    // fetch_sub returns the count before the subtraction, so 1 means this handle was the last one.
    if (h && h->refs.fetch_sub(1) == 1) {
        delete[] h->chars;
        delete h;
    }
}

// Unit offset of character index i, or -1 when the text has fewer characters.
LONG UnitOfChar(const WCHAR* s, LONG len, int i) {
    // Walks from the start because pairs make the offset depend on all the text before it: in a,
    // pair, b (4 units) character 2 is at unit 3. An index equal to the number of characters also
    // gives -1. Callers reject or clamp a negative i first, since the loop wouldn't run and offset
    // 0 would result.
    LONG u = 0;
    for (int c = 0; c < i; ++c) {
        if (u >= len) return -1;
        u += (u + 1 < len && IsHigh(s[u]) && IsLow(s[u + 1])) ? 2 : 1;
    }
    return u < len ? u : -1;
}

// Bounded by len instead of relying on the terminator as Utf16CharLength does, so a high surrogate
// in the last unit counts as one unit and nothing after it is read.
int CharLenAt(const WCHAR* s, LONG len, LONG u) { return (u + 1 < len && IsHigh(s[u]) && IsLow(s[u + 1])) ? 2 : 1; }

// Tests against the whole capacity, not the current length, so a pointer to the terminator or to
// the spare units counts as well.
bool Overlaps(const WCHAR* p, const CWideStringData* h) {
    return h && p >= h->chars && p < h->chars + h->capacity;
}

// Length estimate of a format, consuming the arguments as printing does.
long long EstimateFormat(const WCHAR* f, va_list* args) {
    long long total = 0;
    while (*f) {
        if (*f != u'%') {
            const int n = Utf16CharLength(f);
            total += n;
            f += n;
            continue;
        }
        ++f;
        if (*f == u'%') {
            ++total;
            ++f;
            continue;
        }
        WideFormatSpec spec;
        ScanWideFormatSpec(f, args, spec);
        long long item = 2LL * spec.hashes;
        // No width counts as 0; a negative '*' width by its size.
        const long long width = spec.width < 0 ? (spec.starWidth ? -static_cast<long long>(spec.width) : 0) : spec.width;
        const int precision = spec.precision;
        const bool i64 = spec.i64, narrow = spec.narrow, wide = spec.wide;
        const WCHAR conv = spec.conv;
        // Without a conversion character there is no telling which argument type comes next, so
        // the estimate ends here.
        if (conv == 0) break;
        // Width and precision are added rather than compared, which gives an upper bound for
        // numbers: "%8.3d" makes 11, and the floor of 32 below then covers it.
        const long long wp = width + std::max(precision, 0);
        switch (conv) {
        case u'c':
        case u'C':
            (void)va_arg(*args, int);
            item = std::max<long long>(2, width);
            break;
        case u's':
        case u'S': {
            // With neither size flag set, s takes wide text and S takes narrow text. The choice
            // decides the pointer type read from the list and how its length is measured.
            const bool isWide = wide || (conv == u's' && !narrow);
            long long len;
            if (isWide) {
                const WCHAR* s = va_arg(*args, const WCHAR*);
                len = s ? static_cast<long long>(WideStrLen(s)) : 6;
            } else {
                const char* s = va_arg(*args, const char*);
                len = s ? static_cast<long long>(std::strlen(s)) : 6;
            }
            // Precision cuts the text and width then pads it, in that order: "abc" with width 10
            // and precision 2 goes from 3 to 2 and then to 10.
            len = std::max<long long>(len, 1);
            if (precision >= 0) len = std::min<long long>(len, precision);
            item += std::max<long long>(len, width);
            break;
        }
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o':
            // The argument has to be taken with its real size, or the va_arg calls after it would
            // read from the wrong place.
            if (i64)
                (void)va_arg(*args, long long);
            else
                (void)va_arg(*args, int);
            item += std::max<long long>(32, wp);
            break;
        case u'e':
        case u'E':
        case u'g':
        case u'G':
            (void)va_arg(*args, double);
            item += std::max<long long>(128, wp);
            break;
        case u'f': {
            const double x = va_arg(*args, double);
            // Measured by printing for real, with six more fraction digits
            // than asked for (and at least the default of 6); the locale's
            // formatter gives at most 999 of them.
            const int prec = std::min(std::max(precision, 6), 999) + 6;
            // With no buffer snprintf just returns the length. 3.5 without a precision is measured
            // with 12 decimals and gives 14, while 1e300 needs over 300 digits before the point,
            // which a fixed floor like those above would miss.
            const int n = std::snprintf(nullptr, 0, "%.*f", prec, x);
            item += std::max<long long>(std::max(n, 0), width);
            break;
        }
        case u'p':
            (void)va_arg(*args, void*);
            item += std::max<long long>(32, wp);
            break;
        // The pointer must still be taken from the list, although this conversion adds no length
        // of its own.
        case u'n':
            (void)va_arg(*args, void*);
            break;
        default:
            break;
        }
        total += item;
    }
    return total;
}

}  // namespace

// text[1] is read only after text[0] proved to be a high surrogate, hence not the terminator, so
// the test stays within a terminated text. An unpaired surrogate counts as one unit.
int Utf16CharLength(const WCHAR* text) { return (IsHigh(text[0]) && IsLow(text[1])) ? 2 : 1; }

const WCHAR* Utf16NextChar(const WCHAR* text) { return *text ? text + Utf16CharLength(text) : text; }

int Utf16CountChars(const WCHAR* text) {
    if (!text) return 0;
    int n = 0;
    while (*text) {
        text += Utf16CharLength(text);
        ++n;
    }
    return n;
}

size_t WideStrLen(const WCHAR* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

const WCHAR* WideStrChr(const WCHAR* text, WCHAR ch) {
    // A pair is stepped over whole, so ch isn't found in either half of it; an unpaired surrogate
    // is a single unit and can match.
    for (; *text; text += Utf16CharLength(text))
        if (Utf16CharLength(text) == 1 && *text == ch) return text;
    return nullptr;
}

const WCHAR* WideStrRChr(const WCHAR* text, WCHAR ch) {
    const WCHAR* last = nullptr;
    // Runs forward and remembers the latest match, so characters are paired up exactly as in
    // WideStrChr.
    for (; *text; text += Utf16CharLength(text))
        if (Utf16CharLength(text) == 1 && *text == ch) last = text;
    return last;
}

// Copies up to and including the terminator without a bound: destination needs room for
// WideStrLen(source) + 1 units.
WCHAR* WideStrCopy(WCHAR* destination, const WCHAR* source) {
    WCHAR* d = destination;
    while ((*d++ = *source++) != 0) {
    }
    return destination;
}

// ---- Construction and release ----------------------------------------------

CWideString::CWideString(const CWideString& other) {
    if (other.data_) {
        other.data_->refs.fetch_add(1);
        data_ = other.data_;
    } else {
        AllocBuffer(0);
    }
}

CWideString::CWideString(const WCHAR* text) { AssignText(text); }

CWideString::CWideString(const WCHAR* text, int n) { AssignTextN(text, n); }

CWideString::CWideString(WCHAR ch, int n) {
    if (n <= 0) return;
    // The capacity is at least n + 1, so the terminator that SetLengthUnits stores at index n
    // fits.
    AllocBuffer(n);
    std::fill(data_->chars, data_->chars + n, ch);
    SetLengthUnits(n);
}

CWideString::~CWideString() { Release(); }

void CWideString::Release() noexcept {
    DropHeader(data_);
    data_ = nullptr;
}

CWideString& CWideString::operator=(const CWideString& other) {
    // Comparing the headers also covers two null handles and strings that already share, so below
    // this line the two headers differ.
    if (this == &other || data_ == other.data_) return *this;
    if (!other.data_) {
        // Releasing first leaves a null handle, which is a valid empty string, should the
        // allocation throw.
        Release();
        AllocBuffer(0);
        return *this;
    }
    other.data_->refs.fetch_add(1);
    Release();
    data_ = other.data_;
    return *this;
}

CWideString& CWideString::operator=(CWideString&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = other.data_;
        // The source becomes a null handle, so the reference moves over and the count needn't
        // change.
        other.data_ = nullptr;
    }
    return *this;
}

// The new header is made before the old one is released, so a throw leaves the string as it was.
void CWideString::AllocBuffer(int n) {
    CWideStringData* h = NewHeader(GrowthCapacity(n));
    Release();
    data_ = h;
}

// Serves both to grow and to unshare, since the result is a fresh header with one reference. A
// request below the current length is raised to it, so text is never cut: 10 units of text with n
// = 3 give a capacity of 22.
void CWideString::ReallocBuffer(int n) {
    const LONG keep = UnitLength();
    CWideStringData* h = NewHeader(GrowthCapacity(std::max<long long>(n, keep)));
    if (keep > 0) std::memcpy(h->chars, data_->chars, static_cast<size_t>(keep) * sizeof(WCHAR));
    h->chars[keep] = 0;
    h->length = keep;
    Release();
    data_ = h;
}

// Makes the header safe to write by copying it when it is shared, and gives a null handle a buffer
// of its own. On failure the string keeps its old, possibly shared header, so callers must test
// the result before writing: some then give up quietly, others throw.
bool CWideString::MakeUnique() {
    if (data_ && data_->refs.load() == 1) return true;
    try {
        ReallocBuffer(UnitLength());
        return true;
    } catch (CException* e) {
        // Class library exceptions are thrown by pointer, and the catcher that doesn't pass one on
        // has to release it through Delete.
        e->Delete();
        return false;
    }
}

// Needs an unshared header and n below the capacity; neither is checked here. Setting the length
// and the terminator in one place keeps them in step.
void CWideString::SetLengthUnits(LONG n) {
    data_->length = n;
    data_->chars[n] = 0;
}

void CWideString::AssignUnits(const WCHAR* text, LONG n) {
    // One unit is kept for the terminator, so a capacity of 12 holds 11 units in place, and 12
    // units lead to a new buffer of 26.
    if (!data_ || data_->refs.load() > 1 || data_->capacity <= static_cast<ULONG>(n)) {
        CWideStringData* h = NewHeader(GrowthCapacity(n));
        if (n > 0) std::memcpy(h->chars, text, static_cast<size_t>(n) * sizeof(WCHAR));
        h->chars[n] = 0;
        h->length = n;
        // Released after the copy, because text may point into the buffer that goes away here.
        Release();
        data_ = h;
        return;
    }
    // memmove, since text may overlap the part of the buffer being written.
    if (n > 0) std::memmove(data_->chars, text, static_cast<size_t>(n) * sizeof(WCHAR));
    SetLengthUnits(n);
}

CWideString& CWideString::AssignText(const WCHAR* text) {
    if (!text) text = kEmpty;
    AssignUnits(text, static_cast<LONG>(WideStrLen(text)));
    return *this;
}

// n counts characters, so the loop first finds how many units they span: 2 characters of a, pair,
// b are 3 units. A null text is treated as empty and therefore throws when n is positive.
CWideString& CWideString::AssignTextN(const WCHAR* text, int n) {
    if (!text) text = kEmpty;
    if (n <= 0) return AssignText(kEmpty);
    LONG units = 0;
    for (int c = 0; c < n; ++c) {
        if (!text[units]) AfxThrowMemoryException();
        units += Utf16CharLength(text + units);
    }
    AssignUnits(text, units);
    return *this;
}

CWideString& CWideString::AssignChar(WCHAR ch) {
    const WCHAR t[2] = {ch, 0};
    // A zero character gives the empty text, not a text of one zero unit.
    AssignUnits(t, ch ? 1 : 0);
    return *this;
}

void CWideString::Empty() { AssignText(kEmpty); }

// ---- Access ---------------------------------------------------------------------

LPCWSTR CWideString::GetString() const { return data_ ? data_->chars : kEmpty; }

// Walks the text on each call and stops at the first zero unit, so the result can be lower than
// the stored unit length.
int CWideString::GetLength() const { return data_ ? Utf16CountChars(data_->chars) : 0; }

WCHAR CWideString::GetAt(int i) const {
    if (IsEmpty() || i < 0) return 0;
    const LONG u = UnitOfChar(data_->chars, data_->length, i);
    return u < 0 ? 0 : data_->chars[u];
}

void CWideString::SetAt(int i, WCHAR ch) {
    if (IsEmpty() || i < 0) return;
    const LONG u = UnitOfChar(data_->chars, data_->length, i);
    // The offset stays valid across MakeUnique, because the copy holds the same units in the same
    // places.
    if (u < 0 || !MakeUnique()) return;
    data_->chars[u] = ch;
}

// Hands out a writable pointer, so a shared header is replaced here even when it has the room. The
// caller reports how much it wrote through ReleaseBuffer.
WCHAR* CWideString::GetBuffer(int n) {
    if (n < 0) return nullptr;
    if (!data_ || data_->length == 0 || static_cast<ULONG>(n) >= data_->capacity || data_->refs.load() > 1)
        ReallocBuffer(n);
    return data_->chars;
}

// The length is set before the caller has written anything; units beyond the old text hold no
// defined value until it does.
WCHAR* CWideString::GetBufferSetLength(int n) {
    WCHAR* p = GetBuffer(n);
    if (p) SetLengthUnits(n);
    return p;
}

void CWideString::ReleaseBuffer(int n) {
    if (!data_) return;
    // One unit stays free for the terminator, so with a capacity of 12 a call with n = 50 ends up
    // as 11, and measuring stops there even if no zero was written.
    const LONG limit = static_cast<LONG>(data_->capacity) - 1;
    LONG len = n;
    if (n < 0) {
        len = 0;
        while (len < limit && data_->chars[len]) ++len;
    }
    SetLengthUnits(std::min(len, limit));
}

// ---- Search -----------------------------------------------------------------------

int CWideString::FindChar(WCHAR ch, int start) const {
    if (IsEmpty() || start < 0) return -1;
    const WCHAR* s = data_->chars;
    const LONG len = data_->length;
    LONG u = UnitOfChar(s, len, start);
    if (u < 0) return -1;
    // i counts characters while u counts units; both must advance together for the returned index
    // to be right. For b in a, pair, b the result is 2, though it lies at unit 3.
    for (int i = start; u < len; ++i) {
        const int w = CharLenAt(s, len, u);
        if (w == 1 && s[u] == ch) return i;
        u += w;
    }
    return -1;
}

int CWideString::Find(const WCHAR* text, int start) const {
    if (IsEmpty() || !text || !*text || start < 0) return -1;
    const LONG tlen = static_cast<LONG>(WideStrLen(text));
    const WCHAR* s = data_->chars;
    const LONG len = data_->length;
    const int count = Utf16CountChars(s);
    if (count < tlen || start >= count) return -1;
    LONG u = UnitOfChar(s, len, start);
    for (int i = start; u >= 0 && u < len && count - i >= tlen; ++i) {
        if (u + tlen <= len && std::memcmp(s + u, text, static_cast<size_t>(tlen) * sizeof(WCHAR)) == 0)
            return i;
        // Moving by whole characters keeps a match from starting at the low half of a pair.
        u += CharLenAt(s, len, u);
    }
    return -1;
}

int CWideString::ReverseFind(WCHAR ch) const {
    if (IsEmpty()) return -1;
    const WCHAR* s = data_->chars;
    int found = -1;
    int i = 0;
    // The scan runs from the front because the index to return is a count of characters from
    // there.
    for (LONG u = 0; u < data_->length; ++i) {
        const int w = CharLenAt(s, data_->length, u);
        if (w == 1 && s[u] == ch) found = i;
        u += w;
    }
    return found;
}

// Gives the position of the first character of this string that occurs in set; the order inside
// set doesn't matter, and a pair is never looked up.
int CWideString::FindOneOf(const WCHAR* set) const {
    if (IsEmpty() || !set) return -1;
    const WCHAR* s = data_->chars;
    int i = 0;
    for (LONG u = 0; u < data_->length; ++i) {
        const int w = CharLenAt(s, data_->length, u);
        if (w == 1 && s[u] != 0 && WideStrChr(set, s[u])) return i;
        u += w;
    }
    return -1;
}

// ---- Comparison --------------------------------------------------------------------

int CWideString::Compare(const WCHAR* text) const {
    if (!text) text = kEmpty;
    if (IsEmpty()) return *text ? -1 : 0;
    const WCHAR* a = data_->chars;
    // Stops at the first difference or at the end of both. A terminator is lower than any other
    // unit, so "ab" against "abc" gives -1.
    while (*a && *a == *text) {
        ++a;
        ++text;
    }
    return *a == *text ? 0 : (*a < *text ? -1 : 1);
}

int CWideString::CompareNoCase(const WCHAR* text) const {
    if (!text) text = kEmpty;
    if (IsEmpty()) return *text ? -1 : 0;
    return WideStrCompareNoCase(data_->chars, text);
}

bool operator==(const CWideString& a, const CWideString& b) { return &a == &b || a.Compare(b.GetString()) == 0; }
bool operator==(const CWideString& a, const WCHAR* b) { return a.Compare(b) == 0; }
bool operator==(const WCHAR* a, const CWideString& b) { return b.Compare(a) == 0; }

// ---- Sub-strings -------------------------------------------------------------------

namespace {
// At most n characters of text (fewer when the text ends first).
CWideString TakeChars(const WCHAR* text, LONG available, int n) {
    LONG u = 0;
    // Ends at n characters, at the available units or at a zero unit, whichever comes first, and
    // leaves in u the number of units to copy.
    for (int c = 0; c < n && u < available && text[u]; ++c) u += CharLenAt(text, available, u);
    CWideString r;
    if (u > 0) {
        WCHAR* p = r.GetBufferSetLength(u);
        std::memcpy(p, text, static_cast<size_t>(u) * sizeof(WCHAR));
    }
    return r;
}
}  // namespace

CWideString CWideString::Left(int n) const {
    if (n <= 0 || IsEmpty()) return CWideString();
    // There are never more characters than units, so n at or above the unit length means the whole
    // text, and the result can share the header instead of copying.
    if (n >= data_->length) return *this;
    return TakeChars(data_->chars, data_->length, n);
}

CWideString CWideString::Right(int n) const {
    if (n <= 0 || IsEmpty()) return CWideString();
    if (n >= data_->length) return *this;
    const LONG from = data_->length - n;
    return TakeChars(data_->chars + from, n, n);
}

CWideString CWideString::Mid(int start, int n) const {
    start = std::max(start, 0);
    n = std::max(n, 0);
    const LONG len = UnitLength();
    LONG count;
    if (start > len)
        count = 0;
    else if (static_cast<long long>(start) + n > len)
        count = len - start;
    else
        count = n;
    if (count <= 0) return CWideString();
    // The whole text is asked for, so the header is shared rather than copied.
    if (start == 0 && count == len) return *this;
    return TakeChars(data_->chars + start, len - start, count);
}

CWideString CWideString::MidToEnd(int start) const {
    const LONG len = UnitLength();
    // The start is clamped the same way as in Mid: for 5 units, start -3 asks for 5 and start 7
    // asks for 0.
    return Mid(start, start > len ? 0 : len - std::max(start, 0));
}

// ---- Changing the text -------------------------------------------------------------

void CWideString::AppendUnits(const WCHAR* text, LONG n) {
    if (n <= 0) return;
    // AssignUnits copes with a null handle and with overlapping text itself, which leaves the code
    // below a header that exists.
    if (IsEmpty()) {
        AssignUnits(text, n);
        return;
    }
    std::u16string copy;
    // Text from this string's own buffer is copied aside, because ReallocBuffer may free that
    // buffer before the units are read.
    if (Overlaps(text, data_)) {
        copy.assign(text, static_cast<size_t>(n));
        text = copy.data();
    }
    const long long newLen = static_cast<long long>(data_->length) + n;
    if (newLen > kMaxCapacity) AfxThrowMemoryException();
    // Equal already means too small, because of the terminator: with capacity 12 and 8 units,
    // appending 3 fits, while appending 4 reallocates to 26.
    if (newLen >= data_->capacity)
        ReallocBuffer(static_cast<int>(newLen));
    else if (!MakeUnique())
        AfxThrowMemoryException();
    std::memcpy(data_->chars + data_->length, text, static_cast<size_t>(n) * sizeof(WCHAR));
    SetLengthUnits(static_cast<LONG>(newLen));
}

CWideString& CWideString::operator+=(const WCHAR* text) {
    if (text) AppendUnits(text, static_cast<LONG>(WideStrLen(text)));
    return *this;
}

CWideString& CWideString::operator+=(const CWideString& other) {
    // This tests for the same object; a different string that merely shares the header is
    // appended, with AppendUnits copying its text aside first.
    if (this == &other) return *this;  // appending a string to itself keeps it
    AppendUnits(other.GetString(), other.UnitLength());
    return *this;
}

CWideString& CWideString::AppendChar(WCHAR ch) {
    if (ch) AppendUnits(&ch, 1);
    return *this;
}

CWideString operator+(const CWideString& a, const CWideString& b) {
    // r starts out sharing a's header, and the append moves it to a buffer of its own, so a
    // doesn't change.
    CWideString r(a);
    r += b.GetString();
    return r;
}
CWideString operator+(const CWideString& a, const WCHAR* b) {
    CWideString r(a);
    r += b;
    return r;
}
CWideString operator+(const WCHAR* a, const CWideString& b) {
    CWideString r(a);
    r += b;
    return r;
}
CWideString operator+(WCHAR a, const CWideString& b) {
    CWideString r;
    r.AssignChar(a);
    r += b;
    return r;
}

int CWideString::ReplaceChar(WCHAR oldChar, WCHAR newChar) {
    if (IsEmpty() || oldChar == newChar) return 0;
    if (!MakeUnique()) AfxThrowMemoryException();
    WCHAR* s = data_->chars;
    int count = 0;
    for (LONG u = 0; u < data_->length;) {
        const int w = CharLenAt(s, data_->length, u);
        // Looks at the first unit of each character, so the low half of a pair is stepped over.
        if (s[u] == oldChar) {
            s[u] = newChar;
            ++count;
        }
        u += w;
    }
    return count;
}

int CWideString::Replace(const WCHAR* oldText, const WCHAR* newText) {
    if (!oldText || !*oldText || IsEmpty()) return 0;
    if (!newText) newText = kEmpty;
    // Both texts are copied because either pointer may lead into the buffer that is rewritten
    // below.
    const std::u16string from(oldText);
    const std::u16string to(newText);
    const LONG len = data_->length;
    const LONG ol = static_cast<LONG>(from.size());
    const WCHAR* s = data_->chars;
    int count = 0;
    // The search moves by code units and skips past each match, so matches don't overlap: "aa"
    // occurs once in "aaa".
    for (LONG i = 0; i + ol <= len;) {
        if (std::memcmp(s + i, from.data(), static_cast<size_t>(ol) * sizeof(WCHAR)) == 0) {
            ++count;
            i += ol;
        } else {
            ++i;
        }
    }
    if (count == 0) return 0;
    // "a-b-c" with "-" replaced by "--" gives 5 + (2 - 1) * 2 = 7 units.
    const long long newLen = len + (static_cast<long long>(to.size()) - ol) * count;
    if (newLen > kMaxCapacity) AfxThrowMemoryException();
    std::u16string result;
    result.reserve(static_cast<size_t>(newLen));
    for (LONG i = 0; i < len;) {
        // Must match by the same rule as the counting loop, or the size of result would differ
        // from newLen, which sizes the buffer and sets the length.
        if (i + ol <= len && std::memcmp(s + i, from.data(), static_cast<size_t>(ol) * sizeof(WCHAR)) == 0) {
            result += to;
            i += ol;
        } else {
            result += s[i++];
        }
    }
    if (newLen >= data_->capacity)
        ReallocBuffer(static_cast<int>(newLen));
    else if (!MakeUnique())
        AfxThrowMemoryException();
    if (newLen > 0) std::memcpy(data_->chars, result.data(), result.size() * sizeof(WCHAR));
    SetLengthUnits(static_cast<LONG>(newLen));
    return count;
}

int CWideString::Remove(WCHAR ch) {
    if (IsEmpty()) return 0;
    if (!MakeUnique()) return UnitLength();
    WCHAR* s = data_->chars;
    const LONG len = data_->length;
    LONG out = 0;
    int removed = 0;
    for (LONG u = 0; u < len;) {
        const int w = CharLenAt(s, len, u);
        if (s[u] == ch) {
            ++removed;
        } else {
            // out never passes u, so the kept units can be packed to the front in the same buffer.
            // Removing a from "banana" leaves "bnn" and returns 3.
            for (int k = 0; k < w; ++k) s[out++] = s[u + k];
        }
        u += w;
    }
    SetLengthUnits(out);
    return removed;
}

int CWideString::Insert(int i, WCHAR ch) {
    i = std::max(i, 0);
    const LONG len = UnitLength();
    LONG u = IsEmpty() ? -1 : UnitOfChar(data_->chars, len, i);
    // A position past the last character means append.
    if (u < 0) u = len;
    const long long newLen = static_cast<long long>(len) + 1;
    if (!data_ || newLen >= data_->capacity)
        ReallocBuffer(static_cast<int>(newLen));
    else if (!MakeUnique())
        AfxThrowMemoryException();
    WCHAR* s = data_->chars;
    // Opens a gap of one unit. The terminator isn't moved, as SetLengthUnits writes a new one: for
    // b at 1 in "ac" just the c moves, and the length becomes 3.
    std::memmove(s + u + 1, s + u, static_cast<size_t>(len - u) * sizeof(WCHAR));
    s[u] = ch;
    SetLengthUnits(static_cast<LONG>(newLen));
    return static_cast<int>(newLen);
}

int CWideString::Delete(int i, int n) {
    i = std::max(i, 0);
    n = std::max(n, 0);
    if (IsEmpty() || n == 0) return UnitLength();
    const LONG len = data_->length;
    const LONG from = UnitOfChar(data_->chars, len, i);
    if (from < 0) return len;
    if (!MakeUnique()) AfxThrowMemoryException();
    WCHAR* s = data_->chars;
    LONG to = from;
    // Finds the end of the range by whole characters and stops at the end of the text, so a large
    // n deletes the rest. Character 1 of a, pair, b spans units 1 to 3 and leaves 2 units.
    for (int c = 0; c < n && to < len; ++c) to += CharLenAt(s, len, to);
    std::memmove(s + from, s + to, static_cast<size_t>(len - to) * sizeof(WCHAR));
    SetLengthUnits(len - (to - from));
    return data_->length;
}

void CWideString::TrimRight() {
    // If the copy can't be made the text stays untrimmed, without an error.
    if (IsEmpty() || !MakeUnique()) return;
    LONG n = data_->length;
    while (n > 0 && WideIsSpace(data_->chars[n - 1])) --n;
    SetLengthUnits(n);
}

void CWideString::TrimLeft() {
    if (IsEmpty() || !MakeUnique()) return;
    LONG k = 0;
    while (k < data_->length && WideIsSpace(data_->chars[k])) ++k;
    if (k == 0) return;
    // Source and target overlap, hence memmove; the terminator is written afterwards at the new
    // length.
    std::memmove(data_->chars, data_->chars + k, static_cast<size_t>(data_->length - k) * sizeof(WCHAR));
    SetLengthUnits(data_->length - k);
}

void CWideString::TrimRightChar(WCHAR ch) {
    if (IsEmpty() || !MakeUnique()) return;
    LONG n = data_->length;
    while (n > 0 && data_->chars[n - 1] == ch) --n;
    SetLengthUnits(n);
}

void CWideString::TrimLeftChar(WCHAR ch) {
    if (IsEmpty() || !MakeUnique()) return;
    LONG k = 0;
    while (k < data_->length && data_->chars[k] == ch) ++k;
    if (k == 0) return;
    std::memmove(data_->chars, data_->chars + k, static_cast<size_t>(data_->length - k) * sizeof(WCHAR));
    SetLengthUnits(data_->length - k);
}

void CWideString::TrimLeftSet(const WCHAR* set) {
    if (IsEmpty() || !set || !*set) return;
    if (!MakeUnique()) AfxThrowMemoryException();
    const WCHAR* s = data_->chars;
    const LONG len = data_->length;
    LONG k = 0;
    while (k < len) {
        const int w = CharLenAt(s, len, k);
        // A pair ends the trimming, even if the same pair appears in set.
        if (w != 1 || !WideStrChr(set, s[k])) break;
        ++k;
    }
    if (k == 0) return;
    std::memmove(data_->chars, data_->chars + k, static_cast<size_t>(len - k) * sizeof(WCHAR));
    SetLengthUnits(len - k);
}

void CWideString::CaseMap(bool upper) {
    if (IsEmpty() || !MakeUnique()) return;
    const int32_t needed = upper ? WideStrToUpperLength(data_->chars) : WideStrToLowerLength(data_->chars);
    if (needed > static_cast<int32_t>(data_->capacity)) {
        try {
            ReallocBuffer(needed);
        } catch (CException* e) {
            e->Delete();  // mapped within the existing capacity below
        }
    }
    const int32_t cap = static_cast<int32_t>(data_->capacity);
    // The text stays as it was when the mapping does not fit.
    std::u16string mapped(static_cast<size_t>(cap), u'\0');
    const int rc = upper ? WideStrToUpper(mapped.data(), cap, data_->chars)
                         : WideStrToLower(mapped.data(), cap, data_->chars);
    if (rc != 0) return;
    const LONG n = static_cast<LONG>(WideStrLen(mapped.data()));
    std::memcpy(data_->chars, mapped.data(), static_cast<size_t>(n) * sizeof(WCHAR));
    SetLengthUnits(n);
}

void CWideString::MakeLower() { CaseMap(false); }
void CWideString::MakeUpper() { CaseMap(true); }

// ---- Formatting ---------------------------------------------------------------------

int CWideString::Format(const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = FormatV(format, args);
    va_end(args);
    return n;
}

int CWideString::FormatV(const WCHAR* format, va_list args) {
    if (!format) format = kEmpty;
    va_list probe;
    // Reading arguments uses up a va_list, so the estimate and each printing pass get their own
    // copy, and args stays at its start.
    va_copy(probe, args);
    long long estimate = EstimateFormat(format, &probe);
    va_end(probe);
    for (;;) {
        if (estimate > kMaxCapacity - 2) AfxThrowMemoryException();
        if (!data_ || data_->length == 0 || estimate >= data_->capacity || data_->refs.load() > 1)
            ReallocBuffer(static_cast<int>(estimate));
        const int room = static_cast<int>(data_->capacity) - 1;
        // The limit is one more than the estimate, so a result below it is known to be complete.
        // An estimate of 10 on an empty string gives capacity 22 and a limit of 11.
        const int count = static_cast<int>(std::min<long long>(estimate + 1, room));
        data_->chars[0] = 0;
        va_list pass;
        va_copy(pass, args);
        const int written = WideFormatV(data_->chars, count, format, pass);
        va_end(pass);
        // Locale symbols may be longer than the estimate allows for: a result
        // that filled the whole room is printed again with more.
        if (written < count || written == 65535) break;
        // Growth continues until a pass fits or the check above throws: a limit of 11 leads to an
        // estimate of 86.
        estimate = static_cast<long long>(count) * 2 + 64;
    }
    // The length is measured up to the first zero unit, so a zero printed into the text ends it.
    ReleaseBuffer(-1);
    return data_->length;
}
