/*
 * Supplies the functions that key expressions can call, and the field values they work on.
 * Initialize registers the table of built-ins. Most built-ins follow one pattern: a null argument
 * gives a null result, the arguments are then converted in place, a failed conversion returns a
 * type mismatch, and 0 means the result slot is filled. SetFields must set up the field list
 * before GetFieldValue can find a name in it, mark the field as used and load its value from the
 * current record.
 */
#include "engine/Bixx/vexlan/IxxCompiler.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "engine/Bixx/encoders/Encoders.h"
#include "engine/Bixx/encoders/Soundex.h"
#include "engine/Bixx/vexlan/VxlText.h"
#include "engine/core/io/Crc.h"

namespace vxl {

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t n) { return decore::Crc32Msb(bytes, n); }

std::uint64_t Crc64(const std::uint8_t* bytes, std::size_t n) { return decore::Crc64Mixed(bytes, n); }

// Matches the whole text, case-sensitively, by keeping for every pattern prefix whether it fits
// the text read so far. No backtracking is needed, so the work is bounded by text length times
// pattern length even with many "%".
bool Like(const std::u16string& text, const std::u16string& pattern, char16_t escape) {
    // Pattern tokens: a literal unit, one unit (-1) or any run (-2).
    std::vector<int> tokens;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i];
        // The unit after an escape is taken literally. An escape at the very end has nothing to
        // protect and is judged by the tests below like other units; escape 0 switches escaping
        // off.
        if (escape != 0 && c == escape && i + 1 < pattern.size()) tokens.push_back(pattern[++i]);
        else if (c == u'%') tokens.push_back(-2);
        else if (c == u'_') tokens.push_back(-1);
        else tokens.push_back(c);
    }
    // matched[j]: the text read so far matches the first j tokens.
    const std::size_t n = tokens.size();
    std::vector<char> matched(n + 1, 0), next(n + 1, 0);
    matched[0] = 1;
    // Before any text is read, only a leading run of "%" can match.
    for (std::size_t j = 1; j <= n; ++j) matched[j] = matched[j - 1] && tokens[j - 1] == -2;
    for (char16_t c : text) {
        // Once a unit has been read the empty pattern no longer matches; the swap below would
        // otherwise bring back the initial 1.
        next[0] = 0;
        for (std::size_t j = 1; j <= n; ++j) {
            const int t = tokens[j - 1];
            // A "%" either stays empty (next[j - 1]) or takes in this unit too (matched[j]). With
            // "a%" and "ab", the "a" sets both prefixes, and the "b" keeps only the longer one.
            // The markers are negative, so they cannot equal a text unit.
            next[j] = t == -2 ? (next[j - 1] || matched[j]) : (matched[j - 1] && (t == -1 || t == c));
        }
        matched.swap(next);
    }
    return matched[tokens.size()] != 0;
}

// The score has the form of a Jaro similarity scaled to 900: up to 300 each for matched units in
// the right order, for the share of b matched and for the share of a matched.
bool IsEqualUncertain(const std::u16string& a, const std::u16string& b, std::uint32_t threshold) {
    // Texts equal but for case pass whatever the threshold, two empty ones included.
    if (EqualNoCase(a, b)) return true;
    const int la = static_cast<int>(a.size()), lb = static_cast<int>(b.size());
    const int longest = la > lb ? la : lb;
    const int w = longest <= 10 ? 2 : longest <= 15 ? 3 : 4;
    std::vector<char> usedA(static_cast<std::size_t>(la), 0), usedB(static_cast<std::size_t>(lb), 0);
    for (int i = 0; i < la; ++i) {
        // With w = 2, the units 0 and 1 of a never count as matched. MEIER against MEYER thus
        // matches only the last E and the R: 300 + 120 + 120 = 540.
        if (i - w < 0) continue;  // no search near the start
        const char16_t c = Upper(a[static_cast<std::size_t>(i)]);
        // The window runs from i - w up to but not including i + w, cut off at the end of b.
        for (int j = i - w; j < (i + w < lb ? i + w : lb); ++j) {
            // Each unit of b can be used once, and the first free one in the window is taken.
            if (usedB[static_cast<std::size_t>(j)] || Upper(b[static_cast<std::size_t>(j)]) != c) continue;
            usedA[static_cast<std::size_t>(i)] = usedB[static_cast<std::size_t>(j)] = 1;
            break;
        }
    }
    int m = 0, t = 0;
    // Walks the matched units of both texts in step; t counts the pairs that differ, that is,
    // matches standing in another order.
    for (int i = 0, j = 0; i < la; ++i) {
        if (!usedA[static_cast<std::size_t>(i)]) continue;
        while (j < lb && !usedB[static_cast<std::size_t>(j)]) ++j;
        if (j >= lb) break;
        ++m;
        if (Upper(a[static_cast<std::size_t>(i)]) != Upper(b[static_cast<std::size_t>(j)])) ++t;
        ++j;
    }
    const float fm = static_cast<float>(m);
    // Without a match the score is 0, which also keeps m and both lengths from being zero
    // divisors.
    const float score = m == 0 ? 0.0f
                               : 300.0f * (fm - static_cast<float>(t) / 2.0f) / fm + 300.0f * fm / static_cast<float>(lb) +
                                     300.0f * fm / static_cast<float>(la);
    return score >= static_cast<float>(threshold);
}

