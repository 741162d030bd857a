/*
 * Linearises one bearing or one distance of a parcel line into an observation equation with its
 * misclosure and weight. Both functions start from the zeroed equation that Ends makes and fill
 * coefficients just for ends that are not fixed; the columns stay 0 until NumberUnknowns sets
 * them.
 */
#include "cadastral/adjust/Observations.h"

#include <cmath>
#include <numbers>

namespace cadastral::adjust {

namespace {

// fmod keeps the sign of its argument, so a negative remainder is moved up one turn.
double Normalised(double a) {
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    a = std::fmod(a, kTwoPi);
    return a < 0 ? a + kTwoPi : a;
}

ObservationEquation Ends(const LineEnds& line) {
    ObservationEquation eq;
    eq.fromPoint = line.from;
    eq.toPoint = line.to;
    return eq;
}

}  // namespace

int LinearBearing(const LineEnds& line, double observed, double sigmaSeconds, Linearised& out) {
    const double dE = line.eTo - line.eFrom, dN = line.nTo - line.nFrom;
    const double d2 = dE * dE + dN * dN, d = std::sqrt(d2);
    if (d < 0.005) return 1;
    const double computed = Normalised(std::atan2(dE, dN));
    double v = computed - Normalised(observed);
    // Takes the short way round north: computed 1 degree and observed 359 give -358, which becomes
    // 2.
    if (v > std::numbers::pi) v -= 2.0 * std::numbers::pi;
    if (v < -std::numbers::pi) v += 2.0 * std::numbers::pi;
    const double seconds = v * kSecondsPerRadian;
    const double k = 20626.4806247096 / d2;
    out.eq = Ends(line);
    if (!line.fixedFrom) {
        out.eq.coefficient[kFromE] = static_cast<float>(-k * dN);
        out.eq.coefficient[kFromN] = static_cast<float>(k * dE);
    }
    out.eq.coefficient[kOrientation] = -1.0f;
    if (!line.fixedTo) {
        out.eq.coefficient[kToE] = static_cast<float>(k * dN);
        out.eq.coefficient[kToN] = static_cast<float>(-k * dE);
    }
    out.eq.l = static_cast<float>(-seconds);
    out.eq.w = static_cast<float>(1.0 / (sigmaSeconds * sigmaSeconds));
    out.length = d;
    out.misclosure = seconds;
    return 0;
}

int LinearDistance(const LineEnds& line, double planDistance, double reduced, double sd, double ppm,
                   Linearised& out) {
    const double dE = line.eTo - line.eFrom, dN = line.nTo - line.nFrom;
    const double d = std::sqrt(dE * dE + dN * dN);
    if (d < 0.001) return 1;
    const double v = d - reduced;
    const double cE = d < 0.05 ? 0.7 : dE / d, cN = d < 0.05 ? 0.7 : dN / d;
    out.eq = Ends(line);
    if (!line.fixedFrom) {
        out.eq.coefficient[kFromE] = static_cast<float>(-cE);
        out.eq.coefficient[kFromN] = static_cast<float>(-cN);
    }
    if (!line.fixedTo) {
        out.eq.coefficient[kToE] = static_cast<float>(cE);
        out.eq.coefficient[kToN] = static_cast<float>(cN);
    }
    // The factor 10 brings sigma to tenths, like l. With sd 0.02, distance 100 and ppm 50, sigma
    // is 0.25 and the weight 16.
    const double sigma = 10.0 * (sd + planDistance * ppm * 1e-6);
    out.eq.l = static_cast<float>(-10.0 * v);
    out.eq.w = static_cast<float>(1.0 / (sigma * sigma));
    out.length = d;
    out.misclosure = v;
    return 0;
}

}  // namespace cadastral::adjust
