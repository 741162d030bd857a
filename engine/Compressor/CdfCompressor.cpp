#include "engine/Compressor/CdfCompressor.h"

#include <cmath>
#include <limits>
#include <new>

namespace kvodb_utils {

CTypeAccessor<int>* CreateIntAccessor(int* values, int count) {
    auto* a = new (std::nothrow) CGenTypeAccessor<int>();
    if (a) a->Init(values, count);
    return a;
}

CTypeAccessor<std::int64_t>* CreateInt64Accessor(std::int64_t* values, int count) {
    auto* a = new (std::nothrow) CGenTypeAccessor<std::int64_t>();
    if (a) a->Init(values, count);
    return a;
}

namespace {

// r = floor((v - o) * s + 0.5) in extended precision, then moved to the
// neighbour whose reconstruction o + r / s lies nearer to v (ties: lower).
// Results outside the integer range saturate.
//
// The common case is decided in double: with |v| * s and |o| * s below 2^35
// every rounding error of the double computation (and of the
// reconstructions the full computation compares) stays below 2^-14 of a
// cell, so when (v - o) * s lies more than 2^-12 of a cell away from a tie
// its nearest grid value is the one the full computation finds. Only values
// near a tie or beyond those bounds take the long path. (Coordinates of a
// national grid in metres on a 2^31-cell grid reach 2^34 there.)
template <class Int>
Int QuantizeT(double v, double s, double o) {
    using Lim = std::numeric_limits<Int>;
    constexpr double kSafe = 0x1p35, kTie = 0.5 - 0x1p-12;
    if (std::fabs(v * s) < kSafe && std::fabs(o * s) < kSafe) {
        const double t = (v - o) * s, up = t + 0.5;
        double n = static_cast<double>(static_cast<std::int64_t>(up));  // floor(up): |up| < 2^36
        if (n > up) n -= 1;
        if (std::fabs(t - n) < kTie && n > static_cast<double>(Lim::min()) && n < static_cast<double>(Lim::max()))
            return static_cast<Int>(n);
    }
    const long double x = std::floor((static_cast<long double>(v) - o) * static_cast<long double>(s) + 0.5L);
    if (std::isnan(x)) return 0;
    if (x <= static_cast<long double>(Lim::min())) return Lim::min();
    if (x >= static_cast<long double>(Lim::max())) return Lim::max();
    const Int r = static_cast<Int>(x);
    auto recon = [&](Int k) { return o + static_cast<double>(k) / s; };
    const double f = recon(r);
    if (v < f && r > Lim::min()) {
        const double g = recon(r - 1);
        return 2 * v <= f + g ? r - 1 : r;
    }
    if (v > f && r < Lim::max()) {
        const double g = recon(r + 1);
        return f + g <= 2 * v ? r + 1 : r;
    }
    return r;
}

}  // namespace

std::int32_t Quantize32(double v, double s, double o) { return QuantizeT<std::int32_t>(v, s, o); }
std::int64_t Quantize64(double v, double s, double o) { return QuantizeT<std::int64_t>(v, s, o); }

std::int32_t CdfParamSet::QuantizeX(double v, double s) const { return Quantize32(v, s, originX); }
std::int64_t CdfParamSet::QuantizeX64(double v, double s) const { return Quantize64(v, s, originX); }
std::int32_t CdfParamSet::QuantizeY(double v, double s) const { return Quantize32(v, s, originY); }
std::int64_t CdfParamSet::QuantizeY64(double v, double s) const { return Quantize64(v, s, originY); }
std::int64_t CdfParamSet::QuantizeZ64(double v, double s) const { return Quantize64(v, s, originZ); }

}  // namespace kvodb_utils