// Buckets widen with the number: single values below 16, then steps of 2, 4, 8 and 16. So 37 gives
// 36, 100 gives 96, and everything from 240 up gives 240.
std::int64_t HouseBucket(std::int64_t n) {
    // Only the low 32 bits count, and unsigned: -1 becomes very large and ends in the top bucket.
    std::uint32_t d = static_cast<std::uint32_t>(n);
    if (d >= 256) d = 255;
    if (d < 16) return d;
    if (d < 32) return d & ~1u;
    if (d < 64) return d & ~3u;
    if (d < 128) return d & ~7u;
    return d & ~15u;
}

}  // namespace vxl

namespace {

using vxl::AnyNull;
constexpr int kMismatch = kVxlTypeMismatch;

// Converts the arguments themselves; when one fails, those before it have already been changed.
bool ToStrings(TTResult* a, int n) {
    for (int i = 0; i < n; ++i)
        if (a[i].ToString() != 0) return false;
    return true;
}
std::u16string Text(const TTResult& r) { return r.String(); }

// Both 0 and 1 can occur, since the remainder runs from 0 to 32767. The comma form, used
// throughout, calls the setter and then returns 0.
int Random(TTResult* r, TTResult*, TTVxlComp*) { return r->SetReal(static_cast<double>(std::rand() % 32768) / 32767.0), 0; }

int StrToInt(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 1)) return r->SetNull(), 0;
    if (!ToStrings(a, 1)) return kMismatch;
    return r->SetInt(vxl::ParseInt64(a[0].String())), 0;
}

int CharCode(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 2)) return r->SetNull(), 0;
    if (a[0].ToString() != 0 || a[1].ToInteger() != 0) return kMismatch;
    const std::u16string text = Text(a[0]);
    std::uint64_t v = 0;
    // Packs the low byte of each character, the first one highest: "AB" with count 2 gives 65 *
    // 256 + 66 = 16706. Beyond eight characters the earliest bytes are shifted out; a count of 0
    // or less gives 0.
    for (std::int64_t i = 0; i < a[1].Int() && i < static_cast<std::int64_t>(text.size()); ++i)
        v = v * 256 + (text[static_cast<std::size_t>(i)] & 0xFF);
    return r->SetInt(static_cast<std::int64_t>(v)), 0;
}

