// Small pieces the level steps share: their parameters and the turn pair
// files they read and derive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace netbuild {

// "Level%d".
std::u16string LevelSection(int level);
// A text parameter of at most size - 1 characters, empty by default.
std::u16string LevelParameter(const std::u16string& section, const char16_t* key, int size);

// The 12-byte header and the (from, to) words of a turn pair file. False
// after code 51 (cannot open, when `missingIsEmpty` is off) or 57 (a wrong
// tag or fewer pairs than its count); a missing file with `missingIsEmpty`
// gives the header {tag, 0, 0} and no pairs.
bool ReadTurnPairFile(const std::u16string& path, bool missingIsEmpty, BYTE header[12],
                      std::vector<std::uint32_t>& pairs);
// The header with the pairs' count and the sorted flag, its reserved bytes
// kept, then the pairs; under a temporary name, CIMExceptionEx -16 naming
// the file on failure.
void WriteTurnPairFile(const std::u16string& path, const BYTE header[12], bool sorted,
                       const std::vector<std::uint32_t>& pairs);

}  // namespace netbuild
