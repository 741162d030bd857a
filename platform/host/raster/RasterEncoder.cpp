/*
 * Copies raster cells into new files through GDAL, and projects or compares spatial references
 * given as WKT. The encoder holds an input and a band list, and writes the cells unchanged to a
 * temporary file that it renames onto the target. The three Save functions share one path:
 * CreateOnGrid makes the georeferenced file, ReadOnGrid with WriteBands or GDAL's warper fills it,
 * and Finish closes it and deletes it after a failure. Cell buffers here are band-sequential,
 * unlike the interleaved pixels of Raster. GDAL counts bands from 1, the encoder's list from 0.
 */
#include "platform/host/raster/RasterEncoder.h"

#include <gdal.h>
#include <gdalwarper.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/host/gdal_on_demand.h"
#include "platform/host/iids.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"

// Each name becomes a call through QUILLON_ON_DEMAND. The defines follow the GDAL headers, as they
// would otherwise rewrite the declarations in them.
#define GDALDeleteDataset QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALDeleteDataset)
#define GDALGetColorEntry QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALGetColorEntry)
#define GDALGetColorEntryCount QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALGetColorEntryCount)
#define GDALGetDataTypeSizeBytes QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALGetDataTypeSizeBytes)
#define GDALGetProjectionRef QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALGetProjectionRef)
#define GDALGetRasterColorTable QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALGetRasterColorTable)
#define GDALGetRasterDataType QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALGetRasterDataType)
#define GDALReprojectImage QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALReprojectImage)
#define OCTDestroyCoordinateTransformation QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OCTDestroyCoordinateTransformation)
#define OCTNewCoordinateTransformation QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OCTNewCoordinateTransformation)
#define OCTTransform QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OCTTransform)
#define OSRDestroySpatialReference QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OSRDestroySpatialReference)
#define OSRSetFromUserInput QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OSRSetFromUserInput)
#define OSRIsSame QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OSRIsSame)

