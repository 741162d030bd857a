// Removal of the stored authentication value of the online tiled-map layers
// from the current user's registry, so that the applications ask again.
#pragma once

#include <string>

#include "platform/win32/registry.h"

namespace regreset {

// The value and the two keys (under HKEY_CURRENT_USER) that may hold it, in
// the order they are swept.
inline constexpr const char16_t* kAuthenticationValue = u"TeldraOnlineAuthenticationInfo";
inline constexpr const char16_t* kSettingsKeys[] = {
    u"SOFTWARE\\Vosk\\Q4\\InternetTiledLayer\\Settings",
    u"SOFTWARE\\Vosk\\InternetTiledLayer\\Settings",
};
// Read, set value, create subkey.
inline constexpr REGSAM kSweepAccess = 0x2001F;

// Deletes the value from both keys. A missing key or value is skipped; any
// other failure to open a key or delete the value appends one line naming
// the key and the cause to `errors`. 0 when nothing failed, else 1.
int SweepAuthentication(std::string& errors);

}  // namespace regreset
