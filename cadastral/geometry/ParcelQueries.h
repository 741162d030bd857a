// Operations on a job's parcel, plan and line records shared by the file
// formats, the editing code and the adjustment: copies and removal, lot
// numbers, point uses and line points, unused points, the point-in-parcel
// test and the feet-and-inches reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cadastral/geometry/Geodesy.h"
#include "cadastral/store/Records.h"

namespace cadastral {

struct CadastralJob;

// ---- Records -----------------------------------------------------------------
// Texts, lines and attributes copied; no plan, next, closures or figure.
ParcelRecord* CopyParcel(const ParcelRecord* parcel);
PlanRecord* CopyPlan(const PlanRecord* plan);
// 0 unlinked and freed; 1 not in the job's list.
int RemoveParcel(CadastralJob* job, ParcelRecord* parcel);
// 0 unlinked and freed; 1 in use or not in the list.
int RemovePlan(CadastralJob* job, PlanRecord* plan);
// The plan of that name (any case) in the current job, or a new one appended.
PlanRecord* FindOrCreatePlan(const char16_t* name);
void RemoveRadialLines(ParcelRecord* parcel);
void RemoveLinePoints(ParcelRecord* parcel);

// ---- Lot names -----------------------------------------------------------------
// Room of a lot text that the two below may grow.
inline constexpr std::size_t kLotRoom = 64;
int IncrementLotNumber(char16_t* lot, std::size_t room = kLotRoom);
int MakeUniqueLot(char16_t* lot, const char16_t* planName, std::size_t room = kLotRoom);

// ---- Points and lines ------------------------------------------------------------
bool IsLinePointLine(const LineRecord* line);
int ParcelUsesPoint(const ParcelRecord* parcel, int32_t number);
int ParcelHasCurveAboutPoint(const ParcelRecord* parcel, int32_t number);
// 0 when a line outside categories 1..4 starts, ends or rests at the point.
int ParcelHasOrdinaryLineAtPoint(int32_t number, const ParcelRecord* parcel);
// 0 when a joined parcel of the current job has an ordinary line there.
int JoinedParcelsUsePoint(int32_t number);
int RemovePointFromParcel(ParcelRecord* parcel, int32_t number);
int RemovePointFromParcelAll(CadastralJob* job, ParcelRecord* parcel, int32_t number);
int RemovePointFromAllParcels(CadastralJob* job, int32_t number);
void MarkParcelPoints(CadastralJob* job, const ParcelRecord* parcel, int mode);
int32_t HighestParcelPointNumber(CadastralJob* job);
// Removes the points that no joined parcel, string or control point uses.
void DeleteUnusedPoints(CadastralJob* job);
ParcelRecord* FindJoinedParcelWithLine(CadastralJob* job, int32_t a, int32_t b);
int AddLinePoint(ParcelRecord* parcel, int32_t a, int32_t b, int32_t p);
LineRecord* FindLinePointRecord(CadastralJob* job, int32_t p, ParcelRecord** parcel);

struct LineStatistics {
    int32_t other = 0, connections = 0, radials = 0, linePoints = 0;
    double shortest = kUnset;
    int32_t shortestFrom = 0, shortestTo = 0;
    double longest = 0.0;
    int32_t longestFrom = 0, longestTo = 0;
};
int ParcelLineStatistics(CadastralJob* job, LineStatistics& out);

// ---- Queries -----------------------------------------------------------------------
int PointInParcel(CadastralJob* job, const ParcelRecord* parcel, Vec2 location);
// The number of points of the current job; lower and upper of x, y, z.
int32_t JobBoundingBox(double lower[3], double upper[3]);
void DeleteUnjoinedDuplicates(CadastralJob* job);
// Removes the parcels that are not joined (through the owning packet, or
// directly without one), then the control points tied to a parcel by name
// that a merge marked for removal.
void DeleteUnjoinedParcels(CadastralJob* job);
bool ParcelIntersectsRectangle(CadastralJob* job, const ParcelRecord* parcel, Vec2 lowerLeft, Vec2 upperRight);
// The parcel (joined ones unless all) with the line nearest the location
// below the tolerance, and that line; null when none.
ParcelRecord* NearestParcelLine(CadastralJob* job, Vec2 location, double tolerance, LineRecord** line, bool all);
// The containing parcel whose centroid is nearest, else the first whose
// centroid is within the tolerance; null when none.
ParcelRecord* ParcelAtLocation(CadastralJob* job, Vec2 location, double tolerance, bool all);
// 1 read into value; -1 unreadable (value unchanged).
int FeetInchesToFeet(double& value, const char16_t* text, std::size_t length);
int CheckParcelLines(const ParcelRecord* parcel, int32_t& lineIndex);

}  // namespace cadastral