namespace hostraster {
namespace {

GDALDatasetH H(const RasterDataset& d) { return static_cast<GDALDatasetH>(d.Handle()); }

struct DatasetCloser {
    GDALDatasetH h = nullptr;
    ~DatasetCloser() {
        if (h) GDALClose(h);
    }
};

// A new file of `bands` 8-bit bands on the grid, georeferenced in `wkt`.
GDALDatasetH CreateOnGrid(const char* format, const std::string& file, const RasterGrid& g, int bands,
                          const std::string& wkt, GDALDataType type = GDT_Byte, char** options = nullptr) {
    // The drivers must be registered before one can be looked up by name.
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName(format);
    // Also keeps the divisions by columns and rows below from meeting a zero.
    if (!driver || g.columns < 1 || g.rows < 1) return nullptr;
    GDALDatasetH out = GDALCreate(driver, file.c_str(), g.columns, g.rows, bands, type, options);
    if (!out) return nullptr;
    // North-up transform: left edge, cell width, no rotation, top edge, no rotation, negative cell
    // height, because rows run downwards. An extent 0..100 wide on 50 columns gives cells 2 wide.
    double gt[6] = {g.extent.xmin, (g.extent.xmax - g.extent.xmin) / g.columns, 0,
                    g.extent.ymax, 0, -(g.extent.ymax - g.extent.ymin) / g.rows};
    GDALSetGeoTransform(out, gt);
    if (!wkt.empty()) GDALSetProjection(out, wkt.c_str());
    return out;
}

// Band 1's cell type (8-bit for a file without bands).
GDALDataType TypeOf(const RasterDataset& d) {
    return d.BandCount() > 0 ? GDALGetRasterDataType(GDALGetRasterBand(H(d), 1)) : GDT_Byte;
}

// Reads `bands` (1-based) of the source onto the grid, nearest cell,
// band-sequential, as cells of `type`; cells outside the source stay 0.
bool ReadOnGrid(const RasterDataset& src, const RasterGrid& g, std::vector<int> bands, std::vector<std::uint8_t>& out,
                GDALDataType type = GDT_Byte) {
    // Bytes per cell; every offset below is counted in cells and multiplied by this, so the copy
    // works for any cell type.
    const auto es = static_cast<std::size_t>(GDALGetDataTypeSizeBytes(type));
    const Envelope& s = src.Extent();
    const double cx = (s.xmax - s.xmin) / src.Width(), cy = (s.ymax - s.ymin) / src.Height();
    const double kx = (g.extent.xmax - g.extent.xmin) / g.columns, ky = (g.extent.ymax - g.extent.ymin) / g.rows;
    const std::size_t plane = static_cast<std::size_t>(g.columns) * static_cast<std::size_t>(g.rows);
    out.assign(plane * bands.size() * es, 0);
    // The grid columns and rows inside the source, and the source cell of each.
    std::vector<int> col(static_cast<std::size_t>(g.columns), -1), row(static_cast<std::size_t>(g.rows), -1);
    // A grid column takes the source cell under its centre. With a source of 4 columns, 10 wide
    // from x = 0, and grid columns 20 wide from x = 5, the centres 15, 35 and 55 give the cells 1,
    // 3 and 5; the last is outside and stays -1.
    for (int i = 0; i < g.columns; ++i) {
        const double x = g.extent.xmin + (i + 0.5) * kx;
        const auto c = static_cast<long long>(std::floor((x - s.xmin) / cx));
        if (c >= 0 && c < src.Width()) col[static_cast<std::size_t>(i)] = static_cast<int>(c);
    }
    // The same for rows, measured down from the top edge, since row 0 is the topmost.
    for (int j = 0; j < g.rows; ++j) {
        const double y = g.extent.ymax - (j + 0.5) * ky;
        const auto r = static_cast<long long>(std::floor((s.ymax - y) / cy));
        if (r >= 0 && r < src.Height()) row[static_cast<std::size_t>(j)] = static_cast<int>(r);
    }
    const auto c0 = std::find_if(col.begin(), col.end(), [](int c) { return c >= 0; });
    const auto r0 = std::find_if(row.begin(), row.end(), [](int r) { return r >= 0; });
    // A grid wholly beside the source is a success: the zeros already in out are the result.
    if (c0 == col.end() || r0 == row.end()) return true;
    // Source columns rise with the grid columns, so the first and last hits bound the part of the
    // source that has to be read.
    const int firstCol = *c0, lastCol = *std::find_if(col.rbegin(), col.rend(), [](int c) { return c >= 0; });
    const int firstRow = *r0, lastRow = *std::find_if(row.rbegin(), row.rend(), [](int r) { return r >= 0; });
    const int w = lastCol - firstCol + 1, h = lastRow - firstRow + 1;
    const auto n = static_cast<int>(bands.size());
    // Cells advance by an even step, so as many source cells as grid cells between the first and
    // last hit leaves no room for a repeat or a gap. The end checks are needed too: three grid
    // columns hitting 0, 2 and nothing also give w = 3, but there col.back() is -1.
    if (w == g.columns && h == g.rows && col.front() == firstCol && col.back() == lastCol && row.front() == firstRow &&
        row.back() == lastRow) {
        // The grid is the source's own cells: read them straight in.
        return GDALDatasetRasterIO(H(src), GF_Read, firstCol, firstRow, w, h, out.data(), w, h, type, n, bands.data(), 0,
                                   0, 0) == CE_None;
    }
    // Otherwise the bounding window is read once at full resolution and the cells are picked from
    // memory; its size follows the source cells covered, not the grid.
    std::vector<std::uint8_t> window(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * bands.size() * es);
    if (GDALDatasetRasterIO(H(src), GF_Read, firstCol, firstRow, w, h, window.data(), w, h, type, n, bands.data(),
                            0, 0, 0) != CE_None)
        return false;
    const std::size_t wplane = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    for (std::size_t b = 0; b < bands.size(); ++b)
        for (int j = 0; j < g.rows; ++j) {
            const int r = row[static_cast<std::size_t>(j)];
            if (r < 0) continue;
            // The window starts at firstRow and firstCol, so source positions are shifted by them:
            // with firstRow 5, source row 7 is row 2 of the window.
            const std::uint8_t* in = window.data() + (b * wplane + static_cast<std::size_t>(r - firstRow) * w) * es;
            std::uint8_t* o = out.data() + (b * plane + static_cast<std::size_t>(j) * g.columns) * es;
            for (int i = 0; i < g.columns; ++i) {
                const int c = col[static_cast<std::size_t>(i)];
                if (c >= 0) std::memcpy(o + i * es, in + static_cast<std::size_t>(c - firstCol) * es, es);
            }
        }
    return true;
}

// The file must be on the same grid and have at least this many bands; pixels holds one full plane
// of cells after the other. Zero spacings tell GDAL that the buffer is packed that way.
HRESULT WriteBands(GDALDatasetH out, const RasterGrid& g, std::vector<std::uint8_t>& pixels, int bands,
                   GDALDataType type = GDT_Byte) {
    std::vector<int> list(static_cast<std::size_t>(bands));
    for (int b = 0; b < bands; ++b) list[static_cast<std::size_t>(b)] = b + 1;
    return GDALDatasetRasterIO(out, GF_Write, 0, 0, g.columns, g.rows, pixels.data(), g.columns, g.rows, type, bands,
                               list.data(), 0, 0, 0) == CE_None
               ? S_OK
               : E_FAIL;
}

// Closes the new file; removes it when anything failed.
HRESULT Finish(GDALDatasetH out, HRESULT hr, const std::string& file) {
    // Closing makes GDAL write out what it still caches, and it has to precede the delete, which
    // needs the file released.
    GDALClose(out);
    // Without a driver given, GDAL identifies the format from the file itself, and its delete also
    // covers the side files that belong to the dataset.
    if (FAILED(hr)) GDALDeleteDataset(nullptr, file.c_str());
    return hr;
}

// Owns a spatial reference handle; h is null when the text is empty or does not parse, so users
// test h first.
struct SpatialRef {
    OGRSpatialReferenceH h = OSRNewSpatialReference(nullptr);
    explicit SpatialRef(const std::string& wkt) {
        if (wkt.empty() || OSRSetFromUserInput(h, wkt.c_str()) != OGRERR_NONE) {
            OSRDestroySpatialReference(h);
            h = nullptr;
        }
        // Fixes the order as x = longitude or easting, y = latitude or northing. Without it,
        // systems defined latitude first would take the coordinates swapped.
        if (h) OSRSetAxisMappingStrategy(h, OAMS_TRADITIONAL_GIS_ORDER);
    }
    ~SpatialRef() {
        if (h) OSRDestroySpatialReference(h);
    }
    // A copy would destroy the same handle twice.
    SpatialRef(const SpatialRef&) = delete;
    SpatialRef& operator=(const SpatialRef&) = delete;
};

}  // namespace

HRESULT RasterEncoder::QueryInterface(REFIID riid, void** ppv) {
    if (ppv && riid == IID_IHostRasterEncoder) {
        // The reference handed out belongs to the caller, who releases it.
        AddRef();
        *ppv = static_cast<IUnknown*>(this);
        return S_OK;
    }
    return Object::QueryInterface(riid, ppv);
}

void RasterEncoder::SetInput(Ref<RasterDataset> input) {
    m_input = std::move(input);
    // The band indexes were checked against the former input, so they go with it. An empty list
    // means every band; SetBands therefore has to follow SetInput.
    m_bands.clear();
}

long RasterEncoder::Status() const {
    if (!m_input || m_input->BandCount() < 1) return kEncoderNoInput;
    // Every band is checked, because Encode reads all of them as 8-bit and GDAL would clamp larger
    // values to 255.
    for (int b = 1; b <= m_input->BandCount(); ++b)
        if (GDALGetRasterDataType(GDALGetRasterBand(H(*m_input), b)) != GDT_Byte) return kEncoderRefused;
    return kEncoderReady;
}

HRESULT RasterEncoder::SetCompressionRatio(float ratio) {
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(ratio > 0)) return E_INVALIDARG;
    m_ratio = ratio;
    return S_OK;
}

