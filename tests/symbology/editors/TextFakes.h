// A text symbol and a text background of another model, as the text
// editors see them: cloneable or not, answering nothing beyond the symbol,
// clone and text interfaces.
#pragma once

#include "platform/com/unknown.h"
#include "platform/host/carto/SymbolObjects.h"

namespace symbology_test {

class FakeText final : public com::Object<IHostTextSymbol, IHostSymbol, IHostClone, IHostTextBackground> {
public:
    explicit FakeText(bool cloneable) : cloneable_(cloneable) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv && riid == IID_IHostClone && !cloneable_) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return Object::QueryInterface(riid, ppv);
    }

    HRESULT Clone(IHostClone** copy) override {
        if (!copy) return E_POINTER;
        *copy = new FakeText(cloneable_);
        ++clones;
        return S_OK;
    }
    HRESULT Assign(IHostClone*) override { return E_NOTIMPL; }
    HRESULT IsEqual(IHostClone*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT IsIdentical(IHostClone*, VARIANT_BOOL*) override { return E_NOTIMPL; }

    HRESULT get_Font(IFontDisp**) override { return E_NOTIMPL; }
    HRESULT put_Font(IFontDisp*) override { return E_NOTIMPL; }
    HRESULT get_Size(double*) override { return E_NOTIMPL; }
    HRESULT put_Size(double) override { return E_NOTIMPL; }
    HRESULT GetColor(IHostColor**) override { return E_NOTIMPL; }
    HRESULT PutColor(IHostColor*) override { return E_NOTIMPL; }
    HRESULT get_VerticalAlignment(LONG*) override { return E_NOTIMPL; }
    HRESULT put_VerticalAlignment(LONG) override { return E_NOTIMPL; }
    HRESULT get_HorizontalAlignment(LONG*) override { return E_NOTIMPL; }
    HRESULT put_HorizontalAlignment(LONG) override { return E_NOTIMPL; }
    HRESULT get_Angle(double*) override { return E_NOTIMPL; }
    HRESULT put_Angle(double) override { return E_NOTIMPL; }
    HRESULT get_RightToLeft(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_RightToLeft(VARIANT_BOOL) override { return E_NOTIMPL; }

    int clones = 0;

private:
    bool cloneable_;
};

}  // namespace symbology_test
