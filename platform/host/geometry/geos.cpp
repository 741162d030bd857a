// Shapes <-> GEOS geometries (reentrant API, one context per thread).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host/geometry/detail.h"
#include "platform/host/geometry/geos_detail.h"

namespace host::detail {

namespace {

// Turns shapes stored as flat x, y arrays with part offsets into GEOS geometries and back, and
// answers whether shapes meet a prepared one. Polygon parts carry no marking as shell or hole, so
// on the way in each ring is tested against the others, and its nesting depth decides which it is.
// On the way back a geometry is walked recursively, parts of one dimension are kept, and rings are
// rewound so that shells run clockwise and holes counter-clockwise. GEOS calls take the calling
// thread's context from Geos(). A geometry returned by ToGeos belongs to the caller until it is
// destroyed or handed to another GEOS constructor.
struct ThreadGeos {
    GEOSContextHandle_t handle = GEOS_init_r();
    ThreadGeos() { GEOSContext_setErrorMessageHandler_r(handle, [](const char*, void*) {}, nullptr); }
    ~ThreadGeos() { GEOS_finish_r(handle); }
    ThreadGeos(const ThreadGeos&) = delete;
    ThreadGeos& operator=(const ThreadGeos&) = delete;
};

// Builds a 2D or 3D sequence from n points, with z null for 2D. The result is meant to be passed
// straight to a GEOS geometry constructor, which takes ownership of it.
GEOSCoordSequence* Sequence(const double* xy, const double* z, std::size_t n, bool closeRing) {
    GEOSContextHandle_t h = Geos();
    // GEOS linear rings must end on their first point, so a ring left open gets one point more.
    // Only x and y decide this: four distinct corners become five points, while a ring already
    // closed keeps its count.
    const bool close = closeRing && n > 0 && (xy[0] != xy[2 * n - 2] || xy[1] != xy[2 * n - 1]);
    const std::size_t total = n + (close ? 1 : 0);
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(total), z ? 3 : 2);
    for (std::size_t i = 0; i < total; ++i) {
        // The extra closing point, at i == n, wraps to index 0 and so reuses the first point's z
        // as well.
        const std::size_t k = i < n ? i : 0;
        if (z)
            GEOSCoordSeq_setXYZ_r(h, seq, static_cast<unsigned>(i), xy[2 * k], xy[2 * k + 1], z[k]);
        else
            GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), xy[2 * k], xy[2 * k + 1]);
    }
    return seq;
}

// True when a ring has three distinct points or more.
bool HasThreeDistinctPoints(const double* xy, std::size_t n) {
    // Zero means that no second point has been found yet, which works because point 0 is the one
    // compared against. A, B, A, B gives false; A, A, B, C sets second to 2 and returns true at C.
    std::size_t second = 0;
    auto same = [xy](std::size_t a, std::size_t b) { return xy[2 * a] == xy[2 * b] && xy[2 * a + 1] == xy[2 * b + 1]; };
    for (std::size_t i = 1; i < n; ++i) {
        if (same(i, 0)) continue;
        if (second == 0) {
            second = i;
        } else if (!same(i, second)) {
            return true;
        }
    }
    return false;
}

// Edge i of a ring runs from point j = i - 1 (n - 1 for i = 0) to point i.
bool OnEdge(double x, double y, const double* xy, std::size_t i, std::size_t j) {
    const double x1 = xy[2 * j], y1 = xy[2 * j + 1], x2 = xy[2 * i], y2 = xy[2 * i + 1];
    // The cross product must be exactly zero, with no tolerance, and the range checks then limit
    // the line to the segment. For a zero-length edge, such as a repeated closing point, the
    // product is zero everywhere and the range checks accept that point alone.
    return (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1) == 0 && x >= std::min(x1, x2) && x <= std::max(x1, x2) &&
           y >= std::min(y1, y2) && y <= std::max(y1, y2);
}

// The ray from the point towards +x crosses the edge.
bool Crosses(double x, double y, const double* xy, std::size_t i, std::size_t j) {
    const double xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
    // An end at exactly height y counts as not above it, so a ray through a vertex joining a
    // rising pair of edges is counted once, not twice. Horizontal edges fail the first test, which
    // also keeps yj - yi from being zero in the division. For y = 1, an edge from (3, 0) to (3, 2)
    // crosses at x = 3, so a point at x = 1 counts it.
    return (yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi;
}

// Where a point lies against a ring: 1 on it, 2 strictly inside, 0 outside.
int Locate(double x, double y, const double* ring, std::size_t n) {
    bool in = false;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        // The boundary test has to come before the crossing count, since the parity says nothing
        // reliable about a point on an edge.
        if (OnEdge(x, y, ring, i, j)) return 1;
        if (Crosses(x, y, ring, i, j)) in = !in;
    }
    return in ? 2 : 0;
}