HRESULT RasterEncoder::SetBands(const VARIANT& bands) {
    if (bands.vt != (VT_ARRAY | VT_I4) || !bands.parray || SafeArrayGetDim(bands.parray) != 1) return E_INVALIDARG;
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(bands.parray, 1, &lo);
    SafeArrayGetUBound(bands.parray, 1, &hi);
    std::vector<int> list;
    // Runs over the array's own bounds, which need not start at 0. Order and repeats are kept: {2,
    // 0} makes the input's band 3 the first output band and band 1 the second.
    for (LONG i = lo; i <= hi; ++i) {
        LONG v = -1;
        if (FAILED(SafeArrayGetElement(bands.parray, &i, &v))) return E_INVALIDARG;
        if (!m_input || v < 0 || v >= m_input->BandCount()) return E_INVALIDARG;
        list.push_back(static_cast<int>(v));
    }
    if (list.empty()) return E_INVALIDARG;
    // Stored only after every entry has passed, so a refused list leaves the earlier one in force.
    m_bands = std::move(list);
    return S_OK;
}

HRESULT RasterEncoder::Encode(const Text& name, const Text& folder) {
    if (Status() != kEncoderReady) return E_UNEXPECTED;
    if (name.empty() || name.find_first_of(u"\\/") != Text::npos) return E_INVALIDARG;
    std::vector<int> bands;
    // From 0-based indexes to GDAL's 1-based band numbers.
    for (int b : m_bands) bands.push_back(b + 1);
    if (bands.empty())
        for (int b = 1; b <= m_input->BandCount(); ++b) bands.push_back(b);
    Text temp;
    // The temporary file is made in the target folder because a rename cannot move a file across
    // file systems.
    if (!win32::TempFileName(folder, u"enc", 0, temp)) return E_FAIL;
    const std::string tempFile = win32::HostPath(temp);
    const RasterDataset& in = *m_input;
    const Envelope& e = in.Extent();
    const RasterGrid grid{e, in.Width(), in.Height()};
    // GDAL expects a list of strings ended by a null entry.
    std::array<const char*, 3> options{"COMPRESS=DEFLATE", "TILED=YES", nullptr};
    GDALDatasetH out = CreateOnGrid("GTiff", tempFile, grid, static_cast<int>(bands.size()), SpatialReferenceWkt(in),
                                    GDT_Byte, const_cast<char**>(options.data()));
    HRESULT hr = out ? S_OK : E_FAIL;
    if (out) {
        // Holds all chosen bands at once. The cast comes first so that the product is not computed
        // in int, which 50,000 x 50,000 cells would overflow.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(grid.columns) * grid.rows * bands.size());
        hr = GDALDatasetRasterIO(H(in), GF_Read, 0, 0, grid.columns, grid.rows, pixels.data(), grid.columns, grid.rows,
                                 GDT_Byte, static_cast<int>(bands.size()), bands.data(), 0, 0, 0) == CE_None
                 ? WriteBands(out, grid, pixels, static_cast<int>(bands.size()))
                 : E_FAIL;
        // The file is complete only once GDAL has closed it, so this precedes the rename.
        GDALClose(out);
    }
    Text target = folder;
    if (!target.empty() && target.back() != u'\\') target += u'\\';
    target += name;
    if (SUCCEEDED(hr) && std::rename(tempFile.c_str(), win32::HostPath(target).c_str()) != 0) hr = E_FAIL;
    // Covers every failure after the temporary name was made, a failed rename included.
    if (FAILED(hr)) std::remove(tempFile.c_str());
    return hr;
}

