/*
 * Maps case, normalises, compares, classifies and splits text through ICU. Functions that depend
 * on the locale, the thread's converter or a kept tokenizer position fetch the calling thread's
 * record on each call. Mappings go through a separate buffer where source and destination may
 * overlap. Case-insensitive comparison settles the leading ASCII run itself and leaves the rest to
 * ICU, while the tokenizers cut the caller's buffer in place and hand back where to go on.
 */
#include "engine/core/text/CaseCompare.h"

#include "engine/core/runtime/ThreadState.h"
#include "engine/core/text/WideString.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <bitset>
#include <cstring>
#include <string>

namespace {

// The result points into the thread's record and is valid only as long as that record; null means
// there is no record.
const char* ThreadLocale() {
    CThreadState* st = nullptr;
    return GetThreadTextState(&st) ? st->localeName : nullptr;
}

// ICU refuses overlapping source and destination; such a source is copied.
const WCHAR* Detach(const WCHAR* source, int32_t sourceLength, const WCHAR* destination, int32_t capacity,
                    std::u16string& copy) {
    const int32_t len = sourceLength < 0 ? static_cast<int32_t>(WideStrLen(source)) : sourceLength;
    // The + 1 counts the source's terminator: a destination starting exactly there would overwrite
    // the zero that ICU still has to find.
    const bool overlap = destination && source < destination + capacity && destination < source + len + 1;
    if (!overlap) return source;
    copy.assign(source, static_cast<size_t>(len));
    // Points into copy, so the caller has to keep copy alive until ICU is done.
    return copy.c_str();
}

// The instances are shared and owned by ICU, so they are not closed after use.
const UNormalizer2* NormalizerOf(int kind, UErrorCode* status) {
    switch (kind) {
    case kCaseMapNfd:
        return unorm2_getNFDInstance(status);
    case kCaseMapNfkd:
        return unorm2_getNFKDInstance(status);
    case kCaseMapNfc:
        return unorm2_getNFCInstance(status);
    case kCaseMapFcd:
        return unorm2_getInstance(nullptr, "nfc", UNORM2_FCD, status);
    default:
        return nullptr;
    }
}

// Kinds are whole values, not flags that combine: 1 + 256 = 257 is refused. Kind 0 is a plain
// copy.
bool KnownKind(int kind) {
    switch (kind) {
    case 0:
    case kCaseMapNfd:
    case kCaseMapNfkd:
    case kCaseMapNfc:
    case kCaseMapFcd:
    case kCaseMapLower:
    case kCaseMapUpper:
    case kCaseMapTitle:
        return true;
    default:
        return false;
    }
}

// Runs one mapping of a kind; returns ICU's length.
int32_t RunKind(int kind, WCHAR* dest, int32_t cap, const WCHAR* src, int32_t len, const char* locale,
                UErrorCode* status) {
    switch (kind) {
    // The copy reports as ICU does, so callers need no special case. Five units with cap 6 are
    // terminated, with cap 5 give the not-terminated warning, and with cap 4 copy four units and
    // report overflow.
    case 0: {
        const int32_t n = len < 0 ? static_cast<int32_t>(WideStrLen(src)) : len;
        if (dest) std::memcpy(dest, src, static_cast<size_t>(std::min(n, cap)) * sizeof(WCHAR));
        // A length query passes a null dest with cap 0; n is at least 0, so this write is not
        // reached then.
        if (n < cap) {
            dest[n] = 0;
        } else if (n == cap) {
            *status = U_STRING_NOT_TERMINATED_WARNING;
        } else {
            *status = U_BUFFER_OVERFLOW_ERROR;
        }
        return n;
    }
    case kCaseMapLower:
        return u_strToLower(dest, cap, src, len, locale, status);
    case kCaseMapUpper:
        return u_strToUpper(dest, cap, src, len, locale, status);
    case kCaseMapTitle: {
        UErrorCode bs = U_ZERO_ERROR;
        // Title-casing needs the word boundaries of the locale. The iterator lives for this one
        // call, and its own failure becomes the caller's status.
        UBreakIterator* bi = ubrk_open(UBRK_WORD, locale, src, len, &bs);
        if (U_FAILURE(bs)) {
            *status = bs;
            return 0;
        }
        const int32_t n = u_strToTitle(dest, cap, src, len, bi, locale, status);
        ubrk_close(bi);
        return n;
    }
    default: {
        const UNormalizer2* n2 = NormalizerOf(kind, status);
        if (U_FAILURE(*status)) return 0;
        return unorm2_normalize(n2, src, len, dest, cap, status);
    }
    }
}

// Characters of these categories stand alone: WideNextLineChar attaches no marks to them.
bool IsBreakCategory(int8_t type) {
    return type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR || type == U_CONTROL_CHAR ||
           type == U_FORMAT_CHAR;
}

// Modifier symbols include the ASCII '^' and '`', so "a^" steps as one element. Spacing combining
// marks are a different category and do not attach.
bool IsAttached(int8_t type) { return type == U_NON_SPACING_MARK || type == U_MODIFIER_SYMBOL; }

UConverter* ThreadConverterOrNull() {
    UConverter* c = nullptr;
    return GetThreadConverter(&c) ? c : nullptr;
}

}  // namespace

