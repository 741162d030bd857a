// Line columns typed after their layout: chaining, start bits, boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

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

// Many lines whose steps are mostly short codes (in the look-up table) with
// long ones among them, over more words than the stream buffers at once,
// under every form of the coordinate column (base, scale): every line reads
// as its steps give it, points and box.
TEST(LineFieldCoder, LinesOfShortAndLongStepCodesReadAsTheirSteps) {
    struct Form {
        bool hasBase;
        std::uint32_t base, scale;
    };
    for (const Form f : {Form{true, 0, 0}, Form{false, 0, 0}, Form{true, 5, 3}, Form{false, 0, 2}}) {
        SCOPED_TRACE(std::to_string(f.hasBase) + " " + std::to_string(f.base) + " " + std::to_string(f.scale));
        std::uint32_t seed = 12345;
        const auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        std::vector<std::vector<std::int32_t>> lines;  // x, y per point
        std::vector<std::vector<std::int64_t>> diffs;  // the coded differences
        std::int32_t x = 1000, y = -1000;
        std::int64_t running = 0;
        std::uint32_t total = 0, most = 0;
        for (int l = 0; l < 60; ++l) {
            const std::uint32_t points = 1 + next() % 24;
            std::vector<std::int32_t> xy;
            std::vector<std::int64_t> d;
            for (std::uint32_t i = 0; i < 2 * points; ++i) {
                // Differences of -4 .. 3 have codes of up to 8 bits.
                const std::int64_t k = next() % 8 != 0 ? static_cast<std::int64_t>(next() % 8) - 4
                                                       : static_cast<std::int64_t>(next() % 400) - 200;
                d.push_back(k);
                running = f.hasBase ? f.base + k : running + k;
                const std::int64_t step = f.scale ? running * f.scale : running;
                std::int32_t& c = i % 2 == 0 ? x : y;
                c = static_cast<std::int32_t>(c + step);
                xy.push_back(c);
            }
            lines.push_back(xy);
            diffs.push_back(d);
            total += points;
            most = std::max(most, points);
        }
        Bits b;
        b.B(false).B(false).B(false).B(true).N(1000, 32).N(static_cast<std::uint32_t>(-1000), 32).V(total).V(most);
        b.Append(CombIntHead(f.hasBase, f.base, kLeaves, false, f.scale));
        b.Append(CombIntHead(true, 0, kLeaves, false));
        for (std::size_t l = 0; l < lines.size(); ++l) {
            CombIntCode(b, static_cast<std::int64_t>(lines[l].size() / 2), kLeaves);
            for (const std::int64_t k : diffs[l]) CombIntCode(b, k, kLeaves);
        }
        ASSERT_GT(b.Bytes().size(), 64u * 4 * 2);
        auto s = StreamOf(b);
        CLineFieldCoder c;
        c.SetStream(s.get());
        c.Begin();
        std::vector<std::int32_t> xy(2 * most);
        std::uint32_t sizes[1];
        for (std::size_t l = 0; l < lines.size(); ++l) {
            CLineValue line;
            line.xy = xy.data();
            line.partSizes = sizes;
            CCodedValue v;
            v.dest = &line;
            c.Read(v);
            const std::vector<std::int32_t>& want = lines[l];
            ASSERT_EQ(line.points, want.size() / 2) << l;
            ASSERT_EQ(std::vector<std::int32_t>(xy.begin(), xy.begin() + static_cast<std::ptrdiff_t>(want.size())), want)
                << l;
            std::int32_t box[4] = {want[0], want[1], want[0], want[1]};
            for (std::size_t i = 0; i < want.size(); i += 2) {
                box[0] = std::min(box[0], want[i]);
                box[1] = std::min(box[1], want[i + 1]);
                box[2] = std::max(box[2], want[i]);
                box[3] = std::max(box[3], want[i + 1]);
            }
            EXPECT_EQ(line.xmin, box[0]) << l;
            EXPECT_EQ(line.ymin, box[1]) << l;
            EXPECT_EQ(line.xmax, box[2] + 1) << l;
            EXPECT_EQ(line.ymax, box[3] + 1) << l;
        }
        EXPECT_TRUE(c.End());
    }
}

}  // namespace

