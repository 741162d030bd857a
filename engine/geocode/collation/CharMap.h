// The one collation of the lookup index: every code unit goes through the
// diacritic map (a character with diacritic folds onto its plain character),
// after ICU's simple upper-case mapping in the case-folding forms. The
// upper case is that of the character a unit belongs to: the low unit of a
// surrogate pair becomes the low unit of the upper case of the pair's code
// point. Upper case never moves a supplementary character to another high
// surrogate (the tests check every code point), so a high unit stands for
// itself and the unit before a low one is all the context a fold needs.
//
// Texts are zero-terminated UTF-16. A text that ends compares as code unit 0
// at that position, so a proper prefix sorts first. Prefix tests never cut
// a surrogate pair: a search text is compared over all its code units.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"

namespace geocode {

constexpr char16_t kTokenSeparator = 13;

// 65536 entries indexed by code unit; 0 = the code unit stands for itself.
class CCharMap {
public:
    // The most pairs a map keeps.
    static constexpr std::uint32_t kMaxPairs = 65536;

    CCharMap();
    // table[characters[i]] = values[i] for i in order (a later pair for the
    // same character wins; a value 0 leaves the character standing for
    // itself). Keeps copies of both arrays.
    void SetPairs(const char16_t* values, const char16_t* characters, std::uint32_t count);

