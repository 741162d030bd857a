// The extraction task builder: the source map's feature layers become one
// read-only extraction task per data source (per source and container
// position with GENSHAPES), named, clipped and grouped, under the group
// "Extraction tasks" of the project.
#pragma once

#include <string>
#include <vector>

#include "extractor/dda/DDAObject.h"

namespace dda {

// One feature layer of the map as the builder sees it.
struct BuildLayer {
    DDAPtr<IDDALayer> handle;    // the layer's DDA handle
    std::u16string name;
    std::u16string sourceKey;    // file or folder path of the data source
    int containerPosition = 0;   // position of the class in a Kvo container
    bool sourceExists = false;   // the key names an existing file or folder
    bool undefinedSpatialReference = false;
    std::u16string projectionText;  // empty: no spatial reference
    bool hasExtent = false;         // a spatial reference and a non-empty extent
};

// What the builder needs of the host's map, layers and geometry.
class ExtractionBuildHost {
public:
    virtual ~ExtractionBuildHost() = default;
    // The work list: valid feature layers in drawing order, invisible ones
    // left out when skipInvisible, out-of-scale ones left out.
    virtual std::vector<BuildLayer> FeatureLayers(bool skipInvisible) = 0;
    // The project boundary from BOUNDTYPE as a DDA geometry (one reference),
    // or null for none; throws 12101 for an undefined map system.
    virtual IDDAGeometry* ExtractionBoundary(IDDAPropertySet* projectProperties) = 0;
    // The layer's clip geometry: the boundary put into the layer's spatial
    // reference and intersected with the layer's extent widened by 0.5 % on
    // each side; without a boundary the widened extent itself. Null when the
    // intersection is empty.
    virtual IDDAGeometry* LayerClipGeometry(const BuildLayer& layer, IDDAGeometry* boundary) = 0;
    // Adds to the group one raster extraction task per raster layer the walk
    // extracts (invisible ones left out when skipInvisible), clipped to box
    // (the empty box for no boundary).
    virtual void AddRasterTasks(IDDAGroupTask* group, bool skipInvisible, IDDAPropertySet* projectProperties,
                                const CDoubleBox8& box) = 0;
};

// Adds "Extraction tasks" to the project. Throws the integers 12101 (a layer
// without spatial reference) and 12100 (no task made).
void CreateExtractionTasks(IDDAProject* project, ExtractionBuildHost& host);

// TASK_LAYERS of the task: its layer names joined by "; ".
void SetTaskLayersProperty(IDDAExtractionTask* task, const std::vector<std::u16string>& names);

}  // namespace dda
