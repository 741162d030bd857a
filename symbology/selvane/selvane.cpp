// Deliverable Selvane: the symbology library's in-process server entry
// points.
#include "platform/com/server.h"
#include "symbology/module/SelvaneModule.h"

// Exports the four COM in-process server functions under unmangled names and forwards each to its
// symbology counterpart.
#define SELVANE_EXPORT extern "C" __attribute__((visibility("default")))

SELVANE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return symbology::SelvaneGetClassObject(clsid, riid, ppv);
}
SELVANE_EXPORT HRESULT DllCanUnloadNow() { return symbology::SelvaneCanUnloadNow(); }
SELVANE_EXPORT HRESULT DllRegisterServer() {
    // The function's own address serves to find the path of the module that contains it.
    return symbology::SelvaneRegisterServer(com::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
}
SELVANE_EXPORT HRESULT DllUnregisterServer() { return symbology::SelvaneUnregisterServer(); }
