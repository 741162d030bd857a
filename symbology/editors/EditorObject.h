// What the editor COM classes share: the title and show-units flag every
// one keeps (with the getters of each editing interface), the read-only
// flag of those that have one, and the options object of those handing one
// to their pages.
#pragma once

#include <string>

#include "platform/com/unknown.h"
#include "platform/win32/types.h"
#include "symbology/editors/EditorClasses.h"

namespace symbology {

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

}  // namespace symbology