    char16_t Mapped(char16_t c) const {
        const char16_t m = m_table[c];
        return m ? m : c;
    }
    char16_t Raw(char16_t c) const { return m_table[c]; }
    const char16_t* Table() const { return m_table.get(); }
    const std::vector<char16_t>& Values() const { return m_values; }
    const std::vector<char16_t>& Characters() const { return m_characters; }
    std::uint32_t Count() const { return static_cast<std::uint32_t>(m_values.size()); }

private:
    std::unique_ptr<char16_t[]> m_table;
    std::vector<char16_t> m_values;
    std::vector<char16_t> m_characters;
};

// m(a) - m(b).
inline int CharMapCompare(const CCharMap& map, char16_t a, char16_t b) {
    return static_cast<int>(map.Mapped(a)) - static_cast<int>(map.Mapped(b));
}
// ICU's simple upper-case mapping of every code unit, made once per
// process (65536 entries).
const char16_t* UpperUnitTable();
inline char16_t UpperUnit(char16_t c) {
    if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    static const char16_t* const table = UpperUnitTable();
    return table[c];
}
inline bool IsHighSurrogateUnit(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogateUnit(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// The low unit of the upper case of the code point of the pair high, low.
char16_t UpperLowSurrogate(char16_t high, char16_t low);
// The upper case of unit c, which follows unit previous (0 at the start of
// a text): a low surrogate after a high one as part of its code point, any
// other unit as UpperUnit.
inline char16_t UpperUnitAfter(char16_t previous, char16_t c) {
    if (IsLowSurrogateUnit(c) && IsHighSurrogateUnit(previous)) return UpperLowSurrogate(previous, c);
    return UpperUnit(c);
}

int CompareExact(const CCharMap& map, const char16_t* p, const char16_t* q);
int CompareNoCase(const CCharMap& map, const char16_t* p, const char16_t* q);
// At most n positions; the end of p is never compared.
int CompareNExact(const CCharMap& map, const char16_t* p, const char16_t* q, std::size_t n);
int CompareNNoCase(const CCharMap& map, const char16_t* p, const char16_t* q, std::size_t n);
// Orders of string-keyed trees, without the map.
int CompareCodeUnits(const char16_t* p, const char16_t* q);
int CompareUpper(const char16_t* p, const char16_t* q);

// The number of characters of a text (a surrogate pair counts once).
std::size_t CountCharacters(const char16_t* p);
// The code units of the first n characters of p (the whole text when it is
// shorter); never ends inside a surrogate pair.
std::size_t UnitsOfCharacters(const char16_t* p, std::size_t n);

// Search of a sorted collection: LessOrEqual (key, element) and Accepts
// (key, element): starts-with for texts, equality for values.
template <class Key>
class CMatcher {
public:
    virtual ~CMatcher() = default;
    virtual bool LessOrEqual(const Key& key, const Key& element) const = 0;
    virtual bool Accepts(const Key& key, const Key& element) const = 0;
};

// Text prefix matcher over the map, exact or case-folding.
class CPrefixMatcher final : public CMatcher<const char16_t*> {
public:
    CPrefixMatcher(const CCharMap& map, bool noCase) : m_map(map), m_noCase(noCase) {}
    bool LessOrEqual(const char16_t* const& text, const char16_t* const& element) const override;
    // The element starts with text over all of text's code units.
    bool Accepts(const char16_t* const& text, const char16_t* const& element) const override;

private:
    const CCharMap& m_map;
    bool m_noCase;
};

class CValueMatcher final : public CMatcher<std::uint32_t> {
public:
    bool LessOrEqual(const std::uint32_t& value, const std::uint32_t& element) const override {
        return element >= value;
    }
    bool Accepts(const std::uint32_t& value, const std::uint32_t& element) const override { return element == value; }
};

// Binary search over element(first) .. element(last) of a sorted collection:
// the first index whose element the matcher accepts; without a match the
// index of the last element ordered before the key, or first when there is
// none. Callers test the element at the returned index.
template <class Key, class Element>
std::int64_t FindFirstMatch(const Key& key, Element element, std::int64_t first, std::int64_t last,
                            const CMatcher<Key>& matcher) {
    std::int64_t lo = first, hi = last, mid = first;
    while (hi >= lo) {
        mid = lo + (hi - lo) / 2;
        const Key e = element(mid);
        if (matcher.Accepts(key, e)) {
            while (mid > first && matcher.Accepts(key, element(mid - 1))) --mid;
            return mid;
        }
        if (matcher.LessOrEqual(key, e)) {
            hi = mid - 1;
            if (hi < lo && lo > first) --mid;
        } else {
            lo = mid + 1;
        }
    }
    return mid;
}

// Index of value relative to first among count sorted values; -1 for an
// empty range, a negative number when absent.
template <class Element>
std::int64_t FindValueIndex(std::uint32_t value, Element element, std::int64_t first, std::int64_t count) {
    if (count == 0) return -1;
    std::int64_t i = FindFirstMatch<std::uint32_t>(value, element, first, first + count - 1, CValueMatcher());
    if (element(i) != value) i = -1;
    return i - first;
}

// Comparison objects handed out by the model, each over a map that it does
// not own (the model outlives them).
class CCharCompareI {
public:
    virtual int Compare(char16_t a, char16_t b) const = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;

protected:
    virtual ~CCharCompareI() = default;
};

class CStringCompareI {
public:
    // compare(p, q) <= 0.
    virtual bool IsLessOrEqual(const char16_t* p, const char16_t* q) const = 0;
    // q begins with p in this order.
    virtual bool StartsWith(const char16_t* p, const char16_t* q) const = 0;
    virtual int Compare(const char16_t* p, const char16_t* q) const = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;

protected:
    virtual ~CStringCompareI() = default;
};

class CCharMapView {
public:
    virtual char16_t GetMapped(char16_t c) const = 0;
    virtual void GetPairs(const char16_t** plain, const char16_t** diacritic, std::uint32_t* count) const = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;

protected:
    virtual ~CCharMapView() = default;
};

CMyUnkPtr<CCharCompareI> MakeCharCompare(const CCharMap& map, bool caseSensitive);
// separatorRule non-zero: code 13 in the searched text matches a space or
// the end of the stored text (CompareSeparated); zero: the plain comparison.
CMyUnkPtr<CStringCompareI> MakeStringCompare(const CCharMap& map, bool caseSensitive, bool separatorRule);
CMyUnkPtr<CCharMapView> MakeCharMapView(const CCharMap& map);

// Separator-aware comparison of a searched text p (tokens separated by 13)
// with a stored text q.
int CompareSeparated(const CCharMap& map, bool noCase, const char16_t* p, const char16_t* q);

// Ascending 16-bit symbols.
void SortSymbols(char16_t* symbols, std::size_t count);
void SortSymbols(char32_t* symbols, std::size_t count);
// The character at text[i]: a surrogate pair as its code point, any other
// unit as itself.
char32_t CharacterAt(const char16_t* text, std::size_t i);
// Appends c as UTF-16 (a supplementary code point as its pair).
void AppendCharacter(std::u16string& text, char32_t c);
// The upper case of character c after unit previous, as UpperUnitAfter
// does for its units.
char32_t UpperCharacter(char16_t previous, char32_t c);
// Texts in the map's order (exact or case-folding); equal texts in no
// guaranteed order.
void SortTexts(const CCharMap& map, bool noCase, std::vector<std::u16string>& texts);

}  // namespace geocode
