// Line, separated-line and box codings: round trips over kinds, forms and
// versions, layout goldens, the offset table and rows read one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "engine/Compressor/lineCompr.h"
#include "engine/Decompressor/lineCompr.h"
#include "tests/engine/Compressor/CodingTestUtil.h"
#include "tests/engine/Decompressor/ShapeTestUtil.h"

namespace {

using namespace codingtest;
using namespace shapetest;

// grid is the size of a cell, so the scale used for checking is 1 / grid. With gridZ 0.25 and
// originZ -100 the Z values that RandomRows draws fall exactly on grid points: -99.75 becomes 1.
struct Params {
    double grid = 0.001, originX = -180, originY = -90, gridZ = 0.25, originZ = -100;
    bool firstPointBased = false;
    int precision = 15;
};

// z, m and ids run flat over the points of all parts. They may be filled while their has flag is
// off; ShapeOf then leaves them out. A row that is present but has no parts is a shape without
// points, which is not the same as a null row.
struct Row {
    bool present = true;
    std::uint32_t kind = 50;
    std::vector<std::vector<Pt>> parts;
    std::vector<double> z, m;
    std::vector<std::int32_t> ids;
    bool hasZ = false, hasM = false, hasId = false;
};

decore::shp_t ShapeOf(const Row& r) {
    if (!r.present) return decore::shp_t();
    return MakeShape(r.kind, r.parts, r.hasZ ? &r.z : nullptr, r.hasM ? &r.m : nullptr, r.hasId ? &r.ids : nullptr);
}

// Runs the writer for one column. The parameters have to be set before Compress, and a row that is
// not present keeps its default record, which stands for null. With v9 the stream starts with four
// bytes of sums. The bytes are copied out because the stream's reference ends on return.
std::vector<std::uint8_t> EncodeLines(CdfKind kind, bool v9, const std::vector<Row>& rows, const Params& p) {
    Ref<ICdfCompressor> c(CreateCdfCompressor(KindGuid(kind), nullptr));
    CdfParamSet* ps = c->GetParams();
    ps->gridSize = p.grid;
    ps->originX = p.originX;
    ps->originY = p.originY;
    ps->gridSizeZ = p.gridZ;
    ps->originZ = p.originZ;
    ps->firstPointBasedOnFlag = p.firstPointBased;
    ps->precision = p.precision;
    std::vector<CdfValue> records(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].present) {
            records[i].kind = CdfValueKind::Shape;
            records[i].shape = ShapeOf(rows[i]);
        }
    Ref<ICdfDataAccessor> acc(new RecordAccessor(std::move(records)));
    Ref<CdfBufStream> s(CdfBufStream::Create(v9));
    c->Compress(acc.get(), v9, s.get());
    return std::vector<std::uint8_t>(s->GetData(), s->GetData() + s->GetLength());
}

// Each row is a random walk that starts somewhere in a 360 x 180 field. The number of draws
// depends on the arguments, and Columns passes one generator through its calls, so a changed draw
// here also alters the data of later random columns.
std::vector<Row> RandomRows(std::mt19937_64& rng, int n, std::uint32_t kind, bool extras, bool nulls, bool empties) {
    std::vector<Row> rows(static_cast<std::size_t>(n));
    for (Row& r : rows) {
        r.kind = kind;
        if (nulls && rng() % 8 == 0) {
            r.present = false;
            continue;
        }
        // One row in ten or so gets no parts. A multipoint (53) gets at most one, since rng() % 1
        // is 0.
        const int parts = rng() % 10 == 0 ? 0 : 1 + static_cast<int>(rng() % (kind == 53 ? 1 : 4));
        double x = static_cast<double>(rng() % 360000) / 1000 - 180, y = static_cast<double>(rng() % 180000) / 1000 - 90;
        for (int p = 0; p < parts; ++p) {
            r.parts.emplace_back();
            const int pts = 1 + static_cast<int>(rng() % 30);
            for (int k = 0; k < pts; ++k) {
                // The remainder is cast to int before 1000 is subtracted; in unsigned arithmetic 5
                // - 1000 would wrap to a huge number. Steps lie between -0.1 and 0.1.
                x += static_cast<double>(static_cast<int>(rng() % 2001) - 1000) / 1e4;
                y += static_cast<double>(static_cast<int>(rng() % 2001) - 1000) / 1e4;
                const bool empty = empties && rng() % 17 == 0;
                // A drawn point can lose x, y or both, and one NaN is enough to make it empty; if
                // both are kept it stays an ordinary point. The variables x and y are untouched,
                // so the walk goes on from a valid position.
                r.parts.back().push_back(empty ? Pt{rng() % 2 ? std::nan("") : x, rng() % 2 ? y : std::nan("")} : Pt{x, y});
            }
        }
        if (extras) {
            r.hasZ = rng() % 3 != 0;
            r.hasM = rng() % 2 == 0;
            r.hasId = rng() % 3 == 0;
        }
        for (const auto& part : r.parts)
            for (std::size_t k = 0; k < part.size(); ++k) {
                // The three arrays are filled for every point even when the flags are off, so they
                // keep the length that the shape needs. Some Z and M values are NaN to cover empty
                // ones.
                r.z.push_back(rng() % 13 == 0 ? std::nan("") : static_cast<double>(rng() % 4000) / 4 - 100);
                r.m.push_back(rng() % 11 == 0 ? std::nan("") : static_cast<double>(rng() % 100000) / 7);
                r.ids.push_back(static_cast<std::int32_t>(rng()));
            }
    }
    return rows;
}

