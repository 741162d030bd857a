// Real layers through the engine's own table writer: read back by the table
// driver against the loaded source, compared with the extraction's writer
// on the same rows, the .kvi opened by the routing model's readers, and
// every block box against the box of that block's grid coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/network/model/SourceTables.h"
#include "engine/network/weights/ValueSources.h"
#include "engine/table/TableDriver.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"
#include "tools/cli/EngineTable.h"

namespace {

// No slash at the end: the layer names below start with one.
const std::string kData = QUILLON_TEST_DATA_DIR;

// One input layer: its path under kData without extension, and the block size handed to both
// writers.
struct Layer {
    const char* base;
    int rows;  // per block
};

// None of these is a polygon layer, since the engine's writer refuses those (last test). The block
// sizes differ so that rows are split in several ways.
const Layer kLayers[] = {{"/ontario/roads", 1000}, {"/ontario/popplaces", 50}, {"/shapefiles/naturalearth_cities", 64},
                         {"/shapefiles/storms_xyz", 100}};

// Nearest grid coordinate of v, with halves going up, for negative offsets too. With origin 10 and
// res 0.5, 11.3 lies 2.6 cells out and gives 3. Both tests compute their expected coordinates with
// it, so it must round as the writer does.
std::int64_t Grid(double v, double origin, double res) { return static_cast<std::int64_t>(std::floor((v - origin) / res + 0.5)); }

// Returns the first Shape column, or null if there is none; the pointer is into s and lives no
// longer than it.
const shptable::Column* ShapeColumn(const shptable::Source& s) {
    for (const auto& c : s.columns)
        if (c.form == shptable::ValueForm::Shape) return &c;
    return nullptr;
}

}  // namespace

TEST(EngineTable, RealLayersReadBackAsTheSourceAndAsTheExtractionsTables) {
    for (const Layer& layer : kLayers) {
        SCOPED_TRACE(layer.base);
        testsupport::TempDir dir("enginetable");
        const shptable::Source s = shptable::Load(kData + layer.base, 0x900);
        const std::string ours = dir.File("ours"), theirs = dir.File("theirs");
        // The result carries the origin and resolution the writer chose, from which the expected
        // coordinates below are computed.
        const enginetable::Result r = enginetable::Write(s, ours, layer.rows);
        shptable::Write(s, theirs, 0x900, layer.rows);
        const shptable::ReadTableData a = shptable::ReadTable(ours + ".kvo");
        const shptable::ReadTableData b = shptable::ReadTable(theirs + ".kvo");
        ASSERT_EQ(a.rows, s.rows);
        // Both field counts are asserted first because the loop pairs source columns with the
        // fields of either table by position.
        ASSERT_EQ(a.fields.size(), s.columns.size());
        ASSERT_EQ(b.fields.size(), s.columns.size());
        for (std::size_t f = 0; f < s.columns.size(); ++f) {
            const shptable::Column& c = s.columns[f];
            const shptable::ReadField& got = a.fields[f];
            const shptable::ReadField& ref = b.fields[f];
            SCOPED_TRACE(c.name);
            EXPECT_EQ(got.name, c.name);
            for (int i = 0; i < s.rows; ++i) {
                const std::size_t row = static_cast<std::size_t>(i);
                // The source column's form decides which of the field's value arrays is read. Each
                // value is checked twice: against the source, and against the other writer's
                // table.
                switch (c.form) {
                case shptable::ValueForm::Integer:
                    ASSERT_EQ(got.integers[row], c.values[row]) << i;
                    ASSERT_EQ(got.integers[row], ref.integers[row]) << i;
                    break;
                case shptable::ValueForm::Text:
                    ASSERT_EQ(got.texts[row], c.texts[row]) << i;
                    ASSERT_EQ(got.texts[row], ref.texts[row]) << i;
                    break;
                case shptable::ValueForm::Double:
                    if (got.type != 7) {
                        // The table keeps the column's decimals only, so the source value is
                        // rounded the same way: 3.14159 with 2 decimals becomes floor(314.159 +
                        // 0.5) / 100 = 3.14.
                        const double q = std::floor(c.doubles[row] * std::pow(10.0, c.decimals) + 0.5) / std::pow(10.0, c.decimals);
                        // The tolerance is relative above 1 and absolute below: 2e-6 for a value
                        // of 2000, 1e-9 for 0.5.
                        ASSERT_NEAR(got.doubles[row], q, 1e-9 * std::max(1.0, std::fabs(q))) << i;
                        ASSERT_NEAR(got.doubles[row], ref.doubles[row], 1e-9 * std::max(1.0, std::fabs(q))) << i;
                    } else {
                        ASSERT_EQ(got.texts[row], c.texts[row]) << i;  // kept as its dBASE text
                    }
                    break;
                case shptable::ValueForm::Shape: {
                    const decore::shp_t& src = c.shapes[row];
                    const decore::shp_t& back = got.shapes[row];
                    // Point counts are asserted first so that the loop can index both shapes by k.
                    ASSERT_EQ(back.GetPointCount(), src.GetPointCount()) << i;
                    for (int k = 0; k < src.GetPointCount(); ++k) {
                        // A point is stored as bytes, x first and y 8 bytes on.
                        const double x = decore::LoadDouble(src.GetPoint(k)), y = decore::LoadDouble(src.GetPoint(k) + 8);
                        // The expected value is the source point moved to the nearest grid
                        // position, not the source point itself, because storing on the grid loses
                        // the remainder.
                        const double gx = static_cast<double>(Grid(x, r.originX, r.resolution)) * r.resolution + r.originX;
                        const double gy = static_cast<double>(Grid(y, r.originY, r.resolution)) * r.resolution + r.originY;
                        ASSERT_NEAR(decore::LoadDouble(back.GetPoint(k)), gx, 1e-9 * std::max(1.0, std::fabs(gx))) << i;
                        ASSERT_NEAR(decore::LoadDouble(back.GetPoint(k) + 8), gy, 1e-9 * std::max(1.0, std::fabs(gy))) << i;
                        const decore::shp_t& other = ref.shapes[row];
                        // The grid in r belongs to the engine's writer alone, so the other table's
                        // point is compared within two cells instead of exactly.
                        ASSERT_NEAR(decore::LoadDouble(back.GetPoint(k)), decore::LoadDouble(other.GetPoint(k)), 2 * r.resolution);
                    }
                    break;
                }
                // Columns of other forms have only their name checked.
                default:
                    break;
                }
            }
        }
    }
}

