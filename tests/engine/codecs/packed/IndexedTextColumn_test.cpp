// Kind 202, the value writers' binding and the decimal value rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/codecs/packed/IndexedTextColumn.h"
#include "engine/codecs/packed/IntValueVisitor.h"
#include "engine/codecs/packed/WordColumns.h"
#include "tests/engine/codecs/packed/PackedBits.h"

using namespace packed;

namespace {

// The size is in bits, and the value points into the string's own bytes. The string must therefore
// outlive the use of the value; a temporary made in a call such as Scan(Text("a")) lasts until
// that call is done.
SBitValue Text(const std::string& t) { return {static_cast<std::uint32_t>(8 * t.size()), t.data()}; }

// Every word of a finished write stream.
std::vector<std::uint32_t> Words(CBitStream& w) {
    // Finish pads to a whole word and answers the size in bytes, so dividing by 4 loses nothing.
    const std::uint32_t bytes = w.Finish();
    w.RewindForRead();
    w.Seek(0);
    std::vector<std::uint32_t> out(bytes / 4);
    for (auto& word : out) word = w.ReadUInt32();
    return out;
}

// Runs both passes of the indexed column and returns the whole stream: the lead words, the count,
// the offsets, the padded text and a closing marker word. The lead words move the column away from
// position 0, which shows whether its offsets count from the column or from the stream.
std::vector<std::uint32_t> IndexedWords(const STextParams& p, const std::vector<std::string>& texts,
                                        std::uint32_t leadWords = 0) {
    CBitStream w(0);
    w.OpenMemory(4096, 4);  // a small buffer: the column's seeks cross written words
    for (std::uint32_t i = 0; i < leadWords; ++i) w.WriteUInt32(0xEEEEEEEEu);
    CPackedIndexedTextColumn c;
    c.Attach(p, &w);
    c.BeginScan();
    for (const auto& t : texts) c.Scan(Text(t));
    EXPECT_EQ(c.EndScan(), 1);
    c.BeginWrite();
    for (const auto& t : texts) c.Write(Text(t));
    EXPECT_EQ(c.EndWrite(), 1);
    w.WriteUInt32(0xCAFEF00Du);  // the stream goes on after the column
    return Words(w);
}

// The same records through a plain kind-2 column, padded to a word after
// the head and after each record.
std::vector<std::uint32_t> PaddedTextWords(const STextParams& p, const std::vector<std::string>& texts,
                                           std::vector<std::uint32_t>* ends) {
    CBitStream w(0);
    w.OpenMemory(4096, 4);
    CPackedTextColumn c;
    c.Attach(p, &w);
    c.BeginScan();
    for (const auto& t : texts) c.Scan(Text(t));
    EXPECT_EQ(c.EndScan(), 1);
    c.BeginWrite();
    // Finish pads to a word and gives the bytes so far. The first entry is thus the end of the
    // head, and entry i + 1 is the end of record i. The vector is appended to, so it must arrive
    // empty.
    ends->push_back(w.Finish());
    for (const auto& t : texts) {
        c.Write(Text(t));
        ends->push_back(w.Finish());
    }
    EXPECT_EQ(c.EndWrite(), 1);
    return Words(w);
}

}  // namespace

TEST(PackedIndexedTextColumn, OffsetTableThenWordPaddedTextColumn) {
    STextParams p;
    p.maxBytes = 8;
    for (const auto& texts : std::vector<std::vector<std::string>>{
             {"ab", ""}, {}, {"x"}, {"hello", "world", "hello", "", "a"}}) {
        for (std::uint32_t lead : {0u, 3u}) {
            const std::vector<std::uint32_t> words = IndexedWords(p, texts, lead);
            std::vector<std::uint32_t> ends;
            const std::vector<std::uint32_t> inner = PaddedTextWords(p, texts, &ends);
            // The table is one count word and n + 1 offsets. An empty column still has two words:
            // the count 0 and one offset.
            const std::size_t n = texts.size(), table = n + 2;
            ASSERT_EQ(words.size(), lead + table + inner.size() + 1);
            EXPECT_EQ(words[lead], n);
            // Offsets are bytes from the count word, so the lead does not enter. For two records
            // the table takes 16 bytes, and offset 0 is 16 plus the padded head.
            for (std::size_t i = 0; i <= n; ++i) EXPECT_EQ(words[lead + 1 + i], 4 * table + ends[i]) << i;
            EXPECT_EQ(std::vector<std::uint32_t>(words.begin() + lead + table, words.end() - 1), inner);
            EXPECT_EQ(words.back(), 0xCAFEF00Du);
            // Filling in the table means seeking back in the stream; words before the column must
            // survive that.
            for (std::uint32_t i = 0; i < lead; ++i) EXPECT_EQ(words[i], 0xEEEEEEEEu);
        }
    }
}

