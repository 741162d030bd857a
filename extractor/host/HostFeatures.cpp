#include "extractor/host/HostFeatures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "extractor/dda/Fields.h"
#include "extractor/dda/Geometry.h"
#include "extractor/host/HostMap.h"
#include "extractor/host/HostSymbols.h"
#include "extractor/kvo/CodingCrew.h"
#include "extractor/kvo/ReadAhead.h"
#include "extractor/kvo/ValueAccessors.h"
#include "extractor/kvosource/MultiShapeBatches.h"
#include "extractor/kvoworkspace/KvoWorkspace.h"
#include "extractor/tasks/PropertyKeys.h"
#include "extractor/tasks/PropertySet.h"
#include "platform/win32/bstr.h"
#include "platform/win32/threads.h"

namespace dda {

using decore::gis_variant_t;

namespace {

// An owned BSTR.
struct Bstr {
    BSTR p = nullptr;
    Bstr() = default;
    explicit Bstr(const std::u16string& s) : p(SysAllocString(s.c_str())) {}
    ~Bstr() { SysFreeString(p); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    std::u16string Text() const { return p ? std::u16string(p, SysStringLen(p)) : std::u16string(); }
};

struct Variant {
    VARIANT v;
    Variant() { VariantInit(&v); }
    ~Variant() { VariantClear(&v); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
};

[[noreturn]] void Fail(const std::u16string& text) { throw decore::str_t(text.c_str()); }

// Raises what a failed host call left in the thread's error info (the file
// and the cause), else text.
[[noreturn]] void FailHostCall(const std::u16string& text) {
    IErrorInfo* info = nullptr;
    BSTR description = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        info->GetDescription(&description);
        info->Release();
    }
    const std::u16string given = description ? std::u16string(description, SysStringLen(description)) : u"";
    SysFreeString(description);
    Fail(given.empty() ? text : given);
}

template <class I>
_com_ptr_t<I> Create(const CLSID& clsid) {
    _com_ptr_t<I> p;
    const HRESULT hr = p.CreateInstance(clsid);
    if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
    if (!p) _com_issue_error(E_POINTER);
    return p;
}

_com_ptr_t<IHostSpatialReferenceFactory> ReferenceFactory() {
    host::RegisterGeometryClasses();
    return Create<IHostSpatialReferenceFactory>(CLSID_SpatialReferenceEnvironment);
}

bool Unknown(IHostSpatialReference* reference) {
    return !reference || _com_ptr_t<IHostUnknownCoordinateSystem>(reference);
}

class DDASpatialReference : public IDDASpatialReference {
public:
    explicit DDASpatialReference(IHostSpatialReference* reference) : m_reference(reference) {}

    IDDAGeometry* ProjectGeometry(IDDAGeometry* geometry) override {
        if (!geometry) return nullptr;
        decore::shp_t shape;
        if (!GeometryToShape(geometry, shape)) return nullptr;
        auto from = DDAPtr<IDDASpatialReference>::Attach(GeometrySpatialReference(geometry));
        decore::shp_t projected;
        ProjectShape(&shape, from.get(), &projected);
        IDDAGeometry* out = ShapeToGeometry(projected);
        if (out) {
            // Unmoved points keep the geometry's own system.
            if (auto* second = dynamic_cast<IDDAGeometry2*>(out))
                second->SetSpatialReference(HostReferenceOf(from.get()) ? this : nullptr);
        }
        return out;
    }
    void ProjectExtent(const CDoubleBox8* from, IDDASpatialReference* fromReference, CDoubleBox8* to) override {
        if (!from || !to) return;
        *to = *from;
        if (from->BaseKind() != CDoubleBox8::kBox) return;
        // The box's outline with 16 points a side, projected, bounds the
        // projected box.
        constexpr int kSide = 16;
        decore::shp_t ring;
        ring.Create(5, 4 * kSide + 1, 1, 0);
        std::vector<double> xy;
        for (int side = 0; side < 4; ++side) {
            for (int i = 0; i < kSide; ++i) {
                const double t = static_cast<double>(i) / kSide;
                double x = 0, y = 0;
                switch (side) {
                    case 0: x = from->xmin + t * (from->xmax - from->xmin); y = from->ymin; break;
                    case 1: x = from->xmax; y = from->ymin + t * (from->ymax - from->ymin); break;
                    case 2: x = from->xmax - t * (from->xmax - from->xmin); y = from->ymax; break;
                    default: x = from->xmin; y = from->ymax - t * (from->ymax - from->ymin); break;
                }
                xy.insert(xy.end(), {x, y});
            }
        }
        xy.insert(xy.end(), {xy[0], xy[1]});
        decore::StoreInt32(ring.GetParts(), 0);
        ring.SetPoints(xy.data());
        ring.RecomputeExtent();
        decore::shp_t projected;
        ProjectShape(&ring, fromReference, &projected);
        if (projected.GetType() != 0) projected.GetEnvelope(*to);
    }
    void ProjectShape(decore::shp_t* from, IDDASpatialReference* fromReference, decore::shp_t* to) override {
        if (!from || !to) return;
        *to = decore::shp_t();
        HostGeometryPtr g = ShapeToHostGeometry(*from, HostReferenceOf(fromReference));
        if (!g || FAILED(g->Project(m_reference))) return;
        HostGeometryToShape(g, *to);
    }
    bool IsEqual(IDDASpatialReference* other) override {
        IHostSpatialReference* theirs = HostReferenceOf(other);
        if (!theirs) return false;
        _com_ptr_t<IHostClone> mine(m_reference.GetInterfacePtr());
        _com_ptr_t<IHostClone> clone(theirs);
        VARIANT_BOOL equal = VARIANT_FALSE;
        return mine && clone && SUCCEEDED(mine->IsEqual(clone, &equal)) && equal == VARIANT_TRUE;
    }

