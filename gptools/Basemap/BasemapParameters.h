// The parameters of "Create Mobile Basemap" as rows, and the parameter set
// the tool builds from them.
#pragma once

#include "gptools/GpUtils/GpFunctionBase.h"
#include "gptools/GpUtils/GpKinds.h"

namespace vantorq {

// One parameter: the message numbers of its name and display name, its
// type (hostgp::kRequired, kOptional, kDerived) and direction (kInput,
// kOutput), its dialog order (-1: none), the message number of its category
// (0: none) and the positions of the parameters it depends on (-1: none).
struct BasemapParameterRow {
    int name;
    int displayName;
    int type;
    int direction;
    int order;
    int category;
    int dependsOn[2];
};

// The rows by position: document, folder, frame, extent, boundary, layers,
// output.
inline constexpr int kBasemapParameterCount = 7;
extern const BasemapParameterRow kBasemapParameters[kBasemapParameterCount];

// The parameter set of the tool, named and typed by the rows.
class BasemapParameters {
public:
    BasemapParameters();

    gputils::GpMapDocument document;
    gputils::GpFolder folder;
    gputils::GpMapDataframe frame;
    gputils::GpExtent extent;
    gputils::GpCustomParameterDef boundary;
    gputils::GpLayerList layers;
    gputils::GpFolder output;

protected:
    // Adds the parameters to the tool in their positions with their orders,
    // categories and dependencies, and sets up the layer list and the
    // boundary (polygon feature data).
    void Define(gputils::GpFunctionBase& tool);
};

}  // namespace vantorq
