// Columns of one block decoded into buffers, and records located in them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/weights/coding/ColumnBlocks.h"
#include "engine/network/weights/coding/ShapeAccess.h"
#include "engine/network/weights/coding/ShapeDecoders.h"
#include "tests/engine/network/model/coders/IntColumnBits.h"

namespace {

using coderbits::Bits;
using coderbits::Failure;
using coderbits::StreamOf;
using namespace netcoders;

class FixedPositions final : public CColumnPositions {
public:
    explicit FixedPositions(std::vector<std::uint32_t> p) : m_p(std::move(p)) {}
    bool GetColumnPosition(std::uint32_t, std::uint32_t column, std::uint32_t* position) override {
        ++asked;
        if (column >= m_p.size()) return false;
        *position = m_p[column];
        return true;
    }
    int asked = 0;

private:
    std::vector<std::uint32_t> m_p;
};

// A plain-byte text column of code 2 over 'a', 'b', 'c' (tree over 0, 'a',
// 'b', 'c': codes 0, 10, 110, 111), texts of up to `most` bytes.
Bits TextsOf(std::initializer_list<const char*> texts, std::uint32_t most = 8) {
    Bits b;
    b.B(false).B(true).V(most);
    coderbits::CombTree(b, 4, 8, {0, 'a', 'b', 'c'}, true);
    for (const char* t : texts) {
        for (const char* p = t; *p; ++p) coderbits::CombCode(b, static_cast<std::uint32_t>(*p - 'a' + 1), 4);
        coderbits::CombCode(b, 0, 4);
    }
    return b;
}

// Texts "abc", "", "aaaaa".
Bits Texts() { return TextsOf({"abc", "", "aaaaa"}); }

// Two columns: the texts at byte 0, integers 7, 8, 9 (code 1) at byte 32.
Bits TextsAndIntegers() {
    Bits all = Texts();
    while (all.Size() < 256) all.B(false);
    coderbits::IntColumnSpec spec;
    all.Append(coderbits::IntColumn(spec, {7, 8, 9}));
    return all;
}

TEST(ColumnTable, VariableColumnKeepsRunningOffsets) {
    auto s = StreamOf(TextsAndIntegers());
    FixedPositions positions({0, 32});
    CColumnTable t;
    t.Init(0, {CColumnSpec{0, 2, false, {}}, CColumnSpec{4, 1, false, {}}}, positions, *s, 3);
    const BYTE* start = nullptr;
    std::uint32_t length = 9;
    ASSERT_TRUE(t.Locate(1, 0, &start, &length));
    EXPECT_EQ(t.Offsets(0), (std::vector<std::uint32_t>{3, 3, 8}));
    EXPECT_EQ(t.Buffer(0).size(), 12u);
    EXPECT_EQ(start, t.Buffer(0).data() + 3);
    EXPECT_EQ(length, 0u);
    ASSERT_TRUE(t.Locate(2, 0, &start, &length));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(start), length), "aaaaa");
    ASSERT_TRUE(t.Locate(2, 1, &start, &length));
    EXPECT_EQ(length, 4u);
    std::int32_t v;
    std::memcpy(&v, start, 4);
    EXPECT_EQ(v, 9);
    // Asked again: decoded once.
    const int asked = positions.asked;
    ASSERT_TRUE(t.Locate(0, 0, &start, &length));
    ASSERT_TRUE(t.Locate(0, 1, &start, &length));
    EXPECT_EQ(positions.asked, asked);
    EXPECT_FALSE(t.Locate(3, 0, &start, &length));
}

