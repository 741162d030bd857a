// The entry point Garvath exports.
#pragma once

#include "engine/core/runtime/Export.h"

namespace dda {
class IDDAApplication;
}

extern "C" {
// A new extraction application holding one reference for the caller.
QUILLON_EXPORT dda::IDDAApplication* CreateApplicationQO();
}
