/*
 * Creates font objects from a FONTDESC and converts between points, currency sizes and logical
 * heights. OleCreateFontIndirect sets the properties through IFont, and FontHeight supplies the
 * height when such an object builds its drawing font.
 */
#include "platform/com/font.h"

#include <cmath>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"

HRESULT OleCreateFontIndirect(const FONTDESC* desc, REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!desc) return E_POINTER;
    // Must precede CreateInstance, which finds the class by its registered CLSID.
    com::RegisterComClasses();
    _com_ptr_t<IFont> font;
    HRESULT hr = font.CreateInstance(CLSID_StdFont, nullptr, CLSCTX_INPROC_SERVER);
    if (FAILED(hr)) return hr;
    if (desc->lpstrName) {
        BSTR name = SysAllocString(desc->lpstrName);
        hr = font->put_Name(name);
        // Freed before the result is checked, so a refused name does not leak.
        SysFreeString(name);
        if (FAILED(hr)) return hr;
    }
    if (FAILED(hr = font->put_Size(desc->cySize))) return hr;
    if (FAILED(hr = font->put_Weight(desc->sWeight))) return hr;
    if (FAILED(hr = font->put_Charset(desc->sCharset))) return hr;
    font->put_Italic(desc->fItalic);
    font->put_Underline(desc->fUnderline);
    font->put_Strikethrough(desc->fStrikethrough);
    return font->QueryInterface(riid, out);
}

namespace com {

bool PointsToCurrency(double points, CY& out) {
    const long double scaled = static_cast<long double>(points) * 10000.0L;
    // The self-comparison catches NaN. The range test must come before the cast, because
    // converting an out-of-range value is undefined.
    if (!(scaled == scaled) || scaled >= 9223372036854775807.0L || scaled <= -9223372036854775807.0L) return false;
    const long double r = scaled >= 0 ? std::floor(scaled + 0.5L) : -std::floor(-scaled + 0.5L);
    out.int64 = static_cast<LONGLONG>(r);
    return true;
}

// For 12 points at 96/2540, 120000 × 96 / 720000 = 16, so the result is -16.
LONG FontHeight(CY size, LONG cyLogical, LONG cyHimetric) {
    if (cyHimetric <= 0) return 0;
    // size / 10000 points, 2540 / 72 HIMETRIC a point, cyLogical / cyHimetric a HIMETRIC.
    const long double units = static_cast<long double>(size.int64) * 2540.0L * cyLogical /
                              (72.0L * 10000.0L * cyHimetric);
    const long double r = units >= 0 ? std::floor(units + 0.5L) : -std::floor(-units + 0.5L);
    return -static_cast<LONG>(r);
}

}  // namespace com