// geometry is handed to the reader, and the decoded rows must carry it as their type. plainOnly
// keeps a column away from the separated and box kinds, which refuse nulls, Z, M, ids and empty
// points.
struct Column {
    const char* name;
    std::vector<Row> rows;
    Params params;
    std::uint32_t geometry = 50;
    bool plainOnly = false;  // nulls, extras or empty points
};

std::vector<Column> Columns() {
    // The seed is fixed, so each call rebuilds the same columns for the next kind and version.
    std::mt19937_64 rng(11);
    std::vector<Column> cols;
    cols.push_back({"polylines", RandomRows(rng, 200, 50, false, false, false), {}, 50});
    cols.push_back({"polygons, first point based", RandomRows(rng, 150, 51, false, false, false), Params{0.01, 0, 0, 1, 0, true}, 51});
    cols.push_back({"multipoints", RandomRows(rng, 120, 53, false, false, false), {}, 53});
    cols.push_back({"null rows", RandomRows(rng, 150, 50, false, true, false), {}, 50, true});
    cols.push_back({"Z, M and ids", RandomRows(rng, 150, 50, true, true, false), Params{0.001, -180, -90, 0.25, -100, false, 6}, 50, true});
    cols.push_back({"empty points", RandomRows(rng, 100, 50, false, false, true), {}, 50, true});
    Row single;
    single.parts = {{{1.5, 2.5}}};
    cols.push_back({"single point", {single}, Params{0.5, 0, 0, 1, 0}});
    Row none;
    none.parts = {};
    Row two;
    two.parts = {{{1, 1}, {2, 2}}, {{3, 3}}};
    // Rows without points sit before and after a real one, so the first row offers no point to
    // start from and the reader must cope with zero counts at both ends.
    cols.push_back({"rows without points", {none, single, none}, Params{0.5, 0, 0, 1, 0}});
    cols.push_back({"rows without points, several parts", {none, two, none, single}, Params{0.5, 0, 0, 1, 0}});
    std::vector<Row> allNull(5);
    for (Row& r : allNull) r.present = false;
    cols.push_back({"all null", allNull, {}, 50, true});
    cols.push_back({"no rows", {}, {}});
    Row far;
    // With unit cells the coordinates still fit in 32 signed bits, but the step from -2.1e9 to
    // 2.1e9 is 4.2e9 and does not, so the differences need a wider type.
    far.parts = {{{-2.1e9, 2.1e9}, {2.1e9, -2.1e9}}, {{0, 0}}};
    cols.push_back({"extremes", {far, far}, Params{1, 0, 0, 1, 0}});
    // Long jumps between short steps: the two numbers of a jump point take
    // more bits than one load holds, those of a step point fit in one.
    Row jumps;
    jumps.parts.emplace_back();
    std::mt19937_64 jumpRng(5);
    for (int k = 0; k < 300; ++k) {
        const bool jump = jumpRng() % 3 == 0;
        const double dx = jump ? static_cast<double>(jumpRng() % 400000000) - 2e8 : static_cast<double>(jumpRng() % 7) - 3;
        const double dy = jump ? static_cast<double>(jumpRng() % 400000000) - 2e8 : static_cast<double>(jumpRng() % 7) - 3;
        const Pt last = k ? jumps.parts[0].back() : Pt{0, 0};
        // fmod keeps the coordinates within 1e9 of zero; with the origin at -1e9 the grid numbers
        // then run from 0 to about 2e9, below the 32-bit limit of 2147483647.
        jumps.parts[0].push_back({std::fmod(last.x + dx, 1e9), std::fmod(last.y + dy, 1e9)});
    }
    cols.push_back({"long jumps between short steps", {jumps, jumps}, Params{1, -1e9, -1e9, 1, 0}});
    return cols;
}

bool IsWideKind(CdfKind k) { return k == CdfKind::Line64 || k == CdfKind::SepLine64 || k == CdfKind::BBox64; }
// The box kinds count as separated: their rows can be decoded one by one too, and they refuse the
// same input.
bool IsSeparated(CdfKind k) { return k != CdfKind::Line && k != CdfKind::Line64; }

// Grid value a decoded slot should hold for coordinate v.
std::int64_t Expected(double v, double s, double o, bool wide) {
    // v != v is true for NaN alone. An empty coordinate is marked by -1 in the wide form and by
    // kEmptyGrid32 in the narrow one.
    if (v != v) return wide ? -1 : static_cast<std::int64_t>(kEmptyGrid32);
    return wide ? Quantize64(v, s, o) : Quantize32(v, s, o);
}
// Decoded points hold grid numbers in the 8-byte places of the doubles, y behind x. In the narrow
// form all 64 bits are first compared with the empty marker; if they differ, the low 32 bits are
// the signed number.
std::int64_t Slot(const decore::shp_t& s, int i, bool y, bool wide) {
    const BYTE* p = s.GetPoint(i) + (y ? 8 : 0);
    const std::uint64_t raw = decore::LoadUInt64(p);
    if (wide) return static_cast<std::int64_t>(raw);
    return raw == kEmptyGrid32 ? static_cast<std::int64_t>(raw) : decore::LoadInt32(p);
}

