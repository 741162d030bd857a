/*
 * Finds the range of grid cells a rectangle touches by clipping it to the grid's extent and
 * truncating the clipped edges to cell numbers.
 */
#include "engine/network/model/tables/BlockGrid.h"

#include <algorithm>
#include <cmath>

SGridRect GridExtent(const SBlockGrid& g) {
    SGridRect r;
    r.left = g.cell * g.firstColumn + g.originX;
    r.bottom = g.cell * g.firstRow + g.originY;
    // The end column is exclusive: cell 10, origin 100, first column 2 and end column 5 give 120
    // to 150.
    r.right = g.cell * g.endColumn + g.originX;
    r.top = g.cell * g.endRow + g.originY;
    return r;
}

namespace {

// trunc(v) as a cell number, held inside [lo, hi].
std::int32_t Cell(double v, std::int32_t lo, std::int32_t hi) {
    const double t = std::trunc(v);
    if (!(t >= lo)) return lo;  // NaN too
    if (t > hi) return hi;
    return static_cast<std::int32_t>(t);
}

}  // namespace

bool QueryCells(const SBlockGrid& g, const SGridRect& rect, SCellRange& out) {
    const SGridRect e = GridExtent(g);
    const double left = std::max(rect.left, e.left), right = std::min(rect.right, e.right);
    const double bottom = std::max(rect.bottom, e.bottom), top = std::min(rect.top, e.top);
    // The negated tests refuse NaN edges too; out stays unchanged.
    if (!(left <= right) || !(bottom <= top) || !(g.cell > 0)) return false;
    if (g.endColumn <= g.firstColumn || g.endRow <= g.firstRow) return false;
    const double k = 1 / g.cell;
    out.firstColumn = Cell((left - g.originX) * k, g.firstColumn, g.endColumn - 1);
    out.firstRow = Cell((bottom - g.originY) * k, g.firstRow, g.endRow - 1);
    // An edge on the far border is held in the last cell: 50 with cell 10 and end column 5 gives
    // 4, so the end is 5.
    out.endColumn = Cell((right - g.originX) * k, g.firstColumn, g.endColumn - 1) + 1;
    out.endRow = Cell((top - g.originY) * k, g.firstRow, g.endRow - 1) + 1;
    return true;
}
