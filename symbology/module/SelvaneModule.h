// The module of the symbology library: its object map (the options object
// and the 29 page classes; the editors and the selector join it later), its
// three declared categories, the language resources and the bodies of the
// four exports.
#pragma once

#include <string>

#include "comsupport/ComModule.h"
#include "platform/mfcui/module_state.h"
#include "platform/win32/types.h"

namespace symbology {

// Written under every class; the library carries no type library itself.
inline constexpr GUID kSelvaneTypeLibrary = {
    0x016DF9D3, 0x7E81, 0x11D2, {0xA2, 0xD1, 0x00, 0x00, 0xF8, 0x77, 0x4F, 0xB5}};
inline constexpr const char16_t* kSelvaneLibraryName = u"voskDisplayUI";
inline constexpr const char16_t* kSelvaneModuleName = u"Selvane";
// The help file base name every page is given.
inline constexpr const char16_t* kSelvaneHelpFile = u"vosk_csDisplayUI";

// The module of the process: made on first use.
comsupport::ComModule& SelvaneModule();
// The library's own module handle.
HINSTANCE SelvaneOwnModule();
// Where the library's dialogs and strings come from, and the module state
// its pages run under (that resource module's).
HINSTANCE SelvaneResourceModule();
AFX_MODULE_STATE* SelvaneModuleState();

// The class objects of the page classes make page objects; a row whose
// dialog page is not built yet makes an object that cannot be activated.
HRESULT SelvaneGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
// Always S_FALSE.
HRESULT SelvaneCanUnloadNow();
HRESULT SelvaneRegisterServer(const std::u16string& modulePath);
HRESULT SelvaneUnregisterServer();

}  // namespace symbology