// Compares one decoded row with its source, working out the expected grid numbers with the
// quantizer. A failed ASSERT leaves just this function, so the caller goes on with the next row.
void CheckRow(const Row& r, const decore::shp_t& got, const Params& p, bool wide, bool v9, std::uint32_t geometry) {
    std::vector<Pt> pts;
    for (const auto& part : r.parts) pts.insert(pts.end(), part.begin(), part.end());
    ASSERT_EQ(got.GetGeneralType(), geometry);
    ASSERT_EQ(got.GetPointCount(), static_cast<int>(pts.size()));
    // Multipoints are not checked for parts, nor are rows without points. Parts are stored as the
    // index of their first point: parts of 2 and 1 points start at 0 and 2.
    if (geometry != 53 && !pts.empty()) {
        ASSERT_EQ(got.GetPartCount(), static_cast<int>(r.parts.size()));
        int at = 0;
        for (std::size_t k = 0; k < r.parts.size(); ++k) {
            ASSERT_EQ(decore::LoadInt32(got.GetPart(static_cast<int>(k))), at);
            at += static_cast<int>(r.parts[k].size());
        }
    }
    const double s = 1 / p.grid;
    for (std::size_t k = 0; k < pts.size(); ++k) {
        // One NaN makes the whole point empty, so both slots must show the marker even where the
        // other coordinate was valid.
        const bool empty = pts[k].x != pts[k].x || pts[k].y != pts[k].y;
        ASSERT_EQ(Slot(got, static_cast<int>(k), false, wide), empty ? Expected(NAN, s, 0, wide) : Expected(pts[k].x, s, p.originX, wide)) << k;
        ASSERT_EQ(Slot(got, static_cast<int>(k), true, wide), empty ? Expected(NAN, s, 0, wide) : Expected(pts[k].y, s, p.originY, wide)) << k;
    }
    const bool hasPts = !pts.empty();
    // V2 drops Z, M and ids without raising in the plain kind, and a row without points loses them
    // in V9 too.
    ASSERT_EQ(got.HasZ(), v9 && r.hasZ && hasPts);
    ASSERT_EQ(got.HasM(), v9 && r.hasM && hasPts);
    ASSERT_EQ(got.HasID(), v9 && r.hasId && hasPts);
    for (std::size_t k = 0; k < pts.size(); ++k) {
        if (got.HasZ()) {
            // Z comes back as a grid number stored in a double, not scaled back. An empty one is
            // compared bit by bit, which also works for a NaN, where == would fail.
            const double z = decore::LoadDouble(got.GetZ(static_cast<int>(k)));
            if (r.z[k] != r.z[k]) ASSERT_EQ(std::bit_cast<std::uint64_t>(z), std::bit_cast<std::uint64_t>(decore::EmptyValue));
            else ASSERT_EQ(z, static_cast<double>(Quantize64(r.z[k], 1 / p.gridZ, p.originZ)));
        }
        if (got.HasM()) {
            const double m = decore::LoadDouble(got.GetM(static_cast<int>(k)));
            std::int64_t mm;
            std::int32_t me;
            if (r.m[k] != r.m[k]) {
                ASSERT_TRUE(m != m);
            } else {
                // M is coded in decimal with limited precision, so the source goes through the
                // same split and join before the comparison: at precision 6 the value 100 / 7
                // returns as 14.2857.
                SplitDouble(r.m[k], p.precision, mm, me);
                ASSERT_EQ(m, JoinDouble(mm, me, p.precision));
            }
        }
        if (got.HasID()) {
            ASSERT_EQ(decore::LoadInt32(got.GetID(static_cast<int>(k))), r.ids[k]);
        }
    }
}

const CdfKind kLineKinds[] = {CdfKind::Line, CdfKind::Line64, CdfKind::SepLine, CdfKind::SepLine64, CdfKind::BBox, CdfKind::BBox64};

