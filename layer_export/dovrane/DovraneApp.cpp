/*
 * Chooses the module that supplies dialogs and texts, and keeps the control classes registered on
 * it between start and end. DovraneText and DovraneResources read that choice from the one
 * application object and also work before the start, falling back to the library's own module.
 */
#include "layer_export/dovrane/DovraneApp.h"

#include <string>

#include "comsupport/ComModule.h"
#include "layer_export/ExportRules.h"
#include "layer_export/dovrane/DovraneModule.h"
#include "platform/com/classes.h"
#include "platform/fidgel/updown.h"
#include "platform/win32/codepage.h"
#include "platform/win32/debug.h"
#include "platform/win32/module.h"

namespace dovrane {

BOOL DovraneApp::InitInstance(LANGID language) {
    if (started_) return TRUE;
    OutputDebugStringW(u"Dovrane.DLL Initializing!\n");
    const HINSTANCE own = DovraneOwnModule();
    const bool rtl = comsupport::IsRightToLeftEnabled(language, u"VOSK_RTL", true);
    const bool rtlUi = rtl && comsupport::IsRightToLeftEnabled(language, u"VOSK_RTLUI", false);
    // The mask keeps the primary language and drops the sublanguage: 0x0409 becomes 0x009.
    const std::string name = layer_export::ResourceModuleFor(language & 0x3FFu, rtlUi);
    language_ = nullptr;
    if (!name.empty()) {
        const std::u16string wide(name.begin(), name.end());
        language_ = LoadLibraryW(wide.c_str());
    }
    resources_ = language_ ? language_ : own;
    controls_ = fidgel::RegisterUpDownClass(resources_) != FALSE;
    started_ = true;
    return TRUE;
}

int DovraneApp::ExitInstance() {
    if (!started_) return 0;
    OutputDebugStringW(u"Dovrane.DLL Terminating!\n");
    // The classes go first, because they may be registered on the language library that is freed
    // below.
    if (controls_) fidgel::UnregisterUpDownClass(resources_);
    controls_ = false;
    CoFreeUnusedLibraries();
    if (language_) FreeLibrary(language_);
    language_ = nullptr;
    resources_ = nullptr;
    started_ = false;
    return 0;
}

DovraneApp& TheDovraneApp() {
    static DovraneApp app;
    return app;
}

std::u16string DovraneText(UINT id) {
    char16_t buffer[1024] = {};
    const int n = ::LoadStringW(DovraneResources(), id, buffer, 1024);
    // LoadStringW returns the characters copied without the terminator, so a text is cut at 1023
    // characters.
    return std::u16string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

HINSTANCE DovraneResources() {
    const DovraneApp& app = TheDovraneApp();
    return app.Started() && app.Resources() ? app.Resources() : DovraneOwnModule();
}

}  // namespace dovrane
