// Small text helpers of the handheld library: ASCII letter case, names
// compared without it, and splitting at a delimiter.
#pragma once

#include <string>
#include <vector>

namespace handheld {

inline char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

inline std::u16string LowerText(std::u16string s) {
    for (char16_t& c : s) c = LowerAscii(c);
    return s;
}

// Equal but for ASCII letter case.
inline bool SameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// The pieces of text between the delimiters (one piece for a text
// without one, empty pieces kept).
inline std::vector<std::u16string> SplitText(const std::u16string& text, char16_t at) {
    std::vector<std::u16string> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t to = text.find(at, from);
        out.push_back(text.substr(from, to == std::u16string::npos ? std::u16string::npos : to - from));
        if (to == std::u16string::npos) break;
        from = to + 1;
    }
    return out;
}

// Without leading and trailing blanks and tabs.
inline std::u16string TrimBlanks(const std::u16string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == u' ' || s[a] == u'\t')) ++a;
    while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t')) --b;
    return s.substr(a, b - a);
}

}  // namespace handheld
