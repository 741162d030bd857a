// Every shapefile of the test data and a set of edge layers through both
// table writers, as shp2kvo writes them (the extraction's Kvo writer, and
// the engine's own writer of --engine-writer), read back through the table
// driver, whose fixed-point reader follows the format's arithmetic: doubles
// bit for bit, texts, integers and nulls exactly, every shape on its grid.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "extractor/kvowriter/TableReadBack.h"
#include "tests/support/TempDir.h"
#include "tests/tools/cli/TableDifferences.h"
#include "tools/cli/EngineTable.h"

namespace {

namespace fs = std::filesystem;

// Why the engine writer does not take a layer (polygons, multipoints,
// dates, integers beyond 32 bits), empty when it does.
std::string EngineRefuses(const shptable::Source& s) {
    for (const shptable::Column& c : s.columns) {
        if (c.form == shptable::ValueForm::Time) return "date";
        if (c.form == shptable::ValueForm::Integer)
            for (std::size_t r = 0; r < c.values.size(); ++r)
                if (!c.nulls[r] && (c.values[r] < INT32_MIN || c.values[r] > INT32_MAX)) return "does not fit 32 bits";
        if (c.form != shptable::ValueForm::Shape) continue;
        const std::uint32_t kind = shptable::DecodedKindOf(c.shapeType);
        if (kind == decore::kGeometryPolygon) return "polygon";
        if (kind == decore::kGeometryMultipoint) return "multipoint";
    }
    return {};
}

// The layer through both writers at blockRows, each table read back and
// compared with the source.
void RoundTrip(const std::string& base, int blockRows) {
    SCOPED_TRACE(base + ", " + std::to_string(blockRows) + " rows a block");
    testsupport::TempDir dir("tableroundtrip");
    const shptable::Source s = shptable::Load(base, 0x900);
    ASSERT_GT(s.rows, 0);
    const std::string kvo = dir.File("kvo"), engine = dir.File("engine");
    shptable::Convert(base, kvo, 0x900, blockRows);
    EXPECT_EQ(tablecheck::Differences(s, shptable::ReadTable(kvo + ".kvo"), 0), "") << "the extraction's writer";
    const std::string refused = EngineRefuses(s);
    if (!refused.empty()) {
        try {
            enginetable::Write(s, engine, blockRows);
            ADD_FAILURE() << "the engine writer took a " << refused << " layer";
        } catch (const shptable::Error& e) {
            EXPECT_NE(std::string(e.what()).find(s.name), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(refused), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::exists(engine + ".kvo"));
        return;
    }
    const enginetable::Result r = enginetable::Write(s, engine, blockRows);
    EXPECT_EQ(tablecheck::Differences(s, shptable::ReadTable(engine + ".kvo"), r.resolution), "") << "the engine writer";
}

// A dBASE field of an edge layer and its cells (nullopt: null).
struct DbfField {
    const char* name;
    DBFFieldType type;
    int width, decimals;
    std::vector<std::optional<std::string>> cells;  // as written, dBASE text
};

struct ShapeRow {
    std::vector<int> starts;            // part starts; empty: a null shape
    std::vector<double> x, y;
};

void WriteLayer(const std::string& base, int shpType, const std::vector<ShapeRow>& shapes, const std::vector<DbfField>& fields) {
    SHPHandle shp = SHPCreate(base.c_str(), shpType);
    ASSERT_NE(shp, nullptr);
    for (const ShapeRow& row : shapes) {
        SHPObject* o = row.x.empty() ? SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr)
                                     : SHPCreateObject(shpType, -1, static_cast<int>(row.starts.size()), row.starts.data(), nullptr,
                                                       static_cast<int>(row.x.size()), row.x.data(), row.y.data(), nullptr, nullptr);
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
    }
    SHPClose(shp);
    DBFHandle dbf = DBFCreate(base.c_str());
    ASSERT_NE(dbf, nullptr);
    for (const DbfField& f : fields) ASSERT_GE(DBFAddField(dbf, f.name, f.type, f.width, f.decimals), 0);
    for (std::size_t r = 0; r < shapes.size(); ++r)
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const auto& cell = fields[f].cells[r];
            const int i = static_cast<int>(f);
            if (!cell)
                DBFWriteNULLAttribute(dbf, static_cast<int>(r), i);
            else
                DBFWriteAttributeDirectly(dbf, static_cast<int>(r), i, const_cast<char*>(cell->c_str()));
        }
    DBFClose(dbf);
}

// n cells of the decimal texts k / 10^places (k = first + step i), with
// nulls every nullEvery-th row (0: none).
std::vector<std::optional<std::string>> Decimals(int n, long long first, long long step, int places, int width, int nullEvery = 0) {
    std::vector<std::optional<std::string>> out;
    for (int i = 0; i < n; ++i) {
        if (nullEvery && i % nullEvery == 1) {
            out.push_back(std::nullopt);
            continue;
        }
        const long long k = first + step * i;
        const long long scale = static_cast<long long>(std::pow(10.0, places));
        const unsigned long long a = static_cast<unsigned long long>(k < 0 ? -k : k);
        char b[64];
        if (places)
            std::snprintf(b, sizeof b, "%s%llu.%0*llu", k < 0 ? "-" : "", a / static_cast<unsigned long long>(scale), places,
                          a % static_cast<unsigned long long>(scale));
        else
            std::snprintf(b, sizeof b, "%lld", k);
        std::string t = b;
        out.push_back(std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(t.size()))), ' ') + t);
    }
    return out;
}

