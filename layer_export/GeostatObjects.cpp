/*
 * Presents a parsed layer document and the raster and vector exporters as COM objects. A caller
 * starts from a layer object, walks through its analysis to the data and takes an export form
 * there, or takes an extent and an export item from the layer directly. The objects on that path
 * hold their own copies of the document, so one stays usable after the object it came from is
 * released. The engine turns a form or a layer back into an export request, runs the exporter and
 * maps the outcome to an HRESULT, handing out a dataset object only on success. A grid form must
 * be filled and closed before the engine accepts it.
 */
#include "layer_export/GeostatObjects.h"

#include <filesystem>
#include <mutex>
#include <utility>

#include "layer_export/ExportRules.h"
#include "platform/com/classes.h"
#include "platform/com/error.h"
#include "platform/sennet/sennet.h"
#include "platform/win32/paths.h"

namespace layer_export {

namespace {

// Passes a new object's first reference on to the caller. With a null out pointer nobody would
// ever own that reference, so it is released here and the object goes with it.
template <class I>
HRESULT Hand(I* object, IUnknown** out) {
    if (!out) {
        object->Release();
        return E_POINTER;
    }
    *out = object;
    return S_OK;
}

// The document a layer object holds; null for any other object.
const GeostatLayer* DocumentOf(IUnknown* object) {
    IGeostatLayer* layer = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_IGeostatLayer, reinterpret_cast<void**>(&layer)))) return nullptr;
    const GeostatLayer* document = &layer->Document();
    layer->Release();  // the caller holds the object, and so its document
    return document;
}

// Builds the reported text as the engine's message for the code, then a line break and the cause.
// An empty cause adds neither, so a cancel reports the bare message.
HRESULT Fail(unsigned code, const std::string& cause) {
    std::u16string text = EngineMessage(code);
    if (!cause.empty()) text += u"\n" + win32::Utf16FromUtf8(cause);
    return com::ReportError(EngineFailure(code), IID_IGeostatExportEngine, u"ExportEngine", text);
}

// The spatial reference is only stored and returned. Setting it does not reproject anything: the
// coordinates stay those of the document.
class Extent final : public com::Object<IGeostatExtent> {
public:
    explicit Extent(const GeostatLayer& document) : document_(document) {}
    HRESULT SetSpatialReference(const std::string& wkt) override {
        wkt_ = wkt;
        return S_OK;
    }
    HRESULT GetSpatialReference(std::string& wkt) override {
        wkt = wkt_;
        return S_OK;
    }
    HRESULT GetCoordinates(double& xmin, double& ymin, double& xmax, double& ymax) override {
        xmin = document_.xmin;
        ymin = document_.ymin;
        xmax = document_.xmax;
        ymax = document_.ymax;
        return S_OK;
    }

private:
    GeostatLayer document_;
    std::string wkt_;
};

// Carries the document to ExportBlockRaster, which reaches the public member by casting back to
// this concrete class; the member is not part of the interface.
class BlockForm final : public com::Object<IGeostatBlockForm> {
public:
    explicit BlockForm(const GeostatLayer& document) : document(document) {}
    const GeostatLayer document;
};

