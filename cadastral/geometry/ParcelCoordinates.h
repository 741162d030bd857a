// Coordinates from parcel dimensions: propagation over the job's parcels,
// curve centres and radial lines, missing closing dimensions, arcs turned
// into chords, distance units, and the merge of close points.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cadastral/geometry/Geodesy.h"
#include "cadastral/store/Records.h"

namespace cadastral {

struct CadastralJob;

// An existing point takes the location and its mark; a missing one is made
// (unset height). 0, or 1 when it cannot be stored.
int SetJobPoint(CadastralJob* job, int32_t number, Vec2 at);
// The centre of an arc from a to b of signed radius (positive: the centre
// lies right of a->b): 0, or 1 when the chord is zero or longer than the
// diameter.
int CurveCentre(Vec2 a, Vec2 b, double radius, Vec2& centre);
// 0; 1 when no parcel has lines or the first point cannot be stored; 3 when
// a later point cannot be stored.
int PropagateCoordinates(CadastralJob* job);
int AddRadialLines(CadastralJob* job, ParcelRecord* parcel);
int AddRadialLinesLocal(ParcelRecord* parcel);
void MarkCentrePoints(CadastralJob* job);
// Fills at most two missing bearings or distances of the figure's lines:
// 0 solved, 1 not solvable.
int SolveMissingDimensions(CadastralJob* job, ParcelRecord* parcel);
int CompleteParcel(CadastralJob* job, ParcelRecord* parcel);
// The arc length and radius of the line become its chord and chord bearing
// from the tangent bearing at its start (unset: found from the previous arc
// or the lines that end there): 0, or 1.
int ArcToChord(double tangent, LineRecord* line, const LineRecord* previous);
// Multiplies the plain lines' distances and radii into the unit letter.
void RescaleParcelDistances(ParcelRecord* parcel, char16_t letter);
// Merges the points strictly inside the box that lie within the tolerance of
// the first into it and moves it to the mean of the merged ones: 0, or the
// merge's failure code with its message.
int MeanClosePoints(CadastralJob* job, Vec2 lowerLeft, Vec2 upperRight, double tolerance, char16_t* message,
                    std::size_t room);
// Brings the curve centres strictly inside the box together: runs of four
// or more arcs about them that share ends get the circle fitted through
// their ends (radius and one centre); fewer arcs share the mean of their
// centres. The radial lines of the parcels concerned are renewed. 0.
int MeanCurveCentres(CadastralJob* job, Vec2 lowerLeft, Vec2 upperRight);
// The algebraic (Kasa) circle through three or more points: 0, or 1 when
// they are collinear or coincide.
int FitCircle(const Vec2* points, std::size_t count, Vec2& centre, double& radius);

}  // namespace cadastral
