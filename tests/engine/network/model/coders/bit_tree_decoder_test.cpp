// Code trees read from a stream and decoded, well-formed and damaged.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/network/model/coders/BitTreeDecoder.h"
#include "tests/engine/network/model/coders/CoderBits.h"

namespace {

using coderbits::Bits;
using coderbits::Failure;
using coderbits::StreamOf;
using netcoders::CBitTreeDecoder;

TEST(BitTreeDecoder, OneLeafReadsNoBits) {
    // n = 1, 3-bit leaves: no child numbers, one leaf value 5.
    Bits b;
    b.N(1, 32).N(3, 32).S("101").S("11");
    auto s = StreamOf(b);
    CBitTreeDecoder t;
    t.ReadFixed(*s);
    EXPECT_EQ(t.GetLeafCount(), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.Decode(*s), 5u);
    EXPECT_EQ(s->ReadBitsValue(2), 3u);  // the two bits after the tree, untouched
}

TEST(BitTreeDecoder, TwoLeavesUseTwoBitChildNumbers) {
    // n = 2: W = 2; root children 2 (leaf 1) on bit 0 and 1 (leaf 0) on bit 1;
    // leaves 7 and 9 in 4 bits. Codes: 0 -> leaf 1 = 9, 1 -> leaf 0 = 7.
    Bits b;
    b.V(2).V(4).N(2, 2).N(1, 2).N(7, 4).N(9, 4).S("0110");
    auto s = StreamOf(b);
    CBitTreeDecoder t;
    t.ReadVar(*s);
    EXPECT_EQ(t.GetLeafCount(), 2u);
    EXPECT_EQ(t.Decode(*s), 9u);
    EXPECT_EQ(t.Decode(*s), 7u);
    EXPECT_EQ(t.Decode(*s), 7u);
    EXPECT_EQ(t.Decode(*s), 9u);
}

TEST(BitTreeDecoder, SameLeafOnBothSides) {
    Bits b;
    b.V(2).V(1).N(1, 2).N(1, 2).N(1, 1).N(0, 1).S("01");
    auto s = StreamOf(b);
    CBitTreeDecoder t;
    t.ReadVar(*s);
    EXPECT_EQ(t.Decode(*s), 1u);
    EXPECT_EQ(t.Decode(*s), 1u);
}

TEST(BitTreeDecoder, MalformedTreesAreRefused) {
    struct Case {
        const char* name;
        Bits bits;
        const char* failure;
    };
    std::vector<Case> cases;
    cases.push_back({"no leaves", Bits().N(0, 32).N(1, 32), "archive 5"});
    cases.push_back({"33-bit leaves", Bits().N(1, 32).N(33, 32).N(0, 33), "archive 5"});
    // n = 2: a child equal to its parent (0), and one of 2n - 1 = 3.
    cases.push_back({"child equals parent", Bits().N(2, 32).N(1, 32).N(0, 2).N(1, 2).N(0, 2), "archive 5"});
    cases.push_back({"child of 2n - 1", Bits().N(2, 32).N(1, 32).N(1, 2).N(3, 2).N(0, 2), "archive 5"});
    // n = 3: node 1's child 1 (itself) is out of order.
    cases.push_back({"child out of order", Bits().N(3, 32).N(2, 32).N(1, 3).N(2, 3).N(1, 3).N(3, 3).N(0, 6),
                     "archive 5"});
    // 2^20 leaves of 32 bits cannot be in a stream of a few words.
    cases.push_back({"more leaves than bits", Bits().N(1u << 20, 32).N(32, 32), "archive 5"});
    for (const Case& c : cases) {
        auto s = StreamOf(c.bits);
        CBitTreeDecoder t;
        EXPECT_EQ(Failure([&] { t.ReadFixed(*s); }), c.failure) << c.name;
        EXPECT_FALSE(t.HasTree()) << c.name;
        EXPECT_EQ(Failure([&] { t.Decode(*s); }), "engine -16") << c.name;
    }
}

TEST(BitTreeDecoder, ThirtyTwoBitLeavesAccepted) {
    Bits b;
    b.N(1, 32).N(32, 32).N(0xFEDCBA98u, 32);
    auto s = StreamOf(b);
    CBitTreeDecoder t;
    t.ReadFixed(*s);
    EXPECT_EQ(t.Decode(*s), 0xFEDCBA98u);
}

TEST(BitTreeDecoder, DecodingBeforeAnyTreeFails) {
    auto s = StreamOf(Bits().N(0, 32));
    CBitTreeDecoder t;
    EXPECT_EQ(t.GetLeafCount(), 1u);
    EXPECT_EQ(Failure([&] { t.Decode(*s); }), "engine -16");
}

// The child numbers of a random tree of n leaves: random pairs of subtrees
// merged, merge j becoming node n - 2 - j, so that children always lie above
// their parent and the last merge is the root.
std::vector<std::uint32_t> RandomTree(std::uint32_t n, std::mt19937& rng) {
    std::vector<std::uint32_t> children(2 * (n - 1));
    std::vector<std::uint32_t> roots;
    for (std::uint32_t i = 0; i < n; ++i) roots.push_back(n - 1 + i);
    for (std::uint32_t j = 0; j + 1 < n; ++j) {
        const std::uint32_t node = n - 2 - j;
        for (int side = 0; side < 2; ++side) {
            const std::size_t at = rng() % roots.size();
            children[2 * node + side] = roots[at];
            roots.erase(roots.begin() + static_cast<std::ptrdiff_t>(at));
        }
        roots.push_back(node);
    }
    return children;
}

// A random tree of many leaves, codes straddling word boundaries: every
// decode equals a walk of the stored child numbers done here.
TEST(BitTreeDecoder, DeepRandomTreeDecodesLikeAWalk) {
    std::mt19937 rng(7);
    for (std::uint32_t n : {3u, 17u, 300u, 5000u}) {
        const std::vector<std::uint32_t> children = RandomTree(n, rng);
        std::uint32_t w = 0;
        for (std::uint64_t v = 2ull * (n - 1); v; v >>= 1) ++w;
        Bits b;
        b.N(n, 32).N(16, 32);
        for (std::uint32_t c : children) b.N(c, w);
        for (std::uint32_t i = 0; i < n; ++i) b.N(i * 3 % 65536, 16);
        Bits codes;
        std::vector<std::uint32_t> expected;
        for (int k = 0; k < 4000; ++k) {
            std::uint32_t a = 0;
            while (a < n - 1) {
                const bool bit = rng() & 1u;
                codes.B(bit);
                a = children[2 * a + (bit ? 1 : 0)];
            }
            expected.push_back((a - (n - 1)) * 3 % 65536);
        }
        b.Append(codes);
        auto s = StreamOf(b);
        CBitTreeDecoder t;
        t.ReadFixed(*s);
        for (std::size_t k = 0; k < expected.size(); ++k) ASSERT_EQ(t.Decode(*s), expected[k]) << n << " at " << k;
    }
}

// The code ends of random trees, whole and damaged (a node taken as the
// child of two parents, so that it has two codes), small enough for the
// one pass over the nodes and too large for it: the calls are exactly the
// ends that walks of every maxBits-bit pattern reach, each once.
TEST(BitTreeDecoder, CodeEndsAreThoseOfEveryWalk) {
    std::mt19937 rng(11);
    for (std::uint32_t n : {2u, 9u, 64u, 511u, 600u}) {
        for (bool damaged : {false, true}) {
            std::vector<std::uint32_t> children = RandomTree(n, rng);
            // The root's second child made the first child of another node
            // below it: that node's old subtree is lost, the child has two
            // parents.
            if (damaged && n > 2) {
                const std::uint32_t shared = children[0];
                for (std::uint32_t k = 1; k + 1 < n; ++k)
                    if (children[2 * k] > k && shared > k && children[2 * k] != shared) {
                        children[2 * k] = shared;
                        break;
                    }
            }
            std::uint32_t w = 0;
            for (std::uint64_t v = 2ull * (n - 1); v; v >>= 1) ++w;
            Bits b;
            b.N(n, 32).N(16, 32);
            for (std::uint32_t c : children) b.N(c, w);
            for (std::uint32_t i = 0; i < n; ++i) b.N(i, 16);
            auto s = StreamOf(b);
            CBitTreeDecoder t;
            t.ReadFixed(*s);
            for (std::uint32_t maxBits : {0u, 1u, 4u, 9u, 12u}) {
                std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> walks;
                for (std::uint32_t p = 0; p < (1u << maxBits); ++p) {
                    std::uint32_t a = 0, length = 0;
                    while (a < n - 1 && length < maxBits) a = children[2 * a + ((p >> length++) & 1u)];
                    walks.insert({a, p & ((1u << length) - 1), length});
                }
                std::multiset<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> calls;
                t.ForEachCodeEnd(maxBits, [&](std::uint32_t node, std::uint32_t code, std::uint32_t length) {
                    calls.insert({node, code, length});
                });
                EXPECT_EQ(std::vector(calls.begin(), calls.end()), std::vector(walks.begin(), walks.end()))
                    << n << " leaves, " << (damaged ? "damaged" : "whole") << ", " << maxBits << " bits";
            }
        }
    }
}

// Random trees over more words than the stream buffers, with one child
// number made out of order or range at the first, a middle or the last
// node, on either side: each is refused and leaves no tree; the whole
// tree is read, its leaves too, and the bits after it are left.
TEST(BitTreeDecoder, DamageAnywhereInALongTreeIsRefused) {
    std::mt19937 rng(5);
    for (std::uint32_t n : {2u, 300u, 2049u}) {
        const std::vector<std::uint32_t> children = RandomTree(n, rng);
        std::uint32_t w = 0;
        for (std::uint64_t v = 2ull * (n - 1); v; v >>= 1) ++w;
        struct Case {
            const char* name;
            std::uint32_t node, side, child;
        };
        const std::uint32_t last = n - 2, mid = (n - 2) / 2;
        const std::vector<Case> cases = {
            {"whole", 0, 0, children[0]},
            {"first node's child of 0", 0, 0, 0},
            {"first node's child of 2n - 1", 0, 1, 2 * n - 1},
            {"middle node's child equal to it", mid, 1, mid},
            {"middle node's child above range", mid, 0, (1u << w) - 1},
            {"last node's child below it", last, 0, last > 0 ? last - 1 : 0},
            {"last node's child of 2n - 1", last, 1, 2 * n - 1},
        };
        for (const Case& c : cases) {
            std::vector<std::uint32_t> stored = children;
            stored[2 * c.node + c.side] = c.child;
            Bits b;
            b.N(n, 32).N(7, 32);
            for (std::uint32_t v : stored) b.N(v, w);
            for (std::uint32_t i = 0; i < n; ++i) b.N(i * 5 % 128, 7);
            b.N(0x2D, 6);
            auto s = StreamOf(b);
            CBitTreeDecoder t;
            const bool whole = std::string(c.name) == "whole";
            EXPECT_EQ(Failure([&] { t.ReadFixed(*s); }), whole ? "" : "archive 5") << n << ": " << c.name;
            EXPECT_EQ(t.HasTree(), whole) << n << ": " << c.name;
            if (!whole) continue;
            for (std::uint32_t i = 0; i < n; ++i) ASSERT_EQ(t.Leaf(i), i * 5 % 128) << n << " leaf " << i;
            for (std::uint32_t k = 0; k + 1 < n; ++k)
                for (std::uint32_t side = 0; side < 2; ++side) ASSERT_EQ(t.Child(k, side), children[2 * k + side]);
            EXPECT_EQ(s->ReadBitsValue(6), 0x2Du) << n;
        }
    }
}

}  // namespace
