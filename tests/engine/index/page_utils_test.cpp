#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/index/page_utils.h"

namespace {

using kvodb_index::BitLength;
using kvodb_index::Page;

std::vector<std::uint8_t> Text(const std::string& s) {  // one part: the bytes and a terminator
    std::vector<std::uint8_t> t(s.begin(), s.end());
    t.push_back(0);
    return t;
}

void Add(Page& p, const std::string& s, std::uint32_t value) {
    const auto t = Text(s);
    p.InsertAt(p.UpperBound(t.data(), static_cast<std::uint32_t>(t.size())), t.data(),
               static_cast<std::uint32_t>(t.size()), value);
}

TEST(PageCoding, BitLength) {
    const std::pair<std::uint64_t, unsigned> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {255, 8},
                                                        {256, 9}, {0xFFFFFFFFull, 32}, {1ull << 40, 41}};
    for (auto [v, n] : cases) EXPECT_EQ(BitLength(v), n) << v;
}

TEST(PageCoding, OneKeyGolden) {
    Page p(1);
    const std::uint8_t key[] = {0x61, 0x00};
    p.StartWith(key, 2, 7);
    std::vector<std::uint8_t> coded;
    p.Save(&coded);
    const std::vector<std::uint8_t> expected = {
        0, 0, 0, 1,               // count
        0, 0, 0, 0,               // level
        0, 0, 0, 0,               // bits, not measured since the start
        0,                        // V
        0, 0, 0, 0, 0, 0, 0, 7,   // minimum value
        2, 0x00, 0x61,            // alphabet
        0, 2,                     // M = L + 1
        0x01};                    // code of 'a' (1), then of the terminator (0)
    EXPECT_EQ(coded, expected);
    Page back(1);
    ASSERT_TRUE(back.Load(coded.data(), static_cast<std::uint32_t>(coded.size())));
    ASSERT_EQ(back.Count(), 1u);
    EXPECT_EQ(back.Value(0), 7u);
    EXPECT_EQ(std::vector<std::uint8_t>(back.Key(0), back.Key(0) + back.KeyLength(0)), Text("a"));
}

TEST(PageCoding, FrontCodedGolden) {
    // "ab" = 5, "ac" = 6: A = 4 (00 61 62 63), C = 2, V = 1, M = 1.
    // Stream: entry 0 codes 1 2 0 (2 bits each), value 0; entry 1: s - M = 0
    // one-bits, zero bit, codes 3 0, value 1.
    Page p(1);
    Add(p, "ab", 5);
    Add(p, "ac", 6);
    EXPECT_EQ(p.MeasureBits(), 7u + 1u + 4u + 1u);
    ASSERT_TRUE(p.CheckFits());
    std::vector<std::uint8_t> coded;
    p.Save(&coded);
    // bits, least significant first: 1 0 | 0 1 | 0 0 | 0 | 0 | 1 1 | 0 0 | 1
    //   byte 0: b0..b7 = 1 0 0 1 0 0 0 0 -> 0x09; byte 1: 1 1 0 0 1 -> 0x13
    const std::vector<std::uint8_t> expected = {0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 13, 1, 0, 0, 0, 0, 0, 0, 0, 5,
                                                4, 0x00, 0x61, 0x62, 0x63, 0, 1, 0x09, 0x13};
    EXPECT_EQ(coded, expected);
}

TEST(PageCoding, EqualKeysAndEqualValuesCostNoCharacterBits) {
    Page p(1);
    Add(p, "k", 5);
    Add(p, "k", 5);
    // V = 0; entry 1 repeats the key: s(1) = M = 2, so it takes no bits.
    EXPECT_EQ(p.MeasureBits(), 2u);  // the two codes of entry 0
    std::vector<std::uint8_t> coded;
    p.Save(&coded);
    Page back(1);
    ASSERT_TRUE(back.Load(coded.data(), static_cast<std::uint32_t>(coded.size())));
    ASSERT_EQ(back.Count(), 2u);
    EXPECT_EQ(back.Value(1), 5u);
    EXPECT_EQ(back.KeyLength(1), 2u);
}

