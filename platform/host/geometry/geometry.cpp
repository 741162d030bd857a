// The geometry objects: one class whose interfaces depend on its type.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include "platform/com/classes.h"
#include "platform/host/geometry/detail.h"
#include "platform/host/geometry/geos_detail.h"
#include "platform/host/geometry/shape_record.h"
#include "platform/host/sr/detail.h"

namespace host::detail {
// Builds and registers the host's geometry objects: one Geometry class stores a shape's points,
// parts or box and decides from its type which interfaces it answers. Changes go through Change(),
// which clears knownSimple_ and the held GEOS form, while Reverse drops only the latter.
// Predicates and overlays get GEOS forms of both operands from Operands and run in the calling
// thread's context; overlays turn the outcome into a new object with this object's reference.
// Objects read each other's shape through IShapeState. RegisterGeometryClasses ties the class
// identifiers to creators of empty shapes and to the two factories.
HRESULT CreateReferenceFactory(IUnknown** out);
}

namespace {

using host::detail::Geos;
using host::detail::ShapeData;

// Identifies an interface used only among the objects of this code. A geometry that does not
// answer it is turned away by ShapeOf and Operands.
constexpr IID IID_ShapeState = {0x3B8E2D51, 0x64A0, 0x4F7C, {0x8E, 0x2B, 0x91, 0x5C, 0x0A, 0x7D, 0x33, 0xE4}};

// Destroys with the context of the thread that lets go of the geometry, which need not be the one
// that made it.
struct GeosDeleter {
    void operator()(GEOSGeometry* g) const {
        if (g) GEOSGeom_destroy_r(Geos(), g);
    }
};
using GeosPtr = std::unique_ptr<GEOSGeometry, GeosDeleter>;

// A GEOS form one operation leaves for the next on its thread. Taking it
// may race with other threads' reading the same object (a shared clip
// geometry): it goes to one taker, and only on the thread that left it.
class HeldGeos {
public:
    // Not copyable, because two holders of one raw pointer would destroy it twice.
    HeldGeos() = default;
    HeldGeos(const HeldGeos&) = delete;
    HeldGeos& operator=(const HeldGeos&) = delete;
    ~HeldGeos() { Drop(); }

