/*
 * Checks the Huffman tree from both sides: the codes and costs that Build derives from symbol
 * weights, the bits of the stored tree forms, and the reader's decoding of them. Build must come
 * first, because the codes, the leaf order and the size estimates are taken from the tree it
 * leaves. The random test closes the loop: it writes a tree and then one code per weighted symbol,
 * reads the tree back with ReadTree, builds a lookup table from it and decodes the codes in the
 * same order.
 */
#include <gtest/gtest.h>

#include <random>

#include "engine/Compressor/hufftree.h"
#include "engine/Decompressor/hufftree.h"
#include "tests/engine/Compressor/CodingTestUtil.h"

namespace {

using namespace codingtest;

struct Code {
    std::uint32_t symbol;
    std::uint32_t code;
    std::uint32_t length;
};

// The cost is the sum of weight times code length: weights {1, 1, 2} get lengths 2, 2 and 1, so 2
// + 2 + 2 = 6. A lone symbol gets a code of length 0 and costs nothing.
struct TreeCase {
    const char* name;
    std::vector<std::uint32_t> weights;
    std::uint64_t cost;
    std::vector<Code> codes;
    std::vector<std::uint32_t> bfsLeaves;
};

// Symbols A=0, B=1, C=2.
const TreeCase kTreeCases[] = {
    {"single weighted symbol", {5}, 0, {{0, 0, 0}}, {0}},
    {"two equal weights", {1, 1}, 2, {{0, 1, 1}, {1, 0, 1}}, {1, 0}},
    {"merged node goes behind an equal weight", {1, 1, 2}, 6, {{0, 2, 2}, {1, 0, 2}, {2, 1, 1}}, {2, 1, 0}},
    {"zero weights are no leaves", {0, 3, 0, 1}, 4, {{1, 0, 1}, {3, 1, 1}, {0, 0, 0}}, {1, 3}},
};

TEST(CHuffTree, BuildsCodesWithItsTieRules) {
    for (const TreeCase& c : kTreeCases) {
        SCOPED_TRACE(c.name);
        CHuffTree t;
        EXPECT_EQ(t.Build(c.weights.data(), static_cast<int>(c.weights.size())), c.cost);
        for (const Code& k : c.codes) {
            // Code() packs the code into the low 24 bits and its length into the top 8; a symbol
            // of weight zero gives 0 for both.
            EXPECT_EQ(t.Code(k.symbol) & 0xFFFFFFu, k.code) << "symbol " << k.symbol;
            EXPECT_EQ(t.Code(k.symbol) >> 24, k.length) << "symbol " << k.symbol;
        }
        EXPECT_EQ(t.LeafSymbols(), c.bfsLeaves);
        for (std::size_t i = 0; i < c.bfsLeaves.size(); ++i) EXPECT_EQ(t.IndexOf(c.bfsLeaves[i]), static_cast<int>(i));
    }
}

TEST(CHuffTree, StoredFormsAndEstimates) {
    const std::uint32_t w[3] = {1, 1, 2};
    CHuffTree t;
    t.Build(w, 3);
    struct Form {
        const char* name;
        void (*write)(const CHuffTree&, CdfBitStream*);
        std::uint64_t estimate;
        const char* bits;
    };
    const Form forms[] = {
        // count 3, width 2, compact shape {root: second inner, first leaf}
        // {node: both leaves}, leaves C B A.
        {"compact", [](const CHuffTree& x, CdfBitStream* s) { x.WriteTree(s, true); }, 0,
         "110000 010000 01 11 01 10 00"},
        // b = 3: root {1, 2}, node 1 {3, 4}; leaves C B A.
        {"full", [](const CHuffTree& x, CdfBitStream* s) { x.WriteTree(s, false); }, 0,
         "110000 010000 100 010 110 001 01 10 00"},
        {"dictionary", [](const CHuffTree& x, CdfBitStream* s) { x.WriteTreeWithVarValues(s); }, 0,
         "110000 010000 100 010 110 001 00 10 01 110000 010000 100000 000000"},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        Ref<CdfBufStream> s(CdfBufStream::Create(false));
        s->Reserve(64);
        f.write(t, s.get());
        const int bits = s->GetBytePosition() * 8;
        s->Finish();
        std::string want;
        for (const char* p = f.bits; *p; ++p)
            if (*p != ' ') want += *p;
        EXPECT_EQ(BitString(s->GetData(), static_cast<int>(want.size())), want);
        EXPECT_LE(static_cast<int>(want.size()), bits + 8);
    }
    // Count and width take 6 bits each, the three leaves 2 bits each, and the two inner nodes 2
    // bits each, which makes 22. The full form instead gives each inner node two 3-bit child
    // numbers: 12 + 6 + 12 = 30.
    EXPECT_EQ(t.EstimateSize(true), 6u + 6u + 2u * 3u + 4u);
    EXPECT_EQ(t.EstimateSize(false), 6u + 6u + 2u * 3u + 2u * 2u * 3u);
    const std::uint32_t one[1] = {5};
    t.Build(one, 1);
    EXPECT_EQ(t.EstimateSize(true), 13u);  // count 1, width 1, one leaf
    EXPECT_EQ(MessageOf([&] { Ref<CdfBufStream> s(CdfBufStream::Create(false)); s->Reserve(8); t.WriteTreeOfValues(s.get(), one, 33); }), "atomSize > 4");
}

// Random trees: the stored forms read back to the same codes (breadth-first
// leaf order equals the decreasing order of leaf records).
TEST(CHuffTree, RandomTreesReadBack) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        const int n = 1 + static_cast<int>(rng() % 120);
        std::vector<std::uint32_t> w(n);
        // About a quarter of the weights are zero. Odd rounds draw the others from 1 to 5, which
        // gives many ties, even rounds from 1 to 100000, which gives uneven code lengths.
        for (auto& x : w) x = rng() % 4 == 0 ? 0 : 1 + rng() % (round % 2 ? 5 : 100000);
        CHuffTree t;
        t.Build(w.data(), n);
        if (t.Count() == 0) continue;
        // Leaf records sorted by weight then symbol, heaviest first.
        std::vector<std::uint32_t> order;
        for (int s = 0; s < n; ++s)
            if (w[s]) order.push_back(static_cast<std::uint32_t>(s));
        // Among equal weights the larger symbol comes first, as in {1, 1}, whose leaf order is 1,
        // 0.
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return w[a] != w[b] ? w[a] > w[b] : a > b; });
        EXPECT_EQ(t.LeafSymbols(), order);
        for (bool compact : {true, false}) {
            Ref<CdfBufStream> s(CdfBufStream::Create(false));
            s->Reserve(4096);
            t.WriteTree(s.get(), compact);
            for (int sym = 0; sym < n; ++sym)
                if (w[sym]) s->WriteBits(t.Code(sym) & 0xFFFFFF, t.Code(sym) >> 24);
            s->Finish();
            std::vector<std::uint8_t> copy(s->GetData(), s->GetData() + s->GetLength());
            // Peek64 may look past the last code, so the copy gets zero padding behind the data;
            // Attach is still given the unpadded length.
            copy.resize(copy.size() + CBitReader::kPadding, 0);
            CBitReader r;
            r.Attach(copy.data(), static_cast<std::uint32_t>(s->GetLength()), false);
            CStoredTree st;
            ReadTree(r, st, compact, "test");
            ASSERT_EQ(st.count, static_cast<std::uint32_t>(t.Count()));
            EXPECT_EQ(st.leaves, t.LeafSymbols());
            CHuffmanTable table;
            table.Build(st, st.leaves.data());
            for (int sym = 0; sym < n; ++sym) {
                if (!w[sym]) continue;
                // An entry holds the symbol from bit 8 up and the code length below it. The length
                // drives Skip, so a wrong one would also misread the codes that follow.
                const std::uint32_t e = table.Lookup(r.Peek64());
                EXPECT_EQ(e >> 8, static_cast<std::uint32_t>(sym));
                EXPECT_EQ(e & 0xFF, t.Code(sym) >> 24);
                r.Skip(e & 0xFF);
            }
        }
    }
}

}  // namespace
