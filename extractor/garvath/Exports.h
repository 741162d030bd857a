// The entry point Garvath exports.
#pragma once

#include "engine/core/Export.h"

namespace dda {
class IDDAApplication;
}

extern "C" {
// A new extraction application holding one reference for the caller.
QUILLON_EXPORT dda::IDDAApplication* CreateApplicationQO();
}