TEST(PageCoding, EmptyKeysHaveAnAlphabetOfOne) {
    Page p(1);
    Add(p, "", 1);
    Add(p, "", 2);
    EXPECT_EQ(p.Alphabet(), 1u);  // C = 0
    EXPECT_EQ(p.MeasureBits(), 2u);  // one value bit each
}

TEST(PageCoding, WideAlphabetRoundTrips) {
    Page p(1);
    for (int b = 1; b < 200; ++b) Add(p, std::string(1, static_cast<char>(b)) + "x", static_cast<std::uint32_t>(b) * 3);
    EXPECT_GT(p.Alphabet(), 128u);
    std::vector<std::uint8_t> coded;
    p.Save(&coded);
    EXPECT_EQ(coded[21], 0xFF);
    Page back(1);
    ASSERT_TRUE(back.Load(coded.data(), static_cast<std::uint32_t>(coded.size())));
    ASSERT_EQ(back.Count(), p.Count());
    EXPECT_EQ(back.Alphabet(), p.Alphabet());
    EXPECT_EQ(back.MeasureBits(), p.MeasureBits());
    for (std::uint32_t i = 0; i < p.Count(); ++i) {
        EXPECT_EQ(back.Value(i), p.Value(i));
        EXPECT_EQ(back.KeyLength(i), p.KeyLength(i));
    }
}

TEST(PageCoding, SplitKeepsAboutThreeQuartersAndBothHalvesFit) {
    Page p(1);
    std::uint32_t n = 0;
    while (p.CheckFits()) Add(p, "key" + std::to_string(100000 + n * 7), n), ++n;
    const std::uint64_t before = p.MeasureBits();
    Page right(1);
    p.SplitInto(&right);
    EXPECT_EQ(p.Count() + right.Count(), n);
    EXPECT_TRUE(p.CheckFits());
    EXPECT_TRUE(right.CheckFits());
    EXPECT_GE(p.MeasureBits(), (3 * before + 3) / 4 - 64);
    EXPECT_LE(kvodb_index::CompareKeys(p.Key(p.Count() - 1), p.KeyLength(p.Count() - 1), right.Key(0),
                                       right.KeyLength(0)),
              0);
}

TEST(PageCoding, DamagedPagesAreRefused) {
    Page p(1);
    Add(p, "alpha", 1);
    Add(p, "beta", 2);
    std::vector<std::uint8_t> coded;
    p.Save(&coded);
    for (std::size_t cut = 0; cut < coded.size(); ++cut) {
        Page back(1);
        EXPECT_FALSE(back.Load(coded.data(), static_cast<std::uint32_t>(cut))) << cut;
    }
    auto bad = coded;
    bad[0] = 0x7F;  // an absurd count
    Page back(1);
    EXPECT_FALSE(back.Load(bad.data(), static_cast<std::uint32_t>(bad.size())));
    bad = coded;
    bad[12] = 40;  // more than 32 value bits
    EXPECT_FALSE(back.Load(bad.data(), static_cast<std::uint32_t>(bad.size())));
    bad = coded;
    bad[23] = 0;  // alphabet table not ascending
    EXPECT_FALSE(back.Load(bad.data(), static_cast<std::uint32_t>(bad.size())));
}

}  // namespace

