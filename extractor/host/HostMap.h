// The extraction application's view of the host's maps and layers: DDA
// handles around host objects, the feature-layer walk, source keys, the
// extraction boundary and the clip geometries.
#pragma once

#include <string>
#include <vector>

#include "extractor/dda/DDAObject.h"
#include "extractor/tasks/TaskBuilder.h"
#include "platform/host/carto/interfaces.h"

namespace dda {

using MapRef = hostgp::Ref<hostcarto::IMap>;
using LayerRef = hostgp::Ref<hostcarto::ILayer>;
using MapHandle = dda_ptr_holder<IDDAMap, MapRef>;
using LayerHandle = dda_ptr_holder<IDDALayer, LayerRef>;

IDDAMap* CreateMapHandle(const MapRef& map);
IDDALayer* CreateLayerHandle(const LayerRef& layer);
// The host map of a handle; empty for a handle of another kind.
MapRef HostMapOf(IDDAMap* handle);
LayerRef HostLayerOf(IDDALayer* handle);

// The feature layers of a map, depth first in drawing order: invalid layers
// and (with skipInvisible) invisible ones are left out with everything under
// them; layers outside their scale range at the map's scale are listed
// after the others and in outOfRange as well.
struct FeatureLayerCollector {
    FeatureLayerCollector(const hostcarto::IMap& map, bool extractInvisible);
    std::vector<hostgp::Ref<hostcarto::IFeatureLayer>> layers;
    std::vector<hostgp::Ref<hostcarto::IFeatureLayer>> outOfRange;
    // The in-range layers: the first layers.size() - outOfRange.size().
    size_t InRangeCount() const { return layers.size() - outOfRange.size(); }
};

struct RasterLayerCollector {
    RasterLayerCollector(const hostcarto::IMap& map, bool extractInvisible);
    std::vector<hostgp::Ref<hostcarto::IRasterLayer>> layers;
};

// The text that names a layer's data source: the absolute workspace folder
// with "\" (when it exists) and the dataset with ".shp", or the container
// with ".kvo". Connection sources are refused (their keys would carry
// credentials).
std::u16string GetLayerSourceKey(const hostcarto::IFeatureLayer& layer);
int GetLayerContainerPosition(const hostcarto::IFeatureLayer& layer);

// Gives the geometry (if any) the system of the projection text; returns it.
IDDAGeometry* WithSpatialReference(IDDAGeometry* geometry, const std::u16string& projectionText);

// The map's boundary for BOUNDTYPE as a DDA polygon (one reference), null
// for none: "EXTENT" the view extent, "GRAPHICS" the graphics' rings. The
// outline is densified to segments of at most 1 % of its length.
IDDAGeometry* GetExtractionBoundary(IDDAPropertySet* projectProperties, const hostcarto::IMap& map);

// The builder's view of one host map.
class HostBuild : public ExtractionBuildHost {
public:
    explicit HostBuild(MapRef map) : m_map(std::move(map)) {}
    std::vector<BuildLayer> FeatureLayers(bool skipInvisible) override;
    IDDAGeometry* ExtractionBoundary(IDDAPropertySet* projectProperties) override;
    IDDAGeometry* LayerClipGeometry(const BuildLayer& layer, IDDAGeometry* boundary) override;
    void AddRasterTasks(IDDAGroupTask* group, bool skipInvisible, IDDAPropertySet* projectProperties,
                        const CDoubleBox8& box) override;

private:
    MapRef m_map;
};

// The parts of a polygon clipped to a rectangle (each part a closed ring);
// parts that vanish are dropped.
IDDAGeometry* ClipPolygonToBox(IDDAGeometry* polygon, double xmin, double ymin, double xmax, double ymax);

}  // namespace dda
