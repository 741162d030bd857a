// Topology offset files typed by hand from their layout, their blocks, the
// trailer and the counted base.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>

#include "engine/network/model/ExtRouteFile.h"
#include "tests/engine/network/model/TpcBits.h"
#include "tests/engine/network/model/coders/IntColumnBits.h"
#include "tests/support/TempDir.h"

namespace {

using coderbits::Bits;
using coderbits::CombIntCode;
using coderbits::CombIntHead;
using coderbits::Failure;
using testsupport::TempDir;
using tpcbits::TpcBlock;
using tpcbits::TpcBlockBits;
using tpcbits::TpcFile;
using tpcbits::TpcParts;
using tpcbits::Word;

constexpr std::uint32_t kLeaves = 32;

// One block: values 5 5 5 9; items (10, 13, -1, bit 1, 'B'), (15, 18, 3,
// bit 0, 'B'); the pair (7, -2).
std::vector<BYTE> Tpc(const TpcParts& parts) {
    Bits s1;
    s1.B(false).B(false).V(0).B(true).V(0);  // run record: FlagB 0, A 0, C 1
    s1.Append(CombIntHead(true, 0, kLeaves)).Append(CombIntHead(true, 0, kLeaves));
    for (auto [v, n] : {std::pair{5, 2}, {9, 0}}) {
        CombIntCode(s1, v, kLeaves);
        CombIntCode(s1, n, kLeaves);
    }
    Bits s2;
    for (int c = 0; c < 3; ++c) s2.Append(CombIntHead(false, 0, kLeaves));
    s2.B(false).V(0).V(4);                        // COffsetValueMap (0, 0, 4)
    s2.Append(CombIntHead(true, 0, kLeaves));     // run counts
    s2.B(false).V(1);                             // CSignedValueMap: no repeat, 1 byte
    s2.N(2, 32).N(1, 32).N(1, 2).N(2, 2).N(0, 1).N(1, 1);  // tree: bit 0 leaf 0, bit 1 leaf 1
    s2.V(2).B(false).V(2).B(false).V(8).N('A', 8).B(false).V(0).N('B', 8);
    CombIntCode(s2, 10, kLeaves);
    CombIntCode(s2, 3, kLeaves);
    CombIntCode(s2, -1, kLeaves);
    s2.S("1");                        // word leaf 1: 'B'
    CombIntCode(s2, 1, kLeaves);      // delivered twice
    s2.B(true);                       // plain bit
    CombIntCode(s2, 5, kLeaves);
    CombIntCode(s2, 0, kLeaves);
    CombIntCode(s2, 4, kLeaves);
    s2.B(false);
    Bits s3;
    s3.Append(CombIntHead(false, 0, kLeaves));
    CombIntCode(s3, 7, kLeaves);
    CombIntCode(s3, -9, kLeaves);
    Bits counts;
    counts.V(4).V(0).V(2).V(parts.entries).V(1);
    return TpcFile({{counts, s1, s2, s3}}, parts);
}

std::u16string Write(const TempDir& dir, const std::vector<BYTE>& bytes, const char* name = "roads.tpc") {
    std::ofstream(dir.File(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
    return dir.Win(name);
}

TEST(ExtRouteFile, HandTypedFileOpensAndItsBlockDecodes) {
    TempDir dir;
    CExtRouteFile f;
    f.Open(Write(dir, Tpc({})).c_str());
    ASSERT_TRUE(f.IsOpen());
    EXPECT_EQ(f.GetBlockCount(), 1u);
    EXPECT_EQ(f.GetEntryCount(), 11u);
    EXPECT_EQ(f.GetRecordCount(), 2u);
    EXPECT_EQ(f.GetValueWord(), 77u);
    EXPECT_FALSE(f.GetFlag0());
    EXPECT_TRUE(f.GetFlag1());
    std::uint32_t block = 0, index = 0;
    EXPECT_TRUE(f.SplitRecord(64 * 3 + 5, &block, &index));
    EXPECT_EQ(block, 3u);
    EXPECT_EQ(index, 5u);
    CExtRouteBlockRef b = f.OpenBlock(0);
    EXPECT_EQ(b->V1(), 4u);
    EXPECT_EQ(b->V2(), 0u);
    EXPECT_EQ(b->V3(), 2u);
    EXPECT_EQ(b->V4(), 7u);
    EXPECT_EQ(b->V5(), 1u);
    std::int32_t values[4];
    b->ReadValues(values);
    EXPECT_EQ(std::vector<std::int32_t>(values, values + 4), (std::vector<std::int32_t>{5, 5, 5, 9}));
    CExtRouteItem items[2];
    b->ReadItems(items);
    EXPECT_EQ(items[0].first, 10);
    EXPECT_EQ(items[0].second, 13);
    EXPECT_EQ(items[0].third, -1);
    EXPECT_EQ(items[0].bit, 1);
    EXPECT_EQ(items[0].value, 'B');
    EXPECT_EQ(items[1].first, 15);
    EXPECT_EQ(items[1].second, 18);
    EXPECT_EQ(items[1].third, 3);
    EXPECT_EQ(items[1].bit, 0);
    EXPECT_EQ(items[1].value, 'B');
    std::int32_t pairs[1][2];
    b->ReadPairs(pairs);
    EXPECT_EQ(pairs[0][0], 7);
    EXPECT_EQ(pairs[0][1], -2);
    EXPECT_EQ(Failure([&] { f.OpenBlock(1); }), "archive 5");
}

TEST(ExtRouteFile, TrailerDefaultsAndFlags) {
    TempDir dir;
    {
        CExtRouteFile f;
        f.Open(Write(dir, Tpc({.trailer = false}), "a.tpc").c_str());
        EXPECT_EQ(f.GetValueWord(), 256u);
        EXPECT_TRUE(f.GetFlag0());
        EXPECT_TRUE(f.GetFlag1());
    }
    CExtRouteFile f;
    f.Open(Write(dir, Tpc({.flags = 3}), "b.tpc").c_str());
    EXPECT_FALSE(f.GetFlag0());
    EXPECT_FALSE(f.GetFlag1());
}

TEST(ExtRouteFile, NoBlocksAndBadHeaders) {
    TempDir dir;
    {
        // B = 0: one offset, the trailer's, right after the table.
        std::vector<BYTE> out;
        for (std::uint32_t w : {0x54525845u, 1u, 0u, 0u, 0u, 64u, 0u, 0u, 36u}) Word(out, w);
        for (std::uint32_t w : {0x4E4C4156u, 1u, 5u, 0u, 0u}) Word(out, w);
        CExtRouteFile f;
        f.Open(Write(dir, out, "empty.tpc").c_str());
        EXPECT_EQ(f.GetBlockCount(), 0u);
        EXPECT_EQ(f.GetValueWord(), 5u);
        EXPECT_EQ(Failure([&] { f.OpenBlock(0); }), "archive 5");
    }
    for (TpcParts bad : {TpcParts{.tag = 0x54525846}, TpcParts{.version = 2}}) {
        CExtRouteFile f;
        const std::u16string path = Write(dir, Tpc(bad), "bad.tpc");
        EXPECT_EQ(Failure([&] { f.Open(path.c_str()); }), "archive 5");
        EXPECT_FALSE(f.IsOpen());
    }
    // An entry count no file of this size can hold (it sizes the reader's
    // entry table) is refused when the block is opened.
    CExtRouteFile f;
    f.Open(Write(dir, Tpc({.entries = 0xFFFFFFF0u}), "entries.tpc").c_str());
    EXPECT_EQ(Failure([&] { f.OpenBlock(0); }), "archive 5");
}

// Every truncated prefix opens and reads, or fails with an exception.
TEST(ExtRouteFile, TruncatedFilesFailCleanly) {
    TempDir dir;
    const std::vector<BYTE> whole = Tpc({});
    for (std::size_t n = 0; n < whole.size(); n += 3) {
        const std::u16string path = Write(dir, std::vector<BYTE>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)), "t.tpc");
        CExtRouteFile f;
        (void)Failure([&] {
            f.Open(path.c_str());
            CExtRouteBlockRef b = f.OpenBlock(0);
            std::vector<std::int32_t> values(b->V1());
            b->ReadValues(values.data());
            std::vector<CExtRouteItem> items(b->V3());
            b->ReadItems(items.data());
        });
    }
}

// Opening checks the header and the block table against the file's size,
// reading no block: every prefix of the file is refused and says what is
// wrong, except the one that ends where the trailer starts (a file without
// a trailer opens); so is each damaged word of the header and table.
TEST(ExtRouteFile, OpenRefusesHeadersAndBlockTablesThatDoNotFitTheFile) {
    TempDir dir;
    const std::vector<BYTE> whole = Tpc({});
    const std::size_t trailer = whole.size() - 20;
    for (std::size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        const std::u16string path = Write(dir, std::vector<BYTE>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)), "t.tpc");
        CExtRouteFile f;
        const std::string failure = Failure([&] { f.Open(path.c_str()); });
        EXPECT_EQ(failure, n == trailer ? "" : "archive 5");
        EXPECT_EQ(f.IsOpen(), n == trailer);
        EXPECT_EQ(f.Fault() == nullptr, n == trailer);
    }
    auto with = [&](std::size_t at, std::uint32_t w) {
        std::vector<BYTE> b = whole;
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<BYTE>(w >> (8 * k));
        return b;
    };
    const auto size = static_cast<std::uint32_t>(whole.size());
    const struct {
        std::vector<BYTE> bytes;
        const char16_t* fault;
    } cases[] = {
        {with(0, 0x54525846), u"not a topology file (no EXRT tag)"},
        {with(4, 2), u"a topology file of a version other than 1"},
        {with(16, 0x7FFFFFFF), u"the block table runs past the end of the file"},
        {with(20, 0), u"no records per block"},
        {with(12, 65), u"more records than its blocks hold"},
        {with(32, 36), u"a block starts inside the header or block table"},
        {with(36, 44), u"the block offsets overlap or go backwards"},
        {with(36, size + 4), u"the file ends inside its blocks"},
        {with(36, size - 10), u"the file ends inside its trailer"},
    };
    for (const auto& c : cases) {
        const std::u16string fault = c.fault;
        SCOPED_TRACE(std::string(fault.begin(), fault.end()));
        const std::u16string path = Write(dir, c.bytes, "d.tpc");
        CExtRouteFile f;
        EXPECT_EQ(Failure([&] { f.Open(path.c_str()); }), "archive 5");
        EXPECT_EQ(f.Fault() ? std::u16string(f.Fault()) : u"(none)", fault);
    }
}

