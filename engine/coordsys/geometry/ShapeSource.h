// Read interface of a shape that regions test: kind, bounds, parts and
// points read in chunks.
#pragma once

#include <cstdint>

#include "engine/core/geometry/Rectangles.h"

namespace coordsys {

class CShapeSourceI {
public:
    enum Kind : int { kPoints = 0, kPolyline = 1, kPolygon = 2 };

    virtual int GetKind() = 0;
    virtual bool GetBounds(CDoubleRect& out) = 0;
    virtual bool GetBounds2(CDoubleRect& out) { return GetBounds(out); }
    virtual bool GetFirstPoint(CDoublePoint& out) = 0;
    virtual int GetPartCount() = 0;
    virtual bool GetPartSize(int index, int& count) = 0;
    virtual bool GetPointCount(int& count) = 0;
    virtual int GetMaxPointsPerRead() { return 4096; }
    // Reads up to count points from point start (counted over all parts).
    virtual bool GetPoints(int start, CDoublePoint* out, int count, int& read) = 0;

protected:
    ~CShapeSourceI() = default;
};

}  // namespace coordsys
