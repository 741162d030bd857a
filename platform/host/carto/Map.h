// Layers, maps (data frames) and map documents.
//
// Data-source paths are absolute Windows texts in memory; the document file
// stores them relative to its own folder.
#pragma once

#pragma GCC visibility push(default)

#include <vector>

#include "platform/host/carto/Symbology.h"
#include "platform/host/data/interfaces.h"
#include "platform/host/sr/interfaces.h"
#include "platform/host/gp/Values.h"
#include "platform/host/raster/Raster.h"
#include "platform/win32/types.h"

namespace hostcarto {

using hostgp::Envelope;

class Layer : public Object {
public:
    Text name;
    bool visible = true;
    // Scale denominators; 0 means no limit. minScale is the largest
    // denominator at which the layer draws, maxScale the smallest.
    double minScale = 0;
    double maxScale = 0;

    // True when the layer's source opens.
    virtual bool Valid() const = 0;
    // False when the layer has none.
    virtual bool GetExtent(Envelope& out) const = 0;
    virtual Ref<Layer> Copy() const = 0;
    // Whether a map of the given scale shows the layer (0: no test).
    bool InScaleRange(double scale) const;
};

struct DataSource {
    Text kind;       // "shapefile" or "kvo"
    Text workspace;  // absolute folder
    Text dataset;    // shapefile: file title; kvo: container title
    Text className;  // kvo: the class inside the container
    bool operator==(const DataSource&) const = default;
    // The file the source reads: workspace\dataset.shp or .kvo.
    Text FilePath() const;
};

class FeatureLayer : public Layer {
public:
    DataSource source;
    int transparency = 0;  // percent
    Ref<Renderer> renderer;
    bool labelsShown = false;
    std::vector<Ref<LabelClass>> labelClasses;

    bool Valid() const override;
    bool GetExtent(Envelope& out) const override;
    Ref<Layer> Copy() const override;
    // Source type text, as the host names it.
    Text SourceType() const;
    // The source's feature class (one reference), opened through the
    // shapefile or the Kvo workspace factory; a failure result when it does
    // not open.
    HRESULT OpenFeatureClass(IHostFeatureClass** out) const;
    // Host geometry type of the source (1 point, 2 multipoint, 3 polyline,
    // 4 polygon), or -1 when it does not open.
    int ShapeType() const;
    // Host type of the source's field of that name (case ignored; 4 text,
    // 2 and 3 floating point), or -1 when there is none or the source does
    // not open.
    int FieldType(const Text& name) const;
    Text DataSourceName() const { return source.FilePath(); }
};

class GroupLayer : public Layer {
public:
    std::vector<Ref<Layer>> children;
    bool Valid() const override { return true; }
    bool GetExtent(Envelope& out) const override;
    Ref<Layer> Copy() const override;
    int Count() const { return static_cast<int>(children.size()); }
    Ref<Layer> Child(int i) const;
    bool Delete(const Ref<Layer>& layer);
};

class RasterLayer : public Layer {
public:
    Text file;  // absolute
    Envelope extent;
    bool hasExtent = false;
    // The file's bands (1-based) that the layer shows as red, green and
    // blue, or one band as grey; empty: 1, 2, 3 (or 1 for fewer bands).
    std::vector<int> bands;
    bool Valid() const override;
    bool GetExtent(Envelope& out) const override;
    Ref<Layer> Copy() const override;
    // The layer's raster (one reference): its file opened as a dataset; a
    // failure result when it does not open.
    HRESULT OpenRaster(Ref<hostraster::RasterDataset>& out) const;
};

struct GraphicElement {
    Text kind;  // "polygon"
    std::vector<std::vector<std::pair<double, double>>> rings;
    bool operator==(const GraphicElement&) const = default;
};

class Map : public Object {
public:
    Text name;
    int viewWidthPx = 1000;
    // A .prj path (absolute) or WKT text; both empty: the first layer's.
    Text srPrjPath;
    Text srWkt;
    std::vector<GraphicElement> graphics;
    std::vector<Ref<Layer>> layers;  // top level, drawing order

