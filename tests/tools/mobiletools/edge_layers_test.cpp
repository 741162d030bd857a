// Basemap runs over layers at the edges of what the extraction meets: Kvo
// tables whose blocks have no width or height (one point, points on one
// line, the one-row last block, points on the extract extent's edge), and a
// document of edge layers (nulls in every column kind, multi-part lines,
// decimals of 2, 3 and 15 places) as Kvo and as shapefile layers. Every row
// of every layer is written; with --address-locator the lookup index is
// rebuilt over all of them.
#include <gtest/gtest.h>
#include <shapefil.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "tests/support/TempDir.h"
#include "tests/tools/mobiletools/CliSupport.h"
#include "tests/tools/mobiletools/LocatorSupport.h"

namespace {

namespace fs = std::filesystem;

using mobiletools::testing::Program;
using mobiletools::testing::Read;
using mobiletools::testing::Result;

// Paths under the test data folder that the build sets; the .prj from there is copied beside every
// shapefile the tests make.
const fs::path kData = QUILLON_TEST_DATA_DIR;
const fs::path kPrj = kData / "streets" / "berlin_adlershof" / "streets.prj";
// Passed as extract_extent in the order xmin ymin xmax ymax. WriteDocument repeats the same
// numbers in its extent element, and the points at x 10, y 20 and (11, 21) count as edge cases
// only while they match.
constexpr const char kExtent[] = "10 20 11 21";

struct Point {
    double x, y;
};

// base.shp, .dbf and .prj: one point a record, with id, name and zip.
void WritePoints(const fs::path& base, const std::vector<Point>& points) {
    // The ASSERT below returns from this helper alone, not from the calling test, which is also
    // why the function has to return void.
    SHPHandle shp = SHPCreate(base.c_str(), SHPT_POINT);
    DBFHandle dbf = DBFCreate(fs::path(base).replace_extension(".dbf").c_str());
    ASSERT_TRUE(shp && dbf);
    // The order of these calls fixes the column numbers 0, 1 and 2 used in the loop.
    DBFAddField(dbf, "id", FTInteger, 9, 0);
    DBFAddField(dbf, "name", FTString, 20, 0);
    DBFAddField(dbf, "zip", FTString, 5, 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        SHPObject* o = SHPCreateSimpleObject(SHPT_POINT, 1, &points[i].x, &points[i].y, nullptr);
        // Shape number -1 appends the record. The returned record number is then used as the .dbf
        // row, so geometry and attributes stay paired.
        const int row = SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        DBFWriteIntegerAttribute(dbf, row, 0, static_cast<int>(i));
        // Names repeat after 37 records and zips after 7, so a long list holds duplicates: record
        // 40 gets "Place 3" and zip 10005.
        DBFWriteStringAttribute(dbf, row, 1, ("Place " + std::to_string(i % 37)).c_str());
        DBFWriteStringAttribute(dbf, row, 2, std::to_string(10000 + i % 7).c_str());
    }
    // Both handles are closed before the function returns, so the files are complete on disk when
    // WriteTable loads them.
    SHPClose(shp);
    DBFClose(dbf);
    fs::copy_file(kPrj, fs::path(base).replace_extension(".prj"), fs::copy_options::overwrite_existing);
}

// The shapefile at base as a Kvo table beside it (base.kvo), cut into blocks of blockRows.
void WriteTable(const fs::path& shapefile, const fs::path& table, int blockRows) {
    // Both paths come without an extension; the tests read the result back as the table path plus
    // ".kvo". The same 0x900 goes to loading and writing. A blockRows of 4 cuts 17 rows into four
    // full blocks and one block of a single row.
    shptable::Write(shptable::Load(shapefile.string(), 0x900), table.string(), 0x900, blockRows);
}

// The name serves as layer name, dataset and label, and the tests look for the layer's output
// under that name with ".kvo". The text goes into the XML unescaped, so arguments must hold no
// markup characters or quotes.
std::string Layer(const std::string& name, const char* kind, const std::string& workspace, const char* symbol) {
    return std::string("      <featurelayer name=\"") + name + "\" visible=\"true\" minScale=\"0\" maxScale=\"0\" transparency=\"0\">\n" +
           "        <source kind=\"" + kind + "\" workspace=\"" + workspace + "\" dataset=\"" + name + "\"/>\n" +
           "        <renderer kind=\"simple\" label=\"" + name + "\"><symbol kind=\"" + symbol +
           "\" color=\"0,0,0\" width=\"1\" size=\"4\"/></renderer>\n      </featurelayer>\n";
}

// The prj path is written as given, and the tests pass it relative to the folder that holds the
// document. The stream is a temporary, so the file is flushed and closed by the end of the
// statement, before any run reads it.
void WriteDocument(const fs::path& file, const std::string& prj, const std::string& layers) {
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<mapdocument version=\"1\" activeFrame=\"Edges\">\n"
                           "  <dataframe name=\"Edges\" viewWidthPx=\"800\">\n"
                           "    <spatialreference prj=\""
                        << prj
                        << "\"/>\n"
                           "    <extent xmin=\"10\" ymin=\"20\" xmax=\"11\" ymax=\"21\"/>\n"
                           "    <layers>\n"
                        << layers << "    </layers>\n  </dataframe>\n</mapdocument>\n";
}

// Every field of two tables equal row by row: values exactly (doubles bit
// for bit), nulls as nulls, shapes byte for byte.
void ExpectSameRows(const shptable::ReadTableData& got, const shptable::ReadTableData& want, const std::string& name) {
    // The row and field counts are checked first because the loops index both tables by want's
    // sizes.
    ASSERT_EQ(got.rows, want.rows) << name;
    ASSERT_EQ(got.fields.size(), want.fields.size()) << name;
    for (std::size_t f = 0; f < want.fields.size(); ++f) {
        const shptable::ReadField& a = got.fields[f];
        const shptable::ReadField& b = want.fields[f];
        ASSERT_EQ(a.name, b.name) << name;
        for (std::size_t r = 0; r < static_cast<std::size_t>(want.rows); ++r) {
            SCOPED_TRACE(name + " " + b.name + " row " + std::to_string(r));
            ASSERT_EQ(a.nulls[r], b.nulls[r]);
            // A null row has no value to compare, so only the null flags have to agree.
            if (b.nulls[r]) continue;
            // All value arrays are compared whatever the field's type. This relies on ReadField
            // holding an entry for every row in each array.
            EXPECT_EQ(a.integers[r], b.integers[r]);
            // Comparing the bytes tells 0.0 from -0.0 and accepts a NaN with the same bits,
            // neither of which == would do.
            EXPECT_EQ(std::memcmp(&a.doubles[r], &b.doubles[r], sizeof(double)), 0) << a.doubles[r] << " " << b.doubles[r];
            EXPECT_EQ(a.texts[r], b.texts[r]);
            // The sizes must be equal before memcmp, which reads b's length from both buffers.
            ASSERT_EQ(a.shapes[r].GetSize(), b.shapes[r].GetSize());
            EXPECT_EQ(std::memcmp(a.shapes[r].GetData(), b.shapes[r].GetData(), b.shapes[r].GetSize()), 0);
        }
    }
}

// The source names zip and name are columns that WritePoints creates, so this definition fits only
// tables made from its shapefiles.
constexpr const char kLookupFields[] =
    "<LookupIndexFields>"
    "<Filter name=\"Zip\"><Source name=\"zip\"/></Filter>"
    "<Feature name=\"Place\" required=\"1\"><Source name=\"name\"/></Feature>"
    "</LookupIndexFields>";

// Keeps the field definition the same for the index given to the run and the one built afterwards
// for comparison; a byte comparison needs that.
void WriteLookupIndex(const fs::path& table, const fs::path& index) {
    mobiletools::testing::WriteLookupIndex(table, index, kLookupFields);
}

// Gives each test its own scratch folder, since gtest constructs a new fixture for every TEST_F.
// Inputs, documents and run outputs all go below root_.
class EdgeLayers : public ::testing::Test {
protected:
    void SetUp() override { root_ = scratch_.Path(); }

