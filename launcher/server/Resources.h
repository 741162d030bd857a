// Where the launcher's texts come from: its own resources for English
// users (and Arabic and Hebrew ones unless their interface is right to
// left), the language module "ResStartwell.dll" for everyone else.
#pragma once

#include "platform/win32/types.h"

namespace launcher {

inline constexpr const char16_t* kLanguageModuleName = u"ResStartwell.dll";

// The program's own module, its resources registered.
HINSTANCE ProgramModule();
// Registers the language module (once).
void RegisterLanguageModule();
// The module of the texts for a user of `language`; `own` when the
// language module is not there.
HINSTANCE ChooseResourceModule(HINSTANCE own, LANGID language, bool rtlUi, const char16_t* languageModule);

}  // namespace launcher
