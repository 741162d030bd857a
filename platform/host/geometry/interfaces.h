// Geometry objects of the host object model.
//
// Host geometry types: 0 none, 1 point, 2 multipoint, 3 polyline,
// 4 polygon, 5 envelope, 11 ring. Dimensions: 1 points, 2 lines, 4 areas.
// A geometry keeps its parts and points (and Z and M when it has them) in
// the layout of a shapefile record, so the shape-buffer export is a copy.
// Operations that take a spatial reference and find the unknown one on
// either side change nothing.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/com/variant.h"
#include "platform/host/iids.h"
#include "platform/host/sr/interfaces.h"

namespace host {
enum GeometryType : LONG { kNoGeometry = 0, kPoint = 1, kMultipoint = 2, kPolyline = 3, kPolygon = 4, kEnvelope = 5, kRing = 11 };
enum Dimension : LONG { kNoDimension = 0, kDimension0 = 1, kDimension1 = 2, kDimension2 = 4 };
}  // namespace host

struct IHostEnvelope;

struct IHostGeometry : IUnknown {
    static constexpr const IID& iid = IID_IHostGeometry;
    virtual HRESULT GetGeometryType(LONG* type) = 0;  // 3
    virtual HRESULT GetDimension(LONG* dimension) = 0;  // 4
    // The reference with one count added (never null: the unknown one when
    // none was set).
    virtual HRESULT GetSpatialReference(IHostSpatialReference** reference) = 0;  // 5
    // Assigns a reference without moving any point; null sets the unknown.
    virtual HRESULT PutSpatialReference(IHostSpatialReference* reference) = 0;  // 6
    virtual HRESULT IsEmpty(VARIANT_BOOL* empty) = 0;  // 7
    virtual HRESULT SetEmpty() = 0;  // 8
    // Writes the bounding box into an existing envelope (empty for an empty
    // geometry).
    virtual HRESULT QueryEnvelope(IHostEnvelope* envelope) = 0;  // 9
    // The bounding box as a new envelope with this geometry's reference.
    virtual HRESULT GetEnvelope(IHostEnvelope** envelope) = 0;  // 10
    // Moves every point into reference and assigns it; the geometry keeps
    // its type. Nothing changes when either reference is unknown.
    virtual HRESULT Project(IHostSpatialReference* reference) = 0;  // 11
};

struct IHostPoint : IHostGeometry {
    static constexpr const IID& iid = IID_IHostPoint;
    using base = IHostGeometry;
    virtual HRESULT GetX(double* x) = 0;  // 12
    virtual HRESULT PutX(double x) = 0;  // 13
    virtual HRESULT GetY(double* y) = 0;  // 14
    virtual HRESULT PutY(double y) = 0;  // 15
    virtual HRESULT PutCoords(double x, double y) = 0;  // 16
    virtual HRESULT QueryCoords(double* x, double* y) = 0;  // 17
    // Z and M; 0 when the point has none.
    virtual HRESULT GetZ(double* z) = 0;  // 18
    virtual HRESULT GetM(double* m) = 0;  // 19
};

struct IHostEnvelope : IHostGeometry {
    static constexpr const IID& iid = IID_IHostEnvelope;
    using base = IHostGeometry;
    // The sides of a non-empty envelope; E_FAIL when empty.
    virtual HRESULT GetXMin(double* v) = 0;
    virtual HRESULT GetYMin(double* v) = 0;
    virtual HRESULT GetXMax(double* v) = 0;
    virtual HRESULT GetYMax(double* v) = 0;
    // Grows to cover other as well (an empty other changes nothing).
    virtual HRESULT Union(IHostEnvelope* other) = 0;
    // By dx and dy on each side, or, with asRatio, scaled about the centre
    // so width and height are multiplied by dx and dy.
    virtual HRESULT Expand(double dx, double dy, VARIANT_BOOL asRatio) = 0;
    // Sets the sides (swapped into order when reversed).
    virtual HRESULT PutCoords(double xmin, double ymin, double xmax, double ymax) = 0;  // 57
    virtual HRESULT QueryCoords(double* xmin, double* ymin, double* xmax, double* ymax) = 0;  // 58
};

// The points of a ring, a multipoint, a polyline or a polygon (all parts).
struct IHostPointCollection : IUnknown {
    static constexpr const IID& iid = IID_IHostPointCollection;
    virtual HRESULT GetPointCount(LONG* count) = 0;  // 3
    // A new point object holding a copy of point i; E_INVALIDARG out of range.
    virtual HRESULT GetPoint(LONG i, IHostPoint** point) = 0;  // 4
    // Appends a copy of point (to the last part); before and after must be
    // omitted (VT_ERROR DISP_E_PARAMNOTFOUND, VT_EMPTY or null).
    virtual HRESULT AddPoint(IHostPoint* point, VARIANT* before, VARIANT* after) = 0;  // 5
};