// Every value of typed blocks back: empty and one-value blocks, the
// extremes of 32-bit differences, and long blocks whose codes cross the
// stream's buffer refills and take every decoding path (short codes, long
// codes, runs of edge codes).
TEST(ExtRouteFile, TypedBlocksReadBackWhole) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    auto item = [](std::int32_t a, std::int32_t b, std::int32_t c, bool bit, char code) {
        CExtRouteItem it;
        it.first = a;
        it.second = b;
        it.third = c;
        it.bit = bit ? 1 : 0;
        it.value = static_cast<std::uint8_t>(code);
        return it;
    };
    struct Case {
        const char* name;
        std::vector<std::int32_t> values;
        std::vector<CExtRouteItem> items;
        std::vector<std::int32_t> pairs;
        std::uint32_t leaves;
        bool based = true;  // the run counts from a base, else differences
    };
    std::vector<Case> cases = {
        {"empty", {}, {}, {}, kLeaves},
        {"one of each", {42}, {item(3, 9, 0, true, 'B')}, {5, -5}, kLeaves},
        {"extremes",
         {kMin, kMax, 0, -1, kMax, kMax, kMin},
         {item(kMax, kMin, kMin, true, 'A'), item(kMin, kMax, kMax, false, 'A'), item(-1, 0, 0, true, 'B'),
          item(0, -1, kMax, false, 'A')},
         {kMin, kMax, -1, 0, kMax, kMin},
         128},
    };
    // Long blocks from a fixed sequence: small steps under 64 leaves
    // (differences up to about 2^15), any 32-bit numbers under 128.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state](int bits) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const auto v = static_cast<std::uint32_t>(state >> 32);
        return static_cast<std::int32_t>(bits >= 32 ? v : v & ((1u << bits) - 1));
    };
    for (std::uint32_t leaves : {64u, 128u, 0u}) {
        Case c{leaves == 64 ? "long, short codes" : leaves == 128 ? "long, long codes" : "long, dictionary codes", {}, {}, {}, leaves};
        std::int32_t offset = 0, first = 0;
        for (int i = 0; i < 3000; ++i) {
            if (next(2) != 0) offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(offset) + next(3));
            c.values.push_back(leaves == 64 ? offset : next(32));
        }
        for (int i = 0; i < 2500; ++i) {
            first = leaves == 64 ? static_cast<std::int32_t>(first + next(2)) : next(next(2) == 0 ? 32 : 6);
            const std::int32_t second = static_cast<std::int32_t>(static_cast<std::uint32_t>(first) + next(leaves == 64 ? 4 : 32));
            c.items.push_back(item(first, second, leaves == 64 ? i : next(32), next(1) != 0, next(2) == 0 ? 'B' : 'A'));
        }
        for (int i = 0; i < 1200; ++i) c.pairs.push_back(leaves == 64 ? i / 2 + next(2) : next(32));
        cases.push_back(std::move(c));
    }
    // Short dictionary codes of the second column with raw parts of 13, 14
    // and 15 bits, either sign, after small first steps, every column of
    // differences: both columns' codes in one look-up, or the second's too
    // wide for it.
    Case wide{"long, wide second differences", {1, 2, 3}, {}, {}, 0, false};
    std::int32_t first = 0;
    std::uint32_t step = 0;
    for (int i = 0; i < 2500; ++i) {
        const int raw = 13 + next(2) % 3;
        const auto d = static_cast<std::uint32_t>((1 << (raw + 1)) + next(raw));
        first += next(2);
        step += next(1) != 0 ? d : 0u - d;
        wide.items.push_back(item(first, static_cast<std::int32_t>(static_cast<std::uint32_t>(first) + step), i,
                                  next(1) != 0, next(2) == 0 ? 'B' : 'A'));
    }
    cases.push_back(std::move(wide));
    // Running differences of short codes, so that runs of one value and
    // whole items come from their look-ups several at a time: section 1
    // rises past 0 into values that are negative as signed numbers (still
    // rising unsigned), then steps both ways with repeats; the items take
    // now and then a code the look-ups do not give, and more bits than the
    // stream's buffer holds.
    Case running{"long, short running differences", {0, 1, -3, -3, -1, 0x7FFF}, {}, {}, 64, false};
    Case rising{"short running differences rising unsigned past 0", {0, 1, -3, -3, -1, -1, -1}, {}, {}, 64, false};
    std::int32_t v = 100, a = 0;
    for (int i = 0; i < 3000; ++i) {
        if (next(3) != 0) v += next(3) - 3;
        if (next(7) == 0) v += next(14);
        running.values.push_back(v);
    }
    for (int i = 0; i < 9000; ++i) {
        a += next(2);
        const std::int32_t span = next(6) == 0 ? next(14) : next(4);
        running.items.push_back(item(a, a + span, (i * 7) % 5000, next(1) != 0, next(3) == 0 ? 'B' : 'A'));
    }
    running.pairs = {1, 2};
    rising.items = {item(0, 1, 0, true, 'A'), item(1, 1, 1, false, 'A'), item(1, 3, 2, false, 'B')};
    cases.push_back(std::move(running));
    cases.push_back(std::move(rising));
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CExtRouteFile f;
        f.Open(Write(dir, TpcFile({TpcBlock(c.values, c.items, c.pairs, c.leaves, c.based)}, {}), "typed.tpc").c_str());
        CExtRouteBlockRef b = f.OpenBlock(0);
        ASSERT_EQ(b->V1(), c.values.size());
        ASSERT_EQ(b->V3(), c.items.size());
        ASSERT_EQ(b->V5(), c.pairs.size() / 2);
        std::vector<std::int32_t> values(c.values.size());
        b->ReadValues(values.data());
        EXPECT_EQ(values, c.values);
        // Each value twice, and whether none is below the one before it.
        std::vector<std::uint32_t> twice(2 * c.values.size()), want;
        for (std::int32_t v : c.values) want.insert(want.end(), 2, static_cast<std::uint32_t>(v));
        const bool ascending = f.OpenBlock(0)->ReadValuesTwice(twice.data());
        EXPECT_EQ(twice, want);
        std::vector<std::uint32_t> once(c.values.begin(), c.values.end());
        EXPECT_EQ(ascending, std::is_sorted(once.begin(), once.end()));
        std::vector<CExtRouteItem> items(c.items.size());
        b->ReadItems(items.data());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const CExtRouteItem &g = items[i], &w = c.items[i];
            ASSERT_TRUE(g.first == w.first && g.second == w.second && g.third == w.third && g.bit == w.bit &&
                        g.value == w.value)
                << "item " << i << ": " << g.first << " " << g.second << " " << g.third << " " << int(g.bit) << " "
                << int(g.value);
        }
        std::vector<std::int32_t> pairs(c.pairs.size());
        b->ReadPairs(reinterpret_cast<std::int32_t(*)[2]>(pairs.data()));
        EXPECT_EQ(pairs, c.pairs);
    }
}

