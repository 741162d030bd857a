/*
 * Checks the shared parts under the codecs: versioned objects, the exception type, group codes,
 * factories, the variable-width array, the node pool and the raw file. CWordObject supplies a
 * minimal payload, so the version rule of its base class can be seen without a real codec; the
 * same class serves as the product of a local factory. The global factories keep their version
 * between calls, so the order of the calls in their test matters. The remaining tests build their
 * own objects and share nothing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "engine/codecs/object/CodecFactory.h"
#include "engine/codecs/object/NodePool.h"
#include "engine/codecs/object/RawFile.h"
#include "engine/codecs/object/WidthArray.h"

using namespace kvcodec;

namespace {

// A one-word object: enough to drive the base's version rules.
class CWordObject : public CCodecObject {
public:
    using CCodecObject::CCodecObject;
    const GUID* GetId() const override { return &kNoCodecId; }
    // The size is answered for versions that cannot be written too, so it must not throw.
    std::int64_t GetBitSize() override { return Major() == 1 ? 0 : 13; }
    std::uint64_t Write(COutputStream& out) override {
        // Has to come before the first output: a refused version must leave the stream empty.
        RequireWritable();
        return WriteObjectBytes(*this, out);
    }
    std::uint64_t WriteBits(CBitWriter& w) override {
        // 0x1ABC needs exactly 13 bits; padded to whole bytes, low byte first, it becomes BC 1A.
        w.WriteBits(13, 0x1ABC);
        return 13;
    }
    std::uint64_t ReadBits(CBitReader& r) override {
        r.ReadBits(13);
        return 13;
    }
};

}  // namespace

TEST(CodecObject, WriteOnlyAtMajorTwo) {
    for (std::uint32_t v : {0x0000u, 0x0001u, 0x0100u, 0x0900u, 0x0300u}) {
        CWordObject o(v);
        CMemoryOutputStream out;
        try {
            o.Write(out);
            ADD_FAILURE() << "version " << v << " wrote";
        } catch (const WKVO::KvoException& e) {
            EXPECT_EQ(e.Message(), u"no realization");
        }
        EXPECT_TRUE(out.Bytes().empty());
        EXPECT_GE(o.GetByteSize(), 0);  // sizes still answer
    }
    CWordObject o(0x0200);
    CMemoryOutputStream out;
    EXPECT_EQ(o.Write(out), 2u);
    EXPECT_EQ(o.GetByteSize(), 2);
    EXPECT_EQ(out.Bytes(), (std::vector<BYTE>{0xBC, 0x1A}));
    // Version 0x0200 has just been written, yet reading through the same object throws.
    EXPECT_THROW(o.Read(out), WKVO::KvoException);
    int x = 0;
    o.SetLink(&x);
    EXPECT_EQ(o.GetLink(), &x);
}

TEST(CodecObject, ExceptionKeepsACopyOrNothing) {
    WKVO::KvoException none(nullptr);
    EXPECT_EQ(none.Text(), nullptr);
    WKVO::KvoException copyOfNone(none);
    EXPECT_EQ(copyOfNone.Text(), nullptr);
    std::u16string text = u"Qu\u00e9bec";
    WKVO::KvoException e(text.c_str());
    // Changing the caller's buffer afterwards must not reach the exception, which needs its own
    // copy of the text.
    text[0] = u'X';
    WKVO::KvoException copy(e);
    EXPECT_EQ(copy.Message(), u"Qu\u00e9bec");
    // what() gives UTF-8, where U+00E9 is C3 A9. The literal is split because b, e and c are hex
    // digits and would be taken into the \xa9 escape.
    EXPECT_STREQ(copy.what(), "Qu\xc3\xa9" "bec");
    copy.SetText(u"other");
    EXPECT_EQ(e.Message(), u"Qu\u00e9bec");
    copy = none;
    EXPECT_EQ(copy.Text(), nullptr);
}

TEST(CodecObject, WidthSevenAndFifteenGoldens) {
    // A group holds k value bits, lowest group first, with a more bit above them. 128 at k = 7
    // leaves seven zero bits plus the more bit, 0x80, and then 1.
    struct Case {
        std::uint64_t value;
        unsigned k;
        std::vector<BYTE> bytes;
    } cases[] = {
        {0, 7, {0x00}},
        {128, 7, {0x80, 0x01}},
        {0x8000, 15, {0x00, 0x80, 0x01, 0x00}},  // units 0x8000, 0x0001
        {31, 5, {0x1F}},
        {32, 5, {0x60, 0x00}},  // group 0 with its more bit, then group 1 at bit 6
    };
    for (const Case& c : cases) {
        std::vector<BYTE> out;
        CBitWriter w(out);
        w.WriteGroupCode(c.value, c.k);
        // The writer is still alive here, so its bits must already be in the vector.
        EXPECT_EQ(out, c.bytes) << c.value;
    }
}

TEST(CodecObject, UnknownIdentifierAnswersNullAndFactoriesKeepTheLastVersion) {
    const GUID unknown = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_EQ(CreateSectionFromGlobalFactory(0x0100, unknown), nullptr);
    // A failed lookup still stores the version that came with it.
    EXPECT_EQ(SectionFactory().Version(), 0x0100u);
    EXPECT_EQ(CreateCodecFromGlobalFactory(0x0200, unknown), nullptr);
    EXPECT_EQ(LogicalTypeFactory().Version(), 0x0200u);
    // Moves the shared section factory on from 0x0100 to 0x0200 for whatever uses it next.
    CreateSectionFromGlobalFactory(0x0200, unknown);
    EXPECT_EQ(*KeyEncoderFactory().GetId() == kNoCodecId, true);

    // Records differ from sections and codecs: an unknown identifier yields a blank record, not
    // null.
    auto rec = CreateRecordFromGlobalFactory(0x0200, unknown);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->value, 0u);
    for (const GUID& id : rec->ids) EXPECT_TRUE(SameCodecId(id, kNoCodecId));
    EXPECT_EQ(rec->extent.kind, 0);
    EXPECT_EQ(rec->extent.xmax, 0.0);
    EXPECT_EQ(rec->words[3], 0u);

    // One row is enough to make the same identifier known, and the product takes over the
    // factory's version.
    static const SCodecRow rows[] = {{unknown, &MakeCodec<CWordObject>}};
    CCodecFactory f(rows, 0x0200);
    auto made = f.Create(unknown);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Version(), 0x0200u);
    EXPECT_EQ(f.Create(kNoCodecId), nullptr);
}

TEST(CodecObject, WidthArray) {
    CWidthArray a;
    a.Set(5, 0);
    EXPECT_EQ(a.GetCount(), 6u);
    // A stored 0 counts as one bit, as BitLength(0) is 1. Setting entry 5 also creates entries 0
    // to 4.
    EXPECT_EQ(a.GetWidth(), 1u);
    a.Set(2, 0x80);
    EXPECT_EQ(a.GetWidth(), 8u);
    EXPECT_EQ(a.Fill(0), 0u);
    // Filling with 0 goes down to width 0, unlike Set with 0, and the entries still read as 0.
    EXPECT_EQ(a.GetWidth(), 0u);
    EXPECT_EQ(a.Get(2), 0u);
    EXPECT_EQ(a.Fill(3), 6u);
    EXPECT_EQ(a.GetWidth(), 2u);
    // Grows the array from 6 to 10 entries and answers the new sum, 0 + 5. The width goes from 2
    // to 3 bits, so the older entries have to be repacked.
    EXPECT_EQ(a.Add(9, 5), 5u);
    EXPECT_EQ(a.GetCount(), 10u);
    EXPECT_EQ(a.Get(7), 0u);
    EXPECT_EQ(a.Get(1), 3u);  // kept
    EXPECT_EQ(a.Add(0, 0xFFFFFFFFu), 2u);  // wraps
    EXPECT_EQ(a.GetWidth(), 3u);
    CWidthArray b;
    b.Add(0, 0);
    EXPECT_EQ(b.GetWidth(), 1u);
    b.Assign(a);
    EXPECT_EQ(b.GetCount(), 10u);
    EXPECT_EQ(b.Get(9), 5u);
    EXPECT_EQ(b.GetWidth(), 3u);
    b.Resize(3, true);
    EXPECT_EQ(b.Get(0), 2u);
    // Without the keep flag the contents are cleared even though the size stays at 3.
    b.Resize(3, false);
    EXPECT_EQ(b.Get(0), 0u);
    b.Clear();
    EXPECT_EQ(b.GetCount(), 0u);
    EXPECT_EQ(b.GetWidth(), 0u);
    EXPECT_EQ(BitLength(0), 1u);
    EXPECT_EQ(BitLength(0xFFFFFFFFu), 32u);
}

TEST(CodecObject, NodePool) {
    Allocator pool(8, 4);
    EXPECT_EQ(pool.capacity(), 4u);
    pool.reserve(2);
    EXPECT_EQ(pool.capacity(), 4u);
    for (int i = 0; i < 5; ++i) {
        // Alloc answers an index, not an address, because growth moves the nodes to a new block.
        // Addresses from At have to be fetched again after an Alloc.
        const std::size_t at = pool.Alloc();
        EXPECT_EQ(at, static_cast<std::size_t>(i));
        *static_cast<std::uint64_t*>(pool.At(at)) = 100u + i;
    }
    EXPECT_EQ(pool.capacity(), 8u);
    EXPECT_EQ(*static_cast<const std::uint64_t*>(pool.At(0)), 100u);  // copied on growth
    EXPECT_EQ(*static_cast<const std::uint64_t*>(pool.At(4)), 104u);
    try {
        Allocator huge(1u << 20, 0);
        // 2^20 bytes times SIZE_MAX / 2 does not fit in size_t; the failure must arrive as a
        // KvoException.
        huge.reserve(SIZE_MAX / 2);
        ADD_FAILURE();
    } catch (const WKVO::KvoException& e) {
        EXPECT_EQ(e.Message(), u"no_memory in Allocator::reserve(size_t)");
    }
}

TEST(CodecObject, RawFile) {
    char dir[] = "/tmp/rawfileXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/f.bin";
    CRawFile f;
    // The directory is new, so there is no file to read yet.
    EXPECT_FALSE(f.Open(path, "r"));
    ASSERT_TRUE(f.Open(path, "W"));
    std::size_t n = 0;
    EXPECT_TRUE(f.Write(reinterpret_cast<const BYTE*>("abcdef"), 6, &n));
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(f.Tell(), 6u);
    EXPECT_TRUE(f.Seek(1));
    // Replaces the b at offset 1 and leaves the bytes behind it alone.
    EXPECT_TRUE(f.Write(reinterpret_cast<const BYTE*>("X"), 1, &n));
    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(f.Close());
    std::FILE* in = std::fopen(path.c_str(), "rb");
    char back[7] = {};
    ASSERT_EQ(std::fread(back, 1, 6, in), 6u);
    std::fclose(in);
    EXPECT_STREQ(back, "aXcdef");
    std::remove(path.c_str());
    // rmdir takes an empty directory, so the file has to go first.
    rmdir(dir);
}
