/*
 * Round trips integer arrays, text arrays and key records through streams and checks what the
 * writers lay down. A writer fills a bit stream inside a lambda; Written hands back its bits,
 * while Reopened hands back a stream for the matching reader. Key records go to a temporary byte
 * stream instead, where the position has to be moved back before reading. Damaged or exhausted
 * input must end in an exception, which is reduced to a comparable value.
 */
#include <gtest/gtest.h>

#include <random>

#include "engine/geocode/arrays/ArrayCodecs.h"
#include "engine/geocode/blocks/ByteBlocks.h"
#include "tests/engine/codecs/packed/PackedBits.h"

using namespace geocode;
using packedtest::Bits;
using packedtest::Reopened;
using packedtest::Written;

namespace {

// Gives m_cause of a thrown CFileException, -1 for another CException and -2 when the call returns
// normally, so a missing exception cannot pass for a cause.
int FileCause(const std::function<void()>& call) {
    try {
        call();
    } catch (CException* e) {
        int cause = -1;
        if (e->IsKindOf(RUNTIME_CLASS(CFileException))) cause = static_cast<CFileException*>(e)->m_cause;
        // MFC exceptions are caught by pointer and released with Delete, so the cause has to be
        // read before this.
        e->Delete();
        return cause;
    }
    return -2;
}

std::vector<std::int32_t> RoundTrip(std::vector<std::int32_t> values, bool wide) {
    auto s = Reopened([&](CBitStream& w) { (wide ? CreateIntArrayWriter14() : CreateIntArrayWriter())->Code(values, w); });
    // The stale 99 shows whether the reader replaces the contents: an empty array must come back
    // empty, not as {99}.
    std::vector<std::int32_t> back = {99};
    (wide ? CreateIntArrayReader14() : CreateIntArrayReader())->Code(back, *s);
    return back;
}

}  // namespace

TEST(IntArrays, SmallArrayAndCountGroups) {
    EXPECT_EQ(RoundTrip({5, 0, 7}, false), (std::vector<std::int32_t>{5, 0, 7}));
    EXPECT_EQ(RoundTrip({}, false), std::vector<std::int32_t>{});
    const std::vector<bool> three = Written([](CBitStream& w) {
        std::vector<std::int32_t> v = {5, 0, 7};
        CreateIntArrayWriter()->Code(v, w);
    });
    // A count of 3 fits one group of seven bits plus its continuation bit, hence 8 bits. Just this
    // prefix is compared; the coding of the values behind it is left open.
    Bits count3;
    count3.V(3, 7);
    EXPECT_EQ(count3.Size(), 8u);
    EXPECT_TRUE(std::equal(count3.Raw().begin(), count3.Raw().end(), three.begin()));
    // 200 = 72 + 128: two groups, 72 with continuation 1, then 1 with 0.
    const std::vector<bool> many = Written([](CBitStream& w) {
        std::vector<std::int32_t> v(200, 4);
        CreateIntArrayWriter()->Code(v, w);
    });
    Bits count200;
    count200.N(72, 7).B(true).N(1, 7).B(false);
    EXPECT_TRUE(std::equal(count200.Raw().begin(), count200.Raw().end(), many.begin()));
    std::mt19937 rng(3);
    std::vector<std::int32_t> ids(5000);
    for (auto& v : ids) v = static_cast<std::int32_t>(rng() % 100000);
    EXPECT_EQ(RoundTrip(ids, true), ids);
    EXPECT_EQ(RoundTrip(ids, false), ids);
}

TEST(IntArrays, CountBeyondTheStreamIsRefused) {
    // The stream holds a count of 2^30 and no values, so the reader has to fail instead of
    // believing the count.
    auto s = coderbits::StreamOf(Bits().V(1u << 30, 7));
    std::vector<std::int32_t> out;
    EXPECT_EQ(coderbits::Failure([&] { CreateIntArrayReader()->Code(out, *s); }), "archive 5");
}

TEST(StringArrays, TextBlockOfThreeTexts) {
    const std::vector<CWideString> texts = {CWideString(u"A"), CWideString(u""), CWideString(u"BC")};
    const std::vector<char16_t> block = MakeTextBlock(texts);
    // The length 7 is given because the block contains a 0, at which a plain literal would end.
    // The empty text adds only its line feed.
    EXPECT_EQ(std::u16string(block.begin(), block.end()), std::u16string(u"A\n\nBC\n\0", 7));
    EXPECT_EQ(2 * block.size(), 14u);
    std::vector<CWideString> copy = texts;
    auto s = Reopened([&](CBitStream& w) { CreateStringArrayWriter()->Code(copy, w); });
    EXPECT_EQ(CVarUIntCoder(7).Read(*s), 3u);
    CLzBlockDecompressor d;
    std::vector<char16_t> buffer;
    ASSERT_EQ(ReadByteBlock(*s, d, buffer), 14u);
    EXPECT_EQ(std::u16string(buffer.data(), 7), std::u16string(u"A\n\nBC\n\0", 7));
}

TEST(TextValueCodec, RecordsThroughATemporaryStream) {
    CMyUnkPtr<CByteStreamI> s = CreateTempStream();
    CMyUnkPtr<CTextValueCodec> codec = CreateTextValueCodec();
    const char16_t pair[] = {u'x', 0xD83D, 0xDE00, 0};  // a surrogate pair counts two units
    const CKeyRecord records[] = {{CWideString(u""), 7}, {CWideString(pair), 0xFFFFFFF0u}, {CWideString(u"Main St"), 1}};
    for (const CKeyRecord& r : records) codec->Write(r, s);
    // A record takes 8 bytes plus 2 for each code unit, without a terminator: 8, 14 and 22 make
    // 44.
    EXPECT_EQ(s->Seek(0, CByteStreamI::kCurrent), 8u + (8 + 6) + (8 + 14));
    s->Seek(0, CByteStreamI::kBegin);
    for (const CKeyRecord& r : records) {
        CKeyRecord back;
        codec->Read(back, s);
        EXPECT_EQ(back.value, r.value);
        EXPECT_EQ(std::u16string(back.text.GetString()), std::u16string(r.text.GetString()));
    }
    // At the end, and a record cut short: end of file, nothing allocated
    // beyond the bytes there.
    CKeyRecord back;
    EXPECT_EQ(FileCause([&] { codec->Read(back, s); }), CFileException::endOfFile);
    // The second four bytes read as 0x7FFFFFFF in little-endian order, but a single code unit
    // follows.
    const BYTE damaged[] = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0};
    s->Write(damaged, sizeof damaged);
    // The cast precedes the minus because negating an unsigned size does not give a negative
    // number.
    s->Seek(-static_cast<std::int64_t>(sizeof damaged), CByteStreamI::kCurrent);
    EXPECT_EQ(FileCause([&] { codec->Read(back, s); }), CFileException::endOfFile);
}
