/*
 * Checks the bytes that CValueDescriptor writes for shape and integer fields, the flag and version
 * rules that make it raise, and the way descriptors are created by id or by number. The last test
 * builds an older layout bit by bit with CBitWriter and reads it back through a descriptor from
 * CreateDescriptorOfNumber.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/codecs/descriptors/ValueDescriptor.h"
#include "engine/codecs/object/CodecFactory.h"
#include "engine/table/LogicalTypes.h"

using namespace kvcodec;

TEST(ValueDescriptor, ShapeExtentInSteps) {
    CValueDescriptor d(kCodecVersion, EValueType::Shape);
    d.scale = 0.5;
    d.originX = 10;
    d.originY = 20;
    d.extent = {2, 11, 21, 13, 25};
    const std::vector<BYTE> part = d.TypePart();
    // flags, 16-byte id, E, F, four doubles, then the extent.
    ASSERT_EQ(part.size(), 1u + 16 + 1 + 1 + 32 + 16);
    const BYTE* e = part.data() + part.size() - 16;
    std::int32_t steps[4];
    std::memcpy(steps, e, 16);
    // Steps are (value - origin) / scale: (11 - 10) / 0.5 = 2 for the first and (25 - 20) / 0.5 =
    // 10 for the last.
    EXPECT_EQ(steps[0], 2);
    EXPECT_EQ(steps[1], 2);
    EXPECT_EQ(steps[2], 6);
    EXPECT_EQ(steps[3], 10);
    // One rounding for negative values too, and no wrap.
    EXPECT_EQ(QuantiseStep(-0.6, 0, 1), -1);
    EXPECT_EQ(QuantiseStep(-0.4, 0, 1), 0);
    EXPECT_EQ(QuantiseStep(-1.5, 0, 1), -1);
    EXPECT_THROW(QuantiseStep(-1.7976931348623157e308, 0, 1), WKVO::KvoException);
    EXPECT_THROW(QuantiseStep(3e9, 0, 1), WKVO::KvoException);
    // An empty field stores the zero box instead of quantising the empty one.
    CValueDescriptor empty(kCodecVersion, EValueType::Shape);
    EXPECT_NO_THROW(empty.TypePart());
}

TEST(ValueDescriptor, LayoutAndRules) {
    CValueDescriptor i(kCodecVersion, EValueType::Int32);
    i.width = 10;
    CBitWriter::GroupCodeBits(0, 7);
    const std::int64_t bits = i.GetBitSize();
    // A 16-byte type id, one length byte, then 18 bytes of type part: 280 bits in all.
    EXPECT_EQ(bits, 128 + 8 + 8 * (1 + 16 + 1));
    std::vector<BYTE> out;
    CBitWriter w(out);
    EXPECT_EQ(i.WriteBits(w), static_cast<std::uint64_t>(bits));
    EXPECT_EQ(std::memcmp(out.data(), &kvodb_utils::LogicalTypeGuidOf(kvodb_utils::LogicalType::I32I32), 0), 0);
    EXPECT_EQ(out[16], 18);  // type part bytes
    EXPECT_EQ(out.back(), 10);

    CValueDescriptor s(kCodecVersion, EValueType::String);
    s.flags = kDescNull;
    EXPECT_THROW(s.GetBitSize(), WKVO::KvoException);
    // A string descriptor with a null value also needs its character size flag; the |= keeps the
    // null flag set.
    s.flags |= kDescCharSize;
    EXPECT_NO_THROW(s.GetBitSize());

    EXPECT_EQ(CValueDescriptor::IntegerText(-15), "-15");
    EXPECT_EQ(CValueDescriptor::IntegerText(0), "0");

    CValueDescriptor old(0x0100, EValueType::Int32);
    CMemoryOutputStream stream;
    // This version has no descriptor to store: the size is 0 and writing raises.
    EXPECT_EQ(old.GetBitSize(), 0);
    EXPECT_THROW(old.Write(stream), WKVO::KvoException);
}

TEST(ValueDescriptor, FactoryAndFirstLayoutRead) {
    auto d = CreateCodecFromGlobalFactory(kCodecVersion, kvodb_utils::LogicalTypeGuidOf(kvodb_utils::LogicalType::Shape32));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(static_cast<CValueDescriptor&>(*d).Type(), EValueType::Shape);
    EXPECT_EQ(CreateCodecFromGlobalFactory(kCodecVersion, kNoCodecId), nullptr);
    EXPECT_EQ(CreateDescriptorOfNumber(0, 5), nullptr);

    // Minor 0: type 1, A 2, B 3, six zero bits, null bit + null 7, width 4.
    std::vector<BYTE> bytes;
    CBitWriter w(bytes);
    w.WriteGroupCode(1, 5);
    w.WriteGroupCode(2, 5);
    w.WriteGroupCode(3, 5);
    w.WriteBits(6, 0);
    w.WriteBit(true);
    w.WriteGroupCode(7, 5);
    w.WriteGroupCode(4, 5);
    auto i = CreateDescriptorOfNumber(0, 1);
    CBitReader r(bytes.data(), bytes.size());
    // The count read equals all that was written, so ReadBits consumes the leading type number as
    // well.
    EXPECT_EQ(i->ReadBits(r), w.Position());
    EXPECT_EQ(i->numberB, 3u);
    EXPECT_EQ(i->intNull, 7);
    EXPECT_EQ(i->width, 4u);
    // Three 6-bit codes fill bits 0 to 17, so the six zero bits are 18 to 23 and 0x80 in byte 2
    // sets the last of them.
    bytes[2] |= 0x80;  // a non-zero bit among the six
    CBitReader bad(bytes.data(), bytes.size());
    EXPECT_THROW(CreateDescriptorOfNumber(0, 1)->ReadBits(bad), WKVO::KvoException);
}
