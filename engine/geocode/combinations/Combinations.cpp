/*
 * Picks fields out of key texts and builds the field lists that combine and order them.
 * GetTextField finds one field by counting separators, and JoinFields calls it once per listed
 * field. EnumerateCombinations appends k-element subsets to a list the caller may already have
 * filled, while BuildFieldRotations starts its two output lists afresh. The remaining functions
 * compare, search or change plain sequences in place. No state is kept between calls.
 */
#include "engine/geocode/combinations/Combinations.h"

#include <algorithm>

namespace geocode {

std::u16string GetTextField(const std::u16string& text, char16_t separator, std::uint32_t index) {
    std::size_t start = 0;
    for (std::uint32_t i = 0; i < index; ++i) {
        const std::size_t sep = text.find(separator, start);
        if (sep == std::u16string::npos) return {};
        start = sep + 1;
    }
    // A text that ends in a separator puts start at its size, so its last field is empty rather
    // than out of range.
    if (start >= text.size()) return {};
    const std::size_t end = text.find(separator, start);
    return text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
}

std::u16string JoinFields(const std::u16string& text, const FieldList& fields) {
    std::u16string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // An index past the last field adds nothing, but its separator is still written, so later
        // fields keep their place.
        out += GetTextField(text, kKeySeparator, fields[i]);
        if (i + 1 < fields.size()) out += kKeySeparator;
    }
    return out;
}

void EnumerateCombinations(std::uint32_t n, std::uint32_t k, std::vector<FieldList>& out) {
    if (n > kMaxCombinationFields || k > n)
        throw std::invalid_argument("key-field combinations of " + std::to_string(k) + " of " + std::to_string(n) +
                                    " fields: at most " + std::to_string(kMaxCombinationFields) +
                                    " fields and no more chosen than there are");
    if (k == 0) return;
    // C(n, k) as the product of max+1 .. n, then divided by 2 .. n-max: exact
    // in 32 bits for n <= 17.
    const std::uint32_t mx = std::max(k, n - k);
    // C(17, 8) is the largest case: 10 * 11 * ... * 17 = 980179200 still fits, and dividing by 2
    // to 8 gives 24310.
    std::uint32_t count = 1;
    for (std::uint32_t v = mx + 1; v <= n; ++v) count *= v;
    for (std::uint32_t d = 2; d <= n - mx; ++d) count /= d;
    const std::size_t base = out.size();
    out.resize(base + count);
    FieldList list(k);
    for (std::uint32_t i = 0; i < k; ++i) list[i] = i;
    out[base] = list;
    for (std::uint32_t i = 1; i < count; ++i) {
        // Finds the last position that can still grow. With n = 4 and k = 2, {0, 3} has 3 at its
        // limit, so 0 becomes 1 and the tail restarts: {1, 2}.
        std::uint32_t p = k - 1;
        while (list[p] >= n - k + p) --p;
        ++list[p];
        for (std::uint32_t q = p + 1; q < k; ++q) list[q] = list[q - 1] + 1;
        out[base + i] = list;
    }
}

bool NextPermutation(std::uint32_t* values, std::uint32_t n) {
    if (n < 2 || n > 255) return false;
    // Signed, so that the scan can run down to -1, which means descending order throughout.
    std::int64_t i = static_cast<std::int64_t>(n) - 2;
    while (i >= 0 && values[i] > values[i + 1]) --i;
    if (i < 0) return false;
    // For 1 3 2, i is 0 and j stops at the 2; the swap gives 2 3 1 and reversing the descending
    // tail gives 2 1 3.
    std::uint32_t j = static_cast<std::uint32_t>(i) + 1;
    while (j + 1 < n && values[j + 1] > values[i]) ++j;
    std::swap(values[i], values[j]);
    std::reverse(values + i + 1, values + n);
    return true;
}

void BuildFieldRotations(const FieldList& fields, std::uint32_t last, std::vector<FieldList>& orders,
                         std::vector<std::uint32_t>& leadCounts) {
    const std::uint32_t a = static_cast<std::uint32_t>(fields.size());
    orders.assign(1, fields);
    leadCounts.assign(1, a);
    for (std::uint32_t r = 1; r <= last && r < a; ++r) {
        // Fields {4, 7, 9} with last = 1 give {4, 7, 9} and {7, 9, 4}, with lead counts 3 and 2.
        FieldList order(fields.begin() + r, fields.end());
        order.insert(order.end(), fields.begin(), fields.begin() + r);
        orders.push_back(std::move(order));
        leadCounts.push_back(a - r);
    }
}

int CompareSequences(const FieldList& a, const FieldList& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int FindSequence(const FieldList& key, const std::vector<FieldList>& lists) {
    for (std::size_t i = 0; i < lists.size(); ++i)
        if (lists[i] == key) return static_cast<int>(i);
    return -1;
}

int FindValue(std::uint32_t key, const std::uint32_t* values, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i)
        if (values[i] == key) return static_cast<int>(i);
    return -1;
}

void ReplaceValue(std::uint32_t oldValue, std::uint32_t newValue, std::uint32_t* values, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i)
        if (values[i] == oldValue) values[i] = newValue;
}

}  // namespace geocode
