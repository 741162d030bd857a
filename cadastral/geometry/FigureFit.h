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

}  // namespace cadastral
