// A parcel's figure from its lines alone: turning sense, bearings and
// internal angles, the plan figure with its closures (compass rule), the
// area with curve segments, the centroid and the shape errors of a fit.
#pragma once

#include <cstdint>

#include "cadastral/geometry/Geodesy.h"
#include "cadastral/store/Records.h"

namespace cadastral {

struct CadastralJob;

// A closure of a parcel figure; the first of a parcel's list is its closure.
struct MiscloseRecord {
    int32_t from = kNone, to = kNone;
    int32_t lineIndex = 0;
    double bearing = kUnset;
    double distance = kUnset;
    double perimeter = kUnset;
    double spare = kUnset;
    double ratio = kUnset;  // filled by its readers
    MiscloseRecord* next = nullptr;
};
void FreeMiscloseRecords(MiscloseRecord*& list);

// 1 clockwise (also without lines), 0 counter-clockwise.
int ParcelOrientation(const ParcelRecord* parcel);
// Internal angles from the bearings: 0, or 1 when a line neither chains nor
// meets an earlier line, or without lines.
int AnglesFromBearings(ParcelRecord* parcel);
// Bearings from the internal angles, the angular misclose spread over the
// first loop: 0, or 1 when a loop line does not chain or a branch line has
// no reference bearing.
int BearingsFromAngles(ParcelRecord* parcel);
double ReferenceBearing(const ParcelRecord* parcel, const LineRecord* line);
const LineRecord* EarlierLineAtPoint(const ParcelRecord* parcel, const LineRecord* line);
int AngularMisclosePerAngle(const ParcelRecord* parcel, double& value);

// The plan figure (the parcel's point copies) traversed from start, and the
// closure records: 0, or 1 on failure (the figure as far as it got).
int ComputePlanFigure(CadastralJob* job, ParcelRecord* parcel, Vec2 start);
int ComputePlanFigureAtFirstCorner(ParcelRecord* parcel);
// A distance between two grid positions reduced to the grid (line scale
// factor on a projection, mean control height).
double ReducedLineDistance(Vec2 a, Vec2 b, double distance);
// Square metres; 0.0 without figure or closing line; unset on failure.
double ParcelArea(const ParcelRecord* parcel);
// On the job's coordinates; 0, or 1 when a corner is not in the job.
int ComputeParcelCentroid(CadastralJob* job, const ParcelRecord* parcel, Vec2& centroid);
// Standard errors of the fitted figure against the current job: 0, or 1
// without figure or when the fit fails. A value that is not finite (a fit on
// one point) is given as unset.
int FigureShapeErrors(ParcelRecord* parcel, double& east, double& north);
// The distance between the current job's coordinates of a joined parcel's
// line ends less the line's reduced distance: 0 with the value; 1 parcel not
// joined; 2 a line point; 3 from point without coordinates; 4 to point
// without coordinates; 5 ends less than 0.001 apart.
int LineComputedMinusObserved(const ParcelRecord* parcel, const LineRecord* line, double& value);

}  // namespace cadastral
