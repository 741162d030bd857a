// A loaded shapefile written through the engine's own table writer
// (CKviWriter): points and polylines, integers, doubles and texts. Polygon
// and multipoint layers, and date fields, are refused.
#pragma once

#include <string>
#include <vector>

#include "extractor/kvowriter/ShapefileLoader.h"

namespace enginetable {

struct Result {
    int blocks = 0;
    double originX = 0, originY = 0, resolution = 1;
    std::vector<std::string> warnings;
};

// Writes <outBase>.kvo, and <outBase>.kvi when the layer has shapes; the
// source's .prj goes beside as <outBase>.prj. Throws shptable::Error naming
// the layer and cause; on failure nothing new is left under those names. The
// files go in one after the other: an older set is kept only when the table
// is written into a stage (cli::WriteTableSet).
Result Write(const shptable::Source& source, const std::string& outBase, int blockRows);

// The grid of a layer: origin at the shapes' minimum, 2^30 steps over the
// longer side.
void GridOf(const shptable::Source& source, double& originX, double& originY, double& resolution);

}  // namespace enginetable
