// Text conversions of the tests: ASCII and Latin-1 text to UTF-16 and back.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// Each byte as one UTF-16 unit.
inline std::u16string Wide(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// The ASCII text of UTF-16 text, '?' for every unit outside ASCII.
inline std::string Narrow(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

}  // namespace testsupport