    IHostSpatialReference* Host() const { return m_reference; }

private:
    HostReferencePtr m_reference;
};

std::u16string Property(IDDAExtractionTask* task, const WCHAR* key) {
    auto properties = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
    return PropertyText(properties.get(), key);
}

// The host type of a geometry definition as a shape type: 1 point,
// 3 polyline, 5 polygon, 8 multipoint, 0 otherwise.
int ShapeTypeOfHostType(LONG type) {
    switch (type) {
        case host::kPoint: return kGeometryPoint;
        case host::kPolyline: return kGeometryPolyline;
        case host::kPolygon: return kGeometryPolygon;
        case host::kMultipoint: return kGeometryMultipoint;
        default: return kGeometryNone;
    }
}

// Milliseconds from 1970-01-01 of an automation date, whole seconds only.
std::int64_t DateMillis(double date) {
    const double day = std::trunc(date);
    const double fraction = std::fabs(date - day);
    const std::int64_t seconds = std::llround(fraction * 86400000.0) / 1000;
    return (static_cast<std::int64_t>(day) - 25569) * 86400000 + seconds * 1000;
}

// The source feature class of a task: its first layer's.
_com_ptr_t<IHostFeatureClass> TaskSourceClass(IDDATask* task) {
    auto* source = dynamic_cast<IDDAExtractionTaskSource*>(task);
    auto layer = source ? DDAPtr<IDDALayer>::Attach(source->GetLayer(0)) : DDAPtr<IDDALayer>();
    auto feature = layer ? HostLayerOf(layer.get()).As<hostcarto::IFeatureLayer>() : hostgp::Ref<hostcarto::IFeatureLayer>();
    _com_ptr_t<IHostFeatureClass> featureClass;
    if (feature) feature->OpenFeatureClass(&featureClass);
    return featureClass;
}

}  // namespace

// ---- Spatial references ------------------------------------------------------------

IDDASpatialReference* WrapSpatialReference(IHostSpatialReference* reference) {
    if (Unknown(reference)) return nullptr;
    return NewDDA<DDASpatialReference>(reference);
}

IHostSpatialReference* HostReferenceOf(IDDASpatialReference* reference) {
    auto* own = dynamic_cast<DDASpatialReference*>(reference);
    return own ? own->Host() : nullptr;
}

IDDASpatialReference* SpatialReferenceFromText(const WCHAR* text) {
    if (!text || !*text) return nullptr;
    Bstr b{std::u16string(text)};
    HostReferencePtr reference;
    LONG read = 0;
    if (FAILED(ReferenceFactory()->CreateFromText(b.p, &reference, &read))) return nullptr;
    return WrapSpatialReference(reference);
}

IDDASpatialReference* SpatialReferenceFromFile(const WCHAR* path) {
    if (!path || !*path) return nullptr;
    Bstr b{std::u16string(path)};
    HostReferencePtr reference;
    if (FAILED(ReferenceFactory()->CreateFromFile(b.p, &reference))) return nullptr;
    return WrapSpatialReference(reference);
}

IDDASpatialReference* TaskSourceSpatialReference(IDDATask* task) {
    _com_ptr_t<IHostSpatialDataset> dataset(TaskSourceClass(task).GetInterfacePtr());
    HostReferencePtr reference;
    if (!dataset || FAILED(dataset->GetSpatialReference(&reference))) return nullptr;
    return WrapSpatialReference(reference);
}

// ---- Geometry conversions ---------------------------------------------------------

namespace {

// Writes a shape record into shape's own block: a block it already holds is
// written over (grown when short), so a reused shape costs no allocation.
// size(LONG*) and write(LONG*, BYTE*) answer as IHostShapeBuffer's
// GetShapeBufferSize and ExportToShape. A failure, a null record and the Z
// and M kinds leave an empty shape.
template <class Size, class Write>
void ExportShapeInto(decore::shp_t& shape, Size size, Write write) {
    LONG bytes = 0;
    if (FAILED(size(&bytes)) || bytes < 4) {
        shape = decore::shp_t();
        return;
    }
    if (shape.IsAttached()) shape = decore::shp_t();
    const LONG room = bytes;
    shape.Resize(static_cast<std::uint32_t>(bytes));
    BYTE* data = shape.GetWritableData();
    const bool exported = SUCCEEDED(write(&bytes, data)) && bytes >= 4 && bytes <= room;
    shape.CommitWrite();
    const std::uint32_t type = exported ? decore::LoadUInt32(shape.GetData()) : 0;
    if (type != 1 && type != 3 && type != 5 && type != 8) {  // null, Z and M kinds
        shape = decore::shp_t();
        return;
    }
    if (bytes < room) shape.Resize(static_cast<std::uint32_t>(bytes));
}

}  // namespace

void HostGeometryToShape(IHostGeometry* geometry, decore::shp_t& shape) {
    _com_ptr_t<IHostShapeBuffer> buffer(geometry);
    if (!buffer) {
        shape = decore::shp_t();
        return;
    }
    ExportShapeInto(
        shape, [&](LONG* bytes) { return buffer->GetShapeBufferSize(bytes); },
        [&](LONG* bytes, BYTE* data) { return buffer->ExportToShape(0, bytes, data); });
}

HostGeometryPtr ShapeToHostGeometry(const decore::shp_t& shape, IHostSpatialReference* reference) {
    const std::uint32_t size = shape.GetSize();
    if (shape.GetType() == 0 || size < 4) return nullptr;
    host::RegisterGeometryClasses();
    auto factory = Create<IHostGeometryFactory>(CLSID_GeometryEnvironment);
    std::vector<BYTE> bytes(shape.GetData(), shape.GetData() + size);
    LONG used = static_cast<LONG>(size);
    HostGeometryPtr g;
    if (FAILED(factory->CreateGeometryFromShape(bytes.data(), &used, &g)) || !g) return nullptr;
    if (reference) g->PutSpatialReference(reference);
    return g;
}

HostGeometryPtr CreateHostGeometry(IDDAGeometry* geometry) {
    if (!geometry) return nullptr;
    decore::shp_t shape;
    if (!GeometryToShape(geometry, shape)) return nullptr;
    auto reference = DDAPtr<IDDASpatialReference>::Attach(GeometrySpatialReference(geometry));
    return ShapeToHostGeometry(shape, HostReferenceOf(reference.get()));
}

IDDAGeometry* ShapeToGeometry(const decore::shp_t& shape) {
    const std::uint32_t type = shape.GetType();
    if (type != kGeometryPoint && type != kGeometryPolyline && type != kGeometryPolygon && type != kGeometryMultipoint)
        return nullptr;
    const int n = shape.GetPointCount();
    const int p = type == kGeometryPoint || type == kGeometryMultipoint ? 0 : shape.GetPartCount();
    IDDAGeometry* g = CreateGeometry(static_cast<int>(type), n, p);
    for (int i = 0; i < p; ++i) g->SetPartStart(i, decore::LoadInt32(shape.GetPart(i)));
    for (int i = 0; i < n; ++i) g->SetPoint(i, decore::LoadDouble(shape.GetPoint(i)), decore::LoadDouble(shape.GetPointY(i)));
    return g;
}

// ---- Clip ---------------------------------------------------------------------------

int ClipModeOf(const WCHAR* clipType) {
    const std::u16string t = clipType ? clipType : u"";
    if (t == u"NOCLIPPING") return kNoClipping;
    if (t == u"SKIP") return kSkip;
    return kClip;
}

namespace {

bool BoxOf(IHostGeometry* g, double box[4]) {
    _com_ptr_t<IHostEnvelope> e;
    return SUCCEEDED(g->GetEnvelope(&e)) && e && SUCCEEDED(e->QueryCoords(&box[0], &box[1], &box[2], &box[3]));
}

// The width below which a clipped part is taken for the trace of an edge
// it shares with the boundary, relative to the largest coordinate: a shared
// edge that went through projections on either side comes back displaced
// by a few units in the last places of that coordinate, leaving slivers of
// that width (a few millimetres at most in metres or degrees).
constexpr double kSliverWidth = 1e-9;

// Whether points [from, to) of a shape carry something: a line part two
// distinct points and a length, a ring three and an area, each beyond a
// sliver (mean width, twice the area over the perimeter, or the length at
// most kSliverWidth times the largest coordinate).
bool PartCarries(const decore::shp_t& s, int from, int to, bool ring) {
    std::vector<std::pair<double, double>> points;
    for (int i = from; i < to; ++i) points.emplace_back(decore::LoadDouble(s.GetPoint(i)), decore::LoadDouble(s.GetPointY(i)));
    std::vector<std::pair<double, double>> distinct = points;
    std::sort(distinct.begin(), distinct.end());
    const auto count = std::unique(distinct.begin(), distinct.end()) - distinct.begin();
    if (count < (ring ? 3 : 2)) return false;
    const double x0 = points[0].first, y0 = points[0].second;
    double twiceArea = 0, length = 0, largest = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        largest = std::max({largest, std::fabs(points[i].first), std::fabs(points[i].second)});
        if (i + 1 == points.size()) break;
        const double dx = points[i + 1].first - points[i].first, dy = points[i + 1].second - points[i].second;
        length += std::hypot(dx, dy);
        twiceArea += (points[i].first - x0) * (points[i + 1].second - y0) - (points[i + 1].first - x0) * (points[i].second - y0);
    }
    const double sliver = kSliverWidth * largest;
    return ring ? std::fabs(twiceArea) > sliver * length : length > sliver;
}

// The clipped geometry without the parts that carry nothing (PartCarries);
// null when none is left.
HostGeometryPtr WithoutEmptyParts(const HostGeometryPtr& clipped) {
    decore::shp_t s;
    HostGeometryToShape(clipped, s);
    const std::uint32_t type = s.GetType();
    if (type != kGeometryPolyline && type != kGeometryPolygon) return clipped;
    const int n = s.GetPointCount(), p = s.GetPartCount();
    std::vector<double> xy;
    std::vector<int> starts;
    for (int k = 0; k < p; ++k) {
        const int from = decore::LoadInt32(s.GetPart(k)), to = k + 1 < p ? decore::LoadInt32(s.GetPart(k + 1)) : n;
        if (from < 0 || to > n || from >= to || !PartCarries(s, from, to, type == kGeometryPolygon)) continue;
        starts.push_back(static_cast<int>(xy.size() / 2));
        for (int i = from; i < to; ++i) xy.insert(xy.end(), {decore::LoadDouble(s.GetPoint(i)), decore::LoadDouble(s.GetPointY(i))});
    }
    if (starts.empty()) return nullptr;
    if (static_cast<int>(starts.size()) == p) return clipped;
    decore::shp_t kept;
    kept.Create(type, static_cast<int>(xy.size() / 2), static_cast<int>(starts.size()), 0);
    for (std::size_t k = 0; k < starts.size(); ++k) decore::StoreInt32(kept.GetParts() + 4 * k, starts[k]);
    kept.SetPoints(xy.data());
    kept.RecomputeExtent();
    HostReferencePtr reference;
    clipped->GetSpatialReference(&reference);
    return ShapeToHostGeometry(kept, reference);
}

}  // namespace

bool BoxBoundaryOf(IHostGeometry* boundary, double box[4]) {
    LONG type = 0, parts = 0, count = 0;
    if (!boundary || FAILED(boundary->GetGeometryType(&type)) || type != host::kPolygon) return false;
    _com_ptr_t<IHostGeometryCollection> rings(boundary);
    _com_ptr_t<IHostPointCollection> points(boundary);
    if (!rings || !points || FAILED(rings->GetGeometryCount(&parts)) || parts != 1 || FAILED(points->GetPointCount(&count)) ||
        count < 5 || !BoxOf(boundary, box) || !(box[0] < box[2] && box[1] < box[3]))
        return false;
    // Every segment along a side of the envelope, and the ring's area the
    // envelope's: the ring goes once round the box.
    double area = 0, px = 0, py = 0, fx = 0, fy = 0;
    for (LONG i = 0; i < count; ++i) {
        _com_ptr_t<IHostPoint> p;
        double x = 0, y = 0;
        if (FAILED(points->GetPoint(i, &p)) || !p || FAILED(p->QueryCoords(&x, &y))) return false;
        if (i > 0) {
            const bool side = (x == px && (x == box[0] || x == box[2])) || (y == py && (y == box[1] || y == box[3]));
            if (!side) return false;
            area += px * y - x * py;
        } else {
            fx = x;
            fy = y;
        }
        px = x;
        py = y;
    }
    if (px != fx || py != fy) return false;  // a closed ring
    const double full = (box[2] - box[0]) * (box[3] - box[1]);
    return std::fabs(std::fabs(area / 2) - full) <= 1e-9 * full;
}

namespace {
// Whether box b (null: no box) contains the geometry, told by its envelope:
// yes when the envelope lies inside b's interior, no when it reaches out of
// b, and unknown (-1) otherwise.
int BoxContains(IHostGeometry* geometry, const double* b) {
    double g[4];
    if (!b || !BoxOf(geometry, g)) return -1;
    if (g[0] > b[0] && g[1] > b[1] && g[2] < b[2] && g[3] < b[3]) return 1;
    if (g[0] < b[0] || g[1] < b[1] || g[2] > b[2] || g[3] > b[3]) return 0;
    return -1;
}
}  // namespace

HostGeometryPtr ClipGeometry(IHostGeometry* geometry, IHostGeometry* boundary, int mode, const double* boundaryBox) {
    if (!geometry || !boundary) return nullptr;
    _com_ptr_t<IHostSpatialRelation> relation(boundary);
    if (!relation) _com_issue_error(E_POINTER);
    VARIANT_BOOL inside = VARIANT_FALSE;
    // A box boundary tells most shapes apart by their envelopes, without
    // the general test.
    if (const int known = BoxContains(geometry, boundaryBox); known >= 0) inside = known ? VARIANT_TRUE : VARIANT_FALSE;
    else if (FAILED(relation->Contains(geometry, &inside))) return nullptr;
    if (inside == VARIANT_TRUE) {
        _com_ptr_t<IHostClone> clone(geometry);
        if (!clone) _com_issue_error(E_POINTER);
        _com_ptr_t<IHostClone> copy;
        if (FAILED(clone->Clone(&copy))) return nullptr;
        return HostGeometryPtr(copy.GetInterfacePtr());
    }
    if (mode == kNoClipping) {
        _com_ptr_t<IHostSpatialRelation> own(geometry);
        if (!own) _com_issue_error(E_POINTER);
        VARIANT_BOOL disjoint = VARIANT_TRUE;
        if (FAILED(own->Disjoint(boundary, &disjoint)) || disjoint == VARIANT_TRUE) return nullptr;
        return HostGeometryPtr(geometry);
    }
    if (mode != kClip) return nullptr;
    _com_ptr_t<IHostTopologicalOperator2> simple(geometry);
    if (!simple) _com_issue_error(E_POINTER);
    if (FAILED(simple->PutIsKnownSimple(VARIANT_FALSE))) return nullptr;
    const HRESULT hr = simple->Simplify();
    if (FAILED(hr) && (hr & 0xFFFF) != 0x22C) _com_issue_error(hr);
    LONG dimension = 0;
    if (FAILED(geometry->GetDimension(&dimension))) return nullptr;
    _com_ptr_t<IHostTopologicalOperator> clipper(boundary);
    if (!clipper) _com_issue_error(E_POINTER);
    HostGeometryPtr result;
    if (FAILED(clipper->Intersect(geometry, dimension, &result)) || !result) return nullptr;
    VARIANT_BOOL empty = VARIANT_TRUE;
    if (FAILED(result->IsEmpty(&empty)) || empty == VARIANT_TRUE) return nullptr;
    if (_com_ptr_t<IHostPointCollection> points{result.GetInterfacePtr()}) {
        LONG count = 0;
        if (FAILED(points->GetPointCount(&count)) || count == 0) return nullptr;
    }
    // A cut along the boundary's own edges leaves rings without area and
    // lines without length: no feature, and no part of one.
    return WithoutEmptyParts(result);
}

// ---- Topological operator --------------------------------------------------------------

namespace {

class DDATopologicalOperator : public IDDATopologicalOperator {
public:
    decore::shp_t* Intersect(decore::shp_t* shape, decore::shp_t* clipper) override {
        IHostGeometry* cached = Cached(clipper);
        HostGeometryPtr g = Required(shape);
        LONG dimension = 0;
        if (FAILED(g->GetDimension(&dimension))) return nullptr;
        _com_ptr_t<IHostTopologicalOperator> op(cached);
        HostGeometryPtr result;
        if (!op || FAILED(op->Intersect(g, dimension, &result)) || !result) return nullptr;
        VARIANT_BOOL empty = VARIANT_TRUE;
        if (FAILED(result->IsEmpty(&empty)) || empty == VARIANT_TRUE) return nullptr;
        auto* out = new decore::shp_t();
        HostGeometryToShape(result, *out);
        return out;
    }
    bool Contains(decore::shp_t* shape, decore::shp_t* other) override {
        return Ask(Cached(shape), ShapeToHostGeometry(Checked(other), nullptr), false);
    }
    // The extent tests are box tests with inclusive bounds, as the spatial
    // index's: a box with no width or height (one point, points on a line)
    // is a point or a segment, and one on a box boundary's edge lies inside.
    bool ContainsExtent(decore::shp_t* shape, const CDoubleBox8* extent) override {
        IHostGeometry* cached = Cached(shape);
        if (m_isBox && extent && extent->BaseKind() == CDoubleBox8::kBox)
            return extent->xmin >= m_box[0] && extent->ymin >= m_box[1] && extent->xmax <= m_box[2] && extent->ymax <= m_box[3];
        return Ask(cached, Envelope(extent), false);
    }
    bool IsDisjoint(decore::shp_t* shape, decore::shp_t* other) override {
        return Ask(Cached(shape), ShapeToHostGeometry(Checked(other), nullptr), true);
    }
    bool IsDisjointFromExtent(decore::shp_t* shape, const CDoubleBox8* extent) override {
        IHostGeometry* cached = Cached(shape);
        if (m_isBox && extent && extent->BaseKind() == CDoubleBox8::kBox)
            return extent->xmax < m_box[0] || extent->ymax < m_box[1] || extent->xmin > m_box[2] || extent->ymin > m_box[3];
        return Ask(cached, Envelope(extent), true);
    }

private:
    static const decore::shp_t& Checked(decore::shp_t* shape) {
        static const decore::shp_t empty;
        return shape ? *shape : empty;
    }
    static HostGeometryPtr Required(decore::shp_t* shape) {
        HostGeometryPtr g = shape ? ShapeToHostGeometry(*shape, nullptr) : nullptr;
        if (!g) _com_issue_error(E_POINTER);
        return g;
    }
    // The cached operand's host geometry, converted again when the shape
    // differs from the last one by address or by content: a new shape at a
    // reused address is never answered with the old geometry.
    IHostGeometry* Cached(decore::shp_t* shape) {
        if (!m_geometry || shape != m_address || !(*shape == m_copy)) {
            m_geometry = Required(shape);
            m_isBox = BoxBoundaryOf(m_geometry, m_box);
            m_address = shape;
            m_copy = *shape;
            m_copy.MakeUnique();
        }
        return m_geometry;
    }
    static HostGeometryPtr Envelope(const CDoubleBox8* extent) {
        if (!extent || extent->BaseKind() != CDoubleBox8::kBox) return nullptr;
        host::RegisterGeometryClasses();
        _com_ptr_t<IHostEnvelope> e;
        if (FAILED(e.CreateInstance(CLSID_Envelope)) || !e) return nullptr;
        if (FAILED(e->PutCoords(extent->xmin, extent->ymin, extent->xmax, extent->ymax))) return nullptr;
        return HostGeometryPtr(e.GetInterfacePtr());
    }
    static bool Ask(IHostGeometry* cached, const HostGeometryPtr& other, bool disjoint) {
        _com_ptr_t<IHostSpatialRelation> relation(cached);
        VARIANT_BOOL answer = VARIANT_FALSE;
        if (!relation || !other) return false;
        const HRESULT hr = disjoint ? relation->Disjoint(other, &answer) : relation->Contains(other, &answer);
        return SUCCEEDED(hr) && answer == VARIANT_TRUE;
    }