namespace {

// The search in the coded form finds what Load and LowerBound find, for one-
// and two-part keys, duplicates, keys between, before and after those held,
// prefixes of them, and alphabets of every code width; so does a search that
// starts at the marks earlier searches left.
// The page's coded bytes (*size of them) and the eight readable bytes a
// coded-page search wants after them.
std::vector<std::uint8_t> CodedForSearch(const Page& page, std::uint32_t* size) {
    std::vector<std::uint8_t> coded;
    page.Save(&coded);
    *size = static_cast<std::uint32_t>(coded.size());
    coded.resize(coded.size() + 8);
    return coded;
}

TEST(PageCoding, SeekCodedAgreesWithTheDecodedPage) {
    std::mt19937 rng(77);
    for (int round = 0; round < 60; ++round) {
        const int parts = 1 + round % 2;
        const unsigned letters = 1u + (round * 37u) % 255u;  // code widths 1 to 8
        auto randomKey = [&] {
            std::vector<std::uint8_t> t;
            for (int p = 0; p < parts; ++p) {
                for (std::uint32_t n = rng() % 6; n > 0; --n) t.push_back(static_cast<std::uint8_t>(1 + rng() % letters));
                t.push_back(0);
            }
            return t;
        };
        Page page(parts);
        std::vector<std::vector<std::uint8_t>> held;
        for (int i = 0, n = 1 + static_cast<int>(rng() % 300); i < n; ++i) {
            auto t = rng() % 4 == 0 && !held.empty() ? held[rng() % held.size()] : randomKey();
            const auto len = static_cast<std::uint32_t>(t.size());
            if (page.Count() == 0)
                page.StartWith(t.data(), len, rng());
            else
                page.InsertAt(page.UpperBound(t.data(), len), t.data(), len, static_cast<std::uint32_t>(rng() % 5000));
            held.push_back(t);
            if (!page.CheckFits()) break;
        }
        std::uint32_t size = 0;
        const std::vector<std::uint8_t> coded = CodedForSearch(page, &size);
        std::vector<Page::Mark> marks;
        for (int q = 0; q < 400; ++q) {
            auto key = q % 3 == 0 ? held[rng() % held.size()] : randomKey();
            if (q % 7 == 0 && key.size() > 1) key.pop_back();  // a prefix of a key
            const auto len = static_cast<std::uint32_t>(key.size());
            Page::Found found;
            ASSERT_TRUE(Page::SeekCoded(coded.data(), size, parts, key.data(), len, &found, q % 2 ? &marks : nullptr));
            const std::uint32_t want = page.LowerBound(key.data(), len);
            ASSERT_EQ(found.count, page.Count());
            ASSERT_EQ(found.index, want) << round << " " << q;
            if (want == page.Count()) continue;
            EXPECT_EQ(found.value, page.Value(want));
            EXPECT_EQ(found.key, std::vector<std::uint8_t>(page.Key(want), page.Key(want) + page.KeyLength(want)));
        }
    }
}

// Searches leave marks behind (each mark: the first eight bytes of an
// entry's key and where the next entry starts) and later searches start from
// them. Keys here share prefixes shorter and longer than eight bytes and end
// before and after it, and the searches come in an order that leaves entries
// before a mark partly decoded: every mark holds its entry's head and length,
// and searches from the marks agree with the decoded page.
TEST(PageCoding, MarksHoldTheHeadsOfTheirEntries) {
    std::mt19937 rng(91);
    for (int round = 0; round < 40; ++round) {
        const int parts = 1 + round % 3;
        Page page(parts);
        std::vector<std::vector<std::uint8_t>> held;
        const std::vector<std::uint8_t> stem = {'p', 'r', 'e', 'f', 'i', 'x', 'e', 's', 'k', 'e'};
        auto randomKey = [&] {
            std::vector<std::uint8_t> t(stem.begin(), stem.begin() + rng() % (stem.size() + 1));
            for (std::uint32_t n = rng() % 12; n > 0; --n) t.push_back(static_cast<std::uint8_t>('a' + rng() % 3));
            t.push_back(0);
            for (int p = 1; p < parts; ++p) {
                for (std::uint32_t n = rng() % 4; n > 0; --n) t.push_back(static_cast<std::uint8_t>('0' + rng() % 4));
                t.push_back(0);
            }
            return t;
        };
        for (int i = 0; i < 2000; ++i) {
            const auto t = randomKey();
            const auto len = static_cast<std::uint32_t>(t.size());
            if (page.Count() == 0)
                page.StartWith(t.data(), len, 7);
            else
                page.InsertAt(page.UpperBound(t.data(), len), t.data(), len, static_cast<std::uint32_t>(rng() % 900));
            held.push_back(t);
            if (!page.CheckFits()) break;
        }
        while (!page.CheckFits()) {
            Page right(parts);
            page.SplitInto(&right);
        }
        std::uint32_t size = 0;
        const std::vector<std::uint8_t> coded = CodedForSearch(page, &size);
        std::vector<Page::Mark> marks;
        for (int q = 0; q < 600; ++q) {
            // Mostly rising keys, so that marks are laid past entries skipped
            // by earlier searches.
            auto key = q % 5 == 0 ? randomKey() : held[rng() % held.size()];
            const auto len = static_cast<std::uint32_t>(key.size());
            Page::Found found;
            ASSERT_TRUE(Page::SeekCoded(coded.data(), size, parts, key.data(), len, &found, &marks));
            const std::uint32_t want = page.LowerBound(key.data(), len);
            ASSERT_EQ(found.index, want) << round << " " << q;
            if (want == page.Count()) continue;
            EXPECT_EQ(found.value, page.Value(want));
            EXPECT_EQ(found.key, std::vector<std::uint8_t>(page.Key(want), page.Key(want) + page.KeyLength(want)));
        }
        ASSERT_FALSE(marks.empty()) << round;
        for (const Page::Mark& mark : marks) {
            ASSERT_LT(mark.index, page.Count());
            EXPECT_EQ(mark.head, kvodb_index::KeyHead(page.Key(mark.index), page.KeyLength(mark.index)))
                << round << " " << mark.index;
            EXPECT_EQ(mark.length, page.KeyLength(mark.index));
        }
    }
}

// An internal page searches its keys' eight-byte heads first: its lower and
// upper bounds match a scan of the keys, for keys of two parts that end inside or
// past the head, share the head or are equal, and after the changes an insert
// makes (an entry added, the first key replaced, a split).
TEST(PageCoding, InternalLowerBoundAgreesWithAScan) {
    std::mt19937 rng(5);
    auto randomKey = [&] {
        std::vector<std::uint8_t> t;
        for (int p = 0; p < 2; ++p) {
            for (std::uint32_t n = rng() % 11; n > 0; --n) t.push_back(static_cast<std::uint8_t>(1 + rng() % 2));
            t.push_back(0);
        }
        return t;
    };
    // The first entry not below the key (upper: above it).
    auto scan = [](const Page& page, const std::vector<std::uint8_t>& key, bool upper) {
        std::uint32_t i = 0;
        while (i < page.Count()) {
            const int order = kvodb_index::CompareKeys(page.Key(i), page.KeyLength(i), key.data(),
                                                       static_cast<std::uint32_t>(key.size()));
            if (order > 0 || (order == 0 && !upper)) break;
            ++i;
        }
        return i;
    };
    auto check = [&](const Page& page, const std::vector<std::vector<std::uint8_t>>& held) {
        for (int q = 0; q < 200; ++q) {
            auto key = q % 2 == 0 && !held.empty() ? held[rng() % held.size()] : randomKey();
            if (q % 5 == 0 && key.size() > 2) key.resize(key.size() - 2), key.push_back(0);
            const auto len = static_cast<std::uint32_t>(key.size());
            ASSERT_EQ(page.LowerBound(key.data(), len), scan(page, key, false));
            ASSERT_EQ(page.UpperBound(key.data(), len), scan(page, key, true));
        }
    };
    for (int round = 0; round < 20; ++round) {
        Page page(2);
        page.SetLevel(1);
        std::vector<std::vector<std::uint8_t>> held;
        for (int i = 0; i < 200; ++i) {
            auto t = rng() % 5 == 0 && !held.empty() ? held[rng() % held.size()] : randomKey();
            const auto len = static_cast<std::uint32_t>(t.size());
            if (page.Count() == 0)
                page.StartWith(t.data(), len, 1);
            else
                page.InsertAt(page.UpperBound(t.data(), len), t.data(), len, 1);
            held.push_back(t);
            if (i % 40 == 39) check(page, held);
        }
        const std::vector<std::uint8_t> lowest(2, 0);
        page.ReplaceFirstKey(lowest.data(), 2);
        check(page, held);
        if (!page.CheckFits()) {
            Page right(2);
            page.SplitInto(&right);
            check(page, held);
            check(right, held);
        }
    }
}

}  // namespace
