// A boundary given as a layer file whose selection names two counties: the
// run extracts exactly the features that meet those two, as ogr2ogr
// -clipsrc finds them with the same polygons; a selection of no existing
// feature stops the run naming the layer.
#include <gtest/gtest.h>
#include <shapefil.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "extractor/kvowriter/TableReadBack.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"
#include "tests/tools/mobiletools/CliSupport.h"

namespace {

namespace fs = std::filesystem;

using mobiletools::testing::Program;
using mobiletools::testing::Result;

// Builds a small map document over a county layer and a point grid, runs the tool on it with a
// layer file as boundary, and reads the results back. SetUp writes the inputs, LayerFile adds the
// boundary and Run starts the program, so the inputs must exist before Run. OgrColumn and
// KvoColumn then reduce the reference output and the tool's tables to multisets of strings, which
// compare regardless of row order but still show duplicated rows.
const fs::path kData = QUILLON_TEST_DATA_DIR;

// googletest makes a new fixture object for each test, so the tests share no files.
class MobileToolsBoundarySelection : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "data");
        fs::create_directories(root_ / "maps");
        for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
            fs::copy_file(kData / "shapefiles" / (std::string("nc") + ext), root_ / "data" / (std::string("counties") + ext));
        WriteGrid(root_ / "data" / "grid");
        // The ../data paths are written for a document in maps/, beside data/. The stream is a
        // temporary, so the file is closed at the end of this statement, before a run reads it.
        std::ofstream(root_ / "maps" / "nc.dyx") << R"(<?xml version="1.0" encoding="UTF-8"?>
<mapdocument version="1" activeFrame="Counties">
  <dataframe name="Counties" viewWidthPx="1000">
    <spatialreference prj="../data/counties.prj"/>
    <extent xmin="-84.4" ymin="33.8" xmax="-75.4" ymax="36.6"/>
    <layers>
      <featurelayer name="Counties" visible="true" minScale="0" maxScale="0" transparency="0">
        <source kind="shapefile" workspace="../data" dataset="counties"/>
        <renderer kind="simple" label="Counties"><symbol kind="simplefill" color="240,235,220"/></renderer>
      </featurelayer>
      <featurelayer name="Grid" visible="true" minScale="0" maxScale="0" transparency="0">
        <source kind="shapefile" workspace="../data" dataset="grid"/>
        <renderer kind="simple" label="Grid"><symbol kind="simplemarker" color="0,0,0" size="4"/></renderer>
      </featurelayer>
    </layers>
  </dataframe>
</mapdocument>
)";
    }

    // Points every 0.05 degrees over the state, each with its number.
    static void WriteGrid(const fs::path& base) {
        SHPHandle shp = SHPCreate(base.c_str(), SHPT_POINT);
        DBFHandle dbf = DBFCreate(fs::path(base).replace_extension(".dbf").c_str());
        ASSERT_TRUE(shp && dbf);
        DBFAddField(dbf, "id", FTInteger, 9, 0);
        int n = 0;
        // About 176 columns of 54 points, some 9,500 in all; y runs fastest, so the numbers go up
        // each column before moving east.
        for (double x = -84.3; x < -75.5; x += 0.05)
            for (double y = 33.9; y < 36.6; y += 0.05) {
                SHPObject* o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
                // Record -1 appends, and the returned index is used as the attribute row, which
                // keeps each point and its number in the same record.
                const int row = SHPWriteObject(shp, -1, o);
                SHPDestroyObject(o);
                DBFWriteIntegerAttribute(dbf, row, 0, n++);
            }
        // Closing completes the headers of both files, so it has to happen before anything opens
        // the grid.
        SHPClose(shp);
        DBFClose(dbf);
        fs::copy_file(kData / "shapefiles" / "nc.prj", fs::path(base).replace_extension(".prj"));
    }

    // The file goes into maps/ so that its ../data workspace resolves as the document's does. The
    // oids are written as given, separated by spaces; an empty string leaves the selection element
    // with an empty list.
    fs::path LayerFile(const std::string& name, const std::string& oids) {
        const fs::path file = root_ / "maps" / (name + ".lyr");
        std::ofstream(file) << R"(<?xml version="1.0" encoding="UTF-8"?>
<layerfile version="1">
  <featurelayer name="Chosen" visible="true" minScale="0" maxScale="0" transparency="0">
    <source kind="shapefile" workspace="../data" dataset="counties"/>
    <renderer kind="simple" label="Chosen"><symbol kind="simplefill" color="0,0,0"/></renderer>
    <selection oids=")" << oids << R"("/>
  </featurelayer>
</layerfile>
)";
        return file;
    }

    Result Run(const fs::path& boundary, const fs::path& out) {
        return Program({"run", "CreateMobileBasemap", "in_map_document=" + (root_ / "maps" / "nc.dyx").string(),
                        "out_folder=" + out.string(), "extract_boundary=" + boundary.string(), "--quiet"},
                       root_);
    }

    // The values of a field of an ogr2ogr CSV output, one per row.
    std::multiset<std::string> OgrColumn(const std::string& source, const std::string& clip, const std::string& field) {
        const fs::path csv = root_ / ("ogr_" + fs::path(source).stem().string() + ".csv");
        // Removes the output of an earlier call for the same source, so that old rows can't be
        // read as this call's result.
        fs::remove(csv);
        // Through a shapefile of the source's type: a polygon that meets the
        // boundary only along an edge (a line) is no polygon of the result.
        const fs::path clipped = root_ / ("ogr_" + fs::path(source).stem().string() + ".shp");
        // The && skips the CSV step when clipping fails, so the exit code checked below covers
        // both steps.
        const std::string command = "ogr2ogr -q -skipfailures -makevalid '" + clipped.string() + "' '" + source +
                                    "' -clipsrc '" + clip + "' -select " + field + " 2>/dev/null && ogr2ogr -q -f CSV '" +
                                    csv.string() + "' '" + clipped.string() + "'";
        // An EXPECT, because the ASSERT macros return without a value and can't be used in a
        // function that returns one.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(csv);
        std::string line;
        std::getline(in, line);  // the header
        std::multiset<std::string> values;
        while (std::getline(in, line)) {
            if (!line.empty() && line.front() == '"') line = line.substr(1, line.size() - 2);
            // Brings a number written with decimals to the integer form KvoColumn gives, 12.000
            // becoming 12. Other fields keep their dots, which may belong to a name.
            if (const std::size_t dot = line.find('.'); dot != std::string::npos && field == "id") line.erase(dot);
            values.insert(line);
        }
        return values;
    }

    static std::multiset<std::string> KvoColumn(const fs::path& table, const std::string& field) {
        const shptable::ReadTableData data = shptable::ReadTable(table.string());
        std::multiset<std::string> values;
        for (const shptable::ReadField& f : data.fields) {
            std::string name = f.name;
            // Only the table's name is lowered, so callers must pass field in lower case; a name
            // that matches nothing gives an empty set.
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            if (name != field) continue;
            // The type decides which of the field's vectors holds its values. Doubles are cut to
            // whole numbers, so 12.0 gives "12".
            if (f.type == 7)
                for (const auto& t : f.texts) values.insert(std::string(t.begin(), t.end()));
            else if (f.type == 5 || f.type == 6)
                for (const double v : f.doubles) values.insert(std::to_string(static_cast<long long>(v)));
            else
                for (const auto v : f.integers) values.insert(std::to_string(v));
        }
        return values;
    }

    // Must stay declared before root_, which is initialised from it.
    testsupport::TempDir scratch_{"boundary_selection"};
    const fs::path root_{scratch_.Path()};
};

