// Comparisons of the routines' keywords and keys without regard to the case
// of the letters A to Z (the words compared are ASCII: type words, "N/R",
// "{SRS}", class names, list keys as the engine writes them).
#pragma once

#include <string_view>

namespace forms {

inline char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

inline bool EqualsAsciiCaseless(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

inline bool ContainsAsciiCaseless(std::u16string_view hay, std::u16string_view needle) {
    for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i)
        if (EqualsAsciiCaseless(hay.substr(i, needle.size()), needle)) return true;
    return false;
}

}  // namespace forms
