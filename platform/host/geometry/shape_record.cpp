/*
 * Converts ShapeData to and from the little-endian shapefile record layout. Writing takes two
 * steps: RecordSize gives the byte count, then WriteRecord fills a buffer of at least that size;
 * both start from RecordType, so they agree on which Z and M blocks exist. ReadRecord goes the
 * other way through a bounded Reader and builds a separate shape, which replaces the caller's once
 * the whole record has been accepted. A change to the layout has to be made in the size, write and
 * read code together.
 */
#include "platform/host/geometry/shape_record.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace host::detail {

namespace {

// Advances the caller's pointer past the bytes written. Shifting, rather than copying memory,
// fixes the byte order whatever the host's own is.
void PutI32(std::uint8_t*& p, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) *p++ = static_cast<std::uint8_t>(u >> (8 * i));
}
void PutF64(std::uint8_t*& p, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) *p++ = static_cast<std::uint8_t>(u >> (8 * i));
}

// A bounded little-endian reader.
struct Reader {
    const std::uint8_t* p;
    std::size_t left;
    // Sticky: after one failed read every later one returns 0 without moving, so callers can read
    // a run of values and test ok once.
    bool ok = true;
    bool Has(std::size_t n) const { return ok && left >= n; }
    std::int32_t I32() {
        if (!Has(4)) return ok = false, 0;
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= std::uint32_t{p[i]} << (8 * i);
        p += 4;
        left -= 4;
        return static_cast<std::int32_t>(u);
    }
    double F64() {
        if (!Has(8)) return ok = false, 0.0;
        std::uint64_t u = 0;
        for (int i = 0; i < 8; ++i) u |= std::uint64_t{p[i]} << (8 * i);
        p += 8;
        left -= 8;
        double v;
        std::memcpy(&v, &u, 8);
        return v;
    }
};

// Rings and envelopes get 0, so RecordType turns them into null records.
std::int32_t BaseType(LONG hostType) {
    switch (hostType) {
        case kPoint: return 1;
        case kMultipoint: return 8;
        case kPolyline: return 3;
        case kPolygon: return 5;
        default: return 0;
    }
}

// An empty vector gives 0 to 0, which is what the M block of a shape with Z but no M gets.
void Range(const std::vector<double>& v, double& lo, double& hi) {
    lo = v.empty() ? 0 : *std::min_element(v.begin(), v.end());
    hi = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

}  // namespace

// The last digit carries the family and the tens the Z or M kind: 5, 15 and 25 all give kPolygon,
// while 10, 20 and anything above 30 give kNoGeometry.
LONG HostTypeOfRecord(std::int32_t t) {
    switch (t % 10 == 0 ? 0 : (t > 30 ? 0 : t % 10)) {
        case 1: return kPoint;
        case 3: return kPolyline;
        case 5: return kPolygon;
        case 8: return kMultipoint;
        default: return kNoGeometry;
    }
}

// Z takes precedence over M: a polygon with both is 15, with M alone 25.
std::int32_t RecordType(const ShapeData& s) {
    if (s.Empty()) return 0;
    const std::int32_t base = BaseType(s.type);
    if (!base) return 0;
    return base + (!s.z.empty() ? 10 : (!s.m.empty() ? 20 : 0));
}

// Must match WriteRecord byte for byte. A Z polygon with one ring of 5 points takes 4 + 32 + 4 +
// 80 + 8 = 128 bytes, plus 2 * (16 + 40) for Z and M, 240 in all.
std::size_t RecordSize(const ShapeData& s) {
    const std::int32_t t = RecordType(s);
    if (t == 0) return 4;
    const std::size_t n = s.PointCount();
    const bool z = t > 10 && t < 20, m = t > 20;
    if (s.type == kPoint) return 20 + (z ? 16 : 0) + (m ? 8 : 0);
    std::size_t size = 4 + 32 + 4 + 16 * n;
    if (s.type != kMultipoint) size += 4 + 4 * s.parts.size();
    if (z) size += 2 * (16 + 8 * n);
    if (m) size += 16 + 8 * n;
    return size;
}

