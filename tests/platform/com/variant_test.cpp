/*
 * Exercises the basic COM value types and two small objects built on them. The tests centre on
 * ownership: copies of variants, strings, arrays and fonts must live on after their source is
 * cleared, destroyed or changed. Dates are converted to calendar fields and back, and array bounds
 * and locks are probed just outside what is allowed. Tests that create objects by class id or name
 * register the classes first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/com/classes.h"
#include "platform/com/font.h"
#include "platform/com/ptr.h"
#include "platform/com/uid.h"
#include "platform/com/variant.h"

namespace {

// The caller owns the string, unless it is put into a VARIANT that is cleared later.
BSTR Bstr(const char16_t* s) { return SysAllocString(s); }

TEST(ComVariant, CopyIsDeepAndClearFrees) {
    VARIANT a, b;
    VariantInit(&a);
    VariantInit(&b);
    a.vt = VT_BSTR;
    a.bstrVal = Bstr(u"Québec");
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    EXPECT_NE(a.bstrVal, b.bstrVal);
    EXPECT_EQ(std::u16string(b.bstrVal), u"Québec");
    EXPECT_EQ(VariantClear(&a), S_OK);
    EXPECT_EQ(a.vt, VT_EMPTY);
    EXPECT_EQ(std::u16string(b.bstrVal), u"Québec");

    // An array variant: 0x2010, the omitted argument, and kinds not held.
    SAFEARRAY* sa = SafeArrayCreateVector(VT_I1, 0, 3);
    ASSERT_NE(sa, nullptr);
    VARIANT arr;
    VariantInit(&arr);
    arr.vt = VT_ARRAY | VT_I1;
    arr.parray = sa;
    // The array flag 0x2000 combined with VT_I1, which is 0x10.
    EXPECT_EQ(arr.vt, 0x2010);
    ASSERT_EQ(VariantCopy(&b, &arr), S_OK);  // frees the old BSTR of b
    EXPECT_NE(b.parray, sa);
    EXPECT_EQ(VariantClear(&arr), S_OK);
    EXPECT_EQ(VariantClear(&b), S_OK);

    VARIANT omitted;
    VariantInit(&omitted);
    omitted.vt = VT_ERROR;
    omitted.scode = DISP_E_PARAMNOTFOUND;
    EXPECT_EQ(static_cast<std::uint32_t>(omitted.scode), 0x80020004u);
    EXPECT_EQ(VariantClear(&omitted), S_OK);
    VARIANT bad;
    VariantInit(&bad);
    bad.vt = 15;  // not a kind of this runtime
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
}

TEST(ComVariant, BstrComparisonIsExactUnlessCaseIsIgnored) {
    // Without flags the code units decide: "L" is 0x4C and "l" is 0x6C, so "Layers" comes first. A
    // text that is the start of another is the lesser, and null equals empty. Ignoring case also
    // folds accented letters, É with é.
    struct Case {
        const char16_t* a;
        const char16_t* b;
        ULONG flags;
        HRESULT result;
    } cases[] = {
        {u"Layers", u"Layers", 0, VARCMP_EQ},
        {u"Layers", u"layers", 0, VARCMP_LT},
        {u"Layers", u"layers", NORM_IGNORECASE, VARCMP_EQ},
        {u"Québec", u"QUÉBEC", NORM_IGNORECASE, VARCMP_EQ},
        {u"Lay", u"Layers", 0, VARCMP_LT},
        {u"b", u"a", 0, VARCMP_GT},
        {u"", nullptr, 0, VARCMP_EQ},
    };
    for (const Case& c : cases) {
        BSTR a = c.a ? SysAllocString(c.a) : nullptr;
        BSTR b = c.b ? SysAllocString(c.b) : nullptr;
        EXPECT_EQ(VarBstrCmp(a, b, 0x0409, c.flags), c.result);
        SysFreeString(a);
        SysFreeString(b);
    }
}

TEST(ComSafeArray, OneDimensionBoundsElementsAndLocks) {
    // Only arrays of one dimension are made; two give null, as does an element type that does not
    // exist.
    SAFEARRAYBOUND two[2] = {{2, 0}, {2, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 2, two), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_DATE + 100, 0, 2), nullptr);

    // A lower bound of -1 with 3 elements gives an upper bound of -1 + 3 - 1 = 1.
    SAFEARRAY* sa = SafeArrayCreateVector(VT_I4, -1, 3);
    ASSERT_NE(sa, nullptr);
    LONG lb = 0, ub = 0;
    EXPECT_EQ(SafeArrayGetLBound(sa, 1, &lb), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(sa, 1, &ub), S_OK);
    EXPECT_EQ(lb, -1);
    EXPECT_EQ(ub, 1);
    // Dimensions are counted from 1, so 2 is already one too many.
    EXPECT_EQ(SafeArrayGetLBound(sa, 2, &lb), DISP_E_BADINDEX);
    for (LONG i = -1; i <= 1; ++i) {
        LONG v = 10 * i;
        EXPECT_EQ(SafeArrayPutElement(sa, &i, &v), S_OK);
    }
    // The indexes 2 and -2 lie just outside the valid range of -1 to 1.
    LONG out = 0, at = 2;
    EXPECT_EQ(SafeArrayGetElement(sa, &at, &out), DISP_E_BADINDEX);
    at = -2;
    EXPECT_EQ(SafeArrayPutElement(sa, &at, &out), DISP_E_BADINDEX);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(sa, &data), S_OK);
    // The raw data is counted from 0 whatever the lower bound, so position 2 is index 1, where the
    // loop stored 10.
    EXPECT_EQ(static_cast<LONG*>(data)[2], 10);
    // SafeArrayAccessData locks the array, and it cannot be destroyed until SafeArrayUnaccessData
    // gives the lock back.
    EXPECT_EQ(SafeArrayDestroy(sa), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(sa), S_OK);
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetVartype(sa, &vt), S_OK);
    EXPECT_EQ(vt, VT_I4);
    EXPECT_EQ(SafeArrayDestroy(sa), S_OK);

    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
    LONG i0 = 0;
    BSTR s = Bstr(u"Lac");
    // For strings the element is the BSTR itself, while the LONG above was passed by address.
    EXPECT_EQ(SafeArrayPutElement(texts, &i0, s), S_OK);  // copied in
    SysFreeString(s);
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(texts, &copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(texts), S_OK);
    BSTR got = nullptr;
    // The element comes out as a copy, which the caller frees apart from the array.
    EXPECT_EQ(SafeArrayGetElement(copy, &i0, &got), S_OK);
    EXPECT_EQ(std::u16string(got), u"Lac");
    SysFreeString(got);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);

    // Bytes: the byte-array kind of the server requests.
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 0);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(SafeArrayGetUBound(bytes, 1, &ub), S_OK);
    // An empty array has its upper bound one below the lower: 0 + 0 - 1 = -1.
    EXPECT_EQ(ub, -1);
    EXPECT_EQ(SafeArrayDestroy(bytes), S_OK);
}

TEST(ComVariantTime, CalendarBothWays) {
    struct Case {
        // Whole days from 30 December 1899, with the time as the fraction. For negative dates the
        // fraction still counts forward: -1.25 is day -1, the 29th, plus a quarter day, so 6:00.
        // Days 59 and 61 are 27 February and 1 March, since 1900 had no 29 February.
        double date;
        WORD y, m, d, hh, mm, ss, dow;
    } cases[] = {
        {0.0, 1899, 12, 30, 0, 0, 0, 6},
        {2.0, 1900, 1, 1, 0, 0, 0, 1},
        {36526.0, 2000, 1, 1, 0, 0, 0, 6},
        {36526.5, 2000, 1, 1, 12, 0, 0, 6},
        {-1.25, 1899, 12, 29, 6, 0, 0, 5},
        {-657434.0, 100, 1, 1, 0, 0, 0, 5},
        {2958465.0, 9999, 12, 31, 0, 0, 0, 5},
        {59.0, 1900, 2, 27, 0, 0, 0, 2},
        {61.0, 1900, 3, 1, 0, 0, 0, 4},
    };
    for (const Case& c : cases) {
        SYSTEMTIME st{};
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &st)) << c.date;
        EXPECT_EQ(st.wYear, c.y) << c.date;
        EXPECT_EQ(st.wMonth, c.m) << c.date;
        EXPECT_EQ(st.wDay, c.d) << c.date;
        EXPECT_EQ(st.wHour, c.hh) << c.date;
        EXPECT_EQ(st.wMinute, c.mm) << c.date;
        EXPECT_EQ(st.wSecond, c.ss) << c.date;
        EXPECT_EQ(st.wDayOfWeek, c.dow) << c.date;
        DATE back = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&st, &back));
        EXPECT_DOUBLE_EQ(back, c.date);
    }
    // Milliseconds dropped: 10:00:00.400 and 10:00:00 read the same.
    SYSTEMTIME st{};
    // 36000.4 seconds are ten hours and 0.4 seconds.
    ASSERT_TRUE(VariantTimeToSystemTime(36526.0 + (36000.4) / 86400.0, &st));
    EXPECT_EQ(st.wSecond, 0);
    EXPECT_EQ(st.wMilliseconds, 0);
    // Out of range or not a number.
    EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &st));
    EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &st));
    EXPECT_FALSE(VariantTimeToSystemTime(std::nan(""), &st));
    // The third field is the day of the week, so this is 29 February 2001, a day that does not
    // exist.
    SYSTEMTIME bad{2001, 2, 0, 29, 0, 0, 0, 0};
    DATE d;
    EXPECT_FALSE(SystemTimeToVariantTime(&bad, &d));
}

TEST(ComObjects, IdentifierHoldsGuidTextOrProgId) {
    com::RegisterComClasses();
    _com_ptr_t<IUID> uid;
    ASSERT_EQ(uid.CreateInstance(CLSID_UID, nullptr, 7), S_OK);
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(uid->get_Value(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    struct Case {
        const char16_t* text;
        // A text must be a GUID or a ProgID; an empty text, a leading digit and a space are
        // refused.
        HRESULT hr;
    } cases[] = {
        {u"{1B07790E-38C5-11D0-92D2-00805F7C28B0}", S_OK},
        {u"GeoprocessingUI.MdListCtrl", S_OK},
        {u"", E_INVALIDARG},
        {u"1abc", E_INVALIDARG},
        {u"a b", E_INVALIDARG},
    };
    for (const Case& c : cases) {
        v.vt = VT_BSTR;
        v.bstrVal = Bstr(c.text);
        EXPECT_EQ(uid->put_Value(v), c.hr);
        VariantClear(&v);
    }
    v.vt = VT_I4;
    v.lVal = 3;
    EXPECT_EQ(uid->put_Value(v), E_INVALIDARG);
    ASSERT_EQ(uid->get_Value(&v), S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    // Three refused texts and a refused number came after this ProgID, and none of them replaced
    // it.
    EXPECT_EQ(std::u16string(v.bstrVal), u"GeoprocessingUI.MdListCtrl");
    VariantClear(&v);

    _com_ptr_t<IUID> a, b;
    a.CreateInstance(CLSID_UID);
    b.CreateInstance(CLSID_UID);
    a->Generate();
    ASSERT_EQ(a->get_Value(&v), S_OK);
    GUID g;
    EXPECT_TRUE(com::ParseGuid(std::u16string(v.bstrVal), &g));
    VariantClear(&v);
    v.vt = VT_BSTR;
    // The 36 characters between the braces of the 38-character text. Compare must find the two
    // equal by GUID and not by spelling.
    v.bstrVal = Bstr(com::GuidText(g).substr(1, 36).c_str());  // without braces, same GUID
    b->put_Value(v);
    VariantClear(&v);
    VARIANT_BOOL eq = VARIANT_FALSE;
    EXPECT_EQ(a->Compare(b, &eq), S_OK);
    EXPECT_EQ(eq, VARIANT_TRUE);
    b->Generate();
    a->Compare(b, &eq);
    EXPECT_EQ(eq, VARIANT_FALSE);
}

TEST(ComObjects, FontFields) {
    com::RegisterComClasses();
    _com_ptr_t<IFont> font;
    ASSERT_EQ(font.CreateInstance(u"StdFont"), S_OK);
    BSTR name = Bstr(u"Serif");
    EXPECT_EQ(font->put_Name(name), S_OK);
    SysFreeString(name);
    CY size;
    // CY counts in ten-thousandths: 10.5 * 10,000 = 105,000.
    size.int64 = 105000;  // 10.5 pt
    EXPECT_EQ(font->put_Size(size), S_OK);
    size.int64 = 0;
    // The refused size must leave the earlier one standing, as the copy's size shows below.
    EXPECT_EQ(font->put_Size(size), E_INVALIDARG);
    font->put_Bold(TRUE);
    font->put_Underline(TRUE);
    _com_ptr_t<IFont> copy;
    ASSERT_EQ(font->Clone(&copy), S_OK);
    font->put_Bold(FALSE);
    // Each starts as the opposite of the expected answer, so a getter that sets nothing is
    // noticed.
    BOOL bold = FALSE, italic = TRUE, underline = FALSE;
    copy->get_Bold(&bold);
    copy->get_Italic(&italic);
    copy->get_Underline(&underline);
    EXPECT_TRUE(bold);
    EXPECT_FALSE(italic);
    EXPECT_TRUE(underline);
    copy->get_Size(&size);
    EXPECT_EQ(size.int64, 105000);
    // The old string was freed above, so name is free to take a new one, which is again the
    // caller's to free.
    copy->get_Name(&name);
    EXPECT_EQ(std::u16string(name), u"Serif");
    SysFreeString(name);
}

}  // namespace