    int LayerCount() const { return static_cast<int>(layers.size()); }
    Ref<Layer> LayerAt(int i) const;
    // Removes the layer wherever it sits, group layers searched too.
    bool DeleteLayer(const Ref<Layer>& layer);
    void AddLayer(const Ref<Layer>& layer) { layers.push_back(layer); }

    // The spatial reference text: WKT, the .prj's content, or the first
    // feature layer's .prj; empty when none is known.
    Text SpatialReferenceText() const;
    // That reference as a host object: the unknown reference when no text is
    // known; a failure result for a text the reference factory refuses.
    HRESULT GetSpatialReference(IHostSpatialReference** out) const;
    // Metres per map unit of that reference (1 when unknown).
    double MetresPerUnit() const;

    bool HasExtent() const { return m_hasExtent; }
    Envelope Extent() const { return m_extent; }
    // Sets the view extent and recomputes the scale.
    void SetExtent(const Envelope& e);
    // Scale denominator = view width in metres / (viewWidthPx * 0.0254 / 96);
    // -1 without an extent or view width.
    double Scale() const { return m_scale; }

    // Graphics enumeration: Reset, then Next until null.
    void ResetGraphics() { m_nextGraphic = 0; }
    const GraphicElement* NextGraphic();
    void DeleteAllGraphics() { graphics.clear(); }

    Ref<Map> Copy() const;

private:
    Envelope m_extent;
    bool m_hasExtent = false;
    double m_scale = -1;
    std::size_t m_nextGraphic = 0;
};

struct PageLayout {
    Text frame;        // the map frame shows this data frame
    Color background;  // of the map frame's decoration
    // The decoration's background: a simple fill of that colour.
    Ref<Symbol> BackgroundSymbol() const;
};

// Thrown inside the reader; Open turns it into its error result and text.
struct DocumentError {
    Text message;
};

class MapDocument : public Object {
public:
    // S_OK and true for a readable document, S_OK and false for a missing or
    // unreadable file (never a failure for those).
    HRESULT IsMapDocument(const Text& path, bool& out) const;
    // Reads a document; E_FAIL with LastError() for a missing or bad file
    // (content unchanged then). The second argument is the host's password
    // text; it is not used.
    HRESULT Open(const Text& path, const Text& password = Text());
    // A new empty document with one data frame "Layers", bound to path.
    HRESULT New(const Text& path);
    // Writes to the bound path (or to path when given): a temporary file
    // beside the target, moved into place.
    HRESULT Save(const Text& path = Text());
    void Close();
    // Replaces the frames by the copy of one map.
    void ReplaceContents(const Ref<Map>& map);

    const Text& DocumentPath() const { return m_path; }
    const Text& LastError() const { return m_error; }
    int MapCount() const { return static_cast<int>(maps.size()); }
    Ref<Map> MapAt(int i) const;
    // The active view's map: the frame named active, else the first.
    Ref<Map> FocusMap() const;
    PageLayout pageLayout;
    Text activeFrame;
    std::vector<Ref<Map>> maps;

private:
    Text m_path;
    Text m_error;
};

// A layer file: one layer element inside <layerfile>.
HRESULT LoadLayerFile(const Text& path, Ref<Layer>& out, Text* error = nullptr);
HRESULT SaveLayerFile(const Text& path, const Ref<Layer>& layer, Text* error = nullptr);

// Folder of a Windows path (without its last separator) and the absolute
// form of a path relative to a folder (the current folder when the folder is
// empty); "." and ".." segments are folded.
Text FolderOf(const Text& path);
Text ResolvePath(const Text& folder, const Text& relative);
// The path relative to folder when it lies below it, else the path.
Text RelativePath(const Text& folder, const Text& path);

// Deep structural equality of two maps (names, sources, renderers, labels,
// scales, graphics, extent).
bool SameMap(const Map& a, const Map& b);

}  // namespace hostcarto

#pragma GCC visibility pop