void WriteRecord(const ShapeData& s, std::uint8_t* out) {
    const std::int32_t t = RecordType(s);
    std::uint8_t* p = out;
    PutI32(p, t);
    if (t == 0) return;
    const std::size_t n = s.PointCount();
    const bool z = t > 10 && t < 20, m = t > 20;
    auto zAt = [&](std::size_t i) { return i < s.z.size() ? s.z[i] : 0.0; };
    auto mAt = [&](std::size_t i) { return i < s.m.size() ? s.m[i] : 0.0; };
    if (s.type == kPoint) {
        PutF64(p, s.xy[0]);
        PutF64(p, s.xy[1]);
        if (z) PutF64(p, zAt(0));
        // Z records always carry M as well, 0 when the shape has none; RecordSize counts it.
        if (z || m) PutF64(p, mAt(0));
        return;
    }
    double box[4] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    for (std::size_t i = 0; i < n; ++i) {
        box[0] = std::min(box[0], s.xy[2 * i]);
        box[1] = std::min(box[1], s.xy[2 * i + 1]);
        box[2] = std::max(box[2], s.xy[2 * i]);
        box[3] = std::max(box[3], s.xy[2 * i + 1]);
    }
    for (double b : box) PutF64(p, b);
    if (s.type != kMultipoint) PutI32(p, static_cast<std::int32_t>(s.parts.size()));
    PutI32(p, static_cast<std::int32_t>(n));
    if (s.type != kMultipoint)
        for (std::int32_t start : s.parts) PutI32(p, start);
    for (double v : s.xy) PutF64(p, v);
    auto block = [&](const std::vector<double>& v, auto at) {
        double lo, hi;
        Range(v, lo, hi);
        PutF64(p, lo);
        PutF64(p, hi);
        for (std::size_t i = 0; i < n; ++i) PutF64(p, at(i));
    };
    if (z) block(s.z, zAt);
    if (z || m) block(s.m, mAt);
}

}  // namespace host::detail

namespace host {

bool ReadRecord(const std::uint8_t* in, std::size_t size, ShapeData& shape, std::size_t* used) {
    using detail::HostTypeOfRecord;
    detail::Reader r{in, size};
    const std::int32_t t = r.I32();
    if (!r.ok) return false;
    ShapeData s;
    // Keeps the caller's type, so a null record empties the shape without changing its family.
    s.type = shape.type;
    if (t == 0) {
        if (used) *used = 4;
        shape = s;
        return true;
    }
    if (HostTypeOfRecord(t) != shape.type) return false;
    const bool z = t > 10 && t < 20, m = t > 20;
    if (shape.type == kPoint) {
        s.xy = {r.F64(), r.F64()};
        if (z) s.z = {r.F64()};
        // M is optional in a Z record and is read only if 8 more bytes remain.
        if (m || (z && r.Has(8))) s.m = {r.F64()};
    } else {
        // The stored box is skipped, not checked against the points.
        for (int i = 0; i < 4; ++i) r.F64();
        std::int32_t parts = 0;
        if (shape.type != kMultipoint) parts = r.I32();
        const std::int32_t n = r.I32();
        if (!r.ok || parts < 0 || n < 0) return false;
        // Counts are bounded by what is left before anything is allocated.
        if (static_cast<std::size_t>(parts) > r.left / 4 ||
            static_cast<std::size_t>(n) > (r.left - 4 * static_cast<std::size_t>(parts)) / 16)
            return false;
        // With 100 bytes left and one part, at most (100 - 4) / 16 = 6 points pass the check
        // above.
        s.parts.resize(static_cast<std::size_t>(parts));
        for (auto& start : s.parts) start = r.I32();
        // Part starts must begin at 0, never decrease and stay below the point count; equal
        // starts, meaning an empty part, are accepted.
        for (std::size_t i = 0; i < s.parts.size(); ++i)
            if (s.parts[i] < 0 || (n > 0 && s.parts[i] >= n) || (i == 0 ? s.parts[i] != 0 : s.parts[i] < s.parts[i - 1]))
                return false;
        if (n > 0 && shape.type != kMultipoint && parts == 0) return false;
        s.xy.resize(2 * static_cast<std::size_t>(n));
        for (double& v : s.xy) v = r.F64();
        auto block = [&](std::vector<double>& v) {
            r.F64();
            r.F64();
            v.resize(static_cast<std::size_t>(n));
            for (double& x : v) x = r.F64();
        };
        if (z) block(s.z);
        // A Z record too short for a full M block is still valid; the leftover bytes stay out of
        // *used.
        if (m || (z && r.Has(16 + 8 * static_cast<std::size_t>(n)))) block(s.m);
    }
    if (!r.ok) return false;
    if (used) *used = size - r.left;
    shape = std::move(s);
    return true;
}

}  // namespace host
