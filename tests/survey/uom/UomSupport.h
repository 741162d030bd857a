// Helpers of the unit format tests: the module's classes in the class
// table, formats made by class, texts with the user's decimal separator.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/com/stream.h"
#include "platform/win32/paths.h"
#include "survey/common/ComUtilities.h"
#include "survey/common/Module.h"
#include "survey/uom/Interfaces.h"
#include "survey/uom/NumberText.h"

namespace uomtest {

inline void Classes() {
    com::RegisterComClasses();
    survey::BramwickServer().AddToClassTable();
}

struct Bstr {
    BSTR b = nullptr;
    explicit Bstr(std::u16string_view s) : b(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    Bstr() = default;
    ~Bstr() { SysFreeString(b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    std::u16string Text() const { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }
};

inline std::string Utf8(std::u16string_view s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

// A table text in C notation with the user's separator for '.'.
inline std::u16string Local(std::u16string s) {
    for (char16_t& c : s)
        if (c == u'.') c = survey::DecimalSeparator();
    return s;
}

// A simple format with the fields (abbreviation, factor) and precision.
inline _com_ptr_t<IUOMFormat> Simple(const std::vector<std::pair<std::u16string, double>>& fields, LONG precision) {
    Classes();
    _com_ptr_t<IUOMFormatEdit> edit;
    EXPECT_EQ(edit.CreateInstance(CLSID_SimpleUOMFormat), S_OK);
    EXPECT_EQ(edit->put_FieldCount(static_cast<LONG>(fields.size())), S_OK);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        Bstr a(fields[i].first);
        EXPECT_EQ(edit->put_Abbreviation(static_cast<LONG>(i), a.b), S_OK);
        EXPECT_EQ(edit->put_UnitsPerMasterUnit(static_cast<LONG>(i), fields[i].second), S_OK);
    }
    EXPECT_EQ(edit->put_Precision(precision), S_OK);
    return _com_ptr_t<IUOMFormat>(edit);
}

inline _com_ptr_t<IUOMFormat> Dms(LONG precision) {
    return Simple({{u"\u00B0", 1.0}, {u"'", 60.0}, {u"\"", 3600.0}}, precision);
}

inline _com_ptr_t<IUOMFormat> Quadrant() {
    Classes();
    _com_ptr_t<IUOMFormat> f;
    EXPECT_EQ(f.CreateInstance(CLSID_QuadBearingUOMFmt), S_OK);
    return f;
}

inline std::u16string Format(IUOMFormat* f, double v, LONG precision = -1) {
    Bstr t;
    const HRESULT hr = f->Format(v, precision, &t.b);
    if (FAILED(hr)) return u"<error>";
    return t.Text();
}

struct Parsed {
    HRESULT hr;
    bool ok;
    double value;
};

inline Parsed Parse(IUOMFormat* f, std::u16string_view text) {
    Bstr t(text);
    VARIANT_BOOL ok = VARIANT_FALSE;
    double v = -1;
    const HRESULT hr = f->Parse(t.b, &ok, &v);
    return {hr, ok != VARIANT_FALSE, v};
}

}  // namespace uomtest
