// Layers, maps (data frames) and map documents: the data model behind the
// map interfaces.
//
// Data-source paths are absolute Windows texts in memory; the document file
// stores them relative to its own folder.
#pragma once

#pragma GCC visibility push(default)

#include <vector>

#include "platform/host/carto/detail/Symbology.h"
#include "platform/host/carto/interfaces.h"
#include "platform/win32/types.h"

namespace hostcarto {

class Layer : public virtual ILayer {
public:
    Text name;
    bool visible = true;
    // Scale denominators; 0 means no limit. minScale is the largest
    // denominator at which the layer draws, maxScale the smallest.
    double minScale = 0;
    double maxScale = 0;

    virtual Ref<Layer> Copy() const = 0;
    bool InScaleRange(double scale) const override;

    Text GetName() const override { return name; }
    void SetName(const Text& n) override { name = n; }
    bool IsVisible() const override { return visible; }
    double GetMinScale() const override { return minScale; }
    double GetMaxScale() const override { return maxScale; }
};

class FeatureLayer : public Layer, public IFeatureLayer {
public:
    DataSource source;
    int transparency = 0;  // percent
    Ref<Renderer> renderer;
    bool labelsShown = false;
    std::vector<Ref<LabelClass>> labelClasses;
    Selection selection = Selection::kNone;
    std::vector<std::int32_t> selectedIds;
    Text definitionExpression;

    LayerKind Kind() const override { return LayerKind::Feature; }
    bool Valid() const override;
    bool GetExtent(Envelope& out) const override;
    Ref<Layer> Copy() const override;
    Text SourceType() const override;
    HRESULT OpenFeatureClass(IHostFeatureClass** out) const override;
    int ShapeType() const override;
    int FieldType(const Text& name) const override;
    Text DataSourceName() const { return source.FilePath(); }

    const DataSource& GetSource() const override { return source; }
    void SetSource(const DataSource& s) override { source = s; }
    int GetTransparency() const override { return transparency; }
    Ref<IRenderer> GetRenderer() const override { return renderer; }
    bool LabelsShown() const override { return labelsShown; }
    void ShowLabels(bool shown) override { labelsShown = shown; }
    std::vector<Ref<ILabelClass>> GetLabelClasses() const override {
        return {labelClasses.begin(), labelClasses.end()};
    }
    Text GetDefinitionExpression() const override { return definitionExpression; }
    void SetDefinitionExpression(const Text& expression) override { definitionExpression = expression; }
    Selection GetSelection() const override { return selection; }
    const std::vector<std::int32_t>& SelectedIds() const override { return selectedIds; }
    void SelectAll() override {
        selection = Selection::kAll;
        selectedIds.clear();
    }
    void SelectIds(std::vector<std::int32_t> ids) override;
    void ClearSelection() override {
        selection = Selection::kNone;
        selectedIds.clear();
    }
};

class GroupLayer : public Layer, public IGroupLayer {
public:
    std::vector<Ref<Layer>> children;
    LayerKind Kind() const override { return LayerKind::Group; }
    bool Valid() const override { return true; }
    bool GetExtent(Envelope& out) const override;
    Ref<Layer> Copy() const override;
    int Count() const override { return static_cast<int>(children.size()); }
    Ref<ILayer> Child(int i) const override;
    std::vector<Ref<ILayer>> GetChildren() const override { return {children.begin(), children.end()}; }
    void RemoveChild(int i) override;
    bool AddChild(const Ref<ILayer>& layer) override;
    bool Delete(const Ref<ILayer>& layer);
};

class RasterLayer : public Layer, public IRasterLayer {
public:
    Text file;  // absolute
    Envelope extent;
    bool hasExtent = false;
    // The file's bands (1-based) that the layer shows as red, green and
    // blue, or one band as grey; empty: 1, 2, 3 (or 1 for fewer bands).
    std::vector<int> bands;
    LayerKind Kind() const override { return LayerKind::Raster; }
    bool Valid() const override;
    bool GetExtent(Envelope& out) const override;
    Ref<Layer> Copy() const override;
    HRESULT OpenRaster(Ref<hostraster::RasterDataset>& out) const override;
    Text GetFile() const override { return file; }
    std::vector<int> GetBands() const override { return bands; }
};

class Map : public IMap {
public:
    Text name;
    int viewWidthPx = 1000;
    // A .prj path (absolute) or WKT text; both empty: the first layer's.
    Text srPrjPath;
    Text srWkt;
    std::vector<GraphicElement> graphics;
    std::vector<Ref<Layer>> layers;  // top level, drawing order

    Text GetName() const override { return name; }
    int LayerCount() const override { return static_cast<int>(layers.size()); }
    Ref<ILayer> LayerAt(int i) const override;
    std::vector<Ref<ILayer>> GetLayers() const override { return {layers.begin(), layers.end()}; }
    void AddLayer(const Ref<ILayer>& layer) override { layers.push_back(layer.As<Layer>()); }
    void RemoveLayer(int i) override;
    bool DeleteLayer(const Ref<ILayer>& layer) override;

    Text SpatialReferenceText() const override;
    void SetSpatialReferenceText(const Text& wkt) override {
        srWkt = wkt;
        srPrjPath.clear();
    }
    HRESULT GetSpatialReference(IHostSpatialReference** out) const override;
    // Metres per map unit of that reference (1 when unknown).
    double MetresPerUnit() const;

    bool HasExtent() const override { return m_hasExtent; }
    Envelope Extent() const override { return m_extent; }
    void SetExtent(const Envelope& e) override;
    // Scale denominator = view width in metres / (viewWidthPx * 0.0254 / 96);
    // -1 without an extent or view width.
    double Scale() const override { return m_scale; }

    // Graphics enumeration: Reset, then Next until null.
    void ResetGraphics() { m_nextGraphic = 0; }
    const GraphicElement* NextGraphic();
    const std::vector<GraphicElement>& GetGraphics() const override { return graphics; }
    void AddGraphic(const GraphicElement& element) override { graphics.push_back(element); }
    void DeleteAllGraphics() override { graphics.clear(); }
    void ClearSelection() override;

    Ref<Map> Copy() const;
    Ref<IMap> Clone() const override { return Copy(); }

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

class MapDocument : public IMapDocument {
public:
    HRESULT IsMapDocument(const Text& path, bool& out) const override;
    HRESULT Open(const Text& path, const Text& password = Text()) override;
    HRESULT New(const Text& path) override;
    HRESULT Save(const Text& path = Text()) override;
    void Close() override;
    void ReplaceContents(const Ref<IMap>& map) override;

    const Text& DocumentPath() const { return m_path; }
    const Text& LastError() const override { return m_error; }
    int MapCount() const override { return static_cast<int>(maps.size()); }
    Ref<IMap> MapAt(int i) const override;
    Ref<IMap> FocusMap() const override;
    Text PageFrame() const override { return pageLayout.frame; }
    Ref<ISymbol> PageBackgroundSymbol() const override { return pageLayout.BackgroundSymbol(); }
    PageLayout pageLayout;
    Text activeFrame;
    std::vector<Ref<Map>> maps;

private:
    Text m_path;
    Text m_error;
};

// The map behind a map interface (every one is a Map).
const Map& MapOf(const IMap& map);

}  // namespace hostcarto

#pragma GCC visibility pop