TEST(ColumnTable, ColumnsWithoutPositionOrDecoderFail) {
    auto s = StreamOf(Texts());
    FixedPositions positions({0});
    CColumnTable t;
    t.Init(0, {CColumnSpec{0, 2, false, {}}, CColumnSpec{4, 0, false, {}}, CColumnSpec{4, 14, false, {}}}, positions,
           *s, 3);
    EXPECT_EQ(Failure([&] { t.DecodeColumn(1); }), "not supported");  // no position
    FixedPositions all({0, 0, 0});
    CColumnTable u;
    u.Init(0, {CColumnSpec{0, 2, false, {}}, CColumnSpec{4, 0, false, {}}, CColumnSpec{4, 14, false, {}}}, all, *s, 3);
    EXPECT_EQ(Failure([&] { u.DecodeColumn(1); }), "not supported");  // no coding
    EXPECT_EQ(Failure([&] { u.DecodeColumn(2); }), "engine -9");      // unknown code
    EXPECT_FALSE(u.IsDecoded(2));
    CColumnTable none;
    EXPECT_EQ(Failure([&] { none.Init(0, std::vector<CColumnSpec>{}, all, *s, 3); }), "not supported");
}

TEST(DecodedColumnCache, KeepsTheMostRecentlyUsedWithinItsBudget) {
    const auto column = [](std::size_t bytes) {
        auto d = std::make_shared<CDecodedColumn>();
        d->data.assign(bytes, 1);
        return d;
    };
    const std::size_t unit = column(1000)->Bytes();
    CDecodedColumnCache cache(3 * unit);
    cache.Add(0, 0, column(1000));
    cache.Add(0, 1, column(1000));
    cache.Add(1, 0, column(1000));
    EXPECT_EQ(cache.Count(), 3u);
    EXPECT_EQ(cache.Bytes(), 3 * unit);
    // (0, 0) used again: (0, 1) is now the oldest and makes room.
    ASSERT_NE(cache.Find(0, 0), nullptr);
    cache.Add(2, 0, column(1000));
    EXPECT_EQ(cache.Find(0, 1), nullptr);
    EXPECT_NE(cache.Find(0, 0), nullptr);
    EXPECT_NE(cache.Find(1, 0), nullptr);
    EXPECT_NE(cache.Find(2, 0), nullptr);
    // Block and column are not confused.
    EXPECT_EQ(cache.Find(0, 2), nullptr);
    EXPECT_EQ(cache.Find(2, 1), nullptr);
    EXPECT_EQ(cache.Hits(), 4u);
    // A column larger than the whole budget is not kept, and drops nothing.
    cache.Add(3, 0, column(4000));
    EXPECT_EQ(cache.Find(3, 0), nullptr);
    EXPECT_EQ(cache.Count(), 3u);
    EXPECT_LE(cache.Bytes(), 3 * unit);
}

