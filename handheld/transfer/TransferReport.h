// The plain-text report shown at the end of a get-data run, and its status
// line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace handheld {

// String-table numbers of the report's lines.
inline constexpr unsigned kReportOutputFolder = 2054;    // "Output Folder: %s"
inline constexpr unsigned kReportMapName = 2055;         // "Map Name: %s"
inline constexpr unsigned kReportProjection = 2056;      // "Projection: %s"
inline constexpr unsigned kReportTotalLayers = 2058;     // "Total Layers: %ld"
inline constexpr unsigned kReportFeatureLayers = 2060;   // "Total Feature Layers: %ld  (%ld succeeded)"
inline constexpr unsigned kReportImageLayers = 2061;     // "Total Image Layers: %ld  (%ld succeeded)"
inline constexpr unsigned kReportLabelFont = 2063;       // "Label Fonts: %s"
inline constexpr unsigned kReportSymbolFont = 2064;      // "Symbol Fonts: %s"
inline constexpr unsigned kReportNotWritten = 2068;      // "Not Written."
inline constexpr unsigned kReportErrorOn = 2069;         // "Error reported on: %s"
inline constexpr unsigned kReportSameSource = 2076;      // "   (references the same data source as layer: %s)"
inline constexpr unsigned kReportNotIncluded = 2080;     // "  (%s not copied, current extent did not include layers)"
inline constexpr unsigned kReportSucceeded = 2026;       // "Operation successful"
inline constexpr unsigned kReportFailed = 2027;          // "Operation failed on at least one layer"

// What a run reports.
struct TransferReportFields {
    std::u16string outputFolder, mapFile, projection;
    std::int32_t totalLayers = 0;
    std::int32_t featureLayers = 0, featureLayersSucceeded = 0;
    std::int32_t imageLayers = 0, imageLayersSucceeded = 0;
    // Layer names and explanatory lines (those begin with a blank).
    std::vector<std::u16string> featureErrors, imageLines;
    std::vector<std::u16string> labelFonts, symbolFonts;
};

// The library's string `id` (empty when it has none).
std::u16string LindrelString(unsigned id);

// The report text, every line ending in CR LF: output folder; map name and
// an empty line; projection and an empty line; total layers; feature
// layers and their error lines; image layers and their lines; an empty
// line; label fonts; symbol fonts. An error line that begins with a blank
// stands as it is; any other is "Error reported on: <line>".
std::u16string ComposeTransferReport(const TransferReportFields& fields);

// The status line above the report.
std::u16string TransferReportStatus(bool failed);

}  // namespace handheld
