// Map documents, maps (data frames), layers and their symbology, as the
// host offers them to its clients.
//
// Every object is counted (hostgp::Ref) and is asked for a layer kind with
// Kind() or Ref::As<IFeatureLayer>() and its siblings. Data-source paths are
// absolute Windows texts in memory; the document file stores them relative
// to its own folder. Indexes run from 0; an index out of range gives null.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <cstdint>
#include <vector>

#include "platform/host/data/interfaces.h"
#include "platform/host/gp/Object.h"
#include "platform/host/gp/Text.h"
#include "platform/host/gp/Values.h"
#include "platform/host/raster/Raster.h"
#include "platform/host/sr/interfaces.h"

namespace hostcarto {

using hostgp::Envelope;
using hostgp::Make;
using hostgp::Object;
using hostgp::Ref;
using hostgp::Text;

// RGB with red in the low byte, green next, blue in the third; the no-colour
// flag marks a colour that draws nothing.
struct Color {
    std::uint32_t rgb = 0;
    bool none = false;

    static Color FromRgb(int r, int g, int b) {
        return Color{static_cast<std::uint32_t>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16)), false};
    }
    int Red() const { return static_cast<int>(rgb & 0xFF); }
    int Green() const { return static_cast<int>((rgb >> 8) & 0xFF); }
    int Blue() const { return static_cast<int>((rgb >> 16) & 0xFF); }
    bool operator==(const Color&) const = default;
};

// Size in points; the host's font object keeps 1/10000 pt.
struct Font {
    Text name;
    double size = 0;
    bool bold = false, italic = false, underline = false;
    bool operator==(const Font&) const = default;
};

enum class SymbolKind {
    SimpleMarker,
    CharacterMarker,
    MultiLayerMarker,
    TwoColorMarker,
    SimpleLine,
    MultiLayerLine,
    SimpleFill,
    MultiLayerFill,
};

class ISymbol : public Object {
public:
    virtual SymbolKind Kind() const = 0;
    virtual bool IsMarker() const = 0;
    virtual bool IsLine() const = 0;
    virtual bool IsFill() const = 0;
    virtual Color GetColor() const = 0;
    // Of a two-colour marker.
    virtual Color GetSecondColor() const = 0;
    // Marker size or line width.
    virtual double GetSize() const = 0;
    // Marker, line or fill style.
    virtual int GetStyle() const = 0;
    // Font and character of a character marker.
    virtual const Font& GetFont() const = 0;
    virtual int GetCharIndex() const = 0;
    // The outline of a fill (or a marker's); null for none.
    virtual Ref<ISymbol> GetOutline() const = 0;
    // The layers of the multi-layer kinds.
    virtual int LayerCount() const = 0;
    virtual Ref<ISymbol> LayerAt(int i) const = 0;

    virtual void SetColor(const Color& color) = 0;
    virtual void SetSize(double size) = 0;
    virtual void SetStyle(int style) = 0;
    // Keeps outline (a symbol of this header's factory or a document's).
    virtual void SetOutline(const Ref<ISymbol>& outline) = 0;
    // Appends a layer (a symbol of this header's factory or a document's).
    virtual void AddLayer(const Ref<ISymbol>& layer) = 0;
};

// A new symbol of the kind with every field at its default.
Ref<ISymbol> NewSymbol(SymbolKind kind);

enum class RendererKind {
    UniqueValue,
    ClassBreaks,
    Simple,
    MarkerBackground,
    PolygonSymbol,
    BaseSymbol,
    Composite,
};

// One class of a unique-value renderer.
struct RendererValue {
    Text value;
    Text label;
    Ref<ISymbol> symbol;
};

// One class of a class-breaks renderer: values up to upper.
struct RendererBreak {
    double upper = 0;
    Text label;
    Ref<ISymbol> symbol;
};

