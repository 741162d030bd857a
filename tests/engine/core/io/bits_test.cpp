#include "engine/core/io/Bits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace decore::bits;
using Bytes = std::vector<std::uint8_t>;

// A value whose bits differ from their neighbours at every width.
std::uint64_t Pattern(unsigned n) { return 0xA5C3F00F96695AA5ull & Mask64(n); }

TEST(BitsTest, MasksCoverEveryWidth) {
    EXPECT_EQ(Mask32(0), 0u);
    EXPECT_EQ(Mask32(1), 1u);
    EXPECT_EQ(Mask32(31), 0x7FFFFFFFu);
    EXPECT_EQ(Mask32(32), 0xFFFFFFFFu);
    EXPECT_EQ(Mask64(0), 0u);
    EXPECT_EQ(Mask64(33), 0x1FFFFFFFFull);
    EXPECT_EQ(Mask64(64), ~std::uint64_t{0});
}

// Hand-derived: bit j of the value is bit (p + j) % 8 of byte (p + j) / 8.
struct LayoutCase {
    std::uint64_t pos;
    std::uint64_t value;
    unsigned width;
    Bytes bytes;
};
const LayoutCase kLayout[] = {
    {0, 0x1, 1, {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {7, 0x3, 2, {0x80, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {4, 0xABC, 12, {0xC0, 0xAB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {28, 0xFF, 8, {0, 0, 0, 0xF0, 0x0F, 0, 0, 0, 0, 0, 0, 0}},  // across a word
    {32, 0x12345678, 32, {0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0}},
    {3, 0x1FFFFFFFFFFFFFFull, 57, {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0}},
};

TEST(BitsTest, LeastSignificantFirstLayout) {
    for (const LayoutCase& c : kLayout) {
        SCOPED_TRACE(c.pos);
        Bytes b(12, 0);
        Write(b.data(), c.pos, c.value, c.width);
        EXPECT_EQ(b, c.bytes);
        EXPECT_EQ(Read(b.data(), c.pos, c.width), c.value);
        Bytes checked(12, 0);
        EXPECT_TRUE(WriteChecked(checked.data(), checked.size(), c.pos, c.value, c.width));
        EXPECT_EQ(checked, c.bytes);
    }
}

// Every offset in a byte and a word against every width, over a background
// of ones that must survive the writes.
TEST(BitsTest, RoundTripsAtEveryOffsetAndWidth) {
    for (std::uint64_t pos = 0; pos < 40; ++pos) {
        for (unsigned n = 0; n <= 57; ++n) {
            SCOPED_TRACE(testing::Message() << "pos " << pos << " width " << n);
            const std::size_t size = static_cast<std::size_t>((pos + n + 7) / 8);
            Bytes b(size + 8, 0xFF);
            Write(b.data(), pos, Pattern(n), n);
            EXPECT_EQ(Read(b.data(), pos, n), Pattern(n));
            EXPECT_EQ(Peek64(b.data(), 0) & Mask64(static_cast<unsigned>(pos)), Mask64(static_cast<unsigned>(pos)));
            EXPECT_EQ(Read(b.data(), pos + n, 7), 0x7Fu);

            Bytes exact(size, 0xFF);
            ASSERT_TRUE(WriteChecked(exact.data(), exact.size(), pos, Pattern(n), n));
            EXPECT_TRUE(std::equal(exact.begin(), exact.end(), b.begin()));
            std::uint64_t v = ~std::uint64_t{0};
            ASSERT_TRUE(ReadChecked(exact.data(), exact.size(), pos, n, &v));
            EXPECT_EQ(v, Pattern(n));
        }
    }
}

TEST(BitsTest, CheckedFormsReportOverrun) {
    struct Case {
        std::size_t size;
        std::uint64_t pos;
        unsigned width;
        bool inside;
    };
    const Case cases[] = {
        {0, 0, 0, true},   {0, 0, 1, false}, {1, 0, 8, true},     {1, 1, 8, false},
        {1, 8, 0, true},   {1, 9, 0, false}, {4, 0, 32, true},    {4, 1, 32, false},
        {8, 7, 57, true},  {8, 8, 57, false}, {3, ~0ull, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " pos " << c.pos << " width " << c.width);
        Bytes b(c.size + 1, 0x5A);  // the byte past size must stay untouched
        std::uint64_t v = 77;
        EXPECT_EQ(ReadChecked(b.data(), c.size, c.pos, c.width, &v), c.inside);
        EXPECT_TRUE(c.inside || v == 77u);
        EXPECT_EQ(WriteChecked(b.data(), c.size, c.pos, 0, c.width), c.inside);
        EXPECT_EQ(b[c.size], 0x5A);
        EXPECT_TRUE(c.inside || b == Bytes(c.size + 1, 0x5A));
    }
    // Peeks past the end read zeros, never the bytes behind.
    const Bytes b = {0x01, 0x02, 0x03, 0xEE};
    EXPECT_EQ(Peek64Within(b.data(), 3, 0), 0x030201u);
    EXPECT_EQ(Peek64Within(b.data(), 3, 12), 0x30u);
    EXPECT_EQ(Peek64Within(b.data(), 3, 24), 0u);
}

TEST(BitsTest, WordDepositSpillsIntoTheNextWord) {
    struct Case {
        unsigned at;
        std::uint32_t v;
        std::uint32_t word;
        std::uint32_t spill;
    };
    const Case cases[] = {
        {0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0},
        {0, 0x5u, 0x5u, 0},
        {28, 0xABu, 0xB0000000u, 0xAu},
        {31, 0x3u, 0x80000000u, 0x1u},
        {1, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x1u},
    };
    for (const Case& c : cases) {
        std::uint32_t word = 0;
        EXPECT_EQ(Deposit(word, c.at, c.v), c.spill) << c.at;
        EXPECT_EQ(word, c.word) << c.at;
        EXPECT_EQ(Extract(word, c.at, 32 - c.at), c.v & Mask32(32 - c.at)) << c.at;
    }
}

TEST(BitsTest, LsbAccumulatorCompletesBytesInOrder) {
    LsbAccumulator acc;
    Bytes out;
    std::uint8_t b;
    for (unsigned n = 1; n <= 32; ++n) {
        acc.Put(Pattern(n) | ~Mask64(n), n);  // bits above n are ignored
        while (acc.TakeByte(&b)) out.push_back(b);
    }
    while (acc.TakeRest(&b)) out.push_back(b);
    ASSERT_EQ(out.size(), 528u / 8);
    out.resize(out.size() + 8);  // room for the unchecked reads
    std::uint64_t pos = 0;
    for (unsigned n = 1; n <= 32; pos += n, ++n) EXPECT_EQ(Read(out.data(), pos, n), Pattern(n)) << n;
}

TEST(BitsTest, MsbPackerFillsBytesFromTheTop) {
    struct Case {
        std::vector<std::pair<std::uint32_t, unsigned>> puts;
        Bytes bytes;
        std::uint8_t partial;
        unsigned held;
    };
    const Case cases[] = {
        {{{1, 1}}, {}, 0x80, 1},
        {{{0x5, 3}, {0x1F, 5}}, {0xBF}, 0, 0},
        {{{0x3F, 6}, {0x5, 3}}, {0xFE}, 0x80, 1},  // across a byte
        {{{0xABC, 12}}, {0xAB}, 0xC0, 4},
        {{{0x12345678, 32}}, {0x12, 0x34, 0x56, 0x78}, 0, 0},
        {{{0xFF, 1}, {0xF0, 4}}, {}, 0x80, 5},  // bits above the width are dropped
    };
    for (const Case& c : cases) {
        MsbPacker p;
        Bytes out;
        for (auto [code, n] : c.puts)
            EXPECT_TRUE(p.Put(code, n, [&](std::uint8_t b) {
                out.push_back(b);
                return true;
            }));
        EXPECT_EQ(out, c.bytes);
        EXPECT_EQ(p.Partial(), c.partial);
        EXPECT_EQ(p.Held(), c.held);
    }
    // A refusing sink stops the packing with the full byte still pending.
    MsbPacker p;
    EXPECT_FALSE(p.Put(0x1FF, 9, [](std::uint8_t) { return false; }));
    EXPECT_EQ(p.Partial(), 0xFF);
    EXPECT_EQ(p.Held(), 8u);
}

}  // namespace
