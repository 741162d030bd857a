// Deliverable Lindrel: the handheld transfer library's in-process server
// entry points.
#include "handheld/module/LindrelModule.h"
#include "platform/com/server.h"

// C linkage keeps these names unmangled and default visibility exports them, so they can be looked
// up by name.
#define LINDREL_EXPORT extern "C" __attribute__((visibility("default")))

LINDREL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return handheld::LindrelGetClassObject(clsid, riid, ppv);
}
LINDREL_EXPORT HRESULT DllCanUnloadNow() { return handheld::LindrelCanUnloadNow(); }
LINDREL_EXPORT HRESULT DllRegisterServer() {
    // The address of a function in this library leads to the library's own path, not the host
    // process's.
    return handheld::LindrelRegisterServer(com::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
}
LINDREL_EXPORT HRESULT DllUnregisterServer() { return handheld::LindrelUnregisterServer(); }
