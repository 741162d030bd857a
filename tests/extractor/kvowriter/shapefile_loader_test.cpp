// The shapefile type and the decoder's value kind of each stored shape type
// word: basic (shapefile) words, the geometry kinds 50..54 that version-2
// tables store, and general words with their Z and M flags.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <array>
#include <bit>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "tests/extractor/kvowriter/TableCheck.h"

namespace {

constexpr std::uint32_t kZ = 0x80000000, kM = 0x40000000;

TEST(ShapeTypes, ShapefileTypeAndDecodedKindOfEveryTypeWord) {
    const struct {
        std::uint32_t word;
        int shapefile;
        std::uint32_t decoded;
    } cases[] = {
        {0, SHPT_NULL, 52},           {7, SHPT_NULL, 52},
        {1, SHPT_POINT, 52},          {3, SHPT_ARC, 50},           {5, SHPT_POLYGON, 51},     {8, SHPT_MULTIPOINT, 53},
        {9, SHPT_POINTZ, 52},         {10, SHPT_ARCZ, 50},         {19, SHPT_POLYGONZ, 51},   {20, SHPT_MULTIPOINTZ, 53},
        {11, SHPT_POINTZ, 52},        {13, SHPT_ARCZ, 50},         {15, SHPT_POLYGONZ, 51},   {18, SHPT_MULTIPOINTZ, 53},
        {21, SHPT_POINTM, 52},        {23, SHPT_ARCM, 50},         {25, SHPT_POLYGONM, 51},   {28, SHPT_MULTIPOINTM, 53},
        {50, SHPT_ARC, 50},           {51, SHPT_POLYGON, 51},      {52, SHPT_POINT, 52},      {53, SHPT_MULTIPOINT, 53},
        {50 | kM, SHPT_ARCM, 50},     {51 | kZ, SHPT_POLYGONZ, 51}, {52 | kZ | kM, SHPT_POINTZ, 52},
        {53 | kM, SHPT_MULTIPOINTM, 53}, {32, SHPT_MULTIPATCH, 54}, {54 | kZ, SHPT_MULTIPATCH, 54},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(coordsys::ShapefileTypeOf(c.word), c.shapefile);
        EXPECT_EQ(shptable::DecodedKindOf(c.word), c.decoded);
    }
}

// ---- Coding choices ----

using kvodb_utils::CdfKind;
using shptable::ValueForm;

// The kind the table stores for its logical field l.
CdfKind StoredKind(const std::string& kvo, int l) {
    shptable::Ref<kvodb_utils::CTableDriver> d(kvodb_utils::CreateTableDriver());
    d->Open(tabletest::Wide(kvo).c_str(), nullptr, nullptr);
    kvodb_utils::CPhysicalFieldDescriptor pd;
    d->GetLogicalFieldPhysicalField(l, &pd);
    const kvodb_utils::CompressionKindInfo* k = kvodb_utils::FindCompressionKind(pd.compressionKind);
    return k ? k->kind : CdfKind::NL32;
}

shptable::Source WithFid(int rows) {
    shptable::Source s;
    s.name = "choices";
    s.rows = rows;
    s.shapes.resize(static_cast<std::size_t>(rows));
    shptable::Column fid = shptable::MakeColumn("FID", "INT32", "OID", CdfKind::NL32, ValueForm::Integer);
    for (int r = 0; r < rows; ++r) {
        fid.values.push_back(r);
        fid.nulls.push_back(0);
    }
    s.columns.push_back(fid);
    return s;
}

// Text columns of every shape take one of the text codings, whichever codes
// them smallest, and read back every text in both versions.
TEST(CodingChoice, TextColumnsReadBackInTheirSmallestCoding) {
    struct Case {
        const char* name;
        std::u16string (*text)(int row);
        bool (*null)(int row);
    };
    const Case cases[] = {
        {"unique", [](int r) { return u"place " + std::u16string(1, static_cast<char16_t>(u'A' + r % 26)) + u"-" + tabletest::Wide(std::to_string(r * 7919)); },
         [](int) { return false; }},
        {"runs", [](int r) { return std::u16string(r / 40 % 2 ? u"Ontario" : u"Qu\u00e9bec"); }, [](int) { return false; }},
        {"few", [](int r) { return std::u16string(r % 3 == 0 ? u"Highway" : r % 3 == 1 ? u"Local road" : u"Trans-Canada"); },
         [](int r) { return r % 11 == 4; }},
        {"allnull", [](int) { return std::u16string(); }, [](int) { return true; }},
        {"one", [](int) { return std::u16string(u"x"); }, [](int) { return false; }},
        {"empty", [](int r) { return r % 2 ? std::u16string() : std::u16string(u"\u4e2d\u6587 \U0001F600"); }, [](int) { return false; }},
    };
    tabletest::ScratchDir dir;
    for (int version : {0x200, 0x900}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (version == 0x200 ? " V2" : " V9"));
            shptable::Source s = WithFid(300);
            shptable::Column t = shptable::MakeColumn("T", "STRING", "STRING", CdfKind::Word, ValueForm::Text);
            t.storedAsText = true;
            for (int r = 0; r < s.rows; ++r) {
                t.nulls.push_back(c.null(r) ? 1 : 0);
                t.texts.push_back(c.null(r) ? std::u16string() : c.text(r));
            }
            s.columns.push_back(t);
            const std::string out = dir.File(std::string(c.name) + std::to_string(version));
            shptable::Written w;
            ASSERT_EQ(tabletest::ThrownText([&] { w = shptable::Write(s, out, version, 64); }), "");
            tablecheck::CheckTable(s, w, out + ".kvo", version);
            const CdfKind k = StoredKind(out + ".kvo", 1);
            EXPECT_TRUE(k == CdfKind::Word || k == CdfKind::RleWord || k == CdfKind::Symbol || k == CdfKind::RleSymbol ||
                        k == CdfKind::FreqWord || k == CdfKind::RleFreqWord);
        }
    }
}