// The edges of a ring sorted into horizontal bands: a point is tested
// against the edges whose y range meets its band only. The tests are
// Locate's, edge by edge, and an edge that could count for a point lies in
// the point's band, so the answers are Locate's.
class BandedRing {
public:
    // Leaves bands_ at 0 when banding is not possible or not worth it, so callers must check
    // Usable() before Locate. The coordinates are not copied and must outlive the object; n must
    // be at least 1, as the first y is read at once.
    BandedRing(const double* xy, std::size_t n) : xy_(xy), n_(n) {
        double lo = xy[1], hi = xy[1];
        for (std::size_t i = 0; i < n; ++i) {
            if (!std::isfinite(xy[2 * i]) || !std::isfinite(xy[2 * i + 1])) return;
            lo = std::min(lo, xy[2 * i + 1]);
            hi = std::max(hi, xy[2 * i + 1]);
        }
        // A ring of no height has no range to divide into bands.
        if (!(hi > lo) || n > (std::size_t{1} << 26)) return;
        // About four vertices per band: a ring of 32 points gets 8 bands.
        bands_ = std::max<std::size_t>(1, n / 4);
        low_ = lo;
        scale_ = static_cast<double>(bands_) / (hi - lo);
        // Edge i runs from vertex i - 1 (n - 1 for the first) to vertex i,
        // over bands from to to.
        auto span = [&](std::size_t i, std::size_t j, std::size_t* from, std::size_t* to) {
            const double a = xy[2 * j + 1], b = xy[2 * i + 1];
            *from = Band(std::min(a, b));
            *to = Band(std::max(a, b));
        };
        // Counts the index entries before anything is allocated, since an edge is stored once for
        // each band it touches. With 400 points and 100 bands the limit is 6400 entries; if every
        // edge spanned all bands there would be 40000, and the index is dropped.
        std::uint64_t total = 0;
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            std::size_t from = 0, to = 0;
            span(i, j, &from, &to);
            total += to - from + 1;
        }
        if (total > 16 * std::uint64_t{n}) {
            // Long edges across most bands (a comb): the plain test is cheaper.
            bands_ = 0;
            return;
        }
        // A counting sort in two passes. Counts go one slot late, so the running sum turns them
        // into start offsets: counts 2, 0, 3 become 0, 2, 2, 5.
        first_.assign(bands_ + 1, 0);
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            std::size_t from = 0, to = 0;
            span(i, j, &from, &to);
            for (std::size_t k = from; k <= to; ++k) ++first_[k + 1];
        }
        for (std::size_t k = 0; k < bands_; ++k) first_[k + 1] += first_[k];
        edges_.resize(first_[bands_]);
        // Write positions advance in this copy, so first_ keeps the band starts that Locate reads.
        std::vector<std::uint32_t> at(first_.begin(), first_.end() - 1);
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            std::size_t from = 0, to = 0;
            span(i, j, &from, &to);
            for (std::size_t k = from; k <= to; ++k) edges_[at[k]++] = static_cast<std::uint32_t>(i);
        }
    }
    bool Usable() const { return bands_ > 0; }
    // 1 on the ring, 2 strictly inside, 0 outside.
    int Locate(double x, double y) const {
        const std::size_t k = Band(y);
        bool in = false;
        for (std::size_t e = first_[k]; e < first_[k + 1]; ++e) {
            const std::size_t i = edges_[e], j = i == 0 ? n_ - 1 : i - 1;
            if (OnEdge(x, y, xy_, i, j)) return 1;
            if (Crosses(x, y, xy_, i, j)) in = !in;
        }
        return in ? 2 : 0;
    }

