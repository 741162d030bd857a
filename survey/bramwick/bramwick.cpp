// Deliverable Bramwick: the survey add-on's in-process server entry points.
#include "survey/common/Module.h"

#define BRAMWICK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// The language module ships inside the deliverable.
const bool kLanguageModule = (survey::RegisterLanguageModule(), true);
// Loading the library attaches the module to the process; unloading it
// detaches the module.
struct ProcessLifetime {
    ProcessLifetime() { survey::ProcessAttach(); }
    ~ProcessLifetime() { survey::ProcessDetach(); }
} const kProcessLifetime;
}  // namespace

BRAMWICK_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return BramwickGetClassObject(clsid, riid, ppv);
}
BRAMWICK_EXPORT HRESULT DllCanUnloadNow() { return BramwickCanUnloadNow(); }
BRAMWICK_EXPORT HRESULT DllRegisterServer() { return BramwickRegisterServer(); }
BRAMWICK_EXPORT HRESULT DllUnregisterServer() { return BramwickUnregisterServer(); }