TEST(EngineTable, IndexOpensAndEveryBlockBoxIsItsCoordinatesBox) {
    for (const Layer& layer : kLayers) {
        SCOPED_TRACE(layer.base);
        testsupport::TempDir dir("enginetable");
        const shptable::Source s = shptable::Load(kData + layer.base, 0x900);
        const std::string ours = dir.File("t");
        const enginetable::Result r = enginetable::Write(s, ours, layer.rows);
        ASSERT_TRUE(std::filesystem::exists(ours + ".kvi"));

        CSourceTableFactory factory(ValueSourceMaker());
        CMyUnkPtr<CRoutingTableBase> table;
        CIMErrorInfo error;
        // The routing reader and the table driver get the path converted by FromHostPath, while
        // the writer and ReadTable above take the host form.
        ASSERT_TRUE(factory.OpenAndRun(win32::FromHostPath(ours + ".kvo").c_str(), table, &error)) << error.Code();

        // A raw pointer, given back by the Release at the end of the pass.
        kvodb_utils::CTableDriver* driver = kvodb_utils::CreateTableDriver();
        driver->Open(win32::FromHostPath(ours + ".kvo").c_str(), nullptr, nullptr);
        // This loop keeps the last Shape column and ShapeColumn finds the first, so field number
        // and column agree only while a layer has a single one. The assertion on -1 also guards
        // the dereference of ShapeColumn's result.
        int shapeField = -1;
        for (std::size_t i = 0; i < s.columns.size(); ++i)
            if (s.columns[i].form == shptable::ValueForm::Shape) shapeField = static_cast<int>(i);
        ASSERT_GE(shapeField, 0);
        ASSERT_TRUE(driver->HasExtent(shapeField));
        kvodb_utils::CFieldExtent e;
        driver->GetFieldExtent(shapeField, &e);
        // Compared exactly: the file must give back the very doubles the writer reported, as every
        // grid coordinate depends on them.
        EXPECT_EQ(e.originX, r.originX);
        EXPECT_EQ(e.gridSize, r.resolution);
        const shptable::Column& c = *ShapeColumn(s);
        for (int b = 0; b < r.blocks; ++b) {
            // Starts inside out, so the first point sets all four sides.
            std::int64_t box[4] = {INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
            // The last block may be short: 130 rows at 64 per block give block 2 the rows 128 and
            // 129 only, hence the min with s.rows.
            for (int i = b * layer.rows; i < std::min(s.rows, (b + 1) * layer.rows); ++i) {
                const decore::shp_t& sh = c.shapes[static_cast<std::size_t>(i)];
                for (int k = 0; k < sh.GetPointCount(); ++k) {
                    // The box is built from whole grid coordinates, so the comparison with the
                    // stored one needs no tolerance.
                    const std::int64_t gx = Grid(decore::LoadDouble(sh.GetPoint(k)), r.originX, r.resolution);
                    const std::int64_t gy = Grid(decore::LoadDouble(sh.GetPoint(k) + 8), r.originY, r.resolution);
                    box[0] = std::min(box[0], gx);
                    box[1] = std::min(box[1], gy);
                    box[2] = std::max(box[2], gx);
                    box[3] = std::max(box[3], gy);
                }
            }
            kvodb_utils::CBlockExtent be;
            driver->GetBlockExtent(shapeField, b, &be);
            ASSERT_EQ(be.kind, 2) << b;
            EXPECT_EQ(be.xmin, box[0]) << b;
            EXPECT_EQ(be.ymin, box[1]) << b;
            EXPECT_EQ(be.xmax, box[2]) << b;
            EXPECT_EQ(be.ymax, box[3]) << b;
        }
        driver->Release();
    }
}

TEST(EngineTable, PolygonLayersAreRefusedNamingTheLayer) {
    // One folder serves both layers, so anything the first refusal left behind would also fail the
    // second check.
    testsupport::TempDir dir("enginetable");
    for (const char* base : {"/ontario/ontdrainage", "/shapefiles/nc"}) {
        const shptable::Source s = shptable::Load(kData + base, 0x900);
        try {
            enginetable::Write(s, dir.File("p"), 100);
            // Reached only if the write was accepted. Exceptions other than shptable::Error are
            // not caught here and fail the test through gtest.
            ADD_FAILURE() << base;
        } catch (const shptable::Error& e) {
            EXPECT_NE(std::string(e.what()).find(s.name), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("polygon"), std::string::npos) << e.what();
        }
        // A refusal must come before any output is created, or must clear it away: the folder has
        // to be empty.
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    }
}