// Inside this unnamed namespace the plain name GridForm means this class, so the struct with the
// grid's numbers has to be written layer_export::GridForm. Close must follow the setters, because
// it judges what they have stored and Grid relies on its verdict.
class GridForm final : public com::Object<IGeostatGridForm> {
public:
    explicit GridForm(const GeostatLayer& document) : document(document) {}
    ~GridForm() override {
        if (corner_) corner_->Release();
    }
    HRESULT SetCellSize(double x, double y) override {
        cellX_ = x;
        cellY_ = y;
        return S_OK;
    }
    HRESULT SetPlacement(const std::string& wkt, IUnknown* corner) override {
        IGeostatExtent* extent = nullptr;
        if (!corner || FAILED(corner->QueryInterface(IID_IGeostatExtent, reinterpret_cast<void**>(&extent))))
            return E_INVALIDARG;
        // The query above has already taken a reference to the new corner, so releasing the old
        // one is harmless even when both are the same object. A rejected corner returns earlier
        // and leaves the previous placement untouched.
        if (corner_) corner_->Release();
        corner_ = extent;
        wkt_ = wkt;
        return S_OK;
    }
    HRESULT SetWindow(std::int32_t firstColumn, std::int32_t firstRow, std::int32_t columns,
                      std::int32_t rows) override {
        firstColumn_ = firstColumn;
        firstRow_ = firstRow;
        columns_ = columns;
        rows_ = rows;
        return S_OK;
    }
    // 0 for square cells north up, a corner, the window at the corner and
    // counts the raster can hold; 1 otherwise.
    std::int32_t Close() override {
        // The height must be the exact negative of the width: 10 and -10 pass, 10 and 10 do not. A
        // NaN width fails the first test. The corner is tested here so that Grid can use it
        // without a null check.
        closed_ = cellX_ > 0 && cellY_ == -cellX_ && corner_ && firstColumn_ == 0 && firstRow_ == 0 &&
                  columns_ >= 1 && columns_ <= kMaxGridCount && rows_ >= 1 && rows_ <= kMaxGridCount;
        return closed_ ? 0 : 1;
    }
    // The grid once closed.
    bool Grid(layer_export::GridForm& grid) const {
        if (!closed_) return false;
        double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
        // Only the top-left corner is taken from the extent. The right and bottom edges follow
        // from cell size and counts: 50 columns of 10 end at xmin + 500, whatever xmax says.
        corner_->GetCoordinates(xmin, ymin, xmax, ymax);
        grid.xmin = xmin;
        grid.ymax = ymax;
        grid.cell = cellX_;
        grid.columns = columns_;
        grid.rows = rows_;
        return true;
    }
    const GeostatLayer document;

private:
    double cellX_ = 0, cellY_ = 0;
    IGeostatExtent* corner_ = nullptr;
    std::string wkt_;
    // The first column and row start at -1 and the counts at 0, so Close refuses a form whose
    // window was never set.
    std::int32_t firstColumn_ = -1, firstRow_ = -1, columns_ = 0, rows_ = 0;
    bool closed_ = false;
};

// Gives out the export forms and answers for the points' spatial reference.
class Data final : public com::Object<IGeostatData> {
public:
    explicit Data(const GeostatLayer& document) : document_(document) {}
    HRESULT GetSpatialReference(std::string& wkt) override {
        PointSet points;
        std::string error;
        // The reference is known only to the point source, so every call loads the points again,
        // with the cost and the possible failures of doing so. A source without a reference
        // succeeds with an empty string.
        if (!LoadPoints(document_, points, error)) return Fail(kEngineNoPoints, error);
        wkt = points.srsWkt;
        return S_OK;
    }
    // A layer that does not offer the block form still gets S_OK, with a null block form, so
    // callers have to test that pointer. Both forms are new on every call and settings made on an
    // earlier grid form do not carry over.
    HRESULT GetExportForms(IUnknown** blockForm, IUnknown** gridForm) override {
        if (!blockForm || !gridForm) return E_POINTER;
        *blockForm = document_.blockOffered ? (new BlockForm(document_))->Identity() : nullptr;
        *gridForm = (new GridForm(document_))->Identity();
        return S_OK;
    }
    HRESULT GetBlockApplies(bool& applies) override {
        // A document can say that blocks apply without offering the block form; the answer is then
        // false.
        applies = document_.blockOffered && document_.blockApplies;
        return S_OK;
    }

private:
    const GeostatLayer document_;
};

class Analysis final : public com::Object<IGeostatAnalysis> {
public:
    explicit Analysis(const GeostatLayer& document) : document_(document) {}
    HRESULT GetData(IGeostatData** data) override {
        if (!data) return E_POINTER;
        *data = new Data(document_);
        return S_OK;
    }

private:
    const GeostatLayer document_;
};

// One thing that can be exported: its name, whether it comes from the surface, and the value that
// goes with it. Prepare does no work beyond setting the flag that IsPrepared reads.
class ItemObject final : public com::Object<IGeostatExportItem, IGeostatVectorExportable> {
public:
    ItemObject(std::u16string name, bool surface, double value) : name_(std::move(name)), surface_(surface), value_(value) {}
    std::u16string Name() override { return name_; }
    HRESULT IsPrepared(bool& prepared) override {
        prepared = prepared_;
        return S_OK;
    }
    HRESULT Prepare() override {
        prepared_ = true;
        return S_OK;
    }
    HRESULT GetSurface(bool& surface) override {
        surface = surface_;
        return S_OK;
    }
    HRESULT GetValue(double& value) override {
        value = value_;
        return S_OK;
    }

private:
    std::u16string name_;
    bool surface_;
    double value_;
    bool prepared_ = false;
};