namespace {

using coderbits::Bits;
using coderbits::CombIntCode;
using coderbits::CombIntHead;
using coderbits::Failure;
using coderbits::StreamOf;
using namespace netcoders;

constexpr std::uint32_t kPointLeaves = 32;

// Kind Point with null bits, origin (10, 20): (3, -5), null, (1, 2).
Bits ThreePoints(bool fixedOrigin) {
    Bits b;
    b.B(true).B(false).B(fixedOrigin).N(10, 32).N(20, 32);
    b.Append(CombIntHead(true, 0, kPointLeaves, false));
    b.B(false);
    CombIntCode(b, 3, kPointLeaves);
    CombIntCode(b, -5, kPointLeaves);
    b.B(true);
    b.B(false);
    CombIntCode(b, 1, kPointLeaves);
    CombIntCode(b, 2, kPointLeaves);
    return b;
}

TEST(PointFieldCoder, PointsFollowTheRunningPositionOrTheFixedOrigin) {
    struct Case {
        bool fixedOrigin;
        std::vector<std::int32_t> xy;  // x, y per record; null as (0, 0)
    };
    const Case cases[] = {{false, {13, 15, 0, 0, 14, 17}}, {true, {13, 15, 0, 0, 11, 22}}};
    for (const Case& k : cases) {
        auto s = StreamOf(ThreePoints(k.fixedOrigin));
        CPointFieldCoder c;
        c.SetStream(s.get());
        c.Begin();
        std::vector<std::int32_t> got;
        std::vector<bool> nulls;
        for (int i = 0; i < 3; ++i) {
            CPointValue p{-1, -1};
            CCodedValue v;
            v.dest = &p;
            c.Read(v);
            got.push_back(p.x);
            got.push_back(p.y);
            nulls.push_back(v.isNull);
        }
        EXPECT_EQ(got, k.xy) << k.fixedOrigin;
        EXPECT_EQ(nulls, (std::vector<bool>{false, true, false}));
        EXPECT_TRUE(c.End());
    }
    // Skip keeps the running position in step.
    auto s = StreamOf(ThreePoints(false));
    CPointFieldCoder c;
    c.SetStream(s.get());
    c.Begin();
    c.Skip();
    c.Skip();
    CPointValue p;
    CCodedValue v;
    v.dest = &p;
    c.Read(v);
    EXPECT_EQ(p.x, 14);
    EXPECT_EQ(p.y, 17);
}

TEST(PointFieldCoder, AnAllNullColumnReadsNoValues) {
    Bits b;
    b.B(true).B(true);
    auto s = StreamOf(b);
    CPointFieldCoder c;
    c.SetStream(s.get());
    c.Begin();
    EXPECT_TRUE(c.AllNull());
    CPointValue p;
    CCodedValue v;
    v.dest = &p;
    for (int i = 0; i < 5; ++i) {
        c.Read(v);
        EXPECT_TRUE(v.isNull);
    }
    EXPECT_TRUE(c.End());
}

void Pad(Bits& b) {
    while (b.Size() % 8 != 0) b.B(false);
}

// A separated line column after one byte of other data: base = byte 1.
// Two single-part lines, NoChain, origin (100, 200): (101, 201), (103, 204)
// and (105, 199). legacy: code 272/372 layout (one extra directory entry,
// the first-version line header and integer heads).
Bits SeparatedLines(bool boxes, bool legacy) {
    const bool fixedTree = legacy;
    Bits head;
    if (legacy) head.B(false).B(true).B(false);  // StartFlags, NoChain, Flag3
    else head.B(false).B(false).B(true);         // HasNullFlags, StartFlags, NoChain
    head.B(true).N(100, 32).N(200, 32).V(3).V(2);
    head.Append(CombIntHead(true, 0, kPointLeaves, fixedTree)).Append(CombIntHead(true, 0, kPointLeaves, fixedTree));
    Pad(head);
    Bits r0, r1;
    CombIntCode(r0, 2, kPointLeaves);
    for (int d : {1, 1, 2, 3}) CombIntCode(r0, d, kPointLeaves);
    Pad(r0);
    CombIntCode(r1, 1, kPointLeaves);
    for (int d : {5, -1}) CombIntCode(r1, d, kPointLeaves);
    Pad(r1);
    const std::uint32_t entries = legacy ? 3 : 2;
    const std::uint32_t dir = 4 + entries * (boxes ? 20 : 4);
    const std::uint32_t at0 = dir + static_cast<std::uint32_t>(head.Size() / 8);
    const std::uint32_t at1 = at0 + static_cast<std::uint32_t>(r0.Size() / 8);
    const std::uint32_t end = at1 + static_cast<std::uint32_t>(r1.Size() / 8);
    Bits b;
    b.N(0xA5, 8).N(2, 32);
    auto entry = [&](std::uint32_t at, std::initializer_list<std::int32_t> box) {
        b.N(at, 32);
        if (boxes)
            for (std::int32_t v : box) b.N(static_cast<std::uint32_t>(v), 32);
    };
    entry(at0, {101, 201, 103, 204});
    entry(at1, {105, 199, 105, 199});
    if (legacy) entry(end, {0, 0, 0, 0});
    b.Append(head).Append(r0).Append(r1);
    return b;
}

struct SepRead {
    std::int32_t xy[4] = {};
    std::uint32_t sizes[1] = {};
    CLineValue line;
    CCodedValue value;
    SepRead() {
        line.xy = xy;
        line.partSizes = sizes;
        value.dest = &line;
    }
    std::vector<std::int32_t> Points() const { return std::vector<std::int32_t>(xy, xy + 2 * line.points); }
};

template <class Coder>
void CheckSeparated(bool boxes, bool legacy) {
    SCOPED_TRACE(typeid(Coder).name());
    auto s = StreamOf(SeparatedLines(boxes, legacy));
    EXPECT_EQ(s->ReadBitsValue(8), 0xA5u);
    Coder c;
    c.Attach(s.get());
    c.SetStream(s.get());
    c.Begin();
    EXPECT_EQ(c.GetRecordCount(), 2u);
    EXPECT_EQ(c.Inner().MaxPoints(), 2u);
    SepRead a, b2;
    c.Read(a.value);
    c.Read(b2.value);
    EXPECT_EQ(a.Points(), (std::vector<std::int32_t>{101, 201, 103, 204}));
    EXPECT_EQ(b2.Points(), (std::vector<std::int32_t>{105, 199}));
    EXPECT_EQ(Failure([&] { c.Read(a.value); }), "engine -16");  // past the last entry
    EXPECT_TRUE(c.End());

    auto s2 = StreamOf(SeparatedLines(boxes, legacy));
    s2->ReadBitsValue(8);
    Coder d;
    d.Attach(s2.get());
    d.SetStream(s2.get());
    d.Begin();
    SepRead last, first;
    d.ReadAt(1, last.value);
    d.ReadAt(0, first.value);
    EXPECT_EQ(last.Points(), (std::vector<std::int32_t>{105, 199}));
    EXPECT_EQ(first.Points(), (std::vector<std::int32_t>{101, 201, 103, 204}));
    EXPECT_EQ(Failure([&] { d.Read(first.value); }), "engine -16");  // no longer sequential
    EXPECT_EQ(Failure([&] { d.ReadAt(2, first.value); }), "engine -16");
    std::int32_t box[4] = {};
    EXPECT_EQ(d.GetBox(0, box), boxes);
    if (boxes) {
        EXPECT_EQ(std::vector<std::int32_t>(box, box + 4), (std::vector<std::int32_t>{101, 201, 103, 204}));
    }
    EXPECT_TRUE(d.End());
}

TEST(SeparatedFieldCoder, DirectoryEntriesReadInAnyOrder) {
    CheckSeparated<CSepLineFieldCoder>(false, false);
    CheckSeparated<CBoxLineFieldCoder>(true, false);
    CheckSeparated<CSepLineFieldCoderV1>(false, true);
    CheckSeparated<CBoxLineFieldCoderV1>(true, true);
}

TEST(SeparatedFieldCoder, MisalignedStreamsAndShortDirectoriesFail) {
    auto s = StreamOf(SeparatedLines(false, false));
    s->ReadBitsValue(3);
    CSepLineFieldCoder c;
    c.Attach(s.get());
    c.SetStream(s.get());
    EXPECT_EQ(Failure([&] { c.Begin(); }), "not supported");
    // A record count far beyond the bytes: damage before any allocation.
    Bits b;
    b.N(0xFFFFFFF0u, 32).N(0, 32);
    auto t = StreamOf(b);
    CBoxLineFieldCoder d;
    d.Attach(t.get());
    d.SetStream(t.get());
    EXPECT_EQ(Failure([&] { d.Begin(); }), "archive 5");
    EXPECT_EQ(d.GetRecordCount(), 0u);
    CCodedValue v;
    EXPECT_EQ(Failure([&] { d.Read(v); }), "engine -16");  // not begun
}

// Coordinate steps through a word dictionary: the comb tree's leaf i stands
// for class code words[i], so long codes (beyond the 8-bit look-up) carry
// large and small classes alike. Lines of such codes read as their steps,
// whether a code and its raw bits fall inside one read of two words or
// across its end; a long code of a leaf the dictionary does not hold, or of
// a class of more raw bits than a 32-bit value has, is refused as the
// stream's way refuses it, and one of exactly 32 raw bits reads modulo 2^32.
TEST(LineFieldCoder, LongStepCodesThroughAWordDictionary) {
    constexpr std::uint32_t kWords = 40;
    // Short codes for small classes, the long ones for large and small.
    std::vector<std::uint32_t> words;
    for (std::uint32_t i = 0; i < kWords; ++i) words.push_back(i < 8 ? i : (i * 37) % 124);
    struct Case {
        const char* name;
        std::uint32_t dictionaryWords;  // below kWords: the last leaves have no entry
        std::uint32_t badLeaf;          // 0: none; else a step of some lines coded with this leaf
        std::uint32_t badClass;         // with badLeaf: its class code (when it has an entry)
        const char* failure;            // "" when the lines read
    };
    const Case cases[] = {
        {"valid", kWords, 0, 0, ""},
        {"leaf without an entry", 21, 21, 0, "archive 5"},
        {"33 raw bits", kWords, 8, 34u << 2, "not supported"},
        {"32 raw bits", kWords, 8, 33u << 2, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::uint32_t> dict = words;
        if (k.badLeaf && k.dictionaryWords == kWords) dict[k.badLeaf] = k.badClass;
        std::uint32_t seed = 777;
        const auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        // A difference whose class code is in the dictionary (drawn until one is).
        const auto leafOf = [&](std::uint32_t c) -> std::int64_t {
            for (std::uint32_t i = 0; i < k.dictionaryWords; ++i)
                if (dict[i] == c && !(k.badLeaf && i == k.badLeaf)) return i;
            return -1;
        };
        Bits body;
        std::vector<std::vector<std::uint32_t>> lines;  // the coded steps, as 32-bit differences
        std::uint32_t total = 0, most = 0;
        for (int l = 0; l < 80; ++l) {
            const std::uint32_t points = 1 + next() % 12;
            std::vector<std::uint32_t> steps;
            CombIntCode(body, points, kLeaves);
            for (std::uint32_t i = 0; i < 2 * points; ++i) {
                if (k.badLeaf && l >= 41 && l < 48 && i == 3) {
                    // x = the raw bits: 2x + low, modulo 2^32, for 32 raw bits.
                    coderbits::CombCode(body, k.badLeaf, kWords);
                    const std::uint32_t raw = (k.badClass >> 2) - 1;
                    if (raw == 32) body.N(0x80000005u, 32);
                    steps.push_back(0x0000000Au);
                    continue;
                }
                for (;;) {
                    const std::uint32_t bits = next() % 31;
                    const std::int64_t d = static_cast<std::int64_t>(next() & ((1u << bits) - 1)) - (next() % 2 ? 0 : (1 << bits) / 2);
                    std::uint32_t c, rawBits;
                    std::uint64_t raw;
                    coderbits::ClassCodeOf(static_cast<std::uint64_t>(d), 32, &c, &raw, &rawBits);
                    const std::int64_t leaf = leafOf(c);
                    if (leaf < 0) continue;
                    coderbits::CombCode(body, static_cast<std::uint32_t>(leaf), kWords);
                    body.N(raw, rawBits);
                    steps.push_back(static_cast<std::uint32_t>(d));
                    break;
                }
            }
            lines.push_back(steps);
            total += points;
            most = std::max(most, points);
        }
        Bits b;
        b.B(false).B(false).B(false).B(true).N(0, 32).N(0, 32).V(total).V(most);
        // The coordinates: base 0 (the steps are the differences), no scale,
        // a comb tree over leaf numbers, the words.
        b.B(false).B(false).B(true).V(0).B(false).B(false);
        std::vector<std::uint32_t> leaves;
        for (std::uint32_t i = 0; i < kWords; ++i) leaves.push_back(i);
        coderbits::CombTree(b, kWords, 6, leaves, false);
        b.V(k.dictionaryWords);
        for (std::uint32_t i = 0; i < k.dictionaryWords; ++i) b.V(dict[i]);
        b.Append(CombIntHead(true, 0, kLeaves, false));
        b.Append(body);
        auto s = StreamOf(b);
        CLineFieldCoder c;
        c.SetStream(s.get());
        c.Begin();
        std::vector<std::int32_t> xy(2 * most);
        std::uint32_t sizes[1];
        std::string failure;
        std::int32_t x = 0, y = 0;
        for (std::size_t l = 0; l < lines.size() && failure.empty(); ++l) {
            CLineValue line;
            line.xy = xy.data();
            line.partSizes = sizes;
            CCodedValue v;
            v.dest = &line;
            failure = Failure([&] { c.Read(v); });
            if (!failure.empty()) break;
            ASSERT_EQ(line.points, lines[l].size() / 2) << l;
            for (std::size_t i = 0; i < lines[l].size(); i += 2) {
                x = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + lines[l][i]);
                y = static_cast<std::int32_t>(static_cast<std::uint32_t>(y) + lines[l][i + 1]);
                ASSERT_EQ(xy[i], x) << l << " " << i;
                ASSERT_EQ(xy[i + 1], y) << l << " " << i;
            }
        }
        EXPECT_EQ(failure, k.failure);
        if (failure.empty()) {
            EXPECT_TRUE(c.End());
        }
    }
}

}  // namespace