private:
    // Monotone in y, so an edge's bands run from its lowest point's to its
    // highest point's.
    std::size_t Band(double y) const {
        // With low_ = 0, a height of 10 and 5 bands, scale_ is 0.5: y = 4 falls in band 2, and y =
        // 10 gives 5 and is clamped to band 4. The same function places edges and looks up points,
        // so rounding affects both alike.
        const double b = (y - low_) * scale_;
        if (!(b > 0)) return 0;
        return b >= static_cast<double>(bands_) ? bands_ - 1 : static_cast<std::size_t>(b);
    }
    const double* xy_;
    std::size_t n_;
    std::size_t bands_ = 0;
    double low_ = 0, scale_ = 0;
    std::vector<std::uint32_t> first_;  // edges of band k: edges_[first_[k] .. first_[k + 1])
    std::vector<std::uint32_t> edges_;
};

// Returns min x, min y, max x, max y. Needs at least one point.
std::array<double, 4> BoxOf(const double* xy, std::size_t n) {
    std::array<double, 4> b = {xy[0], xy[1], xy[0], xy[1]};
    for (std::size_t i = 1; i < n; ++i) {
        b[0] = std::min(b[0], xy[2 * i]);
        b[1] = std::min(b[1], xy[2 * i + 1]);
        b[2] = std::max(b[2], xy[2 * i]);
        b[3] = std::max(b[3], xy[2 * i + 1]);
    }
    return b;
}

struct Part {
    std::size_t first, count;
};

// Rings of this many points or more are tested through their bands.
constexpr std::size_t kBandedFrom = 32;

// Splits the points at the part offsets, the last part running to the end of the points; without
// offsets, all points form one part. Empty parts are dropped, so positions in the result may
// differ from those in s.parts: offsets 0, 5, 5 over 9 points give {0, 5} and {5, 4}.
std::vector<Part> PartsOf(const ShapeData& s) {
    std::vector<Part> parts;
    const std::size_t n = s.PointCount();
    if (s.parts.empty()) {
        if (n) parts.push_back({0, n});
        return parts;
    }
    for (std::size_t i = 0; i < s.parts.size(); ++i) {
        const auto a = static_cast<std::size_t>(s.parts[i]);
        const std::size_t b = i + 1 < s.parts.size() ? static_cast<std::size_t>(s.parts[i + 1]) : n;
        if (b > a) parts.push_back({a, b - a});
    }
    return parts;
}

// depth[i]: how many rings ring i lies inside (even: an outer ring);
// inside[i][j]: ring i lies inside ring j.
void Nesting(const ShapeData& s, const std::vector<Part>& rings, std::vector<int>& depth,
             std::vector<std::vector<char>>& insideOf) {
    const std::size_t r = rings.size();
    std::vector<double> area(r);
    depth.assign(r, 0);
    insideOf.assign(r, std::vector<char>(r, 0));
    for (std::size_t i = 0; i < r; ++i) area[i] = std::fabs(SignedArea(&s.xy[2 * rings[i].first], rings[i].count));
    std::vector<std::unique_ptr<BandedRing>> banded(r);
    std::vector<std::array<double, 4>> boxes(r);
    for (std::size_t i = 0; i < r; ++i) boxes[i] = BoxOf(&s.xy[2 * rings[i].first], rings[i].count);
    // Ring i lies inside ring j when its box does, none of its vertices is
    // outside j and one is strictly inside (vertices on j's boundary, as
    // where two rings touch, decide nothing).
    auto inside = [&](std::size_t i, std::size_t j) {
        // A ring cannot lie inside one of smaller area, so this and the box test cheaply discard
        // many pairs before any vertex is tested. Identical rings pass both, but their vertices
        // all lie on the boundary, so neither counts as inside the other.
        if (i == j || area[i] > area[j]) return false;
        const auto& a = boxes[i];
        const auto& b = boxes[j];
        if (a[0] < b[0] || a[1] < b[1] || a[2] > b[2] || a[3] > b[3]) return false;
        const double* ring = &s.xy[2 * rings[j].first];
        // Long rings are tested through their bands, made when first needed.
        if (rings[j].count >= kBandedFrom && !banded[j]) banded[j] = std::make_unique<BandedRing>(ring, rings[j].count);
        // A ring that could not be banded falls back to the plain test. Its object stays in
        // banded[j], so building it is not tried again for the next pair.
        const BandedRing* bands = banded[j] && banded[j]->Usable() ? banded[j].get() : nullptr;
        bool strictly = false;
        for (std::size_t k = 0; k < rings[i].count; ++k) {
            const double x = s.xy[2 * (rings[i].first + k)], y = s.xy[2 * (rings[i].first + k) + 1];
            const int where = bands ? bands->Locate(x, y) : Locate(x, y, ring, rings[j].count);
            if (where == 1) continue;
            if (where == 0) return false;
            strictly = true;
        }
        return strictly;
    };
    for (std::size_t i = 0; i < r; ++i)
        for (std::size_t j = 0; j < r; ++j)
            if (inside(i, j)) {
                insideOf[i][j] = 1;
                ++depth[i];
            }
}