class IRenderer : public Object {
public:
    virtual RendererKind Kind() const = 0;
    // Unique value: the comma-separated field names, the classes and the
    // default class.
    virtual Text GetFields() const = 0;
    virtual std::vector<RendererValue> GetValues() const = 0;
    virtual bool UsesDefault() const = 0;
    virtual Text GetDefaultLabel() const = 0;
    virtual Ref<ISymbol> GetDefaultSymbol() const = 0;
    // Class breaks: the field, the lower bound of the first class and the
    // classes.
    virtual Text GetField() const = 0;
    virtual double GetMinimum() const = 0;
    virtual std::vector<RendererBreak> GetBreaks() const = 0;
    // Class breaks and marker background: the background (polygon) symbol.
    virtual Ref<ISymbol> GetBackgroundSymbol() const = 0;
    // Simple and the single-symbol kinds.
    virtual Ref<ISymbol> GetSymbol() const = 0;
    // Composite: the parts.
    virtual std::vector<Ref<IRenderer>> GetChildren() const = 0;
};

class ILabelClass : public Object {
public:
    virtual bool IsShown() const = 0;
    // "[FIELD]" texts.
    virtual Text GetExpression() const = 0;
    // SQL condition; empty for every feature.
    virtual Text GetWhere() const = 0;
    // The text symbol: font, colour and background.
    virtual const Font& GetFont() const = 0;
    virtual Color GetTextColor() const = 0;
    // "callout" or "markertext"; empty: none.
    virtual Text GetBackgroundKind() const = 0;
    virtual Ref<ISymbol> GetBackgroundSymbol() const = 0;

    virtual void SetExpression(const Text& expression) = 0;
    virtual void SetWhere(const Text& where) = 0;
};

// A new shown label class without expression, condition or text symbol.
Ref<ILabelClass> NewLabelClass();

struct DataSource {
    Text kind;       // "shapefile", "kvo" or "gpkg"
    Text workspace;  // absolute folder; gpkg: the GeoPackage file
    Text dataset;    // shapefile: file title; kvo: container title; gpkg: table
    Text className;  // kvo: the class inside the container
    bool operator==(const DataSource&) const = default;
    // The file the source reads: workspace\dataset.shp or .kvo; a
    // GeoPackage's file.
    Text FilePath() const;
};

enum class LayerKind { Feature, Group, Raster };

class ILayer : public Object {
public:
    virtual LayerKind Kind() const = 0;
    virtual Text GetName() const = 0;
    virtual void SetName(const Text& name) = 0;
    virtual bool IsVisible() const = 0;
    // Scale denominators; 0 means no limit. The minimum scale is the largest
    // denominator at which the layer draws, the maximum the smallest.
    virtual double GetMinScale() const = 0;
    virtual double GetMaxScale() const = 0;
    // Whether a map of the given scale shows the layer (0: no test).
    virtual bool InScaleRange(double scale) const = 0;
    // True when the layer's source opens.
    virtual bool Valid() const = 0;
    // False when the layer has none.
    virtual bool GetExtent(Envelope& out) const = 0;
};

class IFeatureLayer : public virtual ILayer {
public:
    virtual const DataSource& GetSource() const = 0;
    virtual void SetSource(const DataSource& source) = 0;
    virtual int GetTransparency() const = 0;  // percent
    // Null for a layer without one.
    virtual Ref<IRenderer> GetRenderer() const = 0;
    virtual bool LabelsShown() const = 0;
    virtual void ShowLabels(bool shown) = 0;
    virtual std::vector<Ref<ILabelClass>> GetLabelClasses() const = 0;
    // Source type text, as the host names it.
    virtual Text SourceType() const = 0;
    // The source's feature class (one reference), opened through the
    // shapefile or the Kvo workspace factory; a failure result when it does
    // not open.
    virtual HRESULT OpenFeatureClass(IHostFeatureClass** out) const = 0;
    // Host geometry type of the source (1 point, 2 multipoint, 3 polyline,
    // 4 polygon), or -1 when it does not open.
    virtual int ShapeType() const = 0;
    // Host type of the source's field of that name (case ignored; 4 text,
    // 2 and 3 floating point), or -1 when there is none or the source does
    // not open.
    virtual int FieldType(const Text& name) const = 0;

