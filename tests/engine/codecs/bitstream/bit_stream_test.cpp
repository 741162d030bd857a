/*
 * Checks that CBitWriter and CBitReader agree on one layout, in which fields of any width fill
 * little-endian 32-bit words from the lowest bit up. Tests write into a fixed buffer or a growing
 * vector, compare raw bytes where the layout matters, and read the fields back in the order they
 * were written, because the stream holds no markers between them. A word source feeds the reader
 * in pieces to show when it asks for more. Running past the end, in either direction, must throw
 * KvoException.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/codecs/bitstream/BitReader.h"
#include "engine/codecs/bitstream/BitWriter.h"
#include "engine/codecs/object/CodecException.h"

using namespace kvcodec;

namespace {

std::vector<BYTE> Bytes(std::initializer_list<int> b) {
    std::vector<BYTE> v;
    for (int x : b) v.push_back(static_cast<BYTE>(x));
    return v;
}

// Delivers fixed pieces one by one.
class Pieces : public CWordSource {
public:
    explicit Pieces(std::vector<std::vector<BYTE>> p) : m_pieces(std::move(p)) {}
    // False means that the pieces are used up; m_cur then stays on the last one. m_cur also starts
    // at 0, so Words and ByteCount need at least one piece to exist.
    bool Refill() override {
        if (m_next >= m_pieces.size()) return false;
        m_cur = m_next++;
        // Counts successful calls only, which lets a test see exactly when the reader moves on.
        ++refills;
        return true;
    }
    const BYTE* Words() const override { return m_pieces[m_cur].data(); }
    std::size_t ByteCount() const override { return m_pieces[m_cur].size(); }
    int refills = 0;

private:
    std::vector<std::vector<BYTE>> m_pieces;
    std::size_t m_next = 0, m_cur = 0;
};

}  // namespace

TEST(BitStream, TwentyAndTwentyBitsCrossAWord) {
    BYTE buf[8] = {};
    CBitWriter w(buf, sizeof buf);
    w.WriteBits(20, 0xABCDE);
    w.WriteBits(20, 0x12345);
    EXPECT_EQ(w.Position(), 40u);
    // Word 0: bits 0-19 the first value, bits 20-31 the second's low 12
    // bits; word 1: the second's high 8 bits.
    const std::uint32_t w0 = buf[0] | buf[1] << 8 | buf[2] << 16 | static_cast<std::uint32_t>(buf[3]) << 24;
    EXPECT_EQ(w0, 0xABCDEu | (0x345u << 20));
    EXPECT_EQ(buf[4], 0x12);
    // The reader is given five of the eight bytes, so the 40 written bits are all it has and the
    // 41st must throw.
    CBitReader r(buf, 5);
    EXPECT_EQ(r.ReadBits(20), 0xABCDEu);
    EXPECT_EQ(r.ReadBits(20), 0x12345u);
    EXPECT_EQ(r.Position(), 40u);
    EXPECT_THROW(r.ReadBits(1), WKVO::KvoException);
}

// A group holds k value bits, lowest group first, below a flag bit that is set when another group
// follows. 300 at width 7 is 2 * 128 + 44, so the bytes are 44 | 0x80 = 0xAC and 0x02. 0x12345 at
// width 15 gives 0x2345 | 0x8000 = 0xA345, then 2.
TEST(BitStream, GroupCodeGoldens) {
    struct Case {
        std::uint64_t value;
        unsigned k;
        std::vector<BYTE> bytes;
    } cases[] = {
        {0, 15, Bytes({0x00, 0x00})},
        {0x8000, 15, Bytes({0x00, 0x80, 0x01, 0x00})},
        {0x12345, 15, Bytes({0x45, 0xA3, 0x02, 0x00})},
        {0, 7, Bytes({0x00})},
        {127, 7, Bytes({0x7F})},
        {128, 7, Bytes({0x80, 0x01})},
        {300, 7, Bytes({0xAC, 0x02})},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> out;
        CBitWriter w(out);
        w.WriteGroupCode(c.value, c.k);
        EXPECT_EQ(out, c.bytes) << c.value << " width " << c.k;
        EXPECT_EQ(CBitWriter::GroupCodeBits(c.value, c.k), 8 * c.bytes.size());
        CBitReader r(out.data(), out.size());
        EXPECT_EQ(r.ReadGroupCode(c.k), c.value);
        EXPECT_EQ(r.Position(), 8 * c.bytes.size());
    }
    // Width 5: six bits a group.
    EXPECT_EQ(CBitWriter::GroupCodeBits(31, 5), 6u);
    EXPECT_EQ(CBitWriter::GroupCodeBits(32, 5), 12u);
}

TEST(BitStream, WriterStartsAtBit37) {
    // The 0xEE filler would show a writer that clears or rewrites the word before its start
    // position.
    BYTE buf[12] = {0xEE, 0xEE, 0xEE, 0xEE};
    CBitWriter w(buf, sizeof buf, 37);
    w.WriteBit(true);
    EXPECT_EQ(w.Position(), 38u);
    EXPECT_EQ(buf[4], 0x20);  // bit 5 of word 1
    EXPECT_EQ(buf[5], 0);
    EXPECT_EQ(buf[0], 0xEE);  // word 0 untouched
}

TEST(BitStream, ThirtyTwoBitsAtBitZeroTakeTheWholeWordOnly) {
    const std::vector<BYTE> b = Bytes({0x78, 0x56, 0x34, 0x12});
    CBitReader r(b.data(), b.size());
    EXPECT_EQ(r.ReadWord(), 0x12345678u);  // never reads the word after the end
    EXPECT_EQ(r.Position(), 32u);
    EXPECT_THROW(r.ReadBits(1), WKVO::KvoException);

    // Unaligned 32-bit reads and a partial last word.
    const std::vector<BYTE> c = Bytes({0xFF, 0x00, 0xFF, 0x00, 0x0F});
    CBitReader r2(c.data(), c.size());
    EXPECT_EQ(r2.ReadBits(4), 0xFu);
    // Word 0 is 0x00FF00FF. Its upper 28 bits give 0x00FF00F, and the low four bits of the last
    // byte, 0xF, become the top digit.
    EXPECT_EQ(r2.ReadWord(), 0xF00FF00Fu);
    EXPECT_EQ(r2.ReadBits(4), 0u);
    EXPECT_THROW(r2.ReadBits(1), WKVO::KvoException);
}

TEST(BitStream, WordSourceRefillsAtAWordBoundary) {
    Pieces src({Bytes({1, 0, 0, 0}), Bytes({2, 0, 0, 0, 3, 0, 0, 0})});
    CBitReader r(&src);
    EXPECT_EQ(src.refills, 1);
    EXPECT_EQ(r.ReadWord(), 1u);
    EXPECT_EQ(src.refills, 1);  // refilled only when the next word is used
    EXPECT_EQ(r.ReadBits(16), 2u);
    EXPECT_EQ(src.refills, 2);
    // 16 bits of the word 2 are left, all zero, and become the low half; the low 16 bits of the
    // word 3 become the high half, hence 3 << 16.
    EXPECT_EQ(r.ReadBits(32), 0x00030000u);  // crosses a word inside the piece
    EXPECT_EQ(r.Position(), 80u);
    EXPECT_EQ(r.ReadBits(16), 0u);
    EXPECT_THROW(r.ReadBits(1), WKVO::KvoException);
}

TEST(BitStream, BytesAndGuidsAlignedAndNot) {
    const GUID g = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    for (unsigned lead : {0u, 3u, 32u}) {
        std::vector<BYTE> out;
        CBitWriter w(out);
        // For leads 0 and 32 the width is 0, and the value 5 must then leave no trace in the
        // stream.
        w.WriteBits(lead % 32 ? lead : 0, 5);
        if (lead == 32) w.WriteWord(7);
        w.WriteGuid(g);
        w.WriteBytes(reinterpret_cast<const BYTE*>("abcdefg"), 7);
        CBitReader r(out.data(), out.size());
        if (lead == 3) {
            EXPECT_EQ(r.ReadBits(3), 5u);
        }
        if (lead == 32) {
            EXPECT_EQ(r.ReadWord(), 7u);
        }
        const GUID back = r.ReadGuid();
        EXPECT_EQ(std::memcmp(&back, &g, sizeof g), 0);
        BYTE text[7];
        r.ReadBytes(text, 7);
        EXPECT_EQ(std::memcmp(text, "abcdefg", 7), 0);
    }
}

TEST(BitStream, FixedBufferRefusesOverflowAndLongCodes) {
    BYTE buf[4] = {};
    CBitWriter w(buf, sizeof buf);
    // This leaves two free bits of 32, so the three-bit write below cannot fit.
    w.WriteBits(30, 1);
    EXPECT_THROW(w.WriteBits(3, 1), WKVO::KvoException);
    // Eleven 7-bit groups with continuation bits exceed 64 bits.
    std::vector<BYTE> code(10, 0xFF);
    code.push_back(0x01);
    CBitReader r(code.data(), code.size());
    EXPECT_THROW(r.ReadVU7(), WKVO::KvoException);
}