    const decore::shp_t* m_address = nullptr;
    decore::shp_t m_copy;
    HostGeometryPtr m_geometry;
    bool m_isBox = false;  // m_geometry is the box m_box
    double m_box[4] = {};
};

}  // namespace

IDDATopologicalOperator* CreateTopologicalOperator() { return NewDDA<DDATopologicalOperator>(); }

// ---- Features -----------------------------------------------------------------------

IDDAField* CreateFieldFromHostField(IHostField* field) {
    if (!field) return nullptr;
    auto own = DDAPtr<DDAFieldBase>::Attach(NewDDA<DDAFieldBase>());
    LONG type = 0, length = 0, precision = 0, scale = 0;
    Bstr name;
    _com_ptr_t<IHostGeometryDef> def;
    if (FAILED(field->GetType(&type))) return nullptr;
    own->SetType(ToDDAFieldType(type));
    if (FAILED(field->GetLength(&length))) return nullptr;
    own->SetLength(length);
    if (FAILED(field->GetName(&name.p))) return nullptr;
    own->SetName(name.Text().c_str());
    if (FAILED(field->GetPrecision(&precision))) return nullptr;
    own->SetPrecision(precision);
    if (FAILED(field->GetScale(&scale))) return nullptr;
    own->SetScale(scale);
    if (FAILED(field->GetGeometryDef(&def))) return nullptr;
    if (def) {
        LONG shapeType = 0;
        if (FAILED(def->GetGeometryType(&shapeType))) return nullptr;
        auto dda = DDAPtr<IDDAGeometryDef>::Attach(NewDDA<DDAGeometryDef>(ShapeTypeOfHostType(shapeType)));
        own->SetGeometryDef(dda.get());
    }
    return own.Detach();
}

namespace {

// The type of each of the first n fields (kFieldUnsupported where there is
// none), looked up once per cursor instead of once per value.
void FieldTypesOf(IDDAFields* fields, int n, std::vector<int>& types) {
    types.assign(static_cast<std::size_t>(std::max(n, 0)), kFieldUnsupported);
    for (int i = 0; fields && i < n; ++i) {
        auto field = DDAPtr<IDDAField>::Attach(fields->GetField(i));
        if (field) types[static_cast<std::size_t>(i)] = field->GetType();
    }
}

// Reads a text of a feature through IHostFeatureValues into text (grown
// when short) and sets the slot to it; false when the field is no text
// there (read it as a value). A null sets the slot null.
bool CopyTextValue(DDAFeatureBase& feature, int i, gis_variant_t& slot, IHostFeatureValues* values,
                   std::vector<char16_t>& text) {
    if (text.size() < 64) text.resize(64);
    LONG n = 0;
    HRESULT hr = values->CopyText(i, text.data(), static_cast<LONG>(text.size()), &n);
    if (hr == S_OK && static_cast<std::size_t>(n) > text.size()) {
        text.resize(static_cast<std::size_t>(n));
        hr = values->CopyText(i, text.data(), n, &n);
        if (hr == S_OK && static_cast<std::size_t>(n) > text.size()) return false;
    }
    if (hr == S_FALSE) {
        feature.SetNull(i, true);
        slot = gis_variant_t();
        return true;
    }
    if (hr != S_OK) return false;
    AssignText(slot, text.data(), static_cast<std::size_t>(n));
    return true;
}

// Sets or empties every value of feature from the host feature's first
// fieldCount values (a shape clipped and projected); false when the
// feature is dropped. types: FieldTypesOf the fields and fieldCount; text:
// storage for the texts read, kept from row to row.
bool FillFeature(DDAFeatureBase& feature, IHostFeature* hostFeature, IHostGeometry* clip, IHostSymbol* symbol,
                 int clipMode, IHostSpatialReference* output, IDDAFields* fields, int fieldCount, const double* clipBox,
                 const std::vector<int>& types, std::vector<char16_t>& text) {
    const int slots = fields ? fields->GetFieldCount() : 0;
    // Texts and shapes are copied straight into the slots where the host
    // feature offers it.
    _com_ptr_t<IHostFeatureValues> values(hostFeature);
    for (int i = 0; i < std::max(slots, fieldCount); ++i) {
        gis_variant_t scratch;  // for a value beyond the field list
        gis_variant_t* slot = feature.GetValue(i);
        if (!slot) slot = &scratch;
        if (i >= fieldCount) {
            *slot = gis_variant_t();
            continue;
        }
        const int type = types[static_cast<std::size_t>(i)];
        if (values && type == kFieldString && CopyTextValue(feature, i, *slot, values, text)) continue;
        // A shape inside a box clip that is not projected is only read: its
        // record goes into the slot's own shape value, no geometry made.
        double box[4];
        if (values && type == kFieldShape && clip && !output && clipBox && values->QueryShapeBox(box) == S_OK &&
            box[0] > clipBox[0] && box[1] > clipBox[1] && box[2] < clipBox[2] && box[3] < clipBox[3]) {
            decore::shp_t& shape = ShapeSlot(*slot);
            ExportShapeInto(
                shape, [&](LONG* bytes) { return values->GetShapeSize(bytes); },
                [&](LONG* bytes, BYTE* data) { return values->ExportShape(bytes, data); });
            if (shape.GetType() == 0) return false;
            feature.SetShapeFieldIndex(i);
            continue;
        }
        Variant value;
        if (FAILED(hostFeature->GetValue(i, &value.v))) return false;
        const VARIANT& v = value.v;
        if (v.vt == VT_EMPTY || v.vt == VT_NULL) {
            feature.SetNull(i, true);
            *slot = gis_variant_t();
            continue;
        }
        switch (type) {
            case kFieldOID:
            case kFieldInteger: {
                std::int32_t n = 0;
                if (v.vt == VT_I2) n = v.iVal;
                else if (v.vt == VT_R8) n = static_cast<std::int32_t>(v.dblVal);
                else n = v.lVal;
                AssignInt32(*slot, n);
                break;
            }
            case kFieldString:
                if (v.vt != VT_BSTR) {
                    *slot = gis_variant_t();
                } else if (v.bstrVal && v.bstrVal[0] && slot->Kind() != decore::ValueKind::String) {
                    // No text buffer to reuse: the text is copied in one step
                    // (a BSTR ends in a NUL; the text ends at its first one).
                    *slot = gis_variant_t::FromString(decore::str_t(v.bstrVal));
                } else {
                    AssignText(*slot, v.bstrVal, v.bstrVal ? SysStringLen(v.bstrVal) : 0);
                }
                break;
            case kFieldDouble:
                AssignDouble(*slot, v.vt == VT_R4 ? v.fltVal : v.vt == VT_I4 ? v.lVal : v.dblVal);
                break;
            case kFieldDate:
                if (v.vt == VT_DATE) *slot = gis_variant_t::FromDateTime(DateMillis(v.date));
                else *slot = gis_variant_t();
                break;
            case kFieldShape: {
                HostGeometryPtr geometry(v.vt == VT_UNKNOWN ? v.punkVal : nullptr);
                if (!geometry) _com_issue_error(E_POINTER);
                // A shape inside a box clip that is not projected is only
                // read: the host feature's own geometry serves, uncopied.
                HostGeometryPtr clipped = clip && !output && BoxContains(geometry, clipBox) == 1
                                              ? geometry
                                              : ClipGeometry(geometry, clip, clipMode, clipBox);
                if (!clipped) return false;
                if (output && FAILED(clipped->Project(output))) return false;
                // Exported into the slot's own shape value, no copy made.
                decore::shp_t& shape = ShapeSlot(*slot);
                HostGeometryToShape(clipped, shape);
                if (shape.GetType() == 0) return false;
                feature.SetShapeFieldIndex(i);
                break;
            }
            default: *slot = gis_variant_t(); break;  // no DDA type: left empty and not null
        }
    }
    feature.SetSymbol(DDAPtr<IDDASymbol>::Attach(CreateSymbolFromHostSymbol(symbol)).get());
    LONG oid = -1;
    if (FAILED(hostFeature->GetOID(&oid))) return false;
    feature.SetOID(oid);
    return true;
}

}  // namespace

IDDAFeature* CreateFeatureFromRow(IHostFeature* hostFeature, IHostGeometry* clip, IHostSymbol* symbol, int clipMode,
                                  IHostSpatialReference* output, IDDAFields* fields, int fieldCount, const double* clipBox) {
    auto feature = DDAPtr<DDAFeatureBase>::Attach(NewDDA<DDAFeatureBase>());
    feature->SetFields(fields);
    std::vector<int> types;
    FieldTypesOf(fields, fieldCount, types);
    std::vector<char16_t> text;
    if (!FillFeature(*feature.get(), hostFeature, clip, symbol, clipMode, output, fields, fieldCount, clipBox, types, text))
        return nullptr;
    return feature.Detach();
}

// ---- Cursor -----------------------------------------------------------------------------

namespace {

class DDAFeatureCursor : public IDDAFeatureCursor {
public:
    IDDAFields* GetFields() override { return m_fields.AddRefGet(); }

