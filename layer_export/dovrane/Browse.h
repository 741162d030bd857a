// The browse buttons' run of the host's catalog dialog.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/com/unknown.h"

namespace dovrane {

enum class BrowseMode { Open, Save };

// The catalog dialog titled with string `titleId` (its button captioned
// with `buttonId` when not 0), offering `filters` (the first as default, and
// the feature filters of the dataset helper when `featureFilters`), single
// selection, owned by `owner`. True with the location and name chosen.
bool BrowseCatalog(HWND owner, UINT titleId, UINT buttonId, std::initializer_list<CLSID> filters, bool featureFilters,
                   BrowseMode mode, std::u16string& location, std::u16string& name);

// location, a separator (the location's own kind: '/' in a host path, else
// '\'; none when it ends with one), then name.
std::u16string JoinLocation(const std::u16string& location, const std::u16string& name);

}  // namespace dovrane