TEST(DecodedColumnCache, LetsGoAsSparesOnlyWhatNobodyElseHolds) {
    // Each case: a column added, something of it held or not, then pushed
    // out; a spare is handed out only when nothing else held it.
    struct Case {
        const char* name;
        bool shapes, holdColumn, holdArrays;
        std::size_t bytes;
        bool spare;
    };
    const Case cases[] = {
        {"values, unheld", false, false, false, 100, true},
        {"values, held by a table", false, true, false, 100, false},
        {"shapes, unheld", true, false, false, 100, true},
        {"shapes, column held", true, true, false, 100, false},
        {"shapes, arrays held by a store", true, false, true, 100, false},
        {"values too large to keep spare", false, false, false, 40000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = std::make_shared<CDecodedColumn>();
        std::shared_ptr<CShapeArrays> arrays;
        if (c.shapes) {
            arrays = std::make_shared<CShapeArrays>();
            arrays->xy.assign(c.bytes / 4, 7);
            d->arrays = arrays;
        } else {
            d->data.assign(c.bytes, 7);
        }
        const CDecodedColumn* column = d.get();
        CDecodedColumnCache cache(64 * 1024);
        cache.Add(0, 0, d);
        if (!c.holdColumn) d.reset();
        if (!c.holdArrays) arrays.reset();
        // A column that fits the budget only alone.
        cache.Add(1, 0, [] {
            auto big = std::make_shared<CDecodedColumn>();
            big->data.assign(64 * 1024 - sizeof(CDecodedColumn) - 50, 1);
            return big;
        }());
        ASSERT_EQ(cache.Find(0, 0), nullptr);
        if (c.shapes) {
            const std::shared_ptr<CShapeArrays> spare = cache.TakeSpareArrays();
            EXPECT_EQ(spare != nullptr, c.spare);
            if (spare) {
                EXPECT_EQ(spare.use_count(), 1);
            }
            EXPECT_EQ(cache.TakeSpareValues(), nullptr);
        } else {
            const std::shared_ptr<CDecodedColumn> spare = cache.TakeSpareValues();
            EXPECT_EQ(spare != nullptr, c.spare);
            if (spare) {
                EXPECT_EQ(spare.get(), column);
            }
            EXPECT_EQ(cache.TakeSpareArrays(), nullptr);
        }
        // What is held is as it was.
        if (d) {
            EXPECT_EQ(c.shapes ? d->arrays->xy.size() : d->data.size(), c.shapes ? c.bytes / 4 : c.bytes);
        }
        if (arrays) {
            EXPECT_EQ(arrays->xy.size(), c.bytes / 4);
        }
    }
}

TEST(ColumnTable, DecodedColumnsOfABlockComeBackFromTheCache) {
    auto s = StreamOf(TextsAndIntegers());
    const std::vector<CColumnSpec> specs{CColumnSpec{0, 2, false, {}}, CColumnSpec{4, 1, false, {}}};
    CDecodedColumnCache cache(1 << 20);
    FixedPositions first({0, 32});
    CColumnTable a;
    a.Init(5, ColumnFormsOf(specs, {}, false), first, *s, 3, nullptr, &cache);
    a.DecodeColumn(0);
    a.DecodeColumn(1);
    EXPECT_EQ(cache.Count(), 2u);
    // The same block in another table: nothing read from the stream.
    FixedPositions second({0, 32});
    CColumnTable b;
    b.Init(5, ColumnFormsOf(specs, {}, false), second, *s, 3, nullptr, &cache);
    for (std::uint32_t r = 0; r < 3; ++r)
        for (std::uint32_t c = 0; c < 2; ++c) {
            const BYTE *x = nullptr, *y = nullptr;
            std::uint32_t n = 0, m = 0;
            ASSERT_TRUE(a.Locate(r, c, &x, &n));
            ASSERT_TRUE(b.Locate(r, c, &y, &m));
            ASSERT_EQ(n, m);
            EXPECT_EQ(std::memcmp(x, y, n), 0);
        }
    EXPECT_EQ(second.asked, 0);
    EXPECT_EQ(b.Offsets(0), (std::vector<std::uint32_t>{3, 3, 8}));
    // Another block number is decoded from its own position.
    FixedPositions third({0, 32});
    CColumnTable c;
    c.Init(6, ColumnFormsOf(specs, {}, false), third, *s, 3, nullptr, &cache);
    c.DecodeColumn(1);
    EXPECT_EQ(third.asked, 1);
    EXPECT_EQ(cache.Count(), 3u);
}

// Blocks by turns of long and short texts through a cache that lets its
// oldest columns go: each decode fills the room of a column let go, larger
// or smaller than it needs, and gives its own texts and offsets.
TEST(ColumnTable, TextColumnsDecodedIntoTheRoomOfColumnsLetGoHoldTheirOwnTexts) {
    Bits all = TextsOf({"abcabcabcabc", "ccccccccc", "", "bababababababa"}, 16);
    while (all.Size() < 256) all.B(false);
    all.Append(TextsOf({"c", "", "a", "b"}));
    auto s = StreamOf(all);
    const std::vector<CColumnSpec> specs{CColumnSpec{0, 2, false, {}}};
    struct Expected {
        std::uint32_t position;
        std::vector<std::string> texts;
        std::vector<std::uint32_t> ends;
    };
    const Expected longTexts{0, {"abcabcabcabc", "ccccccccc", "", "bababababababa"}, {12, 21, 21, 35}};
    const Expected shortTexts{32, {"c", "", "a", "b"}, {1, 1, 2, 3}};
    // Room for some dozens of these columns, each small enough to be kept spare.
    CDecodedColumnCache cache(16384);
    std::uint64_t decoded = 0;
    for (std::uint32_t block = 0; block < 400; ++block) {
        // Turns of three long, then two short blocks.
        const Expected& e = block % 5 < 3 ? longTexts : shortTexts;
        FixedPositions positions({e.position});
        CColumnTable t;
        t.Init(block, ColumnFormsOf(specs, {}, false), positions, *s, 4, nullptr, &cache);
        t.DecodeColumn(0);
        decoded += positions.asked != 0;
        ASSERT_EQ(t.Offsets(0), e.ends) << "block " << block;
        ASSERT_EQ(t.Buffer(0).size(), e.ends.back() + 4u) << "block " << block;
        for (std::uint32_t r = 0; r < 4; ++r) {
            const BYTE* start = nullptr;
            std::uint32_t length = 0;
            ASSERT_TRUE(t.Locate(r, 0, &start, &length));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(start), length), e.texts[r]) << "block " << block;
        }
    }
    EXPECT_EQ(decoded, 400u);
    EXPECT_LT(cache.Count(), 400u);
}