    // Runs the basemap tool with root_ as the second argument and returns its exit code and
    // output, leaving the checks to the caller. Options in more follow the three fixed parameters.
    Result Run(const fs::path& document, const fs::path& out, const std::vector<std::string>& more = {}) const {
        std::vector<std::string> args{"run", "CreateMobileBasemap", "in_map_document=" + document.string(),
                                      "out_folder=" + out.string(), std::string("extract_extent=") + kExtent};
        args.insert(args.end(), more.begin(), more.end());
        return Program(args, root_);
    }

    testsupport::TempDir scratch_{"edge_layers"};
    fs::path root_;
};

// Blocks whose records' extent has no width or height, within the extract
// extent or on its edge: every row is written as it was stored.
TEST_F(EdgeLayers, BlocksWithAFlatExtentAreWrittenWhole) {
    std::vector<Point> line, column, edge, grid, mixed;
    // Ten points from x 10.1 to 10.55 at one y, so the only block has width but no height; the
    // next line swaps the two.
    for (int i = 0; i < 10; ++i) line.push_back({10.1 + 0.05 * i, 20.5});
    for (int i = 0; i < 10; ++i) column.push_back({10.5, 20.1 + 0.05 * i});
    // x equals the extent's xmin, so the block has no width and also lies exactly on the border.
    // The rows survive only if the extent test includes its edges.
    for (int i = 0; i < 5; ++i) edge.push_back({10.0, 20.2 + 0.1 * i});
    // 257 points are one more than the 256 rows of a block, so the last point has a block to
    // itself. Integer division starts a new line of points every 100: i = 256 gives x 10.268 and y
    // 20.3.
    for (int i = 0; i < 257; ++i) grid.push_back({10.1 + 0.003 * (i % 100), 20.1 + 0.1 * (i / 100)});
    // Blocks of four: one point, a row, a column, a row on the table's lower
    // side, then a last block of one row.
    for (int i = 0; i < 4; ++i) mixed.push_back({10.3, 20.3});
    for (int i = 0; i < 4; ++i) mixed.push_back({10.1 + 0.1 * i, 20.6});
    for (int i = 0; i < 4; ++i) mixed.push_back({10.7, 20.1 + 0.1 * i});
    // y is the extent's ymin, so this block is flat and on the border at once.
    for (int i = 0; i < 4; ++i) mixed.push_back({10.2 + 0.2 * i, 20.0});
    // Row 17, after four full blocks of four.
    mixed.push_back({10.9, 20.9});
    // The name is used for the shapefile, the table, the layer and the output file, so each case
    // needs a different one.
    const struct Case {
        const char* name;
        std::vector<Point> points;
        int blockRows;
    } cases[] = {
        {"single_point", {{10.5, 20.5}, {10.5, 20.5}, {10.5, 20.5}}, 256},
        {"horizontal_line", line, 256},
        {"vertical_line", column, 256},
        {"on_the_left_edge", edge, 256},
        {"at_the_upper_right_corner", {{11, 21}}, 256},
        {"last_block_of_one_row", grid, 256},
        {"flat_blocks", mixed, 4},
    };
    // The folder name has to match the workspace "kvo" given to Layer, because the document is
    // written to root_.
    const fs::path data = root_ / "kvo";
    fs::create_directories(data);
    std::string layers;
    for (const Case& c : cases) {
        WritePoints(root_ / c.name, c.points);
        WriteTable(root_ / c.name, data / c.name, c.blockRows);
        layers += Layer(c.name, "kvo", "kvo", "simplemarker");
    }
    // All the cases are layers of one document, so a single run covers them.
    WriteDocument(root_ / "flat.dyx", "kvo/single_point.prj", layers);
    const fs::path out = root_ / "runs" / "flat";
    const Result r = Run(root_ / "flat.dyx", out);
    ASSERT_EQ(r.exit, 0) << r.out << r.err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fs::exists(out / (std::string(c.name) + ".kvo"))) << r.out;
        // The expected side is the stored input table, not the points in memory, so the check
        // covers what extraction changes and not the conversion from shapefile.
        ExpectSameRows(shptable::ReadTable((out / (std::string(c.name) + ".kvo")).string()),
                       shptable::ReadTable((data / (std::string(c.name) + ".kvo")).string()), c.name);
        // Both counts must equal the number of points, for example "257 features read, 257
        // written; " for the grid.
        EXPECT_NE(r.out.find(std::to_string(c.points.size()) + " features read, " + std::to_string(c.points.size()) +
                             " written; "),
                  std::string::npos)
            << r.out;
    }

    // The same blocks through --address-locator: the lookup index beside the
    // table is rebuilt, the index of the extracted table, which holds every
    // row.
    const fs::path table = data / "flat_blocks.kvo";
    fs::create_directories(data / "flat_blocks.idx");
    // An attribute index on the name column, at the path that the .idi descriptor below lists.
    mobiletools::testing::BuildIndex(table, data / "flat_blocks.idx" / "Name.ixx", kvo2x0ixx::kWidth32,
                                     kvo2x0ixx::CharCodeEncoder::kClassId, "name", "3");
    WriteLookupIndex(table, data / "flat_blocks.lix");
    // Ties the two indexes to the table. The id "Places" must equal the indexID in the .ls file,
    // which is how the locator names its lookup index.
    std::ofstream(data / "flat_blocks.idi") << "<KVOINDEXDESCRIPTORFILE><ATTRIBUTEINDEXES>"
                                               "<ATTRIBUTEINDEX path=\".\\flat_blocks.idx\\Name.ixx\"/>"
                                               "</ATTRIBUTEINDEXES><LOOKUPINDEXES>"
                                               "<LOOKUPINDEX path=\"flat_blocks.lix\" id=\"Places\"/>"
                                               "</LOOKUPINDEXES></KVOINDEXDESCRIPTORFILE>";
    std::ofstream(data / "flat_blocks.ls") << "<?xml version=\"1.0\"?><LookupLocator><LookupDescriptor>"
                                              "<Source path=\"flat_blocks.kvo\" indexID=\"Places\"/></LookupDescriptor></LookupLocator>\n";
    WriteDocument(root_ / "located.dyx", "kvo/flat_blocks.prj", Layer("flat_blocks", "kvo", "kvo", "simplemarker"));
    const fs::path located = root_ / "runs" / "located";
    const Result l = Run(root_ / "located.dyx", located, {"--address-locator=" + (data / "flat_blocks.ls").string()});
    ASSERT_EQ(l.exit, 0) << l.out << l.err;
    ExpectSameRows(shptable::ReadTable((located / "flat_blocks.kvo").string()), shptable::ReadTable(table.string()), "located");
    ASSERT_TRUE(fs::exists(located / "flat_blocks.lix")) << l.out << l.err;
    // The expected index is built straight from the extracted table with the same field
    // definition. The two files must match byte for byte, so the run has to index the rows it
    // wrote, in their order.
    WriteLookupIndex(located / "flat_blocks.kvo", root_ / "direct.lix");
    EXPECT_EQ(Read(located / "flat_blocks.lix"), Read(root_ / "direct.lix"));
}

