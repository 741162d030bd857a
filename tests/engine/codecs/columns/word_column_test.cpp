/*
 * Encodes texts with CWordColumn and checks the outcome in the dictionary, in the bit layout and
 * in the texts the block decoder gives back. Values turns strings into pointer-and-length records,
 * Encode takes them through Check, Prepare, GetBitSize and WriteBits in that order, and
 * DecodeWords turns the bytes back into strings for comparison. The last two tests stop at Check
 * and pin down what it refuses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Decompressor/ValueDecoders.h"
#include "engine/codecs/columns/WordColumn.h"
#include "tests/engine/Compressor/CodingTestUtil.h"

using namespace kvcodec;

namespace {

// The records point into the strings of texts and copy nothing, so that vector has to outlive
// them. The length travels with the pointer, which lets a text hold zero bytes.
std::vector<SWordValue> Values(const std::vector<std::string>& texts) {
    std::vector<SWordValue> v;
    for (const std::string& t : texts) v.push_back({reinterpret_cast<const BYTE*>(t.data()), static_cast<std::int32_t>(t.size())});
    return v;
}

std::vector<BYTE> Encode(CWordColumn& c, const std::vector<SWordValue>& v) {
    EXPECT_TRUE(c.Check(v.data(), v.size())) << c.Message();
    c.Prepare(v.data(), v.size());
    // The buffer is sized from GetBitSize before writing, so the size has to agree with what
    // WriteBits puts out.
    std::vector<BYTE> buf(static_cast<std::size_t>(c.GetBitSize() / 8), 0);
    CBitWriter w(buf.data(), buf.size());
    c.WriteBits(w);
    return buf;
}

std::vector<std::string> DecodeWords(const std::vector<BYTE>& bytes, int rows, std::size_t charSize) {
    kvodb_utils::CDecodedBlock out;
    codingtest::Decode(kvodb_utils::CdfKind::Word, false, bytes, rows, out);
    std::vector<std::string> texts;
    const auto* rec = reinterpret_cast<const kvodb_utils::CDecodedBytesRecord*>(out.values.GetData());
    for (int i = 0; i < rows; ++i) {
        // A non-empty record counts one closing character of charSize bytes, which is cut off
        // here. Length 0 is kept apart because subtracting from it would wrap to a huge size_t.
        const std::size_t len = rec[i].length ? static_cast<std::size_t>(rec[i].length) - charSize : 0;
        texts.emplace_back(reinterpret_cast<const char*>(rec[i].data), len);
    }
    return texts;
}

}  // namespace

TEST(WordColumn, DictionaryOrderAndEntries) {
    const std::vector<std::string> bab = {"b", "a", "b"};
    CWordColumn c(kCodecVersion);
    const auto v = Values(bab);
    c.Prepare(v.data(), v.size());
    // Each entry pairs a text with its number of occurrences; "b" comes first in the input but
    // second here.
    EXPECT_EQ(c.Dictionary(), (std::vector<std::pair<std::string, std::uint32_t>>{{"a", 1}, {"b", 2}}));

    const std::vector<std::string> abc = {"ab", "c", "def"};
    CWordColumn d(kCodecVersion);
    const std::vector<BYTE> bytes = Encode(d, Values(abc));
    // With equal counts the shorter text goes first, so "c" precedes "ab" although it follows it
    // in the input.
    EXPECT_EQ(d.Dictionary()[0].first, "c");
    EXPECT_EQ(d.Dictionary()[1].first, "ab");
    EXPECT_EQ(d.Dictionary()[2].first, "def");
    // Header 0 | v5(1) | v5(3) | 0; table; entries 3, CharSize 1, total 6;
    // then 0 v5(1) "c", 0 v5(1) "ab", 0 v5(1) "def".
    CBitReader r(bytes.data(), bytes.size());
    EXPECT_EQ(r.ReadBits(1), 0u);
    EXPECT_EQ(r.ReadGroupCode(5), 1u);
    EXPECT_EQ(r.ReadGroupCode(5), 3u);
    EXPECT_EQ(r.ReadBits(1), 0u);
    // Reading the table with a coder of its own moves r to the first bit after it, where the
    // entries begin.
    CHuffmanCoder table(kCodecVersion);
    table.ReadBits(r);
    EXPECT_EQ(r.ReadGroupCode(5), 3u);
    EXPECT_EQ(r.ReadGroupCode(5), 1u);
    EXPECT_EQ(r.ReadGroupCode(5), 6u);
    for (const char* e : {"c", "ab", "def"}) {
        EXPECT_EQ(r.ReadBits(1), 0u);
        EXPECT_EQ(r.ReadGroupCode(5), 1u);
        std::string s(std::char_traits<char>::length(e), '\0');
        r.ReadBytes(reinterpret_cast<BYTE*>(s.data()), s.size());
        EXPECT_EQ(s, e);
    }
    EXPECT_EQ(DecodeWords(bytes, 3, 1), abc);
}

TEST(WordColumn, TableReaderDecodesTexts) {
    // The literal is split after \xa9 because b, e and c are hex digits and would be taken into
    // the escape.
    std::vector<std::string> texts = {"Ontario", "Qu\xc3\xa9" "bec", "", "Ontario", "*", "Nunavut", ""};
    for (int i = 0; i < 500; ++i) texts.push_back("road " + std::to_string(i % 37));
    CWordColumn c(kCodecVersion);
    EXPECT_EQ(DecodeWords(Encode(c, Values(texts)), static_cast<int>(texts.size()), 1), texts);

    // Two bytes a character.
    const std::vector<std::string> wide = {std::string("a\0b\0", 4), std::string("", 0), std::string("\xe9\0", 2)};
    CWordColumn w(kCodecVersion);
    // Set before Encode, since Check measures lengths against it. The 4-byte text is then two
    // characters, and DecodeWords gets 2 to drop a two-byte terminator.
    w.Params().charSize = 2;
    EXPECT_EQ(DecodeWords(Encode(w, Values(wide)), 3, 2), wide);
}

TEST(WordColumn, CheckRefusesPartCharactersAndTooManyTexts) {
    CWordColumn c(kCodecVersion);
    c.Params().charSize = 2;
    const std::vector<std::string> odd = {std::string("ab", 2), std::string("abc", 3)};
    const auto v = Values(odd);
    // "abc" has 3 bytes, not a multiple of 2, and the message gives its zero-based position, 1.
    EXPECT_FALSE(c.Check(v.data(), v.size()));
    EXPECT_EQ(c.Message(), "Incorrect value of ByteLen() for string. Object id = 1.");
    c.Params().hasNullValue = 1;
    c.Params().nullValue = "abc";
    EXPECT_TRUE(c.Check(v.data(), v.size()));

    std::vector<std::string> many;
    // The <= makes one distinct text more than kMaxEntries.
    for (std::size_t i = 0; i <= CWordColumn::kMaxEntries; ++i) many.push_back(std::to_string(i));
    CWordColumn m(kCodecVersion);
    const auto mv = Values(many);
    EXPECT_FALSE(m.Check(mv.data(), mv.size()));
    EXPECT_EQ(m.Message(), "More than 32767 distinct texts in a block.");
}

// A text equal to the null value passes the check whether or not
// HasNullValue is set: CharSize 2, a 3-byte text.
TEST(WordColumn, CheckPassesTheNullValueWithoutItsFlag) {
    const std::vector<std::string> texts = {std::string("ab", 2), std::string("abc", 3)};
    const auto v = Values(texts);
    struct Case {
        std::uint8_t hasNullValue;
        std::string nullValue;
        bool passes;
    } cases[] = {{0, "abc", true}, {1, "abc", true}, {0, "abd", false}, {0, std::string(1, '\1'), false}};
    // "abd" has the length of "abc" but another last byte, so the exemption goes by content.
    for (const Case& k : cases) {
        CWordColumn c(kCodecVersion);
        c.Params().charSize = 2;
        c.Params().hasNullValue = k.hasNullValue;
        c.Params().nullValue = k.nullValue;
        // The cast prints the flag as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(c.Check(v.data(), v.size()), k.passes) << int(k.hasNullValue) << " " << k.nullValue;
    }
}
