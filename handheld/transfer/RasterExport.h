// Export of a raster layer for the handheld: the layer cut to the clip
// extent on a grid of the map's spatial reference, written as a temporary
// raster (reprojected into the map's spatial reference when the layer has
// another one) and compressed by the raster encoder into the output folder
// as "<data set name>.sid".
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "handheld/transfer/GetData.h"
#include "platform/host/raster/RasterEncoder.h"

namespace handheld {

inline constexpr unsigned kGetDataCaption = 2022;        // "Get Data For Fennic"
inline constexpr unsigned kNoEncoderMessage = 2038;      // the encoder cannot be created
inline constexpr unsigned kEncoderFailedMessage = 2053;  // encoding failed
inline constexpr unsigned kCannotEncodeMessage = 2075;   // "The MrSid Encoder could not encode %s."
inline constexpr unsigned kEncoderRefusedMessage = 2121;  // the encoder refuses the raster (%s)

// The grid of a clip snapped outwards onto the cells of size `cell` that
// start at the source's edges; columns and rows count whole cells.
hostraster::RasterGrid SnappedGrid(const hostgp::Envelope& source, const hostgp::Envelope& clip, double cell);

// The grid of a colour-mapped layer: the clip's lower-left corner, and
// whole source cells covering the clip (ceil of each side).
hostraster::RasterGrid CoveringGrid(const hostgp::Envelope& clip, double cellX, double cellY);

struct RasterExportSetup {
    std::string mapWkt;  // the map's spatial reference ("" none: the layer's own)
    // Makes the encoder; null: it cannot be created.
    std::function<hostgp::Ref<hostraster::RasterEncoder>()> encoder = [] {
        return hostgp::Make<hostraster::RasterEncoder>();
    };
    // Messages (caption 2022 is the caller's).
    std::function<void(const std::u16string&)> showMessage;
};

// One raster layer into `folder`. `outputNames` are the output names of the
// run so far (by layer index). Results: S_OK written; S_FALSE (1) the clip
// misses the layer (included false, nothing written); a failure otherwise,
// with sameSourceIndex set when an earlier layer wrote the same name.
// Temporary rasters are removed whatever the outcome.
HRESULT ExportRasterLayer(const RasterExportSetup& setup, const std::vector<std::u16string>& outputNames,
                          const std::u16string& folder, const hostcarto::IRasterLayer& layer,
                          const std::optional<hostgp::Envelope>& clip, int& sameSourceIndex, bool& included,
                          std::u16string& outputName);

// Makes `context` export its raster layers so.
void UseRasterExport(TransferContext& context, RasterExportSetup setup);

}  // namespace handheld
