// Decoding into an output block that still holds an earlier block's result
// gives what decoding into a fresh block gives, and the class terms of the
// number reader agree with the coder's number arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/Decompressor/numlen.h"
#include "engine/Decompressor/shapeParts.h"
#include "tests/engine/Compressor/CodingTestUtil.h"
#include "tests/engine/Decompressor/ShapeSamples.h"

namespace {

using namespace codingtest;

TEST(NumLenClassTerms, GiveTheCodersNumbers) {
    std::mt19937_64 rng(7);
    for (std::uint32_t cls = 0; cls < 256; ++cls) {
        SCOPED_TRACE(cls);
        const CNumLenClass& c = kNumLenClasses.c[cls];
        const std::uint32_t bits = NumLenPayloadBits(cls);
        ASSERT_EQ(c.mask, (std::uint64_t{1} << bits) - 1);
        std::vector<std::uint64_t> payloads = {0, c.mask, c.mask >> 1, (c.mask >> 1) + 1};
        for (int k = 0; k < 16; ++k) payloads.push_back(rng() & c.mask);
        for (std::uint64_t p : payloads) EXPECT_EQ((c.lead + 2 * (p & c.mask)) ^ c.flip, NumLenNumber(cls, p & c.mask)) << p;
    }
    // The null leaf: no payload, the number 0.
    const CNumLenClass& null = kNumLenClasses.c[256];
    EXPECT_EQ(null.mask, 0u);
    EXPECT_EQ(null.lead ^ null.flip, 0u);
}

// Everything a decoded shape block says: flags, value bytes, each shape's
// bytes and the kept layouts.
struct ShapeBlock {
    std::uint32_t flags = 0;
    std::int32_t valueKind = 0, stride = 0;
    std::vector<BYTE> values;
    std::vector<std::vector<BYTE>> shapes;
    std::vector<decore::ShapeSections> sections;
};

ShapeBlock Snapshot(const CDecodedBlock& b) {
    ShapeBlock s;
    s.flags = b.flags;
    s.valueKind = b.valueKind;
    s.stride = b.stride;
    if (b.values.GetSize()) s.values.assign(b.values.GetData(), b.values.GetData() + b.values.GetSize());
    auto* store = dynamic_cast<CDecodedShapes*>(b.extraStore.get());
    if (!store) return s;
    for (const decore::shp_t& sh : store->shapes)
        s.shapes.emplace_back(sh.GetData(), sh.GetData() + sh.GetSize());
    s.sections = store->sections;
    return s;
}

void ExpectSame(const ShapeBlock& a, const ShapeBlock& b) {
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.valueKind, b.valueKind);
    EXPECT_EQ(a.stride, b.stride);
    EXPECT_EQ(a.values, b.values);
    ASSERT_EQ(a.shapes.size(), b.shapes.size());
    for (std::size_t r = 0; r < a.shapes.size(); ++r) EXPECT_EQ(a.shapes[r], b.shapes[r]) << "row " << r;
    ASSERT_EQ(a.sections.size(), b.sections.size());
    for (std::size_t r = 0; r < a.sections.size(); ++r)
        EXPECT_EQ(0, std::memcmp(&a.sections[r], &b.sections[r], sizeof(decore::ShapeSections))) << "row " << r;
}

// A store of another decoder, left in the block by an earlier column.
class OtherStore final : public CDecodedStore {};

TEST(ShapeBlockReuse, AnEarlierBlocksStoreDoesNotShowThrough) {
    const std::pair<CdfKind, bool> cases[] = {{CdfKind::Line, false},  {CdfKind::Line, true},  {CdfKind::Line64, true},
                                              {CdfKind::SepLine, true}, {CdfKind::Point, true}, {CdfKind::Point64, true}};
    for (auto [kind, v9] : cases) {
        SCOPED_TRACE(CompressionKindOf(kind).name);
        SCOPED_TRACE(v9);
        int rows = 0;
        const auto columns = ShapeSampleColumns(kind, v9, rows);
        std::vector<ShapeBlock> fresh;
        for (const auto& column : columns) {
            CDecodedBlock out;
            Decode(kind, v9, column, rows, out);
            fresh.push_back(Snapshot(out));
        }
        // One decompressor and one output block over the columns in turn
        // (smaller shapes after larger ones), with a line block's layouts or
        // another decoder's store left before the first.
        Ref<CDecompressor> d(CreateDecompressor(&KindGuid(kind), v9));
        ASSERT_TRUE(d);
        for (int before = 0; before < 2; ++before) {
            SCOPED_TRACE(before);
            CDecodedBlock out;
            if (before == 0) {
                out.extraStore = std::make_unique<OtherStore>();
            } else {
                int lineRows = 0;
                const auto lines = ShapeSampleColumns(CdfKind::Line, true, lineRows);
                Decode(CdfKind::Line, true, lines[2], lineRows, out);
            }
            const int order[] = {2, 0, 1, 2, 1};
            for (int c : order) {
                SCOPED_TRACE(c);
                out.rowCount = rows;
                d->SetSourceAndDecode(columns[c].data(), static_cast<int>(columns[c].size()), &out);
                ExpectSame(Snapshot(out), fresh[c]);
            }
        }
    }
}

}  // namespace
