// The report of a get-data run: what went to the handheld folder, as the
// report dialog shows it (lines end with CR LF).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace handheld {

struct TransferReportFields {
    std::u16string outputFolder, mapFile, projection;
    std::int32_t totalLayers = 0, featureLayers = 0, featureLayersSucceeded = 0, imageLayers = 0,
                 imageLayersSucceeded = 0;
    // A layer's name, or an explanatory line that begins with a blank.
    std::vector<std::u16string> featureErrors, imageLines;
    std::vector<std::u16string> labelFonts, symbolFonts;
};

// The report text: output folder; map name and an empty line; projection
// and an empty line; the layer counts, each followed by its lines (a line
// not beginning with a blank as "Error reported on: <line>"); an empty
// line; the label fonts; the symbol fonts.
std::u16string ComposeTransferReport(const TransferReportFields& fields);

// The status line above the report.
std::u16string TransferReportStatus(bool failed);

}  // namespace handheld
