// Point coding: layout goldens and round trips over both forms and versions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/Compressor/pointCompr.h"
#include "tests/engine/Compressor/CodingTestUtil.h"
#include "tests/engine/Decompressor/ShapeTestUtil.h"

namespace {

using namespace codingtest;
using namespace shapetest;

// Codes columns of points with the 32-bit or 64-bit point compressor, decodes them and compares
// the result with the source rows. Rows and grid settings come together as named columns, which
// are turned into shapes plus a null byte per row, compressed into a fresh stream and read back as
// a block. The expected coordinates are grid numbers quantised here from the source rows, so
// decoded points are compared as whole cells and not as doubles. Further tests fix exact bits for
// small columns, the refusal messages and the handling of a shape that is not a point.
struct Row {
    bool present = true;  // false: no shape (null flag)
    double x = 0, y = 0;
    bool hasZ = false, hasM = false, hasId = false;
    double z = 0, m = 0;
    std::int32_t id = 0;
};

struct Params {
    double grid = 0.01, originX = -500, originY = 250, gridZ = 0.5, originZ = 10;
};

// Here nulls holds one byte per shape, nonzero for a null row. The grid settings must be in the
// parameter set before Compress runs. The pair wide with V2 is refused with an exception, so
// callers leave it out.
std::vector<std::uint8_t> EncodePoints(bool wide, bool v9, const std::vector<decore::shp_t>& shapes,
                                       const std::vector<std::uint8_t>& nulls, const Params& p) {
    std::unique_ptr<ICdfCompressor> c;
    if (wide) c.reset(new CdfPointCompressor<int64Type>());
    else c.reset(new CdfPointCompressor<intType>());
    CdfParamSet* ps = c->GetParams();
    ps->gridSize = p.grid;
    ps->originX = p.originX;
    ps->originY = p.originY;
    ps->gridSizeZ = p.gridZ;
    ps->originZ = p.originZ;
    Ref<ICdfDataAccessor> acc(new ArrayAccessor<decore::shp_t>(shapes, &nulls));
    Ref<CdfBufStream> s(CdfBufStream::Create(v9));
    c->Compress(acc.get(), v9, s.get());
    return std::vector<std::uint8_t>(s->GetData(), s->GetData() + s->GetLength());
}

// The fixed seed makes the rows repeat from run to run. Coordinates are whole hundredths from
// -1000 to 999.99, in step with the default grid of 0.01. Adding or reordering a draw changes the
// rows that follow.
std::vector<Row> RandomRows(int n, unsigned seed, bool extras, int nullEvery) {
    std::mt19937_64 rng(seed);
    std::vector<Row> rows(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        Row& r = rows[static_cast<std::size_t>(i)];
        r.x = static_cast<double>(rng() % 200000) / 100.0 - 1000;
        r.y = static_cast<double>(rng() % 200000) / 100.0 - 1000;
        // Testing nullEvery first avoids a modulo by zero, so 0 means no null rows. A null row
        // keeps its coordinates, which must not show up in the decoded block.
        if (nullEvery && rng() % nullEvery == 0) r.present = false;
        if (extras) {
            r.hasZ = rng() % 3 != 0;
            // The value is drawn even when hasZ is false. About one in eleven is NaN, to reach the
            // empty z value; the others are multiples of 0.5, the default gridZ.
            r.z = rng() % 11 == 0 ? std::nan("") : static_cast<double>(rng() % 1000) / 2;
            r.hasM = rng() % 2 == 0;
            r.m = rng() % 7 == 0 ? std::nan("") : static_cast<double>(rng() % 100000) / 1000;
            r.hasId = rng() % 4 != 0;
            r.id = static_cast<std::int32_t>(rng());
        }
    }
    return rows;
}

struct Column {
    const char* name;
    std::vector<Row> rows;
    Params params;
};

std::vector<Column> Columns(bool wide) {
    std::vector<Column> cols;
    cols.push_back({"random", RandomRows(500, 1, false, 0), {}});
    cols.push_back({"with nulls", RandomRows(400, 2, false, 5), {}});
    cols.push_back({"extras", RandomRows(300, 3, true, 6), {}});
    std::vector<Row> track;
    for (int i = 0; i < 300; ++i) track.push_back(Row{true, 10.0 + i * 0.37, 20.0 - i * 0.21});
    // The column opens with a null, so the steady steps begin only at the second row.
    track.front().present = false;
    cols.push_back({"track", track, {}});
    std::vector<Row> allNull(20);
    for (Row& r : allNull) r.present = false;
    cols.push_back({"all null", allNull, {}});
    cols.push_back({"single", {Row{true, 3.0, -7.0}}, {}});
    cols.push_back({"empty", {}, {}});
    // Both limits fit their signed grid type: 4.0e18 is below 2^63, about 9.2e18, and 2.0e9 is
    // below 2147483647. The step from -big to big still fits 64 bits at 8.0e18, but at 4.0e9 it
    // exceeds a signed 32-bit number.
    const double big = wide ? 4.0e18 : 2.0e9;
    cols.push_back({"extremes", {Row{true, -big, big}, Row{true, big, -big}, Row{true, 0, 0}, Row{true, -big, -big}}, Params{1, 0, 0, 1, 0}});
    // These rows stay marked present, so the NaN alone has to make them null, whichever coordinate
    // holds it.
    Row nanX{true, std::nan(""), 5};
    Row nanY{true, 5, std::nan("")};
    cols.push_back({"NaN coordinates are null", {Row{true, 1, 2}, nanX, nanY, Row{true, 3, 4}}, {}});
    return cols;
}

TEST(PointCoding, RoundTrips) {
    for (bool wide : {false, true}) {
        for (bool v9 : {false, true}) {
            if (wide && !v9) continue;
            for (const Column& col : Columns(wide)) {
                SCOPED_TRACE(std::string(col.name) + (wide ? " / Point64" : " / Point") + (v9 ? " / V9" : " / V2"));
                const int n = static_cast<int>(col.rows.size());
                std::vector<decore::shp_t> shapes;
                std::vector<std::uint8_t> nulls;
                for (const Row& r : col.rows) {
                    // An absent z, m or id is passed as a null pointer, whatever number the row
                    // holds in that field.
                    shapes.push_back(MakePoint(r.x, r.y, r.hasZ ? &r.z : nullptr, r.hasM ? &r.m : nullptr, r.hasId ? &r.id : nullptr));
                    nulls.push_back(!r.present);
                }
                std::vector<std::uint8_t> bytes;
                ASSERT_NO_THROW(bytes = EncodePoints(wide, v9, shapes, nulls, col.params));
                CDecodedBlock out;
                const CdfKind kind = wide ? CdfKind::Point64 : CdfKind::Point;
                int used = -1;
                ASSERT_NO_THROW(used = Decode(kind, v9, bytes, n, out));
                bool allNull = true;
                // Comparing a coordinate with itself is the NaN test. With no rows the loop does
                // not run and allNull stays true.
                for (const Row& r : col.rows) allNull = allNull && (!r.present || r.x != r.x || r.y != r.y);
                // Decode reports the bytes it used: the whole buffer for a column with values, but
                // 0 for an all-null or empty one.
                EXPECT_EQ(used, allNull ? 0 : static_cast<int>(bytes.size()));
                ASSERT_EQ(out.valueKind, 8);
                ASSERT_EQ(Shapes(out).size(), static_cast<std::size_t>(n));
                // An empty column must not carry the all-null flag, hence the extra test of n.
                EXPECT_EQ((out.flags & kBlockAllNull) != 0, allNull && n > 0);
                const double s = 1 / col.params.grid;
                for (int i = 0; i < n; ++i) {
                    const Row& r = col.rows[static_cast<std::size_t>(i)];
                    const bool isNull = !r.present || r.x != r.x || r.y != r.y;
                    ASSERT_EQ(RowIsNull(out, i), isNull) << i;
                    if (isNull) continue;
                    const decore::shp_t& got = Shapes(out)[static_cast<std::size_t>(i)];
                    // The 32-bit result is widened, so one comparison serves both forms.
                    const std::int64_t gx = wide ? Quantize64(r.x, s, col.params.originX) : Quantize32(r.x, s, col.params.originX);
                    const std::int64_t gy = wide ? Quantize64(r.y, s, col.params.originY) : Quantize32(r.y, s, col.params.originY);
                    ASSERT_EQ(GridX(got, 0, wide), gx) << i;
                    ASSERT_EQ(GridY(got, 0, wide), gy) << i;
                    ASSERT_EQ(got.GetGeneralType(), 52u);
                    // V2 carries no z, m or id, so these are expected to be missing there even
                    // when the source row had them.
                    ASSERT_EQ(got.HasZ(), v9 && r.hasZ) << i;
                    ASSERT_EQ(got.HasM(), v9 && r.hasM) << i;
                    ASSERT_EQ(got.HasID(), v9 && r.hasId) << i;
                    if (got.HasZ()) {
                        const double z = decore::LoadDouble(got.GetZ(0));
                        // A NaN z comes back as EmptyValue, and comparing the bits tells that
                        // exact pattern from other doubles. An ordinary z comes back as its grid
                        // number, not scaled back to a coordinate.
                        if (r.z != r.z) ASSERT_EQ(std::bit_cast<std::uint64_t>(z), std::bit_cast<std::uint64_t>(decore::EmptyValue));
                        else ASSERT_EQ(z, static_cast<double>(Quantize64(r.z, 1 / col.params.gridZ, col.params.originZ))) << i;
                    }
                    if (got.HasM()) {
                        const double m = decore::LoadDouble(got.GetM(0));
                        // Unlike z, m is not put on a grid: a number returns exactly and NaN
                        // returns as NaN.
                        if (r.m != r.m) ASSERT_TRUE(m != m);
                        else ASSERT_EQ(m, r.m);
                    }
                    if (got.HasID()) {
                        ASSERT_EQ(decore::LoadInt32(got.GetID(0)), r.id);
                    }
                }
            }
        }
    }
}

std::string Word(std::uint32_t v) { return BitString(reinterpret_cast<const std::uint8_t*>(&v), 32); }

// One point: both modes cost the same and the mean mode is kept; the point
// is the header's mean and the body codes nothing (one class of length 0).
TEST(PointCoding, SinglePointGolden) {
    // Grid 1 with origins at 0 makes the grid numbers equal the coordinates, 5 and -3.
    const auto bytes = EncodePoints(false, false, {MakePoint(5, -3)}, {0}, Params{1, 0, 0, 1, 0});
    const std::string want = "0" "1" + Word(5) + Word(static_cast<std::uint32_t>(-3)) + "001" "000000" "0" "1" + "100000" "100000" "0";
    EXPECT_EQ(BitString(bytes.data(), static_cast<int>(want.size())), want);
    // The fields add up to 90 bits, so (90 + 7) / 8 gives 12 bytes and nothing may follow but the
    // padding of the last byte.
    EXPECT_EQ(bytes.size(), (want.size() + 7) / 8);
}

TEST(PointCoding, AllNullColumnIsTwoBits) {
    // The first shape has null flag 0 but is default-constructed, and it still counts as null. The
    // byte 3 is the two 1 bits; in V9 four bytes come before it.
    const auto v2 = EncodePoints(false, false, {decore::shp_t(), decore::shp_t()}, {0, 1}, {});
    EXPECT_EQ(v2, (std::vector<std::uint8_t>{3}));
    const auto v9 = EncodePoints(true, true, {decore::shp_t()}, {1}, {});
    EXPECT_EQ(v9, (std::vector<std::uint8_t>{3, 0, 0, 0, 3}));
}

// V9 without nulls and extras: four 0 flag bits, no bit array.
TEST(PointCoding, PlainV9HeaderHasNoFlagBits) {
    const auto bytes = EncodePoints(false, true, {MakePoint(1, 1), MakePoint(2, 2)}, {0, 0}, Params{1, 0, 0, 1, 0});
    EXPECT_EQ(BitString(bytes.data() + 4, 4), "0000");
}

TEST(PointCoding, Refusals) {
    CdfPointCompressor<int64Type> wide;
    Ref<ICdfDataAccessor> acc(new ArrayAccessor<decore::shp_t>({MakePoint(1, 2)}, nullptr));
    Ref<CdfBufStream> s(CdfBufStream::Create(false));
    EXPECT_EQ(MessageOf([&] { wide.Compress(acc.get(), false, s.get()); }), "Point64Compressor in V2 does not supported");
    CdfPointCompressor<intType> narrow;
    // The same column passes with the default grid, so the refusal that follows comes from the
    // changed gridSize alone.
    EXPECT_EQ(MessageOf([&] { narrow.Compress(acc.get(), false, s.get()); }), "");
    // At this cell size a distance of 1 spans 1e10 cells, far beyond a signed 32-bit number.
    narrow.gridSize = 1e-10;
    EXPECT_EQ(MessageOf([&] { narrow.Compress(acc.get(), false, s.get()); }), "coordinate outside the grid");
    const double z = 1;
    Ref<ICdfDataAccessor> withZ(new ArrayAccessor<decore::shp_t>({MakePoint(1, 2, &z)}, nullptr));
    // The grid has to be usable again, or the coordinates would be refused before the missing z
    // grid is noticed. The stream must be V9 as well, since V2 does not code z.
    narrow.gridSize = 1;
    narrow.gridSizeZ = 0;
    Ref<CdfBufStream> s9(CdfBufStream::Create(true));
    EXPECT_EQ(MessageOf([&] { narrow.Compress(withZ.get(), true, s9.get()); }), "no gridSizeZ");
}

// Another kind of shape in a point column is coded by its first point.
TEST(PointCoding, OtherKindsGiveTheirFirstPoint) {
    // The shape has the points (7, 8) and (9, 10); one row comes back, holding only the first.
    const auto bytes = EncodePoints(false, true, {MakeShape(50, {{{7, 8}, {9, 10}}})}, {0}, Params{1, 0, 0, 1, 0});
    CDecodedBlock out;
    Decode(CdfKind::Point, true, bytes, 1, out);
    EXPECT_EQ(GridX(Shapes(out)[0], 0, false), 7);
    EXPECT_EQ(GridY(Shapes(out)[0], 0, false), 8);
}

}  // namespace
