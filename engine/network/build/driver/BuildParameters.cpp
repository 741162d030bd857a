/*
 * Reads build parameters by section and key from one installed source and turns them into text or
 * whole numbers. GetBuildParamText goes through GetBuildParamString, while GetBuildParamInt asks
 * the source itself and hands the text to ParseNumber. Class-library exceptions from the source
 * are deleted here and count as a missing key, so callers see the default.
 */
#include "engine/network/build/driver/BuildParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "engine/network/config/parameters/BuildParameterSet.h"
#include "platform/mfc/exceptions.h"

namespace netbuild {

namespace {

IBuildParameterSource* g_source = nullptr;

// Passed as the default by GetBuildParamText, so that a key with an empty value can be told from a
// missing key.
constexpr const WCHAR* kMissing = u"Empty Value {ED62DBE3-9872-43d3-856A-F569FD6650BA}";

std::size_t Length(const WCHAR* s) {
    std::size_t n = 0;
    while (s && s[n]) ++n;
    return n;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

// A decimal number at the start of `s` (after blanks); its end, or s when
// there is none.
const WCHAR* ParseNumber(const WCHAR* s, double* value) {
    const WCHAR* p = s;
    while (IsBlank(*p)) ++p;
    std::string text;
    if (*p == u'+' || *p == u'-') text += static_cast<char>(*p++);
    std::size_t digits = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p, ++digits) text += static_cast<char>(*p);
    if (*p == u'.') {
        text += '.';
        for (++p; *p >= u'0' && *p <= u'9'; ++p, ++digits) text += static_cast<char>(*p);
    }
    // Without a digit the end is s itself, before any blanks or sign, so a lone "-" or a text of
    // blanks is not taken for a number.
    if (digits == 0) return s;
    if (*p == u'e' || *p == u'E') {
        // The exponent is taken only when a digit follows it: "1e3" is read whole, but "12e" ends
        // at the "e", which GetBuildParamInt then refuses as a trailing character.
        const WCHAR* q = p + 1;
        std::string exponent = "e";
        if (*q == u'+' || *q == u'-') exponent += static_cast<char>(*q++);
        if (*q >= u'0' && *q <= u'9') {
            for (; *q >= u'0' && *q <= u'9'; ++q) exponent += static_cast<char>(*q);
            text += exponent;
            p = q;
        }
    }
    *value = std::strtod(text.c_str(), nullptr);
    return p;
}

}  // namespace

bool CParameterSetSource::Get(const WCHAR* section, const WCHAR* key, WCHAR* buffer, int size) {
    return m_set.GetParam(section, key, buffer, size);
}

void SetBuildParameterSource(IBuildParameterSource* source) { g_source = source; }

int GetBuildParamString(const WCHAR* section, const WCHAR* key, const WCHAR* defaultText, WCHAR* buffer, int n) {
    if (!buffer || n <= 0) return 0;
    int copied = 0;
    try {
        std::vector<WCHAR> value(static_cast<std::size_t>(n) + 1, 0);
        const bool found = g_source && g_source->Get(section, key, value.data(), n);
        const WCHAR* from = found ? value.data() : defaultText;
        const std::size_t length = std::min(Length(from), static_cast<std::size_t>(n - 1));
        for (; static_cast<std::size_t>(copied) < length; ++copied) buffer[copied] = from[copied];
        buffer[copied] = 0;
    } catch (CException* e) {
        e->Delete();
        // Nothing has been copied when the source throws, so the caller gets an empty text here
        // and not the default.
        buffer[copied] = 0;
    }
    return copied;
}

int GetBuildParamInt(const WCHAR* section, const WCHAR* key, int defaultValue) {
    WCHAR value[256] = {};
    try {
        if (!g_source || !g_source->Get(section, key, value, 255)) return defaultValue;
    } catch (CException* e) {
        e->Delete();
        return defaultValue;
    }
    double number = 0;
    const WCHAR* end = ParseNumber(value, &number);
    // An empty value passes this test with number still 0; "5 " fails it because of the blank
    // after the digit.
    if (*end != 0) return defaultValue;
    if (std::isnan(number)) return defaultValue;
    number = std::trunc(number);
    // The range is checked before the cast, since converting an out-of-range double to int is
    // undefined. "-2.7" gives -2 and "1e12" gives the largest int.
    if (number <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    if (number >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(number);
}

bool GetBuildParamText(const WCHAR* section, const WCHAR* key, std::u16string& out) {
    WCHAR value[260];
    GetBuildParamString(section, key, kMissing, value, 260);
    out.clear();
    if (std::u16string_view(value) == kMissing) return false;
    out = value;
    return true;
}

}  // namespace netbuild
