// The linearised observation equations of one parcel line, at the current
// coordinates of its ends: a bearing in seconds of arc, a distance in
// tenths of the length unit (so that the corrections come out in tenths).
#pragma once

#include <cstdint>

#include "cadastral/adjust/NormalEquations.h"

namespace cadastral::adjust {

// Seconds of arc per radian.
inline constexpr double kSecondsPerRadian = 206264.806247096;

// The ends of a line at their current coordinates; a fixed end (an active
// control point) gets no coefficients.
struct LineEnds {
    int32_t from = 0, to = 0;
    double eFrom = 0, nFrom = 0, eTo = 0, nTo = 0;
    bool fixedFrom = false, fixedTo = false;
};

struct Linearised {
    ObservationEquation eq;
    double length = 0;      // current length d
    double misclosure = 0;  // computed minus observed: seconds (bearing), length unit (distance)
};

// A bearing observed as `observed` (radians: the plan bearing, turned by the
// parcel's rotation unless the plan is true-mid) with standard deviation
// sigma (seconds): k = 20626.4806247096 / d^2, from E -k dN, from N +k dE,
// to E +k dN, to N -k dE, orientation -1, l = -v", w = 1 / sigma^2. 0, or 1
// when the ends are closer than 0.005 (nothing is formed).
int LinearBearing(const LineEnds& line, double observed, double sigmaSeconds, Linearised& out);

// A distance whose plan value `planDistance` reduces to `reduced` on the
// grid, with standard deviation sd + planDistance * ppm * 1e-6: direction
// cosines (0.7, 0.7 when d < 0.05), from -cosines, to +cosines, l = -10 v,
// w = 1 / (10 (sd + D ppm 1e-6))^2. 0, or 1 when the ends are closer than
// 0.001 (nothing is formed).
int LinearDistance(const LineEnds& line, double planDistance, double reduced, double sd, double ppm,
                   Linearised& out);

}  // namespace cadastral::adjust