// ---- Case mapping --------------------------------------------------------------

int WideStrToLower(WCHAR* destination, int32_t capacity, const WCHAR* source) {
    const char* locale = ThreadLocale();
    if (!locale) return 2;
    std::u16string copy;
    source = Detach(source, -1, destination, capacity, copy);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToLower(destination, capacity, source, -1, locale, &status);
    // When n equals capacity the text fits but its terminator does not, which ICU reports as a
    // mere warning; hence the second test. "ABC" needs capacity 4, and with 3 the result is 1.
    if (status == U_BUFFER_OVERFLOW_ERROR || n >= capacity) return 1;
    return U_FAILURE(status) ? 3 : 0;
}

int32_t WideStrToLowerLength(const WCHAR* source) {
    const char* locale = ThreadLocale();
    if (!locale) return 2;
    UErrorCode status = U_ZERO_ERROR;
    // With no buffer ICU still returns the full length, and the overflow status that comes with it
    // is expected. "ABC" gives 3 + 1 = 4.
    return u_strToLower(nullptr, 0, source, -1, locale, &status) + 1;
}

int WideStrToUpper(WCHAR* destination, int32_t capacity, const WCHAR* source) {
    const char* locale = ThreadLocale();
    if (!locale) return 2;
    std::u16string copy;
    source = Detach(source, -1, destination, capacity, copy);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToUpper(destination, capacity, source, -1, locale, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR || n >= capacity) return 1;
    return U_FAILURE(status) ? 3 : 0;
}

int32_t WideStrToUpperLength(const WCHAR* source) {
    const char* locale = ThreadLocale();
    if (!locale) return 0;
    UErrorCode status = U_ZERO_ERROR;
    return u_strToUpper(nullptr, 0, source, -1, locale, &status) + 1;
}

