// The recently used spatial references and folders, kept between dialogs
// in one small per-user XML file:
//
//   <Ptq><CSRS><SRS>entry</SRS>...</CSRS><CFLD><FLD>folder</FLD>...</CFLD></Ptq>
//
// The lists are found anywhere in the document ("//CSRS/SRS",
// "//CFLD/FLD"), most recent first; a list is written with at most 20
// entries. The file is outside input: one that cannot be read as XML is
// set aside (renamed with ".bad" appended) with a note, and a write goes
// through a new file in the same folder renamed over the old one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "forms/model/Settings.h"
#include "forms/modules/ListValues.h"

namespace forms {

class Control;

// A cache file that could not be read was set aside; the status text names
// it and where it went.
inline constexpr std::int32_t kStatusCacheSetAside = 419;
// The most entries a list of the file keeps.
inline constexpr std::size_t kCacheListLimit = 20;

// The per-user cache file "<application data>\Vosk\Pictavo\Ptq\Ptq.tmp",
// its folders made when missing. False, path empty, when the user has no
// application-data folder or it cannot be made (no shared temporary file
// stands in for it).
bool GetCachePath(std::u16string& path);

// The CR LF-joined list of the file for the key ("DIR_CACHE", any case:
// folders; anything else: spatial references) behind `current` (the
// combo's text, first when not empty). Spatial references are entries with
// a quoted name (ParseQuotedLabel); folders skip the current one (letter
// case ignored) and exact repeats. Entries spanning lines are left out.
// False, list empty, when the file is missing or the list stays empty; a
// damaged file is set aside first (status 419) and reads as empty.
bool ReadCacheList(clssGlobals_& settings, const std::u16string& cachePath, const std::u16string& key,
                   const std::u16string& current, std::u16string& list);

// Merges the file's list behind the combo's text, stores it as the setting
// `key` and fills the combo with it (FillComboList of "key" CR LF list).
// False when nothing was stored.
bool ReadInSRS(Control& combo, const std::u16string& key, const std::u16string& cachePath, clssGlobals_& settings,
               ItemValueTable& items);

// Writes the first 20 positions of the setting `key` (CR LF lines; blank
// ones are skipped but counted) as the file's list, the other list kept;
// a missing or damaged file starts as "<Ptq><CSRS/><CFLD/></Ptq>". False
// when the setting is empty (the file is not touched) or the file could
// not be saved (the old one stays).
bool WriteOutSRS(const std::u16string& key, const std::u16string& cachePath, clssGlobals_& settings);

}  // namespace forms
