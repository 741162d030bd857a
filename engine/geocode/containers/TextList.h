// Texts one after another in one buffer: text i spans units
// [ends[i - 1], ends[i]) (from 0 for the first).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace geocode {

struct STextList {
    std::vector<char16_t> units;
    std::vector<std::size_t> ends;

    std::size_t size() const { return ends.size(); }
    std::u16string_view operator[](std::size_t i) const {
        const std::size_t b = i ? ends[i - 1] : 0;
        return {units.data() + b, ends[i] - b};
    }
    void Add(std::u16string_view text) {
        units.insert(units.end(), text.begin(), text.end());
        ends.push_back(units.size());
    }
    // Closes the text of the units appended since the last one.
    void Close() { ends.push_back(units.size()); }
    void clear() {
        units.clear();
        ends.clear();
    }
};

}  // namespace geocode