// Integer columns at the limits of their width, in runs or not, with and
// without nulls, read back in the plain or run-length coding, whichever is
// smaller.
TEST(CodingChoice, IntegerColumnsReadBackInTheirSmallestCoding) {
    struct Case {
        const char* name;
        bool wide;
        std::int64_t (*value)(int row);
    };
    const Case cases[] = {
        {"limits32", false, [](int r) -> std::int64_t { return r % 2 ? INT32_MIN : INT32_MAX; }},
        {"runs32", false, [](int r) -> std::int64_t { return r / 50 * 1000003 % 65536; }},
        {"one32", false, [](int) -> std::int64_t { return -1; }},
        {"limits64", true, [](int r) -> std::int64_t { return r % 3 ? std::numeric_limits<std::int64_t>::min() + 1 : std::numeric_limits<std::int64_t>::max() - 1; }},
        {"runs64", true, [](int r) -> std::int64_t { return (r / 64) * 10000000000LL; }},
    };
    tabletest::ScratchDir dir;
    for (int version : {0x200, 0x900}) {
        for (const Case& c : cases) {
            for (bool nulls : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (nulls ? " nulls" : "") + (version == 0x200 ? " V2" : " V9"));
                shptable::Source s = WithFid(320);
                shptable::Column n = shptable::MakeColumn("N", c.wide ? "INT64" : "INT32", c.wide ? "INT64" : "INT32",
                                                          c.wide ? CdfKind::NL64 : CdfKind::NL32, ValueForm::Integer);
                n.wide = c.wide;
                for (int r = 0; r < s.rows; ++r) {
                    const bool isNull = nulls && r % 7 == 2;
                    n.nulls.push_back(isNull ? 1 : 0);
                    n.values.push_back(isNull ? 0 : c.value(r));
                }
                if (nulls && version == 0x200) {
                    // V2 codes a null as a value the column does not hold.
                    n.hasNullValue = true;
                    n.nullValue = 12345;
                    for (int r = 0; r < s.rows; ++r)
                        if (n.nulls[static_cast<std::size_t>(r)]) n.values[static_cast<std::size_t>(r)] = n.nullValue;
                }
                s.columns.push_back(n);
                const std::string out = dir.File(std::string(c.name) + (nulls ? "n" : "") + std::to_string(version));
                shptable::Written w;
                ASSERT_EQ(tabletest::ThrownText([&] { w = shptable::Write(s, out, version, 64); }), "");
                tablecheck::CheckTable(s, w, out + ".kvo", version);
                const CdfKind k = StoredKind(out + ".kvo", 1);
                EXPECT_TRUE(k == (c.wide ? CdfKind::NL64 : CdfKind::NL32) || k == (c.wide ? CdfKind::RleNL64 : CdfKind::RleNL32));
            }
        }
    }
}