// The collection takes over the geometries themselves; the vector holding the pointers stays with
// the caller.
GEOSGeometry* Collection(int type, std::vector<GEOSGeometry*>& items) {
    return GEOSGeom_createCollection_r(Geos(), type, items.data(), static_cast<unsigned>(items.size()));
}

GEOSGeometry* PolygonToGeos(const ShapeData& s) {
    GEOSContextHandle_t h = Geos();
    const double* z = s.z.empty() ? nullptr : s.z.data();
    std::vector<Part> rings;
    // Rings with fewer than three distinct points are removed before nesting is worked out, so
    // they neither become shells or holes nor shift the depth of other rings.
    for (const Part& p : PartsOf(s))
        if (HasThreeDistinctPoints(&s.xy[2 * p.first], p.count)) rings.push_back(p);
    std::vector<int> depth;
    std::vector<std::vector<char>> inside;
    Nesting(s, rings, depth, inside);
    const std::size_t r = rings.size();
    std::vector<GEOSGeometry*> polys;
    for (std::size_t i = 0; i < r; ++i) {
        // Odd depths are holes and are added with their shell. Three concentric rings have depths
        // 0, 1 and 2: the first becomes a polygon with the second as its hole, and the third a
        // polygon of its own.
        if (depth[i] % 2) continue;
        std::vector<GEOSGeometry*> holes;
        for (std::size_t j = 0; j < r; ++j) {
            // Being inside is not enough: the hole must be exactly one level deeper, or a hole of
            // a nested island would also be cut from the outer polygon.
            if (depth[j] != depth[i] + 1 || !inside[j][i]) continue;
            holes.push_back(GEOSGeom_createLinearRing_r(
                h, Sequence(&s.xy[2 * rings[j].first], z ? z + rings[j].first : nullptr, rings[j].count, true)));
        }
        GEOSGeometry* shell = GEOSGeom_createLinearRing_r(
            h, Sequence(&s.xy[2 * rings[i].first], z ? z + rings[i].first : nullptr, rings[i].count, true));
        polys.push_back(
            GEOSGeom_createPolygon_r(h, shell, holes.data(), static_cast<unsigned>(holes.size())));
    }
    return Collection(GEOS_MULTIPOLYGON, polys);
}

// Adds the components of g of one dimension to out (points to a multipoint,
// lines to a polyline, areas to a polygon).
void Collect(const GEOSGeometry* g, LONG dimension, ShapeData& out, bool withZ);

// Appends one sequence to out, as a new part if asked. The clockwise flag matters for polygon
// output only.
void AddSequence(const GEOSCoordSequence* seq, ShapeData& out, bool withZ, bool newPart, bool clockwise) {
    GEOSContextHandle_t h = Geos();
    unsigned n = 0;
    GEOSCoordSeq_getSize_r(h, seq, &n);
    if (!n) return;
    // Without z the second vector stays empty, so the insert at the end leaves out.z empty too.
    std::vector<double> xy(2 * n), z(withZ ? n : 0);
    for (unsigned i = 0; i < n; ++i) {
        GEOSCoordSeq_getXY_r(h, seq, i, &xy[2 * i], &xy[2 * i + 1]);
        if (withZ) {
            GEOSCoordSeq_getZ_r(h, seq, i, &z[i]);
            // A geometry may have z on some coordinates only; GEOS reports the missing ones as
            // NaN, stored here as 0.
            if (std::isnan(z[i])) z[i] = 0;
        }
    }
    // A negative signed area means clockwise. The points are reversed when the ring runs the other
    // way from the one asked for, and z is swapped along with them to stay matched.
    if (out.type == kPolygon && (SignedArea(xy.data(), n) < 0) != clockwise) {
        for (unsigned i = 0; i < n / 2; ++i) {
            std::swap(xy[2 * i], xy[2 * (n - 1 - i)]);
            std::swap(xy[2 * i + 1], xy[2 * (n - 1 - i) + 1]);
            if (withZ) std::swap(z[i], z[n - 1 - i]);
        }
    }
    // The offset must be taken before the points are appended, as it is the index of the part's
    // first point.
    if (newPart) out.parts.push_back(static_cast<std::int32_t>(out.PointCount()));
    out.xy.insert(out.xy.end(), xy.begin(), xy.end());
    out.z.insert(out.z.end(), z.begin(), z.end());
}

