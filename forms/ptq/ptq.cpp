// Deliverable Ptq: the form engine's in-process server entry points.
#include "forms/engine/Server.h"

#define PTQ_EXPORT extern "C" __attribute__((visibility("default")))

PTQ_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return PtqGetClassObject(clsid, riid, ppv);
}
PTQ_EXPORT HRESULT DllCanUnloadNow() { return PtqCanUnloadNow(); }
PTQ_EXPORT HRESULT DllRegisterServer() { return PtqRegisterServer(); }
PTQ_EXPORT HRESULT DllUnregisterServer() { return PtqUnregisterServer(); }