// A shapefile of polylines through the given vertices, one shape of two
// vertices per pair of them.
void Polylines(const std::string& base, const std::vector<double>& xy) {
    SHPHandle shp = SHPCreate(base.c_str(), SHPT_ARC);
    DBFHandle dbf = DBFCreate(base.c_str());
    DBFAddField(dbf, "ID", FTInteger, 9, 0);
    for (std::size_t i = 0; i + 3 < xy.size(); i += 4) {
        const double x[2] = {xy[i], xy[i + 2]}, y[2] = {xy[i + 1], xy[i + 3]};
        SHPObject* o = SHPCreateSimpleObject(SHPT_ARC, 2, x, y, nullptr);
        const int id = SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        DBFWriteIntegerAttribute(dbf, id, 0, id);
    }
    SHPClose(shp);
    DBFClose(dbf);
}

// Shapes take the coarsest binary grid on which every vertex reads back as
// the same double, with the spatial index on that grid; where no grid of at
// most 2^30 cells does, the 2^30 cells over the extent.
TEST(CodingChoice, ShapesTakeTheCoarsestGridThatKeepsEveryVertex) {
    struct Case {
        const char* name;
        std::vector<double> xy;
        double cell;  // 0: none exact, 2^30 cells over the extent
    };
    const double tiny = std::ldexp(1.0, -40);
    const Case cases[] = {
        {"quarters", {100.25, 7.5, 101.75, 9.0, 103.0, 7.25, 100.5, 8.0}, 0.25},
        {"negative", {-180.0, -90.0, -179.5, -89.0, 179.5, 90.0, -0.5, 0.0}, 0.5},
        {"negzero", {-180.0, -90.0, -179.5, -89.0, 179.5, 90.0, -0.5, -0.0}, 0},
        {"integers", {4096, 8192, 12288, 0, 4096 * 3, 4096, 0, 0}, 4096},
        {"one point", {3.3, 4.4, 3.3, 4.4}, 1099511627776.0},
        {"decimals", {24.2, 54.3, 23.9, 53.9, 18.8, 46.5, 24.2, 54.3}, 0},
        {"fine", {0.0, 1.0, tiny, 1.0 + 2 * tiny, 1.0, 3.0, 0.5, 0.5}, 0},
        {"limit", {0.0, 0.0, 1073741824.0, 1.0, 5.0, 3.0, 1.0, 2.0}, 1.0},
    };
    tabletest::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = dir.File(std::string("lines_") + (c.name[0] == 'o' ? "one" : c.name));
        Polylines(base, c.xy);
        const shptable::Source s = shptable::Load(base, 0x900);
        const shptable::Column* shape = nullptr;
        for (const shptable::Column& col : s.columns)
            if (col.form == ValueForm::Shape) shape = &col;
        ASSERT_TRUE(shape);
        const double span = std::max(s.maxX - s.minX, s.maxY - s.minY);
        const double want = c.cell ? c.cell : span / 1073741824.0;
        // A single point: every cell keeps it; the coarsest one tried.
        EXPECT_EQ(shape->gridSize, want);
        shptable::Written w;
        ASSERT_EQ(tabletest::ThrownText([&] { w = shptable::Write(s, base + "_t", 0x900, 1); }), "");
        EXPECT_EQ(w.scale, 1.0 / shape->gridSize);
        EXPECT_EQ(w.originX, shape->doubles[0]);
        EXPECT_EQ(w.originY, shape->doubles[1]);
        EXPECT_LE(w.originX, s.minX);
        EXPECT_LE(w.originY, s.minY);
        tablecheck::CheckTable(s, w, base + "_t.kvo", 0x900);
        if (!c.cell) continue;
        const shptable::ReadTableData t = shptable::ReadTable(base + "_t.kvo");
        for (const shptable::ReadField& f : t.fields) {
            if (f.type != kvodb_utils::kFieldShape) continue;
            ASSERT_EQ(f.shapes.size(), shape->shapes.size());
            for (std::size_t r = 0; r < f.shapes.size(); ++r)
                for (int k = 0; k < shape->shapes[r].GetPointCount(); ++k)
                    for (int axis = 0; axis < 2; ++axis) {
                        const double got = decore::LoadDouble(f.shapes[r].GetPoint(k) + 8 * axis);
                        const double src = decore::LoadDouble(shape->shapes[r].GetPoint(k) + 8 * axis);
                        EXPECT_EQ(std::memcmp(&got, &src, 8), 0) << "row " << r << " point " << k << ": " << got << " for " << src;
                    }
        }
    }
}