// Appends the low four bits of each character, shifting by bits each time: width 4 turns "123"
// into 0x123. A width outside 0 to 63 drops what was gathered before.
std::int64_t PackSL(std::int64_t bits, std::int64_t limit, const std::u16string& text) {
    std::uint64_t v = 0;
    for (char16_t c : text) {
        v = (bits >= 0 && bits < 64 ? v << bits : 0) + (c & 0x0F);
        // The test follows the addition, so the value that passed the limit is the one returned:
        // width 4, limit 20 and "123" run 1, 18, 291 and yield 291. The limit is compared as an
        // unsigned 32-bit number, so -1 admits any 32-bit value.
        if (v >= 0x100000000ull || static_cast<std::uint32_t>(v) > static_cast<std::uint32_t>(limit)) break;
    }
    return static_cast<std::int64_t>(v);
}
int FixSL(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 3)) return r->SetNull(), 0;
    if (a[0].ToInteger() != 0 || a[1].ToInteger() != 0 || a[2].ToString() != 0) return kMismatch;
    return r->SetInt(PackSL(a[0].Int(), a[1].Int(), Text(a[2]))), 0;
}
int VarSL(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 2)) return r->SetNull(), 0;
    if (a[0].ToInteger() != 0 || a[1].ToString() != 0) return kMismatch;
    const std::u16string text = Text(a[1]);
    const std::size_t n = text.size();
    // Longer texts get fewer bits per character: 4 up to four characters, 3 up to six, 2 up to
    // eight, then 1. Below 4 bits a large digit carries into the ones before it, because PackSL
    // adds.
    return r->SetInt(PackSL(n <= 4 ? 4 : n <= 6 ? 3 : n <= 8 ? 2 : 1, a[0].Int(), text)), 0;
}

int SoundexOf(TTResult* r, TTResult* a, bool wide) {
    if (AnyNull(a, 1)) return r->SetNull(), 0;
    if (!ToStrings(a, 1)) return kMismatch;
    const std::u16string text = Text(a[0]);
    std::uint32_t code = kvo2x0ixx::SoundexCode(vxl::Narrow(text.c_str()), wide);
    // The letter bit follows the wide-character letter test.
    const std::uint32_t top = wide ? 0x80000000u : 0x8000u;
    // The top bit of the code is cleared for a leading letter and set for anything else; empty
    // text keeps the code as computed.
    if (!text.empty()) code = vxl::IsLetter(text[0]) ? code & ~top : code | top;
    return r->SetInt(code), 0;
}
int Soundex16(TTResult* r, TTResult* a, TTVxlComp*) { return SoundexOf(r, a, false); }
int Soundex32(TTResult* r, TTResult* a, TTVxlComp*) { return SoundexOf(r, a, true); }

template <class Hash>
int HashedSoundex(TTResult* r, TTResult* a, Hash hash) {
    if (AnyNull(a, 2)) return r->SetNull(), 0;
    if (!ToStrings(a, 2)) return kMismatch;
    const std::u16string text = Text(a[0]);
    const std::uint32_t length = static_cast<std::uint32_t>(text.size());
    std::vector<std::uint8_t> buffer(2 * static_cast<std::size_t>(length) + 1, 0);
    if (St_Soundex::CalcSoundexVL(text, vxl::Narrow(a[1].String()), buffer.data(), length) != 0) return kVxlExpression;
    // The hash covers as many bytes as the text has characters, not the whole buffer. Stored keys
    // depend on that length.
    return r->SetInt(static_cast<std::int64_t>(hash(buffer.data(), length))), 0;
}
int HashedSoundex32(TTResult* r, TTResult* a, TTVxlComp*) { return HashedSoundex(r, a, vxl::Crc32); }
int HashedSoundex64(TTResult* r, TTResult* a, TTVxlComp*) { return HashedSoundex(r, a, vxl::Crc64); }

int SoundexFix(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 2)) return r->SetNull(), 0;
    if (!ToStrings(a, 2)) return kMismatch;
    return r->SetInt(static_cast<std::int64_t>(St_Soundex::GetSoundexFixValue(Text(a[0]), vxl::Narrow(a[1].String())))), 0;
}

