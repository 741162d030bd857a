#include "symbology/editors/EditorClasses.h"

#include <string>

#include "platform/com/unknown.h"
#include "platform/mfcui/module_state.h"
#include "symbology/editors/EditorObject.h"
#include "symbology/editors/SymbolEditor.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/module/SymbolPropertyPage.h"

namespace symbology {

namespace {

class SymbolEditorObject final : public EditorWithOptions<ISymbolEditing, ISymbolEditorOptions, IReadOnlyEditing> {
public:
    HRESULT EditSymbol(IHostSymbol** symbol, HWND parent, VARIANT_BOOL* edited) override {
        AFX_MANAGE_STATE(SelvaneModuleState());
        CSymbolEditor dialog(nullptr, readOnly_ != VARIANT_FALSE, options_);
        if (!title_.empty()) dialog.SetTitle(title_);
        return dialog.EditSymbol(symbol, parent, edited, showUnits_);
    }
};

// The checks the text editors make before their dialog is shown: E_POINTER
// for a null edited flag or object pointer, E_INVALIDARG for a null object
// or one that cannot be cloned; the edited flag is false from the start.
HRESULT CheckEditArguments(IUnknown* const* object, VARIANT_BOOL* edited) {
    if (edited) *edited = VARIANT_FALSE;
    if (!edited || !object) return E_POINTER;
    if (!*object) return E_INVALIDARG;
    IUnknown* clone = nullptr;
    if (FAILED((*object)->QueryInterface(IID_IHostClone, reinterpret_cast<void**>(&clone))) || !clone)
        return E_INVALIDARG;
    clone->Release();
    return S_OK;
}

// The text editors' dialogs need the host's text and its text drawing,
// which this host does not offer yet: after the argument checks an edit
// call reports E_NOTIMPL and leaves the caller's object as it is.
class TextSymbolEditorObject final
    : public EditorWithOptions<ITextSymbolEditing, ISymbolEditorOptions, IReadOnlyEditing> {
public:
    HRESULT EditSymbol(IHostTextSymbol** symbol, HWND, VARIANT_BOOL* edited) override {
        const HRESULT hr = CheckEditArguments(reinterpret_cast<IUnknown* const*>(symbol), edited);
        return FAILED(hr) ? hr : E_NOTIMPL;
    }
};

class TextBackgroundEditorObject final : public EditorObject<ITextBackgroundEditing, IReadOnlyEditing> {
public:
    HRESULT EditBackground(IHostTextBackground** background, IHostTextSymbol*, HWND, VARIANT_BOOL* edited) override {
        const HRESULT hr = CheckEditArguments(reinterpret_cast<IUnknown* const*>(background), edited);
        return FAILED(hr) ? hr : E_NOTIMPL;
    }
    HRESULT put_ReadOnly(VARIANT_BOOL readOnly) override { return EditorObject::put_ReadOnly(readOnly); }
    HRESULT get_ReadOnly(VARIANT_BOOL* readOnly) override { return EditorObject::get_ReadOnly(readOnly); }
};

}  // namespace

HRESULT CreateSymbolEditorObject(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = (new SymbolEditorObject)->Identity();
    return S_OK;
}

HRESULT CreateTextSymbolEditorObject(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = (new TextSymbolEditorObject)->Identity();
    return S_OK;
}

HRESULT CreateTextBackgroundEditorObject(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = (new TextBackgroundEditorObject)->Identity();
    return S_OK;
}

}  // namespace symbology
