// The unit format environment: the built-in categories and formats, the
// user's custom formats and default formats in the registry, and ".uom"
// files.
#pragma once

#include <string>

#include "platform/com/unknown.h"
#include "survey/uom/Interfaces.h"

namespace survey {

// HKEY_CURRENT_USER below which the environment keeps its state.
inline constexpr const char16_t* kUomRootKey = u"Software\\Vosk\\Tessaly\\UOMFormats\\1.0\\";
// The tag of a ".uom" file: u32 tag, u32 byte count, then the format in the
// object form.
inline constexpr uint32_t kUomFileTag = 19611214;

// A new environment with one reference (the module's factory keeps one per
// process).
HRESULT CreateFormatEnvironment(IUnknown** out);
// Default formats are kept per category until the environment itself
// writes; off, every lookup reads the registry (for measurement).
void SetDefaultFormatCaching(IUOMFmtEnvironment* environment, bool on);

// The built-in category GUIDs by UOM type code 1 to 8; GUID_NULL otherwise.
GUID BuiltInCategory(long uomType);

}  // namespace survey