    IDDAFeature* NextFeature() override {
        for (;;) {
            while (m_at < m_made.size()) {
                Made& made = m_made[m_at++];
                if (made.failure) std::rethrow_exception(std::exchange(made.failure, nullptr));
                if (made.feature) return made.feature.Detach();
            }
            if (m_readFailure) std::rethrow_exception(std::exchange(m_readFailure, nullptr));
            if (!m_cursor) return nullptr;
            MakeBatch();
        }
    }

private:
    // A source row turned into a feature (null when dropped), or the
    // failure that turning it raised.
    struct Made {
        DDAPtr<DDAFeatureBase> feature;
        std::exception_ptr failure;
    };

    // Turns the next batch of source rows into m_made. The rows are turned
    // side by side, in runs of neighbouring rows, by this thread and the
    // crew's; the features keep the rows' order. A failing read is raised
    // once the rows read before it are taken.
    void MakeBatch() {
        m_made.clear();
        m_at = 0;
        const int count = m_fields->GetFieldCount();
        if (m_types.size() != static_cast<std::size_t>(count)) FieldTypesOf(m_fields.get(), count, m_types);
        // The source's features are read on a thread of their own, ahead of
        // their conversion here; that thread alone uses the host cursor.
        if (!m_rows) {
            IHostFeatureCursor* cursor = m_cursor;
            m_rows = std::make_unique<ReadAhead<_com_ptr_t<IHostFeature>>>(
                [cursor](_com_ptr_t<IHostFeature>& row) {
                    const HRESULT hr = cursor->NextFeature(&row);
                    // A failing read is an error, never the end of the source.
                    if (FAILED(hr)) FailHostCall(u"A feature of the source cannot be read");
                    return static_cast<bool>(row);
                },
                kBatchRows);
        }
        m_batch.clear();
        try {
            for (_com_ptr_t<IHostFeature> row; m_batch.size() < kBatchRows && m_rows->Next(row);) m_batch.push_back(std::move(row));
            if (m_batch.size() < kBatchRows) EndRows();
        } catch (...) {
            m_readFailure = std::current_exception();
            EndRows();
        }
        m_made.resize(m_batch.size());
        // A short batch (a small source, or its last rows) is shared out
        // among all the threads: a few rows may take long each (large
        // polygons clipped).
        const std::size_t run = std::clamp<std::size_t>((m_batch.size() + kMakeHelpers) / (kMakeHelpers + 1), 1, kRunRows);
        const std::size_t runs = (m_batch.size() + run - 1) / run;
        std::atomic<std::size_t> next{0}, slots{0};
        auto make = [&] {
            std::vector<char16_t>& text = m_texts[slots.fetch_add(1)];
            DDAFeatureBase* taken[kRunRows];
            for (std::size_t k; (k = next.fetch_add(1)) < runs;) {
                const std::size_t first = k * run, last = std::min(m_batch.size(), (k + 1) * run);
                // Features come from the pool, a run's at once: a row's slots
                // and text buffers serve later rows once the consumer lets
                // the row go.
                std::size_t got = 0;
                try {
                    m_pool->Take(m_fields.get(), last - first, taken);
                    got = last - first;
                } catch (...) {
                    for (std::size_t i = first; i < last; ++i) m_made[i].failure = std::current_exception();
                }
                for (std::size_t i = first; i < first + got; ++i) {
                    Made& made = m_made[i];
                    try {
                        auto feature = DDAPtr<DDAFeatureBase>::Attach(taken[i - first]);
                        if (FillFeature(*feature.get(), m_batch[i], m_clip, nullptr, m_mode, m_output, m_fields.get(), count,
                                        m_clipIsBox ? m_clipBox : nullptr, m_types, text))
                            made.feature = std::move(feature);
                    } catch (...) {
                        made.failure = std::current_exception();
                    }
                }
            }
        };
        const std::size_t helpers = m_batch.size() < kBatchRows ? kMakeHelpers : m_fullBatchHelpers;
        m_crew.Run(runs > 1 ? std::min(runs - 1, helpers) : 0, make);
        // The features hold nothing of the rows: they go on the thread that read them.
        if (m_rows)
            for (_com_ptr_t<IHostFeature>& row : m_batch) m_rows->GiveBack(std::move(row));
        m_batch.clear();
    }