std::string SpatialReferenceWkt(const RasterDataset& dataset) {
    const char* wkt = GDALGetProjectionRef(H(dataset));
    // GDAL's text belongs to the dataset, so a copy is returned; null becomes the empty text.
    return wkt ? wkt : "";
}

int ColourTableSize(const RasterDataset& dataset) {
    if (dataset.BandCount() < 1) return 0;
    GDALColorTableH table = GDALGetRasterColorTable(GDALGetRasterBand(H(dataset), 1));
    return table ? GDALGetColorEntryCount(table) : 0;
}

HRESULT SaveRasterWindow(const RasterDataset& source, const RasterGrid& grid, const Text& path, const char* format,
                         int bandCount) {
    const std::string file = win32::HostPath(path);
    const GDALDataType type = TypeOf(source);
    // A count beyond the source's bands is cut down: 5 asked of a 3-band source writes 3.
    const int count = bandCount > 0 ? std::min(bandCount, source.BandCount()) : source.BandCount();
    GDALDatasetH out = CreateOnGrid(format, file, grid, count, SpatialReferenceWkt(source), type);
    if (!out) return E_FAIL;
    std::vector<int> bands;
    for (int b = 1; b <= count; ++b) bands.push_back(b);
    std::vector<std::uint8_t> pixels;
    // All bands travel as band 1's type; GDAL converts those of another type while reading.
    const HRESULT hr = ReadOnGrid(source, grid, bands, pixels, type) ? WriteBands(out, grid, pixels, count, type) : E_FAIL;
    return Finish(out, hr, file);
}

