#include "symbology/module/DefaultObject.h"

#include "platform/com/classes.h"
#include "platform/host/carto/SymbolObjects.h"
#include "platform/kernfold/kernfold.h"
#include "symbology/module/Applicability.h"

namespace symbology {

namespace {

// In-process, handler, local and remote server.
constexpr DWORD kAllContexts = 23;

// A new object of the class, run and asked for riid; null on any failure.
HRESULT CreateRunning(REFCLSID clsid, REFIID riid, IUnknown** out) {
    *out = nullptr;
    IUnknown* unknown = nullptr;
    HRESULT hr = kf::KfCreateInstance(clsid, nullptr, kAllContexts, IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (FAILED(hr) || !unknown) return FAILED(hr) ? hr : E_FAIL;
    hr = OleRun(unknown);
    if (SUCCEEDED(hr)) hr = unknown->QueryInterface(riid, reinterpret_cast<void**>(out));
    unknown->Release();
    return hr;
}

// The new object takes over the given object's current object of the
// prototype class's kind.
void TakeOverCurrent(IHostPropertyTransfer* made, IHostPropertyTransfer* given, REFCLSID prototypeClass,
                     REFIID prototypeIid) {
    IUnknown* prototype = nullptr;
    CreateRunning(prototypeClass, prototypeIid, &prototype);
    IUnknown* current = nullptr;
    if (FAILED(given->CurrentObject(prototype, &current)) && current) {
        current->Release();
        current = nullptr;
    }
    made->TakeOver(current, nullptr);
    if (current) current->Release();
    if (prototype) prototype->Release();
}

}  // namespace

HRESULT CreateDefaultObject(const PageClass& page, const VARIANT& given, VARIANT* made) {
    if (!made) return E_POINTER;
    IUnknown* symbol = nullptr;
    const HRESULT hr = CreateRunning(page.defaultClass, IID_IHostSymbol, &symbol);
    VariantClear(made);
    if (FAILED(hr)) return hr;
    made->vt = VT_UNKNOWN;
    made->punkVal = symbol;  // the creation's reference goes to the VARIANT
    IUnknown* source = (given.vt == VT_UNKNOWN || given.vt == VT_DISPATCH) ? given.punkVal : nullptr;
    if (!source) return S_OK;
    InterfaceHolder<IHostPropertyTransfer> to, from;
    if (SUCCEEDED(to.Assign(symbol)) && SUCCEEDED(from.Assign(source)) && to && from) {
        to.Get()->TakeOver(source, nullptr);
        TakeOverCurrent(to.Get(), from.Get(), CLSID_LineSymbol, IID_IHostLineSymbol);
        TakeOverCurrent(to.Get(), from.Get(), CLSID_RgbColor, IID_IHostColor);
    }
    return S_OK;
}

}  // namespace symbology