    // Takes ownership. The old form is dropped first, and by_ records the current thread's
    // context, which Take compares with its own.
    void Hold(GeosPtr g) {
        Drop();
        by_ = Geos();
        g_.store(g.release());
    }
    GeosPtr Take() {
        // The plain load spares the exchange when nothing is held. It decides nothing by itself:
        // another taker may still come first.
        if (by_ != Geos() || !g_.load(std::memory_order_relaxed)) return nullptr;
        // The exchange hands the pointer to one caller; a second one gets null and builds its own
        // form.
        return GeosPtr(g_.exchange(nullptr));
    }
    void Drop() {
        if (GEOSGeometry* g = g_.exchange(nullptr)) GEOSGeom_destroy_r(Geos(), g);
    }

private:
    std::atomic<GEOSGeometry*> g_{nullptr};
    GEOSContextHandle_t by_ = nullptr;
};

// Gives access to another geometry object's stored shape without copying it through the public
// interfaces. The reference from Shape() points into the object and follows its later changes.
struct IShapeState : IUnknown {
    static constexpr const IID& iid = IID_ShapeState;
    virtual const ShapeData& Shape() const = 0;
    // The shape's GEOS form, as the last operation on the calling thread
    // left it for the next one, or else a new one.
    virtual GeosPtr TakeGeos() const = 0;
};

VARIANT_BOOL Bool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// Recognises the ways Automation callers leave out an optional argument: a null pointer, an empty
// VARIANT, or VT_ERROR with DISP_E_PARAMNOTFOUND.
bool Omitted(const VARIANT* v) {
    return !v || v->vt == VT_EMPTY || (v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND);
}

// A ring counts as a line here, dimension 1, although it bounds an area; only polygons and
// envelopes have dimension 2. Union uses this to choose what kind of result to keep.
LONG DimensionOf(LONG type) {
    switch (type) {
        case host::kPoint:
        case host::kMultipoint: return host::kDimension0;
        case host::kPolyline:
        case host::kRing: return host::kDimension1;
        case host::kPolygon:
        case host::kEnvelope: return host::kDimension2;
        default: return host::kNoDimension;
    }
}

class Geometry final
    : public com::Object<IHostPolygon, IHostPolyline, IHostMultipoint, IHostRing, IHostPoint, IHostEnvelope,
                         IHostPointCollection, IHostGeometryCollection, IHostTopologicalOperator2,
                         IHostRelationalOperator, IHostShapeBuffer, IHostClone, IHostSegmentCollection, IShapeState> {
public:
    Geometry(ShapeData shape, IHostSpatialReference* reference) : s_(std::move(shape)), sr_(reference) {}

    // The base class implements all listed interfaces for every object, so Answers must filter
    // first; otherwise a point would hand out a polygon interface.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!Answers(riid)) {
            if (ppv) *ppv = nullptr;
            return ppv ? E_NOINTERFACE : E_POINTER;
        }
        return Object::QueryInterface(riid, ppv);
    }

    const ShapeData& Shape() const override { return s_; }
    // Ownership passes to the caller and the held form is gone afterwards, so a second call in a
    // row converts the shape again. The result is null for an empty shape.
    GeosPtr TakeGeos() const override {
        if (GeosPtr g = held_.Take()) return g;
        return GeosPtr(host::detail::ToGeos(s_));
    }

    // IHostGeometry
    HRESULT GetGeometryType(LONG* type) override { return Out(type, s_.type); }
    HRESULT GetDimension(LONG* d) override { return Out(d, DimensionOf(s_.type)); }
    // A geometry without a reference reports the unknown reference object instead of null. Detach
    // hands the added reference to the caller.
    HRESULT GetSpatialReference(IHostSpatialReference** r) override {
        if (!r) return E_POINTER;
        *r = sr_ ? _com_ptr_t<IHostSpatialReference>(sr_).Detach() : host::detail::UnknownReference().Detach();
        return S_OK;
    }
    HRESULT PutSpatialReference(IHostSpatialReference* r) override {
        sr_ = r;
        return S_OK;
    }
    HRESULT IsEmpty(VARIANT_BOOL* e) override { return Out(e, Bool(s_.Empty())); }
    HRESULT SetEmpty() override {
        ShapeData fresh;
        fresh.type = s_.type;
        fresh.z.clear();
        // Only the coordinates go; type and spatial reference stay, so the object keeps answering
        // the same interfaces.
        Change() = fresh;
        return S_OK;
    }
    HRESULT QueryEnvelope(IHostEnvelope* envelope) override {
        if (!envelope) return E_POINTER;
        double b[4];
        // An empty shape empties the target envelope and leaves its spatial reference alone.
        if (!Box(b)) return envelope->SetEmpty();
        envelope->PutSpatialReference(sr_);
        return envelope->PutCoords(b[0], b[1], b[2], b[3]);
    }
    HRESULT GetEnvelope(IHostEnvelope** envelope) override {
        if (!envelope) return E_POINTER;
        ShapeData e;
        e.type = host::kEnvelope;
        // For an empty shape other than an envelope, Box fills in {0, 0, -1, -1}, a box whose
        // maximum lies below its minimum.
        Box(e.box);
        _com_ptr_t<IHostEnvelope> p(host::detail::NewGeometry(std::move(e), sr_));
        *envelope = p.Detach();
        return S_OK;
    }
    HRESULT Project(IHostSpatialReference* to) override {
        if (!to) return E_POINTER;
        // There is nothing to transform, so only the reference changes, and only when both the old
        // and the new one have a text.
        if (s_.Empty()) {
            if (!host::detail::TextOf(sr_).empty() && !host::detail::TextOf(to).empty()) sr_ = to;
            return S_OK;
        }
        HRESULT hr;
        if (s_.type == host::kEnvelope) {
            double b[4] = {s_.box[0], s_.box[1], s_.box[2], s_.box[3]};
            hr = host::detail::TransformBox(sr_, to, b);
            if (hr == S_OK) std::copy(b, b + 4, Change().box);
        } else {
            // The transform runs on a copy, so a failure halfway leaves the stored points as they
            // were. The envelope branch does the same with b.
            std::vector<double> xy = s_.xy;
            hr = host::detail::TransformPoints(sr_, to, xy.data(), s_.PointCount());
            if (hr == S_OK) Change().xy = std::move(xy);
        }
        if (FAILED(hr)) return hr;
        // A success code other than S_OK leaves both coordinates and reference unchanged, and the
        // caller still gets S_OK. Setting the reference anyway would label old coordinates with
        // the new system.
        if (hr == S_OK) sr_ = to;
        return S_OK;
    }

    // IHostPoint
    HRESULT GetX(double* x) override { return Out(x, s_.Empty() ? std::nan("") : s_.xy[0]); }
    // Setting one coordinate of an empty point makes it non-empty, with 0 for the other: PutX(5)
    // gives (5, 0).
    HRESULT PutX(double x) override { return PutCoords(x, s_.Empty() ? 0.0 : s_.xy[1]); }
    HRESULT GetY(double* y) override { return Out(y, s_.Empty() ? std::nan("") : s_.xy[1]); }
    HRESULT PutY(double y) override { return PutCoords(s_.Empty() ? 0.0 : s_.xy[0], y); }
    HRESULT PutCoords(double x, double y) override {
        ShapeData& d = Change();
        // Replaces the whole coordinate list with one pair, so the Z and M lists are cut to one
        // value below to stay parallel to it.
        d.xy = {x, y};
        // A point keeps its Z and M values (the first, when it held more).
        if (!d.z.empty()) d.z.erase(d.z.begin() + 1, d.z.end());
        if (!d.m.empty()) d.m.erase(d.m.begin() + 1, d.m.end());
        return S_OK;
    }
    HRESULT QueryCoords(double* x, double* y) override {
        if (!x || !y) return E_POINTER;
        GetX(x);
        return GetY(y);
    }
    HRESULT GetZ(double* z) override { return Out(z, s_.z.empty() ? 0.0 : s_.z[0]); }
    HRESULT GetM(double* m) override { return Out(m, s_.m.empty() ? 0.0 : s_.m[0]); }

    // IHostEnvelope
    HRESULT GetXMin(double* v) override { return Side(v, 0); }
    HRESULT GetYMin(double* v) override { return Side(v, 1); }
    HRESULT GetXMax(double* v) override { return Side(v, 2); }
    HRESULT GetYMax(double* v) override { return Side(v, 3); }
    HRESULT Union(IHostEnvelope* other) override {
        const ShapeData* o = host::detail::ShapeOf(other);
        if (!o) return E_INVALIDARG;
        // An empty envelope adds nothing, and an empty target simply takes over the other box.
        // Without these cases the placeholder values of an empty box would enter the minimum and
        // maximum.
        if (o->Empty()) return S_OK;
        if (s_.Empty()) return PutCoords(o->box[0], o->box[1], o->box[2], o->box[3]);
        return PutCoords(std::min(s_.box[0], o->box[0]), std::min(s_.box[1], o->box[1]), std::max(s_.box[2], o->box[2]),
                         std::max(s_.box[3], o->box[3]));
    }
    HRESULT Expand(double dx, double dy, VARIANT_BOOL asRatio) override {
        if (s_.Empty()) return S_OK;
        const double* b = s_.box;
        // As a ratio, dx and dy scale the size about the centre: {0, 0, 10, 20} with 1.5 and 1 has
        // centre (5, 10) and half sizes 7.5 and 10, giving {-2.5, 0, 12.5, 20}. Otherwise they are
        // distances added on each side, so dx = 1 widens the box by 2.
        if (asRatio) {
            const double cx = (b[0] + b[2]) / 2, cy = (b[1] + b[3]) / 2;
            const double hw = (b[2] - b[0]) * dx / 2, hh = (b[3] - b[1]) * dy / 2;
            return PutCoords(cx - hw, cy - hh, cx + hw, cy + hh);
        }
        return PutCoords(b[0] - dx, b[1] - dy, b[2] + dx, b[3] + dy);
    }
    HRESULT PutCoords(double xmin, double ymin, double xmax, double ymax) override {
        // Refused before Change(), so a bad call keeps the old box. NaN would also make the
        // sorting below depend on argument order.
        if (std::isnan(xmin) || std::isnan(ymin) || std::isnan(xmax) || std::isnan(ymax)) return E_INVALIDARG;
        double* b = Change().box;
        // Any two opposite corners will do: (5, 1, 2, 8) is stored as {2, 1, 5, 8}.
        b[0] = std::min(xmin, xmax);
        b[1] = std::min(ymin, ymax);
        b[2] = std::max(xmin, xmax);
        b[3] = std::max(ymin, ymax);
        return S_OK;
    }
    HRESULT QueryCoords(double* xmin, double* ymin, double* xmax, double* ymax) override {
        if (!xmin || !ymin || !xmax || !ymax) return E_POINTER;
        const double nan = std::nan("");
        const bool e = s_.Empty();
        *xmin = e ? nan : s_.box[0];
        *ymin = e ? nan : s_.box[1];
        *xmax = e ? nan : s_.box[2];
        *ymax = e ? nan : s_.box[3];
        return S_OK;
    }

    // IHostPointCollection
    HRESULT GetPointCount(LONG* n) override { return Out(n, static_cast<LONG>(s_.PointCount())); }
    HRESULT GetPoint(LONG i, IHostPoint** point) override {
        if (!point) return E_POINTER;
        *point = nullptr;
        // The negative test must come before the cast, which would turn -1 into a huge index.
        if (i < 0 || static_cast<std::size_t>(i) >= s_.PointCount()) return E_INVALIDARG;
        ShapeData p;
        p.type = host::kPoint;
        const auto k = static_cast<std::size_t>(i);
        // Coordinates lie in pairs, so point 2 is xy[4] and xy[5], while its Z and M are at index
        // 2. The new point is a copy; moving it does not move the vertex.
        p.xy = {s_.xy[2 * k], s_.xy[2 * k + 1]};
        if (!s_.z.empty()) p.z = {s_.z[k]};
        if (!s_.m.empty()) p.m = {s_.m[k]};
        *point = _com_ptr_t<IHostPoint>(host::detail::NewGeometry(std::move(p), sr_)).Detach();
        return S_OK;
    }
    HRESULT AddPoint(IHostPoint* point, VARIANT* before, VARIANT* after) override {
        if (!point) return E_POINTER;
        // Points can only be appended; a caller asking for a position is refused instead of
        // getting the point at the end.
        if (!Omitted(before) || !Omitted(after)) return E_NOTIMPL;
        const ShapeData* p = host::detail::ShapeOf(point);
        if (!p || p->type != host::kPoint) return E_INVALIDARG;
        if (p->Empty()) return E_INVALIDARG;
        ShapeData& d = Change();
        const bool first = d.xy.empty();
        // The first point of a line or polygon opens part 0. Later ones need no entry, because the
        // last part runs to the end of the point list.
        if ((d.type == host::kPolygon || d.type == host::kPolyline) && d.parts.empty()) d.parts.push_back(0);
        // The values are copied: callers reuse one point object for every
        // vertex.
        d.xy.push_back(p->xy[0]);
        d.xy.push_back(p->xy[1]);
        // The first point settles whether the shape carries Z and M. A later point without them
        // contributes 0 to a shape that has them, and a later point's own values are ignored by a
        // shape that does not. This keeps both lists either empty or one value per point.
        if (first) {
            if (!p->z.empty()) d.z.clear();
            if (!p->m.empty()) d.m.clear();
        }
        if (!d.z.empty() || (first && !p->z.empty())) d.z.push_back(p->z.empty() ? 0.0 : p->z[0]);
        if (!d.m.empty() || (first && !p->m.empty())) d.m.push_back(p->m.empty() ? 0.0 : p->m[0]);
        return S_OK;
    }

    // IHostGeometryCollection
    HRESULT GetGeometryCount(LONG* n) override { return Out(n, static_cast<LONG>(s_.parts.size())); }
    HRESULT GetGeometry(LONG i, IHostGeometry** part) override {
        if (!part) return E_POINTER;
        *part = nullptr;
        if (i < 0 || static_cast<std::size_t>(i) >= s_.parts.size()) return E_INVALIDARG;
        const auto k = static_cast<std::size_t>(i);
        const auto a = static_cast<std::size_t>(s_.parts[k]);
        // A part ends where the next one starts, or at the last point. With parts {0, 4} and 9
        // points, part 1 covers points 4 to 8.
        const std::size_t b = k + 1 < s_.parts.size() ? static_cast<std::size_t>(s_.parts[k + 1]) : s_.PointCount();
        ShapeData p;
        // A polygon's part comes out as a ring, which has no parts list; any other part becomes a
        // polyline with the single part 0.
        p.type = s_.type == host::kPolygon ? host::kRing : host::kPolyline;
        if (p.type == host::kPolyline) p.parts = {0};
        p.xy.assign(s_.xy.begin() + 2 * a, s_.xy.begin() + 2 * b);
        if (!s_.z.empty()) p.z.assign(s_.z.begin() + a, s_.z.begin() + b);
        if (!s_.m.empty()) p.m.assign(s_.m.begin() + a, s_.m.begin() + b);
        *part = host::detail::NewGeometry(std::move(p), sr_).Detach();
        return S_OK;
    }
    HRESULT AddGeometry(IHostGeometry* part, VARIANT* before, VARIANT* after) override {
        if (!part) return E_POINTER;
        if (!Omitted(before) || !Omitted(after)) return E_NOTIMPL;
        const ShapeData* p = host::detail::ShapeOf(part);
        if (!p || (p->type != host::kRing && p->type != host::kPolyline && p->type != host::kPolygon)) return E_INVALIDARG;
        // The copy is needed because appending an object's points to themselves would read from
        // vectors that are growing.
        const ShapeData src = *p;  // part may be this object
        ShapeData& d = Change();
        const auto base = static_cast<std::int32_t>(d.PointCount());
        const bool hadPoints = base > 0;
        // A ring has no parts list and becomes one part, unless it has no points. Other starts
        // shift by the points already present: base 5 turns {0, 4} into {5, 9}.
        if (src.parts.empty()) {
            if (src.PointCount()) d.parts.push_back(base);
        } else {
            for (std::int32_t start : src.parts) d.parts.push_back(base + start);
        }
        d.xy.insert(d.xy.end(), src.xy.begin(), src.xy.end());
        // Keeps a Z or M list parallel to the points, which have been appended by now, so
        // PointCount() is the new total. Three points without Z plus two with {7, 8} give {0, 0,
        // 0, 7, 8}; {1, 2, 3} plus two points without Z gives {1, 2, 3, 0, 0}. When neither side
        // has values the list stays empty.
        auto extra = [&](std::vector<double>& mine, const std::vector<double>& theirs) {
            if (mine.empty() && hadPoints && theirs.empty()) return;
            if (mine.empty() && hadPoints) mine.assign(static_cast<std::size_t>(base), 0.0);
            if (theirs.empty() && !mine.empty()) mine.resize(d.PointCount(), 0.0);
            else mine.insert(mine.end(), theirs.begin(), theirs.end());
        };
        extra(d.z, src.z);
        extra(d.m, src.m);
        return S_OK;
    }

    // IHostCurve, IHostRing, IHostPolycurve, IHostPolygon
    HRESULT GetLength(double* length) override {
        if (!length) return E_POINTER;
        double total = 0;
        ForEachPart([&](std::size_t a, std::size_t b) {
            for (std::size_t i = a + 1; i < b; ++i) total += Distance(i - 1, i);
            // Counts the side back to the start of an open ring. For a closed ring this distance
            // is 0, so a unit square measures 4 either way.
            if ((s_.type == host::kPolygon || s_.type == host::kRing) && b - a > 1) total += Distance(b - 1, a);
        });
        *length = total;
        return S_OK;
    }
    HRESULT Close() override { return CloseParts(); }
    HRESULT IsExterior(VARIANT_BOOL* exterior) override {
        // A negative signed area means clockwise, which is this host's direction for outer rings;
        // Orientation uses the same test.
        return Out(exterior, Bool(host::detail::SignedArea(s_.xy.data(), s_.PointCount()) < 0));
    }
    // The second argument is ignored. Zero, negative or NaN lengths change nothing, and the
    // negated comparison is what catches NaN.
    HRESULT Densify(double maxSegmentLength, double) override {
        if (!(maxSegmentLength > 0)) return S_OK;
        ShapeData out;
        out.type = s_.type;
        const bool z = !s_.z.empty(), m = !s_.m.empty();
        ForEachPart([&](std::size_t a, std::size_t b) {
            out.parts.push_back(static_cast<std::int32_t>(out.PointCount()));
            for (std::size_t i = a; i < b; ++i) {
                if (i > a) {
                    // A segment of length 10 with a maximum of 4 gets ceil(2.5) = 3 steps, so two
                    // points are inserted, at 1/3 and 2/3. A segment within the limit gets one
                    // step, a zero-length one none, and the inner loop adds nothing for either.
                    const auto steps = static_cast<std::size_t>(std::ceil(Distance(i - 1, i) / maxSegmentLength));
                    for (std::size_t k = 1; k < steps; ++k) {
                        const double t = static_cast<double>(k) / static_cast<double>(steps);
                        out.xy.push_back(s_.xy[2 * (i - 1)] + t * (s_.xy[2 * i] - s_.xy[2 * (i - 1)]));
                        out.xy.push_back(s_.xy[2 * (i - 1) + 1] + t * (s_.xy[2 * i + 1] - s_.xy[2 * (i - 1) + 1]));
                        // Z and M are interpolated with the same fraction as the position.
                        if (z) out.z.push_back(s_.z[i - 1] + t * (s_.z[i] - s_.z[i - 1]));
                        if (m) out.m.push_back(s_.m[i - 1] + t * (s_.m[i] - s_.m[i - 1]));
                    }
                }
                out.xy.push_back(s_.xy[2 * i]);
                out.xy.push_back(s_.xy[2 * i + 1]);
                if (z) out.z.push_back(s_.z[i]);
                if (m) out.m.push_back(s_.m[i]);
            }
        });
        // Restores the form without parts, as a ring has it, after the loop recorded a start for
        // its single range.
        if (s_.parts.empty()) out.parts.clear();
        Change() = std::move(out);
        return S_OK;
    }
    HRESULT Finish() override { return CloseParts(); }
    HRESULT SimplifyPolygon() override { return Simplify(); }

    // IHostSegmentCollection
    HRESULT HasNonLinearSegments(VARIANT_BOOL* curved) override { return Out(curved, VARIANT_FALSE); }

    // IHostShapeBuffer
    HRESULT GetShapeBufferSize(LONG* bytes) override {
        return Out(bytes, static_cast<LONG>(host::detail::RecordSize(s_)));
    }
    HRESULT GetShapeType(LONG* type, LONG* unused) override {
        if (unused) *unused = 0;
        return Out(type, static_cast<LONG>(host::detail::RecordType(s_)));
    }
    // On entry bytes holds the room in the buffer, on return the number written. A buffer too
    // small is refused before anything is written.
    HRESULT ExportToShape(LONG, LONG* bytes, BYTE* buffer) override {
        if (!bytes || !buffer) return E_POINTER;
        const std::size_t need = host::detail::RecordSize(s_);
        if (*bytes < 0 || static_cast<std::size_t>(*bytes) < need) return E_INVALIDARG;
        host::detail::WriteRecord(s_, buffer);
        *bytes = static_cast<LONG>(need);
        return S_OK;
    }
    HRESULT ImportFromShape(LONG, LONG* bytes, BYTE* buffer) override {
        if (!bytes || !buffer) return E_POINTER;
        if (*bytes < 0) return E_INVALIDARG;
        // Read into a separate shape so that a malformed record leaves this object untouched. On
        // return bytes tells how much of the buffer the record took.
        ShapeData d;
        d.type = s_.type;
        std::size_t used = 0;
        if (!host::detail::ReadRecord(buffer, static_cast<std::size_t>(*bytes), d, &used)) return E_INVALIDARG;
        Change() = std::move(d);
        *bytes = static_cast<LONG>(used);
        return S_OK;
    }

    // IHostRelationalOperator
    HRESULT Equals(IHostGeometry* o, VARIANT_BOOL* r) override { return Relate(o, r, GEOSEquals_r); }
    HRESULT Touches(IHostGeometry* o, VARIANT_BOOL* r) override { return Relate(o, r, GEOSTouches_r); }
    HRESULT Contains(IHostGeometry* o, VARIANT_BOOL* r) override { return Relate(o, r, GEOSContains_r); }
    HRESULT Within(IHostGeometry* o, VARIANT_BOOL* r) override { return Relate(o, r, GEOSWithin_r); }
    HRESULT Disjoint(IHostGeometry* o, VARIANT_BOOL* r) override { return Relate(o, r, GEOSDisjoint_r); }
    HRESULT Crosses(IHostGeometry* o, VARIANT_BOOL* r) override { return Relate(o, r, GEOSCrosses_r); }
    HRESULT Overlaps(IHostGeometry* o, VARIANT_BOOL* r) override { return Relate(o, r, GEOSOverlaps_r); }

    // IHostTopologicalOperator(2)
    HRESULT IsKnownSimple(VARIANT_BOOL* simple) override { return Out(simple, Bool(knownSimple_)); }
    HRESULT IsSimple(VARIANT_BOOL* simple) override {
        if (!simple) return E_POINTER;
        if (s_.type == host::kPolygon) {
            // Here a polygon is simple when GEOS finds it valid and its rings run in the expected
            // directions; one without a GEOS form counts as simple.
            GeosPtr g(host::detail::ToGeos(s_));
            *simple = Bool(!g || (GEOSisValid_r(Geos(), g.get()) == 1 && RingsOriented()));
            return S_OK;
        }
        // DropRepeats rewrites its argument, so the test runs on a copy and only the verdict is
        // kept.
        ShapeData copy = s_;
        const bool changed = DropRepeats(copy);
        *simple = Bool(!changed);
        return S_OK;
    }
    HRESULT Simplify() override {
        if (s_.type == host::kPolygon) {
            GeosPtr g(host::detail::ToGeos(s_));
            // A result other than 1 means invalid or, with 2, that GEOS failed; both lead to the
            // repair. The repaired rings come from GEOS and replace the stored ones.
            if (g && GEOSisValid_r(Geos(), g.get()) != 1) {
                GeosPtr valid(GEOSMakeValid_r(Geos(), g.get()));
                if (!valid) return E_FAIL;
                ShapeData d = host::detail::FromGeos(valid.get(), host::kDimension2);
                Change() = std::move(d);
            } else {
                // Valid as it stands: the rings' own points (Z and M
                // included) are kept, closed and reoriented.
                const int points = g ? GEOSGetNumCoordinates_r(Geos(), g.get()) : 0;
                // Checks that the conversion left no ring out: GEOS rings are closed, so each open
                // one adds a point. An open square has 4 stored points and 5 in GEOS, which
                // matches 4 + 1. A negative count is a GEOS error.
                if (points >= 0 && static_cast<std::size_t>(points) == s_.PointCount() + OpenRings()) {
                    // Must be asked before CloseParts, after which no ring is open. If points were
                    // added, the GEOS form is not kept.
                    const bool closed = OpenRings() == 0;
                    CloseParts();
                    // Unchanged, the shape's GEOS form serves the operation
                    // that usually follows (a clip).
                    if (Orientation(true) && closed) held_.Hold(std::move(g));
                } else {
                    Change() = host::detail::FromGeos(g.get(), host::kDimension2);  // degenerate rings dropped
                }
            }
        } else if (s_.type == host::kPolyline || s_.type == host::kMultipoint) {
            ShapeData d = s_;
            if (DropRepeats(d)) Change() = std::move(d);
        }
        // Set last, because every replacement of the shape through Change() clears it.
        knownSimple_ = true;
        return S_OK;
    }
    HRESULT Intersect(IHostGeometry* other, LONG dimension, IHostGeometry** result) override {
        if (!result) return E_POINTER;
        *result = nullptr;
        // The caller picks whether points, lines or areas of the overlap are wanted, since two
        // polygons may share an edge as well as an area.
        if (dimension != host::kDimension0 && dimension != host::kDimension1 && dimension != host::kDimension2)
            return E_INVALIDARG;
        GeosPtr a, b;
        HRESULT hr = Operands(other, a, b);
        if (FAILED(hr)) return hr;
        // An empty operand skips GEOS and gives an empty result of the wanted dimension. A null
        // from GEOS with both operands present is an error, because a mere lack of overlap yields
        // an empty geometry.
        GeosPtr r(a && b ? GEOSIntersection_r(Geos(), a.get(), b.get()) : nullptr);
        if (a && b && !r) return E_FAIL;
        *result = host::detail::NewGeometry(host::detail::FromGeos(r.get(), dimension), sr_).Detach();
        return S_OK;
    }
    HRESULT Union(IHostGeometry* other, IHostGeometry** result) override {
        if (!result) return E_POINTER;
        *result = nullptr;
        GeosPtr a, b;
        HRESULT hr = Operands(other, a, b);
        if (FAILED(hr)) return hr;
        GeosPtr r;
        // With one empty operand the union is a copy of the other; with both empty, r stays null
        // and the result is empty.
        if (a && b) r.reset(GEOSUnion_r(Geos(), a.get(), b.get()));
        else if (a || b) r.reset(GEOSGeom_clone_r(Geos(), a ? a.get() : b.get()));
        if ((a || b) && !r) return E_FAIL;
        LONG dim = DimensionOf(s_.type);
        ShapeData d = host::detail::FromGeos(r.get(), dim);
        // Keeps a point a point when the union still has a single position, as when it is joined
        // with itself.
        if (s_.type == host::kPoint && d.PointCount() == 1) d.type = host::kPoint;
        *result = host::detail::NewGeometry(std::move(d), sr_).Detach();
        return S_OK;
    }
    HRESULT PutIsKnownSimple(VARIANT_BOOL simple) override {
        knownSimple_ = simple != VARIANT_FALSE;
        return S_OK;
    }

    // IHostClone
    HRESULT Clone(IHostClone** copy) override {
        if (!copy) return E_POINTER;
        // The copy has its own coordinates and shares the spatial reference object. The held GEOS
        // form stays behind, while the simple flag, still true for equal points, is passed on
        // below.
        auto* g = new Geometry(s_, sr_);
        g->knownSimple_ = knownSimple_;
        *copy = g;
        return S_OK;
    }
    HRESULT Assign(IHostClone* other) override {
        const ShapeData* o = host::detail::ShapeOf(other);
        // The types must match because the interfaces this object answers depend on its type.
        if (!o || o->type != s_.type) return E_INVALIDARG;
        const ShapeData copy = *o;
        Change() = copy;
        _com_ptr_t<IHostGeometry> g(other);
        _com_ptr_t<IHostSpatialReference> r;
        if (g) g->GetSpatialReference(&r);
        // The source's reference is taken over too; a source without one supplies the unknown
        // reference object.
        sr_ = r;
        return S_OK;
    }
    HRESULT IsEqual(IHostClone* other, VARIANT_BOOL* equal) override {
        if (!equal) return E_POINTER;
        const ShapeData* o = host::detail::ShapeOf(other);
        // Exact comparison without tolerance: the same ring starting at another vertex differs.
        // Spatial references play no part.
        bool same = o && o->type == s_.type && o->parts == s_.parts && o->xy == s_.xy && o->z == s_.z && o->m == s_.m;
        // Envelopes keep their extent in box, which the comparison above does not cover. Two empty
        // ones are equal whatever their boxes hold.
        if (same && s_.type == host::kEnvelope) same = s_.Empty() == o->Empty() && (s_.Empty() || std::equal(s_.box, s_.box + 4, o->box));
        *equal = Bool(same);
        return S_OK;
    }
    HRESULT IsIdentical(IHostClone* other, VARIANT_BOOL* identical) override {
        if (!identical) return E_POINTER;
        *identical = Bool(other && com::IdentityOf(other) == Identity());
        return S_OK;
    }

