#include "launcher/server/Resources.h"

#include "launcher/register/LayerDocument.h"
#include "platform/win32/module.h"

bool RegisterResStartwellResources(HMODULE module);

namespace launcher {

HINSTANCE ProgramModule() {
    RegisterProgramResources();
    return static_cast<HINSTANCE>(GetModuleHandleW(nullptr));
}

void RegisterLanguageModule() {
    static const bool done = RegisterResStartwellResources(win32::RegisterModule(kLanguageModuleName));
    (void)done;
}

HINSTANCE ChooseResourceModule(HINSTANCE own, LANGID language, bool rtlUi, const char16_t* languageModule) {
    const LANGID primary = language & 0x3FF;
    if (primary == 9 || (!rtlUi && (primary == 1 || primary == 13))) return own;
    const HMODULE lang = LoadLibraryW(languageModule);
    return lang ? static_cast<HINSTANCE>(lang) : own;
}

}  // namespace launcher
