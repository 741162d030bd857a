// The compressed topology file read back through the router's reader,
// block by block against the block file and the weights work file (read
// here byte by byte).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/network/model/ExtRouteFile.h"

namespace buildtest {

// Appends the level step's value-file trailer, which the reader expects
// after the last block (host path).
inline void AppendValueTrailer(const std::string& path) {
    // Append mode keeps the blocks already written and adds 20 bytes, low byte first, so 256 goes
    // out as 0, 1, 0, 0. A second call would add a second trailer.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    for (std::uint32_t w : {0x4E4C4156u, 1u, 256u, 3u, 0u})
        for (int k = 0; k < 4; ++k) out.put(static_cast<char>(w >> (8 * k)));
}

// `tpb` and `wts` are host paths, `tpc` the path as the engine takes it.
inline void CheckCompressedTopology(const std::string& tpb, const std::string& wts, const std::u16string& tpc) {
    // A missing file gives an empty vector; for the block file the size check below then ends the
    // test.
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>{std::istreambuf_iterator<char>(in), {}};
    };
    const std::vector<unsigned char> b = bytes(tpb), w = bytes(wts);
    // Has no bounds check of its own, so the block file should have passed its own check before it
    // serves as the reference here.
    auto word = [&](std::size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
    };
    ASSERT_GE(b.size(), 32u);
    CExtRouteFile file;
    file.Open(tpc.c_str());
    // The block file's header holds the edge count at byte 8, the junction count at 12, the block
    // count at 16 and the junctions per block at 20.
    const std::uint32_t nb = word(16);
    ASSERT_EQ(file.GetBlockCount(), nb);
    EXPECT_EQ(file.GetEntryCount(), word(8));
    EXPECT_EQ(file.GetRecordCount(), word(12));
    EXPECT_EQ(file.GetRecordsPerBlock(), word(20));
    // With two blocks the first must start at 36 + 8 = 44.
    EXPECT_EQ(file.BlockOffset(0), 36 + 4 * nb);
    for (std::uint32_t a = 0; a < nb; ++a) {
        SCOPED_TRACE("block " + std::to_string(a));
        const std::size_t at = word(32 + 12 * a);
        CExtRouteBlockRef block = file.OpenBlock(a);
        // Junctions, first junction, edge records, adjacency entries and turns. The three that
        // size the buffers below are asserted, since the reader fills those buffers by its own
        // counts.
        const std::uint32_t h[5] = {word(at), word(at + 4), word(at + 8), word(at + 12), word(at + 16)};
        ASSERT_EQ(block->V1(), h[0]);
        EXPECT_EQ(block->V2(), h[1]);
        ASSERT_EQ(block->V3(), h[2]);
        EXPECT_EQ(block->V4(), h[3]);
        ASSERT_EQ(block->V5(), h[4]);
        std::vector<std::int32_t> offsets(h[0]);
        block->ReadValues(offsets.data());
        for (std::uint32_t k = 0; k < h[0]; ++k)
            ASSERT_EQ(static_cast<std::uint32_t>(offsets[k]), word(at + 20 + 4 * k)) << "junction offset " << k;
        std::vector<CExtRouteItem> items(h[2]);
        block->ReadItems(items.data());
        const std::size_t edges = at + 20 + 4ull * h[0];
        for (std::uint32_t k = 0; k < h[2]; ++k) {
            const std::uint32_t e = word(edges + 12 * k + 8);
            // The weight record is found by edge number, not by position in the block. Its flags
            // byte lies 45 bytes in, after the 40-byte file header; flags of 6 must come back as
            // value 2 and bit 1.
            const unsigned flags = w.at(40 + 64ull * e + 45);
            ASSERT_EQ(static_cast<std::uint32_t>(items[k].first), word(edges + 12 * k)) << "edge record " << k;
            ASSERT_EQ(static_cast<std::uint32_t>(items[k].second), word(edges + 12 * k + 4)) << "edge record " << k;
            ASSERT_EQ(static_cast<std::uint32_t>(items[k].third), e) << "edge record " << k;
            ASSERT_EQ(items[k].value, flags & 3) << "edge record " << k;
            ASSERT_EQ(items[k].bit, (flags >> 2) & 1) << "edge record " << k;
        }
        // Each element is a plain array of two, so data() gives the reader one contiguous run of
        // pairs.
        std::vector<std::int32_t[2]> pairs(h[4]);
        block->ReadPairs(pairs.data());
        // The turns follow the 12-byte edge records: with 4 junctions and 3 edges, the edges start
        // at `at` + 36 and the turns at `at` + 72.
        const std::size_t turns = edges + 12ull * h[2];
        for (std::uint32_t k = 0; k < h[4]; ++k) {
            EXPECT_EQ(static_cast<std::uint32_t>(pairs[k][0]), word(turns + 8 * k));
            EXPECT_EQ(static_cast<std::uint32_t>(pairs[k][1]), word(turns + 8 * k + 4));
        }
    }
}

}  // namespace buildtest
