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
template <class Int>
Int QuantizeT(double v, double s, double o) {
    using Lim = std::numeric_limits<Int>;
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
