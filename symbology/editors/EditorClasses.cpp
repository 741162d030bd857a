#include "symbology/editors/EditorClasses.h"

#include <string>

#include "platform/com/unknown.h"
#include "platform/mfcui/module_state.h"
#include "symbology/editors/SymbolEditor.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/module/SymbolPropertyPage.h"

namespace symbology {

namespace {

class SymbolEditorObject final : public com::Object<ISymbolEditing, ISymbolEditorOptions, IReadOnlyEditing> {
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
    HRESULT EditSymbol(IHostSymbol** symbol, HWND parent, VARIANT_BOOL* edited) override {
        AFX_MANAGE_STATE(SelvaneModuleState());
        CSymbolEditor dialog(nullptr, readOnly_ != VARIANT_FALSE, options_);
        if (!title_.empty()) dialog.SetTitle(title_);
        return dialog.EditSymbol(symbol, parent, edited, showUnits_);
    }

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

    HRESULT put_ReadOnly(VARIANT_BOOL readOnly) override {
        readOnly_ = readOnly;
        return S_OK;
    }
    HRESULT get_ReadOnly(VARIANT_BOOL* readOnly) override {
        if (!readOnly) return E_POINTER;
        *readOnly = readOnly_;
        return S_OK;
    }

private:
    std::u16string title_;
    VARIANT_BOOL showUnits_ = VARIANT_TRUE;
    _com_ptr_t<IUnknown> options_;
    VARIANT_BOOL readOnly_ = VARIANT_FALSE;
};

}  // namespace

HRESULT CreateSymbolEditorObject(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = (new SymbolEditorObject)->Identity();
    return S_OK;
}

}  // namespace symbology
