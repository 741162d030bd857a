// Deliverable Vantorq: the mobile tools' in-process server entry points.
#include "gptools/Server/VantorqServer.h"

#define VANTORQ_EXPORT extern "C" __attribute__((visibility("default")))

VANTORQ_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return VantorqGetClassObject(clsid, riid, ppv);
}
VANTORQ_EXPORT HRESULT DllCanUnloadNow() { return VantorqCanUnloadNow(); }
VANTORQ_EXPORT HRESULT DllRegisterServer() { return VantorqRegisterServer(); }
VANTORQ_EXPORT HRESULT DllUnregisterServer() { return VantorqUnregisterServer(); }
