/*
 * Orders and matches zero-terminated UTF-16 texts: in the map's orders a unit is upper-cased if
 * asked, then mapped, and the first non-zero difference gives the result. The comparison objects,
 * the prefix matcher and the map view all refer to a CCharMap owned elsewhere, so SetPairs changes
 * their answers at once. A collection sorted under the old pairs must then be sorted again before
 * FindFirstMatch can search it.
 */
#include "engine/geocode/collation/CharMap.h"

#include <algorithm>
#include <cstring>

#include <unicode/uchar.h>

#include "engine/core/text/TextFunctions.h"
#include "engine/geocode/collation/Sorts.h"

namespace geocode {

namespace {

std::size_t Length(const char16_t* p) {
    std::size_t n = 0;
    while (p[n]) ++n;
    return n;
}

bool IsHighSurrogate(char16_t c) { return IsHighSurrogateUnit(c); }
bool IsLowSurrogate(char16_t c) { return IsLowSurrogateUnit(c); }

// The unit at p[i], upper-cased with its character in the case-folding
// forms.
template <bool NoCase>
char16_t Fold(const char16_t* p, std::size_t i) {
    if constexpr (NoCase) return UpperUnitAfter(i ? p[i - 1] : 0, p[i]);
    return p[i];
}

// A q that ends first sets 0 against a non-zero unit of p and returns there, which keeps the loop
// inside q. This relies on the map having no entry for code 0.
template <bool NoCase>
int CompareAll(const CCharMap& map, const char16_t* p, const char16_t* q) {
    std::size_t i = 0;
    for (; p[i]; ++i) {
        const int r = CharMapCompare(map, Fold<NoCase>(p, i), Fold<NoCase>(q, i));
        if (r != 0) return r;
    }
    // p has ended: AB against ABC gives 0 - 67 = -67 when C maps to itself.
    return CharMapCompare(map, 0, Fold<NoCase>(q, i));
}

// The end of p stops the loop uncompared, so AB against ABC gives 0 for n = 2 or more, while ABC
// against AB differs at n = 3.
template <bool NoCase>
int CompareN(const CCharMap& map, const char16_t* p, const char16_t* q, std::size_t n) {
    for (std::size_t i = 0; i < n && p[i]; ++i) {
        const int r = CharMapCompare(map, Fold<NoCase>(p, i), Fold<NoCase>(q, i));
        if (r != 0) return r;
    }
    return 0;
}

// The order is by code unit, so a surrogate pair sorts before the units from E000 hex up.
template <bool NoCase>
int CompareUnitsNoMap(const char16_t* p, const char16_t* q) {
    std::size_t i = 0;
    while (p[i] && Fold<NoCase>(p, i) == Fold<NoCase>(q, i)) ++i;
    return static_cast<int>(Fold<NoCase>(p, i)) - static_cast<int>(Fold<NoCase>(q, i));
}

// Rule of the searched text: 13 matches a space or the end of q. pn and qn
// bound both texts (a text ends at its bound or at a 0).
int Separated(const CCharMap& map, bool noCase, const char16_t* p, std::size_t pn, const char16_t* q,
              std::size_t qn) {
    std::size_t i = 0, j = 0;
    int r = 0;
    char16_t pa0 = 0, pb0 = 0;  // the units before a and b
    for (;;) {
        const char16_t a = i < pn ? p[i] : 0;
        const char16_t b = j < qn ? q[j] : 0;
        const char16_t beforeA = pa0, beforeB = pb0;
        pa0 = a;
        // At the end of q neither j nor the unit before b moves on, so b stays 0 while the rest of
        // p is still compared: AB, 13 matches AB, but AB, 13, C does not.
        if (b) pb0 = b;
        ++i;
        if (b) ++j;
        // Two separators match only as the last units of both texts; elsewhere a stored 13 differs
        // from the searched one by 32 - 13 = 19.
        if (a == kTokenSeparator && b == kTokenSeparator) {
            const char16_t pa = i < pn ? p[i] : 0;
            const char16_t qb = j < qn ? q[j] : 0;
            if (pa == 0 && qb == 0) return 0;
        }
        if (a == kTokenSeparator) {
            const char16_t fb = noCase ? UpperUnitAfter(beforeB, b) : b;
            // The separator stands for a space and b is not mapped: against C the result is 32 -
            // 67 = -35.
            r = (b == 32 || b == 0) ? 0 : 32 - static_cast<int>(fb);
        } else if (noCase) {
            r = CharMapCompare(map, UpperUnitAfter(beforeA, a), UpperUnitAfter(beforeB, b));
        } else {
            r = CharMapCompare(map, a, b);
        }
        if (r != 0 || a == 0) return r;
    }
}

class CCharCompareImpl final : public CCharCompareI {
public:
    CCharCompareImpl(const CCharMap& map, bool noCase) : m_map(map), m_noCase(noCase) {}
    int Compare(char16_t a, char16_t b) const override {
        return m_noCase ? CharMapCompare(m_map, UpperUnit(a), UpperUnit(b)) : CharMapCompare(m_map, a, b);
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CCharCompareImpl> m_member{this, FALSE};
    const CCharMap& m_map;
    bool m_noCase;
};

class CStringCompareImpl final : public CStringCompareI {
public:
    CStringCompareImpl(const CCharMap& map, bool noCase, bool separated)
        : m_map(map), m_noCase(noCase), m_separated(separated) {}
    int Compare(const char16_t* p, const char16_t* q) const override {
        if (m_separated) return CompareSeparated(m_map, m_noCase, p, q);
        return m_noCase ? CompareNoCase(m_map, p, q) : CompareExact(m_map, p, q);
    }
    bool IsLessOrEqual(const char16_t* p, const char16_t* q) const override { return Compare(p, q) <= 0; }
    bool StartsWith(const char16_t* p, const char16_t* q) const override {
        const std::size_t pn = Length(p);
        if (m_separated) {
            // Both cut after the characters of p, never inside a pair.
            const std::size_t qn = UnitsOfCharacters(q, CountCharacters(p));
            // For p = AB, 13 the count is 3, so q = AB CD is cut after its space, which the 13
            // matches; uncut, the C would make the texts differ.
            return Separated(m_map, m_noCase, p, pn, q, qn) == 0;
        }
        return (m_noCase ? CompareNNoCase(m_map, p, q, pn) : CompareNExact(m_map, p, q, pn)) == 0;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CStringCompareImpl> m_member{this, FALSE};
    const CCharMap& m_map;
    bool m_noCase;
    bool m_separated;
};

class CCharMapViewImpl final : public CCharMapView {
public:
    explicit CCharMapViewImpl(const CCharMap& map) : m_map(map) {}
    // Gives 0 for a character without a mapping, where CCharMap::Mapped gives the character
    // itself.
    char16_t GetMapped(char16_t c) const override { return m_map.Raw(c); }
    // The pointers lead into the map's own vectors, so the next SetPairs makes them invalid.
    void GetPairs(const char16_t** plain, const char16_t** diacritic, std::uint32_t* count) const override {
        *plain = m_map.Values().data();
        *diacritic = m_map.Characters().data();
        *count = m_map.Count();
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CCharMapViewImpl> m_member{this, FALSE};
    const CCharMap& m_map;
};

}  // namespace

CCharMap::CCharMap() : m_table(new char16_t[65536]()) {}

// Both arrays are copied before the table is cleared, so the arguments may point into this map's
// own pairs, and a failed allocation leaves the old map intact.
void CCharMap::SetPairs(const char16_t* values, const char16_t* characters, std::uint32_t count) {
    std::vector<char16_t> v(values, values + count), c(characters, characters + count);
    std::fill(m_table.get(), m_table.get() + 65536, char16_t{0});
    for (std::uint32_t i = 0; i < count; ++i) m_table[c[i]] = v[i];
    m_values = std::move(v);
    m_characters = std::move(c);
}

// The pair D801 DC28 is code point 10428 hex, its upper case is 10400, and the result is DC00. The
// arguments must be a true high and low unit; the arithmetic does not check them.
char16_t UpperLowSurrogate(char16_t high, char16_t low) {
    const auto cp = static_cast<UChar32>(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
    const UChar32 upper = u_toupper(cp);
    // Only a mapping within the pair's high unit is taken (all of them are).
    if (upper < 0x10000 || static_cast<char16_t>(0xD800 + ((upper - 0x10000) >> 10)) != high) return low;
    return static_cast<char16_t>(0xDC00 + ((upper - 0x10000) & 0x3FF));
}

const char16_t* UpperUnitTable() {
    static const std::unique_ptr<char16_t[]> table = [] {
        std::unique_ptr<char16_t[]> t(new char16_t[65536]);
        // The counter is 32 bits wide because a char16_t would wrap from 65535 to 0 and never end
        // the loop.
        for (std::uint32_t c = 0; c < 65536; ++c) t[c] = WideToUpperChar(static_cast<char16_t>(c));
        return t;
    }();
    return table.get();
}

int CompareExact(const CCharMap& map, const char16_t* p, const char16_t* q) { return CompareAll<false>(map, p, q); }
int CompareNoCase(const CCharMap& map, const char16_t* p, const char16_t* q) { return CompareAll<true>(map, p, q); }
int CompareNExact(const CCharMap& map, const char16_t* p, const char16_t* q, std::size_t n) {
    return CompareN<false>(map, p, q, n);
}
int CompareNNoCase(const CCharMap& map, const char16_t* p, const char16_t* q, std::size_t n) {
    return CompareN<true>(map, p, q, n);
}
int CompareCodeUnits(const char16_t* p, const char16_t* q) { return CompareUnitsNoMap<false>(p, q); }
int CompareUpper(const char16_t* p, const char16_t* q) { return CompareUnitsNoMap<true>(p, q); }

std::size_t CountCharacters(const char16_t* p) {
    std::size_t n = 0;
    for (std::size_t i = 0; p[i]; ++i)
        if (!(IsLowSurrogate(p[i]) && i > 0 && IsHighSurrogate(p[i - 1]))) ++n;
    return n;
}

std::size_t UnitsOfCharacters(const char16_t* p, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t c = 0; c < n && p[i]; ++c) {
        ++i;
        // p[i] is at worst the terminator, since p[i - 1] was not 0.
        if (IsHighSurrogate(p[i - 1]) && IsLowSurrogate(p[i])) ++i;
    }
    return i;
}

// The elements must be sorted with the same map and case setting, or the binary search turns the
// wrong way.
bool CPrefixMatcher::LessOrEqual(const char16_t* const& text, const char16_t* const& element) const {
    return (m_noCase ? CompareNoCase(m_map, text, element) : CompareExact(m_map, text, element)) <= 0;
}

// Accepted elements are neighbours in that order, which lets FindFirstMatch step back to the first
// one. An empty text accepts every element.
bool CPrefixMatcher::Accepts(const char16_t* const& text, const char16_t* const& element) const {
    const std::size_t n = Length(text);
    return (m_noCase ? CompareNNoCase(m_map, text, element, n) : CompareNExact(m_map, text, element, n)) == 0;
}

int CompareSeparated(const CCharMap& map, bool noCase, const char16_t* p, const char16_t* q) {
    return Separated(map, noCase, p, SIZE_MAX, q, SIZE_MAX);
}

CMyUnkPtr<CCharCompareI> MakeCharCompare(const CCharMap& map, bool caseSensitive) {
    return CMyUnkPtr<CCharCompareI>(new CCharCompareImpl(map, !caseSensitive));
}

CMyUnkPtr<CStringCompareI> MakeStringCompare(const CCharMap& map, bool caseSensitive, bool separatorRule) {
    return CMyUnkPtr<CStringCompareI>(new CStringCompareImpl(map, !caseSensitive, separatorRule));
}

CMyUnkPtr<CCharMapView> MakeCharMapView(const CCharMap& map) {
    return CMyUnkPtr<CCharMapView>(new CCharMapViewImpl(map));
}

void SortSymbols(char16_t* symbols, std::size_t count) { std::sort(symbols, symbols + count); }
void SortSymbols(char32_t* symbols, std::size_t count) { std::sort(symbols, symbols + count); }

char32_t CharacterAt(const char16_t* text, std::size_t i) {
    const char16_t c = text[i];
    // Reading one unit ahead stays within the text, because a high unit is not the terminator.
    if (IsHighSurrogate(c) && IsLowSurrogate(text[i + 1]))
        return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    return c;
}

// For 10428 hex the offset is 428, giving D800 + 1 and DC00 + 28. c must not exceed 10FFFF, or the
// first unit leaves the high range.
void AppendCharacter(std::u16string& text, char32_t c) {
    if (c < 0x10000) {
        text.push_back(static_cast<char16_t>(c));
        return;
    }
    text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
}

// previous matters only for c below 10000 hex; a supplementary character is split and joined again
// around its unchanged high unit.
char32_t UpperCharacter(char16_t previous, char32_t c) {
    if (c < 0x10000) return UpperUnitAfter(previous, static_cast<char16_t>(c));
    const auto high = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    const char16_t low = UpperLowSurrogate(high, static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (low - 0xDC00);
}

// Only c_str() pointers are compared, so a text counts up to its first 0.
void SortTexts(const CCharMap& map, bool noCase, std::vector<std::u16string>& texts) {
    SentinelSort(texts.data(), texts.size(), [&](const std::u16string& a, const std::u16string& b) {
        return CompareTexts(map, noCase, a.c_str(), b.c_str()) < 0;
    });
}

}  // namespace geocode
