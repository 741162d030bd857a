// The file's block codings: integer arrays and text blocks placed at any bit
// offset, storages and the OID posting structure written and read through
// them, and refused or damaged blocks.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/geocode/blocks/ByteBlocks.h"
#include "engine/geocode/storages/StorageCodings.h"

namespace {

using namespace geocode;

// Gives "T0", "T1" and so on. The text is plain ASCII, so widening it char by char is exact.
std::u16string Text(std::uint32_t i) {
    const std::string s = "T" + std::to_string(i);
    return std::u16string(s.begin(), s.end());
}

TEST(StorageCodings, ArraysAndTextBlocksKeepTheBitsAroundThem) {
    // 70000 does not fit in 16 bits, and the zero at the end checks that a last small value is not
    // lost.
    const std::vector<std::uint32_t> ints = {3, 1, 4, 1, 5, 9, 2, 6, 70000, 0};
    const std::vector<std::u16string> texts = {u"MAIN ST", u"MAIN ST", u"OAK", u"", u"\u00c9COLE \U0001F600"};
    // Steps of 3 from 0 to 69 reach each of the eight bit offsets within a byte, so the blocks are
    // tried at byte borders and between them.
    for (std::uint32_t lead = 0; lead < 70; lead += 3) {
        CLookupFileWriter w;
        for (std::uint32_t i = 0; i < lead; ++i) w.Bits(i & 1, 1);
        WriteIntArray(w, ints);
        // A 7-bit mark between the blocks shows whether the array's reader stopped at exactly the
        // right bit, and shifts the text block to another offset.
        w.Bits(0x55, 7);
        WriteTextBlock(w, texts);
        // Empty blocks stand between filled ones, so a reader that took too many or too few bits
        // for them would spoil what follows.
        WriteIntArray(w, {}, kPostingCountBits);
        WriteTextBlock(w, {});
        WriteIntArray(w, {0xFFFFu}, kPostingCountBits);
        // 300 needs nine bits, more than the 5 given as the width, and must still come back whole.
        w.VU(300, 5);
        // Taken before the last number is written, so that the reader's position can be compared
        // with it at the same point.
        const std::uint64_t bits = w.BitPosition();
        w.U32(0xCAFEBABE);
        const auto bytes = w.Finish();

        CLookupFileReader r(bytes.data(), bytes.size(), "arrays");
        // The reads repeat the writes in the same order and with the same widths. The stream is
        // read by position alone, so one step out of order would shift the rest.
        for (std::uint32_t i = 0; i < lead; ++i) ASSERT_EQ(r.Bits(1, "lead"), i & 1) << lead;
        EXPECT_EQ(ReadIntArray(r, "ints"), ints) << lead;
        EXPECT_EQ(r.Bits(7, "mark"), 0x55u) << lead;
        EXPECT_EQ(ReadTextBlock(r, "texts"), texts) << lead;
        EXPECT_TRUE(ReadIntArray(r, "empty", kPostingCountBits).empty());
        EXPECT_TRUE(ReadTextBlock(r, "no texts").empty());
        EXPECT_EQ(ReadIntArray(r, "one", kPostingCountBits), std::vector<std::uint32_t>{0xFFFFu});
        EXPECT_EQ(r.VU(5, "tail"), 300u);
        EXPECT_EQ(bytes.size() * 8 - r.BitsLeft(), bits) << lead;
        EXPECT_EQ(r.U32("end"), 0xCAFEBABEu) << lead;
    }
}

TEST(StorageCodings, StoragesReadBackThroughTheirReaders) {
    std::vector<std::u16string> texts;
    std::vector<std::uint32_t> values;
    for (std::uint32_t i = 0; i < 2500; ++i) {
        texts.push_back(Text(i));
        values.push_back(i * 3);
    }
    CLookupFileWriter w;
    // Four bytes in front keep the first storage from starting at offset 0.
    w.U32(0);
    const std::uint32_t strings = WriteStringStorage(w, texts, 1000);
    const std::uint32_t ints = WriteIntStorage(w, values, 1000);
    const std::uint32_t empty = WriteStringStorage(w, {}, 40);
    const std::uint32_t end = w.Align();
    const auto bytes = w.Finish();

    CLookupFileReader r(bytes.data(), bytes.size(), "storages");
    const SStorageCodecs& codecs = FileStorageCodecs();
    CBlockStringTable s(r, strings, 2, codecs, "key storage");
    CBlockIntTable v(r, ints, 2, codecs, "RID storage");
    CBlockStringTable e(r, empty, 2, codecs, "alias storage");
    ASSERT_EQ(s.BlockCount(), 3u);
    EXPECT_EQ(std::u16string(s.Get(2499)), u"T2499");
    // Row 2499 lies in the third block (2499 / 1000 = 2). One load in total means that opening the
    // table loaded no text block and that Get fetched just the one it needed.
    EXPECT_EQ(s.Loads(), 1u);
    for (std::uint32_t i = 0; i < 2500; ++i) {
        ASSERT_EQ(std::u16string(s.Get(i)), texts[i]) << i;
        ASSERT_EQ(v.Get(i), values[i]) << i;
    }
    EXPECT_EQ(e.GetCount(), 0u);
    // With no rows even index 0 is out of range and throws.
    EXPECT_THROW(e.Get(0), CLookupFileError);
    // Each storage ends where the next begins.
    EXPECT_EQ(StorageByteCount(r, strings, codecs, "key storage"), ints - strings);
    EXPECT_EQ(StorageByteCount(r, ints, codecs, "RID storage"), empty - ints);
    EXPECT_EQ(StorageByteCount(r, empty, codecs, "alias storage"), end - empty);
    // An empty storage is its 12-byte header and nothing more.
    EXPECT_EQ(end - empty, 12u);
    // The coded blocks are much smaller than the plain texts.
    EXPECT_LT(ints - strings, 2 * 2500 * 6 / 3);

    // Cut inside the last block: the block-position table after it is gone.
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + (ints - 16));
    CLookupFileReader rc(cut.data(), cut.size(), "cut");
    try {
        // The header survives the cut but its table offset now lies past the end, so the
        // constructor has to throw without waiting for a Get.
        CBlockStringTable bad(rc, strings, 2, codecs, "key storage");
        ADD_FAILURE() << "a cut storage opened";
    } catch (const CLookupFileError& err) {
        // The error carries the name given to the table, which tells the caller which storage is
        // damaged.
        EXPECT_EQ(err.Structure(), "key storage");
    }
}

