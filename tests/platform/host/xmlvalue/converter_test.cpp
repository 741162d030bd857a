/*
 * Checks the conversion of XML text to integers, reals and booleans, and of reals back to text.
 * Each test walks a table of texts with the expected result code and value, passing them through
 * one helper that takes the converter method as an argument.
 */
#include <gtest/gtest.h>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/host/xmlvalue/interfaces.h"
#include "platform/win32/bstr.h"

namespace {

class XmlValueConverter : public ::testing::Test {
protected:
    void SetUp() override {
        host::RegisterXmlValueClasses();
        IHostXMLValueConverter* c = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_HostXMLValueConverter, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IHostXMLValueConverter, reinterpret_cast<void**>(&c)),
                  S_OK);
        // The false hands over the reference from CoCreateInstance without adding another, so the
        // fixture releases it exactly once.
        converter = _com_ptr_t<IHostXMLValueConverter>(c, false);
    }
    // The member pointer picks the conversion and T follows its out parameter, so one helper
    // serves all three types and frees the BSTR on success and failure alike.
    template <class T, class F>
    HRESULT From(const char16_t* text, T& value, F method) {
        BSTR b = SysAllocString(text);
        const HRESULT hr = ((*converter).*method)(b, &value);
        SysFreeString(b);
        return hr;
    }
    _com_ptr_t<IHostXMLValueConverter> converter;
};

TEST_F(XmlValueConverter, Integers) {
    struct Case {
        const char16_t* text;
        HRESULT hr;
        LONG value;
    } cases[] = {{u"42", S_OK, 42},           {u" -7\n", S_OK, -7},          {u"+3", S_OK, 3},
                 {u"2147483647", S_OK, 2147483647}, {u"2147483648", DISP_E_OVERFLOW, 99}, {u"1.5", DISP_E_TYPEMISMATCH, 99},
                 {u"", DISP_E_TYPEMISMATCH, 99}, {u"++1", DISP_E_TYPEMISMATCH, 99}, {u"0x10", DISP_E_TYPEMISMATCH, 99}};
    for (const Case& c : cases) {
        // 99 marks an untouched value: a failed conversion must leave the caller's variable as it
        // was. The same holds for 7.0 and 5 in the next test.
        LONG v = 99;
        EXPECT_EQ(From(c.text, v, &IHostXMLValueConverter::TextToInteger), c.hr) << std::string(c.text, c.text + 0);
        EXPECT_EQ(v, c.value);
    }
}

TEST_F(XmlValueConverter, RealsAndBooleans) {
    // 1e999 is well formed but beyond the range of a double, so it reports overflow, whereas INF
    // and NaN count as a type mismatch.
    struct Case {
        const char16_t* text;
        HRESULT hr;
        double value;
    } cases[] = {{u"471461.669275", S_OK, 471461.669275}, {u"-0.0000", S_OK, -0.0}, {u".5", S_OK, 0.5},
                 {u"1e3", S_OK, 1000.0}, {u"5.", S_OK, 5.0}, {u"INF", DISP_E_TYPEMISMATCH, 7.0},
                 {u"NaN", DISP_E_TYPEMISMATCH, 7.0}, {u"1e999", DISP_E_OVERFLOW, 7.0}, {u"1,5", DISP_E_TYPEMISMATCH, 7.0},
                 {u"e5", DISP_E_TYPEMISMATCH, 7.0}};
    for (const Case& c : cases) {
        double v = 7.0;
        EXPECT_EQ(From(c.text, v, &IHostXMLValueConverter::TextToDouble), c.hr);
        EXPECT_EQ(v, c.value);
    }
    // VARIANT_TRUE is -1, so the text 1 must not come back as the number 1. Surrounding blanks are
    // accepted, but capitals are not.
    struct Flag {
        const char16_t* text;
        HRESULT hr;
        VARIANT_BOOL value;
    } flags[] = {{u"true", S_OK, VARIANT_TRUE}, {u" 0 ", S_OK, VARIANT_FALSE}, {u"1", S_OK, VARIANT_TRUE},
                 {u"TRUE", DISP_E_TYPEMISMATCH, 5}, {u"yes", DISP_E_TYPEMISMATCH, 5}};
    for (const Flag& f : flags) {
        VARIANT_BOOL v = 5;
        EXPECT_EQ(From(f.text, v, &IHostXMLValueConverter::TextToBoolean), f.hr);
        EXPECT_EQ(v, f.value);
    }
    // Texts that read back to the value.
    for (double d : {0.1, -123456.789, 1e-300, 6201681.941276}) {
        BSTR t = nullptr;
        ASSERT_EQ(converter->DoubleToText(d, &t), S_OK);
        double back = 0;
        EXPECT_EQ(converter->TextToDouble(t, &back), S_OK);
        // Exact equality: the text must carry enough digits to restore the same double.
        EXPECT_EQ(back, d);
        SysFreeString(t);
    }
}

}  // namespace