    // The definition query: a where clause over the source's fields that
    // limits the layer's features ("" for none).
    virtual Text GetDefinitionExpression() const = 0;
    virtual void SetDefinitionExpression(const Text& expression) = 0;

    // The feature selection: none, every feature, or the features of a set
    // of object ids (a layer file's <selection oids="...">).
    enum class Selection { kNone, kAll, kIds };
    virtual Selection GetSelection() const = 0;
    // Ascending, without repeats; empty unless the selection is kIds.
    virtual const std::vector<std::int32_t>& SelectedIds() const = 0;
    virtual void SelectAll() = 0;
    virtual void SelectIds(std::vector<std::int32_t> ids) = 0;
    virtual void ClearSelection() = 0;
};

// A new feature layer of the source, without name or renderer.
Ref<IFeatureLayer> NewFeatureLayer(const DataSource& source);

class IGroupLayer : public virtual ILayer {
public:
    virtual int Count() const = 0;
    virtual Ref<ILayer> Child(int i) const = 0;
    virtual std::vector<Ref<ILayer>> GetChildren() const = 0;
    // Removes child i (nothing for an index out of range).
    virtual void RemoveChild(int i) = 0;
    // Appends a layer made by this host (NewFeatureLayer and its siblings);
    // false for any other.
    virtual bool AddChild(const Ref<ILayer>& layer) = 0;
};

// A new group layer without name or children.
Ref<IGroupLayer> NewGroupLayer();

class IRasterLayer : public virtual ILayer {
public:
    virtual Text GetFile() const = 0;  // absolute
    // The file's bands (1-based) that the layer shows as red, green and
    // blue, or one band as grey; empty: 1, 2, 3 (or 1 for fewer bands).
    virtual std::vector<int> GetBands() const = 0;
    // The layer's raster (one reference): its file opened as a dataset; a
    // failure result when it does not open.
    virtual HRESULT OpenRaster(Ref<hostraster::RasterDataset>& out) const = 0;
};

// A new raster layer of the file (absolute) showing those bands, without
// name.
Ref<IRasterLayer> NewRasterLayer(const Text& file, const std::vector<int>& bands = {});

struct GraphicElement {
    Text kind;  // "polygon"
    std::vector<std::vector<std::pair<double, double>>> rings;
    bool operator==(const GraphicElement&) const = default;
};

// The selected features of a feature layer that exist in its source, in
// source order: `found` counts them, and `polygons` gets the rings of each
// one that is a polygon, projected into `reference` when one is given. A
// layer without a selection has none. A failure result (the source does not
// open, a host call fails) with the reason in `error`.
HRESULT ReadSelection(const IFeatureLayer& layer, IHostSpatialReference* reference, int& found,
                      std::vector<GraphicElement>& polygons, Text* error = nullptr);

class IMap : public Object {
public:
    virtual Text GetName() const = 0;
    // The top-level layers in drawing order.
    virtual int LayerCount() const = 0;
    virtual Ref<ILayer> LayerAt(int i) const = 0;
    virtual std::vector<Ref<ILayer>> GetLayers() const = 0;
    // Appends a layer of this header's factory or a document's.
    virtual void AddLayer(const Ref<ILayer>& layer) = 0;
    // Removes top-level layer i (nothing for an index out of range).
    virtual void RemoveLayer(int i) = 0;
    // Removes the layer wherever it sits, group layers searched too.
    virtual bool DeleteLayer(const Ref<ILayer>& layer) = 0;