TEST(LineCoding, RoundTrips) {
    for (CdfKind kind : kLineKinds) {
        for (bool v9 : {false, true}) {
            const bool wide = IsWideKind(kind);
            // The 64-bit kinds have no V2 form; the Refusals test covers that pair.
            if (wide && !v9) continue;
            for (const Column& col : Columns()) {
                SCOPED_TRACE(std::string(col.name) + " / " + CompressionKindOf(kind).name + (v9 ? " / V9" : " / V2"));
                if (IsSeparated(kind) && col.plainOnly) continue;
                // V2 has no Z, M, ids or empty points.
                if (!v9 && std::string(col.name) == "empty points") continue;
                const int n = static_cast<int>(col.rows.size());
                std::vector<std::uint8_t> bytes;
                ASSERT_NO_THROW(bytes = EncodeLines(kind, v9, col.rows, col.params));
                CDecodedBlock out;
                // valueKind goes in as the geometry type and comes out as 8, so it has to be set
                // anew for each decode.
                out.valueKind = static_cast<std::int32_t>(col.geometry);
                int used = -1;
                ASSERT_NO_THROW(used = Decode(kind, v9, bytes, n, out));
                bool allNull = true;
                for (const Row& r : col.rows) allNull = allNull && !r.present;
                // An all-null column reports 0 bytes used, and any other must be consumed to its
                // last byte. For a column without rows allNull stays true, so 0 is expected there
                // as well, while the flag checked below must stay clear.
                EXPECT_EQ(used, allNull ? 0 : static_cast<int>(bytes.size()));
                ASSERT_EQ(out.valueKind, 8);
                ASSERT_EQ(Shapes(out).size(), static_cast<std::size_t>(n));
                EXPECT_EQ((out.flags & kBlockAllNull) != 0, allNull && n > 0);
                for (int i = 0; i < n; ++i) {
                    const Row& r = col.rows[static_cast<std::size_t>(i)];
                    ASSERT_EQ(RowIsNull(out, i), !r.present) << i;
                    if (!r.present) continue;
                    SCOPED_TRACE(i);
                    CheckRow(r, Shapes(out)[static_cast<std::size_t>(i)], col.params, wide, v9, col.geometry);
                    if (IsSeparated(kind)) {
                        decore::shp_t alone;
                        // Row i is decoded without the rows before it, and the result must equal
                        // the sequential one byte for byte. State carried over from one row to the
                        // next would break this.
                        ASSERT_NO_THROW(DecodeSeparatedRow(kind, v9, bytes.data(), static_cast<int>(bytes.size()), i, col.geometry, alone));
                        const decore::shp_t& seq = Shapes(out)[static_cast<std::size_t>(i)];
                        ASSERT_EQ(alone.GetSize(), seq.GetSize());
                        ASSERT_EQ(std::memcmp(alone.GetData(), seq.GetData(), seq.GetSize()), 0);
                    }
                }
            }
        }
    }
}

// The box table holds each row's grid extent; rows decode as in a separated
// column of the same shapes.
TEST(LineCoding, BoxTable) {
    std::mt19937_64 rng(5);
    const std::vector<Row> rows = RandomRows(rng, 40, 50, false, false, false);
    const Params p;
    for (bool wide : {false, true}) {
        const CdfKind kind = wide ? CdfKind::BBox64 : CdfKind::BBox;
        const auto bytes = EncodeLines(kind, true, rows, p);
        const auto sep = EncodeLines(wide ? CdfKind::SepLine64 : CdfKind::SepLine, true, rows, p);
        // An entry is 4 bytes followed by min x, min y, max x and max y: 4 + 4 x 4 = 20, or 4 + 4
        // x 8 = 36 in the wide form. The table starts at byte 8, behind the sums and the row
        // count.
        const int entry = wide ? 36 : 20;
        ASSERT_EQ(decore::LoadInt32(bytes.data() + 4), 40);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const BYTE* e = bytes.data() + 8 + entry * i;
            std::vector<Pt> pts;
            for (const auto& part : rows[i].parts) pts.insert(pts.end(), part.begin(), part.end());
            // A row without points has no extent to compare.
            if (pts.empty()) continue;
            std::int64_t b[4] = {INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
            for (const Pt& q : pts) {
                const std::int64_t gx = Expected(q.x, 1 / p.grid, p.originX, wide), gy = Expected(q.y, 1 / p.grid, p.originY, wide);
                b[0] = std::min(b[0], gx), b[1] = std::min(b[1], gy), b[2] = std::max(b[2], gx), b[3] = std::max(b[3], gy);
            }
            for (int k = 0; k < 4; ++k) {
                const std::int64_t got = wide ? static_cast<std::int64_t>(decore::LoadUInt64(e + 4 + 8 * k)) : decore::LoadInt32(e + 4 + 4 * k);
                ASSERT_EQ(got, b[k]) << i << " " << k;
            }
        }
        CDecodedBlock a, s;
        Decode(kind, true, bytes, 40, a);
        Decode(wide ? CdfKind::SepLine64 : CdfKind::SepLine, true, sep, 40, s);
        for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(Shapes(a)[i] == Shapes(s)[i]) << i;
    }
}

TEST(LineCoding, Goldens) {
    // All null: the two bits 1, 1 (V9: behind the sums of the head).
    std::vector<Row> nulls(3);
    for (Row& r : nulls) r.present = false;
    // Two set bits make the byte 3. In V9 that byte belongs to the head, so the first sum is 3 and
    // the second, over an empty body, is 0.
    EXPECT_EQ(EncodeLines(CdfKind::Line, false, nulls, {}), (std::vector<std::uint8_t>{3}));
    EXPECT_EQ(EncodeLines(CdfKind::Line, true, nulls, {}), (std::vector<std::uint8_t>{3, 0, 0, 0, 3}));
    // One row: the offset table {1, offset}, the row right behind the header.
    Row one;
    one.parts = {{{0, 0}, {1, 1}}};
    const auto sep = EncodeLines(CdfKind::SepLine, false, {one}, Params{1, 0, 0, 1, 0});
    ASSERT_GE(sep.size(), 8u);
    EXPECT_EQ(decore::LoadInt32(sep.data()), 1);
    // V2 has no sums, so the table starts at byte 0: the count takes 4 bytes and the one offset
    // another 4. The column header follows at byte 8, so the row itself must start later than
    // that.
    const std::int32_t offset = decore::LoadInt32(sep.data() + 4);
    EXPECT_GT(offset, 8);
    EXPECT_LT(offset, static_cast<std::int32_t>(sep.size()));
    // V2 header: nullFlag 0, firstPrevFlag 0, firstPointBasedOnFlag 1, onePartFlag 1.
    EXPECT_EQ(BitString(sep.data() + 8, 4), "0011");
    // Plain kind, V9, no flag kinds: nullFlag and the five flag bits are 0.
    const auto plain = EncodeLines(CdfKind::Line, true, {one}, Params{1, 0, 0, 1, 0});
    // The adjacent literals join into one string of nine flags, in which onePartFlag, the last, is
    // the sole bit set.
    EXPECT_EQ(BitString(plain.data() + 4, 9), "000000" "0" "0" "1");
}

