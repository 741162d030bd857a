// Where an adjustment's listing goes: the listing path given to the run, the
// temporary listing written beside it, and the move of the one over the
// other when the adjustment is accepted.
#pragma once

#include <string>
#include <string_view>

#include "cadastral/store/Job.h"
#include "platform/com/unknown.h"

namespace cadastral::adjust {

// Room of ListingPath and ListingTempPath, the ending character aside.
inline constexpr std::size_t kListingPathRoom = 511;

// Sets the options' ListingPath to the path and ListingTempPath to the path
// with its extension (exactly four characters with the dot) replaced by
// ".tmp", or ".tmp" appended. A path for which either does not fit is
// refused whole: E_INVALIDARG, a message in the job's list, both fields
// unchanged. E_FAIL for a job without options; else S_OK.
HRESULT SetListingPaths(CadastralJob* job, std::u16string_view path);

// Puts the temporary listing in place of the listing by renaming it over
// the listing (never deleting the listing first). Nothing to do at a
// listing level below 0 (no listing was written). 0 on success; 1 with
// error naming the file and the cause when the temporary listing is missing
// or the rename fails, and then the old listing stays as it was.
int AcceptListing(const CadastralJob* job, std::u16string& error);

}  // namespace cadastral::adjust
