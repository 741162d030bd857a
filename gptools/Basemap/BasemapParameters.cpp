/*
 * Builds the tool's seven parameters from one table of rows and registers them with the tool. A
 * row's position is the key to everything: the constructor reads names and types by it, and Define
 * adds the parameters in the same order and resolves dependencies through it. Moving a row
 * therefore means changing the constructor, the array in Define and the dependency positions
 * together.
 */
#include "gptools/Basemap/BasemapParameters.h"

#include "gptools/Basemap/GpCancelTracker.h"
#include "platform/host/carto/FeatureClassDomain.h"

namespace vantorq {

using gputils::LoadMessage;

// The order column differs from the position. The layers row, for example, sits at position 5, has
// dialog order 6 and depends on positions 0 and 2, the document and the frame.
const BasemapParameterRow kBasemapParameters[kBasemapParameterCount] = {
    {207, 206, hostgp::kRequired, hostgp::kInput, 0, 0, {-1, -1}},
    {210, 211, hostgp::kRequired, hostgp::kInput, 1, 0, {-1, -1}},
    {208, 209, hostgp::kOptional, hostgp::kInput, 3, 0, {0, -1}},
    {214, 215, hostgp::kOptional, hostgp::kInput, 4, 231, {0, 2}},
    {216, 217, hostgp::kOptional, hostgp::kInput, 5, 231, {-1, -1}},
    {228, 229, hostgp::kOptional, hostgp::kInput, 6, 205, {0, 2}},
    {313, 314, hostgp::kDerived, hostgp::kOutput, -1, 0, {-1, -1}},
};

namespace {

gputils::str_t Name(int position) { return LoadMessage(kBasemapParameters[position].name); }
gputils::str_t Display(int position) { return LoadMessage(kBasemapParameters[position].displayName); }
int Type(int position) { return kBasemapParameters[position].type; }
int Direction(int position) { return kBasemapParameters[position].direction; }

}  // namespace

// Only folder, boundary and output take their direction from the rows; the other four are built
// without one, so a change of their direction column does nothing here.
BasemapParameters::BasemapParameters()
    : document(Name(0), Display(0), Type(0)),
      folder(Name(1), Display(1), Type(1), Direction(1)),
      frame(Name(2), Display(2), Type(2)),
      extent(Name(3), Display(3), Type(3)),
      boundary(Name(4), Display(4), Type(4), Direction(4)),
      layers(Name(5), Display(5), Type(5)),
      output(Name(6), Display(6), Type(6), Direction(6)) {}

void BasemapParameters::Define(gputils::GpFunctionBase& tool) {
    // Must list the members in row order, because the loops below pair each entry with the row of
    // the same index.
    gputils::GpParameterDef* all[] = {&document, &folder, &frame, &extent, &boundary, &layers, &output};
    for (int i = 0; i < kBasemapParameterCount; ++i) {
        tool.AddParameter(*all[i]);
        all[i]->SetOrderNumber(kBasemapParameters[i].order);
    }
    for (int i = 0; i < kBasemapParameterCount; ++i) {
        const BasemapParameterRow& row = kBasemapParameters[i];
        if (row.category != 0) all[i]->SetCategory(LoadMessage(row.category));
        for (int on : row.dependsOn)
            if (on >= 0) all[i]->AddDependency(all[on]->Name());
    }
    // Run reads this setting back: false here makes it set EXTRACT_INVISIBLE_LAYERS to TRUE.
    layers.SetVisibleOnly(false);
    // 254 has neither a text nor a host code: the layer list then reports
    // the domain's own text for each layer it refuses.
    layers.SetFailureMessage(LoadMessage(254), GetHostMessageCode(254));
    boundary.dataType = hostgp::Make<hostgp::BoundaryType>();
    hostgp::Ref<hostcarto::FeatureClassDomain> polygons = hostgp::Make<hostcarto::FeatureClassDomain>();
    polygons->SetFeatureType(1);
    polygons->SetShapeType(4);
    boundary.domain = polygons;
    boundary.defaultPrototype = hostgp::Make<hostgp::FeatureDataValue>();
}

}  // namespace vantorq