std::vector<ShapeRow> Points(const std::vector<std::pair<double, double>>& xy) {
    std::vector<ShapeRow> out;
    for (const auto& [x, y] : xy) out.push_back({{}, {x}, {y}});
    return out;
}

}  // namespace

TEST(TableRoundTrip, EveryShapefileOfTheTestDataThroughBothWriters) {
    std::vector<std::string> bases;
    for (const auto& e : fs::recursive_directory_iterator(QUILLON_TEST_DATA_DIR))
        if (e.path().extension() == ".shp") bases.push_back((e.path().parent_path() / e.path().stem()).string());
    std::sort(bases.begin(), bases.end());
    ASSERT_GE(bases.size(), 20u);
    for (const std::string& base : bases) RoundTrip(base, 256);
}

TEST(TableRoundTrip, EdgeLayersThroughBothWriters) {
    testsupport::TempDir dir("edgelayers");
    std::vector<std::string> layers;
    auto layer = [&](const char* name, int shpType, const std::vector<ShapeRow>& shapes, const std::vector<DbfField>& fields) {
        const std::string base = dir.File(name);
        WriteLayer(base, shpType, shapes, fields);
        layers.push_back(base);
    };
    layer("single_point", SHPT_POINT, Points({{7.25, 47.5}}),
          {{"NAME", FTString, 10, 0, {"one"}}, {"N", FTInteger, 9, 0, {"       42"}}, {"D", FTDouble, 12, 2, Decimals(1, 2170, 1, 2, 12)}});
    std::vector<std::pair<double, double>> row, column, long_row;
    for (int i = 0; i < 10; ++i) row.push_back({8 + 0.125 * i, 48.5});
    for (int i = 0; i < 10; ++i) column.push_back({8.5, 48 + 0.001 * i});
    for (int i = 0; i < 257; ++i) long_row.push_back({-75 + 0.01 * i, 45});
    layer("points_on_a_row", SHPT_POINT, Points(row), {{"K", FTInteger, 4, 0, Decimals(10, 1, 1, 0, 4)}});
    layer("points_on_a_column", SHPT_POINT, Points(column), {{"K", FTInteger, 4, 0, Decimals(10, 1, 1, 0, 4)}});
    layer("points_257", SHPT_POINT, Points(long_row), {{"V", FTDouble, 10, 3, Decimals(257, -4000, 37, 3, 10)}});

    // Nulls in every column kind, a block of nulls only at 4 rows a block.
    const int n = 12;
    std::vector<ShapeRow> lines;
    DbfField name{"NAME", FTString, 16, 0, {}}, lanes{"LANES", FTInteger, 4, 0, {}}, width{"WIDTH", FTDouble, 8, 2, {}},
        speed{"SPEED", FTDouble, 19, 11, {}};
    for (int i = 0; i < n; ++i) {
        const bool null = i % 3 == 1 || (i >= 4 && i < 8);
        if (null)
            lines.push_back({});
        else
            lines.push_back({{0}, {10.0 + i, 10.5 + i, 11.0 + i}, {50.0, 50.25, 50.0 + 0.001 * i}});
        name.cells.push_back(null ? std::nullopt : std::optional<std::string>("Stra\xc3\x9f" "e " + std::to_string(i)));
        lanes.cells.push_back(null ? std::nullopt : std::optional<std::string>(std::to_string(i % 4)));
        width.cells.push_back(null ? std::nullopt : Decimals(1, 350 + 25 * i, 1, 2, 8)[0]);
        speed.cells.push_back(null ? std::nullopt : Decimals(1, 5012345678901LL + 7 * i, 1, 11, 19)[0]);
    }
    layer("nulls", SHPT_ARC, lines, {name, lanes, width, speed});

    // Lines of one to four parts.
    std::vector<ShapeRow> parts;
    for (int i = 0; i < 9; ++i) {
        ShapeRow s;
        const int count = 1 + i % 4;
        for (int p = 0; p < count; ++p) {
            s.starts.push_back(static_cast<int>(s.x.size()));
            for (int k = 0; k < 2 + p; ++k) {
                s.x.push_back(-122.3 + 0.01 * i + 0.001 * k);
                s.y.push_back(37.8 + 0.002 * p - 0.0001 * k);
            }
        }
        parts.push_back(s);
    }
    layer("multi_part_lines", SHPT_ARC, parts, {{"ID", FTInteger, 6, 0, Decimals(9, 100, 3, 0, 6)}});

    // Fixed-point decimals of 2, 3 and 15 places, sorted and scattered.
    std::vector<std::pair<double, double>> grid;
    for (int i = 0; i < 300; ++i) grid.push_back({i % 20 * 0.5, i / 20 * 0.5});
    layer("decimals", SHPT_POINT, Points(grid),
          {{"PRICE", FTDouble, 10, 2, Decimals(300, 2170, 1, 2, 10)},
           {"SHARE", FTDouble, 10, 2, Decimals(300, -99999, 677, 2, 10, 17)},
           {"LAT", FTDouble, 11, 3, Decimals(300, 4069397, -12345, 3, 11)},
           {"FINE", FTDouble, 19, 15, Decimals(300, 123456789012345LL, 99991, 15, 19, 29)},
           {"WHOLE", FTDouble, 12, 0, Decimals(300, -1000000, 7777, 0, 12)}});

    for (const std::string& base : layers)
        for (int rows : {256, 4}) RoundTrip(base, rows);
}

