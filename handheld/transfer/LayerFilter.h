// Which part of a chosen layer goes to the handheld: the query filter and
// selection set that the shapefile export takes, and the clip extent that
// the raster export takes, built from the options of a get-data run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/host/carto/interfaces.h"
#include "platform/host/data/interfaces.h"

namespace handheld {

// Extent types of the options page.
enum class ExtentType : int {
    kDisplay = 0,           // the map's visible extent
    kFullExtent = 1,        // no spatial limit
    kSelectedFeatures = 2,  // the extent of the selected features of the chosen layers
    kSelectedGraphics = 3,  // the features that the map's graphics select
};

// A selection set: object ids, ascending, without repeats.
using SelectionSet = std::vector<std::int32_t>;

// Set combinations, by the codes the options pass.
enum class Combine : int { kUnion = 1, kIntersection = 2 };
SelectionSet CombineSets(const SelectionSet& a, const SelectionSet& b, Combine how);

struct LayerFilter {
    _com_ptr_t<IHostQueryFilter> filter;    // null: nothing restricts the fetch
    std::optional<SelectionSet> selection;  // none: no restriction by selection
    std::optional<hostgp::Envelope> clip;   // none: the layer's full extent
    // The layer's definition query, when it applies, as the where clause of
    // the fetch: its features are in the selection. A query that cannot be
    // evaluated leaves the selection empty, with the failure and its cause.
    std::u16string whereClause;
    HRESULT whereResult = S_OK;
    std::u16string whereError;
};

// What the run gives every layer's filter: its map (may be null), the map's
// spatial reference (may be null) and, for extent type 2, the extent of the
// selected features.
struct FilterScope {
    const hostcarto::IMap* map = nullptr;
    IHostSpatialReference* mapReference = nullptr;
    std::optional<hostgp::Envelope> selectedExtent;
};

// The layer's selection set: empty for a layer without a selection, every
// feature for a whole selection, else the selected ids that its source
// holds. A failure result when the source does not open or read.
HRESULT LayerSelection(const hostcarto::IFeatureLayer& layer, SelectionSet& out);

// The union of the envelopes of the selected features of the layers whose
// flag is set (shapes moved into reference when it is known); none when no
// such layer has a selected feature. A layer that does not read adds
// nothing.
std::optional<hostgp::Envelope> SelectedFeaturesExtent(const std::vector<hostcarto::Ref<hostcarto::ILayer>>& layers,
                                                       const std::vector<std::uint8_t>& getFlags,
                                                       IHostSpatialReference* reference);

// The features of the layer that intersect the polygon (rings in
// reference's coordinates). E_FAIL for a layer that is not a feature layer;
// the failure of the source otherwise.
HRESULT SelectByShape(const hostcarto::ILayer& layer, const hostcarto::GraphicElement& polygon,
                      IHostSpatialReference* reference, SelectionSet& out);

// The union of the features that each graphic of the map selects: 1 with
// no selection when there is no map or it holds no graphics (the stand-in
// keeps no graphics selection apart: its graphics are the selected ones),
// else 0 and the selection (possibly empty).
int SelectByGraphics(const FilterScope& scope, const hostcarto::ILayer& layer, std::optional<SelectionSet>& out);

// The filter, selection and clip extent of one layer. With
// useDefinitionQuery a feature layer's definition query limits what a
// filter fetches (extent types 0 to 2) and what the graphics select (type
// 3). A layer whose selection does not read gets an empty selection when
// selectedOnly is on, so that nothing of it goes rather than everything.
LayerFilter BuildLayerFilter(const FilterScope& scope, const hostcarto::ILayer& layer, ExtentType type,
                             bool useDefinitionQuery, bool selectedOnly);

}  // namespace handheld
