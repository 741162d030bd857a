// The shapefile reader: code pages of .cpg texts and language drivers,
// companions in any case, and records read back as engine shapes with their
// bounds; a damaged record is an error naming the file, record and cause.
#include <gtest/gtest.h>
#include <shapefil.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "engine/coordsys/shapefile/ShapefileReader.h"
#include "engine/core/io/Coding.h"
#include "engine/i18n/CodePages.h"

namespace coordsys {
namespace {

namespace fs = std::filesystem;

// Each test gets its directory from SetUp and loses it with all its files in TearDown. The process
// id in the name keeps test processes running at the same time out of each other's files.
struct Reader : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("shpreader_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // A polyline shapefile of one two-part line and one null record, with a
    // text field.
    std::string MakeLines(const std::string& name) {
        const std::string base = (dir / name).string();
        // The base name carries no extension: shapelib adds .shp and .shx here and .dbf in the
        // next call.
        SHPHandle shp = SHPCreate(base.c_str(), SHPT_ARC);
        DBFHandle dbf = DBFCreate(base.c_str());
        EXPECT_TRUE(shp && dbf);
        // DBFAddField returns the index of the new field, or -1 on failure. The blanks around the
        // name are there for the reader to strip, as Field(0) is expected to give "NAME".
        EXPECT_EQ(DBFAddField(dbf, " NAME ", FTString, 8, 0), 0);
        // Part 0 is points 0 and 1, part 1 is points 2 and 3.
        const int starts[] = {0, 2};
        const double x[] = {1, 2, -3, 4}, y[] = {5, 6, 7, -8};
        SHPObject* o = SHPCreateObject(SHPT_ARC, -1, 2, starts, nullptr, 4, x, y, nullptr, nullptr);
        // Shape number -1 appends, so the line becomes record 0 and the null shape record 1,
        // matching the table rows written below.
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        o = SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr);
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        DBFWriteStringAttribute(dbf, 0, 0, "road  ");
        DBFWriteNULLAttribute(dbf, 1, 0);
        // Closing writes out the headers and any buffered record, so it has to come before a test
        // renames, cuts, patches or reads the files.
        SHPClose(shp);
        DBFClose(dbf);
        return base;
    }
};

TEST(ShapefileCodePages, CpgTextsAndLanguageDrivers) {
    const struct {
        const char* cpg;
        // Page 0 means that the text is empty or names no known page.
        std::uint32_t page;
    } cpgs[] = {{" utf-8\n", kvodb_utils::kCodePageUtf8}, {"65001", kvodb_utils::kCodePageUtf8}, {"CP1251", 1251},
                {"ISO-8859-5", 28595},  {"88591", 28591},  {"1252", 1252}, {"no such page", 0}, {"", 0}};
    for (const auto& c : cpgs) EXPECT_EQ(CodePageOfCpg(c.cpg), c.page) << c.cpg;
    const struct {
        unsigned ldid;
        std::uint32_t page;
    } drivers[] = {{0x57, 1252}, {0xC9, 1251}, {0x26, 866}, {0, 0}, {0xFF, 0}};
    for (const auto& d : drivers) EXPECT_EQ(CodePageOfLanguageDriver(d.ldid), d.page) << d.ldid;
}

TEST_F(Reader, RecordsShapesCellsAndCompanionsInAnyCase) {
    const std::string base = MakeLines("lines");
    fs::rename(base + ".dbf", base + ".DBF");
    std::ofstream(base + ".CPG") << "CP1251";
    std::ofstream(base + ".prj") << "PROJCS[]";
    // The file on disk ends in .shp, so the path given here differs from it in case, as do the
    // renamed table and the .CPG.
    ShapefileReader r(base + ".SHP");
    r.Open();
    EXPECT_EQ(r.Base(), base);
    EXPECT_EQ(r.DbfPath(), base + ".DBF");
    EXPECT_EQ(r.Records(), 2);
    EXPECT_EQ(r.ShapeType(), SHPT_ARC);
    std::vector<std::string> warnings;
    EXPECT_EQ(r.CodePage(warnings), 1251u);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(r.Projection(), "PROJCS[]");

    ShapeBounds b;
    double zmin = 0, zmax = 0;
    const decore::shp_t line = r.ReadShape(0, 3, false, false, b, zmin, zmax);
    ASSERT_TRUE(b.valid);
    // The box spans both parts: x runs over 1, 2, -3, 4 and y over 5, 6, 7, -8.
    EXPECT_EQ((std::array<double, 4>{b.xmin, b.ymin, b.xmax, b.ymax}), (std::array<double, 4>{-3, -8, 4, 7}));
    ASSERT_EQ(line.GetPointCount(), 4);
    ASSERT_EQ(line.GetPartCount(), 2);
    EXPECT_EQ(decore::LoadInt32(line.GetPart(1)), 2);
    EXPECT_EQ(decore::LoadDouble(line.GetPointY(3)), -8);
    // The same b is passed again, so this also checks that a null record clears the valid flag
    // left by the line.
    EXPECT_EQ(r.ReadShape(1, 3, false, false, b, zmin, zmax).GetSize(), 0u);
    EXPECT_FALSE(b.valid);

    ASSERT_EQ(r.FieldCount(), 1);
    const DbfField f = r.Field(0);
    EXPECT_EQ(f.name, "NAME");
    EXPECT_EQ(f.native, 'C');
    EXPECT_EQ(f.width, 8);
    // Starts as the opposite of the expected answer, so the check fails if Cell leaves it
    // untouched.
    bool isNull = true;
    EXPECT_EQ(DbfText(r.Cell(0, 0, &isNull), 1252), u"road");
    EXPECT_FALSE(isNull);
    r.Cell(1, 0, &isNull);
    EXPECT_TRUE(isNull);
}

TEST_F(Reader, DamageIsAnErrorNamingFileRecordAndCause) {
    const struct {
        const char* name;
        std::size_t shpSize;  // 0: as written
        bool nanPoint;
        const char* fault;    // the end of the message
    } cases[] = {
        {"short", 150, false, ".shp: record 0: lies past the end of the file (truncated?)"},
        {"nan", 0, true, ".shp: record 0: point 1 is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = MakeLines(c.name);
        // Record 0 runs from byte 100 to 224 (8 of record header, 52 up to the points, 4 points of
        // 16), so a cut at 150 falls inside it.
        if (c.shpSize) fs::resize_file(base + ".shp", c.shpSize);
        // The stream closes at the end of this block, which puts the patch on disk before the
        // reader opens the file.
        if (c.nanPoint) {
            // The second point's X of the first record: header 100, record
            // header 8, type, box, counts and two part starts 52.
            std::fstream f(base + ".shp", std::ios::in | std::ios::out | std::ios::binary);
            // The last 16 skips point 0, an x and y of 8 bytes each, and lands on byte 176.
            f.seekp(100 + 8 + 52 + 16);
            const unsigned char nan[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x7F};
            f.write(reinterpret_cast<const char*>(nan), 8);
        }
        // Stays empty if nothing is thrown, and the comparison below then fails.
        std::string fault;
        try {
            ShapefileReader r(base);
            r.Open();
            ShapeBounds b;
            double zmin = 0, zmax = 0;
            r.ReadShape(0, 3, false, false, b, zmin, zmax);
        } catch (const ShapefileError& e) {
            fault = e.what();
        }
        EXPECT_EQ(fault, base + c.fault);
    }
    EXPECT_THROW(ShapefileReader((dir / "missing").string()).Open(), ShapefileError);
}

}  // namespace
}  // namespace coordsys
