// What the engine asks of the current job's projected coordinate system:
// names, ellipsoid, false easting, and single-point conversions. A job
// without one is on an arbitrary plane grid.
#pragma once

#include <cstddef>

namespace cadastral {

int JobHasProjection();
int JobIsArbitraryGrid();
// The datum and zone parts of the system's name (engine-wide buffers of 200
// characters, overwritten by the next call of the same operation).
const char16_t* GetJobDatumName();
const char16_t* GetJobZoneName();
// "None" or the whole name into buffer (room characters).
char16_t* GetJobProjectionName(char16_t* buffer, std::size_t room);
// e, e'^2, c = a / sqrt(1 - e^2), e^2; 0, or 1 without a projected system.
int GetJobEllipsoid(double& e, double& e2prime, double& c, double& e2);
int GetJobFalseEasting(double& falseEasting);
// 0 only for a projected system whose projection is not "Transverse_Mercator".
int JobIsTransverseMercator();
// Radians and metres; 0, or 1 without a projected system or when the host's
// projection fails (outputs untouched).
int GridToGeographic(double easting, double northing, double& latitude, double& longitude);
int GeographicToGrid(double latitude, double longitude, double& easting, double& northing);

}  // namespace cadastral
