#include "platform/com/font.h"

#include "platform/com/classes.h"
#include "platform/com/ptr.h"

HRESULT OleCreateFontIndirect(const FONTDESC* desc, REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!desc) return E_POINTER;
    com::RegisterComClasses();
    _com_ptr_t<IFont> font;
    HRESULT hr = font.CreateInstance(CLSID_StdFont, nullptr, CLSCTX_INPROC_SERVER);
    if (FAILED(hr)) return hr;
    if (desc->lpstrName) {
        BSTR name = SysAllocString(desc->lpstrName);
        hr = font->put_Name(name);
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
