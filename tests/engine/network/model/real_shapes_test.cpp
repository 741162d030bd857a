// Shape columns of real second-version tables through the routing line and
// point decoders: part counts, points and boxes against shapelib's reading
// of the source shapefile, on the table's grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/network/model/SourceTables.h"
#include "engine/network/weights/ValueSources.h"
#include "engine/network/weights/coding/CoderFactory.h"
#include "engine/network/weights/coding/ShapeDecoders.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/win32/paths.h"
#include "shapefil.h"
#include "tests/support/TempDir.h"

namespace {

// Each layer is written as a table, its shape column decoded block by block, and each record set
// against the source record of the same number. Point and line columns take separate paths through
// the block loop.
TEST(RealShapes, LinesEqualShapelibsOnTheTableGrid) {
    const char* layers[] = {"streets/berlin_adlershof/streets", "streets/berlin_adlershof/edges",
                            "streets/ontario_roads/roads", "streets/west_oakland/streets", "streets/kirchberg/streets",
                            "streets/kirchberg/addresses"};
    testsupport::TempDir dir("realshapes");
    long long points = 0, records = 0, pointRecords = 0;
    for (const char* layer : layers) {
        const std::string source = std::string(QUILLON_TEST_DATA_DIR) + "/" + layer;
        auto table = shptable::Load(source, 0x200);
        const std::string out = dir.File(table.name + "_v2");
        shptable::Write(table, out, 0x200, std::max(1, (table.rows + 4) / 5));
        const std::u16string wide = win32::FromHostPath(out + ".kvo");
        CMyUnkPtr<CCountedSourceTableFactory> factory;
        ASSERT_TRUE(CreateSourceTableFactory(ValueSourceMaker(), factory));
        CMyUnkPtr<CRoutingTableBase> t;
        CIMErrorInfo error;
        ASSERT_TRUE(factory->OpenAndRun(wide.c_str(), t, &error)) << layer;
        auto& kvo = static_cast<CRoutingKvoTable&>(*t);
        auto& blocks = const_cast<CTableBlockDirectory&>(kvo.Blocks());
        const CFieldDictionary& d = kvo.Dictionary();
        int shapeField = -1;
        // If several logical fields were fixed-point, the last one would be taken; -1 remains when
        // there is none.
        for (int i = 0; i < d.GetLogicalFieldCount(); ++i)
            if (d.IsFixedPoint(i)) shapeField = i;
        ASSERT_GE(shapeField, 0) << layer;
        double origin[2], factor = 0;
        // origin and factor define the grid: a source coordinate x lies at (x - origin) / factor
        // in grid units. The decoders deliver whole numbers in these units.
        ASSERT_TRUE(d.GetFixedScale(shapeField, origin, &factor));
        // Blocks are addressed by physical field, while the scale above is asked for by logical
        // field.
        const int physical = d.GetPhysicalFieldOf(shapeField);
        CBitStream stream(1);
        stream.Open(wide.c_str(), 1024);
        SHPHandle shp = SHPOpen(source.c_str(), "rb");
        ASSERT_NE(shp, nullptr);
        // Runs on across the blocks, because shapelib numbers the records of the whole file. The
        // comparison relies on the table keeping the source's record order.
        int record = 0;
        for (std::uint32_t b = 0; b < blocks.GetCount(); ++b) {
            std::uint32_t rows = 0, cell = 0;
            blocks.GetRecordCount(b, &rows);
            ASSERT_TRUE(blocks.GetCell(b, static_cast<std::uint32_t>(physical), &cell));
            auto coder = netcoders::CreateFieldCoderByGuid(d.PhysicalAt(physical).compression, nullptr);
            // The coder made for the column's compression decides the path: a point coder is
            // handled here, and anything else must turn out to be a line coder below.
            if (auto* pts = dynamic_cast<netcoders::CPointFieldCoder*>(coder.get())) {
                pts->SetStream(&stream);
                stream.Seek(cell);
                pts->Begin();
                for (std::uint32_t r = 0; r < rows; ++r, ++record) {
                    netcoders::CPointValue p;
                    netcoders::CCodedValue v;
                    v.dest = &p;
                    pts->Read(v);
                    SHPObject* o = SHPReadObject(shp, record);
                    ASSERT_NE(o, nullptr);
                    const std::string where = std::string(layer) + " record " + std::to_string(record);
                    ASSERT_FALSE(v.isNull) << where;
                    ASSERT_EQ(o->nVertices, 1) << where;
                    const double gx = (o->padfX[0] - origin[0]) / factor, gy = (o->padfY[0] - origin[1]) / factor;
                    // Rounding to the nearest grid point moves a coordinate by at most half a
                    // unit; 1e-4 allows for floating-point error. With origin 10 and factor 0.5,
                    // 12.3 lies at 4.6 and is stored as 5, which is off by 0.4.
                    ASSERT_LE(std::fabs(gx - p.x), 0.5 + 1e-4) << where;
                    ASSERT_LE(std::fabs(gy - p.y), 0.5 + 1e-4) << where;
                    SHPDestroyObject(o);
                    ++pointRecords;
                }
                EXPECT_TRUE(pts->End());
                // The block has been read in full as points, so the line path is skipped.
                continue;
            }
            auto* lines = dynamic_cast<netcoders::CLineFieldCoder*>(coder.get());
            ASSERT_NE(lines, nullptr) << layer;
            lines->SetStream(&stream);
            stream.Seek(cell);
            lines->Begin();
            // The buffers are sized from the coder's limits, asked for after Begin, and used again
            // for each record of the block. xy holds x and y in turn, two numbers per point.
            std::vector<std::uint32_t> sizes(lines->MaxParts());
            std::vector<std::int32_t> xy(2 * static_cast<std::size_t>(lines->MaxPoints()) + 2);
            for (std::uint32_t r = 0; r < rows; ++r, ++record) {
                netcoders::CLineValue line;
                // The line value only points at the buffers, so both have to be in place before
                // Read fills them.
                line.partSizes = sizes.data();
                line.xy = xy.data();
                netcoders::CCodedValue v;
                v.dest = &line;
                lines->Read(v);
                SHPObject* o = SHPReadObject(shp, record);
                ASSERT_NE(o, nullptr);
                const std::string where = std::string(layer) + " record " + std::to_string(record);
                ASSERT_EQ(line.points, static_cast<std::uint32_t>(o->nVertices)) << where;
                // shapelib can report no parts for a shape, which the decoder is expected to
                // deliver as a single part.
                ASSERT_EQ(line.parts, static_cast<std::uint32_t>(std::max(1, o->nParts))) << where;
                // The box starts inside out, so the first point sets all four sides.
                std::int32_t xmin = INT32_MAX, ymin = INT32_MAX, xmax = INT32_MIN, ymax = INT32_MIN;
                for (int i = 0; i < o->nVertices; ++i) {
                    const double gx = (o->padfX[i] - origin[0]) / factor, gy = (o->padfY[i] - origin[1]) / factor;
                    ASSERT_LE(std::fabs(gx - xy[2 * i]), 0.5 + 1e-4) << where << " point " << i;
                    ASSERT_LE(std::fabs(gy - xy[2 * i + 1]), 0.5 + 1e-4) << where << " point " << i;
                    // The box is gathered from the decoded points, not the source ones, so it can
                    // be compared exactly, without a rounding allowance.
                    xmin = std::min(xmin, xy[2 * i]);
                    ymin = std::min(ymin, xy[2 * i + 1]);
                    xmax = std::max(xmax, xy[2 * i]);
                    ymax = std::max(ymax, xy[2 * i + 1]);
                    ++points;
                }
                // A part's size is the distance to the next part's start: starts 0, 4 and 9 give
                // sizes 4 and 5. The last part has no next start and is not compared.
                for (int p = 0; p + 1 < o->nParts; ++p)
                    ASSERT_EQ(sizes[p], static_cast<std::uint32_t>(o->panPartStart[p + 1] - o->panPartStart[p])) << where;
                EXPECT_EQ(line.xmin, xmin) << where;
                EXPECT_EQ(line.ymin, ymin) << where;
                // The upper sides lie one past the largest coordinate: points with x from 3 to 7
                // have xmin 3 and xmax 8. The lower sides are inclusive.
                EXPECT_EQ(line.xmax, xmax + 1) << where;
                EXPECT_EQ(line.ymax, ymax + 1) << where;
                SHPDestroyObject(o);
                ++records;
            }
            EXPECT_TRUE(lines->End());
        }
        SHPClose(shp);
    }
    std::printf("%lld records, %lld points, %lld point records\n", records, points, pointRecords);
    // The minimum keeps the test from passing when hardly any line has been decoded.
    EXPECT_GT(points, 25000);
    EXPECT_EQ(pointRecords, 17);  // kirchberg addresses
}

}  // namespace
