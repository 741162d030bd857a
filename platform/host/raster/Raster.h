// Rasters of the host stand-in: raster datasets read through GDAL, and the
// in-memory rasters that the raster workspace makes of them (8-bit, one or
// three bands) with their resampling, clipping and JPEG encoding.
//
// Pixel model: rows top first, bands interleaved per pixel; the extent is
// the outer edge of the pixels, so a pixel is (xmax - xmin) / width wide.
#pragma once

#pragma GCC visibility push(default)

#include <cstdint>
#include <vector>

#include "platform/host/gp/Object.h"
#include "platform/host/gp/Text.h"
#include "platform/host/gp/Values.h"

namespace hostraster {

using hostgp::Envelope;
using hostgp::Ref;
using hostgp::Text;

// A raster file opened through GDAL.
class RasterDataset : public hostgp::Object {
public:
    ~RasterDataset() override;
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int BandCount() const { return m_bands; }
    // The outer edge of the pixels (a north-up file; rotated ones are refused).
    const Envelope& Extent() const { return m_extent; }
    const Text& Path() const { return m_path; }
    void* Handle() const { return m_handle; }

private:
    friend HRESULT OpenRasterDataset(const Text& path, Ref<RasterDataset>& out);
    RasterDataset() = default;
    void* m_handle = nullptr;  // GDALDatasetH
    Text m_path;
    int m_width = 0, m_height = 0, m_bands = 0;
    Envelope m_extent;
};

// Opens a raster file (absolute Windows path). E_FAIL for a missing or
// unreadable file, E_NOTIMPL for a rotated one.
HRESULT OpenRasterDataset(const Text& path, Ref<RasterDataset>& out);

class Raster : public hostgp::Object {
public:
    Raster() = default;
    Raster(int width, int height, int bands, const Envelope& extent);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Bands() const { return m_bands; }
    const Envelope& Extent() const { return m_extent; }
    std::uint8_t* Pixels() { return m_pixels.data(); }
    const std::uint8_t* Pixels() const { return m_pixels.data(); }

    // Resample to a new pixel width (height) over the same extent: each new
    // pixel is the area-weighted mean of the pixels it covers. E_INVALIDARG
    // for a size below 1 or above 1,000,000.
    HRESULT SetWidth(int width);
    HRESULT SetHeight(int height);
    Ref<Raster> Clone() const { return hostgp::Make<Raster>(*this); }
    // Clone and Clip in one, copying only the kept pixels.
    Ref<Raster> ClippedCopy(const Envelope& envelope) const;
    // Keeps the pixels that the envelope touches (edges within 1/1000 of a
    // pixel count as on the pixel border); the extent becomes theirs. An
    // envelope beside the raster leaves 0 x 0 pixels.
    void Clip(const Envelope& envelope);
    // Baseline JPEG of the pixels (quality 1..100). E_FAIL for an empty
    // raster or a failing encoder.
    HRESULT EncodeJpeg(std::vector<std::uint8_t>& out, int quality = 90) const;

private:
    HRESULT Resize(int width, int height);
    // The pixel window [c0, c1) x [r0, r1) that the envelope touches; false
    // when it touches none.
    bool Window(const Envelope& e, long long& c0, long long& c1, long long& r0, long long& r1) const;
    // A raster of that window's pixels.
    Ref<Raster> CopyWindow(long long c0, long long c1, long long r0, long long r1) const;

    int m_width = 0, m_height = 0, m_bands = 0;
    Envelope m_extent;
    std::vector<std::uint8_t> m_pixels;
};

// The raster workspace's export: the dataset's bands (1-based, one or
// three of them; empty: 1, 2, 3 for three bands or more, else 1) read into
// a new 8-bit raster. E_INVALIDARG for a band the dataset lacks.
HRESULT ExportRaster(const RasterDataset& dataset, const std::vector<int>& bands, Ref<Raster>& out);

}  // namespace hostraster

#pragma GCC visibility pop
