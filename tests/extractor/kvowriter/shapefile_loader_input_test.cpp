// The shapefile loader on damaged and unusual input: every fault is an error
// that names the file, the record and the cause; what loads keeps its values.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>

#include "engine/i18n/CodePages.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "tests/extractor/kvowriter/TableCheck.h"

namespace {

using namespace kvodb_utils;
namespace fs = std::filesystem;

// One column of a made-up table. Rows take the cells in turn, so the list may be shorter than the
// table but must hold at least one entry.
struct Field {
    const char* name;
    char type;  // dBASE type letter
    int width, decimals;
    std::vector<std::optional<std::string>> cells;  // nullopt: null
};

// A point shapefile of n points (x = i, y = 2i) with the given fields.
void MakeShapefile(const std::string& base, int n, const std::vector<Field>& fields, int type = SHPT_POINT) {
    SHPHandle shp = SHPCreate(base.c_str(), type);
    DBFHandle dbf = DBFCreate(base.c_str());
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(shp && dbf);
    for (const Field& f : fields) ASSERT_GE(DBFAddNativeFieldType(dbf, f.name, f.type, f.width, f.decimals), 0);
    for (int i = 0; i < n; ++i) {
        // Two vertices are prepared, but points use just the first. For other types shape i runs
        // from (i, 2i) to (i + 0.5, 2i + 1), so shape 8 ends at (8.5, 17).
        double x[2] = {static_cast<double>(i), i + 0.5}, y[2] = {2.0 * i, 2.0 * i + 1};
        SHPObject* o = SHPCreateSimpleObject(type, type == SHPT_POINT ? 1 : 2, x, y, nullptr);
        // Index -1 appends, which keeps shape i beside attribute row i.
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        for (std::size_t k = 0; k < fields.size(); ++k) {
            // Cells repeat by row number modulo their count: with three cells, rows 1 and 4 both
            // get the second one.
            const auto& cell = fields[k].cells[static_cast<std::size_t>(i) % fields[k].cells.size()];
            // The text goes in without number formatting, so a test can store things like "1x" or
            // "-0.000" in a numeric field.
            if (cell) DBFWriteAttributeDirectly(dbf, i, static_cast<int>(k), const_cast<char*>(cell->c_str()));
            else DBFWriteNULLAttribute(dbf, i, static_cast<int>(k));
        }
    }
    // Closing writes out the headers, so both handles must be closed before a test damages or
    // loads the files.
    SHPClose(shp);
    DBFClose(dbf);
}

// The fault of loading base; writing it from spilled rows (Convert) must
// raise the same one.
std::string LoadError(const std::string& base, int version = 0x900) {
    std::string fault;
    try {
        // The result is dropped, as only the fault matters here. An exception of another type is
        // not caught and fails the test.
        shptable::Load(base, version);
    } catch (const shptable::Error& e) {
        fault = e.what();
    }
    // An empty string means that the load succeeded; Convert is then not tried.
    if (fault.empty()) return fault;
    std::string spilled;
    try {
        shptable::Convert(base, base + "_spilled", version, 4);
    } catch (const shptable::Error& e) {
        spilled = e.what();
    }
    // A mismatch marks the test as failed, but the caller still gets the message from Load.
    EXPECT_EQ(spilled, fault);
    return fault;
}

void Truncate(const std::string& path, std::uintmax_t size) { fs::resize_file(path, size); }

void PatchBytes(const std::string& path, std::size_t at, const std::vector<std::uint8_t>& bytes) {
    // Opening for both input and output keeps the existing content; output alone would empty the
    // file before the patch.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Gives the first column of that name as a reference into the source, so the source must outlive
// it. A missing name throws and so fails the test.
const shptable::Column& ColumnNamed(const shptable::Source& s, const std::string& name) {
    for (const auto& c : s.columns)
        if (c.name == name) return c;
    throw std::runtime_error("no column " + name);
}

void WriteAndCheck(const shptable::Source& s, const std::string& out, int version) {
    shptable::Written w;
    // An exception text other than "" ends the helper here, so the check does not run on a table
    // that was not fully written.
    ASSERT_EQ(tabletest::ThrownText([&] { w = shptable::Write(s, out, version, 4); }), "");
    tablecheck::CheckTable(s, w, out + ".kvo", version);
}

TEST(ShapefileLoader, DamagedFilesAreErrorsThatNameTheCause) {
    tabletest::ScratchDir dir;
    const Field id{"ID", 'N', 9, 0, {std::string("7")}};
    struct Case {
        const char* name;
        std::function<void(const std::string& base)> damage;
        const char* expected;  // in the message
    };
    // Records count from 0. A point record takes 28 bytes in the .shp, so cutting 10 damages just
    // the last of 26, record 25. The .shx has a 100-byte header and 8 bytes per record; cutting it
    // to 128 bytes leaves three records and half of a fourth.
    const Case cases[] = {
        {"shp cut in a record", [](const std::string& b) { Truncate(b + ".shp", fs::file_size(b + ".shp") - 10); }, "record 25: lies past"},
        {"dbf cut in half", [](const std::string& b) { Truncate(b + ".dbf", fs::file_size(b + ".dbf") / 2); }, "(truncated?)"},
        {"dbf claims 268M records",
         [](const std::string& b) {
             // Keeps the 32-byte fixed header and one byte more, so no row data is left behind the
             // claimed count.
             Truncate(b + ".dbf", 33);
             // The record count is a little-endian 32-bit number at offset 4: these bytes make
             // 0x10000000, or 268435456.
             PatchBytes(b + ".dbf", 4, {0x00, 0x00, 0x00, 0x10});
             // The header length at offset 8 is set to 33 to agree with the shortened file, which
             // leaves the record count as the lie.
             PatchBytes(b + ".dbf", 8, {33, 0});
         },
         "header claims 268435456 records"},
        {"shx cut", [](const std::string& b) { Truncate(b + ".shx", 100 + 8 * 3 + 4); }, "whole number of records"},
        {"no dbf", [](const std::string& b) { fs::remove(b + ".dbf"); }, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = dir.File("t");
        // Every round creates the files anew under the same name, which undoes the damage of the
        // round before.
        MakeShapefile(base, 26, {id});
        c.damage(base);
        const auto t0 = std::chrono::steady_clock::now();
        const std::string error = LoadError(base);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        // The limit covers both Load and Convert. It catches a loader that does work in proportion
        // to a false record count before noticing the fault.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    }
    // 10 records beside 26 shapes.
    MakeShapefile(dir.File("a"), 26, {id});
    MakeShapefile(dir.File("b"), 10, {id});
    // Only the .dbf is replaced, so a.shp and a.shx still agree with each other and the row count
    // is the one thing that differs.
    fs::copy_file(dir.File("b.dbf"), dir.File("a.dbf"), fs::copy_options::overwrite_existing);
    EXPECT_NE(LoadError(dir.File("a")).find("a.dbf: has 10 records beside 26 shapes in a.shp"), std::string::npos)
        << LoadError(dir.File("a"));
    // A memo field, and a coordinate that is not a number.
    MakeShapefile(dir.File("m"), 3, {{"NOTE", 'M', 10, 0, {std::string("1")}}});
    EXPECT_NE(LoadError(dir.File("m")).find("m.dbf: field NOTE: unsupported dBASE field type 'M'"), std::string::npos) << "[" << LoadError(dir.File("m")) << "]";
    MakeShapefile(dir.File("nan"), 5, {id});
    {
        SHPHandle shp = SHPOpen(dir.File("nan").c_str(), "rb+");
        double x = std::numeric_limits<double>::quiet_NaN(), y = 1;
        SHPObject* o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
        // Index 3 rewrites that record in place instead of appending, so the table still has five
        // rows on both sides.
        SHPWriteObject(shp, 3, o);
        SHPDestroyObject(o);
        SHPClose(shp);
    }
    EXPECT_NE(LoadError(dir.File("nan")).find("nan.shp: record 3: point 0 is not a number"), std::string::npos) << LoadError(dir.File("nan"));
    // Integer text that is not an integer.
    MakeShapefile(dir.File("bad"), 3, {{"N", 'N', 6, 0, {std::string("12"), std::string("1x")}}});
    // The cells alternate between "12" and "1x", so the second row, record 1, is the first bad
    // one.
    EXPECT_NE(LoadError(dir.File("bad")).find("bad.dbf: record 1: field N: \"1x\" is not an integer"), std::string::npos)
        << LoadError(dir.File("bad"));
}

// Integer texts parsed exactly, wide ones kept; V2 nulls get a value the
// column does not hold.
TEST(ShapefileLoader, IntegersKeepEveryDigit) {
    tabletest::ScratchDir dir;
    // Six rows go through cells of two or three values, so each value occurs at least twice.
    MakeShapefile(dir.File("ints"), 6,
                  {{"N18", 'N', 18, 0, {std::string("999999999999999999"), std::string("9007199254740993"), std::string("-1")}},
                   {"N19", 'N', 19, 0, {std::string("1234567890123456789"), std::nullopt, std::string("0")}},
                   {"N20", 'N', 20, 0, {std::string("99999999999999999999"), std::string("-5")}},
                   {"N4", 'N', 4, 0, {std::string("-1"), std::nullopt, std::string("5")}}});
    for (int version : {0x200, 0x900}) {
        SCOPED_TRACE(version);
        const shptable::Source s = shptable::Load(dir.File("ints"), version);
        const auto& n18 = ColumnNamed(s, "N18");
        EXPECT_TRUE(n18.wide);
        EXPECT_EQ(n18.values[0], 999999999999999999ll);
        // This is 2^53 + 1, which a double cannot hold: parsing by way of double would give
        // 9007199254740992.
        EXPECT_EQ(n18.values[1], 9007199254740993ll);
        const auto& n19 = ColumnNamed(s, "N19");
        EXPECT_EQ(n19.form, shptable::ValueForm::Integer);
        EXPECT_EQ(n19.values[0], 1234567890123456789ll);
        const auto& n20 = ColumnNamed(s, "N20");  // beyond 64 bits: the digits as text
        // One value too large for 64 bits turns the whole column into text, even though its other
        // value, -5, would fit.
        EXPECT_EQ(n20.form, shptable::ValueForm::Text);
        EXPECT_EQ(n20.texts[0], u"99999999999999999999");
        const auto& n4 = ColumnNamed(s, "N4");
        EXPECT_EQ(n4.values[0], -1);
        // The null is the second of three cells, so it falls on rows 1 and 4.
        EXPECT_EQ(n4.nulls, (std::vector<std::uint8_t>{0, 1, 0, 0, 1, 0}));
        if (version == 0x200) {
            EXPECT_TRUE(n4.hasNullValue);
            // -1 is a real value of this column; as the null marker it would turn rows 0 and 3
            // into nulls.
            EXPECT_NE(n4.nullValue, -1);
        }
        WriteAndCheck(s, dir.File(version == 0x200 ? "ints_v2" : "ints_v9"), version);
    }
}

// Doubles are offered as fixed-point with the fewest decimals (at most the
// declared ones) that give back every value; a negative zero, or more
// decimals than declared, keeps the double coding. Whichever coding each
// block ends in, every value reads back as the same double.
TEST(ShapefileLoader, DoublesWithFewDecimalsCodeAsFixedPoint) {
    tabletest::ScratchDir dir;
    // WHOLE declares 15 decimals but needs none, and HALF needs one of its three. A scaled integer
    // has no sign for zero, which rules out NEGZERO. MORE holds 0.25, which needs two decimals
    // where one is declared. In MIXED, two decimals turn 0.07, 1000.01 and -3.33 into 7, 100001
    // and -333.
    MakeShapefile(dir.File("fixed"), 9,
                  {{"WHOLE", 'N', 24, 15, {std::string("12.000000000000000"), std::string("-7"), std::nullopt, std::string("0"),
                                           std::string("2147483639")}},
                   {"HALF", 'N', 12, 3, {std::string("1.500"), std::string("2.000"), std::string("-0.500")}},
                   {"NEGZERO", 'N', 12, 3, {std::string("-0.000"), std::string("3.000")}},
                   {"MORE", 'N', 12, 1, {std::string("0.25"), std::string("3.5")}},
                   {"WIDE", 'F', 19, 3, {std::string("2147483647.000"), std::string("-1.000")}},
                   {"MIXED", 'N', 12, 2, {std::string("0.07"), std::string("1000.01"), std::string("-3.33")}}});
    const shptable::Source s = shptable::Load(dir.File("fixed"), 0x900);
    struct Want {
        const char* name;
        CdfKind kind;
        int decimals;
    };
    for (const Want& w : {Want{"WHOLE", CdfKind::Fix, 0}, Want{"HALF", CdfKind::Fix, 1}, Want{"NEGZERO", CdfKind::Dbl, 0},
                          Want{"MORE", CdfKind::Dbl, 0}, Want{"WIDE", CdfKind::Fix, 0}, Want{"MIXED", CdfKind::Fix, 2}}) {
        const auto& c = ColumnNamed(s, w.name);
        EXPECT_EQ(c.kind, w.kind) << w.name;
        // The decimals are compared only for fixed-point columns; the 0 given for the double ones
        // is a filler.
        if (w.kind == CdfKind::Fix) {
            EXPECT_EQ(c.decimals, w.decimals) << w.name;
        }
    }
    // Row 4 holds the fifth cell, a value close to the top of the signed 32-bit range.
    EXPECT_EQ(ColumnNamed(s, "WHOLE").doubles[4], 2147483639.0);
    WriteAndCheck(s, dir.File("fixed_v9"), 0x900);
    // V2 tables carry doubles as their texts.
    const shptable::Source v2 = shptable::Load(dir.File("fixed"), 0x200);
    EXPECT_EQ(ColumnNamed(v2, "WHOLE").kind, CdfKind::Word);
    WriteAndCheck(v2, dir.File("fixed_v2"), 0x200);
    // Each field keeps its scale, so that a reader of its values as
    // fixed-point knows it: the decimals it declares, those it is coded with
    // where it is coded as fixed-point.
    const std::map<std::string, std::map<std::string, int>> scales = {
        {"fixed_v9.kvo", {{"WHOLE", 0}, {"HALF", 1}, {"NEGZERO", 3}, {"MORE", 1}, {"MIXED", 2}}},
        {"fixed_v2.kvo", {{"WHOLE", 15}, {"HALF", 3}, {"NEGZERO", 3}, {"MORE", 1}, {"MIXED", 2}}}};
    // HALF shows the difference: coded with one decimal in V9 it has scale 1, while in V2, carried
    // as text, it keeps the declared 3. NEGZERO and MORE stay doubles in V9 and so keep their
    // declared scales there too.
    for (const auto& [table, want] : scales) {
        std::map<std::string, int> got;
        // Fields without an expected scale, such as WIDE, are skipped. An expected field that the
        // table lacks still fails, as the two maps then differ in size.
        for (const auto& f : shptable::ReadTable(dir.File(table)).fields)
            if (want.count(f.name)) got[f.name] = f.decimals;
        EXPECT_EQ(got, want) << table;
    }
}

// Texts in the code page of the .cpg (any spelling) or of the language
// driver byte; an unknown name is a warning.
TEST(ShapefileLoader, CodePagesFromCpgAndLanguageDriver) {
    tabletest::ScratchDir dir;
    // The same word in two encodings: two bytes per letter here, one per letter in code page 1251.
    // Reading either with the other's page would not give the expected text.
    const std::string utf8 = "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0";  // Москва
    const std::string cp1251 = "\xCC\xEE\xF1\xEA\xE2\xE0";
    struct Case {
        const char* cpg;  // null: none
        std::uint8_t ldid;
        // Null where only the choice of page is checked; the cell then holds a plain "x".
        const std::string* bytes;
        std::uint32_t page;
    };
    const Case cases[] = {
        {"UTF-8", 0, &utf8, kCodePageUtf8}, {"utf-8\r\n", 0, &utf8, kCodePageUtf8}, {"65001", 0, &utf8, kCodePageUtf8},
        {"CP1251", 0, &cp1251, 1251},       {"1251", 0, &cp1251, 1251},             {"ANSI 1251", 0, &cp1251, 1251},
        {nullptr, 0xC9, &cp1251, 1251},     {nullptr, 0x26, nullptr, 866},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cpg ? c.cpg : "ldid");
        const std::string base = dir.File("city");
        // Drops the .cpg of the round before, which would otherwise still be there in the rounds
        // that test the driver byte alone. Removing a file that does not exist is no error.
        fs::remove(base + ".cpg");
        MakeShapefile(base, 2, {{"NAME", 'C', 20, 0, {c.bytes ? *c.bytes : std::string("x")}}});
        // The temporary stream closes at the end of the statement, so the name is on disk before
        // the load.
        if (c.cpg) std::ofstream(base + ".cpg") << c.cpg;
        // Offset 29 of the .dbf header is the language driver byte. It is set in every round, to 0
        // where the .cpg is to decide.
        PatchBytes(base + ".dbf", 29, {c.ldid});
        const shptable::Source s = shptable::Load(base, 0x900);
        EXPECT_EQ(s.codePage, c.page);
        EXPECT_TRUE(s.warnings.empty());
        if (c.bytes) {
            EXPECT_EQ(ColumnNamed(s, "NAME").texts[0], u"Москва");
        }
    }
    // Reuses the shapefile left by the last round and adds a .cpg with a name that no page has.
    // The load must still return a source.
    std::ofstream(dir.File("city.cpg")) << "NO-SUCH-PAGE";
    const shptable::Source s = shptable::Load(dir.File("city"), 0x900);
    ASSERT_EQ(s.warnings.size(), 1u);
    EXPECT_NE(s.warnings[0].find("unknown code page \"NO-SUCH-PAGE\""), std::string::npos);
}

// Upper-case companions, the projection carried, an empty field name, and
// a header extent that lies: the grid comes from the shapes.
TEST(ShapefileLoader, UpperCaseNamesProjectionAndExtent) {
    tabletest::ScratchDir dir;
    // Nine lines instead of points, so that the extent depends on the second vertices too.
    MakeShapefile(dir.File("x"), 9, {{"", 'N', 5, 0, {std::string("3")}}}, SHPT_ARC);
    for (const char* ext : {".shp", ".shx", ".dbf"}) {
        std::string up = ext;
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        for (char& ch : up) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        fs::rename(dir.File(std::string("x") + ext), dir.File("NC" + up));
    }
    // The mixed-case extension matches neither the upper-case companions nor the usual lower-case
    // form, so finding it takes a search that ignores case.
    std::ofstream(dir.File("NC.Prj")) << "GEOGCS[\"test\"]";
    // Header bounds far larger than the shapes.
    std::vector<std::uint8_t> big(8);
    const double huge = 1e12;
    std::memcpy(big.data(), &huge, 8);
    // Offset 52 of the .shp header holds the largest x, a little-endian double; copying the bytes
    // of a double as they are relies on a little-endian host.
    PatchBytes(dir.File("NC.SHP"), 52, big);
    for (int version : {0x200, 0x900}) {
        SCOPED_TRACE(version);
        const shptable::Source s = shptable::Load(dir.File("NC"), version);
        EXPECT_EQ(s.rows, 9);
        // The last shape, number 8, ends at (8.5, 17), so these values can come only from the
        // vertices and not from the patched 1e12.
        EXPECT_EQ(s.maxX, 8.5);
        EXPECT_EQ(s.maxY, 17.0);
        EXPECT_EQ(s.projection, "GEOGCS[\"test\"]");
        ASSERT_EQ(s.warnings.size(), 1u);
        // The field with the empty name is found under a made-up one, and its values are still
        // read.
        EXPECT_EQ(ColumnNamed(s, "FIELD_1").values[0], 3);
        const std::string out = dir.File(version == 0x200 ? "out_v2" : "out_v9");
        WriteAndCheck(s, out, version);
        // Writing the table also puts the projection text, unchanged, in a .prj beside it.
        std::ifstream prj(out + ".prj");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(prj), {}), "GEOGCS[\"test\"]");
    }
}

}  // namespace