private:
    // Decides from the type alone. COM expects an object to answer the same way throughout its
    // life, so code that replaces s_ must keep its type.
    bool Answers(REFIID riid) const {
        const LONG t = s_.type;
        const bool multi = t == host::kPolygon || t == host::kPolyline;
        if (riid == IID_IHostPolygon) return t == host::kPolygon;
        if (riid == IID_IHostPolyline) return t == host::kPolyline;
        if (riid == IID_IHostMultipoint) return t == host::kMultipoint;
        if (riid == IID_IHostRing) return t == host::kRing;
        if (riid == IID_IHostPoint) return t == host::kPoint;
        if (riid == IID_IHostEnvelope) return t == host::kEnvelope;
        if (riid == IID_IHostCurve || riid == IID_IHostSegmentCollection) return multi || t == host::kRing;
        if (riid == IID_IHostPolycurve || riid == IID_IHostGeometryCollection) return multi;
        if (riid == IID_IHostPointCollection) return multi || t == host::kRing || t == host::kMultipoint;
        if (riid == IID_IHostShapeBuffer || riid == IID_IHostTopologicalOperator || riid == IID_IHostTopologicalOperator2)
            return t != host::kEnvelope && t != host::kRing;
        // What remains, such as IUnknown, cloning and relational tests, goes to the base class,
        // which still refuses identifiers it does not know.
        return true;
    }

    template <class T>
    static HRESULT Out(T* out, T value) {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }

    // The stored shape, for a change: drops what was derived from it.
    ShapeData& Change() {
        knownSimple_ = false;
        held_.Drop();
        return s_;
    }

    // The index follows the box order xmin, ymin, xmax, ymax; an empty envelope answers NaN.
    HRESULT Side(double* v, int i) {
        if (!v) return E_POINTER;
        *v = s_.Empty() ? std::nan("") : s_.box[i];
        return S_OK;
    }

    // Returns false for an empty shape but fills b regardless, which GetEnvelope relies on. For
    // points the search starts from an inverted, extreme box, so the first point sets all four
    // sides.
    bool Box(double b[4]) const {
        if (s_.type == host::kEnvelope) {
            std::copy(s_.box, s_.box + 4, b);
            return !s_.Empty();
        }
        b[0] = b[1] = std::numeric_limits<double>::max();
        b[2] = b[3] = std::numeric_limits<double>::lowest();
        for (std::size_t i = 0; i < s_.PointCount(); ++i) {
            b[0] = std::min(b[0], s_.xy[2 * i]);
            b[1] = std::min(b[1], s_.xy[2 * i + 1]);
            b[2] = std::max(b[2], s_.xy[2 * i]);
            b[3] = std::max(b[3], s_.xy[2 * i + 1]);
        }
        if (s_.Empty()) {
            b[0] = b[1] = 0;
            b[2] = b[3] = -1;
        }
        return !s_.Empty();
    }

    double Distance(std::size_t i, std::size_t j) const {
        return std::hypot(s_.xy[2 * j] - s_.xy[2 * i], s_.xy[2 * j + 1] - s_.xy[2 * i + 1]);
    }

    // Calls f with half-open ranges [a, b) of point indexes. A shape with points but no parts
    // list, such as a ring, is one range; without either, f is not called. Parts {0, 4} with 9
    // points give (0, 4) and (4, 9).
    template <class F>
    void ForEachPart(F f) const {
        const std::size_t n = s_.PointCount();
        if (s_.parts.empty()) {
            if (n) f(std::size_t{0}, n);
            return;
        }
        for (std::size_t i = 0; i < s_.parts.size(); ++i)
            f(static_cast<std::size_t>(s_.parts[i]), i + 1 < s_.parts.size() ? static_cast<std::size_t>(s_.parts[i + 1]) : n);
    }

    // A ring is closed when its last point repeats the first exactly in x and y; Z and M are not
    // compared. A ring of one point counts as closed.
    std::size_t OpenRings() const {
        std::size_t open = 0;
        ForEachPart([&](std::size_t a, std::size_t b) {
            if (b > a && (s_.xy[2 * a] != s_.xy[2 * (b - 1)] || s_.xy[2 * a + 1] != s_.xy[2 * (b - 1) + 1])) ++open;
        });
        return open;
    }

    // Appends the first point of every open ring to it.
    HRESULT CloseParts() {
        if (s_.type != host::kPolygon && s_.type != host::kRing) return S_OK;
        // Returning early leaves the held GEOS form and the simple flag alone when there is
        // nothing to add.
        if (!OpenRings()) return S_OK;
        ShapeData out;
        out.type = s_.type;
        const bool z = !s_.z.empty(), m = !s_.m.empty();
        ForEachPart([&](std::size_t a, std::size_t b) {
            // The start is taken from the new list, because each point added to an earlier ring
            // shifts the later ones.
            if (s_.type == host::kPolygon) out.parts.push_back(static_cast<std::int32_t>(out.PointCount()));
            for (std::size_t i = a; i < b; ++i) {
                out.xy.insert(out.xy.end(), {s_.xy[2 * i], s_.xy[2 * i + 1]});
                if (z) out.z.push_back(s_.z[i]);
                if (m) out.m.push_back(s_.m[i]);
            }
            if (s_.xy[2 * a] != s_.xy[2 * (b - 1)] || s_.xy[2 * a + 1] != s_.xy[2 * (b - 1) + 1]) {
                out.xy.insert(out.xy.end(), {s_.xy[2 * a], s_.xy[2 * a + 1]});
                if (z) out.z.push_back(s_.z[a]);
                if (m) out.m.push_back(s_.m[a]);
            }
        });
        // Change() clears the flag, but writing out the closing point does not alter the outline,
        // so the earlier knowledge is put back.
        const bool simple = knownSimple_;
        Change() = std::move(out);
        knownSimple_ = simple;
        return S_OK;
    }

    // Outer rings clockwise, holes counter-clockwise (by nesting).
    bool RingsOriented() { return Orientation(false); }
    void OrientRings() { Orientation(true); }
    // Tells whether all rings ran the right way before the call; with fix it also reverses those
    // that did not, and still returns false. Simplify uses that to see that its GEOS form no
    // longer matches.
    bool Orientation(bool fix) {
        bool ok = true;
        std::vector<std::pair<std::size_t, std::size_t>> rings;
        ForEachPart([&](std::size_t a, std::size_t b) {
            if (b > a) rings.emplace_back(a, b);
        });
        const std::vector<int> depth = host::detail::RingDepths(s_);
        for (std::size_t r = 0; r < rings.size() && r < depth.size(); ++r) {
            const auto [a, b] = rings[r];
            const bool clockwise = host::detail::SignedArea(&s_.xy[2 * a], b - a) < 0;
            // Even depth is an outer ring and must be clockwise, odd depth a hole and must not be.
            // A counter-clockwise ring at depth 0 compares false with true and is reversed; at
            // depth 1 it compares false with false and stays.
            if (clockwise == (depth[r] % 2 == 0)) continue;
            ok = false;
            if (fix) Reverse(a, b);
        }
        return ok;
    }

    void Reverse(std::size_t a, std::size_t b) {
        // The points are swapped in place without Change(), so the held form has to be dropped
        // here. The simple flag is left as it is.
        held_.Drop();
        for (std::size_t i = a, j = b - 1; i < j; ++i, --j) {
            std::swap(s_.xy[2 * i], s_.xy[2 * j]);
            std::swap(s_.xy[2 * i + 1], s_.xy[2 * j + 1]);
            if (!s_.z.empty()) std::swap(s_.z[i], s_.z[j]);
            if (!s_.m.empty()) std::swap(s_.m[i], s_.m[j]);
        }
    }

    // Removes repeated consecutive points (any repeat in a multipoint) and
    // parts left with fewer than two points; true when anything changed.
    static bool DropRepeats(ShapeData& d) {
        ShapeData out;
        out.type = d.type;
        const bool z = !d.z.empty(), m = !d.m.empty();
        // Copies one point with the Z and M values it has, so the lists stay parallel.
        auto keep = [&](std::size_t i) {
            out.xy.insert(out.xy.end(), {d.xy[2 * i], d.xy[2 * i + 1]});
            if (z) out.z.push_back(d.z[i]);
            if (m) out.m.push_back(d.m[i]);
        };
        const std::size_t n = d.PointCount();
        if (d.type == host::kMultipoint) {
            // Each point is compared with those already kept, so the work grows with the square of
            // the count. The first of equal points survives with its Z and M.
            for (std::size_t i = 0; i < n; ++i) {
                bool seen = false;
                for (std::size_t k = 0; k < out.PointCount() && !seen; ++k)
                    seen = out.xy[2 * k] == d.xy[2 * i] && out.xy[2 * k + 1] == d.xy[2 * i + 1];
                if (!seen) keep(i);
            }
        } else {
            for (std::size_t p = 0; p < d.parts.size(); ++p) {
                const auto a = static_cast<std::size_t>(d.parts[p]);
                const std::size_t b = p + 1 < d.parts.size() ? static_cast<std::size_t>(d.parts[p + 1]) : n;
                const std::size_t start = out.PointCount();
                // Compares with the previous point of the source, so A A A B gives A B. Points
                // that differ only in Z or M count as repeats, and the first point of a part is
                // kept even if it equals the end of the part before.
                for (std::size_t i = a; i < b; ++i)
                    if (i == a || d.xy[2 * i] != d.xy[2 * (i - 1)] || d.xy[2 * i + 1] != d.xy[2 * (i - 1) + 1]) keep(i);
                // A part of (1, 1), (1, 1) shrinks to one point; cutting the lists back to start
                // removes that point as well, and no part is recorded.
                if (out.PointCount() - start < 2) {
                    out.xy.resize(2 * start);
                    if (z) out.z.resize(start);
                    if (m) out.m.resize(start);
                } else {
                    out.parts.push_back(static_cast<std::int32_t>(start));
                }
            }
        }
        const bool changed = out.xy != d.xy || out.parts != d.parts;
        d = std::move(out);
        return changed;
    }

    // Gets the GEOS forms of both sides, null for an empty one. No projection takes place, so both
    // geometries must already be in the same coordinates.
    HRESULT Operands(IHostGeometry* other, GeosPtr& a, GeosPtr& b) const {
        if (!other) return E_POINTER;
        IShapeState* state = nullptr;
        if (FAILED(other->QueryInterface(IID_ShapeState, reinterpret_cast<void**>(&state)))) return E_INVALIDARG;
        // Each form is owned by the caller from here on and does not depend on its object. If
        // other is this object, the first call may take the held form and the second builds a new
        // one.
        a = TakeGeos();
        b = state->TakeGeos();
        state->Release();
        return S_OK;
    }

    using Predicate = char (*)(GEOSContextHandle_t, const GEOSGeometry*, const GEOSGeometry*);
    // Shared path of the relational tests; the predicate is a GEOS function that gets this
    // geometry first, which matters for Contains and Within.
    HRESULT Relate(IHostGeometry* other, VARIANT_BOOL* result, Predicate test) {
        if (!result) return E_POINTER;
        GeosPtr a, b;
        HRESULT hr = Operands(other, a, b);
        if (FAILED(hr)) return hr;
        if (!a || !b) {
            // An empty operand: disjoint from everything, related to nothing.
            *result = Bool(test == GEOSDisjoint_r);
            return S_OK;
        }
        const char r = test(Geos(), a.get(), b.get());
        // The GEOS predicates answer 0 or 1, and 2 when they fail, so a failure must not be read
        // as true.
        if (r == 2) return E_FAIL;
        *result = Bool(r == 1);
        return S_OK;
    }

    ShapeData s_;
    // May be null, which GetSpatialReference reports as the unknown reference.
    _com_ptr_t<IHostSpatialReference> sr_;
    bool knownSimple_ = false;
    mutable HeldGeos held_;  // s_'s GEOS form, left by an operation
};

