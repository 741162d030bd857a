// Small tables read as text: the speed, shield and pair tables of a build,
// every record's leading fields through the table driver.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/network/config/settings/BuildSettings.h"

namespace netcfg {

// Each record's first `columns` fields as texts, in table order; `texts`
// says whether every value must be a text (another kind fails). False when
// the table cannot be opened or read.
bool ReadTableText(const std::u16string& path, int columns, bool texts,
                   const std::function<void(const std::vector<std::u16string>&)>& row);

// Speed classes: fields 0..3 of each record as {description = field 0,
// from = field 2, to = field 3, speed = field 1}; records whose field 0 is
// exactly "OtherRoads" are skipped.
bool ReadRoadClasses(const std::u16string& path, std::vector<SSpeedClass>& out);
// Fields 0 and 1, both texts.
bool ReadTextPairs(const std::u16string& path, std::vector<std::pair<std::u16string, std::u16string>>& out);
// As ReadTextPairs, without the terminator row whose code is "*".
bool ReadShieldRows(const std::u16string& path, std::vector<std::pair<std::u16string, std::u16string>>& out);

}  // namespace netcfg
