// The figures of an adjustment's statistical summary: the corrections
// applied to the free points and the residuals of the parcel listing.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace cadastral::adjust {

// Corrections of the free points, in the job's length unit.
class CorrectionStatistics {
public:
    void Add(int32_t point, double dE, double dN);
    int32_t count() const { return count_; }
    // The easting and the northing correction of largest magnitude, each
    // with its sign and each on its own (0 without free points).
    double largestE() const { return largestE_; }
    double largestN() const { return largestN_; }
    // The point with the largest correction vector; 0 without free points.
    int32_t largestPoint() const { return largestPoint_; }
    // The mean corrections; none without free points.
    std::optional<std::pair<double, double>> mean() const;

private:
    int32_t count_ = 0;
    double sumE_ = 0, sumN_ = 0;
    double largestE_ = 0, largestN_ = 0;
    double largestVector_ = -1;
    int32_t largestPoint_ = 0;
};

// Residuals (adjusted minus fitted position) of the listed adjustment
// points; each listed residual counts once.
class ResidualStatistics {
public:
    void Add(double dE, double dN);
    int32_t count() const { return count_; }
    // Mean of r, standard deviation sqrt(sum r^2 / count); 0 without
    // residuals.
    double mean() const { return count_ ? sumR_ / count_ : 0.0; }
    double standardDeviation() const;
    // Diagonal of the box of the residuals, the box taking in (0, 0).
    double range() const;

private:
    int32_t count_ = 0;
    double sumR_ = 0, sumR2_ = 0;
    double minE_ = 0, maxE_ = 0, minN_ = 0, maxN_ = 0;
};

}  // namespace cadastral::adjust