// Polylines of one part each: row r runs through points[r] (x, y, z, m).
void PolylinesZM(const std::string& base, const std::vector<std::vector<std::array<double, 4>>>& rows, int type) {
    SHPHandle shp = SHPCreate(base.c_str(), type);
    DBFHandle dbf = DBFCreate(base.c_str());
    DBFAddField(dbf, "ID", FTInteger, 9, 0);
    for (const auto& pts : rows) {
        std::vector<double> v[4];
        for (const auto& p : pts)
            for (int a = 0; a < 4; ++a) v[a].push_back(p[static_cast<std::size_t>(a)]);
        SHPObject* o = SHPCreateObject(type, -1, 0, nullptr, nullptr, static_cast<int>(pts.size()), v[0].data(), v[1].data(), v[2].data(), v[3].data());
        const int id = SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        DBFWriteIntegerAttribute(dbf, id, 0, id);
    }
    SHPClose(shp);
    DBFClose(dbf);
}

// The double coding's precision in each mini-block of physical field p:
// the 4 bits behind the all-null bit, behind the two sums.
std::vector<int> DoublePrecisions(const std::string& kvo, int p) {
    shptable::Ref<kvodb_utils::CTableDriver> d(kvodb_utils::CreateTableDriver());
    d->Open(tabletest::Wide(kvo).c_str(), nullptr, nullptr);
    kvodb_utils::CIndexParamSet info;
    d->GetTableInfo(&info);
    std::vector<int> out;
    for (int b = 0; b < info.blockCount; ++b) {
        std::vector<BYTE> bytes(static_cast<std::size_t>(d->GetMiniBlockSize(p, b)) + 20);
        kvodb_utils::CMiniBlockBuffer buf{static_cast<std::int32_t>(bytes.size()), bytes.data()};
        d->ReadMiniBlock(p, b, &buf);
        out.push_back(bytes[4] & 1 ? -1 : bytes[4] >> 1 & 15);
    }
    return out;
}

// Double columns take the decimal split of the fewest significant digits
// that gives back every value of the block bit for bit (a value that the
// split's truncation breaks sends it one digit up), else the exact split.
TEST(CodingChoice, DoublesTakeTheFewestDigitsThatGiveBackEveryValue) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::vector<double> values;  // NaN: null row
        int precision;
    };
    const Case cases[] = {
        {"tenths", {0.1, 0.2, 0.0, 0.3, 2.5, -7.5}, 2},
        {"nulls", {1.5, nan, 2.25, nan, -3.125}, 4},
        {"truncated", {69.96, 70.0}, 5},  // 69.96 x 100 is 6995.999...
        {"hours", {1350842400.0, 1350864000.0, 1350885600.0, 1351252800.0}, 8},
        {"full", {0.1 + 0.2, 1.0}, 15},
        {"negzero", {-0.0, 1.0}, 15},
        {"infinity", {std::numeric_limits<double>::infinity(), 2.0}, 1},
    };
    tabletest::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shptable::Source s = WithFid(static_cast<int>(c.values.size()) * 3);
        shptable::Column d = shptable::MakeColumn("D", "FLOAT64", "FLOAT64", CdfKind::Dbl, ValueForm::Double);
        for (int r = 0; r < s.rows; ++r) {
            const double v = c.values[static_cast<std::size_t>(r) % c.values.size()];
            d.nulls.push_back(v != v);
            d.doubles.push_back(v != v ? 0.0 : v);
        }
        s.columns.push_back(d);
        const std::string out = dir.File(c.name);
        shptable::Written w;
        ASSERT_EQ(tabletest::ThrownText([&] { w = shptable::Write(s, out, 0x900, s.rows); }), "");
        tablecheck::CheckTable(s, w, out + ".kvo", 0x900);
        ASSERT_EQ(StoredKind(out + ".kvo", 1), CdfKind::Dbl);
        EXPECT_EQ(DoublePrecisions(out + ".kvo", 1), std::vector<int>{c.precision});
    }
}