// The header of one row (3, 5), (4, 7) on the unit grid, bit by bit from the
// layout: flags, base x, base y, the counts, then the difference header.
TEST(LineCoding, HeaderGoldenPinsTheBasePoint) {
    Row row;
    row.parts = {{{3, 5}, {4, 7}}};
    const std::string baseX = "11" + std::string(30, '0');   // 3, 32 bits, low bit first
    const std::string baseY = "101" + std::string(29, '0');  // 5
    const std::string two = "010000";                        // Var5(2): 5 data bits, then "more" 0
    const std::string numLenHead = "0" "0" "1" "000000" "0";  // first 0, null 0, base 1, Var5(0), mult 0
    struct Case {
        bool v9;
        std::string bits;
    } cases[] = {
        // nullFlag, firstPrevFlag, firstPointBasedOnFlag, onePartFlag; base x, base y;
        // total points, largest point count; difference header and directFlag 1.
        {false, "0" "0" "0" "1" + baseX + baseY + two + two + numLenHead + "1"},
        // nullFlag, zFlag, mFlag, pointOidFlag, curveFlag, multipatchFlag,
        // firstPrevFlag, firstPointBasedOnFlag, onePartFlag; base x, base y;
        // total points; difference header. Behind the 4-byte sums.
        {true, "000000" "0" "0" "1" + baseX + baseY + two + numLenHead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v9 ? "V9" : "V2");
        const auto bytes = EncodeLines(CdfKind::Line, c.v9, {row}, Params{1, 0, 0, 1, 0});
        const std::size_t skip = c.v9 ? 4 : 0;
        // The length is checked first, since BitString below would otherwise read beyond a stream
        // that is too short.
        ASSERT_GE((bytes.size() - skip) * 8, c.bits.size());
        EXPECT_EQ(BitString(bytes.data() + skip, static_cast<int>(c.bits.size())), c.bits);
        // The reader puts the row back where the base point says.
        CDecodedBlock out;
        Decode(CdfKind::Line, c.v9, bytes, 1, out);
        ASSERT_EQ(Shapes(out).size(), 1u);
        EXPECT_EQ(GridX(Shapes(out)[0], 0, false), 3);
        EXPECT_EQ(GridY(Shapes(out)[0], 0, false), 5);
        EXPECT_EQ(GridX(Shapes(out)[0], 1, false), 4);
        EXPECT_EQ(GridY(Shapes(out)[0], 1, false), 7);
    }
}

// Leaves freed heap blocks of the sizes of the decoders' pages and smaller
// pieces filled with fill, for the next allocations to find.
void SoilFreedMemory(BYTE fill) {
    // All twelve blocks are held together and freed at the end of the function; freeing each at
    // once could hand the same memory out again and soil just one block of each size.
    std::vector<std::unique_ptr<BYTE[]>> blocks;
    for (std::size_t size : {std::size_t{64 * 1024 + 8}, std::size_t{4096}, std::size_t{256}})
        for (int k = 0; k < 4; ++k) {
            blocks.emplace_back(new BYTE[size]);
            std::memset(blocks.back().get(), fill, size);
            asm volatile("" : : "r"(blocks.back().get()) : "memory");  // keep the stores
        }
}

