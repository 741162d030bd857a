/*
 * Checks VariantChangeTypeEx against a table of conversions, each with its locale, flags and
 * expected status. Make turns a row's source into a VARIANT and Render turns the result into text,
 * so that one string comparison covers both the type and the value of the result. A second test
 * takes what the table cannot express: a source that is also the destination, a by-reference
 * source, VT_NULL and an unknown locale.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/com/variant.h"

namespace {

// In en-US the point is the decimal sign and the comma groups digits; in de-DE it is the other way
// round. Grouping signs are skipped when reading, so "3,5" is 35 here but 3.5 in German.
constexpr LCID kEnUs = 0x0409;
constexpr LCID kDeDe = 0x0407;

// A source value: kind and a literal in C++ terms.
struct Src {
    Src(VARTYPE k, double n, const char16_t* t = nullptr) : vt(k), number(n), text(t) {}
    VARTYPE vt;
    // A double holds each I2 and I4 value exactly, so one field serves all the numeric kinds. Text
    // rows put 0 here.
    double number;
    const char16_t* text;
};

// The caller owns the result and must clear it when it holds a BSTR.
VARIANT Make(const Src& s) {
    VARIANT v;
    VariantInit(&v);
    v.vt = s.vt;
    switch (s.vt) {
        case VT_I2: v.iVal = static_cast<SHORT>(s.number); break;
        case VT_I4: v.lVal = static_cast<LONG>(s.number); break;
        case VT_R8: v.dblVal = s.number; break;
        case VT_DATE: v.date = s.number; break;
        // True is stored as VARIANT_TRUE, which is -1. The table therefore expects -1, not 1, when
        // a true value becomes an I4 or plain text.
        case VT_BOOL: v.boolVal = s.number != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
        case VT_BSTR: v.bstrVal = SysAllocString(s.text); break;
        default: break;
    }
    return v;
}

// The result as text: numbers with %.17g, texts quoted, booleans by name.
std::string Render(const VARIANT& v) {
    char buf[64];
    switch (v.vt) {
        case VT_I2: std::snprintf(buf, sizeof buf, "I2 %d", v.iVal); return buf;
        case VT_I4: std::snprintf(buf, sizeof buf, "I4 %d", v.lVal); return buf;
        // Seventeen significant digits tell any two doubles apart, so a result off by the last bit
        // fails the comparison.
        case VT_R8: std::snprintf(buf, sizeof buf, "R8 %.17g", v.dblVal); return buf;
        case VT_DATE: std::snprintf(buf, sizeof buf, "DATE %.17g", v.date); return buf;
        case VT_BOOL: return v.boolVal ? "BOOL True" : "BOOL False";
        case VT_BSTR: {
            std::string s = "BSTR \"";
            // Runs by length and not to a terminator, so an embedded zero would show up in the
            // text.
            for (UINT i = 0; i < SysStringLen(v.bstrVal); ++i) {
                const char16_t c = v.bstrVal[i];
                // Units beyond ASCII are written as their number, "<233>" for é, which keeps
                // failure messages plain ASCII.
                if (c < 0x80) s.push_back(static_cast<char>(c));
                else s += "<" + std::to_string(c) + ">";
            }
            return s + "\"";
        }
        case VT_EMPTY: return "EMPTY";
        default: return "vt " + std::to_string(v.vt);
    }
}

struct Row {
    Src from;
    LCID lcid;
    // VARIANT_ALPHABOOL makes a boolean become "True" or "False", in German as well; without it
    // the text is the number.
    USHORT flags;
    VARTYPE to;
    // The range is tested after rounding. 32767.5 lies between two integers and goes to the even
    // one, 32768, which no I2 holds, so it overflows. 2147483647.4 rounds down and still fits an
    // I4.
    HRESULT hr;
    const char* expected;  // Render of the result when hr is S_OK
};

// Between I2, I4, R8, BSTR, BOOL and DATE, under en-US and de-DE.
const Row kRows[] = {
    // Numbers between themselves: halves to even, overflow.
    {{VT_R8, 2.5}, kEnUs, 0, VT_I2, S_OK, "I2 2"},
    {{VT_R8, 3.5}, kEnUs, 0, VT_I2, S_OK, "I2 4"},
    {{VT_R8, -2.5}, kEnUs, 0, VT_I4, S_OK, "I4 -2"},
    {{VT_R8, 2.5000001}, kEnUs, 0, VT_I2, S_OK, "I2 3"},
    {{VT_I4, 40000}, kEnUs, 0, VT_I2, DISP_E_OVERFLOW, nullptr},
    {{VT_I4, -32768}, kEnUs, 0, VT_I2, S_OK, "I2 -32768"},
    {{VT_R8, 32767.5}, kEnUs, 0, VT_I2, DISP_E_OVERFLOW, nullptr},
    {{VT_R8, 2147483647.4}, kEnUs, 0, VT_I4, S_OK, "I4 2147483647"},
    {{VT_R8, 2147483647.5}, kEnUs, 0, VT_I4, DISP_E_OVERFLOW, nullptr},
    {{VT_I2, 7}, kEnUs, 0, VT_R8, S_OK, "R8 7"},
    {{VT_BOOL, 1}, kEnUs, 0, VT_I4, S_OK, "I4 -1"},
    {{VT_I2, 0}, kEnUs, 0, VT_BOOL, S_OK, "BOOL False"},
    {{VT_R8, 0.25}, kEnUs, 0, VT_BOOL, S_OK, "BOOL True"},
    {{VT_R8, 36526.5}, kEnUs, 0, VT_DATE, S_OK, "DATE 36526.5"},
    {{VT_R8, 3e6}, kEnUs, 0, VT_DATE, DISP_E_OVERFLOW, nullptr},
    {{VT_DATE, 36526.75}, kEnUs, 0, VT_I4, S_OK, "I4 36527"},
    // Texts to numbers with the locale's separators.
    {{VT_BSTR, 0, u"3,5"}, kDeDe, 0, VT_R8, S_OK, "R8 3.5"},
    {{VT_BSTR, 0, u"3.5"}, kEnUs, 0, VT_R8, S_OK, "R8 3.5"},
    {{VT_BSTR, 0, u"3,5"}, kEnUs, 0, VT_R8, S_OK, "R8 35"},
    {{VT_BSTR, 0, u"1.234,5"}, kDeDe, 0, VT_R8, S_OK, "R8 1234.5"},
    {{VT_BSTR, 0, u"3.5"}, kDeDe, 0, VT_R8, S_OK, "R8 35"},
    {{VT_BSTR, 0, u" -12 "}, kEnUs, 0, VT_I2, S_OK, "I2 -12"},
    {{VT_BSTR, 0, u"40000"}, kEnUs, 0, VT_I2, DISP_E_OVERFLOW, nullptr},
    {{VT_BSTR, 0, u"2,5"}, kDeDe, 0, VT_I2, S_OK, "I2 2"},
    {{VT_BSTR, 0, u"1e3"}, kEnUs, 0, VT_I4, S_OK, "I4 1000"},
    {{VT_BSTR, 0, u"&HFF"}, kEnUs, 0, VT_I4, S_OK, "I4 255"},
    {{VT_BSTR, 0, u"&HFFFF"}, kEnUs, 0, VT_I2, S_OK, "I2 -1"},
    {{VT_BSTR, 0, u"12abc"}, kEnUs, 0, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {{VT_BSTR, 0, u""}, kEnUs, 0, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {{VT_BSTR, 0, u"True"}, kEnUs, 0, VT_BOOL, S_OK, "BOOL True"},
    {{VT_BSTR, 0, u"false"}, kDeDe, 0, VT_BOOL, S_OK, "BOOL False"},
    {{VT_BSTR, 0, u"0"}, kEnUs, 0, VT_BOOL, S_OK, "BOOL False"},
    {{VT_BSTR, 0, u"yes"}, kEnUs, 0, VT_BOOL, DISP_E_TYPEMISMATCH, nullptr},
    // Numbers and booleans to texts.
    {{VT_R8, 3.5}, kEnUs, 0, VT_BSTR, S_OK, "BSTR \"3.5\""},
    {{VT_R8, 3.5}, kDeDe, 0, VT_BSTR, S_OK, "BSTR \"3,5\""},
    {{VT_R8, 0.1 + 0.2}, kEnUs, 0, VT_BSTR, S_OK, "BSTR \"0.3\""},
    {{VT_R8, 1e20}, kEnUs, 0, VT_BSTR, S_OK, "BSTR \"1E+20\""},
    {{VT_R8, -0.00001}, kEnUs, 0, VT_BSTR, S_OK, "BSTR \"-1E-05\""},
    {{VT_I2, -7}, kEnUs, 0, VT_BSTR, S_OK, "BSTR \"-7\""},
    {{VT_I4, 123456}, kDeDe, 0, VT_BSTR, S_OK, "BSTR \"123456\""},
    {{VT_BOOL, 1}, kEnUs, 0, VT_BSTR, S_OK, "BSTR \"-1\""},
    {{VT_BOOL, 1}, kEnUs, VARIANT_ALPHABOOL, VT_BSTR, S_OK, "BSTR \"True\""},
    {{VT_BOOL, 0}, kDeDe, VARIANT_ALPHABOOL, VT_BSTR, S_OK, "BSTR \"False\""},
    // Dates and texts.
    {{VT_DATE, 36526.0}, kEnUs, 0, VT_BSTR, S_OK, "BSTR \"1/1/2000\""},
    {{VT_DATE, 36526.0}, kDeDe, 0, VT_BSTR, S_OK, "BSTR \"01.01.2000\""},
    {{VT_DATE, 36526.75}, kEnUs, 0, VT_BSTR, S_OK, "BSTR \"1/1/2000 6:00:00 PM\""},
    {{VT_DATE, 36526.75}, kDeDe, 0, VT_BSTR, S_OK, "BSTR \"01.01.2000 18:00:00\""},
    {{VT_DATE, 0.5}, kEnUs, 0, VT_BSTR, S_OK, "BSTR \"12:00:00 PM\""},
    {{VT_BSTR, 0, u"1/2/2000"}, kEnUs, 0, VT_DATE, S_OK, "DATE 36527"},
    {{VT_BSTR, 0, u"1.2.2000"}, kDeDe, 0, VT_DATE, S_OK, "DATE 36557"},
    {{VT_BSTR, 0, u"2000-01-02 18:00"}, kDeDe, 0, VT_DATE, S_OK, "DATE 36527.75"},
    {{VT_BSTR, 0, u"1/1/2000 6:00:00 PM"}, kEnUs, 0, VT_DATE, S_OK, "DATE 36526.75"},
    {{VT_BSTR, 0, u"2/30/2000"}, kEnUs, 0, VT_DATE, DISP_E_TYPEMISMATCH, nullptr},
    {{VT_BSTR, 0, u"soon"}, kEnUs, 0, VT_DATE, DISP_E_TYPEMISMATCH, nullptr},
};

TEST(ComVariantChange, CoercionTable) {
    for (const Row& r : kRows) {
        VARIANT src = Make(r.from), dst;
        VariantInit(&dst);
        const HRESULT hr = VariantChangeTypeEx(&dst, &src, r.lcid, r.flags, r.to);
        // Built from the source as well as the target, because the rows have no names of their
        // own.
        const std::string what = Render(src) + " to vt " + std::to_string(r.to) + " lcid " + std::to_string(r.lcid);
        EXPECT_EQ(hr, r.hr) << what;
        // Both statuses are checked because a failing row has a null expected text, and an
        // unexpected failure leaves no result to render.
        if (r.hr == S_OK && hr == S_OK) {
            EXPECT_EQ(Render(dst), r.expected) << what;
        }
        if (FAILED(hr)) {
            // With a separate destination, a failed conversion leaves it empty, so the caller
            // finds no half-made value there.
            EXPECT_EQ(dst.vt, VT_EMPTY) << what;
        }
        VariantClear(&src);
        VariantClear(&dst);
    }
}

TEST(ComVariantChange, InPlaceAndByReference) {
    // The source may be the destination; a failure leaves it unchanged.
    VARIANT v = Make({VT_BSTR, 0, u"42"});
    // The BSTR has to be read before its place is taken by the number. The result is an I2, which
    // owns nothing, so v needs no clearing.
    ASSERT_EQ(VariantChangeTypeEx(&v, &v, kEnUs, 0, VT_I2), S_OK);
    EXPECT_EQ(Render(v), "I2 42");
    VARIANT big = Make({VT_I4, 70000});
    EXPECT_EQ(VariantChangeTypeEx(&big, &big, kEnUs, 0, VT_I2), DISP_E_OVERFLOW);
    // In place the destination is the source, so here a failure must keep the old value where the
    // table expects an empty one.
    EXPECT_EQ(Render(big), "I4 70000");
    // By-reference sources are read through and left alone.
    double d = 2.5;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_R8;
    // The VARIANT holds only the address of d, so d has to outlive it, and clearing ref would free
    // nothing.
    ref.pdblVal = &d;
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(VariantChangeTypeEx(&out, &ref, kDeDe, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Render(out), "BSTR \"2,5\"");
    VariantClear(&out);
    // Null and unknown kinds.
    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    // VT_NULL does not turn into 0; it is a type mismatch.
    EXPECT_EQ(VariantChangeTypeEx(&out, &null, kEnUs, 0, VT_I4), DISP_E_TYPEMISMATCH);
    VARIANT s = Make({VT_BSTR, 0, u"1"});
    // The text "1" would convert under a known locale, so the locale id alone causes the refusal.
    EXPECT_EQ(VariantChangeTypeEx(&out, &s, 0x7A7A, 0, VT_I4), E_INVALIDARG);
    VariantClear(&s);
}

}  // namespace
