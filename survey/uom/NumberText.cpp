/*
 * Prints and reads floating-point numbers with the user's decimal separator in place of the '.' of
 * C. Both directions take the separator from the same cached lookup, so a printed number can be
 * read back. The exchange is done on the text, after snprintf and before wcstod.
 */
#include "survey/uom/NumberText.h"

#include <cstdio>

#include "platform/win32/codepage.h"
#include "platform/win32/wcrt.h"

namespace survey {

char16_t DecimalSeparator() {
    static const char16_t separator = [] {
        char16_t text[8] = {};
        const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 8);
        // The count includes the terminating null, so 1 means an empty separator.
        return n > 1 && text[0] != 0 ? text[0] : u'.';
    }();
    return separator;
}

void AppendFixed(std::u16string& out, double value, int width, int precision, bool zeroPad) {
    char buffer[256];
    int n = zeroPad ? std::snprintf(buffer, sizeof buffer, "%0*.*f", width, precision, value)
                    : std::snprintf(buffer, sizeof buffer, "%*.*f", width, precision, value);
    if (n < 0) return;
    // snprintf returns the length of the whole text even when it was cut, so n is limited to the
    // 255 characters in buffer.
    if (n >= static_cast<int>(sizeof buffer)) n = sizeof buffer - 1;
    const char16_t separator = DecimalSeparator();
    for (int i = 0; i < n; ++i) out.push_back(buffer[i] == '.' ? separator : static_cast<char16_t>(buffer[i]));
}

double ReadNumber(const std::u16string_view text, std::size_t begin, std::size_t* end) {
    *end = begin;
    std::size_t at = begin;
    while (at < text.size() && (text[at] == u' ' || (text[at] >= u'\t' && text[at] <= u'\r'))) ++at;
    // The number's units in C notation: the user's separator becomes '.',
    // a '.' that is not the user's separator ends the number.
    const char16_t separator = DecimalSeparator();
    std::u16string c;
    for (std::size_t i = at; i < text.size() && c.size() < 400; ++i) {
        const char16_t u = text[i];
        if ((u >= u'0' && u <= u'9') || u == u'+' || u == u'-' || u == u'e' || u == u'E')
            c.push_back(u);
        else if (u == separator)
            c.push_back(u'.');
        else
            break;
    }
    if (c.empty()) return 0.0;
    WCHAR* stop = nullptr;
    const double v = wcstod(c.c_str(), &stop);
    const std::size_t used = static_cast<std::size_t>(stop - c.c_str());
    // c has one unit for each unit of text from at on, so a length in c also counts in text.
    if (used > 0) *end = at + used;
    return v;
}

}  // namespace survey