class Items final : public com::Object<IGeostatExportItems> {
public:
    // The points item is always at index 0. An interval of 100 adds the contours at index 1 with
    // the value 100; an interval of 0 leaves a count of 1.
    explicit Items(const GeostatLayer& document) {
        items_.push_back((new ItemObject(u"points with prediction", false, 0))->Identity());
        if (document.contourInterval > 0)
            items_.push_back((new ItemObject(u"contours", true, document.contourInterval))->Identity());
    }
    ~Items() override {
        for (IUnknown* item : items_) item->Release();
    }
    std::int32_t Count() override { return static_cast<std::int32_t>(items_.size()); }
    // The list keeps its own reference until it is destroyed, so the caller gets an additional one
    // to release. An index out of range leaves a null item.
    HRESULT Item(std::int32_t i, IUnknown** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        if (i < 0 || i >= Count()) return E_INVALIDARG;
        *item = items_[static_cast<std::size_t>(i)];
        (*item)->AddRef();
        return S_OK;
    }

private:
    std::vector<IUnknown*> items_;
};

class Layer final : public com::Object<IGeostatLayer> {
public:
    explicit Layer(GeostatLayer document) : document_(std::move(document)) {}
    HRESULT GetAnalysis(IUnknown** analysis) override { return Hand(new Analysis(document_), analysis); }
    HRESULT GetExtent(IGeostatExtent** extent) override {
        if (!extent) return E_POINTER;
        *extent = new Extent(document_);
        return S_OK;
    }
    HRESULT GetExportItems(IGeostatExportItems** items) override {
        if (!items) return E_POINTER;
        *items = new Items(document_);
        return S_OK;
    }
    // Returns a reference into this object, valid only while someone holds the layer.
    const GeostatLayer& Document() override { return document_; }

private:
    const GeostatLayer document_;
};

class Dataset final : public com::Object<IGeostatDataset> {
public:
    Dataset(std::u16string name, std::string path, bool featureClass)
        : name_(std::move(name)), path_(std::move(path)), featureClass_(featureClass) {}
    std::u16string Name() override { return name_; }
    std::string Path() override { return path_; }
    bool FeatureClass() override { return featureClass_; }

private:
    std::u16string name_;
    std::string path_;
    bool featureClass_;
};

// The user answered the replacement before the engine ran.
ExportHooks Replacing() {
    ExportHooks hooks;
    hooks.confirmOverwrite = [](const std::string&) { return true; };
    return hooks;
}

// A declined overwrite is reported just like a cancel. Only a failure carries a cause to the
// caller.
HRESULT Outcome(const ExportOutcome& outcome) {
    switch (outcome.status) {
    case ExportStatus::Done:
        return S_OK;
    case ExportStatus::Cancelled:
    case ExportStatus::Declined:
        return Fail(kEngineCancelled, "");
    case ExportStatus::Failed:
        break;
    }
    // The outcome's message starts with the caller's "Export has failed".
    std::string cause = outcome.message;
    // Cuts the first line only, so later lines of the cause survive: "Export has failed\nDisk
    // full" has its break at index 17, 18 characters go and "Disk full" remains. A message without
    // a break is kept whole.
    if (const std::size_t line = cause.find('\n'); line != std::string::npos) cause.erase(0, line + 1);
    return Fail(kEngineWriteFailed, cause);
}

// Drops what follows the last dot: "storms.v2.tif" gives "storms.v2". A name whose only dot comes
// first, such as ".tif", is kept, since cutting it would leave nothing.
std::u16string Stem(const std::u16string& file) {
    const std::size_t dot = file.rfind(u'.');
    return dot == std::u16string::npos || dot == 0 ? file : file.substr(0, dot);
}

class Engine final : public com::Object<IGeostatExportEngine> {
public:
    HRESULT ExportVector(IUnknown* layer, IGeostatExtent* extent, bool points, double value, const VectorTarget& target,
                         std::int32_t, IGeostatDataset** dataset) override {
        if (!dataset) return E_POINTER;
        *dataset = nullptr;
        const GeostatLayer* document = DocumentOf(layer);
        if (!document || !extent || target.path.empty()) return E_INVALIDARG;
        VectorExportRequest request;
        // A copy, so the interval set below changes this request and not the layer object's
        // document.
        request.layer = *document;
        request.item = points ? VectorItem::PointsWithPrediction : VectorItem::Contours;
        if (!points) {
            // Written as a negation so that NaN is refused along with zero and negative values.
            // For points the value is not looked at.
            if (!(value > 0)) return Fail(kEngineBadForm, "the contour interval is not above 0");
            request.layer.contourInterval = value;
        }
        double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
        extent->GetCoordinates(xmin, ymin, xmax, ymax);
        const StoredGridSizes stored = ReadStoredGridSizes();
        // The grid is worked out for points as well as contours, so an extent that yields no valid
        // cell size fails either export.
        RasterGridRules rules(xmin, ymin, xmax, ymax, stored.rows, stored.columns);
        std::string error;
        if (!rules.SetCellSize(InitialCellSize(xmax - xmin, ymax - ymin, stored.rows, stored.columns), error))
            return Fail(kEngineBadForm, error);
        request.grid = rules.Grid();
        request.out = target.path;
        const HRESULT hr = Outcome(ExportVectorOutput(request, Replacing()));
        if (hr == S_OK) *dataset = new Dataset(target.name, target.path, target.featureClass);
        return hr;
    }

