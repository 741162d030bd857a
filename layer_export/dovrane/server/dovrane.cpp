// Deliverable Dovrane: the geostatistical layer export library's in-process
// server entry points. Loading the library starts its application object,
// unloading it ends it.
#include "layer_export/dovrane/DovraneApp.h"
#include "layer_export/dovrane/DovraneModule.h"
#include "platform/com/server.h"
#include "platform/win32/codepage.h"

#define DOVRANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Loaded {
    Loaded() { dovrane::TheDovraneApp().InitInstance(GetUserDefaultLangID()); }
    ~Loaded() { dovrane::TheDovraneApp().ExitInstance(); }
};
const Loaded kLoaded;

}  // namespace

DOVRANE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return dovrane::DovraneGetClassObject(clsid, riid, ppv);
}
// The library stays loaded while its host runs.
DOVRANE_EXPORT HRESULT DllCanUnloadNow() { return S_FALSE; }
DOVRANE_EXPORT HRESULT DllRegisterServer() {
    return dovrane::DovraneRegisterServer(com::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
}
DOVRANE_EXPORT HRESULT DllUnregisterServer() { return dovrane::DovraneUnregisterServer(); }
