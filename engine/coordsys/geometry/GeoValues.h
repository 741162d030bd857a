// Comparisons, range tests and range folding of geographic values.
//
// Points are {x, y}; on the geographic side x is the longitude and y the
// latitude in degrees. Rectangles are CDoubleRect {left, top, right, bottom},
// empty when left > right or top < bottom.
#pragma once

#include "engine/core/geometry/Rectangles.h"
#include "platform/win32/types.h"

// 1 when a - b > 9e-11, -1 when a - b < -9e-11, else 0.
int CompareWithTolerance(double a, double b);
// Both coordinates exactly equal.
bool PointsEqual(const CDoublePoint& a, const CDoublePoint& b);

// Bounds included. A NaN is neither valid nor invalid.
bool IsValidLongitude(double x);
bool IsValidLatitude(double y);
bool IsInvalidLongitude(double x);
bool IsInvalidLatitude(double y);
bool IsValidGeographicPoint(const CDoublePoint& p);
// True for n = 0.
bool AreValidGeographicPoints(const CDoublePoint* points, LONG n);
// True when empty, or inside -180..180 x -90..90.
bool IsValidGeographicRect(const CDoubleRect& r);

// One turn: x below -180 gets +360, x above 180 gets -360.
void WrapLongitude(CDoublePoint& p);
// Any longitude into -180..180 (540 -> 180, -540 -> -180, 190 -> -170).
void NormalizeLongitude(double& x);
// A latitude beyond a pole is mirrored over it and the longitude turned by
// 180 degrees (one wrap): (10, 100) -> (-170, 80).
void FoldLatitude(CDoublePoint& p);
// y into -180..180 as NormalizeLongitude does, then FoldLatitude.
void NormalizeGeographicPoint(CDoublePoint& p);
// Left and right wrapped (one turn) / normalised; a range that ends up
// reversed, or collapsed although it was not a single longitude, becomes
// -180..180. Top and bottom are kept; an empty rectangle is left alone.
void WrapLongitudeRange(CDoubleRect& r);
void NormalizeLongitudeRange(CDoubleRect& r);
// The points' bounding rectangle spans less than 100 in x and 90 in y (true
// for n = 0).
bool IsSmallGeographicExtent(const CDoublePoint* points, LONG n);
