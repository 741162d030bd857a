// Key-field combinations, their orders and the fields of key texts.
//
// A key text holds its field values separated by U+000D; an empty value
// leaves an empty part between two separators.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace geocode {

constexpr char16_t kKeySeparator = 13;
using FieldList = std::vector<std::uint32_t>;

// The field of `text` with the given 0-based index; empty when the text has
// fewer fields.
std::u16string GetTextField(const std::u16string& text, char16_t separator, std::uint32_t index);
// The listed fields of text, in list order, joined with U+000D.
std::u16string JoinFields(const std::u16string& text, const FieldList& fields);

// The largest field count whose combination count is exact in 32 bits.
constexpr std::uint32_t kMaxCombinationFields = 17;

// Appends every k-element subset of {0 .. n-1} in lexicographic order (k = 0:
// nothing). n above 17 or k above n raise std::invalid_argument naming both.
void EnumerateCombinations(std::uint32_t n, std::uint32_t k, std::vector<FieldList>& out);

// The next permutation in ascending lexicographic order (unsigned values);
// false and unchanged when values are in descending order or n < 2. Values
// must be distinct; at most 255 of them.
bool NextPermutation(std::uint32_t* values, std::uint32_t n);

// The field orders starting at each of fields[0 .. last]: order r is
// fields[r .. last], fields[last+1 ..], fields[0 .. r-1]; lead count r is
// |fields| - r.
void BuildFieldRotations(const FieldList& fields, std::uint32_t last, std::vector<FieldList>& orders,
                         std::vector<std::uint32_t>& leadCounts);

// Element by element as unsigned values, then the shorter list first.
int CompareSequences(const FieldList& a, const FieldList& b);
struct CSequenceOrder {
    int operator()(const FieldList& a, const FieldList& b) const { return CompareSequences(a, b); }
};
// Index of the first list equal to key, or -1.
int FindSequence(const FieldList& key, const std::vector<FieldList>& lists);
// Index of the first value equal to key, or -1.
int FindValue(std::uint32_t key, const std::uint32_t* values, std::uint32_t count);
void ReplaceValue(std::uint32_t oldValue, std::uint32_t newValue, std::uint32_t* values, std::uint32_t count);

}  // namespace geocode
