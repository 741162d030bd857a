// The module of the handheld transfer library: its object map of six
// classes, the language resources and the bodies of the four exports.
#pragma once

#include <string>

#include "comsupport/ComModule.h"
#include "platform/win32/types.h"

namespace handheld {

inline constexpr GUID kLindrelTypeLibrary = {
    0x52AE85C8, 0x0A79, 0x490E, {0xA5, 0xE0, 0xEA, 0xE8, 0x6D, 0x8A, 0xCA, 0x6B}};
inline constexpr const char16_t* kLindrelLibraryName = u"voskEditorExt";
// The library's own module (string tables, dialogs) and its help file text.
inline constexpr const char16_t* kLindrelModuleName = u"Lindrel";
inline constexpr UINT kHelpFileString = 2000;

// The module of the process: made (and its resources registered) on first use.
comsupport::ComModule& LindrelModule();
// The library's own module handle (resources registered).
HINSTANCE LindrelOwnModule();

// The resource module for a user: the library itself for English users and
// for Arabic and Hebrew users without the right-to-left user interface;
// otherwise the language library "Res" + the file name part of `ownFile`
// when it is a registered module, else the library itself.
HINSTANCE ChooseResourceModule(LANGID userLanguage, bool rightToLeftInterface, HINSTANCE own,
                               const std::u16string& ownFile);

HRESULT LindrelGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
HRESULT LindrelCanUnloadNow();
HRESULT LindrelRegisterServer(const std::u16string& modulePath);
HRESULT LindrelUnregisterServer();

}  // namespace handheld
