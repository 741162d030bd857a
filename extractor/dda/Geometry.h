// DDA geometries: plain arrays of points and part starts with an optional
// spatial reference; geometry definitions; extents and shape buffers.
#pragma once

#include <vector>

#include "engine/core/geometry/shp.h"
#include "extractor/dda/DDAObject.h"

namespace dda {

template <class I>
class DDAGeometry_t : public I, public IDDAGeometry2 {
public:
    DDAGeometry_t(int type, int pointCount, int partCount)
        : m_type(type),
          m_x(static_cast<size_t>(pointCount > 0 ? pointCount : 0)),
          m_y(m_x.size()),
          m_parts(static_cast<size_t>(partCount > 0 ? partCount : 0)) {}

    int GetType() override { return m_type; }
    int GetPointCount() override { return static_cast<int>(m_x.size()); }
    int GetPartCount() override { return static_cast<int>(m_parts.size()); }
    double GetX(int index) override { return m_x[static_cast<size_t>(index)]; }
    double GetY(int index) override { return m_y[static_cast<size_t>(index)]; }
    int GetPartStart(int index) override { return m_parts[static_cast<size_t>(index)]; }
    void SetPoint(int index, double x, double y) override {
        m_x[static_cast<size_t>(index)] = x;
        m_y[static_cast<size_t>(index)] = y;
    }
    void SetPartStart(int index, int start) override { m_parts[static_cast<size_t>(index)] = start; }

    void SetSpatialReference(IDDASpatialReference* reference) override { m_reference = reference; }
    IDDASpatialReference* GetSpatialReference() override { return m_reference.AddRefGet(); }

private:
    int m_type;
    std::vector<double> m_x;
    std::vector<double> m_y;
    std::vector<int> m_parts;
    DDAPtr<IDDASpatialReference> m_reference;
};

using DDAGeometry = DDAGeometry_t<IDDAGeometry>;

// A geometry with zeroed coordinates and part starts, no spatial reference.
IDDAGeometry* CreateGeometry(int type, int pointCount, int partCount);

class DDAGeometryDef : public IDDAGeometryDef {
public:
    explicit DDAGeometryDef(int type) : m_type(type) {}
    int GetGeometryType() override { return m_type; }

private:
    int m_type;
};

// The spatial reference of a geometry (through its second interface), with
// a reference; null when it has none.
IDDASpatialReference* GeometrySpatialReference(IDDAGeometry* geometry);

// Fills the extent (kind 2) from the points; returns the point count. With
// no point only the kind is set.
int GetGeometryExtent(IDDAGeometry* geometry, CDoubleBox8& extent);

// Fills an engine shape from the geometry; false (shape untouched) for a
// type other than point, polyline, polygon and multipoint.
bool GeometryToShape(IDDAGeometry* geometry, decore::shp_t& shape);

}  // namespace dda