    void EndRows() {
        m_rows.reset();
        m_cursor = nullptr;
    }

    // Rows of one batch, and at most of one run of it.
    static constexpr std::size_t kBatchRows = 128, kRunRows = 16;
    // Helper threads turning rows beside the caller.
    static constexpr std::size_t kMakeHelpers = 2;
    // Those a full batch takes: the processors but two, the reading thread
    // and the rows' consumer keeping those busy (on two processors the
    // caller turns it alone; helpers would only take turns with them). A
    // short batch, where a few rows may each take long (large polygons
    // clipped), has them all.
    const std::size_t m_fullBatchHelpers =
        std::min<std::size_t>(kMakeHelpers, static_cast<std::size_t>(std::max(win32::UsableProcessors() - 2, 0)));

public:
    // Raises a text naming the step that failed.
    void Init(IDDAExtractionTask* task, bool subFieldsOnly) {
        const std::u16string source = task->GetSourcePath() ? task->GetSourcePath() : u"";
        _com_ptr_t<IHostFeatureClass> featureClass = TaskSourceClass(task);
        if (!featureClass) Fail(u"Can't open the source feature class " + source);
        auto clip = DDAPtr<IDDAGeometry>::Attach(task->GetClipGeometry());
        if (!clip || clip->GetType() != kGeometryPolygon) Fail(u"The task has no clip polygon: " + source);
        HostGeometryPtr polygon = CreateHostGeometry(clip.get());
        if (!polygon) Fail(u"The clip polygon cannot be made: " + source);
        _com_ptr_t<IHostSpatialDataset> dataset(featureClass.GetInterfacePtr());
        HostReferencePtr reference;
        if (!dataset || FAILED(dataset->GetSpatialReference(&reference)) || FAILED(polygon->Project(reference)) ||
            FAILED(polygon->PutSpatialReference(reference)))
            Fail(u"The clip polygon cannot be projected into the source's spatial reference: " + source);
        auto filter = Create<IHostSpatialFilter>(CLSID_SpatialFilter);
        Bstr shapeField;
        if (FAILED(featureClass->GetShapeFieldName(&shapeField.p))) Fail(u"The source has no shape field: " + source);
        filter->PutGeometryField(shapeField.p);
        if (FAILED(filter->PutGeometry(polygon)) || FAILED(filter->PutSpatialRel(host::kRelationIntersects)))
            Fail(u"The spatial filter cannot be set: " + source);
        if (subFieldsOnly) {
            Bstr oidField;
            if (FAILED(featureClass->GetOIDFieldName(&oidField.p))) Fail(u"The source has no object-id field: " + source);
            Bstr sub{oidField.Text() + u"," + shapeField.Text()};
            if (FAILED(filter->PutSubFields(sub.p))) Fail(u"The filter's fields cannot be set: " + source);
        }
        _com_ptr_t<IHostQueryFilter> query(filter.GetInterfacePtr());
        SetErrorInfo(0, nullptr);
        if (FAILED(featureClass->Search(query, VARIANT_TRUE, &m_cursor)) || !m_cursor)
            FailHostCall(u"The search of the source failed: " + source);
        m_clip = polygon;
        m_clipIsBox = BoxBoundaryOf(m_clip, m_clipBox);
        auto fields = DDAPtr<IDDAFieldsAdmin>::Attach(DDAFields::Create());
        AddClassFields(featureClass, fields.get(), source, false);
        m_fields = fields.get();
        m_mode = ClipModeOf(Property(task, kClipType).c_str());
        const std::u16string prj = Property(task, kOutPrjString);
        if (!prj.empty()) {
            Bstr text{prj};
            LONG read = 0;
            if (FAILED(ReferenceFactory()->CreateFromText(text.p, &m_output, &read)) || !m_output)
                Fail(u"OUTPRJSTRING names no spatial reference: " + source);
            // Shapes already in the output system are not projected.
            _com_ptr_t<IHostClone> out(m_output.GetInterfacePtr()), own(reference.GetInterfacePtr());
            VARIANT_BOOL same = VARIANT_FALSE;
            if (out && own && SUCCEEDED(out->IsEqual(own, &same)) && same == VARIANT_TRUE) m_output = nullptr;
        }
    }

protected:
    // Appends the class's field descriptions (only its shape fields with
    // shapesOnly) to fields.
    static void AddClassFields(IHostFeatureClass* featureClass, IDDAFieldsAdmin* fields, const std::u16string& source,
                               bool shapesOnly) {
        _com_ptr_t<IHostFields> hostFields;
        LONG count = 0;
        if (!fields || FAILED(featureClass->GetFields(&hostFields)) || !hostFields || FAILED(hostFields->GetFieldCount(&count)))
            Fail(u"The fields of the source cannot be read: " + source);
        for (LONG i = 0; i < count; ++i) {
            _com_ptr_t<IHostField> hostField;
            if (FAILED(hostFields->GetField(i, &hostField))) Fail(u"The fields of the source cannot be read: " + source);
            auto field = DDAPtr<IDDAField>::Attach(CreateFieldFromHostField(hostField));
            if (!field) Fail(u"A field of the source cannot be described: " + source);
            if (!shapesOnly || field->GetType() == kFieldShape) fields->AddField(field.get());
        }
    }

