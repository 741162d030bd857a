// The cell grid of a table block: a cell size, an origin and the block's
// cell range (first column and row, end column and row, the ends
// exclusive). Query rectangles become cell ranges of the grid.
#pragma once

#include <cstdint>

struct SBlockGrid {
    double cell = 1;
    double originX = 0, originY = 0;
    std::int32_t firstColumn = 0, firstRow = 0, endColumn = 0, endRow = 0;
};

// {left, top, right, bottom}, top >= bottom.
struct SGridRect {
    double left = 0, top = 0, right = 0, bottom = 0;
};

struct SCellRange {
    std::int32_t firstColumn = 0, firstRow = 0, endColumn = 0, endRow = 0;
};

// The rectangle the grid's cells cover, up to the far edges of its last
// column and row (a range that stopped at their near edges would lose the
// records of the last cell row and column to every query).
SGridRect GridExtent(const SBlockGrid& grid);

// The cells of the grid that rect meets: columns from trunc((left - ox) /
// c) to trunc((right - ox) / c) inclusive, rows alike, so that a rectangle
// ending exactly on a cell edge includes the cell beginning there; clipped
// to the grid's range. False when rect misses the grid.
bool QueryCells(const SBlockGrid& grid, const SGridRect& rect, SCellRange& out);
