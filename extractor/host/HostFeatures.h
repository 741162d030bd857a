// The extraction application over the host's feature data: spatial
// references and geometries between the DDA, engine and host forms, the
// topological operator, the clip of a feature geometry by the boundary, and
// the feature cursor of an extraction task.
#pragma once

#include <string>

#include "engine/core/geometry/shp.h"
#include "extractor/kvo/Cursor.h"
#include "extractor/kvo/Rows.h"
#include "platform/com/ptr.h"
#include "platform/host/data/interfaces.h"

struct IHostSymbol;

namespace dda {

using HostGeometryPtr = _com_ptr_t<IHostGeometry>;
using HostReferencePtr = _com_ptr_t<IHostSpatialReference>;

// ---- Spatial references ------------------------------------------------------------

// A DDA spatial reference over a host one (one reference held); null for a
// null or unknown host reference.
IDDASpatialReference* WrapSpatialReference(IHostSpatialReference* reference);
// The host reference of a wrapper; null for null or a foreign object.
IHostSpatialReference* HostReferenceOf(IDDASpatialReference* reference);
// From projection text; null when the text names no system.
IDDASpatialReference* SpatialReferenceFromText(const WCHAR* text);
IDDASpatialReference* SpatialReferenceFromFile(const WCHAR* path);
// The spatial reference of the task's first layer's feature class; null
// when it does not open or has no known system.
IDDASpatialReference* TaskSourceSpatialReference(IDDATask* task);

// ---- Geometry conversions ---------------------------------------------------------

// The shape record of a host geometry; an empty shape (type word 0) for one
// it cannot express.
void HostGeometryToShape(IHostGeometry* geometry, decore::shp_t& shape);
// A host geometry of a shape (with the reference, or the unknown one);
// null for an empty shape or one the host does not take.
HostGeometryPtr ShapeToHostGeometry(const decore::shp_t& shape, IHostSpatialReference* reference);
// The host geometry of a DDA geometry, with the geometry's spatial reference.
HostGeometryPtr CreateHostGeometry(IDDAGeometry* geometry);
// A DDA geometry of a shape (points, polylines, polygons, multipoints);
// null for any other.
IDDAGeometry* ShapeToGeometry(const decore::shp_t& shape);

// ---- Clip, operator ----------------------------------------------------------------

enum ClipMode : int { kNoClipping = 0, kClip = 1, kSkip = 2 };
// CLIPTYPE compared case-sensitively: "NOCLIPPING" 0, "SKIP" 2, else 1.
int ClipModeOf(const WCHAR* clipType);

// The part of geometry the mode keeps: a geometry inside the boundary is
// cloned in every mode; mode 0 keeps the geometry itself when it meets the
// boundary, mode 1 its intersection less the parts that carry nothing
// (rings of fewer than 3 distinct points or without area, line parts of
// fewer than 2 distinct points or without length; slivers narrower than
// 1e-9 of the coordinates count as neither), mode 2 nothing. Null: dropped.
// boundaryBox (xmin, ymin, xmax, ymax), when given, is the box the boundary
// is (BoxBoundaryOf): a geometry whose envelope lies inside it is inside.
HostGeometryPtr ClipGeometry(IHostGeometry* geometry, IHostGeometry* boundary, int mode,
                             const double* boundaryBox = nullptr);
// Whether the boundary is a box polygon: one ring along the sides of its
// envelope (any number of points on them) going once round it; box gets
// the envelope.
bool BoxBoundaryOf(IHostGeometry* boundary, double box[4]);

IDDATopologicalOperator* CreateTopologicalOperator();

// ---- Features and cursors ------------------------------------------------------------

// The DDA description of a host field; null when a read fails.
IDDAField* CreateFieldFromHostField(IHostField* field);
// A feature of the host feature's values with the shape clipped (clipBox:
// as ClipGeometry's boundaryBox) and, with an output reference, projected,
// carrying the symbol made from the host symbol (none for null); null when
// the feature is dropped.
IDDAFeature* CreateFeatureFromRow(IHostFeature* feature, IHostGeometry* clip, IHostSymbol* symbol, int clipMode,
                                  IHostSpatialReference* output, IDDAFields* fields, int fieldCount,
                                  const double* clipBox = nullptr);
// The same without host symbol, as the feature cursors make their features.
inline IDDAFeature* CreateFeatureFromRow(IHostFeature* feature, IHostGeometry* clip, int clipMode,
                                         IHostSpatialReference* output, IDDAFields* fields, int fieldCount,
                                         const double* clipBox = nullptr) {
    return CreateFeatureFromRow(feature, clip, nullptr, clipMode, output, fields, fieldCount, clipBox);
}

// The feature cursor of an extraction task (one reference). A set-up that
// fails raises a text that says why: failures never read as an empty
// source.
IDDAFeatureCursor* CreateFeatureCursor(IDDATask* task);

}  // namespace dda
