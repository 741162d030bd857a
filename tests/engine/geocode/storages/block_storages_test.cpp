// String and integer storages: where an index lives, the first-in-first-out
// block cache, and damaged storages.
#include <gtest/gtest.h>

#include <string>

#include "engine/geocode/storages/BlockStorages.h"
#include "tests/engine/geocode/storages/PlainCodecs.h"

namespace {

using namespace geocode;
using geocode::testing::PlainCodecs;
using geocode::testing::PlainTexts;
using geocode::testing::PlainValues;

std::u16string Num(std::uint32_t i) {
    const std::string s = std::to_string(i);
    return std::u16string(s.begin(), s.end());
}


// A storage of count entries, perBlock a block: texts "T<i>" or values i * 3.
std::uint32_t WriteStorage(CLookupFileWriter& w, std::uint32_t count, std::uint32_t perBlock, bool texts) {
    const std::uint32_t at = w.Align();
    w.U32(0);
    w.U32(count);
    w.U32(perBlock);
    std::vector<std::uint32_t> positions;
    for (std::uint32_t b = 0; perBlock && b * perBlock < count; ++b) {
        positions.push_back(w.Align() - at);
        const std::uint32_t n = std::min(perBlock, count - b * perBlock);
        w.VU(n, 7);
        for (std::uint32_t i = b * perBlock; i < b * perBlock + n; ++i) {
            if (texts) w.Text(u"T" + Num(i));
            else w.U32(i * 3);
        }
    }
    const std::uint32_t table = w.Align() - at;
    w.VU(positions.size(), 7);
    for (std::uint32_t p : positions) w.U32(p);
    w.PatchU32(at, table);
    return at;
}

struct Fixture {
    std::vector<std::uint8_t> bytes;
    std::uint32_t strings = 0, ints = 0, empty = 0;
    SStorageCodecs codecs = PlainCodecs();
    Fixture() {
        CLookupFileWriter w;
        w.U32(0);
        strings = WriteStorage(w, 2500, 1000, true);
        ints = WriteStorage(w, 25, 10, false);
        empty = WriteStorage(w, 0, 100, true);
        bytes = w.Finish();
    }
};

TEST(BlockStorages, IndexesLiveInTheirBlocks) {
    Fixture f;
    CLookupFileReader r(f.bytes.data(), f.bytes.size(), "s");
    CBlockStringTable s(r, f.strings, 20, f.codecs, "key storage");
    EXPECT_EQ(s.GetCount(), 2500u);
    EXPECT_EQ(s.BlockCount(), 3u);
    EXPECT_EQ(std::u16string(s.Get(2499)), u"T2499");  // string 499 of block 2
    EXPECT_EQ(std::u16string(s.Get(0)), u"T0");
    EXPECT_EQ(std::u16string(s.Get(1000)), u"T1000");
    CBlockIntTable v(r, f.ints, 1, f.codecs, "RID storage");
    for (std::uint32_t i = 0; i < 25; ++i) ASSERT_EQ(v.Get(i), i * 3);
    CBlockStringTable e(r, f.empty, 1, f.codecs, "alias string storage");
    EXPECT_EQ(e.GetCount(), 0u);
    EXPECT_EQ(e.BlockCount(), 0u);
}

TEST(BlockStorages, CacheIsFirstInFirstOut) {
    Fixture f;
    CLookupFileReader r(f.bytes.data(), f.bytes.size(), "s");
    CBlockStringTable s(r, f.strings, 2, f.codecs, "key storage");
    for (std::uint32_t block : {0u, 1u, 0u, 2u}) s.Get(block * 1000);
    EXPECT_EQ(s.Loads(), 3u);  // 0, 1, a hit on 0, then 2 replaces 0 (loaded first)
    s.Get(1000);
    EXPECT_EQ(s.Loads(), 3u);  // 1 is still held
    s.Get(0);
    EXPECT_EQ(s.Loads(), 4u);  // 0 was the one evicted
    CBlockStringTable one(r, f.strings, 1, f.codecs, "key storage");
    for (int i = 0; i < 6; ++i) one.Get(static_cast<std::uint32_t>(i % 2) * 1000);
    EXPECT_EQ(one.Loads(), 6u);
    CBlockStringTable two(r, f.strings, 2, f.codecs, "key storage");
    for (int i = 0; i < 6; ++i) two.Get(static_cast<std::uint32_t>(i % 2) * 1000);
    EXPECT_EQ(two.Loads(), 2u);
    two.ResetCache();
    two.Get(0);
    EXPECT_EQ(two.Loads(), 3u);
}

TEST(BlockStorages, DamagedStoragesFailNamingThem) {
    Fixture f;
    auto put = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    {
        CLookupFileReader r(f.bytes.data(), f.bytes.size(), "s");
        CBlockStringTable s(r, f.strings, 2, f.codecs, "key storage");
        try {
            s.Get(2500);
            ADD_FAILURE() << "an index at the count was read";
        } catch (const CLookupFileError& e) {
            EXPECT_EQ(e.Structure(), "key storage");
        }
    }
    auto bad = f.bytes;
    put(bad, f.strings + 8, 0);  // 0 texts per block
    CLookupFileReader r0(bad.data(), bad.size(), "s");
    EXPECT_THROW(CBlockStringTable(r0, f.strings, 2, f.codecs, "key storage"), CLookupFileError);
    bad = f.bytes;
    put(bad, f.strings + 4, 3500);  // a fourth block the table does not list
    CLookupFileReader r1(bad.data(), bad.size(), "s");
    EXPECT_THROW(CBlockStringTable(r1, f.strings, 2, f.codecs, "key storage"), CLookupFileError);
    bad = f.bytes;
    put(bad, f.strings + 4, 2400);  // the last block holds more than the count leaves
    CLookupFileReader r2(bad.data(), bad.size(), "s");
    CBlockStringTable s2(r2, f.strings, 2, f.codecs, "key storage");
    EXPECT_THROW(s2.Get(2300), CLookupFileError);
    EXPECT_THROW(s2.Get(2300), CLookupFileError);  // the failed block was not kept
    EXPECT_EQ(std::u16string(s2.Get(5)), u"T5");
    // Truncations fail to open or to read (the last word is the empty
    // storage's block table, which a storage without texts never reads).
    for (std::size_t n = 0; n + 4 < f.bytes.size(); n += (n < 64 || n + 256 > f.bytes.size()) ? 4 : 44) {
        const std::vector<std::uint8_t> cut(f.bytes.begin(), f.bytes.begin() + n);
        CLookupFileReader rc(cut.data(), cut.size(), "s");
        EXPECT_THROW(
            {
                CBlockStringTable s(rc, f.strings, 2, f.codecs, "key storage");
                for (std::uint32_t i = 0; i < s.GetCount(); i += 400) s.Get(i);
                CBlockIntTable v(rc, f.ints, 1, f.codecs, "RID storage");
                for (std::uint32_t i = 0; i < v.GetCount(); ++i) v.Get(i);
                CBlockStringTable e(rc, f.empty, 1, f.codecs, "alias string storage");
            },
            CLookupFileError)
            << n;
    }
}

}  // namespace

namespace {

// A count near 2^32 with more than one entry per block: the block count is
// taken in 64 bits and must match the block table.
TEST(BlockStorages, BlockCountOfAHugeCountDoesNotWrap) {
    geocode::SStorageHeader h;
    h.count = 0xFFFFFFFF;
    h.perBlock = 2;
    EXPECT_EQ(h.BlockCount(), 0x80000000u);
    CLookupFileWriter w;
    w.U32(12);
    w.U32(0xFFFFFFF0);
    w.U32(0x20);
    w.VU(0, 7);
    const auto bytes = w.Finish();
    CLookupFileReader r(bytes.data(), bytes.size(), "s");
    const SStorageCodecs codecs = PlainCodecs();
    EXPECT_THROW(CBlockStringTable(r, 0, 2, codecs, "key storage"), CLookupFileError);
}

}  // namespace
