// The build parameters of a routing build, derived from its two settings
// objects: every section and key the route builder reads.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/network/config/parameters/BuildParameterSet.h"
#include "engine/network/config/settings/BuildSettings.h"

namespace netcfg {

// Kind (1 fixed decimal, 2/3 integers, 4 text; other kinds as they are) and width of
// a streets-table field; false when the table cannot be opened or has no
// such field.
using StreetFieldInfo = std::function<bool(const std::u16string& field, int* kind, int* width)>;
// A message of the parameter writer: code and text (236 a warning about
// the time field, 1 a table whose field types cannot be read).
using BuildMessageSink = std::function<void(LONG code, const std::u16string& text)>;

// "\"NAME\":STR:30;\"FCC\":NUM:4" for the fields (kind 4 STR, 2 and 3 NUM,
// 1 FIXED); false when a field has another kind or cannot be found.
bool BuildFieldTypeList(const std::vector<std::u16string>& fields, const StreetFieldInfo& info, std::u16string& out);

// The build control file beside the output (the output path with the
// extension ".rds"; settled: S11, see design/routing.md): two items, each a
// word and a decimal number: the start step and the remove-temp-dir flag.
// False when it cannot be read or a number is missing.
bool ReadBuildControlFile(const std::u16string& outputPath, int* startStep, int* removeTempDir);

// The mapping and zones paths of the record's template in its styles file
// (elements "TimeZoneStyles" named like the group, their children named
// like the template, names ignoring case; a later match replaces an
// earlier one), each joined to the styles file's folder. False for an
// incomplete record, a file that cannot be read, or no match with both.
bool FindTimeZoneStyle(const STimeZoneRecord& record, std::u16string& mappingPath, std::u16string& zonesPath);

// Fills `set`; false after a failure (keys set before it stay).
bool WriteBuildParameters(const CRoutingBuildSettings& settings, const CDrivingDirectionsSettings& directions,
                          const StreetFieldInfo& info, const std::u16string& workFolder, CBuildParameterSet& set,
                          const BuildMessageSink& messages = {});

}  // namespace netcfg
