/*
 * Turns integers, reals and booleans into text and back for a COM class that keeps no state.
 * Reading starts in Trimmed, which strips the blanks and narrows the text to ASCII; a grammar or
 * number parser then works on that string, and the value is stored as the last step. Writing goes
 * through Text, which allocates the BSTR that the caller frees. RegisterXmlValueClasses has to run
 * before the class can be created by its id.
 */
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <new>
#include <string>

#include "platform/com/classes.h"
#include "platform/host/xmlvalue/interfaces.h"
#include "platform/win32/bstr.h"

namespace host {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// The text without surrounding blanks, as ASCII; false when it holds a
// character outside ASCII or is empty.
bool Trimmed(BSTR text, std::string& out) {
    out.clear();
    if (text == nullptr) return false;
    const UINT n = SysStringLen(text);
    UINT b = 0, e = n;
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    // Covers a text of blanks alone, and bounds the work by refusing more than 400 characters
    // after trimming.
    if (b == e || e - b > 400) return false;
    for (UINT i = b; i < e; ++i) {
        // The highest character let through is the tilde, so the cast to char loses nothing.
        if (text[i] > 0x7E) return false;
        out.push_back(static_cast<char>(text[i]));
    }
    return true;
}

// [+-]? digits ( . digits? )? | [+-]? . digits, then ( [eE] [+-]? digits )?
bool IsDecimalReal(const std::string& s) {
    // Needed because from_chars would also take words such as inf and nan, which have to be
    // refused here.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // Digits before and after the point are counted together, so "5." and ".5" pass while "." and
    // "+" fail.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent;
        if (exponent == 0) return false;
    }
    // Anything left over, as in "1.5x", makes the text invalid.
    return i == s.size();
}

HRESULT Text(const std::string& s, BSTR* text) {
    if (text == nullptr) return E_POINTER;
    // Widens unit by unit, which is right because the callers pass ASCII.
    std::u16string wide(s.begin(), s.end());
    *text = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return *text ? S_OK : E_OUTOFMEMORY;
}

class XmlValueConverter final : public com::Object<IHostXMLValueConverter> {
public:
    HRESULT IntegerToText(LONG value, BSTR* text) override { return Text(std::to_string(value), text); }
    HRESULT TextToInteger(BSTR text, LONG* value) override {
        if (value == nullptr) return E_POINTER;
        std::string s;
        if (!Trimmed(text, s)) return DISP_E_TYPEMISMATCH;
        // from_chars accepts a leading minus but no plus, so a plus is stepped over.
        const char* b = s.data() + (s[0] == '+' ? 1 : 0);
        const char* e = s.data() + s.size();
        long long v = 0;
        auto r = std::from_chars(b, e, v);
        if (r.ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
        if (r.ec != std::errc() || r.ptr != e || b == e || *b == '+') return DISP_E_TYPEMISMATCH;
        // Parsing in 64 bits lets a number just outside the range be told from a malformed one:
        // 2147483648 parses and is then reported as an overflow.
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return DISP_E_OVERFLOW;
        *value = static_cast<LONG>(v);
        return S_OK;
    }
    HRESULT TextToBoolean(BSTR text, VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        std::string s;
        if (!Trimmed(text, s)) return DISP_E_TYPEMISMATCH;
        // The comparison is exact, so "True" is a type mismatch.
        if (s == "true" || s == "1") {
            *value = VARIANT_TRUE;
        } else if (s == "false" || s == "0") {
            *value = VARIANT_FALSE;
        } else {
            return DISP_E_TYPEMISMATCH;
        }
        return S_OK;
    }
    // Any non-zero value counts as true, not just VARIANT_TRUE, which is -1.
    HRESULT BooleanToText(VARIANT_BOOL value, BSTR* text) override { return Text(value ? "true" : "false", text); }
    HRESULT DoubleToText(double value, BSTR* text) override {
        if (!std::isfinite(value)) return DISP_E_TYPEMISMATCH;
        // The shortest form that reads back needs at most 24 characters, so r.ec is not checked.
        // 0.1 gives "0.1" and 1e100 gives "1e+100".
        char buffer[64];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
        return Text(std::string(buffer, r.ptr), text);
    }
    HRESULT TextToFloat(BSTR text, float* value) override {
        if (value == nullptr) return E_POINTER;
        double d = 0.0;
        const HRESULT hr = TextToDouble(text, &d);
        if (FAILED(hr)) return hr;
        // Tested before the cast, since converting a double beyond the float range is undefined.
        // 1e39 stops here.
        if (std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
        *value = static_cast<float>(d);
        return S_OK;
    }
    HRESULT TextToDouble(BSTR text, double* value) override {
        if (value == nullptr) return E_POINTER;
        std::string s;
        // Once the grammar check has passed, from_chars consumes the whole string, so r.ptr needs
        // no test below.
        if (!Trimmed(text, s) || !IsDecimalReal(s)) return DISP_E_TYPEMISMATCH;
        const char* b = s.data() + (s[0] == '+' ? 1 : 0);
        double v = 0.0;
        auto r = std::from_chars(b, s.data() + s.size(), v);
        if (r.ec == std::errc::result_out_of_range || !std::isfinite(v)) return DISP_E_OVERFLOW;
        if (r.ec != std::errc()) return DISP_E_TYPEMISMATCH;
        *value = v;
        return S_OK;
    }
};

}  // namespace

void RegisterXmlValueClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The creator hands over a new object with the one reference the caller then owns.
        com::RegisterClass(CLSID_HostXMLValueConverter, u"", [](IUnknown** out) -> HRESULT {
            if (out == nullptr) return E_POINTER;
            *out = new (std::nothrow) XmlValueConverter;
            return *out ? S_OK : E_OUTOFMEMORY;
        });
    });
}

}  // namespace host
