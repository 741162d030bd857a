// The base of the tests' page objects: the page and page-context
// operations the editors never call, answered once here.
#pragma once

#include <string>

#include "platform/com/taskmem.h"
#include "platform/com/unknown.h"
#include "platform/pannery/PropertyPage.h"
#include "platform/ui/pages/page.h"

namespace symbology_test {

template <class... Is>
class TestPageBase : public com::Object<Is...> {
public:
    HRESULT Move(LPCRECT) override { return S_OK; }
    HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }
    HRESULT CreateDefaultObject(VARIANT, VARIANT*) override { return E_NOTIMPL; }
    HRESULT QueryObject(VARIANT) override { return E_NOTIMPL; }
    HRESULT GetHelpFile(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetHelpId(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT Cancel() override { return S_OK; }
};

// A page of another module for the objects that answer one interface:
// titled, always dirty, priority 0; the test's page says what it does with
// its objects.
class OneKindPage : public TestPageBase<IPropertyPage, IHostPageContext> {
public:
    OneKindPage(std::u16string title, const IID& kind) : title_(std::move(title)), kind_(kind) {}
    HRESULT SetPageSite(IPropertyPageSite*) override { return S_OK; }
    HRESULT Activate(HWND, LPCRECT, BOOL) override { return S_OK; }
    HRESULT Deactivate() override { return S_OK; }
    HRESULT GetPageInfo(PROPPAGEINFO* info) override {
        const std::size_t n = title_.size() + 1;
        info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(n * sizeof(char16_t)));
        std::char_traits<char16_t>::copy(info->pszTitle, title_.c_str(), n);
        return S_OK;
    }
    HRESULT Show(UINT) override { return S_OK; }
    HRESULT IsPageDirty() override { return S_OK; }
    HRESULT get_Priority(LONG* p) override {
        *p = 0;
        return S_OK;
    }
    HRESULT Applies(VARIANT objects, VARIANT_BOOL* applies) override {
        IUnknown* first = nullptr;
        LONG at = 0;
        SafeArrayGetElement(objects.parray, &at, &first);
        IUnknown* kind = nullptr;
        *applies = first && SUCCEEDED(first->QueryInterface(kind_, reinterpret_cast<void**>(&kind))) ? VARIANT_TRUE
                                                                                                    : VARIANT_FALSE;
        if (kind) kind->Release();
        if (first) first->Release();
        return S_OK;
    }

private:
    std::u16string title_;
    IID kind_;
};

}  // namespace symbology_test
