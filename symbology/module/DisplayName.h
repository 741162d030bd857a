// The display name of a class, for the editors' Type lists.
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace symbology {

// The name the class's object gives (IHostDisplayName), else the default
// value of HKEY_CLASSES_ROOT "CLSID\{...}" with everything before its first
// point removed (the point stays), else "Unnamed Object". Never fails.
std::u16string ClassDisplayName(REFCLSID clsid);

}  // namespace symbology