// The parts of a polyline (paths) or polygon (rings).
struct IHostGeometryCollection : IUnknown {
    static constexpr const IID& iid = IID_IHostGeometryCollection;
    virtual HRESULT GetGeometryCount(LONG* count) = 0;  // 3
    // Part i as a new ring (polygon) or polyline of one part.
    virtual HRESULT GetGeometry(LONG i, IHostGeometry** part) = 0;  // 4
    // Appends a copy of a ring, or of every part of a polyline or polygon;
    // E_INVALIDARG for a point, envelope or multipoint.
    virtual HRESULT AddGeometry(IHostGeometry* part, VARIANT* before, VARIANT* after) = 0;  // 5
};

struct IHostCurve : IHostGeometry {
    static constexpr const IID& iid = IID_IHostCurve;
    using base = IHostGeometry;
    // Length of all parts (the perimeter of a polygon).
    virtual HRESULT GetLength(double* length) = 0;  // 15
};

struct IHostRing : IHostCurve {
    static constexpr const IID& iid = IID_IHostRing;
    using base = IHostCurve;
    // Appends the first point when the last differs from it.
    virtual HRESULT Close() = 0;  // 36
    // VARIANT_TRUE for a clockwise (outer) ring.
    virtual HRESULT IsExterior(VARIANT_BOOL* exterior) = 0;
};

struct IHostPolycurve : IHostCurve {
    static constexpr const IID& iid = IID_IHostPolycurve;
    using base = IHostCurve;
    // Adds points so that no segment is longer than maxSegmentLength (a value
    // not above 0 keeps the segments); maxDeviation is for curved segments,
    // which these geometries never hold.
    virtual HRESULT Densify(double maxSegmentLength, double maxDeviation) = 0;  // 29
};

struct IHostPolyline : IHostPolycurve {
    static constexpr const IID& iid = IID_IHostPolyline;
    using base = IHostPolycurve;
};

struct IHostPolygon : IHostPolycurve {
    static constexpr const IID& iid = IID_IHostPolygon;
    using base = IHostPolycurve;
    // Finishes the polygon once its rings are in: closes every ring.
    virtual HRESULT Finish() = 0;
    // The topological simplification (as IHostTopologicalOperator::Simplify).
    virtual HRESULT SimplifyPolygon() = 0;  // 40
};

struct IHostMultipoint : IHostGeometry {
    static constexpr const IID& iid = IID_IHostMultipoint;
    using base = IHostGeometry;
};

struct IHostSegmentCollection : IUnknown {
    static constexpr const IID& iid = IID_IHostSegmentCollection;
    // Always VARIANT_FALSE: only straight segments are held.
    virtual HRESULT HasNonLinearSegments(VARIANT_BOOL* curved) = 0;  // 3
};

// The shapefile record layout (record contents, without the record header).
struct IHostShapeBuffer : IUnknown {
    static constexpr const IID& iid = IID_IHostShapeBuffer;
    // Bytes of the exported record.
    virtual HRESULT GetShapeBufferSize(LONG* bytes) = 0;  // 3
    // Shapefile type of the record (0, 1, 3, 5, 8 and the Z/M kinds);
    // unused may be null.
    virtual HRESULT GetShapeType(LONG* shapeType, LONG* unused) = 0;  // 4
    // Writes the record; *bytes is the room in buffer and becomes the bytes
    // written. E_INVALIDARG when it does not fit. Flags are accepted and
    // have no effect (there are no curves to keep or drop).
    virtual HRESULT ExportToShape(LONG flags, LONG* bytes, BYTE* buffer) = 0;  // 5
    // Replaces the geometry by a record of *bytes bytes of the same family
    // (point, multipoint, polyline or polygon, with or without Z and M), or a
    // null record; *bytes becomes the bytes read. E_INVALIDARG for another
    // family or a truncated or inconsistent record (geometry unchanged).
    virtual HRESULT ImportFromShape(LONG flags, LONG* bytes, BYTE* buffer) = 0;  // 7
};

// Predicates answer VARIANT_TRUE (-1) or VARIANT_FALSE. E_POINTER for a
// null other; E_INVALIDARG for an other that is not a geometry of this
// runtime.
struct IHostRelationalOperator : IUnknown {
    static constexpr const IID& iid = IID_IHostRelationalOperator;
    virtual HRESULT Equals(IHostGeometry* other, VARIANT_BOOL* result) = 0;  // 3
    virtual HRESULT Touches(IHostGeometry* other, VARIANT_BOOL* result) = 0;  // 4
    // other lies inside this geometry.
    virtual HRESULT Contains(IHostGeometry* other, VARIANT_BOOL* result) = 0;  // 5
    virtual HRESULT Within(IHostGeometry* other, VARIANT_BOOL* result) = 0;  // 6
    // No point in common.
    virtual HRESULT Disjoint(IHostGeometry* other, VARIANT_BOOL* result) = 0;  // 7
    virtual HRESULT Crosses(IHostGeometry* other, VARIANT_BOOL* result) = 0;  // 8
    virtual HRESULT Overlaps(IHostGeometry* other, VARIANT_BOOL* result) = 0;  // 9
};

