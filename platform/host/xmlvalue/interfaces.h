// The host's XML value converter: texts of XML values to and from integers,
// reals and booleans, in the XML Schema lexical forms (surrounding blanks
// allowed; decimal integers and reals with an optional exponent; "true",
// "false", "1", "0"). A text that is not such a form answers
// DISP_E_TYPEMISMATCH and leaves the value unchanged; an integer beyond 32
// bits DISP_E_OVERFLOW.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

inline constexpr GUID CLSID_HostXMLValueConverter = {0xDCB0F748, 0x2D17, 0x40B5, {0x90, 0xC2, 0x7D, 0x0B, 0x39, 0x66, 0x04, 0x05}};
inline constexpr GUID IID_IHostXMLValueConverter = {0x5B0E6F0C, 0x47A1, 0x4E2D, {0x8C, 0x36, 0x1A, 0x9D, 0x62, 0xF4, 0x0B, 0x7E}};

struct IHostXMLValueConverter : IUnknown {
    static constexpr const IID& iid = IID_IHostXMLValueConverter;
    virtual HRESULT IntegerToText(LONG value, BSTR* text) = 0;           // 3
    virtual HRESULT TextToInteger(BSTR text, LONG* value) = 0;           // 4
    virtual HRESULT TextToBoolean(BSTR text, VARIANT_BOOL* value) = 0;   // 5
    virtual HRESULT BooleanToText(VARIANT_BOOL value, BSTR* text) = 0;   // 6
    virtual HRESULT DoubleToText(double value, BSTR* text) = 0;          // 7: shortest text that reads back
    virtual HRESULT TextToFloat(BSTR text, float* value) = 0;            // 8
    virtual HRESULT TextToDouble(BSTR text, double* value) = 0;          // 9
};

namespace host {
// Adds the converter class to the class table; safe to call more than once.
void RegisterXmlValueClasses();
}  // namespace host

#pragma GCC visibility pop
