// Entry points of the Quillon shared library.
#include "engine/quillon/Exports.h"

#include "engine/roamview/Extension.h"

const char* QuillonVersion() {
    return "0.1";
}

namespace {
bool NotBuilt(dda::IDDAExtension** out) {
    if (out) *out = nullptr;
    return false;
}
}  // namespace

// Not built yet: the geocoding and routing extensions.
bool GetDDAGeocodeExtension(dda::IDDAExtension** out) { return NotBuilt(out); }
bool GetDDARoutingExtension(dda::IDDAExtension** out) { return NotBuilt(out); }
bool GetDDARoamviewExtension(dda::IDDAExtension** out) { return roamview::CreateRoamviewExtension(out); }