void Collect(const GEOSGeometry* g, LONG dimension, ShapeData& out, bool withZ) {
    GEOSContextHandle_t h = Geos();
    // GEOS predicates return 2 on an exception, hence the comparison with 1 here and in the other
    // tests.
    if (GEOSisEmpty_r(h, g) == 1) return;
    const int type = GEOSGeomTypeId_r(h, g);
    switch (type) {
        case GEOS_POINT:
            if (dimension == kDimension0) AddSequence(GEOSGeom_getCoordSeq_r(h, g), out, withZ, false, false);
            break;
        case GEOS_LINESTRING:
        case GEOS_LINEARRING:
            if (dimension == kDimension1) AddSequence(GEOSGeom_getCoordSeq_r(h, g), out, withZ, true, false);
            break;
        case GEOS_POLYGON:
            if (dimension == kDimension2) {
                // The sequences and rings read here still belong to g and must not be destroyed.
                AddSequence(GEOSGeom_getCoordSeq_r(h, GEOSGetExteriorRing_r(h, g)), out, withZ, true, true);
                const int holes = GEOSGetNumInteriorRings_r(h, g);
                for (int i = 0; i < holes; ++i)
                    AddSequence(GEOSGeom_getCoordSeq_r(h, GEOSGetInteriorRingN_r(h, g, i)), out, withZ, true, false);
            }
            break;
        // Collections are walked member by member, and members of another dimension add nothing. A
        // collection of a polygon and a line, asked for dimension 1, yields just the line.
        default: {
            const int n = GEOSGetNumGeometries_r(h, g);
            for (int i = 0; i < n; ++i) Collect(GEOSGetGeometryN_r(h, g, i), dimension, out, withZ);
        }
    }
}

}  // namespace

GEOSContextHandle_t Geos() {
    // Created on the thread's first call and finished when the thread ends, so the handle must not
    // be kept for use on another thread.
    thread_local ThreadGeos g;
    return g.handle;
}

double SignedArea(const double* xy, std::size_t n) {
    double a = 0;
    // Sums trapezoids under the edges, including the one from the last point back to the first. An
    // open ring and the same ring with its first point repeated thus give the same area: the unit
    // square (0, 0), (1, 0), (1, 1), (0, 1) gives 1 either way.
    for (std::size_t i = 0, j = n ? n - 1 : 0; i < n; j = i++) a += (xy[2 * j] - xy[2 * i]) * (xy[2 * j + 1] + xy[2 * i + 1]);
    return a / 2;  // positive when counter-clockwise
}

// Gives one depth for each non-empty part, in order. Degenerate rings are not filtered out here,
// unlike in PolygonToGeos.
std::vector<int> RingDepths(const ShapeData& s) {
    std::vector<int> depth;
    std::vector<std::vector<char>> inside;
    const std::vector<Part> rings = PartsOf(s);
    Nesting(s, rings, depth, inside);
    return depth;
}

// The box is min x, min y, max x, max y, with its borders included. Vertices alone are tested, so
// false does not mean the shape misses the box: an edge may cross it, or the shape may surround
// it. Envelopes give false.
bool HasVertexIn(const ShapeData& s, const double box[4]) {
    auto in = [&](std::size_t first, std::size_t count) {
        for (std::size_t i = first; i < first + count; ++i) {
            const double x = s.xy[2 * i], y = s.xy[2 * i + 1];
            if (x >= box[0] && x <= box[2] && y >= box[1] && y <= box[3]) return true;
        }
        return false;
    };
    if (s.Empty()) return false;
    switch (s.type) {
        case kPoint: return in(0, 1);
        case kMultipoint: return in(0, s.PointCount());
        case kPolyline:
        case kRing:
        case kPolygon:
            // The parts ToGeos keeps.
            for (const Part& p : PartsOf(s)) {
                // Must stay in step with the filters in ToGeos and PolygonToGeos; otherwise a
                // vertex of a part that was dropped there could count as a hit.
                const bool kept = s.type == kPolygon ? HasThreeDistinctPoints(&s.xy[2 * p.first], p.count) : p.count >= 2;
                if (kept && in(p.first, p.count)) return true;
            }
            return false;
        default: return false;
    }
}