// Hands both integers on as unsigned, so right shifts bring in zeros and a negative count looks
// very large. The callable supplies the status as well as the result.
template <class F>
int TwoIntegers(TTResult* r, TTResult* a, F f) {
    if (AnyNull(a, 2)) return r->SetNull(), 0;
    if (a[0].ToInteger() != 0 || a[1].ToInteger() != 0) return kMismatch;
    return f(static_cast<std::uint64_t>(a[0].Int()), static_cast<std::uint64_t>(a[1].Int()));
}
int ShiftLeft(TTResult* r, TTResult* a, TTVxlComp*) {
    return TwoIntegers(r, a, [r](std::uint64_t v, std::uint64_t n) {
        // Only the low eight bits of the count matter: 256 shifts by 0, while 64 to 255 give 0.
        // The explicit test is needed because C++ leaves shifts by 64 or more undefined.
        const unsigned k = n & 0xFF;
        return r->SetInt(static_cast<std::int64_t>(k >= 64 ? 0 : v << k)), 0;
    });
}
int ShiftRight(TTResult* r, TTResult* a, TTVxlComp*) {
    return TwoIntegers(r, a, [r](std::uint64_t v, std::uint64_t n) {
        // The same count rule as for ShiftLeft; -1 shifted right by 60 gives 15.
        const unsigned k = n & 0xFF;
        return r->SetInt(static_cast<std::int64_t>(k >= 64 ? 0 : v >> k)), 0;
    });
}
int MajorBits(TTResult* r, TTResult* a, TTVxlComp*) {
    return TwoIntegers(r, a, [r](std::uint64_t v, std::uint64_t n) {
        if (n > 64) return static_cast<int>(kVxlBadNumber);
        // Takes the n highest of 64 bits, so -1 with n = 4 gives 15. n = 0 is handled apart
        // because it would shift by 64.
        return r->SetInt(static_cast<std::int64_t>(n == 0 ? 0 : v >> (64 - n))), 0;
    });
}
int MinorBits(TTResult* r, TTResult* a, TTVxlComp*) {
    return TwoIntegers(r, a, [r](std::uint64_t v, std::uint64_t n) {
        if (n > 64) return static_cast<int>(kVxlBadNumber);
        // Keeps the n lowest bits: 0xAB with n = 4 gives 0xB. For n = 64 the mask itself would
        // need an undefined shift.
        return r->SetInt(static_cast<std::int64_t>(n == 64 ? v : v & ((1ull << n) - 1))), 0;
    });
}

// Stored indexes were built with these results: StrLeft and StrMid give one
// character more than asked unless the text ends there.
int StrLeft(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 2)) return r->SetNull(), 0;
    if (a[0].ToString() != 0 || a[1].ToInteger() != 0) return kMismatch;
    const std::u16string text = Text(a[0]);
    // "ABCDE" with 2 gives "ABC". A negative count turns into a huge unsigned one and yields the
    // whole text.
    const std::uint64_t m = std::min<std::uint64_t>(static_cast<std::uint64_t>(a[1].Int()), text.size());
    return vxl::SetText(r, m == text.size() ? text : text.substr(0, static_cast<std::size_t>(m) + 1));
}
int StrRight(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 2)) return r->SetNull(), 0;
    if (a[0].ToString() != 0 || a[1].ToInteger() != 0) return kMismatch;
    const std::u16string text = Text(a[0]);
    const std::uint64_t m = std::min<std::uint64_t>(static_cast<std::uint64_t>(a[1].Int()), text.size());
    // Gives exactly the number asked for, unlike StrLeft: "ABCDE" with 2 gives "DE". A negative
    // count again yields the whole text.
    return vxl::SetText(r, text.substr(text.size() - static_cast<std::size_t>(m)));
}
int StrMid(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 3)) return r->SetNull(), 0;
    if (a[0].ToString() != 0 || a[1].ToInteger() != 0 || a[2].ToInteger() != 0) return kMismatch;
    const std::int64_t start = a[1].Int(), count = a[2].Int();
    if (start < 0 || start > 65535 || count < 0 || count > 65535) return kVxlBadNumber;
    const std::u16string text = Text(a[0]);
    // The start counts from 0 and is cut to the text, so one past the end gives an empty result.
    // "ABCDE" with start 1 and count 2 gives "BCD".
    const std::size_t s = std::min<std::size_t>(static_cast<std::size_t>(start), text.size());
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), text.size() - s);
    return vxl::SetText(r, text.substr(s, s + n < text.size() ? n + 1 : n));
}

