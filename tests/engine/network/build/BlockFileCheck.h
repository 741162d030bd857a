// An independent reader of the adjacency table (".tps") and the block file
// (".tpb"): both are checked, junction by junction, against the topology
// (".tpl"), weights (".wts") and turn pair (".tns") work files, read here
// byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace buildtest {

// Rebuilds from the edge list what the adjacency table and every block should hold, and reports
// each difference as a test failure. The constructor loads the five files whole, so they must be
// finished before the checker is made. Verify compares the table first, then walks the blocks in
// file order, carrying the expected offset from one to the next, and last uses the blocks it saw
// to check the weight records. The summary is filled along the way, so after a fatal mismatch it
// covers only the blocks reached.
struct BlockFileSummary {
    std::uint32_t blocks = 0, firstBlock = 0, turns = 0;
    std::vector<std::uint32_t> edgeRecords;  // D of each block
};

class BlockFileCheck {
public:
    // Host paths of the work files; `turnPairs` may name a missing file.
    BlockFileCheck(std::string topology, std::string weights, std::string turnPairs, std::string adjacency,
                   std::string blocks)
        : m_tpl(Bytes(topology)), m_wts(Bytes(weights)), m_tns(Bytes(turnPairs)), m_tps(Bytes(adjacency)),
          m_tpb(Bytes(blocks)) {}

    // Edge numbers expected in no block, to be filled before Run. The adjacency table must still
    // list them, turn pairs naming them are still expected, and their weight records go unchecked.
    std::set<std::uint32_t> unavailable;

