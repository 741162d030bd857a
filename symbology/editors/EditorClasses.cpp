#include "symbology/editors/EditorClasses.h"

#include <string>

#include "platform/com/unknown.h"
#include "platform/mfcui/module_state.h"
#include "symbology/editors/SymbolEditor.h"
#include "symbology/editors/TextEditors.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/module/SymbolPropertyPage.h"

namespace symbology {

namespace {

// The title and show-units flag every editor class keeps; the getters of
// each editing interface are answered here.
template <class... Is>
class EditorObject : public com::Object<Is...> {
public:
    HRESULT put_Title(BSTR title) override {
        title_ = title ? std::u16string(title, SysStringLen(title)) : std::u16string();
        return S_OK;
    }
    HRESULT get_Title(BSTR* title) override {
        if (!title) return E_POINTER;
        *title = title_.empty() ? nullptr : SysAllocStringLen(title_.data(), static_cast<UINT>(title_.size()));
        return S_OK;
    }
    HRESULT put_ShowUnits(VARIANT_BOOL show) override {
        showUnits_ = show;
        return S_OK;
    }
    HRESULT get_ShowUnits(VARIANT_BOOL* show) override {
        if (!show) return E_POINTER;
        *show = showUnits_;
        return S_OK;
    }

    HRESULT put_ReadOnly(VARIANT_BOOL readOnly) {
        readOnly_ = readOnly;
        return S_OK;
    }
    HRESULT get_ReadOnly(VARIANT_BOOL* readOnly) {
        if (!readOnly) return E_POINTER;
        *readOnly = readOnly_;
        return S_OK;
    }

protected:
    std::u16string title_;
    VARIANT_BOOL showUnits_ = VARIANT_TRUE;
    VARIANT_BOOL readOnly_ = VARIANT_FALSE;
};

// An editor class that also keeps the options object handed to its pages.
template <class... Is>
class EditorWithOptions : public EditorObject<Is...> {
public:
    HRESULT putref_Options(IUnknown* options) override {
        if (!options) return E_POINTER;
        if (options_.GetInterfacePtr() == options) return S_OK;
        options_ = options;
        return S_OK;
    }
    HRESULT get_Options(IReadOnlyTextPropsMarker** options) override {
        if (!options) return E_POINTER;
        *options = nullptr;
        if (options_) options_->QueryInterface(IID_IReadOnlyTextPropsMarker, reinterpret_cast<void**>(options));
        return S_OK;
    }
    HRESULT put_ReadOnly(VARIANT_BOOL readOnly) override { return EditorObject<Is...>::put_ReadOnly(readOnly); }
    HRESULT get_ReadOnly(VARIANT_BOOL* readOnly) override { return EditorObject<Is...>::get_ReadOnly(readOnly); }

protected:
    _com_ptr_t<IUnknown> options_;
};

class SymbolEditorObject final : public EditorWithOptions<ISymbolEditing, ISymbolEditorOptions, IReadOnlyEditing> {
public:
    HRESULT EditSymbol(IHostSymbol** symbol, HWND parent, VARIANT_BOOL* edited) override {
        AFX_MANAGE_STATE(SelvaneModuleState());
        CSymbolEditor dialog(nullptr, readOnly_ != VARIANT_FALSE, options_);
        if (!title_.empty()) dialog.SetTitle(title_);
        return dialog.EditSymbol(symbol, parent, edited, showUnits_);
    }
};

class TextSymbolEditorObject final
    : public EditorWithOptions<ITextSymbolEditing, ISymbolEditorOptions, IReadOnlyEditing> {
public:
    HRESULT EditSymbol(IHostTextSymbol** symbol, HWND parent, VARIANT_BOOL* edited) override {
        AFX_MANAGE_STATE(SelvaneModuleState());
        CTextSymbolEditor dialog(nullptr, readOnly_ != VARIANT_FALSE, options_);
        if (!title_.empty()) dialog.SetTitle(title_);
        return dialog.EditSymbol(symbol, parent, edited, showUnits_);
    }
};

class TextBackgroundEditorObject final : public EditorObject<ITextBackgroundEditing, IReadOnlyEditing> {
public:
    HRESULT EditBackground(IHostTextBackground** background, IHostTextSymbol* text, HWND parent,
                           VARIANT_BOOL* edited) override {
        AFX_MANAGE_STATE(SelvaneModuleState());
        CTextBackgroundEditor dialog(nullptr, readOnly_ != VARIANT_FALSE);
        if (!title_.empty()) dialog.SetTitle(title_);
        return dialog.EditBackground(background, text, parent, edited, showUnits_);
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