    HostGeometryPtr m_clip;
    bool m_clipIsBox = false;  // the clip polygon is the box m_clipBox
    double m_clipBox[4] = {};
    _com_ptr_t<IHostFeatureCursor> m_cursor;
    DDAPtr<IDDAFields> m_fields;
    int m_mode = kClip;
    HostReferencePtr m_output;
    std::shared_ptr<FeaturePool> m_pool = std::make_shared<FeaturePool>();
    std::vector<int> m_types;  // FieldTypesOf m_fields
    std::vector<char16_t> m_texts[kMakeHelpers + 1];  // FillFeature's text storage, per thread
    std::vector<_com_ptr_t<IHostFeature>> m_batch;  // the rows being turned
    std::vector<Made> m_made;                        // the features of the last batch
    std::size_t m_at = 0;                            // the next of them to hand out
    std::exception_ptr m_readFailure;                // raised once m_made is taken
    CodingCrew m_crew{kMakeHelpers};
    // Last: its reading thread stops before the host cursor goes.
    std::unique_ptr<ReadAhead<_com_ptr_t<IHostFeature>>> m_rows;
};

// One feature per feature of the first task's class, with one further shape
// per further task from the feature of the same object id in its class.
class DDAMultiShapeFeatureCursor : public DDAFeatureCursor, private QO::MultiShapeRows {
public:
    IDDAFeature* NextFeature() override { return m_batches ? m_batches->Next(*this) : nullptr; }

