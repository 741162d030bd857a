// Reductions between the ellipsoid and the current job's projected grid, on
// top of an inverse geodesic; and the plane vector primitives. Positions are
// (east, north) metres, bearings radians clockwise from north.
#pragma once

#include <cstdint>

namespace cadastral {

struct CadastralJob;
struct ParcelRecord;
struct LineRecord;

struct Vec2 {
    double x = 0.0, y = 0.0;
};

inline constexpr double kQuarterTurn = 1.5707963267949;

// ---- Ellipsoid reductions (current job) ----------------------------------
// 0 and distance s with the azimuths at both ends; 1 on an arbitrary grid.
int GeodesicInverse(double lat1, double lon1, double lat2, double lon2, double& s, double& az12, double& az21);
double MeanRadius(double latitude);
double HeightScaleFactor(Vec2 p, double h);
double LineScaleFactor(Vec2 a, Vec2 b);
double PointScaleFactor(Vec2 p);
double GroundDistanceFromGrid(Vec2 p, double z, double d);
void AzimuthDifferences(Vec2 a, Vec2 b, double& forward, double& reverse);
double AzimuthToGridBearing(Vec2 a, Vec2 b, double t);
double ArcToChordCorrection(double x1, double y1, double x2, double y2);

// ---- Plane primitives ----------------------------------------------------
int BearingDistance(Vec2 a, Vec2 b, Vec2& u, double& d);
double PlaneDistance(Vec2 a, Vec2 b);
Vec2 RotateUnit(Vec2 v, double theta);
Vec2 TurnRight(Vec2 v);
double DotProduct(Vec2 a, Vec2 b);
double CrossProduct(Vec2 a, Vec2 b);
double GuardedAtan2(double y, double x);
Vec2 PointAlong(Vec2 p, Vec2 u, double t);
// (a, b, c, d, e, f): (a x + b y + c, d x + e y + f).
struct PlaneTransform {
    double t[6] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0};
};
Vec2 ApplyTransform(Vec2 p, const PlaneTransform& m);
// 0 and the least-squares similarity carrying sources onto targets; 1 and six
// zeros for fewer than two pairs; 1 and the identity when the sources
// coincide.
int FitSimilarityToPairs(const Vec2* sources, const Vec2* targets, int n, PlaneTransform& m);
int IntersectLines(Vec2 p, Vec2 u, Vec2 q, Vec2 v, Vec2& x);
int LineCircleIntersection(Vec2 p, Vec2 u, Vec2 c, double r, Vec2 reference, Vec2& x);
int SegmentsIntersect(Vec2 a, Vec2 b, Vec2 c, Vec2 d);
int ArcSegmentCrossings(Vec2 a, Vec2 b, Vec2 c, Vec2 p, Vec2 q);
int ArcRayCrossings(Vec2 a, Vec2 b, Vec2 c, Vec2 p, Vec2 w);
int LineCrossesSegment(Vec2 p, Vec2 w, Vec2 a, Vec2 b, Vec2& x);

// ---- Job store geometry ------------------------------------------------------
int ParcelExtent(CadastralJob* job, const ParcelRecord* parcel, Vec2& lowerLeft, Vec2& upperRight);
int LineExtent(CadastralJob* job, const LineRecord* line, Vec2& lowerLeft, Vec2& upperRight);
int LineTouchesRectangle(CadastralJob* job, const LineRecord* line, Vec2 lowerLeft, Vec2 upperRight);
double DistanceToLine(CadastralJob* job, const LineRecord* line, Vec2 location, double tolerance);
double DistanceToLine(const LineRecord* line, Vec2 location, double tolerance);

}  // namespace cadastral
