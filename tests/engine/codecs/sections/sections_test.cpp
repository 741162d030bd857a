/*
 * Checks the byte layout of codec sections, the factory that makes them by id, and reading written
 * sections back. A section is filled through its children or values and then written to an output
 * stream; Write returns a count of bytes, ReadBits one of bits. Sections can be linked, so that
 * writing one records its start position in another.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/codecs/object/CodecFactory.h"
#include "engine/codecs/sections/Sections.h"
#include "engine/core/io/Coding.h"

using namespace kvcodec;

TEST(Sections, DescriptorGoldens) {
    CPhysicalFieldSection empty(kCodecVersion);
    CMemoryOutputStream out;
    EXPECT_EQ(empty.Write(out), 1u);
    EXPECT_EQ(out.Bytes(), std::vector<BYTE>{0x00});

    CPhysicalFieldSection phys(kCodecVersion);
    CPhysicalField& a = phys.NewChild();
    a.parameter = 300;
    EXPECT_EQ(a.GetBitSize(), 256 + 16);
    CPhysicalField& b = phys.NewChild();
    b.parameter = 1;
    CMemoryOutputStream p;
    EXPECT_EQ(phys.Write(p), 1u + 34 + 33);  // the two records' bits follow each other
    EXPECT_EQ(p.Bytes()[0], 2);
    // One count byte and 32 fixed bytes put the parameter at offset 33. 300 is 2 * 128 + 44, so
    // the low group goes first as 44 + 0x80 = 0xAC, followed by 2.
    EXPECT_EQ(p.Bytes()[33], 0xAC);  // 300 as v7
    EXPECT_EQ(p.Bytes()[34], 0x02);

    CPositionListSection pos(kCodecVersion, 0x36);
    pos.values = {5, 0x8000};
    CMemoryOutputStream q;
    pos.Write(q);
    // Values go out in 16-bit units, low byte first, with 15 bits of value each and the top bit
    // saying that more follows: 0x8000 becomes the units 0x8000 and 1.
    EXPECT_EQ(q.Bytes(), (std::vector<BYTE>{0x05, 0x00, 0x00, 0x80, 0x01, 0x00}));

    CExtentSection ext(kCodecVersion);
    CExtentList& list = ext.NewChild();
    list.entries = {{0, 0, 0, 0, 0}, {2, -1.6, 0.4, 2.5, 3}};
    CPositionListSection starts(kCodecVersion, 0x36);
    // The link must be in place before Write, which adds the section's start to the linked list.
    ext.LinkPositions(&starts);
    CMemoryOutputStream e;
    // Three bytes ahead make the start 3, which shows that it counts from the beginning of the
    // stream. The size returned by Write leaves them out.
    e.Write(reinterpret_cast<const BYTE*>("xyz"), 3, nullptr);
    EXPECT_EQ(ext.Write(e), 24u + 1 + 1 + 16);
    EXPECT_EQ(starts.values, std::vector<std::uint64_t>{3});
    EXPECT_EQ(list.GetByteSize(), 42);
    // The rounded values follow the 3 leading bytes, 24 bytes and 2 single bytes. Adding 0.5 and
    // taking the floor sends 2.5 to 3 and -1.6 to -2.
    const BYTE* steps = e.Bytes().data() + 3 + 24 + 2;
    EXPECT_EQ(static_cast<std::int32_t>(decore::LoadUInt32(steps)), -2);  // floor(-1.6 + 0.5)
    EXPECT_EQ(decore::LoadUInt32(steps + 4), 0u);
    EXPECT_EQ(decore::LoadUInt32(steps + 8), 3u);  // floor(3.0)
}

TEST(Sections, FactoryMakesEveryKindAndOnlyMajorTwoWrites) {
    for (std::uint8_t k : {0x14, 0x15, 0x16, 0x27, 0x31, 0x32, 0x34, 0x35, 0x36}) {
        auto s = CreateSectionFromGlobalFactory(kCodecVersion, SectionId(k));
        ASSERT_NE(s, nullptr) << int(k);
        EXPECT_TRUE(SameCodecId(*s->GetId(), SectionId(k)));
        // Making a section of version 0x0900 works; it is Write that throws.
        auto old = CreateSectionFromGlobalFactory(0x0900, SectionId(k));
        CMemoryOutputStream out;
        EXPECT_THROW(old->Write(out), WKVO::KvoException);
    }
    EXPECT_EQ(CreateSectionFromGlobalFactory(kCodecVersion, SectionId(0x33)), nullptr);
}

TEST(Sections, ReadersOfPhysicalAndInfo) {
    CInfoSection info(kCodecVersion);
    info.numberA = 3;
    info.numberB = 1;
    CMemoryOutputStream out;
    info.Write(out);
    CInfoSection back(kCodecVersion);
    CBitReader r(out.Bytes().data(), out.Bytes().size());
    EXPECT_EQ(back.ReadBits(r), 8u * 34);
    EXPECT_EQ(back.numberA, 3u);
    // idA was not set before writing, so the default must survive the trip too.
    EXPECT_TRUE(SameCodecId(back.idA, kNoCodecId));

    CPhysicalFieldSection phys(kCodecVersion);
    phys.NewChild().parameter = 7;
    CMemoryOutputStream p;
    phys.Write(p);
    CPhysicalFieldSection readBack(kCodecVersion);
    CBitReader r2(p.Bytes().data(), p.Bytes().size());
    readBack.ReadBits(r2);
    ASSERT_EQ(readBack.Children().size(), 1u);
    EXPECT_EQ(readBack.Children()[0]->parameter, 7u);
    EXPECT_TRUE(SameCodecId(readBack.Children()[0]->id, phys.Children()[0]->id));
}