    // The fatal assertions return from a void function only, so the checks sit in Verify and the
    // summary is passed in by reference.
    BlockFileSummary Run(std::uint32_t blockSize) {
        BlockFileSummary s;
        Verify(blockSize, s);
        return s;
    }

private:
    void Verify(std::uint32_t blockSize, BlockFileSummary& s) {
        EXPECT_GE(m_tpl.size(), 12u);
        if (m_tpl.size() < 12) return;
        // A 12-byte header, whose first word is not checked, precedes two junction words per edge.
        const std::uint32_t e = Word(m_tpl, 4), j = Word(m_tpl, 8);
        EXPECT_EQ(m_tpl.size(), 12u + 8ull * e);
        std::vector<std::array<std::uint32_t, 2>> edges(e);
        for (std::uint32_t i = 0; i < e; ++i) edges[i] = {Word(m_tpl, 12 + 8 * i), Word(m_tpl, 16 + 8 * i)};
        CheckAdjacencyTable(edges);

        // Header and index.
        const std::uint32_t nb = (j + blockSize - 1) / blockSize;
        // The block count is rounded up: 6 junctions at 4 to a block give (6 + 3) / 4 = 2 blocks,
        // so the header and index take 32 + 24 = 56 bytes.
        EXPECT_GE(m_tpb.size(), 32u + 12ull * nb);
        if (m_tpb.size() < 32u + 12ull * nb) return;
        // The last two words are offsets: the index at 32 and the first block right after its
        // 12-byte entries.
        const std::vector<std::uint32_t> header = {0x54525845, 1, e, j, nb, blockSize, 32, 32 + 12 * nb};
        for (std::size_t w = 0; w < header.size(); ++w) EXPECT_EQ(Word(m_tpb, 4 * w), header[w]) << "header word " << w;
        s.blocks = nb;
        s.firstBlock = Word(m_tpb, 28);

        // Where each turn belongs, found from its two edges.
        std::vector<std::vector<std::array<std::uint32_t, 2>>> turnsOf(nb);
        // A missing turn file was read as no bytes, so every block is then expected to hold no
        // turns.
        if (m_tns.size() >= 12) {
            EXPECT_EQ(Word(m_tns, 0), 0x12345678u);
            const std::uint32_t c = Word(m_tns, 4);
            for (std::uint32_t t = 0; t < c; ++t) {
                const std::uint32_t p = Word(m_tns, 12 + 8 * t), q = Word(m_tns, 16 + 8 * t);
                if (p >= e || q >= e) continue;
                const auto [a1, b1] = edges[p];
                const auto [a2, b2] = edges[q];
                // The first end of p is tried first, which settles pairs sharing both ends: for
                // {3, 5} and {5, 3} the junction is 3. Edges that do not touch give -1, kept apart
                // from any junction number by the 64-bit type, and their pair is expected nowhere.
                const std::int64_t at = a1 == a2 || a1 == b2 ? std::int64_t{a1} : b1 == a2 || b1 == b2 ? std::int64_t{b1} : -1;
                if (at >= 0) turnsOf[static_cast<std::size_t>(at) / blockSize].push_back({p, q});
            }
        }

        // Blocks are visited in rising order and each overwrites the stamp of its edges, so the
        // highest block touching an edge remains.
        std::vector<std::uint32_t> stamp(e, 0);
        std::uint64_t position = 32 + 12ull * nb;
        for (std::uint32_t a = 0; a < nb; ++a) {
            SCOPED_TRACE("block " + std::to_string(a));
            // The 64-bit bounds cannot wrap near the top of the 32-bit junction range. The last
            // block also spans a full blockSize, its surplus junctions having empty lists.
            const std::uint64_t lo = std::uint64_t{a} * blockSize, hi = lo + blockSize;
            auto inside = [&](std::uint32_t x) { return x >= lo && x < hi; };
            // The adjacency each junction of the block should have.
            std::vector<std::vector<std::array<std::uint32_t, 2>>> expected(blockSize);
            // One entry per edge even when both ends lie in the block, while `expected` gets one
            // per end inside; a loop therefore appears twice at its junction.
            std::vector<std::array<std::uint32_t, 3>> expectedEdges;
            // These starting values are also what the index must hold for a block without edges.
            std::uint32_t smallest = 0xFFFFFFFF, largest = 0;
            for (std::uint32_t i = 0; i < e; ++i) {
                if (unavailable.count(i)) continue;
                const auto [x, y] = edges[i];
                if (!inside(x) && !inside(y)) continue;
                if (inside(x)) expected[x - lo].push_back({y, i});
                if (inside(y)) expected[y - lo].push_back({x, i});
                expectedEdges.push_back({std::min(x, y), std::max(x, y), i});
                smallest = std::min(smallest, i);
                largest = std::max(largest, i);
                stamp[i] = a;
            }
            EXPECT_EQ(Word(m_tpb, 32 + 12 * a), position);
            EXPECT_EQ(Word(m_tpb, 36 + 12 * a), smallest);
            EXPECT_EQ(Word(m_tpb, 40 + 12 * a), largest);
            // The block's fixed part must be present before its counts are read, and the counts
            // must fit the file before they size any vector below.
            ASSERT_LE(position + 20, m_tpb.size());
            const std::size_t b = static_cast<std::size_t>(position);
            EXPECT_EQ(Word(m_tpb, b), blockSize);
            EXPECT_EQ(Word(m_tpb, b + 4), lo);
            const std::uint32_t d = Word(m_tpb, b + 8), n = Word(m_tpb, b + 12), t = Word(m_tpb, b + 16);
            ASSERT_LE(b + 20 + 4ull * blockSize + 12ull * d + 8ull * t, m_tpb.size());
            s.edgeRecords.push_back(d);
            s.turns += t;

            // The junction offsets are the exclusive prefix counts.
            std::uint32_t sum = 0;
            // Junctions with 2, 0 and 3 neighbours must store 0, 2 and 2, and n must be 5.
            for (std::uint32_t k = 0; k < blockSize; ++k) {
                ASSERT_EQ(Word(m_tpb, b + 20 + 4 * k), sum) << "junction " << lo + k;
                sum += static_cast<std::uint32_t>(expected[k].size());
            }
            EXPECT_EQ(n, sum);

            // Edge records in order; the adjacency rebuilt from them.
            const std::size_t er = b + 20 + 4ull * blockSize;
            std::vector<std::array<std::uint32_t, 3>> stored(d);
            std::vector<std::vector<std::array<std::uint32_t, 2>>> rebuilt(blockSize);
            for (std::uint32_t k = 0; k < d; ++k) {
                stored[k] = {Word(m_tpb, er + 12 * k), Word(m_tpb, er + 12 * k + 4), Word(m_tpb, er + 12 * k + 8)};
                const auto [l, h, edge] = stored[k];
                EXPECT_LE(l, h);
                // Only the two junctions decide the order, so parallel edges may follow each other
                // in any edge order. This has to be checked before the sort below, which hides the
                // stored order.
                if (k) {
                    EXPECT_LE(std::make_pair(stored[k - 1][0], stored[k - 1][1]), std::make_pair(l, h));
                }
                if (inside(l)) rebuilt[l - lo].push_back({h, edge});
                if (inside(h)) rebuilt[h - lo].push_back({l, edge});
            }
            std::sort(stored.begin(), stored.end());
            std::sort(expectedEdges.begin(), expectedEdges.end());
            EXPECT_EQ(stored, expectedEdges);
            for (std::uint32_t k = 0; k < blockSize; ++k) {
                std::sort(expected[k].begin(), expected[k].end());
                std::sort(rebuilt[k].begin(), rebuilt[k].end());
                ASSERT_EQ(rebuilt[k], expected[k]) << "junction " << lo + k;
            }

            // Turn records: those at the block's junctions, in order.
            const std::size_t tr = er + 12ull * d;
            std::vector<std::array<std::uint32_t, 2>> turns(t);
            for (std::uint32_t k = 0; k < t; ++k) turns[k] = {Word(m_tpb, tr + 8 * k), Word(m_tpb, tr + 8 * k + 4)};
            EXPECT_TRUE(std::is_sorted(turns.begin(), turns.end()));
            // The pairs were collected in the order of the turn file, whereas a block keeps them
            // sorted by first and then second edge.
            std::sort(turnsOf[a].begin(), turnsOf[a].end());
            EXPECT_EQ(turns, turnsOf[a]);
            position = tr + 8ull * t;
        }
        // Nothing may follow the last block's turns.
        EXPECT_EQ(m_tpb.size(), position);

        // Each weight record holds the higher block of its edge's ends.
        EXPECT_EQ(m_wts.size(), 40u + 64ull * e);
        // Stops at the last whole record, so a short file adds no read failures to the size
        // mismatch.
        for (std::uint32_t i = 0; i < e && 40 + 64ull * (i + 1) <= m_wts.size(); ++i)
            if (!unavailable.count(i)) {
                // With 4 junctions to a block, an edge from 0 to 5 touches blocks 0 and 1 and must
                // carry 1.
                EXPECT_EQ(Word(m_wts, 40 + 64 * i + 40), stamp[i]) << "weight record " << i;
            }
    }

