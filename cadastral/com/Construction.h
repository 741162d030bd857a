// Placing a construction: a group of parcels entered by bearing and distance
// is traversed from a start location, its corners are joined to job points,
// fitted to them by a similarity and committed into the job as ordinary
// points and joined parcels. One construction at a time, on the current job.
#pragma once

#include <cstdint>

#include "cadastral/geometry/Geodesy.h"
#include "cadastral/store/Records.h"

namespace cadastral::construction {

// A construction corner or an extra link.
struct Link {
    // 0 not linked; 1 joined to a job point; 2 a job point held on a
    // construction line; 3 a corner held on a job line.
    int32_t kind = 0;
    int32_t jobPoint = -1;   // the job point joined
    int32_t point = -1;      // the construction corner's number
    int32_t committed = -1;  // the job point a commit gave the corner
    double x = kUnset, y = kUnset;
    int32_t picked = 0;
    double targetX = kUnset, targetY = kUnset;
    double residualEast = kUnset, residualNorth = kUnset;
    int32_t end1 = -1, end2 = -1;      // the held line's ends (kinds 2, 3)
    ParcelRecord* parcel = nullptr;    // the held line's parcel
};

// Parcel bits of a construction being placed.
inline constexpr uint32_t kComputed = 1u << 7;
inline constexpr uint32_t kPlacing = 1u << 8;

// 0; 1 no lines, a line end without record or the traverse stalled; 2 the
// parcel is already joined; 3 no construction points; 4 a centre point
// without coordinates.
int StartConstruction(ParcelRecord* parcel, Vec2 start);
// The traverse from the parcel's first corner (bearings turned by the extra
// rotation): the codes of StartConstruction, and 5 when parcels the traverse
// cannot reach were given a group of their own.
int ComputeConstructionCoordinates(ParcelRecord* parcel, Vec2 start, double extraRotation);
// Moves the construction onto the job's texts that carry its parcels' labels
// at its corners, by their similarity, when two or more do and the result
// stays near the job; otherwise nothing moves.
void FitConstructionToAnnotation();
void EndConstruction();
// The links in list order (null past the end).
Link* LinkAt(int32_t place);
int32_t LinkCount();
Link* FindConstructionPoint(int32_t number);
Link* FindLinkByJobPoint(int32_t number);
// total: links with job point and corner >= 0; joined: both >= 1.
void CountConstructionLinks(int32_t& total, int32_t& joined);
// The corner nearest the location strictly within the tolerance; -1 none.
int32_t NearestConstructionPoint(Vec2 at, double tolerance);
// -1 nothing within reach; 1 picked; 2 joined; 3 the corner's join removed.
int PickConstructionPoint(Vec2 at, double tolerance, int32_t& number);
// -1 nothing within reach; -2 join refused; 1 picked; 2 joined; 3 removed.
int PickJobPoint(Vec2 at, double tolerance, int32_t& number);
// The link's place; -1 the job point is joined; -2 the corner is joined;
// -3 the corner has no link.
int JoinToJobPoint(int32_t jobPoint, int32_t point);
void UnlinkConstructionPoint(Link* link);
// Least-squares four-parameter similarity from corners onto job points
// (mode 1 all links, mode 2 joined corners only): 0, or 1 with the identity.
int FitSimilarity(int mode, PlaneTransform& t);
// The inverse; false (t unchanged) for a singular transformation.
bool InvertTransform(const PlaneTransform& t, PlaneTransform& inverse);
// 0 fitted (rotation grown, scale and t given); 1 nothing to fit.
int FitConstruction(double tolerance, double& rotation, double& scale, PlaneTransform& t);
// 0; 2 a corner would fall outside the job's domain (nothing changed); a
// code of FitSimilarity.
int CommitConstruction();
void ShiftConstruction(double dx, double dy);
// Mode 0 holds corner number on the job line near the location, mode 1 the
// job point number on the construction line near it; then fits: 0 with the
// held position; -1 the job point is linked or the link went; -2 no line
// within the tolerance; -3 the corner has no link.
int AddLineLink(int mode, int32_t number, Vec2 at, double tolerance, Vec2& held);
// Joins free corners to the job points and job lines near them, and holds
// job points that lie on construction lines.
void AutoLinkConstruction();
// The pending corner onto a job line: 0 linked; 1 failed; 2 no corner picked.
int LinkPickedPointToJobLine(Vec2 at, double tolerance);
// The pending job point onto a construction line: 0 linked; 1 failed.
int LinkPickedJobPointToConstructionLine(Vec2 at, double tolerance);
// 0 with the corner's construction position; 1 no such corner.
int GetConstructionPointCoords(int32_t number, double& x, double& y);
// 0 with size and centroid; 1 a line end has no link.
int ParcelCentroid(const ParcelRecord* parcel, double& size, Vec2& centroid);
// 0 and p moved onto the segment a-b; 1 p unchanged.
int SnapPointToSegment(Vec2 a, Vec2 b, Vec2& p, double tolerance);

}  // namespace cadastral::construction
