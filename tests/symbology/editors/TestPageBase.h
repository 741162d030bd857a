// The base of the tests' page objects: the page and page-context
// operations the editors never call, answered once here.
#pragma once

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

}  // namespace symbology_test
