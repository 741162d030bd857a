/*
 * Converts between UTF-8 and the host's UTF-16 through ICU, and fills, counts and compares message
 * texts with plain scans over UTF-16 units.
 */
#include "platform/host/gp/Text.h"

#include <cstdio>

#include <unicode/unistr.h>

namespace hostgp {

Text FromUtf8(std::string_view s) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    // Copies the units with an explicit length, so a NUL inside the text is kept and the result
    // outlives the ICU string.
    return Text(u.getBuffer(), static_cast<std::size_t>(u.length()));
}

std::string ToUtf8(std::u16string_view s) {
    std::string out;
    icu::UnicodeString(s.data(), static_cast<int32_t>(s.size())).toUTF8String(out);
    return out;
}

Text FormatMessage(std::u16string_view text, const std::vector<Text>& args) {
    Text out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'%' && i + 1 < text.size()) {
            char16_t d = text[i + 1];
            if (d == u's' || d == u'd') {
                if (next < args.size()) out += args[next];
                // Counts past the end of args too, so a surplus directive vanishes: "%d of %s%%"
                // with the one argument "3" gives "3 of %".
                ++next;
                ++i;
                continue;
            }
            if (d == u'%') {
                out += u'%';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

int CountPlaceholders(std::u16string_view text) {
    int n = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'%') continue;
        if (text[i + 1] == u's' || text[i + 1] == u'd') ++n;
        // Steps over the character after '%' whatever it is, so the second '%' of "%%s" doesn't
        // start a directive and that text counts 0, matching what FormatMessage consumes.
        ++i;
    }
    return n;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y) return false;
    }
    return true;
}

Text FormatFixed(double value) {
    char buffer[512];  // "%f" of DBL_MAX has 316 characters
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return FromUtf8(buffer);
}

}  // namespace hostgp
