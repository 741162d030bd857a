/*
 * Reads raster files through GDAL into 8-bit interleaved pixels in memory, then resizes, clips and
 * JPEG-encodes them. An opened dataset holds the GDAL handle and the extent; ExportRaster copies
 * its pixels into a Raster, which no longer needs the dataset. Row 0 of a Raster lies at the
 * extent's ymax, and the clipping arithmetic depends on that. Clipping can leave a raster of size
 * 0 by 0, so the methods that divide by the size or encode test for it first.
 */
#include "platform/host/raster/Raster.h"

#include <gdal.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <mutex>

#include "platform/host/gdal_on_demand.h"
#include "platform/win32/paths.h"

namespace hostraster {
namespace {

constexpr int kMaxSide = 1000000;
// Edges this close to a pixel border (in pixels) count as on it.
constexpr double kEdge = 1e-3;

void RegisterDrivers() {
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

// Area-weighted resampling of n lines of `from` samples to `to` samples;
// src and dst step by `stride` between samples of a line and by `line`
// between lines (in samples of `bands` bytes).
void ResampleLines(const std::uint8_t* src, std::uint8_t* dst, int lines, int from, int to, int bands,
                   std::ptrdiff_t srcSample, std::ptrdiff_t srcLine, std::ptrdiff_t dstSample,
                   std::ptrdiff_t dstLine) {
    // Source samples per target sample. From 3 to 2 it is 1.5: target 0 covers 0 to 1.5, so
    // samples 10 and 40 weigh 1 and 0.5 and give (10 + 20) / 1.5 = 20. When enlarging, a target
    // that lies inside one source sample just repeats it.
    const double scale = static_cast<double>(from) / to;
    std::vector<double> sum(static_cast<size_t>(bands));
    for (int l = 0; l < lines; ++l) {
        const std::uint8_t* s = src + l * srcLine;
        std::uint8_t* d = dst + l * dstLine;
        for (int i = 0; i < to; ++i) {
            const double a = i * scale, b = (i + 1) * scale;
            int first = static_cast<int>(std::floor(a));
            // The end is exclusive: b = 3.0 stops at sample 2. The limit to from - 1 catches a
            // product that rounding has pushed just past the last sample.
            int last = std::min(from - 1, static_cast<int>(std::ceil(b)) - 1);
            first = std::clamp(first, 0, from - 1);
            std::fill(sum.begin(), sum.end(), 0.0);
            double weight = 0;
            for (int j = first; j <= last; ++j) {
                const double w = std::min(b, j + 1.0) - std::max(a, static_cast<double>(j));
                if (w <= 0) continue;
                weight += w;
                for (int c = 0; c < bands; ++c) sum[static_cast<size_t>(c)] += w * s[j * srcSample + c];
            }
            for (int c = 0; c < bands; ++c) {
                const double v = weight > 0 ? sum[static_cast<size_t>(c)] / weight : 0;
                d[i * dstSample + c] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            }
        }
    }
}

// The manager must stay the first member: the error callback receives a pointer to it and casts
// that to the whole struct.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that this callback does not return, and its default ends the process; the jump
// leads back into EncodeJpeg instead.
void OnJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

}  // namespace

RasterDataset::~RasterDataset() {
    if (m_handle) GDALClose(static_cast<GDALDatasetH>(m_handle));
}

HRESULT OpenRasterDataset(const Text& path, Ref<RasterDataset>& out) {
    RegisterDrivers();
    out.reset();
    const std::string file = win32::HostPath(path);
    GDALDatasetH handle = GDALOpenEx(file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (!handle) return E_FAIL;
    // Stands in for a file without georeferencing: origin 0 and pixels one unit wide.
    double gt[6] = {0, 1, 0, 0, 0, 1};
    const bool georeferenced = GDALGetGeoTransform(handle, gt) == CE_None;
    // Rotated or sheared rasters cannot be described by a plain extent. No dataset object owns the
    // handle yet, so it is closed by hand.
    if (gt[2] != 0 || gt[4] != 0) {
        GDALClose(handle);
        return E_NOTIMPL;
    }
    Ref<RasterDataset> dataset(new RasterDataset());
    dataset->m_handle = handle;
    dataset->m_path = path;
    dataset->m_width = GDALGetRasterXSize(handle);
    dataset->m_height = GDALGetRasterYSize(handle);
    dataset->m_bands = GDALGetRasterCount(handle);
    // Puts row 0 at the top: a 200 by 100 image gets the extent 0, 0, 200, 100 with y falling by 1
    // per row.
    if (!georeferenced) gt[5] = -1, gt[3] = dataset->m_height;
    const double x0 = gt[0], x1 = gt[0] + gt[1] * dataset->m_width;
    const double y0 = gt[3], y1 = gt[3] + gt[5] * dataset->m_height;
    dataset->m_extent = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    out = dataset;
    return S_OK;
}

Raster::Raster(int width, int height, int bands, const Envelope& extent)
    : m_width(width), m_height(height), m_bands(bands), m_extent(extent),
      m_pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bands)) {}

HRESULT ExportRaster(const RasterDataset& dataset, const std::vector<int>& bandList, Ref<Raster>& out) {
    out.reset();
    std::vector<int> bands = bandList;
    // Band numbers start at 1. The result has one or three bands, the two layouts that EncodeJpeg
    // can write.
    if (bands.empty()) bands = dataset.BandCount() >= 3 ? std::vector<int>{1, 2, 3} : std::vector<int>{1};
    if (bands.size() != 1 && bands.size() != 3) return E_INVALIDARG;
    for (int b : bands)
        if (b < 1 || b > dataset.BandCount()) return E_INVALIDARG;
    const int w = dataset.Width(), h = dataset.Height(), n = static_cast<int>(bands.size());
    // The spacings passed below put band b of pixel x in row y at (y * w + x) * n + b, with b from
    // 0. GDAL clamps while converting and does not rescale, so a 16-bit value of 1000 becomes 255.
    Ref<Raster> raster = hostgp::Make<Raster>(w, h, n, dataset.Extent());
    // Read straight into the interleaved buffer, converted to 8 bits.
    if (GDALDatasetRasterIO(static_cast<GDALDatasetH>(dataset.Handle()), GF_Read, 0, 0, w, h, raster->Pixels(), w, h,
                            GDT_Byte, n, bands.data(), n, static_cast<GSpacing>(w) * n, 1) != CE_None)
        return E_FAIL;
    out = raster;
    return S_OK;
}

HRESULT Raster::SetWidth(int width) { return Resize(width, m_height); }
HRESULT Raster::SetHeight(int height) { return Resize(m_width, height); }

// Resamples the width first and then the height, each pass averaging by area and rounding to 8
// bits. The extent stays the same, so a resize changes the ground size of a pixel.
HRESULT Raster::Resize(int width, int height) {
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) return E_INVALIDARG;
    if (m_width == 0 || m_height == 0) {  // nothing to resample: a blank raster of the size
        m_width = width;
        m_height = height;
        m_pixels.assign(static_cast<size_t>(m_width) * m_height * m_bands, 0);
        return S_OK;
    }
    const std::ptrdiff_t bands = m_bands;
    if (width != m_width) {
        std::vector<std::uint8_t> pixels(static_cast<size_t>(width) * m_height * m_bands);
        ResampleLines(m_pixels.data(), pixels.data(), m_height, m_width, width, m_bands, bands, m_width * bands, bands,
                      width * bands);
        m_pixels.swap(pixels);
        // Must be set before the height pass, which takes its row length from the new width.
        m_width = width;
    }
    if (height != m_height) {
        std::vector<std::uint8_t> pixels(static_cast<size_t>(m_width) * height * m_bands);
        const std::ptrdiff_t row = m_width * bands;
        // Columns as lines: samples step by a row, lines by a pixel.
        ResampleLines(m_pixels.data(), pixels.data(), m_width, m_height, height, m_bands, row, bands, row, bands);
        m_pixels.swap(pixels);
        m_height = height;
    }
    return S_OK;
}