    // Raises a text naming the step that failed.
    void Init(IDDAGroupTask* group) {
        const int n = group->GetTaskCount();
        std::vector<_com_ptr_t<IHostFeatureClass>> classes;
        for (int i = 0; i < n; ++i) {
            auto held = DDAPtr<IDDATask>::Attach(group->GetTask(i));
            auto* task = dynamic_cast<IDDAExtractionTask*>(held.get());
            if (!task) Fail(u"Invalid extraction tasks!");
            const std::u16string source = task->GetSourcePath() ? task->GetSourcePath() : u"";
            if (i == 0) {
                DDAFeatureCursor::Init(task, true);
                m_baseCount = m_fields->GetFieldCount();
            }
            _com_ptr_t<IHostFeatureClass> featureClass = TaskSourceClass(task);
            if (!featureClass) _com_issue_error(E_POINTER);
            if (i > 0) AddClassFields(featureClass, dynamic_cast<IDDAFieldsAdmin*>(m_fields.get()), source, true);
            classes.push_back(featureClass);
        }
        if (classes.empty()) Fail(u"Invalid extraction tasks!");
        m_batches = std::make_unique<QO::MultiShapeBatches>(std::move(classes));
    }

private:
    IHostFeature* NextBaseFeature() override {
        if (!m_cursor) return nullptr;
        _com_ptr_t<IHostFeature> row;
        const HRESULT hr = m_cursor->NextFeature(&row);
        if (FAILED(hr)) FailHostCall(u"A feature of the source cannot be read");
        if (!row) m_cursor = nullptr;
        return row.Detach();
    }

