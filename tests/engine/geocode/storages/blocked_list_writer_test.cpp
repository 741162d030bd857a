// Storage writers and the OID posting structure: block positions, the empty
// list, groups written and read back.
#include <gtest/gtest.h>

#include "engine/geocode/storages/BlockStorages.h"
#include "tests/engine/geocode/storages/PlainCodecs.h"
#include "engine/geocode/storages/BlockedListWriter.h"

namespace {

using namespace geocode;
using geocode::testing::PlainCodecs;
using geocode::testing::PlainTexts;
using geocode::testing::PlainValues;


TEST(BlockedListWriter, BlocksOfTheBatchSizeFromPosition12) {
    CLookupFileWriter w;
    std::vector<std::size_t> batches;
    CBlockedListWriter<std::uint32_t> list;
    // This block coder notes the size of each batch before passing it on to PlainValues, which
    // shows how Add cuts the values: 2500 at 1000 per block give 1000, 1000 and a rest of 500 that
    // is complete only once Close is called.
    list.Begin(w, [&](CLookupFileWriter& out, const std::vector<std::uint32_t>& b) {
        batches.push_back(b.size());
        PlainValues(out, b);
    }, PlainValues, 1000);
    for (std::uint32_t i = 0; i < 2500; ++i) list.Add(i);
    EXPECT_TRUE(list.IsOpen());
    list.Close();
    EXPECT_FALSE(list.IsOpen());
    EXPECT_EQ(batches, (std::vector<std::size_t>{1000, 1000, 500}));
    ASSERT_EQ(list.BlockPositions().size(), 3u);
    // The list's header takes the first 12 bytes, so the first block starts right behind it.
    EXPECT_EQ(list.BlockPositions()[0], 12u);
    const auto bytes = w.Finish();
    CLookupFileReader r(bytes.data(), bytes.size(), "l");
    const SStorageCodecs codecs = PlainCodecs();
    CBlockIntTable back(r, 0, 2, codecs, "integer storage");
    ASSERT_EQ(back.GetCount(), 2500u);
    for (std::uint32_t i = 0; i < 2500; i += 7) ASSERT_EQ(back.Get(i), i);
    EXPECT_EQ(back.Get(2499), 2499u);
}

TEST(BlockedListWriter, AnEmptyListIsItsHeader) {
    CLookupFileWriter w;
    CBlockedListWriter<std::u16string> list;
    list.Begin(w, PlainTexts, PlainValues, 100);
    list.Close();
    // The header is three little-endian 32-bit numbers: the offset of the block-position table,
    // the value count and the block size. With no blocks the table would start right after the
    // header, hence 12, then 0 values and 100 per block.
    EXPECT_EQ(w.Finish(), (std::vector<std::uint8_t>{12, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0}));
}

// A writer destroyed while open does not close its list: the header keeps
// its zero table offset and count, so no reader takes the blocks written.
TEST(BlockedListWriter, AWriterDestroyedOpenLeavesTheListUnclosed) {
    CLookupFileWriter w;
    {
        CBlockedListWriter<std::uint32_t> list;
        list.Begin(w, PlainValues, PlainValues, 2);
        // At two values per block, five values fill two blocks and leave one value over when the
        // list goes out of scope.
        for (std::uint32_t i = 0; i < 5; ++i) list.Add(i);
        EXPECT_TRUE(list.IsOpen());
    }
    const auto bytes = w.Finish();
    // More than a header is there, so blocks did reach the writer even though the header does not
    // announce them.
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 12),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}));
}

TEST(BlockedListWriter, TextsReadBackThroughTheStringTable) {
    CLookupFileWriter w;
    w.U32(7);  // the list does not start at 0
    CBlockedListWriter<std::u16string> list;
    list.Begin(w, PlainTexts, PlainValues, 3);
    // Seven texts at three per block make blocks of 3, 3 and 1, with an empty text and a non-ASCII
    // one among them.
    const std::vector<std::u16string> texts = {u"ASH", u"", u"MAIN ST", u"OAK", u"\u00C9COLE", u"Z", u"Y"};
    for (const auto& t : texts) list.Add(t);
    list.Close();
    const auto bytes = w.Finish();
    CLookupFileReader r(bytes.data(), bytes.size(), "l");
    const SStorageCodecs codecs = PlainCodecs();
    // The list is opened at offset 4, just past the leading number.
    CBlockStringTable back(r, 4, 1, codecs, "string storage");
    ASSERT_EQ(back.GetCount(), texts.size());
    for (std::uint32_t i = 0; i < texts.size(); ++i) EXPECT_EQ(std::u16string(back.Get(i)), texts[i]);
}

TEST(PairedListWriter, GroupsAndTheirEnds) {
    CLookupFileWriter w;
    CPairedListWriter pairs;
    pairs.Begin(w, PlainValues, PlainValues, PlainValues, 2000, 2000);
    const std::uint32_t a[] = {5, 7}, c[] = {9};
    pairs.AddGroup(a, 2);
    // An empty group still counts as a row, so a null pointer with length 0 is valid here.
    pairs.AddGroup(nullptr, 0);
    pairs.AddGroup(c, 1);
    pairs.Close();
    const auto bytes = w.Finish();
    // The header holds the row count 3 and the offsets of two lists, the values at 12 and the row
    // ends at 24. Both 12-byte list headers therefore stand ahead of the blocks.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 12),
              (std::vector<std::uint8_t>{3, 0, 0, 0, 12, 0, 0, 0, 24, 0, 0, 0}));
    CLookupFileReader r(bytes.data(), bytes.size(), "p");
    const SStorageCodecs codecs = PlainCodecs();
    COidPostings postings(r, 0, codecs);
    ASSERT_EQ(postings.RowCount(), 3u);
    EXPECT_EQ(postings.Row(0), (std::vector<std::uint32_t>{5, 7}));
    EXPECT_EQ(postings.Row(1), (std::vector<std::uint32_t>{}));
    EXPECT_EQ(postings.Row(2), (std::vector<std::uint32_t>{9}));
    EXPECT_THROW(postings.Row(3), CLookupFileError);
    CBlockIntTable ends(r, 24, 1, codecs, "ends");
    // Ends are running totals of the values: row 0 is values 0 to 1, row 1 starts and ends at 2
    // and so is empty, and row 2 is value 2 alone.
    EXPECT_EQ(ends.Get(0), 2u);
    EXPECT_EQ(ends.Get(1), 2u);
    EXPECT_EQ(ends.Get(2), 3u);
    // Row counts that disagree fail.
    auto bad = bytes;
    // This is the low byte of the row count. It now says 4 while the ends list still holds 3, and
    // the constructor itself must throw, before a row is asked for.
    bad[0] = 4;
    CLookupFileReader rb(bad.data(), bad.size(), "p");
    EXPECT_THROW(COidPostings(rb, 0, codecs), CLookupFileError);
}

}  // namespace
