// Grid extents and the cells a query rectangle meets, on cell edges and on
// the last cell row and column.
#include <gtest/gtest.h>

#include "engine/network/model/tables/BlockGrid.h"

namespace {

TEST(BlockGrid, ExtentReachesTheFarEdgesOfTheLastCells) {
    const SBlockGrid g{10, 0, 0, 0, 0, 4, 3};
    const SGridRect e = GridExtent(g);
    EXPECT_EQ(e.left, 0);
    EXPECT_EQ(e.bottom, 0);
    EXPECT_EQ(e.right, 40);  // stopping at 30 loses column 3
    EXPECT_EQ(e.top, 30);    // stopping at 20 loses row 2
    const SBlockGrid shifted{2.5, 100, -50, 2, 4, 6, 9};
    const SGridRect s = GridExtent(shifted);
    EXPECT_EQ(s.left, 105);
    EXPECT_EQ(s.right, 115);
    EXPECT_EQ(s.bottom, -40);
    EXPECT_EQ(s.top, -27.5);
}

TEST(BlockGrid, QueryCells) {
    const SBlockGrid g{10, 0, 0, 0, 0, 4, 3};  // columns 0-3, rows 0-2
    const struct {
        SGridRect rect;
        bool meets;
        SCellRange cells;
    } cases[] = {
        {{5, 25, 30, 0}, true, {0, 0, 4, 3}},    // right edge on a cell edge: column 3 included
        {{35, 29, 38, 21}, true, {3, 2, 4, 3}},  // only the last cell row and column
        {{0, 30, 40, 30}, true, {0, 2, 4, 3}},   // the grid's top edge
        {{10, 10, 10, 10}, true, {1, 1, 2, 2}},  // a point on a cell corner
        {{-20, 50, 100, -20}, true, {0, 0, 4, 3}},
        {{41, 5, 50, 1}, false, {}},
        {{5, -1, 6, -5}, false, {}},
    };
    for (const auto& c : cases) {
        SCellRange r;
        ASSERT_EQ(QueryCells(g, c.rect, r), c.meets) << c.rect.left << " " << c.rect.top;
        if (!c.meets) continue;
        EXPECT_EQ(r.firstColumn, c.cells.firstColumn) << c.rect.left << " " << c.rect.top;
        EXPECT_EQ(r.firstRow, c.cells.firstRow) << c.rect.left << " " << c.rect.top;
        EXPECT_EQ(r.endColumn, c.cells.endColumn) << c.rect.left << " " << c.rect.top;
        EXPECT_EQ(r.endRow, c.cells.endRow) << c.rect.left << " " << c.rect.top;
    }
}

}  // namespace
