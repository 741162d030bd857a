// DDARaster: a raster of the source map as the extraction sees it, over
// the host stand-in's in-memory raster. The layer's file is exported into
// the raster workspace once (8-bit bands); clipping works on independent
// copies, resampling changes this raster in place, and GetImage encodes
// JPEG with the image's whole byte count.
#pragma once

#include <cstdint>
#include <vector>

#include "extractor/raster/Raster.h"
#include "platform/host/raster/Raster.h"

namespace hostcarto {
class IRasterLayer;
}

namespace dda {

class DDARaster : public IDDARaster {
public:
    explicit DDARaster(hostgp::Ref<hostraster::Raster> raster) : m_raster(std::move(raster)) {}

    std::int32_t GetWidth() override { return m_raster ? m_raster->Width() : 0; }
    std::int32_t GetHeight() override { return m_raster ? m_raster->Height() : 0; }
    const BYTE* GetImage(int format, std::int32_t* byteCount) override;
    // Raises the COM error E_POINTER for a wrapper without a raster.
    void GetExtent(CDoubleBox8* extent) override;
    IDDARaster* Clip(const CDoubleBox8* extent) override;
    // Raises the COM error of a refused size (E_INVALIDARG), E_POINTER
    // without a raster.
    void SetSize(std::int32_t width, std::int32_t height) override;

    const hostgp::Ref<hostraster::Raster>& Host() const { return m_raster; }

private:
    hostgp::Ref<hostraster::Raster> m_raster;
    std::vector<std::uint8_t> m_image;
};

// A raster (one reference) of the dataset's bands (see ExportRaster); null
// when the export fails.
IDDARaster* CreateRaster(const hostraster::RasterDataset* source, const std::vector<int>& bands);
// The raster of a raster layer: its file opened and exported with its
// bands; null when either fails.
IDDARaster* CreateLayerRaster(const hostcarto::IRasterLayer& layer);

}  // namespace dda
