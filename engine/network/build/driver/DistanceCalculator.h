// The build's distance calculator: edge lengths in miles, made once per
// build from the coordinate system of the source data set (its projection
// file). Process-wide, like the rest of one build's state.
#pragma once

#include "engine/coordsys/systems/Transform.h"
#include "platform/win32/types.h"

namespace netbuild {

// Releases the previous calculator and makes one from the projection file
// of the data set at `sourcePath`. False, with message 77 (no projection
// file) or 78 (it cannot be used) in the build log, when that fails.
bool SetUpDistanceCalculator(const WCHAR* sourcePath);

// The distance in miles between two points of the data set's coordinates.
bool MeasureDistance(const CDoublePoint& a, const CDoublePoint& b, double& out);
// The same for stored coordinates: real = scale x stored + origin.
bool MeasureScaledSegment(double x1, double y1, double x2, double y2, double scale, double originX, double originY,
                          double& out);
// The length of a vertex list (0 for fewer than two vertices); false when
// a distance fails.
bool MeasureVertexList(const double* x, const double* y, int count, double& out);

}  // namespace netbuild