// Edge codes are one byte or none: a word of no bytes reads as code 0; a
// word of two bytes is damage, whether its run is the block's first or
// comes after many runs of one-byte words; run counts stored from a base
// or as differences, short and long.
TEST(ExtRouteFile, EdgeCodeWordsOfNoByteReadAsZeroAndWiderWordsAreDamage) {
    std::vector<CExtRouteItem> items;
    // Runs of 1 to 4 items, 'A' and 'B' in turn, every tenth of 40 or more.
    char code = 'A';
    int runs = 0, left = 1;
    for (int i = 0; i < 900; ++i) {
        CExtRouteItem it;
        it.first = i;
        it.second = i + 1 + i % 5;
        it.third = i;
        it.bit = static_cast<std::uint8_t>(i % 3 == 0);
        if (left-- == 0) {
            code = code == 'A' ? 'B' : 'A';
            left = ++runs % 10 == 9 ? 40 + runs % 7 : runs % 4;
        }
        it.value = static_cast<std::uint8_t>(code);
        items.push_back(it);
    }
    const std::vector<std::int32_t> values = {0, 2, 4}, pairs = {1, 2};
    TempDir dir;
    for (const bool based : {true, false})
    for (const std::uint32_t aBits : {8u, 0u, 16u}) {
        SCOPED_TRACE(testing::Message() << "based " << based << ", 'A' of " << aBits << " bits");
        for (const std::size_t firstB : {std::size_t{0}, items.size() / 2}) {
            // 'A' first in the block, or first met after many runs of 'B'.
            std::vector<CExtRouteItem> block = items;
            for (std::size_t i = 0; i < firstB; ++i) block[i].value = 'B';
            CExtRouteFile f;
            f.Open(Write(dir, TpcFile({TpcBlock(values, block, pairs, 64, based, 7, 0, aBits)}, {}), "words.tpc")
                       .c_str());
            CExtRouteBlockRef b = f.OpenBlock(0);
            std::vector<CExtRouteItem> got(block.size());
            if (aBits == 16) {
                EXPECT_EQ(Failure([&] { b->ReadItems(got.data()); }), "archive 5");
                continue;
            }
            b->ReadItems(got.data());
            for (std::size_t i = 0; i < got.size(); ++i) {
                const std::uint8_t want = block[i].value == 'A' && aBits == 0 ? 0 : block[i].value;
                ASSERT_EQ(got[i].value, want) << "item " << i;
                ASSERT_EQ(got[i].bit, block[i].bit) << "item " << i;
                ASSERT_EQ(got[i].second, block[i].second) << "item " << i;
            }
        }
    }
}

