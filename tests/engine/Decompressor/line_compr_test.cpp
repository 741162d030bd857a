// The layouts a line column keeps with its decoded block: each one what the
// shape's own accessors find, and the formatter's values with them the same
// as without them, over blocks of plain, multi-part, Z, M, id, curve and
// multipatch rows with nulls.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/table/Formatters.h"
#include "tests/engine/Compressor/CodingTestUtil.h"
#include "tests/engine/Decompressor/ShapeSamples.h"

namespace {

using namespace codingtest;

// Decodes each sample column twice and compares the sections kept with one block to those its
// shapes work out themselves. It then clears the sections of the other block and requires the
// formatter to give the same bytes for both.
constexpr const char* kShape32 = "{846CDCA3-4144-4160-A6D3-E1C8D3C343CF}";

// Uses EXPECT throughout, so one run reports every field that differs, with the row number in the
// trace.
void ExpectSameSections(const decore::ShapeSections& a, const decore::ShapeSections& b, int row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.z, b.z);
    EXPECT_EQ(a.m, b.m);
    EXPECT_EQ(a.curves, b.curves);
    EXPECT_EQ(a.n, b.n);
    EXPECT_EQ(a.p, b.p);
    EXPECT_EQ(a.points, b.points);
    EXPECT_EQ(a.parts, b.parts);
    EXPECT_EQ(a.partTypes, b.partTypes);
    EXPECT_EQ(a.zs, b.zs);
    EXPECT_EQ(a.ms, b.ms);
    EXPECT_EQ(a.curveCount, b.curveCount);
}

// The block's shapes formatted as 32-bit grid shapes of cell 0.25.
std::vector<std::vector<BYTE>> Formatted(CDecodedBlock& in) {
    const GUID g = ParseGuidText(kShape32);
    Ref<ICdfFormatter9x0> f(CreateCdfFormatterByType(0x900, &g, 1252));
    CShapeSettings s;
    s.shapeType = 50;
    s.gridSize = 0.25;
    s.gridSizeZ = 0.5;
    s.xShift = -10;
    s.yShift = 20;
    s.zShift = 3;
    f->SetShapeSettings(s);
    CDecodedBlock out;
    EXPECT_TRUE(f->Format(&in, &out));
    std::vector<std::vector<BYTE>> bytes;
    auto* shapes = dynamic_cast<CDecodedShapes*>(out.extraStore.get());
    // The conditional yields a temporary vector, which the loop keeps alive to its end; without a
    // shape store the result is an empty list.
    for (const decore::shp_t& sh : shapes ? shapes->shapes : std::vector<decore::shp_t>{})
        bytes.emplace_back(sh.GetData(), sh.GetData() + sh.GetSize());
    return bytes;
}

TEST(LineColumns, KeptLayoutsAreTheShapesOwnAndFormatAsWithout) {
    const std::pair<CdfKind, bool> cases[] = {{CdfKind::Line, false},    {CdfKind::Line, true}, {CdfKind::Line64, true},
                                              {CdfKind::SepLine, false}, {CdfKind::SepLine, true}};
    for (auto [kind, v9] : cases) {
        SCOPED_TRACE(CompressionKindOf(kind).name);
        SCOPED_TRACE(v9);
        // Filled in by ShapeSampleColumns and then used as the row count of each column decoded
        // below.
        int rows = 0;
        const auto columns = ShapeSampleColumns(kind, v9, rows);
        for (const auto& column : columns) {
            // Two separate decodes are needed, because clearing the sections of one block must
            // leave the other's in place.
            CDecodedBlock kept, recomputed;
            Decode(kind, v9, column, rows, kept);
            Decode(kind, v9, column, rows, recomputed);
            auto* store = dynamic_cast<CDecodedShapes*>(kept.extraStore.get());
            ASSERT_NE(store, nullptr);
            // The sizes must match before the loop indexes both vectors by the same row.
            ASSERT_EQ(store->sections.size(), store->shapes.size());
            for (std::size_t r = 0; r < store->shapes.size(); ++r)
                ExpectSameSections(store->sections[r], store->shapes[r].GetSections(), static_cast<int>(r));
            // Without this step both blocks would format with kept sections and the comparison
            // would prove nothing.
            dynamic_cast<CDecodedShapes*>(recomputed.extraStore.get())->sections.clear();
            EXPECT_EQ(Formatted(kept), Formatted(recomputed));
        }
    }
}

}  // namespace