// Blanks removed at the start (lead) and at the end (trail); at the end one
// blank stays when there were any (stored indexes rely on it).
int Trim(TTResult* r, TTResult* a, bool lead, bool trail) {
    if (AnyNull(a, 1)) return r->SetNull(), 0;
    if (!ToStrings(a, 1)) return kMismatch;
    const std::u16string text = Text(a[0]);
    std::size_t begin = 0, end = text.size();
    while (begin < end && vxl::IsBlank(text[begin])) ++begin;
    // The scan from the front runs even when only the end is trimmed, so a text of blanks alone
    // becomes empty and never keeps the one blank.
    if (begin == end) return vxl::SetText(r, u"");
    if (!lead) begin = 0;
    if (trail) {
        std::size_t last = end;
        while (last > begin && vxl::IsBlank(text[last - 1])) --last;
        // Leaves the first of the trailing blanks: "AB" followed by three blanks keeps one of
        // them.
        if (last < end) end = last + 1;
    }
    return vxl::SetText(r, text.substr(begin, end - begin));
}
int TrimLeadSp(TTResult* r, TTResult* a, TTVxlComp*) { return Trim(r, a, true, false); }
int TrimTrailSp(TTResult* r, TTResult* a, TTVxlComp*) { return Trim(r, a, false, true); }
int TrimAllSp(TTResult* r, TTResult* a, TTVxlComp*) { return Trim(r, a, true, true); }
int ExcludeSpaces(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 1)) return r->SetNull(), 0;
    if (!ToStrings(a, 1)) return kMismatch;
    std::u16string text = Text(a[0]);
    text.erase(std::remove_if(text.begin(), text.end(), vxl::IsBlank), text.end());
    return vxl::SetText(r, text);
}

// The first L bytes (L = characters) of the UTF-16LE form.
template <class Hash>
int HashText(TTResult* r, TTResult* a, Hash hash) {
    if (AnyNull(a, 1)) return r->SetNull(), 0;
    if (!ToStrings(a, 1)) return kMismatch;
    const std::u16string text = Text(a[0]);
    std::vector<std::uint8_t> bytes;
    // Low byte first. The hash then reads text.size() bytes, half of those built: for "ABCD" these
    // are 41 00 42 00.
    for (char16_t c : text) bytes.push_back(static_cast<std::uint8_t>(c)), bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    return r->SetInt(static_cast<std::int64_t>(hash(bytes.data(), text.size()))), 0;
}
int Hash32(TTResult* r, TTResult* a, TTVxlComp*) { return HashText(r, a, vxl::Crc32); }
int Hash64(TTResult* r, TTResult* a, TTVxlComp*) { return HashText(r, a, vxl::Crc64); }

int IsEqualUncertain(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 3)) return r->SetNull(), 0;
    if (a[0].ToString() != 0 || a[1].ToString() != 0 || a[2].ToInteger() != 0) return kMismatch;
    // A negative threshold such as -1 becomes a huge unsigned one, leaving only texts equal but
    // for case as a match.
    return r->SetBool(vxl::IsEqualUncertain(Text(a[0]), Text(a[1]), static_cast<std::uint32_t>(a[2].Int()))), 0;
}

int House(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 1)) return r->SetNull(), 0;
    if (a[0].ToInteger() != 0) return kMismatch;
    return r->SetInt(vxl::HouseBucket(a[0].Int())), 0;
}
// Takes two pairs of bounds and lists the bucket of each number from the lowest to the highest
// bound given. The order within a pair does not matter, and a gap between the pairs is filled.
int HouseRange(TTResult* r, TTResult* a, TTVxlComp*) {
    for (int i = 0; i < 4; ++i)
        if (a[i].GetType() != TTResult::kNull && a[i].ToInteger() != 0) return kMismatch;
    bool any = false;
    std::uint64_t low = 0, high = 0;
    for (int p = 0; p < 4; p += 2) {
        // A pair with a null on either side is left out as a whole, so nulls here do not make the
        // result null.
        if (a[p].GetType() == TTResult::kNull || a[p + 1].GetType() == TTResult::kNull) continue;
        for (int k = p; k < p + 2; ++k) {
            const std::uint64_t v = static_cast<std::uint64_t>(a[k].Int());
            low = any ? std::min(low, v) : v;
            high = any ? std::max(high, v) : v;
            any = true;
        }
    }
    // Without a complete pair the result is an empty array.
    if (!any) return r->SetArray(0), 0;
    // The limit of 255 matches HouseBucket and keeps the array to at most 256 elements. Negative
    // bounds, very large as unsigned, end at 255 too.
    low = std::min<std::uint64_t>(low, 255);
    high = std::min<std::uint64_t>(high, 255);
    r->SetArray(static_cast<std::int64_t>(high - low + 1));
    // Equal buckets are not merged: bounds 30 and 33 give 30, 30, 32, 32.
    for (std::uint64_t v = low; v <= high; ++v)
        r->Element(static_cast<std::int64_t>(v - low))->SetInt(vxl::HouseBucket(static_cast<std::int64_t>(v)));
    return 0;
}