// M values of lines travel in the decimal split where it gives them back
// (whole hours in seconds cost a few bits a point, not the exact split's
// 37); Z values take the coarsest binary grid that gives each back, else
// 2^30 cells over their range. Every M and every Z on an exact grid reads
// back bit for bit.
TEST(CodingChoice, MeasuresAndHeightsTakeCodingsThatKeepEveryValue) {
    struct Case {
        const char* name;
        double (*z)(int i);
        double (*m)(int i);
        double zcell;         // 0: none exact
        double maxMBytes;     // of the M section, per point (the exact split: 4 to 8)
    };
    const Case cases[] = {
        {"pressures", [](int i) { return 905.0 + i % 107; }, [](int i) { return 1350842400.0 + 21600.0 * i; }, 1.0, 2.0},
        {"quarters", [](int i) { return -2.75 + 0.25 * (i % 9); }, [](int i) { return 0.5 * i; }, 0.25, 1.5},
        {"decimals", [](int i) { return 0.1 * (i % 7); }, [](int i) { return std::sqrt(2.0 + i); }, 0, 8.5},
        {"negzero", [](int i) { return i == 3 ? -0.0 : 1.0 + i; }, [](int i) { return 1.0 + i; }, 0, 1.5},
    };
    tabletest::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::array<double, 4>>> rows(20);
        int i = 0;
        for (auto& row : rows)
            for (int k = 0; k < 10; ++k, ++i) row.push_back({0.5 * i, 0.25 * k, c.z(i), c.m(i)});
        const std::string base = dir.File(c.name);
        PolylinesZM(base, rows, SHPT_ARCZ);
        const shptable::Source s = shptable::Load(base, 0x900);
        const shptable::Column& shape = s.columns[0];
        ASSERT_EQ(shape.form, ValueForm::Shape);
        double zmin = 1e300, zmax = -1e300;
        for (int k = 0; k < i; ++k) {
            zmin = std::min(zmin, c.z(k));
            zmax = std::max(zmax, c.z(k));
        }
        EXPECT_EQ(shape.gridSizeZ, c.zcell ? c.zcell : (zmax - zmin) / 1073741824.0);
        shptable::Written w;
        ASSERT_EQ(tabletest::ThrownText([&] { w = shptable::Write(s, base + "_t", 0x900, 8); }), "");
        tablecheck::CheckTable(s, w, base + "_t.kvo", 0x900);
        const shptable::ReadTableData t = shptable::ReadTable(base + "_t.kvo");
        ASSERT_EQ(t.fields[0].shapes.size(), rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (int k = 0; k < 10; ++k) {
                const decore::shp_t& got = t.fields[0].shapes[r];
                const double m = decore::LoadDouble(got.GetM(k)), z = decore::LoadDouble(got.GetZ(k));
                EXPECT_EQ(std::bit_cast<std::uint64_t>(m), std::bit_cast<std::uint64_t>(rows[r][static_cast<std::size_t>(k)][3])) << r << " " << k;
                if (c.zcell) {
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(z), std::bit_cast<std::uint64_t>(rows[r][static_cast<std::size_t>(k)][2])) << r << " " << k;
                }
            }
        // The M section's cost: the table against the same lines without M.
        std::vector<std::vector<std::array<double, 4>>> flat = rows;
        for (auto& row : flat)
            for (auto& p : row) p[3] = std::nan("");
        PolylinesZM(base + "_noM", flat, SHPT_ARCZ);
        const shptable::Source sm = shptable::Load(base + "_noM", 0x900);
        ASSERT_EQ(tabletest::ThrownText([&] { shptable::Write(sm, base + "_noM_t", 0x900, 8); }), "");
        const double extra = static_cast<double>(std::filesystem::file_size(base + "_t.kvo")) -
                             static_cast<double>(std::filesystem::file_size(base + "_noM_t.kvo"));
        EXPECT_LE(extra / i, c.maxMBytes);
    }
}