// Curves (V9 plain kinds): the segments' start points and the points after
// them travel raw, two curves sharing an endpoint store it once, the curve
// records come back sorted by start point.
TEST(LineCoding, Curves) {
    struct Curve {
        std::int32_t start, type;
    };
    // A curve runs from its start point to the next one. The rows cover a single curve, two in
    // descending order, two that share point 1 with a third apart, and no curve at all.
    const std::vector<std::vector<Curve>> sets = {{{0, 1}}, {{2, 4}, {0, 5}}, {{0, 1}, {1, 4}, {3, 5}}, {}};
    std::vector<decore::shp_t> shapes;
    for (std::size_t r = 0; r < sets.size(); ++r) {
        const int n = 6;
        const bool curves = !sets[r].empty();
        decore::shp_t s;
        s.Create(decore::shp_t::MakeGeneralType(51, r == 1, false, curves, false), n, 1, static_cast<int>(sets[r].size()));
        s.GetWritableData();
        decore::StoreInt32(s.GetPart(0), 0);
        for (int k = 0; k < n; ++k) {
            // The x values lie off the 0.001 grid, so a raw point and a quantized one can be told
            // apart.
            decore::StoreDouble(s.GetPoint(k), 10.123456789 * (k + 1) + static_cast<double>(r));
            decore::StoreDouble(s.GetPoint(k) + 8, -3.5 * k);
            if (r == 1) decore::StoreDouble(s.GetZ(k), k);
        }
        for (std::size_t c = 0; c < sets[r].size(); ++c) {
            BYTE* rec = s.GetCurve(static_cast<int>(c));
            decore::StoreInt32(rec, sets[r][c].start);
            decore::StoreInt32(rec + 4, sets[r][c].type);
            for (std::uint32_t b = 0; b < decore::CurveDataSize(sets[r][c].type); ++b) rec[8 + b] = static_cast<BYTE>(b * 7 + c + r);
        }
        s.CommitWrite();
        shapes.push_back(s);
    }
    for (CdfKind kind : {CdfKind::Line, CdfKind::Line64}) {
        SCOPED_TRACE(CompressionKindOf(kind).name);
        const bool wide = kind == CdfKind::Line64;
        Ref<ICdfCompressor> c(CreateCdfCompressor(KindGuid(kind), nullptr));
        c->GetParams()->gridSize = 0.001;
        Ref<ICdfDataAccessor> acc(new ArrayAccessor<decore::shp_t>(shapes, nullptr));
        Ref<CdfBufStream> st(CdfBufStream::Create(true));
        c->Compress(acc.get(), true, st.get());
        const std::vector<std::uint8_t> bytes(st->GetData(), st->GetData() + st->GetLength());
        CDecodedBlock out, again;
        out.valueKind = again.valueKind = 51;
        // The two decodes run after freed memory was filled with different bytes, so a byte that
        // the reader leaves unset can show up as a difference between out and again.
        SoilFreedMemory(0xA5);
        ASSERT_EQ(Decode(kind, true, bytes, static_cast<int>(shapes.size()), out), static_cast<int>(bytes.size()));
        SoilFreedMemory(0x5A);
        Decode(kind, true, bytes, static_cast<int>(shapes.size()), again);
        for (std::size_t r = 0; r < shapes.size(); ++r) {
            SCOPED_TRACE(r);
            // A curve record takes less than the room its buffer keeps for
            // it: the buffer must not show what the fresh memory held.
            ASSERT_TRUE(Shapes(again)[r] == Shapes(out)[r]);
            const decore::shp_t& src = shapes[r];
            const decore::shp_t& got = Shapes(out)[r];
            ASSERT_EQ(got.HasCurves(), !sets[r].empty());
            ASSERT_EQ(got.GetCurveCount(), static_cast<int>(sets[r].size()));
            std::vector<Curve> sorted = sets[r];
            // The input may list its curves in any order, but they come back by start point. The
            // source record is therefore looked up by its start, which is unique within a set.
            std::sort(sorted.begin(), sorted.end(), [](const Curve& a, const Curve& b) { return a.start < b.start; });
            std::vector<bool> raw(6, false);
            for (std::size_t k = 0; k < sorted.size(); ++k) {
                const BYTE* rec = got.GetCurve(static_cast<int>(k));
                ASSERT_EQ(decore::LoadInt32(rec), sorted[k].start);
                ASSERT_EQ(decore::LoadInt32(rec + 4), sorted[k].type);
                std::size_t srcIndex = 0;
                while (sets[r][srcIndex].start != sorted[k].start) ++srcIndex;
                ASSERT_EQ(std::memcmp(rec + 8, src.GetCurve(static_cast<int>(srcIndex)) + 8, decore::CurveDataSize(sorted[k].type)), 0);
                // A curve marks two points: start 2 makes points 2 and 3 raw.
                raw[static_cast<std::size_t>(sorted[k].start)] = raw[static_cast<std::size_t>(sorted[k].start) + 1] = true;
            }
            for (int k = 0; k < 6; ++k) {
                const double x = decore::LoadDouble(src.GetPoint(k)), y = decore::LoadDouble(src.GetPoint(k) + 8);
                if (raw[static_cast<std::size_t>(k)]) {
                    // One decoded shape mixes two forms: the end points of a curve keep their
                    // exact doubles, while the others hold grid numbers. A user of the shape has
                    // to know from the curve records which form a point has.
                    ASSERT_EQ(decore::LoadDouble(got.GetPoint(k)), x) << k;
                    ASSERT_EQ(decore::LoadDouble(got.GetPoint(k) + 8), y) << k;
                } else {
                    ASSERT_EQ(GridX(got, k, wide), Quantize64(x, 1000, 0)) << k;
                    ASSERT_EQ(GridY(got, k, wide), Quantize64(y, 1000, 0)) << k;
                }
            }
            if (r == 1) {
                for (int k = 0; k < 6; ++k) ASSERT_EQ(decore::LoadDouble(got.GetZ(k)), k);
            }
        }
    }
    // A shared endpoint is stored once: curves {0, 1} take 16 raw bytes less
    // than curves {0, 2} of the same points, which code one point more.
    auto sizeWith = [](std::int32_t second) {
        decore::shp_t s;
        s.Create(decore::shp_t::MakeGeneralType(50, false, false, true, false), 5, 1, 2);
        s.GetWritableData();
        for (int k = 0; k < 5; ++k) decore::StoreDouble(s.GetPoint(k), 0), decore::StoreDouble(s.GetPoint(k) + 8, 0);
        for (int c = 0; c < 2; ++c) {
            decore::StoreInt32(s.GetCurve(c), c ? second : 0);
            decore::StoreInt32(s.GetCurve(c) + 4, 4);
        }
        s.CommitWrite();
        Ref<ICdfCompressor> comp(CreateCdfCompressor(KindGuid(CdfKind::Line), nullptr));
        Ref<ICdfDataAccessor> acc(new ArrayAccessor<decore::shp_t>({s}, nullptr));
        Ref<CdfBufStream> st(CdfBufStream::Create(true));
        comp->Compress(acc.get(), true, st.get());
        return st->GetLength();
    };
    // Curves {0, 1} touch points 0, 1 and 2, or 48 raw bytes; curves {0, 2} touch points 0 to 3,
    // or 64. The points are all zero, so the coded steps do not blur the difference of 16.
    EXPECT_EQ(sizeWith(2) - sizeWith(1), 16);
}

