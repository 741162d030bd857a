// Fitting a parcel's plan figure (its point copies, in the parcel's own
// frame) onto the job's points by a four-parameter similarity.
#pragma once

#include <cstdint>

#include "cadastral/geometry/Geodesy.h"
#include "cadastral/store/Records.h"

namespace cadastral {

struct CadastralJob;

namespace figureflag {
// A figure point that takes part in the fit (cleared while it is rejected).
inline constexpr uint32_t kFitPoint = 1u << 0;
}  // namespace figureflag

// The least-squares similarity carrying the flagged figure points that the
// job holds onto the job's points: 0, or 1 with the identity for fewer than
// two such points or when their figure positions coincide.
int FitFigureSimilarity(CadastralJob* job, PointRecord* figure, PlaneTransform& m);

// The fit with rejection of one bad point per pass: 0 with the fit and the
// root mean square residual of the kept points; 1 (residual 0) for fewer than
// two fit points or a failed fit. Figure points the job lacks lose the flag.
int FitFigureToJob(CadastralJob* job, PointRecord* figure, PlaneTransform& m, double& residual);

// The parcel's plan figure computed on the current job from its first point
// and fitted onto the main job: 0, or 1 (no point, no figure, no fit).
int FitPlanFigure(ParcelRecord* parcel, PlaneTransform& m, double& residual);

// The largest misfit of every joined parcel's figure at each of its corners,
// kept as the point's error vector (maximum shifts east and north; unset
// where no figure reaches). 0.
int ComputeErrorVectors(CadastralJob* job);

// Adds a connection line a-b (bearing and distance on the job's grid) to
// every joined parcel that touches a or b but has no line between them, in
// the parcel's own frame: the count of parcels that got the line.
int AddConnectionLineToParcels(CadastralJob* job, int32_t a, int32_t b, double bearing, double distance);
// The same with the bearing and distance from a to b; -1 when a is missing.
int ConnectJobPoints(CadastralJob* job, int32_t a, int32_t b);

}  // namespace cadastral