// ---- Tables written from spilled rows ----

// What of a table is not a random GUID: every physical field's coding, every
// mini-block's bytes, every logical field's name and spec (its field's GUIDs
// left out), the file sizes.
struct TableBytes {
    std::vector<std::string> kinds;
    std::vector<std::vector<BYTE>> miniBlocks, specs;
    std::vector<std::string> names;
    std::uintmax_t kvoSize = 0, kviSize = 0;
};

TableBytes BytesOf(const std::string& outBase) {
    TableBytes t;
    t.kvoSize = std::filesystem::file_size(outBase + ".kvo");
    t.kviSize = std::filesystem::file_size(outBase + ".kvi");
    shptable::Ref<kvodb_utils::CTableDriver> d(kvodb_utils::CreateTableDriver());
    d->Open(tabletest::Wide(outBase + ".kvo").c_str(), nullptr, nullptr);
    kvodb_utils::CIndexParamSet info;
    d->GetTableInfo(&info);
    for (int l = 0; l < info.logicalFieldCount; ++l) {
        const kvodb_utils::CLogicalField field(*d, l);
        const kvodb_utils::CLogicalFieldDescription& desc = field.desc;
        std::vector<BYTE> spec(desc.specInfo, desc.specInfo + desc.specInfoCapacity);
        kvodb_utils::CPhysicalFieldDescriptor pd;
        const int p = d->GetLogicalFieldPhysicalField(l, &pd);
        // The field's own GUIDs are random: left out.
        for (const GUID& id : {pd.id, desc.id})
            for (std::size_t at = 0; at + sizeof(GUID) <= spec.size(); ++at)
                if (std::memcmp(spec.data() + at, &id, sizeof(GUID)) == 0) std::memset(spec.data() + at, 0, sizeof(GUID));
        t.specs.push_back(spec);
        t.names.emplace_back(reinterpret_cast<const char*>(desc.name.w_str()), 2 * static_cast<std::size_t>(desc.name.length()));
        const kvodb_utils::CompressionKindInfo* k = kvodb_utils::FindCompressionKind(pd.compressionKind);
        t.kinds.push_back(k ? k->name : "?");
        for (int b = 0; b < info.blockCount; ++b) {
            std::vector<BYTE> bytes(static_cast<std::size_t>(d->GetMiniBlockSize(p, b)) + 20);
            kvodb_utils::CMiniBlockBuffer buf{static_cast<std::int32_t>(bytes.size()), bytes.data()};
            d->ReadMiniBlock(p, b, &buf);
            bytes.resize(static_cast<std::size_t>(d->GetMiniBlockSize(p, b)));
            t.miniBlocks.push_back(std::move(bytes));
        }
    }
    return t;
}

std::vector<std::string> RealLayers() {
    std::vector<std::string> layers = tablecheck::Shapefiles();
    for (const char* name : {"roads", "popplaces", "boundaries", "ontdrainage"})
        layers.push_back(std::string(QUILLON_TEST_DATA_DIR) + "/ontario/" + name);
    return layers;
}

