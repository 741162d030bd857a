// Real shapes from the sample shapefiles through the point and line codings:
// every decoded grid value equals the quantised source coordinate.
#include <gtest/gtest.h>

#include "engine/Decompressor/lineCompr.h"
#include "tests/engine/Compressor/CodingTestUtil.h"
#include "tests/engine/Decompressor/ShapeTestUtil.h"
#include "tests/engine/Decompressor/ShapefileColumns.h"

namespace {

using namespace codingtest;
using namespace shapetest;

// A row ties a sample file to one coding and table version; the same grid and origin feed both the
// compressor and the expected values.
struct Case {
    const char* file;
    CdfKind kind;
    bool v9;
    double grid, originX, originY;
};

// Longitudes span 360 degrees: at a grid of 1e-6 that is 3.6e8 cells, which fit in 32 bits, while
// 1e-9 gives 3.6e11 and so goes with the 64-bit kinds.
const Case kCases[] = {
    {"naturalearth_cities.shp", CdfKind::Point, false, 1e-6, -180, -90},
    {"naturalearth_cities.shp", CdfKind::Point64, true, 1e-9, -180, -90},
    {"world.shp", CdfKind::Line, false, 1e-6, -180, -90},
    {"world.shp", CdfKind::BBox, true, 1e-6, -180, -90},
    {"nybb.shp", CdfKind::Line, true, 0.01, 900000, 110000},
    {"nybb.shp", CdfKind::SepLine64, true, 0.0001, 900000, 110000},
    {"storms_xyz.shp", CdfKind::Line, true, 1e-6, -180, -90},
    {"storms_xyzm.shp", CdfKind::Line64, true, 1e-9, -180, -90},
};

TEST(ShapefileColumns, RoundTripThroughTheShapeCodings) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.file) + " / " + CompressionKindOf(c.kind).name);
        const std::vector<decore::shp_t> shapes = ReadShapefile(ShapefilePath(c.file));
        // An empty list would let the comparison loops pass without a check and make shapes[0]
        // below invalid.
        ASSERT_FALSE(shapes.empty());
        Ref<ICdfCompressor> comp(CreateCdfCompressor(KindGuid(c.kind), nullptr));
        CdfParamSet* ps = comp->GetParams();
        ps->gridSize = c.grid;
        ps->originX = c.originX;
        ps->originY = c.originY;
        // Z has its own grid; the scale 1000 and origin 0 in the Z comparison below have to match
        // these two values.
        ps->gridSizeZ = 0.001;
        ps->originZ = 0;
        Ref<ICdfDataAccessor> acc(new ArrayAccessor<decore::shp_t>(shapes, nullptr));
        Ref<CdfBufStream> s(CdfBufStream::Create(c.v9));
        ASSERT_NO_THROW(comp->Compress(acc.get(), c.v9, s.get()));
        const std::vector<std::uint8_t> bytes(s->GetData(), s->GetData() + s->GetLength());
        const bool point = c.kind == CdfKind::Point || c.kind == CdfKind::Point64;
        const bool wide = CompressionKindOf(c.kind).wide;
        CDecodedBlock out;
        // The block's value kind is set before decoding: 52 for the point codings, otherwise the
        // general type of the first shape on behalf of the whole file.
        out.valueKind = point ? 52 : static_cast<std::int32_t>(shapes[0].GetGeneralType());
        ASSERT_EQ(Decode(c.kind, c.v9, bytes, static_cast<int>(shapes.size()), out), static_cast<int>(bytes.size()));
        const double sc = 1 / c.grid;
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            const decore::shp_t& src = shapes[i];
            const decore::shp_t& got = Shapes(out)[i];
            // Fatal checks of the counts come first, since the loops index the decoded shape by
            // the source's counts.
            ASSERT_EQ(got.GetPointCount(), src.GetPointCount()) << i;
            if (!point) {
                ASSERT_EQ(got.GetPartCount(), src.GetPartCount()) << i;
                for (int p = 0; p < src.GetPartCount(); ++p) ASSERT_EQ(decore::LoadInt32(got.GetPart(p)), decore::LoadInt32(src.GetPart(p)));
            }
            for (int k = 0; k < src.GetPointCount(); ++k) {
                const double x = decore::LoadDouble(src.GetPoint(k)), y = decore::LoadDouble(src.GetPoint(k) + 8);
                ASSERT_EQ(GridX(got, k, wide), wide ? Quantize64(x, sc, c.originX) : Quantize32(x, sc, c.originX)) << i << " " << k;
                ASSERT_EQ(GridY(got, k, wide), wide ? Quantize64(y, sc, c.originY) : Quantize32(y, sc, c.originY)) << i << " " << k;
                // Z comes back as a grid number stored in a double, not as a coordinate: a source
                // Z of 1.5 is expected as 1500.
                if (c.v9 && src.HasZ()) {
                    ASSERT_EQ(decore::LoadDouble(got.GetZ(k)), static_cast<double>(Quantize64(decore::LoadDouble(src.GetZ(k)), 1000, 0)));
                }
                if (c.v9 && src.HasM()) {
                    const double m = decore::LoadDouble(src.GetM(k)), back = decore::LoadDouble(got.GetM(k));
                    // NaN is unequal to itself, so a NaN measure needs its own branch; other
                    // measures are not quantised and must come back exactly.
                    if (m != m) {
                        ASSERT_TRUE(back != back);
                    } else {
                        ASSERT_EQ(back, m);
                    }
                }
            }
        }
    }
}

}  // namespace