    // Expects each edge once from either end, sorted by junction, neighbour and edge; a loop gives
    // two equal records. A fatal failure here leaves only this method, and Verify goes on to the
    // blocks.
    void CheckAdjacencyTable(const std::vector<std::array<std::uint32_t, 2>>& edges) {
        std::vector<std::array<std::uint32_t, 3>> expected;
        for (std::uint32_t i = 0; i < edges.size(); ++i) {
            expected.push_back({edges[i][0], edges[i][1], i});
            expected.push_back({edges[i][1], edges[i][0], i});
        }
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(m_tps.size(), 16 + 12 * expected.size());
        EXPECT_EQ(Word(m_tps, 0), 0x4C425446u);  // "FTBL"
        EXPECT_EQ(Word(m_tps, 4), 1u);
        EXPECT_EQ(Word(m_tps, 8), expected.size());
        EXPECT_EQ(Word(m_tps, 12), 12u);
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const std::array<std::uint32_t, 3> r = {Word(m_tps, 16 + 12 * k), Word(m_tps, 20 + 12 * k),
                                                    Word(m_tps, 24 + 12 * k)};
            ASSERT_EQ(r, expected[k]) << "adjacency record " << k;
        }
    }

    // A file that cannot be opened yields an empty vector, not an error.
    static std::vector<unsigned char> Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Reads a little-endian word. Past the end it records a failure and returns 0, so the caller
    // carries on. The top byte is widened before its shift to keep it out of the sign bit of an
    // int.
    static std::uint32_t Word(const std::vector<unsigned char>& b, std::size_t at) {
        if (at + 4 > b.size()) {
            ADD_FAILURE() << "read past the end at " << at;
            return 0;
        }
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
    }

    std::vector<unsigned char> m_tpl, m_wts, m_tns, m_tps, m_tpb;
};

}  // namespace buildtest