TEST(PackedIndexedTextColumn, TwoRecordsGiveHeadSizeAndTotalSize) {
    STextParams p;
    p.maxBytes = 4;
    const std::vector<std::uint32_t> words = IndexedWords(p, {"ab", ""});
    std::vector<std::uint32_t> ends;
    PaddedTextWords(p, {"ab", ""}, &ends);
    // Count word, three offset words, the inner head padded.
    EXPECT_EQ(words[1], 16 + ends[0]);
    // The last offset is also the column's total size in bytes, count word included.
    EXPECT_EQ(words[3], 4 * (words.size() - 1));  // all but the trailing word
}

TEST(PackedIndexedTextColumn, OffWordBoundaryAndRecordCountsRefused) {
    STextParams p;
    p.maxBytes = 4;
    CBitStream w(0);
    w.OpenMemory(4096, 16);
    CPackedIndexedTextColumn c;
    c.Attach(p, &w);
    c.BeginScan();
    c.Scan(Text("a"));
    ASSERT_EQ(c.EndScan(), 1);
    // A single bit takes the stream off its word boundary, where offsets in whole bytes could not
    // describe the records.
    w.WriteBit(1);
    EXPECT_EQ(coderbits::Failure([&] { c.BeginWrite(); }), "not supported");
    // Padding restores the boundary, and BeginWrite then works with the scan made earlier.
    w.Finish();
    c.BeginWrite();
    c.Write(Text("a"));
    // More records than the scan pass counted.
    EXPECT_EQ(coderbits::Failure([&] { c.Write(Text("a")); }), "archive 5");
    w.WriteBit(1);
    // The extra record alone would give "archive 5", so this answer shows that the boundary is
    // checked before the count.
    EXPECT_EQ(coderbits::Failure([&] { c.Write(Text("a")); }), "not supported");
    EXPECT_EQ(c.EndWrite(), 0);  // off the boundary: answered, not thrown

    // Fewer records than scanned: the end is not offset[count].
    CBitStream v(0);
    v.OpenMemory(4096, 16);
    CPackedIndexedTextColumn d;
    d.Attach(p, &v);
    d.BeginScan();
    d.Scan(Text("a"));
    d.Scan(Text("b"));
    ASSERT_EQ(d.EndScan(), 1);
    d.BeginWrite();
    d.Write(Text("a"));
    // Two records were scanned and one written, so the final position falls short of the last
    // offset.
    EXPECT_EQ(d.EndWrite(), 0);
}

TEST(PackedIndexedTextColumn, FactoryTakesOnlyTheInnerTextParameters) {
    auto templ = packedtest::Reopened([&](CBitStream& w) {
        w.WriteUInt32(3);
        // Three records mean four offsets. Their values are deliberately impossible, since the
        // factory has to step over them to the text parameters without using them.
        for (std::uint32_t i = 0; i < 4; ++i) w.WriteUInt32(0xFFFFFFFFu - i);
        STextParams t;
        t.repeat = true;
        t.maxBytes = 9;
        t.Write(w);
    });
    auto column = CreatePackedColumn(202, *templ, nullptr);
    const auto* indexed = dynamic_cast<const CPackedIndexedTextColumn*>(column.get());
    ASSERT_NE(indexed, nullptr);
    EXPECT_TRUE(indexed->Params().repeat);
    EXPECT_FALSE(indexed->Params().dense);
    EXPECT_EQ(indexed->Params().maxBytes, 9u);

    // A record count whose offsets run past the template.
    auto damaged = packedtest::Reopened([&](CBitStream& w) {
        // 1000 records would need 1001 offset words, or 4004 bytes, and one word follows.
        w.WriteUInt32(1000);
        w.WriteUInt32(0);
    });
    EXPECT_EQ(coderbits::Failure([&] { CreatePackedColumn(202, *damaged, nullptr); }), "archive 5");
}