// The real layers written from spilled rows give the tables of the
// in-memory path, in both versions and at block sizes that do and do not
// divide the rows; the spill leaves nothing behind.
TEST(SpilledRows, TablesAreThoseOfTheInMemoryPath) {
    tabletest::ScratchDir dir;
    for (const std::string& base : RealLayers()) {
        for (int version : {0x200, 0x900}) {
            for (int blockRows : {64, 1000}) {
                const std::string stem = std::filesystem::path(base).filename().string() + "_" + std::to_string(version) + "_" + std::to_string(blockRows);
                SCOPED_TRACE(stem);
                const std::string memory = dir.File(stem + "_m"), spilled = dir.File(stem + "_s");
                shptable::Written wm, ws;
                ASSERT_EQ(tabletest::ThrownText([&] { wm = shptable::Write(shptable::Load(base, version), memory, version, blockRows); }), "");
                int rows = -1;
                ASSERT_EQ(tabletest::ThrownText([&] {
                              ws = shptable::Convert(base, spilled, version, blockRows, [&](const shptable::Source& s) { rows = s.rows; });
                          }),
                          "");
                EXPECT_GE(rows, 0);
                EXPECT_EQ(ws.blocks, wm.blocks);
                EXPECT_EQ(ws.extentField, wm.extentField);
                EXPECT_EQ(ws.originX, wm.originX);
                EXPECT_EQ(ws.originY, wm.originY);
                EXPECT_EQ(ws.scale, wm.scale);
                EXPECT_EQ(ws.boxKinds, wm.boxKinds);
                EXPECT_EQ(ws.boxes, wm.boxes);
                const TableBytes got = BytesOf(spilled), want = BytesOf(memory);
                EXPECT_EQ(got.kinds, want.kinds);
                EXPECT_EQ(got.names, want.names);
                EXPECT_TRUE(got.specs == want.specs);
                EXPECT_TRUE(got.miniBlocks == want.miniBlocks);
                EXPECT_EQ(got.kvoSize, want.kvoSize);
                EXPECT_EQ(got.kviSize, want.kviSize);
                EXPECT_EQ(std::filesystem::exists(spilled + ".prj"), std::filesystem::exists(memory + ".prj"));
            }
        }
    }
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_NE(e.path().filename().string().rfind(".shptable-", 0), 0u) << e.path();
}

// A spill that cannot be made fails before anything is written, naming the
// spill and the system's cause.
TEST(SpilledRows, ASpillThatCannotBeWrittenFailsNamingItsCause) {
    tabletest::ScratchDir dir;
    const std::string base = RealLayers().front();
    const std::string file = dir.File("plain");
    std::ofstream(file) << "x";
    const struct {
        std::string folder;
        const char* cause;
    } cases[] = {{file, "Not a directory"}, {dir.File("absent"), "No such file or directory"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string out = dir.File("t");
        std::string text;
        try {
            shptable::Convert(base, out, 0x900, 64, {}, {}, c.folder);
        } catch (const shptable::Error& e) {
            text = e.what();
        }
        EXPECT_EQ(text.rfind(c.folder + "/.shptable-", 0), 0u) << text;
        EXPECT_NE(text.find(std::string(": the rows cannot be spilled: ") + c.cause), std::string::npos) << text;
        EXPECT_FALSE(std::filesystem::exists(out + ".kvo"));
        EXPECT_FALSE(std::filesystem::exists(out + ".kvi"));
    }
}

// A spill that fills up on the way (here: past the file size limit) fails
// naming the spill and the system's cause, and leaves no file behind.
TEST(SpilledRows, ASpillThatFillsUpFailsNamingItsCause) {
    tabletest::ScratchDir dir;
    const std::string base = std::string(QUILLON_TEST_DATA_DIR) + "/ontario/roads";
    const std::string out = dir.File("roads");
    std::string text;
    {
        struct rlimit old {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 64 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        try {
            shptable::Convert(base, out, 0x900, 256);
        } catch (const shptable::Error& e) {
            text = e.what();
        }
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
    }
    EXPECT_EQ(text.rfind(dir.Path() + "/.shptable-", 0), 0u) << text;
    EXPECT_NE(text.find(": the spilled rows cannot be written: File too large"), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// A stop asked for during the write leaves neither a table nor a spill.
TEST(SpilledRows, AStoppedWriteLeavesNothing) {
    tabletest::ScratchDir dir;
    const std::string base = std::string(QUILLON_TEST_DATA_DIR) + "/ontario/roads";
    bool stopped = false;
    try {
        shptable::Convert(base, dir.File("roads"), 0x900, 64, {}, [](double done) {
            if (done > 0.5) shptable::RequestStop();
        });
    } catch (const shptable::Interrupted&) {
        stopped = true;
    }
    shptable::ClearStop();
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace
