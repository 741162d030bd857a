/*
 * Turns one raster layer into a compressed file in the output folder. The source is opened and its
 * output name checked against earlier ones, the extent and cell size are worked out, the wanted
 * cells are saved to a temporary raster, and that raster goes to the encoder. The grid functions
 * decide which cells are saved, and the temporary raster's owner removes it on each way out.
 * UseRasterExport ties the export to a run, whose list of output names serves to find repeats.
 */
#include "handheld/transfer/RasterExport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <sys/stat.h>

#include "platform/kernfold/kernfold.h"
#include "platform/com/variant.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"

namespace handheld {
namespace {

using hostgp::Envelope;
using hostgp::Ref;
using hostraster::RasterDataset;
using hostraster::RasterGrid;

// Cells counted towards zero, where a count within a millionth of a cell of
// a whole number is that number: a span of 10 cells computed as 9.9999999
// keeps its tenth, and an edge on a cell border stays there.
double Truncated(double n) {
    const double near = std::round(n);
    return std::fabs(n - near) < 1e-6 ? near : std::trunc(n);
}

// A part cell at the end is dropped: a span of 95 over cells of 10 counts 9 here and 10 in
// CoveringCells.
int WholeCells(double span, double cell) { return static_cast<int>(Truncated(span / cell)); }

// The tolerance holds ceil back: 30.0000001 over cells of 10 stays 3, where a plain ceil would add
// a fourth cell.
int CoveringCells(double span, double cell) {
    const double n = span / cell;
    const double near = std::round(n);
    return static_cast<int>(std::fabs(n - near) < 1e-6 ? near : std::ceil(n));
}

// The comparisons are strict, so envelopes that share only an edge are not disjoint and their
// intersection may have no width or height.
bool Disjoint(const Envelope& a, const Envelope& b) {
    return a.xmax < b.xmin || b.xmax < a.xmin || a.ymax < b.ymin || b.ymax < a.ymin;
}

// Needs envelopes that are not disjoint; otherwise a minimum would come out above its maximum.
Envelope Intersection(const Envelope& a, const Envelope& b) {
    return {std::max(a.xmin, b.xmin), std::max(a.ymin, b.ymin), std::min(a.xmax, b.xmax), std::min(a.ymax, b.ymax)};
}

// Either separator ends the folder part. The extension stays, so a source "a.tif" becomes
// "a.tif.sid" and does not collide with "a.img".
std::u16string FileName(const std::u16string& path) {
    const auto at = path.find_last_of(u"\\/");
    return at == std::u16string::npos ? path : path.substr(at + 1);
}

std::u16string Formatted(unsigned id, const std::u16string& text) {
    return kf::String::Format(LindrelString(id).c_str(), text.c_str()).Text();
}

// A temporary raster file in the user's temporary folder, made exclusively
// (owner only); removed, with what GDAL wrote beside it, when it goes.
class TemporaryRaster {
public:
    TemporaryRaster() = default;
    // A copy would remove the same file a second time, or while the other object still uses it.
    TemporaryRaster(const TemporaryRaster&) = delete;
    TemporaryRaster& operator=(const TemporaryRaster&) = delete;
    ~TemporaryRaster() { Remove(); }

    // GetTempPathW answers 0 on failure and the needed size when the buffer is too short, so both
    // fail here. The unique number 0 makes TempFileName create the file, which reserves the name.
    bool Make() {
        char16_t folder[MAX_PATH + 1];
        const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
        if (n == 0 || n > MAX_PATH || win32::TempFileName(folder, u"img", 0, path_) == 0) return false;
        ::chmod(win32::HostPath(path_).c_str(), 0600);
        return true;
    }
    const std::u16string& Path() const { return path_; }
    void Remove() {
        // The dataset is let go before the files are deleted, because GDAL may still write its
        // side file when it closes a dataset. Clearing the path at the end makes a second call do
        // nothing.
        dataset.reset();
        if (path_.empty()) return;
        const std::string file = win32::HostPath(path_);
        std::remove(file.c_str());
        std::remove((file + ".aux.xml").c_str());
        path_.clear();
    }

    Ref<RasterDataset> dataset;  // the file once written

private:
    std::u16string path_;
};

constexpr const char* kTemporaryFormat = "HFA";  // "IMAGINE Image"
constexpr int kEncodedBands = 3;

// Writes the temporary raster by `save` and opens it.
HRESULT SaveTemporary(TemporaryRaster& temp, const std::function<HRESULT(const std::u16string&)>& save) {
    // On success both the path and the open dataset are set; after a failed save or open the file
    // is removed at once, without waiting for the destructor.
    if (!temp.Make()) return E_FAIL;
    HRESULT hr = save(temp.Path());
    if (SUCCEEDED(hr)) hr = hostraster::OpenRasterDataset(temp.Path(), temp.dataset);
    if (FAILED(hr)) temp.Remove();
    return hr;
}

}  // namespace

RasterGrid SnappedGrid(const Envelope& s, const Envelope& e, double k) {
    RasterGrid g;
    // Written as a negation so that a NaN cell size is turned away along with zero and negative
    // ones; the grid then keeps its defaults.
    if (!(k > 0)) return g;
    // Each side is counted from the source edge on its own side, so truncating moves it outwards.
    // With a source of 0 to 100, cells of 10 and a clip of 23 to 58, the left side is 0 + 2 * 10 =
    // 20 and the right side 100 - 4 * 10 = 60, giving 4 columns. This relies on the clip lying
    // inside the source; beyond it, truncation would move the side inwards.
    const double xmin = s.xmin + k * Truncated((e.xmin - s.xmin) / k);
    const double ymin = s.ymin + k * Truncated((e.ymin - s.ymin) / k);
    const double xmax = s.xmax - k * Truncated((s.xmax - e.xmax) / k);
    const double ymax = s.ymax - k * Truncated((s.ymax - e.ymax) / k);
    g.columns = std::max(0, WholeCells(xmax - xmin, k));
    g.rows = std::max(0, WholeCells(ymax - ymin, k));
    // The far sides are rebuilt from the counts, so that the extent is exactly columns and rows
    // times the cell size.
    g.extent = {xmin, ymin, xmin + g.columns * k, ymin + g.rows * k};
    return g;
}

RasterGrid CoveringGrid(const Envelope& clip, double cx, double cy) {
    RasterGrid g;
    if (!(cx > 0) || !(cy > 0)) return g;
    g.columns = std::max(0, CoveringCells(clip.xmax - clip.xmin, cx));
    g.rows = std::max(0, CoveringCells(clip.ymax - clip.ymin, cy));
    // The far sides may pass the clip: a width of 25 with cells of 10 gives 3 columns and an
    // extent 30 wide.
    g.extent = {clip.xmin, clip.ymin, clip.xmin + g.columns * cx, clip.ymin + g.rows * cy};
    return g;
}

HRESULT ExportRasterLayer(const RasterExportSetup& setup, const std::vector<std::u16string>& outputNames,
                          const std::u16string& folder, const hostcarto::IRasterLayer& layer,
                          const std::optional<Envelope>& clip, int& sameSourceIndex, bool& included,
                          std::u16string& outputName) {
    included = true;
    sameSourceIndex = -1;
    Ref<RasterDataset> source;
    if (FAILED(layer.OpenRaster(source)) || !source || source->BandCount() < 1) return E_FAIL;

    const std::u16string name = FileName(source->Path()) + u".sid";
    // Only names already in the list count. On a repeat the caller gets the index of the earlier
    // layer and outputName is left untouched.
    const auto same = std::find(outputNames.begin(), outputNames.end(), name);
    if (same != outputNames.end()) {
        sameSourceIndex = static_cast<int>(same - outputNames.begin());
        return E_FAIL;
    }
    outputName = name;
    const auto message = [&](const std::u16string& text) {
        if (setup.showMessage) setup.showMessage(text);
    };
    // The encoder is made before any cells are saved, so a run without one fails early and leaves
    // no temporary file to remove.
    Ref<hostraster::RasterEncoder> encoder = setup.encoder ? setup.encoder() : nullptr;
    if (!encoder) {
        message(LindrelString(kNoEncoderMessage));
        return E_FAIL;
    }

    // The layer's extent and cells in the map's spatial reference.
    const std::string layerWkt = hostraster::SpatialReferenceWkt(*source);
    // Both spatial references must be known to reproject; otherwise the layer keeps its own
    // coordinates, and the clip is compared with them as it stands.
    const bool reproject = !setup.mapWkt.empty() && !layerWkt.empty() &&
                           !hostraster::SameSpatialReference(layerWkt, setup.mapWkt);
    const Envelope own = source->Extent();
    const double cx = (own.xmax - own.xmin) / source->Width(), cy = (own.ymax - own.ymin) / source->Height();
    Envelope layerExtent = own;
    // The snapped grid has square cells, so unequal sides are averaged: 10 by 20 gives 15.
    double cell = (cx + cy) / 2;
    if (reproject) {
        // The cell size: a cell at the extent's centre, projected.
        const double mx = (own.xmin + own.xmax) / 2, my = (own.ymin + own.ymax) / 2;
        Envelope c;
        if (!hostraster::ProjectEnvelope(own, layerWkt, setup.mapWkt, layerExtent) ||
            !hostraster::ProjectEnvelope({mx, my, mx + cx, my + cy}, layerWkt, setup.mapWkt, c))
            return E_FAIL;
        cell = ((c.xmax - c.xmin) + (c.ymax - c.ymin)) / 2;
    }
    Envelope extent = layerExtent;
    // A clip whose minimum lies above its maximum is treated like no clip, and the whole layer is
    // exported.
    if (clip && clip->xmin <= clip->xmax && clip->ymin <= clip->ymax) {
        if (Disjoint(layerExtent, *clip)) {
            included = false;
            return S_FALSE;
        }
        extent = Intersection(*clip, layerExtent);
    }

    const bool colourMapped = source->BandCount() == 1 && hostraster::ColourTableSize(*source) > 0;
    TemporaryRaster temp;
    HRESULT hr = E_FAIL;
    if (reproject) {
        const RasterGrid grid = SnappedGrid(layerExtent, extent, cell);
        hr = SaveTemporary(temp, [&](const std::u16string& path) {
            return hostraster::SaveWarped(*source, setup.mapWkt, grid, path, kTemporaryFormat);
        });
    } else if (colourMapped) {
        const RasterGrid grid = CoveringGrid(extent, cx, cy);
        hr = SaveTemporary(temp, [&](const std::u16string& path) {
            return hostraster::SaveRgbWindow(*source, grid, path, kTemporaryFormat);
        });
    } else {
        const RasterGrid grid = SnappedGrid(layerExtent, extent, cell);
        hr = SaveTemporary(temp, [&](const std::u16string& path) {
            // Only the bands the encoder is given: the first three, or one.
            return hostraster::SaveRasterWindow(*source, grid, path, kTemporaryFormat, kEncodedBands);
        });
    }
    // A save that reports success without a dataset must still end as a failure, since the encoder
    // needs an input.
    if (FAILED(hr) || !temp.dataset) return FAILED(hr) ? hr : E_FAIL;

    ::CreateDirectoryW(folder.c_str(), nullptr);
    encoder->SetInput(temp.dataset);
    const long status = encoder->Status();
    const std::u16string datasetName = FileName(source->Path());
    if (status == hostraster::kEncoderReady) {
        encoder->SetCompressionRatio(20.0f);
        // The encoder gets bands 0, 1 and 2, or band 0 alone; a raster with two bands is therefore
        // encoded from its first.
        const bool threeBands = temp.dataset->BandCount() >= 3;
        VARIANT bands;
        VariantInit(&bands);
        bands.vt = VT_ARRAY | VT_I4;
        bands.parray = SafeArrayCreateVector(VT_I4, 0, threeBands ? 3 : 1);
        for (LONG i = 0; i < (threeBands ? 3 : 1); ++i) {
            LONG v = i;
            SafeArrayPutElement(bands.parray, &i, &v);
        }
        hr = encoder->SetBands(bands);
        // Clearing the variant also destroys the array it owns, whether or not the encoder
        // accepted the bands.
        VariantClear(&bands);
        if (SUCCEEDED(hr)) hr = encoder->Encode(name, folder);
        if (FAILED(hr)) message(LindrelString(kEncoderFailedMessage));
    } else {
        message(Formatted(status == hostraster::kEncoderRefused ? kEncoderRefusedMessage : kCannotEncodeMessage,
                          datasetName));
        hr = E_FAIL;
    }
    // The encoder was declared before temp and so outlives it; it has to drop the dataset here,
    // before temp deletes the file.
    encoder->SetInput(nullptr);
    return hr;
}

void UseRasterExport(TransferContext& context, RasterExportSetup setup) {
    // The callback keeps a plain pointer, so the context must stay alive and in place while the
    // callback can run. The names are looked up at each call, not when the callback is set.
    const TransferContext* run = &context;
    context.SetRasterExport([run, setup = std::move(setup)](const std::u16string& folder,
                                                            const hostcarto::IRasterLayer& layer,
                                                            const std::optional<Envelope>& clip, int& same,
                                                            bool& included, std::u16string& name) {
        return ExportRasterLayer(setup, run->Lists().outputNames, folder, layer, clip, same, included, name);
    });
}

}  // namespace handheld
