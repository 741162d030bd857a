/*
 * Builds Huffman codes from small histograms and checks the exact code words, the stored table and
 * its read-back, the 32-bit limit on code length and the refusal of malformed tables. Exact words
 * matter because equal counts allow several equally short codes, and these tests fix which one is
 * chosen.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/codecs/huffman/HuffmanCoder.h"

using namespace kvcodec;

namespace {

using Histogram = std::vector<std::pair<std::int32_t, std::uint32_t>>;

// The lowest bit of word is the first step from the root: word 3 of length 2 is 1, 1.
struct Expect {
    std::int32_t symbol;
    std::uint32_t word, length;
};

}  // namespace

TEST(HuffmanCoder, TieRulesDecideTheCodes) {
    // In the last case 1 and 2 join first (count 2), then 3 joins them (count 3), and symbol 0
    // ties with that node and takes the 0 branch. A lone symbol gets a code of length 0.
    struct Case {
        Histogram histogram;
        std::vector<Expect> codes;
    } cases[] = {
        {{{5, 9}}, {{5, 0, 0}}},
        {{{1, 4}, {2, 4}}, {{1, 0, 1}, {2, 1, 1}}},
        // a, b joined first; the root is {c, {a, b}}.
        {{{10, 1}, {11, 1}, {12, 2}}, {{12, 0, 1}, {10, 1, 2}, {11, 3, 2}}},
        {{{0, 3}, {1, 1}, {2, 1}, {3, 1}}, {{0, 0, 1}, {3, 1, 2}, {1, 3, 3}, {2, 7, 3}}},
    };
    for (const Case& c : cases) {
        CHuffmanCoder h(kCodecVersion);
        EXPECT_EQ(h.Build(c.histogram, true), 0);
        for (const Expect& e : c.codes) {
            const SHuffmanCode code = h.Lookup(e.symbol);
            EXPECT_EQ(code.word, e.word) << "symbol " << e.symbol;
            EXPECT_EQ(code.length, e.length) << "symbol " << e.symbol;
        }
    }
}

TEST(HuffmanCoder, TableLayoutAndReadBack) {
    CHuffmanCoder h(kCodecVersion);
    h.Build({{10, 1}, {11, 1}, {12, 2}}, true);
    // n = 3, w = 4 (largest leaf 12), t = 3: 6 + 6 + 2 x 2 x 3 + 3 x 4 bits.
    EXPECT_EQ(h.GetBitSize(), 36);
    std::vector<BYTE> bytes;
    CBitWriter w(bytes);
    EXPECT_EQ(h.WriteBits(w), 36u);
    CBitReader r(bytes.data(), bytes.size());
    EXPECT_EQ(r.ReadGroupCode(5), 3u);
    EXPECT_EQ(r.ReadGroupCode(5), 4u);
    // Root {c, node 1}: leaf c is node 4; node 1 = {a, b} = {2, 3}.
    EXPECT_EQ(r.ReadBits(3), 4u);
    EXPECT_EQ(r.ReadBits(3), 1u);
    EXPECT_EQ(r.ReadBits(3), 2u);
    EXPECT_EQ(r.ReadBits(3), 3u);
    CHuffmanCoder back(kCodecVersion);
    // A second reader, since r already stands past the start.
    CBitReader r2(bytes.data(), bytes.size());
    EXPECT_EQ(back.ReadBits(r2), 36u);
    EXPECT_EQ(back.Nodes(), h.Nodes());
    EXPECT_EQ(back.Leaves(), (std::vector<std::uint32_t>{10, 11, 12}));

    // Leaf numbers instead of symbols; the first layout's 32-bit header.
    CHuffmanCoder old(0x0001);
    old.Build({{-7, 1}, {900, 1}}, false);
    EXPECT_EQ(old.Leaves(), (std::vector<std::uint32_t>{0, 1}));
    // Two 32-bit numbers, then one inner node with two 2-bit references and two 1-bit leaves: 70
    // bits.
    EXPECT_EQ(old.GetBitSize(), 64 + 2 * 2 + 2);
}

// Fibonacci counts make the tree a chain, one leaf a level, so n symbols give a deepest code of n
// - 1 bits. 34 symbols need 33 bits and are refused.
TEST(HuffmanCoder, CodesLongerThan32BitsRaise) {
    Histogram fib;
    std::uint32_t a = 1, b = 1;
    for (int i = 0; i < 34; ++i) {
        fib.push_back({i, a});
        const std::uint32_t c = a + b;
        a = b;
        b = c;
    }
    CHuffmanCoder h(kCodecVersion);
    try {
        h.Build(fib, true);
        ADD_FAILURE();
    } catch (const WKVO::KvoException& e) {
        EXPECT_EQ(e.Message(), u"bad realization of huffman tree");
    }
    fib.pop_back();  // 33 symbols: the deepest code is 32 bits
    // The same coder is used again, so a failed Build must not spoil the next one.
    EXPECT_NO_THROW(h.Build(fib, true));
}

TEST(HuffmanCoder, CorruptTablesRaise) {
    const std::vector<std::vector<BYTE>> bad = {
        {0x00, 0x00},        // n = 0
        {0x01, 0x09 << 2},   // w = 33 (after n = 1)
        {0x1F, 0x3F, 0x3F},  // huge n, table past the input
    };
    for (const auto& b : bad) {
        CHuffmanCoder h(kCodecVersion);
        CBitReader r(b.data(), b.size());
        EXPECT_THROW(h.ReadBits(r), WKVO::KvoException);
    }
}
