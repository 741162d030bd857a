// The ATL classes of the stand-in layer.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include "platform/atl/regkey.h"
#include "platform/atl/registrar.h"

#pragma GCC visibility pop