WCHAR* WideStrUpperInPlace(WCHAR* text) {
    if (!text) return nullptr;
    const char* locale = ThreadLocale();
    if (!locale) return text;
    const int32_t len = static_cast<int32_t>(WideStrLen(text));
    // Full upper-casing can lengthen a text, one unit giving up to three (U+0390 does), so four
    // per unit leaves room for the whole result.
    std::u16string scratch(static_cast<size_t>(4 * len + 4), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToUpper(scratch.data(), 4 * len + 4, text, len, locale, &status);
    if (U_FAILURE(status)) return text;
    // The caller's buffer is known to hold only len units and a terminator. "straße" maps to the 7
    // units of "STRASSE" and is cut to the 6 of "STRASS".
    const int32_t keep = std::min(n, len);
    std::memcpy(text, scratch.data(), static_cast<size_t>(keep) * sizeof(WCHAR));
    text[keep] = 0;
    return text;
}

int WideStrCaseMap(int kind, WCHAR* destination, int32_t capacity, const WCHAR* source, int32_t sourceLength) {
    const char* locale = ThreadLocale();
    if (!locale) return 2;
    if (!KnownKind(kind)) return 4;
    // A negative capacity has to be refused before the cast to size_t below would turn it into a
    // huge size.
    if (!destination || !source || capacity < 0) return 3;
    // Every kind maps into a scratch, which also keeps an aliased source intact.
    std::u16string scratch(static_cast<size_t>(capacity) + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    // ICU is given capacity without the scratch's spare unit, so status tells whether text and
    // terminator fit the destination.
    const int32_t n = RunKind(kind, scratch.data(), capacity, source, sourceLength, locale, &status);
    const bool overflow = status == U_BUFFER_OVERFLOW_ERROR;
    if (U_FAILURE(status) && !overflow) return 3;
    // A zero-terminated source promises a terminated result, so a missing terminator counts as not
    // fitting; a counted source may fill the destination exactly. Lower-casing "ABCD" with
    // capacity 4 gives "abc" and 1 for length -1, but all four letters, unterminated, and 0 for
    // length 4.
    if (sourceLength < 0 && (overflow || status == U_STRING_NOT_TERMINATED_WARNING)) {
        std::memcpy(destination, scratch.data(), static_cast<size_t>(capacity) * sizeof(WCHAR));
        WideStrCutWhole(destination, capacity, std::max(n, capacity));
        return 1;
    }
    const int32_t copy = std::min(n + 1, capacity);
    std::memcpy(destination, scratch.data(), static_cast<size_t>(std::max(copy, 0)) * sizeof(WCHAR));
    return overflow ? 1 : 0;
}

int WideStrCaseMapLength(int kind, const WCHAR* source, int32_t sourceLength, int32_t* length) {
    const char* locale = ThreadLocale();
    if (!locale) return 2;
    if (!KnownKind(kind)) return 4;
    if (!source) return -1;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = RunKind(kind, nullptr, 0, source, sourceLength, locale, &status);
    // Overflow is the normal outcome here, as the query offers no room at all.
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) return -1;
    if (length) *length = n + (sourceLength < 0 ? 1 : 0);
    return 0;
}

void WideStrCutWhole(WCHAR* text, int32_t capacity, int32_t length) {
    if (!text || capacity <= 0 || length < capacity) return;
    int32_t cut = capacity - 1;
    // Reads the unit about to be overwritten, so the buffer must still hold the uncut text. With
    // capacity 4 and the units a, b, D83D, DE00, cut goes from 3 to 2 and leaves "ab" rather than
    // half a pair.
    if (cut >= 1 && U16_IS_LEAD(text[cut - 1]) && U16_IS_TRAIL(text[cut])) --cut;
    text[cut] = 0;
}

// ---- Comparison ------------------------------------------------------------------

namespace {

WCHAR FoldAscii(WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c; }

// Steps over the leading run where both texts hold ASCII characters that
// fold alike (at most *n characters when n is not null). Folding is per
// character, so the texts compare as their remaining parts do; a differing
// ASCII pair decides at once (ICU's difference of the folded units).
bool SkipAsciiRun(const WCHAR*& a, const WCHAR*& b, int32_t* n, int* result) {
    while (!n || *n > 0) {
        const WCHAR x = *a, y = *b;
        // An end or a non-ASCII unit in either text stops the run undecided. a, b and *n then
        // describe the remaining parts, from which ICU continues.
        if (x == 0 || y == 0 || x >= 0x80 || y >= 0x80) return false;
        const WCHAR fx = FoldAscii(x), fy = FoldAscii(y);
        // The folded values decide: "a" against "B" is 97 - 98 = -1, although the raw 'B' (66) is
        // the smaller unit.
        if (fx != fy) {
            *result = static_cast<int>(fx) - static_cast<int>(fy);
            return true;
        }
        ++a;
        ++b;
        if (n) --*n;
    }
    *result = 0;
    // Reached only when the count is used up without a difference, so the texts are equal over n
    // units.
    return true;
}

}  // namespace

int WideStrCompareNoCase(const WCHAR* a, const WCHAR* b) {
    // Full default case folding in code-unit order ("Straße" equals "STRASSE").
    a = a ? a : u"";
    b = b ? b : u"";
    int result = 0;
    if (SkipAsciiRun(a, b, nullptr, &result)) return result;
    // For "Straße" and "STRASSE" the run skips four letters and stops at the ß; ICU then folds
    // "ße" and "SSE" to the same text.
    return u_strcasecmp(a, b, U_FOLD_CASE_DEFAULT);
}

int WideStrNCompareNoCase(const WCHAR* a, const WCHAR* b, int32_t n) {
    a = a ? a : u"";
    b = b ? b : u"";
    int result = 0;
    // A negative n must not enter the run, which would take it for a used-up count and report
    // equality.
    if (n >= 0 && SkipAsciiRun(a, b, &n, &result)) return result;
    return u_strncasecmp(a, b, n, U_FOLD_CASE_DEFAULT);
}

int CollateCompare(const WCHAR* a, int32_t lengthA, const WCHAR* b, int32_t lengthB, int strength,
                   const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* coll = ucol_open(locale, &status);
    if (U_FAILURE(status)) {
        if (coll) ucol_close(coll);
        // Lies outside -1..1 but is positive, so a caller that looks only at the sign would read
        // it as greater.
        return 2147483647;
    }
    ucol_setStrength(coll, static_cast<UCollationStrength>(strength));
    const UCollationResult r = ucol_strcoll(coll, a, lengthA, b, lengthB);
    ucol_close(coll);
    return r == UCOL_LESS ? -1 : (r == UCOL_EQUAL ? 0 : 1);
}

int WideStrCollate(const WCHAR* a, const WCHAR* b, int32_t n, int strength) {
    const char* locale = ThreadLocale();
    if (!locale) return 2147483647;
    if (!a) a = u"";
    if (!b) b = u"";
    const int32_t la = static_cast<int32_t>(WideStrLen(a));
    const int32_t lb = static_cast<int32_t>(WideStrLen(b));
    // Both lengths are clamped so that the collator reads nothing past a terminator: n = 4
    // compares two units of "ab" with four of "abcdef".
    const int32_t useA = (n < 0 || n >= la) ? la : n;
    const int32_t useB = n >= 0 ? std::min(n, lb) : lb;
    return CollateCompare(a, useA, b, useB, strength, locale);
}

// ---- Character classes ------------------------------------------------------------

bool WideIsSpace(WCHAR c) {
    // ICU's tests below both accept these four separators, so they are ruled out first.
    if (c >= 28 && c <= 31) return false;
    // The no-break space U+00A0 passes u_isspace but not u_isWhitespace, so it counts as white
    // space here.
    return u_isspace(c) || u_isWhitespace(c);
}

WCHAR NarrowCharToWide(char c, UConverter* converter) {
    // Goes through unsigned char because a signed byte E9 would widen to FFE9 instead of 00E9.
    const WCHAR byteValue = static_cast<unsigned char>(c);
    if (!converter) return byteValue;
    // The converter may be the one the thread shares, so it is reset on both sides: no earlier
    // state affects this byte, and this byte leaves none behind.
    ucnv_reset(converter);
    UChar out[4] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(converter, out, 4, &c, 1, &status);
    ucnv_reset(converter);
    if (U_FAILURE(status) || n < 1) return byteValue;
    return out[0];
}

// Without a thread converter the byte is classified as the code point of the same value, so E9
// counts as a letter.
bool IsAlnumNarrow(char c) { return u_isalnum(NarrowCharToWide(c, ThreadConverterOrNull())); }
bool IsAlphaNarrow(char c) { return u_isalpha(NarrowCharToWide(c, ThreadConverterOrNull())); }
bool IsDigitNarrow(char c) { return u_isdigit(NarrowCharToWide(c, ThreadConverterOrNull())); }

// ---- Stepping and tokenising -----------------------------------------------------------

const WCHAR* WideNextLineChar(const WCHAR* position, int* status) {
    int dummy = 0;
    if (!status) status = &dummy;
    *status = 0;
    // At the end the position does not advance, so a stepping loop has to test for the terminator
    // itself.
    if (!position || !*position) return position;
    const WCHAR c = position[0];
    // A surrogate pair is an element of its own here; marks that follow it are not taken along.
    if (U16_IS_LEAD(c) && U16_IS_TRAIL(position[1])) return position + 2;
    if (U16_IS_SURROGATE(c)) {
        *status = 7;
        return position + 1;
    }
    // CR and LF are separate elements, so "\r\n" takes two steps.
    if (c == u'\r' || c == u'\n' || IsBreakCategory(u_charType(c))) return position + 1;
    // A base character takes its following marks and modifier symbols.
    const WCHAR* p = position + 1;
    while (*p) {
        if (U16_IS_SURROGATE(*p)) {
            // The element ends before the lone surrogate but already reports it; the next call
            // starts on it, reports 7 again and steps over it.
            if (!(U16_IS_LEAD(p[0]) && U16_IS_TRAIL(p[1]))) {
                *status = 7;
                break;
            }
            if (!IsAttached(u_charType(U16_GET_SUPPLEMENTARY(p[0], p[1])))) break;
            p += 2;
            continue;
        }
        if (!IsAttached(u_charType(*p))) break;
        ++p;
    }
    return p;
}

char* NarrowStrTokSet(char* text, const char* delimiters, char** next) {
    if (!text) {
        if (next) *next = nullptr;
        return nullptr;
    }
    std::bitset<256> set;
    for (const char* d = delimiters ? delimiters : ""; *d; ++d) set.set(static_cast<unsigned char>(*d));
    char* p = text;
    while (*p && set.test(static_cast<unsigned char>(*p))) ++p;
    // Only delimiters were left. next stays on the terminator, so continuing from it yields null
    // again.
    if (!*p) {
        if (next) *next = p;
        return nullptr;
    }
    char* token = p;
    while (*p && !set.test(static_cast<unsigned char>(*p))) ++p;
    // Steps past one delimiter; the rest of a run is skipped by the next call. "a,,b" split at ","
    // gives "a" and "b", with no empty token between.
    if (*p) *p++ = 0;
    if (next) *next = p;
    return token;
}

char* ThreadStrTok(char* text, const char* delimiters) {
    CThreadState* st = nullptr;
    if (!GetThreadTextState(&st)) return nullptr;
    // The old continuation is passed by value before its slot is updated. It points into the
    // caller's buffer, which therefore has to outlive the whole series of calls.
    return NarrowStrTokSet(text ? text : st->strTokNext, delimiters, &st->strTokNext);
}

const WCHAR* WideStrFindCharInSet(const WCHAR* set, const WCHAR* position) {
    if (!set || !position) return nullptr;
    const int w = Utf16CharLength(position);
    for (const WCHAR* s = set; *s; s += Utf16CharLength(s)) {
        // Both width and units must agree: U+1F600 and U+1F601 share the lead D83D and differ only
        // in the second unit.
        if (Utf16CharLength(s) == w && s[0] == position[0] && (w == 1 || s[1] == position[1])) return s;
    }
    return nullptr;
}

WCHAR* WideStrTokSet(WCHAR* text, const WCHAR* delimiters, WCHAR** next) {
    if (!text) {
        if (next) *next = nullptr;
        return nullptr;
    }
    if (!delimiters) delimiters = u"";
    WCHAR* p = text;
    while (*p && WideStrFindCharInSet(delimiters, p)) p += Utf16CharLength(p);
    if (!*p) {
        if (next) *next = p;
        return nullptr;
    }
    WCHAR* token = p;
    while (*p && !WideStrFindCharInSet(delimiters, p)) p += Utf16CharLength(p);
    if (*p) {
        // The width is read before the zero is written; afterwards a delimiter pair could no
        // longer be recognised, and its trail unit would begin the next token.
        const int w = Utf16CharLength(p);
        *p = 0;
        p += w;
    }
    if (next) *next = p;
    return token;
}

WCHAR* ThreadWcsTok(WCHAR* text, const WCHAR* delimiters) {
    CThreadState* st = nullptr;
    if (!GetThreadTextState(&st)) return nullptr;
    return WideStrTokSet(text ? text : st->wcsTokNext, delimiters, &st->wcsTokNext);
}
