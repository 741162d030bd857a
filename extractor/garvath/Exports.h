// The entry point Garvath exports.
#pragma once

#include "engine/core/runtime/Export.h"
#include "engine/extensions/dda/DDA.h"

extern "C" {
// A new extraction application holding one reference for the caller
// (release it with Release); its extensions are reached through
// GetExtension and GetExtensions, its project through GetProject. Never
// null.
QUILLON_EXPORT dda::IDDAApplication* CreateApplicationQO();
}
