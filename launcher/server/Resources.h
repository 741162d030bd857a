// Where the launcher's texts come from: its own resources for English
// users (and Arabic and Hebrew ones unless their interface is right to
// left), the language module "ResStartwell.dll" for everyone else.
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace launcher {

inline constexpr const char16_t* kLanguageModuleName = u"ResStartwell.dll";

// Registers the launcher's resources with the running program (once).
void RegisterProgramResources();
// The program's own module, its resources registered.
HINSTANCE ProgramModule();
// Registers the language module (once).
void RegisterLanguageModule();
// The module of the texts for a user of `language`; `own` when the
// language module is not there.
HINSTANCE ChooseResourceModule(HINSTANCE own, LANGID language, bool rtlUi, const char16_t* languageModule);

// A text of the module with "%s" (once) replaced by arg.
std::u16string StatusText(HINSTANCE module, UINT id, const std::u16string& arg = {});

}  // namespace launcher