// Multipatch rows (V9 plain kinds) keep their part types, extras and Z
// values; a basic multipatch word stays basic.
TEST(LineCoding, MultipatchRows) {
    std::vector<decore::shp_t> shapes;
    for (int r = 0; r < 3; ++r) {
        const bool general = r != 1;
        const std::uint32_t extra = general ? 24 : 0;
        const int n = 7, p = 2;
        decore::shp_t s;
        // Row 1 has the basic type word 32 and no extra block, row 2 adds M, and rows 0 and 2
        // reserve 24 bytes, which the six 32-bit words below fill.
        s.Create(general ? decore::shp_t::MakeGeneralType(54, true, r == 2, false, false) : 32u, n, p, 0, extra);
        s.GetWritableData();
        decore::StoreInt32(s.GetPart(0), 0);
        decore::StoreInt32(s.GetPart(1), 3);
        decore::StoreInt32(s.GetPartType(0), 0);
        decore::StoreInt32(s.GetPartType(1), 5 + r);
        for (int k = 0; k < n; ++k) {
            decore::StoreDouble(s.GetPoint(k), k * 1.25 + r);
            decore::StoreDouble(s.GetPoint(k) + 8, -k * 0.5);
            decore::StoreDouble(s.GetZ(k), 10.0 * k);
            if (r == 2) decore::StoreDouble(s.GetM(k), k / 4.0);
        }
        if (extra) {
            BYTE* e = s.GetMultipatchExtra();
            const std::int32_t words[6] = {1, 11, 22, 33, 0, 0};  // one normal, no textures, no materials
            for (int k = 0; k < 6; ++k) decore::StoreInt32(e + 4 * k, words[k]);
        }
        s.UpdateMultipatchFlags();
        s.CommitWrite();
        shapes.push_back(s);
    }
    // A polyline in the same column checks that the multipatch data of the other rows does not
    // leak into a row without any.
    shapes.push_back(MakeShape(50, {{{1, 1}, {2, 2}}}));
    Ref<ICdfCompressor> c(CreateCdfCompressor(KindGuid(CdfKind::Line), nullptr));
    c->GetParams()->gridSize = 0.25;
    Ref<ICdfDataAccessor> acc(new ArrayAccessor<decore::shp_t>(shapes, nullptr));
    Ref<CdfBufStream> st(CdfBufStream::Create(true));
    c->Compress(acc.get(), true, st.get());
    const std::vector<std::uint8_t> bytes(st->GetData(), st->GetData() + st->GetLength());
    CDecodedBlock out;
    ASSERT_EQ(Decode(CdfKind::Line, true, bytes, 4, out), static_cast<int>(bytes.size()));
    for (std::size_t r = 0; r < shapes.size(); ++r) {
        SCOPED_TRACE(r);
        const decore::shp_t& src = shapes[r];
        const decore::shp_t& got = Shapes(out)[r];
        // The whole type word must match, flags included, so the basic word 32 may not come back
        // as a general type.
        ASSERT_EQ(got.GetType(), src.GetType());
        ASSERT_EQ(got.GetSize(), src.GetSize());
        ASSERT_EQ(got.GetPartCount(), src.GetPartCount());
        for (int k = 0; k < src.GetPointCount(); ++k) {
            // The scale is 1 / 0.25 = 4 and the x values are multiples of the cell: k = 3 in row 1
            // is 4.75 and gives 19.
            ASSERT_EQ(GridX(got, k, false), Quantize32(decore::LoadDouble(src.GetPoint(k)), 4, 0));
        }
        if (src.GetGeneralType() != 54) continue;
        for (int p = 0; p < 2; ++p) ASSERT_EQ(decore::LoadInt32(got.GetPartType(p)), decore::LoadInt32(src.GetPartType(p)));
        for (int k = 0; k < src.GetPointCount(); ++k) ASSERT_EQ(decore::LoadDouble(got.GetZ(k)), 10.0 * k);
        if (src.HasM()) {
            for (int k = 0; k < src.GetPointCount(); ++k) ASSERT_EQ(decore::LoadDouble(got.GetM(k)), k / 4.0);
        }
        ASSERT_EQ(got.GetMultipatchExtraSize(), src.GetMultipatchExtraSize());
        if (src.GetMultipatchExtraSize()) {
            ASSERT_EQ(std::memcmp(got.GetMultipatchExtra(), src.GetMultipatchExtra(), src.GetMultipatchExtraSize()), 0);
        }
    }
}