TEST(ValueWriterBinding, CopiesRepeatSizesAndCoder) {
    CSymbolCoder coder;
    SValueWriter w;
    w.threshold = 77;  // a binding starts from nothing
    SDictParams d;
    d.repeat = true;
    d.maxBytes = 12;
    BindWriter(w, d, &coder);
    EXPECT_TRUE(w.repeat);
    EXPECT_EQ(w.maxBytes, 12u);
    EXPECT_EQ(w.threshold, 0u);
    EXPECT_EQ(w.coder, &coder);

    STextParams t;
    t.dense = true;
    t.maxBytes = 5;
    BindWriterEx(w, t, &coder);
    // The writer still carried repeat = true from the dictionary binding; binding again must clear
    // what the new parameters leave unset.
    EXPECT_FALSE(w.repeat);
    EXPECT_TRUE(w.dense);
    EXPECT_EQ(w.maxBytes, 5u);

    SWordParams words;
    words.maxBytes = 30;
    words.threshold = 6;
    words.split = true;
    BindWriterEx(w, words, nullptr);
    EXPECT_FALSE(w.dense);
    EXPECT_TRUE(w.split);
    EXPECT_EQ(w.maxBytes, 30u);
    EXPECT_EQ(w.threshold, 6u);
    // A null coder is taken over as well and replaces the earlier pointer.
    EXPECT_EQ(w.coder, nullptr);
}

TEST(IntValueVisitor, DecimalsTruncateTowardZero) {
    struct Case {
        bool isNull;
        std::int64_t digits;
        std::uint32_t decimals;
        std::int64_t want;
    } const cases[] = {
        {false, 12345, 2, 123},   {false, -12345, 2, -123}, {false, 999, 3, 0},
        {false, -999, 3, 0},      {false, 42, 0, 42},       {false, INT64_MIN, 0, INT64_MIN},
        {false, 1000000, 6, 1},   {true, 12345, 2, 0},      {false, INT64_MAX, 18, 9},
    };
    for (const Case& c : cases) {
        // Both start with values that the call has to change, so a skipped assignment would be
        // seen. A null input still stores 0 and sets the flag.
        std::int64_t slot = -1;
        bool set = false;
        EXPECT_EQ(ExtractDecimal(c.isNull, c.digits, c.decimals, &slot, &set), c.isNull);
        EXPECT_TRUE(set);
        // -999 with three decimals gives 0, where rounding down would give -1. INT64_MIN with no
        // decimals has to pass unchanged, which rules out negating it first, as its magnitude does
        // not fit.
        EXPECT_EQ(slot, c.want) << c.digits << " / 10^" << c.decimals;
    }

    CIntValueVisitor visitor;
    std::int64_t out = 0;
    // No value has been visited yet, so there is no result to give.
    EXPECT_FALSE(visitor.GetResult(out));
    CFixedFieldValue value;
    ASSERT_TRUE(value.Set(-1005, 3));
    ASSERT_TRUE(value.Accept(visitor));
    ASSERT_TRUE(visitor.GetResult(out));
    // -1005 with three decimals is -1.005, cut to -1.
    EXPECT_EQ(out, -1);
    EXPECT_FALSE(visitor.WasNull());
    value.SetNull();
    ASSERT_TRUE(value.Accept(visitor));
    // A null counts as a result: the answer is 0, and WasNull tells it from a real 0.
    ASSERT_TRUE(visitor.GetResult(out));
    EXPECT_EQ(out, 0);
    EXPECT_TRUE(visitor.WasNull());
}
