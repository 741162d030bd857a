#include "extractor/dda/Geometry.h"


namespace dda {

IDDAGeometry* CreateGeometry(int type, int pointCount, int partCount) {
    return NewDDA<DDAGeometry>(type, pointCount, partCount);
}

IDDASpatialReference* GeometrySpatialReference(IDDAGeometry* geometry) {
    auto* second = dynamic_cast<IDDAGeometry2*>(geometry);
    return second ? second->GetSpatialReference() : nullptr;
}

int GetGeometryExtent(IDDAGeometry* geometry, CDoubleBox8& extent) {
    extent.kind = CDoubleBox8::kBox;
    const int n = geometry->GetPointCount();
    for (int i = 0; i < n; ++i) {
        const double x = geometry->GetX(i), y = geometry->GetY(i);
        if (i == 0) {
            extent.xmin = extent.xmax = x;
            extent.ymin = extent.ymax = y;
            continue;
        }
        if (x < extent.xmin) extent.xmin = x;
        if (x > extent.xmax) extent.xmax = x;
        if (y < extent.ymin) extent.ymin = y;
        if (y > extent.ymax) extent.ymax = y;
    }
    return n;
}

bool GeometryToShape(IDDAGeometry* geometry, decore::shp_t& shape) {
    const int type = geometry->GetType();
    if (type != kGeometryPoint && type != kGeometryPolyline && type != kGeometryPolygon &&
        type != kGeometryMultipoint)
        return false;
    const int n = geometry->GetPointCount();
    const int p = geometry->GetPartCount();
    shape.Create(static_cast<std::uint32_t>(type), n, p, 0);
    if (p > 0 && type != kGeometryPoint) {
        if (BYTE* parts = shape.GetParts()) {
            for (int i = 0; i < p; ++i) {
                decore::StoreInt32(parts + 4 * i, geometry->GetPartStart(i));
            }
        }
    }
    std::vector<double> pairs(2 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        pairs[2 * i] = geometry->GetX(i);
        pairs[2 * i + 1] = geometry->GetY(i);
    }
    if (n > 0) shape.SetPoints(pairs.data());
    shape.RecomputeExtent();
    return true;
}

}  // namespace dda