TEST(LineCoding, Refusals) {
    Row z;
    z.parts = {{{1, 1}}};
    z.z = {1};
    z.hasZ = true;
    // The copied z array stays but is ignored, because hasZ is off; in this way each of these rows
    // has a single extra.
    Row m = z;
    m.hasZ = false;
    m.m = {1};
    m.hasM = true;
    Row id = m;
    id.hasM = false;
    id.ids = {1};
    id.hasId = true;
    Row null;
    null.present = false;
    Row empty;
    empty.parts = {{{std::nan(""), 1}}};
    Row emptyLater;  // an empty point behind the row's first valid one
    emptyLater.parts = {{{1, 1}, {2, std::nan("")}, {3, 3}}};
    struct Case {
        CdfKind kind;
        bool v9;
        Row row;
        Params params;
        const char* message;
    } cases[] = {
        {CdfKind::Line64, false, z, {}, "Line64Compressor in V2 does not supported"},
        {CdfKind::BBox64, false, z, {}, "Line64Compressor in V2 does not supported"},
        {CdfKind::Line, true, z, Params{1, 0, 0, 0, 0}, "no gridSizeZ"},
        {CdfKind::SepLine, true, null, {}, "\"Separated Lines/Box\" compressor does not support Null values"},
        {CdfKind::SepLine, false, null, {}, "\"Separated Lines/Box\" compressor does not support"},
        {CdfKind::BBox, true, z, {}, "\"Separated Lines/Box\" compressor does not support Z's"},
        {CdfKind::SepLine64, true, m, {}, "\"Separated Lines/Box\" compressor does not support M's"},
        {CdfKind::SepLine, true, id, {}, "\"Separated Lines/Box\" compressor does not support PointOid"},
        {CdfKind::SepLine, true, empty, {}, "\"Separated Lines/Box\" compressor does not support empty points"},
        {CdfKind::Line, false, empty, {}, "empty points are not supported in V2 columns"},
        {CdfKind::Line, false, emptyLater, {}, "empty points are not supported in V2 columns"},
        {CdfKind::SepLine, true, emptyLater, {}, "\"Separated Lines/Box\" compressor does not support empty points"},
        {CdfKind::Line, true, z, Params{1e-12, 0, 0, 1, 0}, "coordinate outside the grid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<Row> rows = {c.row, c.row};
        // Two equal rows go in, and the message is compared in full, so both the wording and the
        // check that fires are fixed. On a grid of 1e-12 the coordinate 1 becomes 1e12, which is
        // beyond 32 bits and therefore outside the grid.
        EXPECT_EQ(MessageOf([&] { EncodeLines(c.kind, c.v9, rows, c.params); }), c.message);
    }
    // The reader refuses a 64-bit line column in a V2 table.
    CDecodedBlock out;
    // Eight zero bytes are enough as input, since kind and version already rule the column out.
    EXPECT_EQ(MessageOf([&] { Decode(CdfKind::Line64, false, {0, 0, 0, 0, 0, 0, 0, 0}, 1, out); }),
              "int64Flag in Line decompressor (vers V2)");
}

}  // namespace

// A shape coding keeps no copy of a row's shape once its block is coded,
// whether the coding succeeds or raises: the rows' blocks are then held by
// their owners alone (their counts are not atomic, and the rows may be
// reused on another thread once coded).
TEST(ShapeCodings, KeepNoShapeCopiesPastTheBlock) {
    struct Case {
        CdfKind kind;
        std::uint32_t geometry;
        double grid;
        bool raises;
    } cases[] = {
        {CdfKind::Line, 50, 0.001, false},  {CdfKind::Line64, 50, 0.001, false}, {CdfKind::SepLine, 50, 0.001, false},
        {CdfKind::BBox, 51, 0.001, false},  {CdfKind::Point, 52, 0.001, false},  {CdfKind::Point64, 52, 0.001, false},
        {CdfKind::Line, 50, 1e-12, true},   {CdfKind::Point, 52, 1e-12, true},
    };
    for (const Case& c : cases) {
        std::vector<decore::shp_t> shapes;
        for (int i = 0; i < 5; ++i) {
            const double x = 10 + i, y = 20 - i;
            shapes.push_back(c.geometry == 52 ? MakePoint(x, y) : MakeShape(c.geometry, {{{x, y}, {x + 1, y + 2}, {x + 3, y}}}));
        }
        Ref<ICdfCompressor> coder(CreateCdfCompressor(KindGuid(c.kind), nullptr));
        ASSERT_TRUE(coder);
        coder->GetParams()->gridSize = c.grid;
        coder->GetParams()->originX = -180;
        coder->GetParams()->originY = -90;
        {
            // The records, the accessor and the stream all end with this block, while the coder
            // and the shapes live on. A shape that is still shared afterwards would therefore be
            // held by the coder.
            std::vector<CdfValue> records(shapes.size());
            for (std::size_t i = 0; i < shapes.size(); ++i) {
                records[i].kind = CdfValueKind::Shape;
                records[i].shape = shapes[i];
            }
            Ref<ICdfDataAccessor> values(new RecordAccessor(std::move(records)));
            Ref<CdfBufStream> s(CdfBufStream::Create(true));
            // With the origin at -180 and a grid of 1e-12, x = 10 lands at 1.9e14, outside 32
            // bits, so Compress raises after it was given the rows; copies must be released on
            // that path too.
            if (c.raises) EXPECT_THROW(coder->Compress(values.get(), true, s.get()), decore::Exception) << int(c.kind);
            else coder->Compress(values.get(), true, s.get());
        }
        // The coder lives on; only the test's own shapes hold the blocks.
        for (std::size_t i = 0; i < shapes.size(); ++i) EXPECT_FALSE(shapes[i].IsShared()) << int(c.kind) << " row " << i;
    }
}