class GeometryFactory final : public com::Object<IHostGeometryFactory> {
public:
    HRESULT CreateEmptyGeometry(LONG type, IHostGeometry** geometry) override {
        if (!geometry) return E_POINTER;
        *geometry = nullptr;
        // The accepted types form one range of numbers from kPoint to kPolygon; anything outside
        // is refused.
        if (type < host::kPoint || type > host::kPolygon) return E_INVALIDARG;
        ShapeData s;
        s.type = type;
        *geometry = host::detail::NewGeometry(std::move(s), nullptr).Detach();
        return S_OK;
    }
    HRESULT CreateGeometryFromShape(BYTE* buffer, LONG* bytes, IHostGeometry** geometry) override {
        if (!buffer || !bytes || !geometry) return E_POINTER;
        *geometry = nullptr;
        // The type number takes the first four bytes, so a shorter buffer cannot be read at all.
        if (*bytes < 4) return E_INVALIDARG;
        // Assembles the type with the lowest byte first: bytes 5, 0, 0, 0 give 5. The top byte is
        // widened to unsigned before the shift so that it cannot run into the sign bit of an int.
        const std::int32_t t = static_cast<std::int32_t>(buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) | (std::uint32_t{buffer[3]} << 24));
        ShapeData s;
        s.type = host::detail::HostTypeOfRecord(t);
        if (s.type == host::kNoGeometry) return E_INVALIDARG;
        std::size_t used = 0;
        if (!host::detail::ReadRecord(buffer, static_cast<std::size_t>(*bytes), s, &used)) return E_INVALIDARG;
        *bytes = static_cast<LONG>(used);
        *geometry = host::detail::NewGeometry(std::move(s), nullptr).Detach();
        return S_OK;
    }
};

