// The C entry points Quillon exports.
#pragma once

#include "engine/core/runtime/Export.h"
#include "engine/extensions/dda/DDA.h"

extern "C" {
// The library's version as "major.minor"; a static text, never null.
QUILLON_EXPORT const char* QuillonVersion();

// The extension factories. Each fills *out with a new extension holding one
// reference for the caller (release it with Release) and returns true, or
// sets *out to null and returns false when the extension is not built; a
// null out returns false.
QUILLON_EXPORT bool GetDDAGeocodeExtension(dda::IDDAExtension** out);
QUILLON_EXPORT bool GetDDARoutingExtension(dda::IDDAExtension** out);
QUILLON_EXPORT bool GetDDARoamviewExtension(dda::IDDAExtension** out);
}
