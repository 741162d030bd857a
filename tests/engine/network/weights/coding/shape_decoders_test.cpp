// Line columns typed after their layout: chaining, start bits, boxes.
#include <gtest/gtest.h>

#include "engine/network/weights/coding/ShapeDecoders.h"
#include "tests/engine/network/model/coders/IntColumnBits.h"

namespace {

using coderbits::Bits;
using coderbits::CombIntCode;
using coderbits::CombIntHead;
using coderbits::Failure;
using coderbits::StreamOf;
using namespace netcoders;

constexpr std::uint32_t kLeaves = 32;

// Kind Line, no nulls, single part, origin (100, 200), two lines of two
// points: (1, 1), (2, 3); then (1, 0), (0, 1) as differences.
Bits TwoLines(bool startFlags, bool noChain, bool startBit) {
    Bits b;
    b.B(false).B(startFlags).B(noChain).B(true).N(100, 32).N(200, 32).V(4).V(2);
    b.Append(CombIntHead(true, 0, kLeaves, false));  // coordinates
    b.Append(CombIntHead(true, 0, kLeaves, false));  // part sizes
    auto line = [&](std::initializer_list<int> d, bool keepFirst) {
        CombIntCode(b, 2, kLeaves);  // two points
        auto it = d.begin();
        if (startFlags) b.B(keepFirst);
        if (!(startFlags && keepFirst)) {
            CombIntCode(b, *it++, kLeaves);
            CombIntCode(b, *it++, kLeaves);
        } else {
            it += 2;
        }
        CombIntCode(b, *it++, kLeaves);
        CombIntCode(b, *it++, kLeaves);
    };
    line({1, 1, 2, 3}, false);
    line({1, 0, 0, 1}, startBit);
    return b;
}

struct Got {
    std::int32_t xy[4];
    CLineValue line;
};

std::vector<Got> ReadAll(const Bits& bits) {
    auto s = StreamOf(bits);
    CLineFieldCoder c;
    c.SetStream(s.get());
    c.Begin();
    std::vector<Got> out(2);
    std::uint32_t sizes[1];
    for (Got& g : out) {
        g.line.partSizes = sizes;
        g.line.xy = g.xy;
        CCodedValue v;
        v.dest = &g.line;
        c.Read(v);
        g.line.xy = nullptr;
    }
    EXPECT_TRUE(c.End());
    return out;
}

TEST(LineFieldCoder, ChainedLinesStartFromThePreviousLastPoint) {
    const auto g = ReadAll(TwoLines(false, false, false));
    EXPECT_EQ(std::vector<std::int32_t>(g[0].xy, g[0].xy + 4), (std::vector<std::int32_t>{101, 201, 103, 204}));
    EXPECT_EQ(std::vector<std::int32_t>(g[1].xy, g[1].xy + 4), (std::vector<std::int32_t>{104, 204, 104, 205}));
    EXPECT_EQ(g[0].line.xmin, 101);
    EXPECT_EQ(g[0].line.ymin, 201);
    EXPECT_EQ(g[0].line.xmax, 104);  // exclusive
    EXPECT_EQ(g[0].line.ymax, 205);
    EXPECT_EQ(g[0].line.parts, 1u);
    EXPECT_EQ(g[0].line.points, 2u);
}

TEST(LineFieldCoder, NoChainStartsEveryLineAtTheOrigin) {
    const auto g = ReadAll(TwoLines(false, true, false));
    EXPECT_EQ(std::vector<std::int32_t>(g[1].xy, g[1].xy + 4), (std::vector<std::int32_t>{101, 200, 101, 201}));
}

TEST(LineFieldCoder, AStartBitKeepsTheRunningPosition) {
    const auto g = ReadAll(TwoLines(true, false, true));
    EXPECT_EQ(std::vector<std::int32_t>(g[1].xy, g[1].xy + 4), (std::vector<std::int32_t>{103, 204, 103, 205}));
}

TEST(LineFieldCoder, APointLineHasAUnitBoxAndTooManyPointsFail) {
    Bits b;
    b.B(false).B(false).B(false).B(true).N(0, 32).N(0, 32).V(1).V(1);
    b.Append(CombIntHead(true, 0, kLeaves, false)).Append(CombIntHead(true, 0, kLeaves, false));
    CombIntCode(b, 1, kLeaves);
    CombIntCode(b, 7, kLeaves);
    CombIntCode(b, -3, kLeaves);
    CombIntCode(b, 2, kLeaves);  // two points over MaxPoints 1
    auto s = StreamOf(b);
    CLineFieldCoder c;
    c.SetStream(s.get());
    c.Begin();
    std::int32_t xy[4];
    std::uint32_t sizes[1];
    CLineValue line;
    line.xy = xy;
    line.partSizes = sizes;
    CCodedValue v;
    v.dest = &line;
    c.Read(v);
    EXPECT_EQ(line.xmin, 7);
    EXPECT_EQ(line.ymin, -3);
    EXPECT_EQ(line.xmax, 8);
    EXPECT_EQ(line.ymax, -2);
    EXPECT_EQ(Failure([&] { c.Read(v); }), "archive 5");
}

}  // namespace
