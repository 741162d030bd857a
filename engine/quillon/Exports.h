// The extension factories Quillon exports. Each fills *out with a new
// extension holding one reference for the caller and returns true, or sets
// *out to null and returns false when the extension is not available.
#pragma once

#include "engine/core/runtime/Export.h"

namespace dda {
class IDDAExtension;
}

extern "C" {
QUILLON_EXPORT bool GetDDAGeocodeExtension(dda::IDDAExtension** out);
QUILLON_EXPORT bool GetDDARoutingExtension(dda::IDDAExtension** out);
QUILLON_EXPORT bool GetDDARoamviewExtension(dda::IDDAExtension** out);
}
