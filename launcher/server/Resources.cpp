#include "launcher/server/Resources.h"

#include "platform/win32/module.h"

bool RegisterStartwellResources(HMODULE module);
bool RegisterResStartwellResources(HMODULE module);

namespace launcher {

void RegisterProgramResources() {
    static const bool done = RegisterStartwellResources(GetModuleHandleW(nullptr));
    (void)done;
}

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

std::u16string StatusText(HINSTANCE module, UINT id, const std::u16string& arg) {
    const char16_t* text = nullptr;
    const int n = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    std::u16string out = n > 0 && text ? std::u16string(text, static_cast<std::size_t>(n)) : std::u16string();
    if (const std::size_t at = out.find(u"%s"); at != std::u16string::npos) out.replace(at, 2, arg);
    return out;
}

}  // namespace launcher