// Finds the half-open column and row ranges that the envelope touches, cut to the raster; false
// means they are empty. Partly covered pixels count in full, except for slivers within kEdge. With
// one-unit pixels starting at 0, an envelope from 1.9995 to 5.0005 gives columns 2 to 4, where
// exact rounding would give 1 to 5.
bool Raster::Window(const Envelope& e, long long& c0, long long& c1, long long& r0, long long& r1) const {
    if (m_width == 0 || m_height == 0) return false;
    const double px = (m_extent.xmax - m_extent.xmin) / m_width;
    const double py = (m_extent.ymax - m_extent.ymin) / m_height;
    auto lo = [](double v) { return static_cast<long long>(std::floor(v + kEdge)); };
    auto hi = [](double v) { return static_cast<long long>(std::ceil(v - kEdge)); };
    c0 = std::max(0LL, lo((e.xmin - m_extent.xmin) / px));
    c1 = std::min<long long>(m_width, hi((e.xmax - m_extent.xmin) / px));
    // Rows are counted downwards from ymax, so the envelope's top gives the first row and its
    // bottom the last.
    r0 = std::max(0LL, lo((m_extent.ymax - e.ymax) / py));
    r1 = std::min<long long>(m_height, hi((m_extent.ymax - e.ymin) / py));
    return c1 > c0 && r1 > r0;
}

