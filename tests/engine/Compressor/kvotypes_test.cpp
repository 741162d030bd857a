/*
 * Checks the bit stream that the compressors write to: the order of bits, the variable-length
 * numbers, the alignment, the sums and the limit of the buffer. A stream is created with or
 * without room for a four-byte head, gets its buffer from Reserve, takes writes and is closed by
 * Finish before its length is read. Bits fill each byte from the lowest one up, and the expected
 * strings list them in that order, so 3 in three bits reads 110.
 */
#include <gtest/gtest.h>

#include "engine/Compressor/kvotypes.h"
#include "tests/engine/Compressor/CodingTestUtil.h"

namespace {

using namespace codingtest;

struct StreamCase {
    const char* name;
    bool header;
    void (*write)(CdfBitStream*);
    const char* bits;  // expected coded bits after the header, in stream order
    int length;        // GetLength after Finish
};

// Var5 puts five data bits and a continuation bit in each group: 32 is 00000 1, then 10000 0,
// twelve bits that finish in two bytes. Var7 does the same with seven: 300 = 44 + 2 x 128 is
// 0011010 1, then 0100000 0.
const StreamCase kStreamCases[] = {
    {"word at position 0", false, [](CdfBitStream* s) { s->WriteBits(0x80000001u, 32); s->WriteBit(1); },
     "10000000 00000000 00000000 00000001 10000000", 5},
    {"high bits of v ignored", false, [](CdfBitStream* s) { s->WriteBits(0xFFFFFFFFu, 3); s->WriteBit(0); s->WriteBit(1); },
     "11101000", 1},
    {"var5 31 is one group", false, [](CdfBitStream* s) { s->WriteVar5(31); }, "11111000", 1},
    {"var5 32 is two groups", false, [](CdfBitStream* s) { s->WriteVar5(32); }, "00000110 00000000", 2},
    {"nine bits finish in two bytes", false, [](CdfBitStream* s) { s->WriteBits(0x1FF, 9); }, "11111111 10000000", 2},
    {"header adds four bytes", true, [](CdfBitStream* s) { s->WriteBits(0x1FF, 9); }, "11111111 10000000", 6},
    {"ones across words", false, [](CdfBitStream* s) { s->WriteBits(0, 30); s->WriteOnes(36); s->WriteBit(0); s->WriteBit(1); },
     "00000000 00000000 00000000 00000011 11111111 11111111 11111111 11111111 11010000", 9},
    {"reversed bytes", false, [](CdfBitStream* s) { const std::uint8_t b[4] = {1, 2, 3, 0x80}; s->WriteReversedBytes(b); },
     "00000001 11000000 01000000 10000000", 4},
    {"bytes: words then the rest", false, [](CdfBitStream* s) { s->WriteBit(1); const std::uint8_t b[5] = {1, 2, 3, 4, 5}; s->WriteBytes(b, 5); },
     "11000000 00100000 01100000 00010000 01010000 0", 6},
    {"align then 64-bit value", false, [](CdfBitStream* s) { s->WriteBit(1); s->AlignByte(); s->WriteBits64(0x8000000000000001ull, 64); },
     "10000000 10000000 00000000 00000000 00000000 00000000 00000000 00000000 00000001", 9},
    {"var7", false, [](CdfBitStream* s) { s->WriteVar7(300); }, "00110101 01000000", 2},
};

TEST(CdfBufStream, WritesBitsInStreamOrder) {
    for (const StreamCase& c : kStreamCases) {
        SCOPED_TRACE(c.name);
        Ref<CdfBufStream> s(CdfBufStream::Create(c.header));
        s->Reserve(64);
        c.write(s.get());
        s->Finish();
        ASSERT_EQ(s->GetLength(), c.length);
        const int off = c.header ? 4 : 0;
        const std::vector<std::uint8_t> want = PackBits(c.bits);
        ASSERT_LE(want.size() + off, static_cast<std::size_t>(s->GetLength()));
        EXPECT_EQ(BitString(s->GetData() + off, static_cast<int>(want.size()) * 8), BitString(want.data(), static_cast<int>(want.size()) * 8));
    }
}

TEST(CdfBufStream, SumsAndHeader) {
    Ref<CdfBufStream> plain(CdfBufStream::Create(false));
    plain->Reserve(16);
    plain->WriteBits(5, 3);
    // Without a head the result is 0, but the call still aligns: three bits become one whole byte.
    EXPECT_EQ(plain->AlignAndSum(), 0);
    EXPECT_EQ(plain->GetBytePosition(), 1);
    plain->WriteHeader(0x1234, 0x5678);  // no header reserve: data untouched
    EXPECT_EQ(plain->GetData()[0], 5);

    Ref<CdfBufStream> s(CdfBufStream::Create(true));
    s->Reserve(16);
    EXPECT_EQ(s->GetBytePosition(), 4);
    s->WriteBits(0x0201, 16);
    // The 16 bits of 0x0201 land as bytes 1 and 2, so the first sum is 3. The next call sums just
    // the bytes written since, so the second is 0xFF alone. WriteHeader then puts both into the
    // four reserved bytes, low byte first.
    const std::uint16_t first = s->AlignAndSum();
    s->WriteBits(0xFF, 8);
    const std::uint16_t second = s->AlignAndSum();
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 0xFF);
    s->WriteHeader(first, second);
    s->Finish();
    ASSERT_EQ(s->GetLength(), 7);
    const std::uint8_t want[7] = {3, 0, 0xFF, 0, 1, 2, 0xFF};
    EXPECT_EQ(0, std::memcmp(s->GetData(), want, 7));
}

TEST(CdfBufStream, ZeroBytesFilledLater) {
    Ref<CdfBufStream> s(CdfBufStream::Create(false));
    s->Reserve(32);
    s->WriteBits(0x7, 3);
    s->WriteZeroBytes(4);
    // The three bits are padded to one byte before the four zero bytes, hence 5. WriteAt later
    // fills bytes 1 to 4 and leaves what follows them alone.
    EXPECT_EQ(s->GetBytePosition(), 5);
    s->WriteBits(0xAB, 8);
    const std::uint8_t table[4] = {9, 8, 7, 6};
    s->WriteAt(1, table, 4);
    s->Finish();
    const std::uint8_t want[6] = {7, 9, 8, 7, 6, 0xAB};
    ASSERT_EQ(s->GetLength(), 6);
    EXPECT_EQ(0, std::memcmp(s->GetData(), want, 6));
}

TEST(CdfBufStream, OverflowRaises) {
    Ref<CdfBufStream> s(CdfBufStream::Create(false));
    s->Reserve(8);
    // The loop runs far beyond the eight reserved bytes, so the test does not depend on where
    // exactly the stream gives up.
    EXPECT_EQ(MessageOf([&] { for (int i = 0; i < 1000; ++i) s->WriteWord(1); }), "compressor buffer overflow");
    Ref<CdfBufStream> t(CdfBufStream::Create(false));
    t->Reserve(8);
    EXPECT_EQ(MessageOf([&] { t->WriteOnes(1u << 20); }), "compressor buffer overflow");
    EXPECT_EQ(MessageOf([&] { t->WriteZeroBytes(1u << 20); }), "compressor buffer overflow");
}

}  // namespace