// Returns a geometry the caller must destroy, or null for an empty shape or a type not handled
// here. Parts too short to use are skipped, so a shape that is not empty can still yield an empty
// collection.
GEOSGeometry* ToGeos(const ShapeData& s) {
    GEOSContextHandle_t h = Geos();
    if (s.Empty()) return nullptr;
    const double* z = s.z.empty() ? nullptr : s.z.data();
    switch (s.type) {
        case kPoint:
            return GEOSGeom_createPoint_r(h, Sequence(s.xy.data(), z, 1, false));
        case kMultipoint: {
            std::vector<GEOSGeometry*> pts;
            for (std::size_t i = 0; i < s.PointCount(); ++i)
                pts.push_back(GEOSGeom_createPoint_r(h, Sequence(&s.xy[2 * i], z ? z + i : nullptr, 1, false)));
            return Collection(GEOS_MULTIPOINT, pts);
        }
        case kPolyline:
        case kRing: {
            std::vector<GEOSGeometry*> lines;
            for (const Part& p : PartsOf(s)) {
                if (p.count < 2) continue;
                lines.push_back(GEOSGeom_createLineString_r(
                    h, Sequence(&s.xy[2 * p.first], z ? z + p.first : nullptr, p.count, s.type == kRing)));
            }
            return Collection(GEOS_MULTILINESTRING, lines);
        }
        case kPolygon:
            return PolygonToGeos(s);
        case kEnvelope: {
            // A flat envelope is the point or segment it covers: as a
            // polygon it would have no area and meet nothing.
            const bool flatX = s.box[0] == s.box[2], flatY = s.box[1] == s.box[3];
            if (flatX && flatY) return GEOSGeom_createPoint_r(h, Sequence(s.box, nullptr, 1, false));
            if (flatX || flatY) {
                // With one side flat, the two opposite corners are the ends of the segment: a box
                // of 2, 1, 2, 5 becomes the line from (2, 1) to (2, 5).
                const double ends[] = {s.box[0], s.box[1], s.box[2], s.box[3]};
                return GEOSGeom_createLineString_r(h, Sequence(ends, nullptr, 2, false));
            }
            // Just the four corners; Sequence adds the fifth point that closes the ring.
            const double xy[] = {s.box[0], s.box[1], s.box[0], s.box[3], s.box[2], s.box[3], s.box[2], s.box[1]};
            return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, Sequence(xy, nullptr, 4, true)), nullptr, 0);
        }
        default:
            return nullptr;
    }
}

ShapeData FromGeos(const GEOSGeometry* g, LONG dimension) {
    ShapeData out;
    out.type = dimension == kDimension0 ? kMultipoint : dimension == kDimension1 ? kPolyline : kPolygon;
    // A null geometry gives an empty shape that still has the type asked for.
    if (!g) return out;
    // Decided once for the whole geometry, so that z is filled for all points or for none and
    // stays parallel to xy.
    const bool withZ = GEOSHasZ_r(Geos(), g) == 1;
    Collect(g, dimension, out, withZ);
    if (out.type == kMultipoint) out.parts.clear();
    return out;
}

}  // namespace host::detail

namespace host {

ShapeFilter::ShapeFilter(const ShapeData& shape) {
    geometry_ = detail::ToGeos(shape);
    // The prepared geometry refers to geometry_ instead of copying it, so geometry_ has to stay
    // alive as long as it does.
    if (geometry_) prepared_ = GEOSPrepare_r(detail::Geos(), geometry_);
}

ShapeFilter::~ShapeFilter() {
    // Destroyed before the geometry it refers to.
    if (prepared_) GEOSPreparedGeom_destroy_r(detail::Geos(), prepared_);
    if (geometry_) GEOSGeom_destroy_r(detail::Geos(), geometry_);
}

// Converts the argument afresh on each call and destroys it before returning. The answer is false
// when either side has no geometry, and also when GEOS reports an error.
bool ShapeFilter::Intersects(const ShapeData& shape) const {
    if (!prepared_) return false;
    GEOSGeometry* g = detail::ToGeos(shape);
    const bool meets = g && GEOSPreparedIntersects_r(detail::Geos(), prepared_, g) == 1;
    if (g) GEOSGeom_destroy_r(detail::Geos(), g);
    return meets;
}

}  // namespace host