// A document of edge layers, each as a shapefile layer and as a Kvo layer:
// every row of each is written, and a Kvo layer's rows come back as stored.
TEST_F(EdgeLayers, ADocumentOfEdgeLayersWritesEveryRow) {
    // These folder names are repeated as the workspaces "shp" and "kvo" in the layers below.
    const fs::path shp = root_ / "shp", kvo = root_ / "kvo";
    fs::create_directories(shp);
    fs::create_directories(kvo);
    // Points: one column of each kind, each null in some rows, one row null
    // in all; decimals of 2, 3 and 15 places.
    {
        SHPHandle s = SHPCreate((shp / "attributes").c_str(), SHPT_POINT);
        DBFHandle d = DBFCreate((shp / "attributes.dbf").c_str());
        ASSERT_TRUE(s && d);
        // Column order matters: the writes below address these fields by number, 0 for text up to
        // 8 for flag.
        DBFAddField(d, "text", FTString, 12, 0);
        DBFAddField(d, "small", FTInteger, 6, 0);
        DBFAddField(d, "wide", FTInteger, 18, 0);
        DBFAddField(d, "dec2", FTDouble, 10, 2);
        DBFAddField(d, "dec3", FTDouble, 12, 3);
        DBFAddField(d, "dec15", FTDouble, 20, 15);
        DBFAddField(d, "real", FTDouble, 19, 0);
        DBFAddNativeFieldType(d, "day", 'D', 8, 0);
        DBFAddNativeFieldType(d, "flag", 'L', 1, 0);
        // Bounds the null loop that ends each row. That loop has to run after the value writes,
        // since it overwrites them: text becomes null in rows 1, 11 and 39, and flag in rows 9, 19
        // and 39.
        const int fields = DBFGetFieldCount(d);
        for (int i = 0; i < 40; ++i) {
            // Row 39 lies at x 10.88 and y 20.685, so every point is inside the extent and none
            // may be dropped.
            const double x = 10.1 + 0.02 * i, y = 20.1 + 0.015 * i;
            SHPObject* o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
            // The file starts empty and each call appends, so record i lines up with .dbf row i.
            SHPWriteObject(s, -1, o);
            SHPDestroyObject(o);
            DBFWriteStringAttribute(d, i, 0, ("t" + std::to_string(i)).c_str());
            DBFWriteIntegerAttribute(d, i, 1, i * 7 - 100);
            // Written as text because the value does not fit the int that DBFWriteIntegerAttribute
            // takes.
            DBFWriteStringAttribute(d, i, 2, std::to_string(123456789012345LL + i).c_str());
            DBFWriteDoubleAttribute(d, i, 3, 21.7 + 0.01 * i);
            DBFWriteDoubleAttribute(d, i, 4, 4.069 + 0.001 * i);
            char text[32];
            // Formatted here so that the column receives exactly 15 decimals: row 0 is
            // 0.123456789012345 and row 1 ends in 346. The 17 characters fit the column's width of
            // 20.
            std::snprintf(text, sizeof text, "%.15f", 0.123456789012345 + 1e-15 * i);
            DBFWriteStringAttribute(d, i, 5, text);
            DBFWriteDoubleAttribute(d, i, 6, 1e10 / (i + 3));
            // Eight digits, year, month and day: i = 13 gives 20030214. The day never passes 28,
            // so the date exists in every month.
            std::snprintf(text, sizeof text, "%04d%02d%02d", 1990 + i, 1 + i % 12, 1 + i % 28);
            DBFWriteAttributeDirectly(d, i, 7, text);
            // The second element ends the string, as DBFWriteAttributeDirectly takes C text.
            char flag[2] = {i % 2 ? 'T' : 'F', 0};
            DBFWriteAttributeDirectly(d, i, 8, flag);
            // Column f is null in rows f + 1 and f + 11; row 39 is null throughout.
            for (int f = 0; f < fields; ++f)
                if (i == f + 1 || i == f + 11 || i == 39) DBFWriteNULLAttribute(d, i, f);
        }
        SHPClose(s);
        DBFClose(d);
    }
    // Lines of one to three parts, one of them flat.
    {
        SHPHandle s = SHPCreate((shp / "multipart").c_str(), SHPT_ARC);
        DBFHandle d = DBFCreate((shp / "multipart.dbf").c_str());
        ASSERT_TRUE(s && d);
        DBFAddField(d, "id", FTInteger, 9, 0);
        for (int i = 0; i < 30; ++i) {
            // Cycles through one, two and three parts, so all three counts occur within every
            // block of 16 rows.
            const int parts = 1 + i % 3;
            std::vector<double> x, y;
            std::vector<int> starts;
            for (int p = 0; p < parts; ++p) {
                // Taken before the part's vertices are added, so it is the index of its first
                // vertex: 0, 3 and 6 for three parts.
                starts.push_back(static_cast<int>(x.size()));
                for (int k = 0; k < 3; ++k) {
                    x.push_back(10.1 + 0.025 * i + 0.005 * k);
                    // Row 7 has two parts, both at y 20.5, so the whole shape has no height. Rows
                    // 0, 12 and 24 are flat as well, with one part and a slope factor of 0.
                    // Elsewhere the parts sit 0.2 apart.
                    y.push_back(i == 7 ? 20.5 : 20.1 + 0.2 * p + 0.01 * k * (i % 4));
                }
            }
            // The shape id -1 leaves the numbering to the write. The null arguments are the part
            // types, which then take the default, and the Z and M values.
            SHPObject* o = SHPCreateObject(SHPT_ARC, -1, parts, starts.data(), nullptr, static_cast<int>(x.size()), x.data(),
                                           y.data(), nullptr, nullptr);
            SHPWriteObject(s, -1, o);
            SHPDestroyObject(o);
            DBFWriteIntegerAttribute(d, i, 0, i);
        }
        SHPClose(s);
        DBFClose(d);
    }
    WritePoints(shp / "single_point", {{10.5, 20.5}});
    std::vector<Point> line;
    // Twelve points from x 10.05 to 10.82 at one y, which fit in one block of 16 and give it no
    // height.
    for (int i = 0; i < 12; ++i) line.push_back({10.05 + 0.07 * i, 20.25});
    WritePoints(shp / "points_on_a_line", line);
    // WritePoints copies the .prj for the other two shapefiles; these two were written by hand and
    // still need theirs.
    for (const char* name : {"attributes", "multipart"})
        fs::copy_file(kPrj, shp / (std::string(name) + ".prj"), fs::copy_options::overwrite_existing);

    const struct {
        const char* name;
        const char* symbol;
    } layers[] = {{"attributes", "simplemarker"}, {"multipart", "simpleline"}, {"single_point", "simplemarker"},
                  {"points_on_a_line", "simplemarker"}};
    std::string text;
    for (const auto& layer : layers) {
        // Both versions of a layer are written to the same output folder under their layer name,
        // so the prefix keeps one from colliding with the other.
        const std::string k = std::string("k_") + layer.name;
        // With 16 rows a block, the 40 attribute rows fall into blocks of 16, 16 and 8, and the 30
        // lines into 16 and 14.
        WriteTable(shp / layer.name, kvo / k, 16);
        text += Layer(layer.name, "shapefile", "shp", layer.symbol) + Layer(k, "kvo", "kvo", layer.symbol);
    }
    WriteDocument(root_ / "edges.dyx", "shp/attributes.prj", text);
    const fs::path out = root_ / "runs" / "edges";
    const Result r = Run(root_ / "edges.dyx", out);
    ASSERT_EQ(r.exit, 0) << r.out << r.err;
    for (const auto& layer : layers) {
        SCOPED_TRACE(layer.name);
        const std::string k = std::string("k_") + layer.name;
        const shptable::ReadTableData source = shptable::ReadTable((kvo / (k + ".kvo")).string());
        // The Kvo layer is compared value by value with the table it was read from.
        ExpectSameRows(shptable::ReadTable((out / (k + ".kvo")).string()), source, k);
        const shptable::ReadTableData fromShapefile = shptable::ReadTable((out / (std::string(layer.name) + ".kvo")).string());
        // For the shapefile layer only the row count is checked, against the Kvo table made from
        // the same shapefile.
        EXPECT_EQ(fromShapefile.rows, source.rows);
    }
}

}  // namespace