// Integer columns with a base or a scale in their parameters deliver the
// stored numbers from the base and times the scale in every section (a
// scale of 1 as none); long codes and short ones alike.
TEST(ExtRouteFile, BasedAndScaledColumnsReadBackTheirValues) {
    // Leaves of the codes (0: dictionary codes), stored from a base, the
    // scale.
    struct Case {
        const char* name;
        std::uint32_t leaves;
        bool based;
        std::uint32_t scale;
    } const cases[] = {
        {"scaled differences, dictionary codes", 0, false, 3},
        {"scaled from a base, dictionary codes", 0, true, 0x9E3779B1u},
        {"scaled differences, long codes", 128, false, 5},
        {"a scale of 1, short codes", 64, false, 1},
        {"a scale of 1 from a base, short codes", 64, true, 1},
    };
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    auto next = [&state](int bits) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const auto v = static_cast<std::uint32_t>(state >> 32);
        return static_cast<std::int32_t>(bits >= 32 ? v : v & ((1u << bits) - 1));
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Values and items of runs of any length, as the scale leaves
        // them (for short codes, small steps of the stored numbers).
        const bool small = c.leaves == 64;
        std::vector<std::int32_t> values, pairs;
        std::vector<CExtRouteItem> items;
        std::int32_t offset = 0;
        for (int i = 0; i < 2000; ++i) {
            if (next(2) != 0) offset = small ? offset + next(3) : next(32);
            values.push_back(offset);
        }
        for (int i = 0; i < 1500; ++i) {
            CExtRouteItem it;
            it.first = small ? i + next(3) : next(32);
            it.second = small ? it.first + next(4) : next(32);
            it.third = small ? i : next(32);
            it.bit = static_cast<std::uint8_t>(next(1));
            it.value = next(2) == 0 ? 'B' : 'A';
            items.push_back(it);
        }
        for (int i = 0; i < 600; ++i) pairs.push_back(small ? i / 2 + next(2) : next(32));
        CExtRouteFile f;
        f.Open(Write(dir, TpcFile({TpcBlock(values, items, pairs, c.leaves, c.based, 7, c.scale)}, {}), "scaled.tpc")
                   .c_str());
        CExtRouteBlockRef b = f.OpenBlock(0);
        std::vector<std::int32_t> gotValues(values.size());
        b->ReadValues(gotValues.data());
        EXPECT_EQ(gotValues, values);
        std::vector<CExtRouteItem> got(items.size());
        b->ReadItems(got.data());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const CExtRouteItem &g = got[i], &w = items[i];
            ASSERT_TRUE(g.first == w.first && g.second == w.second && g.third == w.third && g.bit == w.bit &&
                        g.value == w.value)
                << "item " << i << ": " << g.first << " " << g.second << " " << g.third;
        }
        std::vector<std::int32_t> gotPairs(pairs.size());
        b->ReadPairs(reinterpret_cast<std::int32_t(*)[2]>(gotPairs.data()));
        EXPECT_EQ(gotPairs, pairs);
    }
}

