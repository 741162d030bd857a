// Rectangles of doubles in map coordinates (y grows upwards) and the choice
// of a geometry's label point.
#pragma once

#include "platform/win32/types.h"

#include <vector>

struct CDoublePoint {
    double x = 0;
    double y = 0;
};

// {left, top, right, bottom}. Empty when left > right or top < bottom; a
// single point has left = right and top = bottom. A default rectangle is the
// empty {1, 0, 0, 1}, which the first added point replaces.
struct CDoubleRect {
    double left = 1;
    double top = 0;
    double right = 0;
    double bottom = 1;

    CDoubleRect() = default;
    CDoubleRect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}

    bool IsEmpty() const { return left > right || top < bottom; }
    bool IsDegenerate() const { return left == right && top == bottom; }

    // The overlap of both (larger left and bottom, smaller right and top);
    // may be empty.
    void Intersect(const CDoubleRect& other);
    static bool Intersects(const CDoubleRect& a, const CDoubleRect& b);

    // Grows to cover the point; an empty rectangle becomes the point.
    void UnionPoint(double x, double y);
    // Grows over n points; n <= 0 changes nothing.
    void UnionPoints(const CDoublePoint* points, LONG n);

    // True when other is empty or lies inside (borders included).
    bool Contains(const CDoubleRect& other) const;

    // source moved by (+dx, +dy) / (-dx, -dy); an empty source is copied.
    static void Offset(CDoubleRect& out, const CDoubleRect& source, double dx, double dy);
    static void OffsetNegative(CDoubleRect& out, const CDoubleRect& source, double dx, double dy);
};

class CGeometrySource;

// The point at which a geometry is labelled, chosen by its kind: 1 (line)
// the middle vertex, 2 (polygon) an interior point, others the extent
// centre. True on success. A geometry that does not deliver the parts or
// points asked for raises a class-library exception (the memory exception
// for lines, the static plain exception for polygons); the output is then
// unchanged.
bool GetLabelPoint(const CGeometrySource& geometry, CDoublePoint& out);

// The middle vertex of the middle part (the average of the two middle
// vertices for an even count).
bool GetMiddleVertexPoint(const CGeometrySource& geometry, CDoublePoint& out);
// The centre of the extent; false when there is no (or an empty) extent.
bool GetExtentCenterPoint(const CGeometrySource& geometry, CDoublePoint& out);
// An interior point from a 50 x 50 grid of scan lines: the crossing of a
// horizontal and a vertical inside interval that lies deepest inside both.
// When no crossing lies inside, the middle of the widest inside interval
// (horizontal first, then vertical), else the extent centre.
bool GetPolygonLabelPoint(const CGeometrySource& geometry, CDoublePoint& out);

namespace label_detail {

// An inside interval of one scan line at position c, from a to b (a < b).
struct CScanInterval {
    double a;
    double b;
    double c;
};

// Appends the inside intervals of the line y = c over the rings (ringCount
// rings of ringSizes[i] points, one after another; rings of 3 points or
// fewer are skipped). weight is +1 for horizontal lines, -1 for vertical
// lines scanned on swapped coordinates.
void ScanLine(const CDoublePoint* points, const LONG* ringSizes, LONG ringCount, double c, int weight,
              std::vector<CScanInterval>& out);

}  // namespace label_detail
