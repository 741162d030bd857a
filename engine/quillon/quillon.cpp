// Entry points of the Quillon shared library.
#include "engine/quillon/Exports.h"

#include "engine/core/runtime/Version.h"
#include "engine/extensions/geocode/GeocodeExtension.h"
#include "engine/roamview/Extension.h"

extern "C" QUILLON_EXPORT const char* QuillonVersion() { return quillon::kShortVersion; }

namespace {
bool NotBuilt(dda::IDDAExtension** out) {
    if (out) *out = nullptr;
    return false;
}
}  // namespace

bool GetDDAGeocodeExtension(dda::IDDAExtension** out) { return geocodeext::CreateGeocodeExtension(out); }
// Not built yet: the routing extension.
bool GetDDARoutingExtension(dda::IDDAExtension** out) { return NotBuilt(out); }
bool GetDDARoamviewExtension(dda::IDDAExtension** out) { return roamview::CreateRoamviewExtension(out); }
