// The module that holds the form engine's resources (its string table).
#pragma once

#include "platform/win32/module.h"

namespace forms {

inline constexpr const char16_t* kPtqModuleName = u"Ptq.dll";

// Registered on first use.
HMODULE ResourceModule();

}  // namespace forms
