/*
 * Checks the integer keys that the factory's seven encoders make from texts, then reads one
 * encoder's stored settings back. Encoders are picked by row index, so the expected keys depend on
 * the order of the rows.
 */
#include <gtest/gtest.h>

#include "engine/codecs/keys/KeyEncoders.h"
#include "engine/codecs/object/CodecFactory.h"

using namespace kvcodec;

TEST(KeyEncoders, KeysOfTheFactorysEncoders) {
    const auto& rows = KeyEncoderFactory().Rows();
    ASSERT_EQ(rows.size(), 7u);
    auto make = [&](std::size_t i) {
        auto o = KeyEncoderFactory().Create(rows[i].id);
        // release hands the object over to the new pointer, which keeps it from being deleted
        // twice.
        return std::unique_ptr<CKeyEncoder>(static_cast<CKeyEncoder*>(o.release()));
    };
    EXPECT_EQ(make(3)->EncodeText("123"), 11);  // ((0 x 2 + 1) x 2 + 2) x 2 + 3
    // Lower case is folded: "a" counts as 65, the code of "A".
    EXPECT_EQ(make(6)->EncodeText("ab1"), 267297);  // (65 x 256 + 66) x 16 + 1
    EXPECT_EQ(make(0)->EncodeText("-42x"), -42);
    EXPECT_EQ(make(0)->EncodeText(""), 0);
    EXPECT_EQ(make(2)->EncodeText("AB"), 0x4241);
    EXPECT_EQ(make(2)->EncodeText("\x80"), -128);  // the sign fills the higher bytes
    EXPECT_EQ(make(4)->EncodeText("12"), (1 << 4) + 2);
    EXPECT_EQ(make(5)->EncodeText("Smith"), 0);
}

TEST(KeyEncoders, InfoIsReadAndBoundedByItsLength) {
    auto o = KeyEncoderFactory().Create(KeyEncoderFactory().Rows()[3].id);
    auto& e = static_cast<CKeyEncoder&>(*o);
    std::vector<BYTE> info;
    CBitWriter w(info);
    w.WriteVU7(19);
    w.WriteGuid(*e.GetId());
    w.WriteVU7(2);
    w.WriteVU15(500);
    w.WriteByte(0);
    w.WriteByte(0xEE);  // after the info
    CBitReader r(info.data(), info.size());
    // The length 19 leaves out its own byte, so 20 bytes are consumed.
    EXPECT_EQ(e.ReadBits(r), 8u * 20);
    EXPECT_EQ(e.shift, 2u);
    EXPECT_EQ(e.limit, 500u);
    // One more than the fields take is refused, even though the buffer still has bytes.
    info[0] = 20;
    CBitReader bad(info.data(), info.size());
    EXPECT_THROW(e.ReadBits(bad), WKVO::KvoException);
}
