// The mobile raster layer extractor (FORMAT "MRL"): one raster of a raster
// extraction task cut into a pyramid of JPEG tiles of at most 256 x 256
// pixels, written parent first into a mobile raster layer file.
//
// The leaves cut the raster at its finest pixel size r (the smaller of the
// two) into squares of 256·r from the top-left corner, the last row and
// column cut at the extent; each level above joins 2 x 2 tiles (children
// top-left, top-right, bottom-left, bottom-right, absent ones skipped) into
// a tile of half their summed pixel size, up to one root.
//
// Tiles of level k are cut from a copy of the raster at pixel size 2^k·r,
// made by halving the copy of level k - 1: every level costs a quarter of
// the one below, so the pyramid costs about 4/3 of its leaves. A cut wider
// or taller than 256 pixels is resampled to its tile's pixel size.
//
// Each tile's child mask names the children written after it: a walk that
// is cancelled, or a child whose cut holds no pixel, leaves a file whose
// masks still describe exactly the tiles it holds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/geometry/shp.h"
#include "extractor/raster/Raster.h"

namespace dda {

class DDAMobileRasterLayerWriterFile;

struct MobileRasterTile {
    CDoubleBox8 box;
    std::array<std::unique_ptr<MobileRasterTile>, 4> children;
    std::int32_t height = 0;
    std::int32_t width = 0;
    int level = 0;  // 0 for the leaves

    std::uint8_t ChildMask() const;
};

// The tile tree over extent e of rows x columns pixels (tile size s); null
// for a raster without pixels.
std::unique_ptr<MobileRasterTile> BuildTileTree(const CDoubleBox8& e, int rows, int columns, int s = 256);

class DDAMobileRasterLayerExtractor : public IDDAExtractor {
public:
    // Writes the task's raster (cut to the task's extent unless that holds
    // it) and completes the file; returns 0. Failures leave as exceptions:
    // the writer's texts, "The raster layer cannot be read" without a
    // raster, the raster's COM errors.
    int Extract(IDDATask* task, IDDATrackCancel* cancel) override;
    const WCHAR* GetFileExtension() override { return u".bin"; }

private:
    void WriteRaster(IDDARaster* raster);
    // True when the tile was written.
    bool WriteTile(const MobileRasterTile& tile);

    DDAPtr<IDDATrackCancel> m_cancel;
    DDAPtr<IDDARasterWriter> m_writer;
    DDAMobileRasterLayerWriterFile* m_file = nullptr;  // m_writer's object
    size_t m_written = 0;  // tiles written into the file
    std::vector<DDAPtr<IDDARaster>> m_levels;  // of the raster being written
};

IDDAExtractor* CreateMobileRasterLayerExtractor();

// Installs the extractor in the extractor factory (done when the library is
// loaded whole, as in the deliverable; programs that link single objects
// call it).
void RegisterMobileRasterLayerExtractor();

}  // namespace dda
