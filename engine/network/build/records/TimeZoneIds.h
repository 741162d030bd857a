// The time zone of every edge of each level into the level's edge attribute
// file: field "TimeZoneID" (kind 99, run-of-integers code 11, data type 0,
// default 0) of the packed record set, record j from weight record j.
#pragma once

#include <string>
#include <vector>

namespace netbuild {

// Only when time zones are on ("TimeZones" "MappingPath" set): for each
// level i (one weights work file and one edge attribute file a level), the
// 16-bit zone of every weight record set in the level's set, then saved.
// The engine error -16 naming the file on every failure (a weights file or
// set that cannot be opened, a field that cannot be added, a record beyond
// the set, a save refused); a set is never left half saved.
void AddTimeZoneIds(const std::vector<std::u16string>& weightsFiles,
                    const std::vector<std::u16string>& edgeAttributeFiles);

}  // namespace netbuild