// Expects a non-empty range inside the raster, as Window yields when it returns true. The copy's
// extent is computed from whole pixels, so it can reach slightly beyond the envelope that was
// asked for.
Ref<Raster> Raster::CopyWindow(long long c0, long long c1, long long r0, long long r1) const {
    const double px = (m_extent.xmax - m_extent.xmin) / m_width;
    const double py = (m_extent.ymax - m_extent.ymin) / m_height;
    const Envelope extent{m_extent.xmin + c0 * px, m_extent.ymax - r1 * py, m_extent.xmin + c1 * px,
                          m_extent.ymax - r0 * py};
    const int w = static_cast<int>(c1 - c0), h = static_cast<int>(r1 - r0);
    Ref<Raster> out = hostgp::Make<Raster>(w, h, m_bands, extent);
    const size_t rowBytes = static_cast<size_t>(w) * m_bands;
    for (int r = 0; r < h; ++r) {
        const std::uint8_t* s =
            m_pixels.data() + ((static_cast<size_t>(r0) + r) * m_width + static_cast<size_t>(c0)) * m_bands;
        std::copy(s, s + rowBytes, out->m_pixels.data() + r * rowBytes);
    }
    return out;
}

Ref<Raster> Raster::ClippedCopy(const Envelope& e) const {
    long long c0, c1, r0, r1;
    if (!Window(e, c0, c1, r0, r1)) {
        if (m_width == 0 || m_height == 0) return Clone();
        // An envelope that misses the raster gives a raster without pixels, its extent shrunk to
        // the envelope's lower left corner; a later Resize turns that into a blank raster.
        return hostgp::Make<Raster>(0, 0, m_bands, Envelope{e.xmin, e.ymin, e.xmin, e.ymin});
    }
    return CopyWindow(c0, c1, r0, r1);
}

void Raster::Clip(const Envelope& e) {
    if (m_width == 0 || m_height == 0) return;
    Ref<Raster> kept = ClippedCopy(e);
    m_width = kept->m_width;
    m_height = kept->m_height;
    m_extent = kept->m_extent;
    // The old pixels go to the temporary copy and are freed with it.
    m_pixels.swap(kept->m_pixels);
}

HRESULT Raster::EncodeJpeg(std::vector<std::uint8_t>& out, int quality) const {
    out.clear();
    if (m_width == 0 || m_height == 0 || (m_bands != 1 && m_bands != 3)) return E_FAIL;
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The jump target has to be set before the first libjpeg call that can fail. An error in any
    // later call comes back here with a non-zero value and ends in E_FAIL, with out still empty.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return E_FAIL;
    }
    jpeg_create_compress(&info);
    // libjpeg allocates the output with malloc and enlarges it as needed, which is why it is
    // released with free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(m_width);
    info.image_height = static_cast<JDIMENSION>(m_height);
    info.input_components = m_bands;
    info.in_color_space = m_bands == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults depend on the input colour space, so that has to be set first, and the quality
    // afterwards because the defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t row = static_cast<size_t>(m_width) * m_bands;
    while (info.next_scanline < info.image_height) {
        // The library takes non-const rows but only reads them when compressing. It advances
        // next_scanline itself, which ends the loop.
        JSAMPROW line = const_cast<JSAMPROW>(m_pixels.data() + info.next_scanline * row);
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The buffer pointer and size are final only after jpeg_finish_compress, so the copy cannot be
    // made earlier.
    out.assign(buffer, buffer + size);
    std::free(buffer);
    return S_OK;
}

}  // namespace hostraster
