// The topology blocks' column reads (run-length offsets, the side-by-side
// edge columns, the turn pairs) against a decode of the same sections value
// by value through the generic field-coder interface, over every block of
// a network built from real streets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/network/model/ExtRouteFile.h"
#include "engine/network/model/coders/RecordCoders.h"
#include "platform/win32/paths.h"
#include "tests/engine/network/RoutableNetwork.h"
#include "tests/support/TempDir.h"

namespace {

// Filled both by the block reads and by the one-by-one decode, so the two results compare member
// by member. The pairs lie flat, first and second number in turn, which lets the test hand the
// same memory to ReadPairs as rows of two.
struct SDecoded {
    std::vector<std::int32_t> values;
    std::vector<CExtRouteItem> items;
    std::vector<std::int32_t> pairs;  // two numbers a pair
};

// One value per call of Read, each column begun where its section starts.
SDecoded DecodeOneByOne(const std::u16string& path, std::uint32_t blockAt, const std::vector<unsigned char>& bytes,
                        const std::uint32_t (&counts)[5]) {
    // Builds a little-endian 32-bit word from the file's bytes: 01 02 00 00 gives 0x0201, 513. The
    // top byte is made unsigned before its shift, as a byte of 0x80 or more shifted by 24 as an
    // int would reach the sign bit. The index is not checked, so at + 3 must lie within the file.
    auto word = [&](std::size_t at) {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    };
    SDecoded d;
    CBitStream s(1);
    s.Open(path.c_str(), 1024);
    // A block begins with words that hold the stream positions of its sections: the values at +0,
    // the items at +4, the pairs at +8.
    s.Seek(word(blockAt));
    netcoders::CRecordPairCoder values;
    values.SetStream(&s);
    values.Begin();
    for (std::uint32_t i = 0; i < counts[0]; ++i) d.values.push_back(netcoders::ReadInt32Value(values));
    EXPECT_TRUE(values.End());

    s.Seek(word(blockAt + 4));
    netcoders::CDeltaFieldCoder c1, c2, c3;
    netcoders::CRleWordCoderV1 c4;
    netcoders::CFieldCoder* columns[] = {&c1, &c2, &c3, &c4};
    // All four coders draw on the one stream, so the order of the calls is part of the decode:
    // each column is begun, in column order, before the first row is read.
    for (netcoders::CFieldCoder* c : columns) {
        c->SetStream(&s);
        c->Begin();
    }
    for (std::uint32_t i = 0; i < counts[2]; ++i) {
        CExtRouteItem item;
        item.first = netcoders::ReadInt32Value(c1);
        // The second number is stored as its difference from the first: 100 with a difference of
        // -3 gives 97. The sum is taken unsigned so that it wraps, where a signed overflow would
        // be undefined.
        item.second = static_cast<std::int32_t>(static_cast<std::uint32_t>(item.first) +
                                                static_cast<std::uint32_t>(netcoders::ReadInt32Value(c2)));
        item.third = netcoders::ReadInt32Value(c3);
        BYTE code[8] = {};
        netcoders::CCodedValue v;
        v.dest = code;
        c4.Read(v);
        // Only code[0] is kept below, which holds the whole value just as long as the coder yields
        // at most 8 bits.
        EXPECT_LE(v.bits, 8u);
        item.value = code[0];
        // The bit has no coder and follows the row's four values directly in the stream. Left out
        // or read earlier, it would shift whatever is read after it.
        item.bit = static_cast<std::uint8_t>(s.ReadBitValue());
        d.items.push_back(item);
    }
    for (netcoders::CFieldCoder* c : columns) EXPECT_TRUE(c->End());

    // A block without pairs never has its third position word used.
    if (counts[4] > 0) {
        s.Seek(word(blockAt + 8));
        netcoders::CDeltaFieldCoder pairs;
        pairs.SetStream(&s);
        pairs.Begin();
        // One coder runs through both numbers of each pair, so three pairs are six values in a
        // row, not two columns.
        for (std::uint32_t i = 0; i < 2 * counts[4]; ++i) d.pairs.push_back(netcoders::ReadInt32Value(pairs));
        EXPECT_TRUE(pairs.End());
    }
    s.Close();
    return d;
}

TEST(TopologyDecode, BlockReadsEqualTheValuesOneByOneOnRealStreets) {
    testsupport::TempDir dir("tpcdecode");
    routetest::SRoutableOptions options;
    options.blocks = 2;  // several blocks, some of them large
    ASSERT_FALSE(routetest::BuildRoutableNetwork(dir.Path(), "berlin_adlershof/streets", "streets", options).empty());
    int files = 0;
    std::uint64_t totalValues = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        // The network's other files are passed over; the count checked at the end keeps a
        // directory without a topology file from passing unnoticed.
        if (entry.path().extension() != ".tpc") continue;
        ++files;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
        const std::u16string path = win32::FromHostPath(entry.path().string());
        CExtRouteFile file;
        file.Open(path.c_str());
        ASSERT_GT(file.GetBlockCount(), 0u);
        for (std::uint32_t b = 0; b < file.GetBlockCount(); ++b) {
            SCOPED_TRACE("block " + std::to_string(b));
            CExtRouteBlockRef block = file.OpenBlock(b);
            // The first, third and fifth counts size the values, items and pairs; the other two
            // are not used here.
            const std::uint32_t counts[5] = {block->V1(), block->V2(), block->V3(), block->V4(), block->V5()};
            SDecoded got;
            // The block reads get bare pointers without a length, so each vector must have its
            // full size before the call.
            got.values.resize(counts[0]);
            got.items.resize(counts[2]);
            got.pairs.resize(2 * std::size_t{counts[4]});
            block->ReadValues(got.values.data());
            block->ReadItems(got.items.data());
            block->ReadPairs(reinterpret_cast<std::int32_t(*)[2]>(got.pairs.data()));
            const SDecoded want = DecodeOneByOne(path, file.BlockOffset(b), bytes, counts);
            EXPECT_EQ(got.values, want.values);
            // Stops here on a length mismatch, since the loop below indexes both vectors by the
            // expected size.
            ASSERT_EQ(got.items.size(), want.items.size());
            for (std::size_t i = 0; i < want.items.size(); ++i) {
                const CExtRouteItem &g = got.items[i], &w = want.items[i];
                ASSERT_TRUE(g.first == w.first && g.second == w.second && g.third == w.third && g.bit == w.bit &&
                            g.value == w.value)
                    << "item " << i;
            }
            EXPECT_EQ(got.pairs, want.pairs);
            // The offsets each twice, side by side, as the level's blocks
            // read them.
            std::vector<std::uint32_t> twice(2 * std::size_t{counts[0]}, 0xDEADBEEF);
            // Offsets 5, 9 must arrive as 5, 5, 9, 9. The filler makes a slot that was never
            // written show up as a mismatch.
            file.OpenBlock(b)->ReadValuesTwice(twice.data());
            for (std::size_t i = 0; i < want.values.size(); ++i)
                ASSERT_TRUE(twice[2 * i] == static_cast<std::uint32_t>(want.values[i]) && twice[2 * i + 1] == twice[2 * i])
                    << "offset " << i;
            // An item counts as four values, one for each coded column, without its single bit:
            // counts of 10 values, 20 items and 3 pairs add 10 + 80 + 6 = 96.
            totalValues += counts[0] + 4ull * counts[2] + 2ull * counts[4];
        }
    }
    EXPECT_EQ(files, 1);
    // The blocks are long enough for the decoders' look-up tables.
    EXPECT_GT(totalValues, 5000u);
}

}  // namespace
