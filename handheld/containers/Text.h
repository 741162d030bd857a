// Small text helpers of the handheld library: ASCII letter case, names
// compared without it, splitting at a delimiter, and BSTRs in and out of
// COM calls.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/bstr.h"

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

// A BSTR argument of a text, freed with the holder.
class BstrArg {
public:
    explicit BstrArg(const std::u16string& s) : b_(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    ~BstrArg() { SysFreeString(b_); }
    BstrArg(const BstrArg&) = delete;
    BstrArg& operator=(const BstrArg&) = delete;
    operator BSTR() const { return b_; }

private:
    BSTR b_;
};

// The text of a BSTR that a call handed out; the BSTR is freed.
inline std::u16string TakeBstr(BSTR s) {
    std::u16string out(s ? s : u"", s ? SysStringLen(s) : 0);
    SysFreeString(s);
    return out;
}

}  // namespace handheld
