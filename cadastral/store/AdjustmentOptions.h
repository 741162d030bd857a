// The adjustment's tolerances and switches: one record per job, made with
// the job and changed by the packet and the job readers.
#pragma once

#include <cstdint>

namespace cadastral {

struct AdjustmentOptions {
    char16_t ListingPath[512] = {};
    char16_t ListingTempPath[512] = {};
    int32_t ForceStraightLines = 0;
    int32_t ForceLinePoints = 0;
    int32_t UseDependentData = 0;
    int32_t IncludeHistorical = 1;
    int32_t HoldBoundary = 0;
    double Linept_Tol = 0.2;
    int32_t ListingLevel = 1;
    double Ang_Test = 6000.0;
    double Dist_Test = 0.1;
    double StraightLinePointTol = 0.1;
    double Closept_Tol = 0.2;
    double Force_Linept_Tol = 0.1;
    double Straight_Line_Tol = 0.1;
    double StraightLineAngle = 20.0;
    double ControlTransform[6] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0};
    int32_t DistanceUnits = 9001;
    int32_t DirectionFormat = 1;
    int32_t AreaUnits = 1;
    int32_t LinesPerPage = 57;
};

}  // namespace cadastral
