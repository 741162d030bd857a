// Entry points of the Quillon shared library.
#include "engine/quillon/Exports.h"

#include "engine/core/runtime/Version.h"
#include "engine/extensions/geocode/GeocodeExtension.h"
#include "engine/extensions/routing/RoutingExtension.h"
#include "engine/roamview/Extension.h"

extern "C" QUILLON_EXPORT const char* QuillonVersion() { return quillon::kShortVersion; }

bool GetDDAGeocodeExtension(dda::IDDAExtension** out) { return geocodeext::CreateGeocodeExtension(out); }
bool GetDDARoutingExtension(dda::IDDAExtension** out) { return routingext::CreateRoutingExtension(out); }
bool GetDDARoamviewExtension(dda::IDDAExtension** out) { return roamview::CreateRoamviewExtension(out); }
