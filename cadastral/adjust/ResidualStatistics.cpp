/*
 * Gathers corrections and residuals one pair at a time into running sums and extremes; single
 * values are not kept, so the figures can be asked for at any stage between two Add calls.
 */
#include "cadastral/adjust/ResidualStatistics.h"

#include <algorithm>
#include <cmath>

namespace cadastral::adjust {

void CorrectionStatistics::Add(int32_t point, double dE, double dN) {
    ++count_;
    sumE_ += dE;
    sumN_ += dN;
    if (std::fabs(dE) > std::fabs(largestE_)) largestE_ = dE;
    if (std::fabs(dN) > std::fabs(largestN_)) largestN_ = dN;
    const double v = std::sqrt(dE * dE + dN * dN);
    // largestVector_ starts at -1, so the first point is taken even when its correction is (0, 0);
    // on a tie the earlier point stays.
    if (v > largestVector_) {
        largestVector_ = v;
        largestPoint_ = point;
    }
}

std::optional<std::pair<double, double>> CorrectionStatistics::mean() const {
    if (count_ == 0) return std::nullopt;
    return std::pair{sumE_ / count_, sumN_ / count_};
}

void ResidualStatistics::Add(double dE, double dN) {
    const double r2 = dE * dE + dN * dN;
    ++count_;
    sumR_ += std::sqrt(r2);
    sumR2_ += r2;
    minE_ = std::min(minE_, dE);
    maxE_ = std::max(maxE_, dE);
    minN_ = std::min(minN_, dN);
    maxN_ = std::max(maxN_, dN);
}

double ResidualStatistics::standardDeviation() const { return count_ ? std::sqrt(sumR2_ / count_) : 0.0; }

double ResidualStatistics::range() const {
    const double e = maxE_ - minE_, n = maxN_ - minN_;
    return std::sqrt(n * n + e * e);
}

}  // namespace cadastral::adjust
