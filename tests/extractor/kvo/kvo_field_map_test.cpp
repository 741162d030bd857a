// The field layout of a source Kvo table and its blocks that meet a box,
// over tables written by the Kvo table writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "extractor/dda/Fields.h"
#include "extractor/dda/Geometry.h"
#include "extractor/kvo/KvoFieldMap.h"
#include "extractor/kvo/KvoWriter.h"
#include "extractor/kvo/ValueAccessors.h"
#include "platform/win32/paths.h"
#include "tests/extractor/kvo/KvoTestUtil.h"
#include "tests/support/TempDir.h"

namespace dda {
namespace {

using namespace kvodb_utils;
using decore::gis_variant_t;
namespace fs = std::filesystem;

// Sets kind along with the corners; a default-made CDoubleBox8 is what these tests pass as the
// empty box.
CDoubleBox8 Box(double xmin, double ymin, double xmax, double ymax) {
    CDoubleBox8 b;
    b.kind = CDoubleBox8::kBox;
    b.xmin = xmin;
    b.ymin = ymin;
    b.xmax = xmax;
    b.ymax = ymax;
    return b;
}

struct FieldMap : ::testing::Test {
    testsupport::TempDir scratch{"dda_fieldmap"};
    const fs::path folder{scratch.Path()};

    // 30 rows in blocks of 10: block b holds points (100b + r, 0) for r < 10.
    Ref<CTableDriver> WriteTable(const char* name, bool withShape) {
        // The order of the fields fixes their positions, OBJECTID 0, NAME 1 and SHAPE 2, which
        // SetValue below and the expectations of the tests use.
        auto fields = DDAPtr<IDDAFieldsAdmin>::Attach(DDAFields::Create());
        fields->AddField(Field(u"OBJECTID", kFieldOID, 4).get());
        fields->AddField(Field(u"NAME", kFieldString, 8).get());
        if (withShape) fields->AddField(Field(u"SHAPE", kFieldShape, 0, 0, 0, kGeometryPoint).get());
        const std::u16string path = win32::FromHostPath((folder / name).string());
        {
            // The writer lives in a scope of its own, so it is destroyed before the table is
            // opened for reading. The lower left corner of its box, (0, -10), comes back as the
            // origin of the shape column's grid.
            KvoWriter writer(path.c_str(), Box(0, -10, 300, 10), 10);
            RowCursorEdit rows;
            for (int r = 0; r < 30; ++r) {
                auto* row = NewDDA<DDAFeatureBase>();
                row->SetFields(fields.get());
                row->SetValue(0, gis_variant_t::FromInt32(r));
                row->SetValue(1, gis_variant_t::FromString(u"n"));
                if (withShape) {
                    decore::shp_t p;
                    p.Create(1, 1, 0, 0);
                    // The integer division gives the block: row 23 lies at 100 * 2 + 3 = 203. The
                    // blocks thus span x 0 to 9, 100 to 109 and 200 to 209, with wide gaps between
                    // them.
                    const double x = 100 * (r / 10) + r % 10, y = 0;
                    p.SetPoints(&x, &y);
                    row->SetValue(2, ShapeValue(p));
                }
                rows.Add(row);
                // Drops the reference NewDDA gave; the row list holds its own until the table is
                // written.
                row->Release();
            }
            writer.Write(rows);
        }
        Ref<CTableDriver> table(CreateTableDriver());
        table->Open(path.c_str(), nullptr, nullptr);
        return table;
    }
};

TEST_F(FieldMap, LayoutOfTheSourceTable) {
    Ref<CTableDriver> table = WriteTable("a.kvo", true);
    KvoFieldMap map;
    // With the empty box true goes with no selected blocks, whereas a real box that meets no block
    // gives false.
    EXPECT_TRUE(map.Build(table.get(), CDoubleBox8()));  // empty box: layout only
    EXPECT_TRUE(map.SelectedBlocks().empty());
    ASSERT_EQ(map.Formatters().size(), 3u);
    ASSERT_EQ(map.Compressors().size(), 3u);
    ASSERT_EQ(map.PhysicalFields().size(), 3u);
    EXPECT_EQ(map.PhysicalFields()[0].parameter, 4);
    // The string field was declared with length 8 and its parameter reads back as 16, while
    // OBJECTID keeps its 4.
    EXPECT_EQ(map.PhysicalFields()[1].parameter, 16);
    EXPECT_EQ(map.GeometryColumns(), std::vector<int>{2});
    EXPECT_EQ(map.GeometryField(), 2);
    // The shape column's grid comes from the source's spatial index.
    const CdfParamSet* p = map.Compressors()[2]->GetParams();
    EXPECT_EQ(p->originX, 0);
    EXPECT_EQ(p->originY, -10);
    EXPECT_DOUBLE_EQ(p->gridSize, 1e-6);
    EXPECT_EQ(map.ShapeFormat().shapeType, 52u);
    EXPECT_EQ(map.FindLogicalField(1), 1);
    // A position without a field comes back unchanged, so the result alone does not tell a caller
    // that nothing was found.
    EXPECT_EQ(map.FindLogicalField(7), 7);  // no field on it
}

// Each case names the blocks whose extent the box touches. In the box from 109 to 200, of zero
// height, the last point of block 1 and the first of block 2 both lie on its edge and count. The
// last case covers every x but starts at y = 1, above the points at y = 0, so meeting in x alone
// is not enough.
TEST_F(FieldMap, BlocksMeetingTheBox) {
    Ref<CTableDriver> table = WriteTable("b.kvo", true);
    struct Case {
        CDoubleBox8 box;
        std::vector<int> blocks;
    } cases[] = {
        {Box(150, -1, 160, 1), {}},           // between blocks 1 (100..109) and 2
        {Box(105, -1, 150, 1), {1}},
        {Box(109, 0, 200, 0), {1, 2}},        // closed intervals on both sides
        {Box(-50, -5, 1000, 5), {0, 1, 2}},
        {Box(0, 1, 300, 2), {}},              // above every point
    };
    for (const Case& c : cases) {
        // A new map for each case, so no selection carries over from the case before.
        KvoFieldMap map;
        // For a real box the result says whether any block was selected.
        EXPECT_EQ(map.Build(table.get(), c.box), !c.blocks.empty()) << c.box.xmin;
        EXPECT_EQ(map.SelectedBlocks(), c.blocks) << c.box.xmin;
    }
}

// The empty box is enough to bring the refusal: it comes from the layout, not from the search for
// blocks.
TEST_F(FieldMap, ATableWithoutGeometryIsRefused) {
    Ref<CTableDriver> table = WriteTable("c.kvo", false);
    KvoFieldMap map;
    try {
        map.Build(table.get(), CDoubleBox8());
        ADD_FAILURE() << "built";
    } catch (const char* text) {
        EXPECT_STREQ(text, "Shape field not found or there is no spatial information");
    }
}

}  // namespace
}  // namespace dda
