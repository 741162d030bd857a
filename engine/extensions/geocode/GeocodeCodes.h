// Engine message codes of the geocoding rebuild (their host identifiers are
// in engine/extensions/MessageCodeTable.inc).
#pragma once

namespace geocodeext {

inline constexpr int kCodeTablesNotExtracted = 260;    // "%s": data sets not extracted
inline constexpr int kCodeRebuildFailed = 269;         // the rebuild failed
inline constexpr int kCodeBuildingIndex = 1226;        // "Building '%s' index"
inline constexpr int kCodeAttributeIndexCreated = 1227;
inline constexpr int kCodeIndexesCreated = 1228;       // "%d index created"
inline constexpr int kCodeIndexWithoutParameters = 2022;
inline constexpr int kCodeTaskName = 3038;             // "Geocode Index Extractor"

}  // namespace geocodeext