// A line whose first part starts after point 0 would give a table its
// reader refuses ("corrupted point counts"): the engine writer refuses the
// shape naming layer and row, and leaves no table.
TEST(TableRoundTrip, EngineWriterRefusesPartStartsItsReaderWouldRefuse) {
    testsupport::TempDir dir("badparts");
    const std::string base = dir.File("late_start");
    std::vector<ShapeRow> lines = {{{0}, {1, 2, 3}, {1, 2, 3}}, {{0, 2}, {1, 2, 3, 4}, {1, 1, 2, 2}}, {{1}, {1, 2, 3}, {3, 2, 1}}};
    WriteLayer(base, SHPT_ARC, lines, {{"ID", FTInteger, 4, 0, Decimals(3, 1, 1, 0, 4)}});
    {
        // Row 2's first part start to 1: the record's offset (16-bit words,
        // big-endian) from the index, then behind its header, type, box and
        // the two counts.
        std::FILE* shx = std::fopen((base + ".shx").c_str(), "rb");
        ASSERT_NE(shx, nullptr);
        unsigned char b[4];
        ASSERT_EQ(std::fseek(shx, 100 + 8 * 2, SEEK_SET), 0);
        ASSERT_EQ(std::fread(b, 1, 4, shx), 4u);
        std::fclose(shx);
        const long offset = 2L * (b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]);
        std::FILE* shp = std::fopen((base + ".shp").c_str(), "r+b");
        ASSERT_NE(shp, nullptr);
        const unsigned char one[4] = {1, 0, 0, 0};
        ASSERT_EQ(std::fseek(shp, offset + 8 + 4 + 32 + 8, SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(one, 1, 4, shp), 4u);
        std::fclose(shp);
    }
    const shptable::Source s = shptable::Load(base, 0x900);
    ASSERT_EQ(s.rows, 3);
    const decore::shp_t& late = s.columns[0].form == shptable::ValueForm::Shape ? s.columns[0].shapes[2] : s.columns[1].shapes[2];
    ASSERT_EQ(decore::LoadInt32(late.GetPart(0)), 1);
    try {
        enginetable::Write(s, dir.File("engine"), 256);
        ADD_FAILURE() << "written";
    } catch (const shptable::Error& e) {
        EXPECT_NE(std::string(e.what()).find("late_start: row 2: the shape's part 0 starts at point 1, not 0"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir.File("engine.kvo")));
    EXPECT_FALSE(fs::exists(dir.File("engine.kvi")));
}

// Field names are in the .dbf's code page, as its texts are: both writers
// store them decoded, and a name that is not well formed in its code page
// still reads back as the loader gave it.
TEST(TableRoundTrip, FieldNamesInTheirCodePage) {
    testsupport::TempDir dir("fieldnames");
    struct Case {
        const char* layer;
        const char* cpg;  // nullptr: none (windows-1252)
        const char* raw;
        const char* want;  // nullptr: any, as long as it reads back
    };
    const Case cases[] = {
        {"latin", nullptr, "N\xA9", "N\xC2\xA9"},
        {"umlaut", nullptr, "H\xF6HE", "H\xC3\xB6HE"},
        {"utf8", "UTF-8", "STRA\xC3\x9F" "E", "STRA\xC3\x9F" "E"},
        {"broken_utf8", "UTF-8", "n\xD5\xAB\xA9\x80", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        const std::string base = dir.File(c.layer);
        WriteLayer(base, SHPT_POINT, Points({{7.25, 47.5}, {7.5, 47.25}}), {{c.raw, FTInteger, 4, 0, Decimals(2, 1, 1, 0, 4)}});
        if (c.cpg) {
            std::FILE* f = std::fopen((base + ".cpg").c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs(c.cpg, f);
            std::fclose(f);
        }
        const shptable::Source s = shptable::Load(base, 0x900);
        ASSERT_FALSE(s.columns.empty());
        const auto named = s.columns.end() - 1;  // after the shape and the object ids
        if (c.want) {
            EXPECT_EQ(named->name, c.want);
        }
        EXPECT_EQ(shptable::Utf8(shptable::Utf16(named->name)), named->name) << "well formed";
        RoundTrip(base, 256);
    }
}
