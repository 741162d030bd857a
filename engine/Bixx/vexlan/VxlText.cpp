/*
 * Classifies and folds single UTF-16 units through ICU, and converts between 8-bit and UTF-16 text
 * without keeping any state. Each unit is judged alone, so the two halves of a surrogate pair are
 * never combined into one character.
 */
#include "engine/Bixx/vexlan/VxlText.h"

#include <unicode/uchar.h>

namespace vxl {

bool IsLetter(char16_t c) { return u_isalpha(c) != 0; }
// Accepts decimal digits of other scripts too: U+0663 passes here, while ParseInt64 stops at it.
bool IsDigit(char16_t c) { return u_isalnum(c) != 0 && u_isalpha(c) == 0; }
bool IsIdentChar(char16_t c) { return c == u'_' || u_isalnum(c) != 0; }
bool IsBlank(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }
char16_t Upper(char16_t c) { return static_cast<char16_t>(u_toupper(c)); }
char16_t Lower(char16_t c) { return static_cast<char16_t>(u_tolower(c)); }

bool EqualNoCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

std::u16string Widen(const char* text) {
    std::u16string out;
    // Without the unsigned step a signed char 0xE9 would become U+FFE9 instead of U+00E9.
    for (const char* p = text; *p != 0; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return out;
}

std::string Narrow(const char16_t* text) {
    std::string out;
    for (const char16_t* p = text; p != nullptr && *p != 0; ++p) out += *p < 0x100 ? static_cast<char>(*p) : '?';
    return out;
}

std::int64_t ParseInt64(const char16_t* s) {
    while (*s == u' ' || *s == u'\t' || *s == u'\n' || *s == u'\r' || *s == u'\v' || *s == u'\f') ++s;
    bool negative = false;
    if (*s == u'+' || *s == u'-') negative = *s++ == u'-';
    std::uint64_t v = 0;
    for (; *s >= u'0' && *s <= u'9'; ++s) v = v * 10 + static_cast<std::uint64_t>(*s - u'0');
    // Negating while unsigned keeps the wrap defined: digits giving 2^63 with a minus sign yield
    // the lowest 64-bit value.
    return static_cast<std::int64_t>(negative ? 0 - v : v);
}

}  // namespace vxl