    // The spatial reference text: WKT, the .prj's content, or the first
    // feature layer's .prj; empty when none is known.
    virtual Text SpatialReferenceText() const = 0;
    // Gives the map a reference as WKT (empty: back to the first feature
    // layer's .prj).
    virtual void SetSpatialReferenceText(const Text& wkt) = 0;
    // That reference as a host object: the unknown reference when no text is
    // known; a failure result for a text the reference factory refuses.
    virtual HRESULT GetSpatialReference(IHostSpatialReference** out) const = 0;

    virtual bool HasExtent() const = 0;
    virtual Envelope Extent() const = 0;
    // Sets the view extent and recomputes the scale.
    virtual void SetExtent(const Envelope& e) = 0;
    // Scale denominator = view width in metres / (view width in pixels *
    // 0.0254 / 96); -1 without an extent or view width.
    virtual double Scale() const = 0;

    virtual const std::vector<GraphicElement>& GetGraphics() const = 0;
    virtual void AddGraphic(const GraphicElement& element) = 0;
    virtual void DeleteAllGraphics() = 0;

    // Clears the selection of every feature layer, group layers searched.
    virtual void ClearSelection() = 0;

    // A deep copy.
    virtual Ref<IMap> Clone() const = 0;
};

// A new map without name, layers, reference or extent.
Ref<IMap> NewMap();

class IMapDocument : public Object {
public:
    // S_OK and true for a readable document, S_OK and false for a missing or
    // unreadable file (never a failure for those).
    virtual HRESULT IsMapDocument(const Text& path, bool& out) const = 0;
    // Reads a document; E_FAIL with LastError() for a missing or bad file
    // (content unchanged then). The second argument is the host's password
    // text; it is not used.
    virtual HRESULT Open(const Text& path, const Text& password = Text()) = 0;
    // A new empty document with one data frame "Layers", bound to path.
    virtual HRESULT New(const Text& path) = 0;
    // Writes to the bound path (or to path when given): a temporary file
    // beside the target, moved into place.
    virtual HRESULT Save(const Text& path = Text()) = 0;
    virtual void Close() = 0;
    // Replaces the frames by the copy of one map.
    virtual void ReplaceContents(const Ref<IMap>& map) = 0;

    virtual const Text& LastError() const = 0;
    virtual int MapCount() const = 0;
    virtual Ref<IMap> MapAt(int i) const = 0;
    // The active view's map: the frame named active, else the first.
    virtual Ref<IMap> FocusMap() const = 0;
    // The data frame the page layout's map frame shows; empty for none.
    virtual Text PageFrame() const = 0;
    // The map frame decoration's background: a simple fill.
    virtual Ref<ISymbol> PageBackgroundSymbol() const = 0;
};

// A new empty document bound to no file.
Ref<IMapDocument> NewMapDocument();
using NewMapDocumentFunction = Ref<IMapDocument> (*)();

// A layer file: one layer element inside <layerfile>.
HRESULT LoadLayerFile(const Text& path, Ref<ILayer>& out, Text* error = nullptr);
using LoadLayerFileFunction = HRESULT (*)(const Text& path, Ref<ILayer>& out, Text* error);
HRESULT SaveLayerFile(const Text& path, const Ref<ILayer>& layer, Text* error = nullptr);

// Folder of a Windows path (without its last separator) and the absolute
// form of a path relative to a folder (the current folder when the folder is
// empty); "." and ".." segments are folded.
Text FolderOf(const Text& path);
Text ResolvePath(const Text& folder, const Text& relative);
// The path relative to folder when it lies below it, else the path.
Text RelativePath(const Text& folder, const Text& path);

// Deep structural equality of two maps (names, sources, renderers, labels,
// scales, graphics, extent).
bool SameMap(const IMap& a, const IMap& b);

}  // namespace hostcarto

// NewMapDocument and LoadLayerFile by C names, for a caller that reaches
// this library through a handle the loader gave it (dlsym) rather than by
// linking it.
extern "C" hostcarto::NewMapDocumentFunction quillon_host_carto_new_map_document();
extern "C" hostcarto::LoadLayerFileFunction quillon_host_carto_load_layer_file();

#pragma GCC visibility pop
