// The raster encoder (IID_IHostRasterEncoder) and the temporary rasters that
// are handed to it: a window of a raster file on a new grid, a colour-mapped
// band expanded to red, green and blue, and a raster warped into another
// spatial reference, each written as a file through GDAL.
#pragma once

#pragma GCC visibility push(default)

#include <string>
#include <vector>

#include "platform/com/variant.h"
#include "platform/host/raster/Raster.h"

namespace hostraster {

// Encoder states read after the input is set.
inline constexpr long kEncoderReady = 3;      // the input can be encoded
inline constexpr long kEncoderRefused = 0;    // the input is not 8-bit
inline constexpr long kEncoderNoInput = 1;    // no input, or one without bands

// Writes its input raster as a DEFLATE GeoTIFF. Call order: SetInput,
// Status, SetCompressionRatio, SetBands, Encode. The output is written
// under a temporary name in its folder and put in place only when it is
// whole; a failure leaves an older file of that name as it was.
class RasterEncoder : public hostgp::Object {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override;

    void SetInput(Ref<RasterDataset> input);
    long Status() const;
    // E_INVALIDARG unless 0 < ratio. Kept only: DEFLATE is lossless, so the
    // ratio does not change the output.
    HRESULT SetCompressionRatio(float ratio);
    // A VARIANT holding a SAFEARRAY of VT_I4 band indexes (0-based).
    // E_INVALIDARG for another type, an empty list or a band the input lacks.
    HRESULT SetBands(const VARIANT& bands);
    // name: the file name; folder: an existing folder (Windows texts).
    // E_UNEXPECTED before a ready input; E_FAIL when writing fails.
    HRESULT Encode(const Text& name, const Text& folder);

    float CompressionRatio() const { return m_ratio; }
    const std::vector<int>& Bands() const { return m_bands; }

private:
    Ref<RasterDataset> m_input;
    float m_ratio = 0;
    std::vector<int> m_bands;  // 0-based
};

// A grid in the source's coordinates: the outer edge of columns x rows cells.
struct RasterGrid {
    Envelope extent;
    int columns = 0, rows = 0;
};

// The file's spatial reference as WKT ("" when it has none).
std::string SpatialReferenceWkt(const RasterDataset& dataset);
// Band 1's colour table size (0 when it has none).
int ColourTableSize(const RasterDataset& dataset);

// Writes the first `bandCount` bands (0: every band) of `source` resampled
// (nearest cell) onto `grid` into a new file `path` of the GDAL driver
// `format`, with the source's spatial reference and cell type. Cells of the
// grid outside the source are 0.
HRESULT SaveRasterWindow(const RasterDataset& source, const RasterGrid& grid, const Text& path, const char* format,
                         int bandCount = 0);

// Writes band 1 of a colour-mapped `source`, resampled onto `grid`, as three
// bands (red, green, blue of each cell's colour entry) into `path`.
// E_INVALIDARG when the band has no colour table.
HRESULT SaveRgbWindow(const RasterDataset& source, const RasterGrid& grid, const Text& path, const char* format);

// Warps every band of `source` (nearest cell) onto `grid`, whose extent is
// in the spatial reference `wkt`, into a new file `path` of the source's
// cell type.
HRESULT SaveWarped(const RasterDataset& source, const std::string& wkt, const RasterGrid& grid, const Text& path,
                   const char* format);

// Projects the envelope's corners from one spatial reference to another
// (WKT texts) and gives the envelope of the results. False when either
// text does not parse or a corner does not project.
bool ProjectEnvelope(const Envelope& in, const std::string& fromWkt, const std::string& toWkt, Envelope& out);
// True when both texts parse and describe the same spatial reference.
bool SameSpatialReference(const std::string& a, const std::string& b);

}  // namespace hostraster

#pragma GCC visibility pop