    HRESULT ExportBlockRaster(IUnknown* blockForm, IGeostatExtent* extent, double cellSize, bool blocks,
                              std::int32_t pointsX, std::int32_t pointsY, const std::string& folder,
                              const std::u16string& file, IGeostatDataset** dataset) override {
        if (!dataset) return E_POINTER;
        *dataset = nullptr;
        // The cast accepts only forms made by this code, and gives null for a null pointer or any
        // other object. It adds no reference, so there is nothing to release afterwards.
        auto* form = dynamic_cast<BlockForm*>(blockForm);
        if (!form || !extent || file.empty()) return E_INVALIDARG;
        if (blocks && (pointsX < 1 || pointsX > kMaxGridCount || pointsY < 1 || pointsY > kMaxGridCount))
            return Fail(kEngineBadForm, "the points per cell are outside 1 to 32767");
        double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
        extent->GetCoordinates(xmin, ymin, xmax, ymax);
        RasterGridRules rules(xmin, ymin, xmax, ymax, 1, 1);
        std::string error;
        if (!rules.SetCellSize(cellSize, error)) return Fail(kEngineBadForm, error);
        RasterExportRequest request;
        request.layer = form->document;
        // The caller's choice replaces the document's own setting. Without blocks the counts below
        // are 1 by 1, which means one prediction at each cell's centre.
        request.layer.blockApplies = blocks;
        request.grid = rules.Grid();
        request.blockX = blocks ? pointsX : 1;
        request.blockY = blocks ? pointsY : 1;
        return WriteRaster(request, folder, file, dataset);
    }

    HRESULT ExportGridRaster(IUnknown* gridForm, const std::string& folder, const std::u16string& file,
                             IGeostatDataset** dataset) override {
        if (!dataset) return E_POINTER;
        *dataset = nullptr;
        auto* form = dynamic_cast<GridForm*>(gridForm);
        if (!form || file.empty()) return E_INVALIDARG;
        RasterExportRequest request;
        if (!form->Grid(request.grid)) return Fail(kEngineBadForm, "the grid form was not closed");
        request.layer = form->document;
        // Block counts are used only when the layer offers the block form, so clearing the offer
        // keeps a grid export free of blocks even if the document says they apply.
        request.layer.blockOffered = false;
        return WriteRaster(request, folder, file, dataset);
    }

private:
    static HRESULT WriteRaster(RasterExportRequest& request, const std::string& folder, const std::u16string& file,
                               IGeostatDataset** dataset) {
        request.out = RasterFileIn(folder, file);
        const HRESULT hr = Outcome(ExportRasterOutput(request, Replacing()));
        // The dataset's name comes from the requested file name, its path from the completed one:
        // "storms" is written to storms.tif in the folder and is still called "storms".
        if (hr == S_OK) *dataset = new Dataset(Stem(file), request.out, false);
        return hr;
    }
};

}  // namespace

std::u16string EngineMessage(unsigned code) {
    std::u16string text;
    sennet::GetEngineErrorMsg(code, text);
    return text;
}

// The new layer object takes a copy, so the caller's document may change or go away afterwards.
// The caller owns the returned reference.
HRESULT CreateGeostatLayerObject(const GeostatLayer& document, IUnknown** out) {
    if (!out) return E_POINTER;
    *out = (new Layer(document))->Identity();
    return S_OK;
}

// May be called repeatedly and from several threads: call_once lets a single registration through.
// Each activation then creates a separate engine.
void RegisterGeostatEngine() {
    static std::once_flag once;
    std::call_once(once, [] {
        com::RegisterClass(CLSID_GeostatExportEngine, u"", [](IUnknown** out) {
            *out = (new Engine)->Identity();
            return S_OK;
        });
    });
}

std::string RasterFileIn(const std::string& folder, const std::u16string& name) {
    std::string file = win32::HostPath(name);
    // Any extension counts, not just a raster one: "storms" becomes "storms.tif" but "storms.v2"
    // stays as it is. A leading dot does not start an extension, so ".tif" becomes ".tif.tif".
    if (std::filesystem::path(file).extension().empty()) file += ".tif";
    // Joining with a path operator means an absolute name replaces the folder instead of being
    // appended to it.
    return (std::filesystem::path(folder) / file).string();
}

}  // namespace layer_export
