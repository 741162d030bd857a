// Areas of the plane that shapes, rectangles, segments and points are tested
// against: a rectangle, a polygon and a polyline behind one interface.
#pragma once

#include <vector>

#include "engine/coordsys/geometry/PlanarTests.h"
#include "engine/coordsys/geometry/ShapeSource.h"

namespace coordsys {

// IntersectsShape and CoversShape are written once on top of the virtual tests. ContainsRect may
// return true only if the whole rectangle is covered, since both accept the shape on it at once; a
// false from IntersectsRect ends both with false.
class CRegionI {
public:
    virtual ~CRegionI() = default;
    virtual void GetBounds(CDoubleRect& out) const = 0;
    // Does the shape touch the area.
    bool IntersectsShape(CShapeSourceI& shape) const;
    virtual bool IntersectsRect(const CDoubleRect& rect) const = 0;
    // Used by IntersectsShape, whereas CoversShape asks ContainsPointStrict.
    virtual bool ContainsPoint(const Point& p) const = 0;
    // Does the area cover the shape.
    bool CoversShape(CShapeSourceI& shape) const;
    virtual bool ContainsRect(const CDoubleRect& rect) const = 0;
    virtual bool ContainsPointStrict(const Point& p) const = 0;
    virtual bool IntersectsSegment(const Point& a, const Point& b) const = 0;
    virtual bool ContainsSegment(const Point& a, const Point& b) const = 0;
    // False when the area has no points; IntersectsShape then skips its check for an area lying
    // inside a polygon.
    virtual bool GetAnyPoint(Point& out) const = 0;
    // True lets CoversShape settle for the vertices. An area that can be concave must return
    // false, or edges leaving it would be accepted.
    virtual bool IsConvex() const = 0;
};

class CBoxRegion : public CRegionI {
public:
    void SetRect(const CDoubleRect& rect) { m_rect = rect; }
    void GetBounds(CDoubleRect& out) const override { out = m_rect; }
    bool IntersectsRect(const CDoubleRect& rect) const override;
    bool ContainsPoint(const Point& p) const override;
    bool ContainsRect(const CDoubleRect& rect) const override { return m_rect.Contains(rect); }
    // Edge points count here as well, so a shape touching the box's sides from within is covered.
    bool ContainsPointStrict(const Point& p) const override { return ContainsPoint(p); }
    bool IntersectsSegment(const Point& a, const Point& b) const override;
    bool ContainsSegment(const Point& a, const Point& b) const override;
    bool GetAnyPoint(Point& out) const override;
    bool IsConvex() const override { return true; }

private:
    CDoubleRect m_rect;
};

class CPointsRegion : public CRegionI {
public:
    void GetBounds(CDoubleRect& out) const override { out = m_bounds; }
    bool GetAnyPoint(Point& out) const override;
    // Also false for points that happen to form a convex ring; that costs CoversShape a second
    // pass but does not change its answer.
    bool IsConvex() const override { return false; }
    const std::vector<Point>& Points() const { return m_points; }

protected:
    // Copies the points; they must not come from this object's own Points(), because assign does
    // not allow a range within the vector itself.
    void Store(const Point* points, int n, bool close);
    std::vector<Point> m_points;
    // Has to enclose every stored point, since the polygon tests reject on it before they look at
    // the ring.
    CDoubleRect m_bounds;
};

class CPolygonRegion : public CPointsRegion {
public:
    // The stored ring is always closed.
    void SetPoints(const Point* points, int n) { Store(points, n, true); }
    bool IntersectsRect(const CDoubleRect& rect) const override;
    bool ContainsPoint(const Point& p) const override;
    bool ContainsRect(const CDoubleRect& rect) const override;
    bool ContainsPointStrict(const Point& p) const override;
    bool IntersectsSegment(const Point& a, const Point& b) const override;
    bool ContainsSegment(const Point& a, const Point& b) const override;
};

class CPolylineRegion : public CPointsRegion {
public:
    void SetPoints(const Point* points, int n) { Store(points, n, false); }
    bool IntersectsRect(const CDoubleRect& rect) const override;
    bool ContainsPoint(const Point& p) const override;
    bool ContainsRect(const CDoubleRect&) const override { return false; }
    bool ContainsPointStrict(const Point& p) const override { return ContainsPoint(p); }
    bool IntersectsSegment(const Point& a, const Point& b) const override;
    // Together with ContainsRect this makes CoversShape fail for a polyline or polygon with at
    // least one segment; point shapes can still pass through ContainsPointStrict.
    bool ContainsSegment(const Point&, const Point&) const override { return false; }
};

}  // namespace coordsys