// One creator per geometry type, with the signature class registration asks for. The object starts
// empty and without a spatial reference.
template <LONG Type>
HRESULT MakeEmpty(IUnknown** out) {
    ShapeData s;
    s.type = Type;
    *out = host::detail::NewGeometry(std::move(s), nullptr).Detach();
    return S_OK;
}

}  // namespace

namespace host {

// Returns a pointer into the object, not a copy: it is valid only while the object lives, and
// later changes show through it. Null means no geometry was given or it is of another
// implementation.
const ShapeData* ShapeOf(IUnknown* geometry) {
    if (!geometry) return nullptr;
    IShapeState* s = nullptr;
    if (FAILED(geometry->QueryInterface(IID_ShapeState, reinterpret_cast<void**>(&s)))) return nullptr;
    const ShapeData* d = &s->Shape();
    s->Release();  // the caller holds the object
    return d;
}

_com_ptr_t<IHostGeometry> NewGeometry(ShapeData shape, IHostSpatialReference* reference) {
    auto* g = new Geometry(std::move(shape), reference);
    // The cast picks one of the several base paths to IHostGeometry, which would otherwise be
    // ambiguous, and works for every shape type. A new object already counts one reference; false
    // makes the pointer take it over without adding another.
    return _com_ptr_t<IHostGeometry>(static_cast<IHostPolygon*>(g), false);
}

void RegisterGeometryClasses() {
    static std::once_flag once;
    // May be called repeatedly and from several threads: the registrations run once, and other
    // callers wait until they are finished.
    std::call_once(once, [] {
        com::RegisterComClasses();
        com::RegisterClass(CLSID_Point, u"", &MakeEmpty<kPoint>);
        com::RegisterClass(CLSID_Multipoint, u"", &MakeEmpty<kMultipoint>);
        com::RegisterClass(CLSID_Polyline, u"", &MakeEmpty<kPolyline>);
        com::RegisterClass(CLSID_Polygon, u"", &MakeEmpty<kPolygon>);
        com::RegisterClass(CLSID_Ring, u"", &MakeEmpty<kRing>);
        com::RegisterClass(CLSID_Envelope, u"", &MakeEmpty<kEnvelope>);
        // The factory's first reference goes to the caller through its identity pointer.
        com::RegisterClass(CLSID_GeometryEnvironment, u"", [](IUnknown** out) {
            *out = (new GeometryFactory)->Identity();
            return S_OK;
        });
        com::RegisterClass(CLSID_SpatialReferenceEnvironment, u"", &host::detail::CreateReferenceFactory);
    });
}

}  // namespace host