// The decoders and stores of up to four blocks given back are kept per
// column for the next blocks to take, the last given first; more go.
TEST(ColumnPool, KeepsFourDecodersAndStoresPerColumn) {
    for (std::size_t given : {1u, 4u, 6u}) {
        SCOPED_TRACE(given);
        CColumnPool pool;
        std::vector<const void*> coders, stores;
        for (std::size_t i = 0; i < given; ++i) {
            auto coder = std::make_unique<CPackedFieldCoder>();
            auto store = std::make_unique<CShapeStore>(std::make_unique<CLineFieldCoder>());
            coders.push_back(coder.get());
            stores.push_back(store.get());
            pool.GiveCoder(3, std::move(coder));
            pool.GiveStore(3, std::move(store));
        }
        EXPECT_EQ(pool.TakeCoder(2), nullptr);
        EXPECT_EQ(pool.TakeStore(4), nullptr);
        const std::size_t kept = std::min<std::size_t>(given, 4);
        for (std::size_t i = 0; i < kept; ++i) {
            EXPECT_EQ(pool.TakeCoder(3).get(), coders[kept - 1 - i]);
            EXPECT_EQ(pool.TakeStore(3).get(), stores[kept - 1 - i]);
        }
        EXPECT_EQ(pool.TakeCoder(3), nullptr);
        EXPECT_EQ(pool.TakeStore(3), nullptr);
    }
}

TEST(ColumnTable, AFixedColumnLargerThanItsStreamCouldHoldIsDamage) {
    // A block of 2^24 rows of 4-byte values over a stream of a few words:
    // refused before the 64 MiB buffer is made; 16,384 rows (64 KiB) pass.
    auto s = StreamOf(TextsAndIntegers());
    FixedPositions positions({0, 32});
    CColumnTable huge;
    huge.Init(0, {CColumnSpec{0, 2, false, {}}, CColumnSpec{4, 1, false, {}}}, positions, *s, 1u << 24);
    EXPECT_EQ(Failure([&] { huge.DecodeColumn(1); }), "archive 5");
    EXPECT_FALSE(huge.IsDecoded(1));
    CColumnTable free;
    free.Init(0, {CColumnSpec{0, 2, false, {}}, CColumnSpec{4, 1, false, {}}}, positions, *s, 16384);
    EXPECT_NE(Failure([&] { free.DecodeColumn(1); }), "archive 5");
}

}  // namespace