    IDDAFeature* MakeFeature(IHostFeature* f) override {
        return CreateFeatureFromRow(f, m_clip, m_mode, m_output, m_fields.get(), m_baseCount);
    }

    bool AddFurtherShape(IDDAFeature* feature, int i, IHostFeature* g) override {
        auto* own = dynamic_cast<DDAFeatureBase*>(feature);
        HostGeometryPtr shape;
        if (!own || FAILED(g->GetShape(&shape)) || !shape) return false;
        HostGeometryPtr clipped = ClipGeometry(shape, m_clip, m_mode);
        if (!clipped) return false;
        if (m_output && FAILED(clipped->Project(m_output))) return false;
        decore::shp_t record;
        HostGeometryToShape(clipped, record);
        if (record.GetType() == 0) return false;
        own->SetValue(m_baseCount + i - 1, ShapeValue(record));
        return true;
    }

    std::unique_ptr<QO::MultiShapeBatches> m_batches;
    int m_baseCount = 0;
};

}  // namespace

IDDAFeatureCursor* CreateFeatureCursor(IDDATask* task) {
    if (auto* group = dynamic_cast<IDDAGroupTask*>(task)) {
        kvoworkspace::RegisterClasses();
        auto cursor = DDAPtr<DDAMultiShapeFeatureCursor>::Attach(NewDDA<DDAMultiShapeFeatureCursor>());
        cursor->Init(group);
        auto fields = DDAPtr<IDDAFields>::Attach(cursor->GetFields());
        if (auto* admin = dynamic_cast<IDDAFieldsAdmin*>(fields.get())) admin->NormalizeNames();
        return cursor.Detach();
    }
    auto* extraction = dynamic_cast<IDDAExtractionTask*>(task);
    if (!extraction) return nullptr;
    kvoworkspace::RegisterClasses();
    auto cursor = DDAPtr<DDAFeatureCursor>::Attach(NewDDA<DDAFeatureCursor>());
    cursor->Init(extraction, false);
    auto fields = DDAPtr<IDDAFields>::Attach(cursor->GetFields());
    if (auto* admin = dynamic_cast<IDDAFieldsAdmin*>(fields.get())) admin->NormalizeNames();
    return cursor.Detach();
}

}  // namespace dda