// The same interface under the name some callers give it.
using IHostSpatialRelation = IHostRelationalOperator;

struct IHostTopologicalOperator : IUnknown {
    static constexpr const IID& iid = IID_IHostTopologicalOperator;
    virtual HRESULT IsKnownSimple(VARIANT_BOOL* simple) = 0;  // 3
    virtual HRESULT IsSimple(VARIANT_BOOL* simple) = 0;  // 4
    // Makes the geometry valid: polygons repaired (self-intersections split,
    // rings closed, outer rings clockwise and holes counter-clockwise, empty
    // rings dropped), repeated points and empty parts removed; marks it
    // known simple.
    virtual HRESULT Simplify() = 0;  // 5
    // The part of other that this geometry covers, kept in one dimension:
    // a multipoint (1), polyline (2) or polygon (4) with this geometry's
    // reference, empty when nothing of that dimension is left.
    virtual HRESULT Intersect(IHostGeometry* other, LONG dimension, IHostGeometry** result) = 0;  // 8
    // This geometry and other together, of this geometry's type.
    virtual HRESULT Union(IHostGeometry* other, IHostGeometry** result) = 0;  // 9
};

struct IHostTopologicalOperator2 : IHostTopologicalOperator {
    static constexpr const IID& iid = IID_IHostTopologicalOperator2;
    using base = IHostTopologicalOperator;
    virtual HRESULT PutIsKnownSimple(VARIANT_BOOL simple) = 0;  // 22
};

struct IHostGeometryFactory : IUnknown {
    static constexpr const IID& iid = IID_IHostGeometryFactory;
    // An empty geometry of host type 1 to 4; E_INVALIDARG for any other.
    virtual HRESULT CreateEmptyGeometry(LONG type, IHostGeometry** geometry) = 0;
    // A geometry from a shapefile record of *bytes bytes (*bytes becomes the
    // bytes read); a null record gives E_INVALIDARG.
    virtual HRESULT CreateGeometryFromShape(BYTE* buffer, LONG* bytes, IHostGeometry** geometry) = 0;
};

struct GEOSGeom_t;
struct GEOSPrepGeom_t;

namespace host {

// Registers the geometry and spatial-reference classes; safe to repeat.
void RegisterGeometryClasses();

// Parts and points in shapefile record order. Z and M are empty or hold
// one value per point.
struct ShapeData {
    LONG type = kNoGeometry;  // host geometry type
    std::vector<std::int32_t> parts;
    std::vector<double> xy;
    std::vector<double> z, m;
    double box[4] = {0, 0, -1, -1};  // envelopes only; xmin > xmax when empty

    std::size_t PointCount() const { return xy.size() / 2; }
    bool Empty() const { return type == kEnvelope ? box[0] > box[2] : xy.empty(); }
};

// The stored shape of a geometry of this runtime; null for a foreign one.
const ShapeData* ShapeOf(IUnknown* geometry);
// A new geometry object of a shape (with the given reference, or unknown).
_com_ptr_t<IHostGeometry> NewGeometry(ShapeData shape, IHostSpatialReference* reference);

// Reads a shapefile record (the layout of IHostShapeBuffer) of at most size
// bytes into shape, whose type (host type 1 to 4) must be the record's
// family; a null record empties it. False, shape unchanged, for another
// family or a truncated or inconsistent record. *used gets the bytes read.
bool ReadRecord(const std::uint8_t* in, std::size_t size, ShapeData& shape, std::size_t* used);

// Intersection tests of shapes against one shape, prepared once; used on
// the thread that made it.
class ShapeFilter {
public:
    explicit ShapeFilter(const ShapeData& shape);
    ~ShapeFilter();
    ShapeFilter(const ShapeFilter&) = delete;
    ShapeFilter& operator=(const ShapeFilter&) = delete;

    // True when no shape meets it (the filter shape is empty).
    bool MeetsNothing() const { return !prepared_; }
    // Whether a shape intersects the filter shape (an empty one never does).
    bool Intersects(const ShapeData& shape) const;

private:
    GEOSGeom_t* geometry_ = nullptr;
    const GEOSPrepGeom_t* prepared_ = nullptr;
};

}  // namespace host

#pragma GCC visibility pop
