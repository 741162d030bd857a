// A network's settings file (".rni"), a profile file:
//
//   [General]  LevelsNum (decimal, above 0), DefaultGroups, FieldsDesc,
//              ProjectionDesc (optional), AlternativeFolder (optional),
//              DistanceVersion (optional, 1 or 2; default 1)
//   [LevelN]   for N = 1 .. LevelsNum: TPC, Weights ("a, b"), the options
//              DisableExits, EnableAllTurns, DisableTurnAngleTime,
//              DisableTurnGroupTime (value 1 sets); from Level2 on also KVO,
//              KVI and SMUnit (a decimal with '.')
//
// Every value is at most 260 characters: a longer one is refused naming
// its key, never cut. Values naming files or folders are relative paths
// inside the settings file's folder (no root, drive or ".." step) and are
// resolved against it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "platform/win32/types.h"

constexpr std::size_t kMaxSettingsValue = 260;

struct SNetworkLevelSettings {
    std::u16string tpc;                // resolved
    std::vector<std::u16string> weights;
    bool disableExits = false, enableAllTurns = false, disableTurnAngleTime = false, disableTurnGroupTime = false;
    std::u16string kvo, kvi;           // resolved; empty for the first level
    double scale = 0;                  // SMUnit; 0 for the first level
};

struct SNetworkSettings {
    std::u16string path;
    std::u16string defaultGroups, fieldsDesc, projectionDesc, alternativeFolder;  // resolved; optional ones may be empty
    int distanceVersion = 1;
    std::vector<SNetworkLevelSettings> levels;
};

// "Level1" for level index 0, "Level2" for 1, ...
std::u16string LevelSectionName(std::size_t index);

// Reads the settings file. Failures are CIMExceptionEx -1 whose first text
// is the file and whose second names the section and key (missing, too
// long, not a number, a path leaving the folder), and the not-supported
// exception for LevelsNum 0 or a DistanceVersion other than 1 or 2.
void ReadNetworkSettings(const WCHAR* path, SNetworkSettings& out);
// The same, failures reported to error (null: dropped) as false; out is
// unchanged then.
bool LoadNetworkSettings(const WCHAR* path, SNetworkSettings& out, CIMErrorInfo* error);
// Only what the network cache reads: LevelsNum, FieldsDesc, ProjectionDesc,
// DistanceVersion and, from Level2 on, KVO, KVI and SMUnit (the other keys
// of out stay empty; levels holds LevelsNum entries). Failures as
// ReadNetworkSettings.
void ReadNetworkTableSettings(const WCHAR* path, SNetworkSettings& out);
// [General] DistanceVersion: 1 without the key; failures as above.
int ReadDistanceVersion(const WCHAR* path);

// A key of one section of a field-description file; false when missing.
using CFieldSectionLookup = std::function<bool(const std::u16string&, std::u16string&)>;
CFieldSectionLookup OpenFieldSection(const std::u16string& path, const std::u16string& section);