int PostalCode(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 1)) return r->SetNull(), 0;
    if (!ToStrings(a, 1)) return kMismatch;
    const std::u16string text = Text(a[0]);
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < text.size() && i < 5; ++i) {
        const char16_t c = text[i];
        // A digit takes four bits and any other character eight, so "12345" gives 0x12345 and
        // "K1A" gives 0x4B141. Only the first five characters count, and the result is cut to 32
        // bits.
        v = c >= u'0' && c <= u'9' ? v * 16 + (c - u'0') : v * 256 + c;
    }
    return r->SetInt(static_cast<std::int64_t>(v & 0xFFFFFFFFu)), 0;
}

int StrSplit(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 2)) return r->SetNull(), 0;
    if (!ToStrings(a, 2)) return kMismatch;
    const std::u16string text = Text(a[0]), separator = Text(a[1]);
    std::vector<std::u16string> parts;
    if (separator.empty()) {
        if (!text.empty()) parts.push_back(text);  // nothing to split at
    } else {
        // Neighbouring separators give an empty part, but one at the end does not: "a;;b" splits
        // into a, an empty part and b, while "a;" gives just a.
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t next = text.find(separator, at);
            const std::size_t end = next == std::u16string::npos ? text.size() : next;
            parts.push_back(text.substr(at, end - at));
            at = next == std::u16string::npos ? text.size() : next + separator.size();
        }
    }
    r->SetArray(static_cast<std::int64_t>(parts.size()));
    for (std::size_t i = 0; i < parts.size(); ++i) r->Element(static_cast<std::int64_t>(i))->SetString(parts[i].c_str());
    return 0;
}

// Maps one unit to one unit, so the text keeps its length; ligatures and sharp s become a single
// letter. Units it has no rule for, digits and signs included, come back unchanged.
char16_t Fold(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    if (c >= 0x100) return c;
    if ((c >= 0xC0 && c <= 0xC6) || (c >= 0xE0 && c <= 0xE6)) return u'A';
    if (c == 0xC7 || c == 0xE7) return u'C';
    if ((c >= 0xC8 && c <= 0xCB) || (c >= 0xE8 && c <= 0xEB)) return u'E';
    if ((c >= 0xCC && c <= 0xCF) || (c >= 0xEC && c <= 0xEF)) return u'I';
    if (c == 0xD0 || c == 0xF0) return u'D';
    if (c == 0xD1 || c == 0xF1) return u'N';
    if ((c >= 0xD2 && c <= 0xD6) || c == 0xD8 || (c >= 0xF2 && c <= 0xF6) || c == 0xF8) return u'O';
    if ((c >= 0xD9 && c <= 0xDC) || (c >= 0xF9 && c <= 0xFC)) return u'U';
    if (c == 0xDD || c == 0xFD || c == 0xFF || c == 0x9F) return u'Y';
    if (c == 0xDE || c == 0xFE) return u'T';
    // 0x8A, 0x9A and the similar values below 0xA0 are letters at their Windows-1252 positions,
    // not Unicode ones.
    if (c == 0xDF || c == 0x8A || c == 0x9A) return u'S';
    if (c == 0x8C || c == 0x9C) return u'O';
    if (c == 0x8E || c == 0x9E) return u'Z';
    return c;
}
int W2A(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 1)) return r->SetNull(), 0;
    if (!ToStrings(a, 1)) return kMismatch;
    std::u16string text = Text(a[0]);
    for (char16_t& c : text) c = Fold(c);
    return vxl::SetText(r, text);
}

int Like(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 3)) return r->SetNull(), 0;
    if (a[0].ToString() != 0 || a[1].ToString() != 0 || a[2].ToInteger() != 0) return kMismatch;
    // The third argument is the number of the escape character, cut to 16 bits; 0 means none.
    return r->SetBool(vxl::Like(Text(a[0]), Text(a[1]), static_cast<char16_t>(a[2].Int() & 0xFFFF))), 0;
}

