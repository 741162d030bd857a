// The record boxes a spatial index keeps of a block: which query boxes it
// can tell miss every record of the block.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/network/model/SpatialIndex.h"

namespace {

TEST(SpatialIndex, NotedRecordBoxesTellTheQueriesThatMissEveryRecord) {
    // Three blocks; block 0 holds records in two corners of its extent
    // (0 .. 99 both ways), block 1 is never noted, block 2 has a null
    // record's empty box.
    CSpatialFieldIndex index(std::vector<CGridBox>(3, CGridBox{{0, 0, 99, 99}}));
    const std::int32_t corners[] = {0, 0, 10, 10, 90, 90, 100, 100};
    index.NoteRecordBoxes(0, corners, 2);
    const std::int32_t withNull[] = {0, 0, 10, 10, 0, 0, 0, 0};
    index.NoteRecordBoxes(2, withNull, 2);
    const struct {
        std::uint32_t block;
        CGridBox q;  // inclusive bounds
        bool misses;
    } cases[] = {
        {0, {{20, 20, 70, 70}}, true},       // between the records
        {0, {{5, 5, 6, 6}}, false},          // inside the first
        {0, {{9, 9, 9, 9}}, false},          // its last point (maxima exclusive)
        {0, {{99, 99, 120, 120}}, false},    // the second's last point
        {0, {{100, 100, 120, 120}}, true},   // past the extent
        {0, {{-50, -50, -1, 200}}, true},    // left of it
        {0, {{95, -10, 200, 5}}, true},      // the second's columns, the first's rows
        {0, {{-1000, -1000, 1000, 1000}}, false},
        {1, {{20, 20, 70, 70}}, false},      // nothing noted
        {2, {{20, 20, 70, 70}}, false},      // an empty box tells nothing
        {3, {{20, 20, 70, 70}}, false},      // no such block
    };
    for (const auto& c : cases)
        EXPECT_EQ(index.RecordsMiss(c.block, c.q), c.misses)
            << "block " << c.block << " query " << c.q.v[0] << " " << c.q.v[1] << " " << c.q.v[2] << " " << c.q.v[3];
    // A block is kept as first noted.
    const std::int32_t middle[] = {40, 40, 60, 60};
    index.NoteRecordBoxes(0, middle, 1);
    EXPECT_TRUE(index.RecordsMiss(0, CGridBox{{45, 45, 50, 50}}));
}

}  // namespace