TEST(StorageCodings, PostingValueBlocksCountInGroupsOf14) {
    const std::vector<std::vector<std::uint32_t>> rows = {{5, 7}, {}, {9}, {1, 2, 3, 4}, {100000}};
    CLookupFileWriter w;
    w.U32(0);
    CPairedListWriter list;
    list.Begin(w, IntArrayCoder(kPostingCountBits), IntArrayCoder(), IntArrayCoder(), 3, 2);
    // The row of four values cannot fit in one block of 3 or 2, so reading it back has to join
    // pieces from neighbouring blocks. The empty row adds an end but no value.
    for (const auto& row : rows) list.AddGroup(row.data(), static_cast<std::uint32_t>(row.size()));
    list.Close();
    const auto bytes = w.Finish();

    CLookupFileReader r(bytes.data(), bytes.size(), "postings");
    COidPostings postings(r, list.Start(), FileStorageCodecs());
    ASSERT_EQ(postings.RowCount(), rows.size());
    for (std::uint32_t i = 0; i < rows.size(); ++i) EXPECT_EQ(postings.Row(i), rows[i]) << i;

    // Read with the 7-bit count of the other arrays, the value blocks fail.
    SStorageCodecs seven = FileStorageCodecs();
    // A null readPostingValues makes the postings use the ordinary array reader for their value
    // blocks.
    seven.readPostingValues = nullptr;
    COidPostings wrong(r, list.Start(), seven);
    // Misread bits may be refused or may decode to other numbers, so either an exception or one
    // differing row is accepted as proof.
    bool differs = false;
    for (std::uint32_t i = 0; i < rows.size() && !differs; ++i) {
        try {
            differs = wrong.Row(i) != rows[i];
        } catch (const CLookupFileError&) {
            differs = true;
        }
    }
    EXPECT_TRUE(differs);
}

TEST(StorageCodings, TextBlocksSplitAtEveryLengthAndUnit) {
    // Units beside the two separators, in every place of four-unit steps.
    const std::u16string near = u"\u000B\u0009\u0A00\u0100\u8000\uFFFF\u0001\u0B0A\u000A\u0000";
    std::vector<std::u16string> texts;
    for (std::size_t length = 0; length <= 41; ++length) {
        std::u16string t;
        // The remainder by 8 picks from the first eight units only and so leaves out 000A and
        // 0000, the two separators, which a text may not contain. Stepping by 7 visits all eight
        // in turn: at length 3 the indexes are 3, 2, 1, giving 0100, 0A00, 0009.
        for (std::size_t k = 0; k < length; ++k) t += near[(k * 7 + length) % 8];
        texts.push_back(t);
    }
    CLookupFileWriter w;
    WriteTextBlock(w, texts);
    const auto bytes = w.Finish();
    CLookupFileReader r(bytes.data(), bytes.size(), "texts");
    STextBlock block;
    block.units.assign(3, u'x');  // a reused slot
    block.starts = {1, 2};
    // This overload fills a block the caller owns. The units and starts left in it must be
    // replaced, as leftovers would shift the texts read.
    ReadTextBlock(r, "texts", block);
    ASSERT_EQ(block.size(), texts.size());
    for (std::size_t k = 0; k < texts.size(); ++k) EXPECT_EQ(std::u16string(block[k]), texts[k]) << k;
}

TEST(StorageCodings, RefusedTextsAndDamagedTextBlocks) {
    CLookupFileWriter refused;
    // Line feed ends a text and zero ends the block, so a text holding either could not be read
    // back and is refused on writing.
    EXPECT_THROW(WriteTextBlock(refused, {u"A\nB"}), std::invalid_argument);
    // The explicit length 3 keeps the zero inside the string; without it the constructor would
    // stop after "A".
    EXPECT_THROW(WriteTextBlock(refused, {std::u16string(u"A\0B", 3)}), std::invalid_argument);
    EXPECT_THROW(WriteStringStorage(refused, {u"A"}, 0), std::invalid_argument);

    // Two texts in the block, five announced.
    CLookupFileWriter w;
    // The text count comes first, ahead of the compressed bytes. Built by hand, the block can
    // announce 5 while it holds only "AB" and "C".
    w.VU(5, 7);
    // The length 6 takes in the closing zero, and six units of two bytes are the 12 bytes
    // compressed below.
    const std::u16string block(u"AB\nC\n\0", 6);
    w.Coded([&](CBitStream& s) {
        CLzBlockCompressor compressor;
        WriteByteBlock(reinterpret_cast<const BYTE*>(block.data()), 12, compressor, s);
    });
    const auto bytes = w.Finish();
    CLookupFileReader r(bytes.data(), bytes.size(), "texts");
    try {
        ReadTextBlock(r, "key storage");
        ADD_FAILURE() << "a short text block was read";
    } catch (const CLookupFileError& err) {
        EXPECT_EQ(err.Structure(), "key storage");
    }
}

}  // namespace