// The signature has one letter for each argument. The functions index their arguments without
// checking a count, so its length must agree with what the function reads.
struct Entry {
    const char16_t* name;
    const char16_t* signature;
    TTBuiltin function;
};
const Entry kKeyFunctions[] = {
    {u"random", u"", Random}, {u"StrToInt", u"v", StrToInt}, {u"CharCode", u"vv", CharCode},
    {u"FixSL", u"vvv", FixSL}, {u"VarSL", u"vv", VarSL}, {u"Soundex16", u"v", Soundex16},
    {u"Soundex32", u"v", Soundex32}, {u"HashedSoundex32", u"vv", HashedSoundex32},
    {u"HashedSoundex64", u"vv", HashedSoundex64}, {u"SoundexFix", u"vv", SoundexFix},
    {u"ShiftLeft", u"vv", ShiftLeft}, {u"ShiftRight", u"vv", ShiftRight}, {u"MajorBits", u"vv", MajorBits},
    {u"MinorBits", u"vv", MinorBits}, {u"StrLeft", u"vv", StrLeft}, {u"StrRight", u"vv", StrRight},
    {u"StrMid", u"vvv", StrMid}, {u"TrimLeadSp", u"v", TrimLeadSp}, {u"TrimTrailSp", u"v", TrimTrailSp},
    {u"TrimAllSp", u"v", TrimAllSp}, {u"ExcludeSpaces", u"v", ExcludeSpaces}, {u"Hash32", u"v", Hash32},
    {u"Hash64", u"v", Hash64}, {u"IsEqualUncertain", u"vvv", IsEqualUncertain}, {u"House", u"v", House},
    {u"HouseRange", u"vvvv", HouseRange}, {u"PostalCode", u"v", PostalCode}, {u"StrSplit", u"vv", StrSplit},
    {u"W2A", u"v", W2A}, {u"Like", u"vvv", Like},
};

}  // namespace

int CIxxPreCompiler::Initialize() {
    TTVxlStdComp::Initialize();
    // Done after the base class has initialised itself. Adding a function takes only a new row in
    // the table.
    for (const Entry& e : kKeyFunctions) RegisterBuiltin(5, e.name, e.signature, e.function);
    return 0;
}

void CIxxCompiler::SetFields(const std::vector<kvo2x0ixx::FieldDescription>& fields, std::uint32_t codePage) {
    m_fields.clear();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        Field f;
        // The position in the list is what the record is later asked for, so the fields must come
        // in the record's own order.
        f.index = static_cast<int>(i);
        f.name = fields[i].name.empty() ? std::u16string() : std::u16string(fields[i].name.w_str());
        f.type = fields[i].kind;
        f.id = fields[i].id;
        m_fields.push_back(std::move(f));
    }
    m_codePage = codePage;
    ClearError();
}

// The name must match exactly, case included, and the first field of that name wins. An unknown
// name is kept in m_missing, which a later successful lookup clears.
int CIxxCompiler::GetFieldValue(const char16_t* name) {
    Field* field = nullptr;
    for (Field& f : m_fields)
        if (f.name == name) {
            field = &f;
            break;
        }
    if (field == nullptr) {
        m_missing = name;
        return kVxlUnknownField;
    }
    // Marked before a value is read, so the fields an expression uses are noted even with no
    // record set; the result is then null and the call still succeeds.
    field->used = true;
    m_missing.clear();
    decore::gis_variant_t value;
    if (m_record != nullptr) m_record->GetValue(field->index, &value);
    TTResult& r = Result();
    if (value.IsEmpty()) return r.SetNull(), 0;
    // These are field type codes, not ValueKind numbers: 5 is a float here but a string there. The
    // typed getters raise if the record delivers another kind than the type expects.
    switch (field->type) {
        case 1:
        case 2:
            // 16-bit fields hold 16-bit values.
            r.SetInt(value.Kind() == decore::ValueKind::Int16 ? value.GetInt16() : value.GetInt32());
            return 0;
        case 5: r.SetReal(value.GetFloat()); return 0;
        case 6: r.SetReal(value.GetDouble()); return 0;
        case 7: {
            const decore::str_t& s = value.GetString();
            r.SetString(s.empty() ? u"" : s.w_str());
            return 0;
        }
        // Reached only for a value that is present; an empty one of such a type has already
        // returned null with status 0.
        default: r.SetNone(); return kVxlTypeMismatch;
    }
}