HRESULT SaveRgbWindow(const RasterDataset& source, const RasterGrid& grid, const Text& path, const char* format) {
    if (ColourTableSize(source) == 0) return E_INVALIDARG;
    // The table belongs to the source's band and is not freed here.
    GDALColorTableH table = GDALGetRasterColorTable(GDALGetRasterBand(H(source), 1));
    std::vector<std::uint8_t> index;
    // Read before the output is created, so a failure here leaves no file to remove. Cells outside
    // the source come back as 0 and so receive the colour of entry 0.
    if (!ReadOnGrid(source, grid, {1}, index)) return E_FAIL;
    const std::string file = win32::HostPath(path);
    GDALDatasetH out = CreateOnGrid(format, file, grid, 3, SpatialReferenceWkt(source));
    if (!out) return E_FAIL;
    const std::size_t plane = index.size();
    std::vector<std::uint8_t> rgb(plane * 3, 0);
    const int entries = GDALGetColorEntryCount(table);
    for (std::size_t p = 0; p < plane; ++p) {
        // An index past the end of the table stays 0, 0, 0: for example 200 in a table of 16
        // entries.
        if (index[p] >= entries) continue;
        const GDALColorEntry* c = GDALGetColorEntry(table, index[p]);
        // One plane per colour: on a 10 x 10 grid, cell 7 fills bytes 7, 107 and 207. The entry's
        // fourth component is not written.
        rgb[p] = static_cast<std::uint8_t>(c->c1);
        rgb[plane + p] = static_cast<std::uint8_t>(c->c2);
        rgb[2 * plane + p] = static_cast<std::uint8_t>(c->c3);
    }
    return Finish(out, WriteBands(out, grid, rgb, 3), file);
}

HRESULT SaveWarped(const RasterDataset& source, const std::string& wkt, const RasterGrid& grid, const Text& path,
                   const char* format) {
    const std::string file = win32::HostPath(path);
    GDALDatasetH out = CreateOnGrid(format, file, grid, source.BandCount(), wkt, TypeOf(source));
    if (!out) return E_FAIL;
    const std::string from = SpatialReferenceWkt(source);
    // The target grid comes from the georeferencing that CreateOnGrid gave the file. A null source
    // text makes GDAL use the source's own reference; the zero error tolerance has every cell
    // transformed exactly instead of by interpolation.
    const CPLErr err = GDALReprojectImage(H(source), from.empty() ? nullptr : from.c_str(), out, wkt.c_str(),
                                          GRA_NearestNeighbour, 0, 0, nullptr, nullptr, nullptr);
    return Finish(out, err == CE_None ? S_OK : E_FAIL, file);
}

bool ProjectEnvelope(const Envelope& in, const std::string& fromWkt, const std::string& toWkt, Envelope& out) {
    SpatialRef from(fromWkt), to(toWkt);
    if (!from.h || !to.h) return false;
    OGRCoordinateTransformationH t = OCTNewCoordinateTransformation(from.h, to.h);
    if (!t) return false;
    // The four corners, lower pair first; OCTTransform overwrites them in place.
    std::array<double, 4> x{in.xmin, in.xmax, in.xmin, in.xmax}, y{in.ymin, in.ymin, in.ymax, in.ymax};
    const bool ok = OCTTransform(t, 4, x.data(), y.data(), nullptr) != 0;
    // Released before the result is tested, so a failed projection frees it too.
    OCTDestroyCoordinateTransformation(t);
    if (!ok) return false;
    // Projected corners need not form an upright box, so the extremes of all four are taken:
    // (0,0), (10,1), (-1,10), (9,11) give -1, 0, 10, 11. out is written only on success.
    out = {*std::min_element(x.begin(), x.end()), *std::min_element(y.begin(), y.end()),
           *std::max_element(x.begin(), x.end()), *std::max_element(y.begin(), y.end())};
    return true;
}

bool SameSpatialReference(const std::string& a, const std::string& b) {
    SpatialRef x(a), y(b);
    // A text that gives no handle equals nothing, not even itself; the test also keeps null
    // handles from OSRIsSame.
    return x.h && y.h && OSRIsSame(x.h, y.h);
}

}  // namespace hostraster