// Blocks read one after another through one file, in any order: blocks
// whose column heads are the same bits (comb trees) go on with the
// decoders the block before began, blocks of other heads (dictionary
// trees) begin their own; each reads back its own values, also after a
// block whose read failed part-way.
TEST(ExtRouteFile, BlocksOfEqualAndOtherColumnHeadsReadBackInAnyOrder) {
    struct Content {
        std::vector<std::int32_t> values;
        std::vector<CExtRouteItem> items;
        std::vector<std::int32_t> pairs;
        std::uint32_t leaves;
    };
    auto make = [](std::uint64_t state, std::uint32_t leaves, int n) {
        auto next = [&state](int bits) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<std::int32_t>((state >> 32) & ((1u << bits) - 1));
        };
        Content c{{}, {}, {}, leaves};
        std::int32_t offset = next(4), first = next(4);
        for (int i = 0; i < n; ++i) {
            if (next(2) != 0) offset += next(3);
            c.values.push_back(offset);
            first += next(2);
            CExtRouteItem it;
            it.first = first;
            it.second = first + next(4);
            it.third = i + next(3);
            it.bit = static_cast<std::uint8_t>(next(1));
            it.value = next(2) == 0 ? 'B' : 'A';
            c.items.push_back(it);
            c.pairs.push_back(next(10));
        }
        return c;
    };
    const Content contents[] = {make(1, 64, 900), make(2, 64, 700), make(3, 0, 800), make(4, 64, 600)};
    std::vector<TpcBlockBits> blocks;
    // Run keys and counts as differences, so that each block must start
    // them from 0 again, except in the dictionary-coded block.
    for (const Content& c : contents) blocks.push_back(TpcBlock(c.values, c.items, c.pairs, c.leaves, c.leaves == 0));
    // Block 3's heads are those of blocks 0 and 1, but its item count runs
    // past its items to the end of the file.
    const Content& cut = contents[3];
    blocks[3].counts = Bits();
    blocks[3].counts.V(cut.values.size()).V(0).V(cut.items.size() + 5000).V(7).V(cut.pairs.size() / 2);
    TempDir dir;
    CExtRouteFile f;
    f.Open(Write(dir, TpcFile(blocks, {.trailer = false}), "blocks.tpc").c_str());
    ASSERT_EQ(f.GetBlockCount(), 4u);
    int visit = 0;
    for (std::uint32_t n : {0u, 1u, 1u, 0u, 2u, 0u, 3u, 1u, 0u, 2u, 2u, 1u}) {
        SCOPED_TRACE(n);
        CExtRouteBlockRef b = f.OpenBlock(n);
        const Content& c = contents[n];
        std::vector<std::int32_t> values(b->V1());
        if (visit++ % 3 == 1) {
            // Each value twice, side by side, from the same decoders.
            std::vector<std::uint32_t> twice(2 * std::size_t{b->V1()}, 0xDEADBEEF);
            b->ReadValuesTwice(twice.data());
            for (std::size_t i = 0; i < values.size(); ++i) {
                ASSERT_EQ(twice[2 * i], twice[2 * i + 1]) << "value " << i;
                values[i] = static_cast<std::int32_t>(twice[2 * i]);
            }
        } else {
            b->ReadValues(values.data());
        }
        EXPECT_EQ(values, c.values);
        std::vector<CExtRouteItem> items(b->V3());
        if (n == 3) {
            EXPECT_NE(Failure([&] { b->ReadItems(items.data()); }), "");
            continue;
        }
        b->ReadItems(items.data());
        ASSERT_EQ(items.size(), c.items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const CExtRouteItem &g = items[i], &w = c.items[i];
            ASSERT_TRUE(g.first == w.first && g.second == w.second && g.third == w.third && g.bit == w.bit &&
                        g.value == w.value)
                << "item " << i;
        }
        std::vector<std::int32_t> pairs(c.pairs.size());
        b->ReadPairs(reinterpret_cast<std::int32_t(*)[2]>(pairs.data()));
        EXPECT_EQ(pairs, c.pairs);
    }
}

class Counted final : public CVirtualRefCount {
public:
    explicit Counted(bool* gone) : m_gone(gone) {}
    ~Counted() override { *m_gone = true; }

private:
    bool* m_gone;
};

TEST(VirtualRefCount, CountsPast65535AndDeletesAtZero) {
    bool gone = false;
    auto* c = new Counted(&gone);
    for (std::uint32_t i = 0; i < 70000; ++i) c->AddRef();
    EXPECT_EQ(c->Count(), 70000u);
    for (std::uint32_t i = 0; i < 69999; ++i) c->Release();
    EXPECT_FALSE(gone);
    EXPECT_EQ(c->Release(), 0u);
    EXPECT_TRUE(gone);
    // An outer object counts for its parts.
    bool outerGone = false;
    auto* outer = new Counted(&outerGone);
    Counted inner(&gone);
    inner.SetOuter(outer);
    EXPECT_EQ(inner.AddRef(), 1u);
    EXPECT_EQ(outer->Count(), 1u);
    EXPECT_EQ(inner.Release(), 0u);
    EXPECT_TRUE(outerGone);
}

}  // namespace