TEST_F(MobileToolsBoundarySelection, TwoSelectedCountiesBoundTheRunAsOgrClipsrcDoes) {
    // Durham (29) and Wake (36), neighbours.
    const fs::path out = root_ / "out";
    const Result r = Run(LayerFile("two", "29 36"), out);
    ASSERT_EQ(r.exit, 0) << r.err;

    const fs::path chosen = root_ / "chosen.shp";
    // FID counts shapefile records from 0, and the same 29 and 36 go into the layer file, so both
    // sides use the same two polygons.
    const std::string select = "ogr2ogr -q '" + chosen.string() + "' '" + (root_ / "data" / "counties.shp").string() +
                               "' -where 'FID IN (29, 36)'";
    ASSERT_EQ(std::system(select.c_str()), 0) << select;

    const auto gridWanted = OgrColumn((root_ / "data" / "grid.shp").string(), chosen.string(), "id");
    const auto gridGot = KvoColumn(out / "grid.kvo", "id");
    // The bounds check the reference itself: two empty sets would compare equal, and a clip
    // without effect would return the thousands of points of the whole grid.
    EXPECT_GT(gridWanted.size(), 10u);
    EXPECT_LT(gridWanted.size(), 200u) << "two counties, not the state";
    EXPECT_EQ(gridGot, gridWanted);

    const auto countiesWanted = OgrColumn((root_ / "data" / "counties.shp").string(), chosen.string(), "NAME");
    // Confirms that the two record numbers are these counties and that neighbours sharing only a
    // border are left out, before the tool's table is held to the same set.
    EXPECT_EQ(countiesWanted, (std::multiset<std::string>{"Durham", "Wake"}));
    EXPECT_EQ(KvoColumn(out / "counties.kvo", "name"), countiesWanted);
}

TEST_F(MobileToolsBoundarySelection, ASelectionOfNoFeatureStopsTheRunNamingTheLayer) {
    // Two ways to select nothing: a number beyond the layer's records, and an empty list.
    for (const char* oids : {"5000", ""}) {
        SCOPED_TRACE(oids);
        // Each case gets its own folder, out5000 and out, so the check for grid.kvo can't see the
        // other's output.
        const fs::path out = root_ / (std::string("out") + oids);
        const Result r = Run(LayerFile("none", oids), out);
        EXPECT_EQ(r.exit, 1) << r.err;
        EXPECT_NE(r.err.find("\"Chosen\" selects no feature"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("none.lyr"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out / "grid.kvo")) << "nothing is extracted";
    }
}

}  // namespace
