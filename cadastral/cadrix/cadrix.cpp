// Deliverable Cadrix: the cadastral engine's in-process server entry points.
#include "cadastral/com/Server.h"

// The entry points get unmangled C names and default visibility, so a host can look them up by
// name even when the build hides other symbols.
#define CADRIX_EXPORT extern "C" __attribute__((visibility("default")))

CADRIX_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return CadrixGetClassObject(clsid, riid, ppv);
}
CADRIX_EXPORT HRESULT DllCanUnloadNow() { return CadrixCanUnloadNow(); }
CADRIX_EXPORT HRESULT DllRegisterServer() { return CadrixRegisterServer(); }
CADRIX_EXPORT HRESULT DllUnregisterServer() { return CadrixUnregisterServer(); }
