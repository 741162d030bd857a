// A basemap run with --address-locator over the west Oakland streets: a Kvo
// street table with its attribute indexes, descriptor, lookup index and
// locators beside it, all made here; the run extracts the table and rebuilds
// what lay beside it in the output folder.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"
#include "tests/tools/mobiletools/LocatorSupport.h"

namespace {

namespace fs = std::filesystem;

// Each test here runs the mobiletools program on inputs the fixture writes into a scratch folder,
// then judges it by its exit code, its printed text and what the output folder holds. SetUp lays
// down the table, indexes, locators and map document; a test may alter these before it calls Run,
// which hands the document and the chosen locators to the program. The helper that writes the
// input lookup index also writes the expected one, so a rebuilt index can be compared byte for
// byte.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// The temporary stream is destroyed at the end of the statement, so the text is on disk before the
// next step reads it. Binary mode keeps the \r\n endings of the locators, and an existing file is
// replaced, not added to. The folder must exist already.
void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The input index and the directly written one are both made from this description; if the two
// used different fields, the byte comparisons in the tests would no longer mean anything.
constexpr const char kFields[] =
    "<LookupIndexFields>"
    "<Filter name=\"Zip\"><Source name=\"zip_l\"/><Source name=\"zip_r\"/></Filter>"
    "<Feature name=\"Street\" required=\"1\"><Source name=\"name\"/></Feature>"
    "</LookupIndexFields>";

using mobiletools::testing::BuildIndex;

void WriteLookupIndex(const fs::path& table, const fs::path& index) { mobiletools::testing::WriteLookupIndex(table, index, kFields); }

// SetUp runs anew before each test, so a test can overwrite the descriptor, delete the index
// folder or add a layer to the document and the next one still starts from the full set.
class AddressLocatorRun : public ::testing::Test {
protected:
    // The order matters: the table comes first, because both attribute indexes and the lookup
    // index are built by reading it. The text files after them only name those files.
    void SetUp() override {
        root_ = scratch_.Path();
        in_ = root_ / "streets";
        // Creating the nested folder also creates in_ on the way, which the table needs as much as
        // the indexes do.
        fs::create_directories(in_ / "streets.idx");
        fs::create_directories(root_ / "docs");
        const shptable::Source s = shptable::Load(QUILLON_TEST_DATA_DIR "/streets/west_oakland/streets", 0x900);
        shptable::Write(s, (in_ / "streets").string(), 0x900, 16);
        BuildIndex(in_ / "streets.kvo", in_ / "streets.idx" / "Highway.ixx", kvo2x0ixx::kWidth32,
                   kvo2x0ixx::CharCodeEncoder::kClassId, "highway", "3");
        // The null parameter text makes BuildIndex leave the params element out of the encoder
        // description, whereas the Highway index above passes "3" in it.
        BuildIndex(in_ / "streets.kvo", in_ / "streets.idx" / "Kmh.ixx", kvo2x0ixx::kWidth32 | kvo2x0ixx::kIdTypeFlag,
                   kvo2x0ixx::UintEncoder::kClassId, "kmh", nullptr);
        WriteLookupIndex(in_ / "streets.kvo", in_ / "streets.lix");
        // The entries are written without spaces around the equals signs. The tests look for "path
        // = " with spaces in the output, so a plain copy of this file would not satisfy them.
        WriteText(in_ / "streets.idi",
                  "<KVOINDEXDESCRIPTORFILE><ATTRIBUTEINDEXES>"
                  "<ATTRIBUTEINDEX path=\".\\streets.idx\\Highway.ixx\"/>"
                  "<ATTRIBUTEINDEX path=\".\\streets.idx\\Kmh.ixx\"/>"
                  "</ATTRIBUTEINDEXES><LOOKUPINDEXES>"
                  "<LOOKUPINDEX path=\"streets.lix\" id=\"Streets\"/>"
                  "</LOOKUPINDEXES></KVOINDEXDESCRIPTORFILE>");
        // The indexID has to match the id of the LOOKUPINDEX entry in streets.idi; the path alone
        // names the table, not the index.
        WriteText(in_ / "streets.ls",
                  "<?xml version=\"1.0\"?><LookupLocator><LookupDescriptor>"
                  "<Source path=\"streets.kvo\" indexID=\"Streets\"/></LookupDescriptor></LookupLocator>\n");
        WriteText(in_ / "streets.loc", "[Locator]\r\nSource = streets.kvo:streets\r\n");
        WriteText(in_ / "rs.loc", "GcType = RS\r\nsrc = streets.kvo\r\n");
        WriteText(in_ / "first.loc", "[Locator]\r\nSource = streets.kvo:streets\r\nName = First\r\n");
        // The composite names two members, first and rs, kept in its own folder ("."). A test
        // passes only this file and still expects first.loc and rs.loc in the output.
        WriteText(in_ / "all.loc",
                  "CL.Locator0 = A\r\nCL.Locator1 = B\r\n"
                  "CL.A.Name = first\r\nCL.A.LocWks = path=\".\"; type=local\r\nCL.A.Enabled = TRUE\r\n"
                  "CL.B.Name = rs\r\nCL.B.LocWks = path=\".\"; type=local\r\nCL.B.Enabled = TRUE\r\n");
        // The ../streets paths are relative to the docs folder. The extent covers only a small
        // piece of Oakland, which is what leaves the Berlin streets outside the frame in a later
        // test.
        WriteText(root_ / "docs" / "oakland.dyx",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<mapdocument version=\"1\" activeFrame=\"Oakland\">\n"
                  "  <dataframe name=\"Oakland\" viewWidthPx=\"800\">\n"
                  "    <spatialreference prj=\"../streets/streets.prj\"/>\n"
                  "    <extent xmin=\"-122.31\" ymin=\"37.80\" xmax=\"-122.29\" ymax=\"37.82\"/>\n"
                  "    <layers>\n"
                  "      <featurelayer name=\"Streets\" visible=\"true\" minScale=\"0\" maxScale=\"0\" transparency=\"0\">\n"
                  "        <source kind=\"kvo\" workspace=\"../streets\" dataset=\"streets\"/>\n"
                  "        <renderer kind=\"simple\" label=\"Streets\"><symbol kind=\"simpleline\" color=\"0,0,0\" width=\"1\"/></renderer>\n"
                  "      </featurelayer>\n"
                  "    </layers>\n"
                  "  </dataframe>\n"
                  "</mapdocument>\n");
    }

    // The exit code stays -1 when the shell cannot be started or does not end by a normal exit, so
    // it matches none of the codes the tests expect.
    struct Result {
        int exit = -1;
        std::string out;
    };
    // Goes through a shell, unlike a direct exec, so each argument is quoted as a whole. The
    // locators are passed in the order given, one option each.
    Result Run(const std::vector<std::string>& locators) const {
        // Inside single quotes the shell treats only the quote itself as special, so each one
        // closes the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
        auto quoted = [](const std::string& text) {
            std::string q = "'";
            for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
            return q + "'";
        };
        std::string command = quoted(MOBILETOOLS_PROGRAM) + " run CreateMobileBasemap " +
                              quoted("in_map_document=" + (root_ / "docs" / "oakland.dyx").string()) + " " +
                              quoted("out_folder=" + Out().string());
        for (const std::string& l : locators) command += " " + quoted("--address-locator=" + l);
        // Errors and warnings share one stream with the progress text, so a test can search a
        // single string whichever stream the program used.
        command += " 2>&1";
        Result r;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return r;
        char buffer[4096];
        // Reads to the end of the output before pclose, so the program is not stopped by a full or
        // closed pipe. The count is passed to append because the buffer has no terminating null.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
        // pclose waits for the shell and returns a wait status, not an exit code; the code has to
        // be unpacked from it.
        const int status = ::pclose(pipe);
        r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }
    // The fixture never creates this folder, so whatever a test finds in it, the run has put
    // there.
    fs::path Out() const { return root_ / "out"; }

    testsupport::TempDir scratch_{"address_locator"};
    fs::path root_, in_;
};

TEST_F(AddressLocatorRun, RebuildsBesideTheExtractedTable) {
    // Three locators are passed, but the list below expects first.loc and rs.loc as well, which
    // come in only as members of all.loc.
    const Result r = Run({(in_ / "streets.loc").string(), (in_ / "all.loc").string(), (in_ / "streets.ls").string()});
    ASSERT_EQ(r.exit, 0) << r.out;
    const fs::path out = Out();
    ASSERT_TRUE(fs::exists(out / "streets.kvo")) << r.out;
    for (const char* name : {"streets.idx/Highway.ixx", "streets.idx/Highway.xml", "streets.idx/Kmh.ixx",
                             "streets.idx/Kmh.xml", "streets.idi", "streets.lix", "streets.ls", "streets.loc",
                             "first.loc", "rs.loc", "all.loc"})
        EXPECT_TRUE(fs::exists(out / name)) << name << "\n" << r.out;
    // Messages 1226, 1227, 1228 in the host's words. The extraction has
    // rebuilt the attribute indexes already (index, parameter file and
    // descriptor present): the task counts them as done and builds the
    // lookup index.
    EXPECT_NE(r.out.find("Building '" + (out / "streets.lix").string() + "' index\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Attribute index created"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 index created"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
    // The copies name the extracted table; the composite keeps its members on.
    EXPECT_EQ(ReadText(out / "streets.loc"), "[Locator]\r\nSource = streets.kvo:streets\r\n");
    // The member paths in the composite are relative to its own folder, so they hold unchanged in
    // the output folder and the copy can be compared byte for byte.
    EXPECT_EQ(ReadText(out / "all.loc"), ReadText(in_ / "all.loc"));
    const std::string idi = ReadText(out / "streets.idi");
    EXPECT_NE(idi.find("<ATTRIBUTEINDEX path = \".\\streets.idx\\Kmh.ixx\"/>"), std::string::npos) << idi;
    EXPECT_NE(idi.find("<LOOKUPINDEX path = \"streets.lix\" id = \"Streets\"/>"), std::string::npos) << idi;
    // The rebuilt lookup index is the first index of the extracted table.
    WriteLookupIndex(out / "streets.kvo", root_ / "direct.lix");
    // The expected index is built from the extracted table, not the input one, and written outside
    // the output folder so that it cannot pass for a result of the run.
    EXPECT_EQ(ReadText(out / "streets.lix"), ReadText(root_ / "direct.lix"));
    // The Roamview document names the locators.
    std::string roamview;
    // Looks both beside and inside the output folder; a document found inside replaces one found
    // beside it. With none found the string stays empty and the check below fails.
    for (const auto& e : fs::directory_iterator(root_))
        if (e.path().extension() == ".roamview") roamview = ReadText(e.path());
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().extension() == ".roamview") roamview = ReadText(e.path());
    EXPECT_NE(roamview.find("streets.ls"), std::string::npos) << roamview.substr(0, 2000);
}

// A descriptor that lists lookup indexes only (no attribute index, no index
// folder): the lookup index named is rebuilt beside the extracted table and
// the descriptor copied with its entry, as when it lists both kinds; with
// the lookup locator alone and beside an address locator.
TEST_F(AddressLocatorRun, ADescriptorOfLookupIndexesOnlyIsRebuiltToo) {
    fs::remove_all(in_ / "streets.idx");
    WriteText(in_ / "streets.idi",
              "<KVOINDEXDESCRIPTORFILE><LOOKUPINDEXES>"
              "<LOOKUPINDEX path=\"streets.lix\" id=\"Streets\"/>"
              "</LOOKUPINDEXES></KVOINDEXDESCRIPTORFILE>");
    // The trace shows 1 or 2, the number of locators, which is enough to tell which of the two
    // cases failed.
    for (const std::vector<std::string>& locators :
         {std::vector<std::string>{(in_ / "streets.ls").string()},
          std::vector<std::string>{(in_ / "streets.loc").string(), (in_ / "streets.ls").string()}}) {
        SCOPED_TRACE(locators.size());
        // Without this the second pass could find the first pass's files and succeed without
        // writing its own.
        fs::remove_all(Out());
        const Result r = Run(locators);
        ASSERT_EQ(r.exit, 0) << r.out;
        const fs::path out = Out();
        ASSERT_TRUE(fs::exists(out / "streets.kvo")) << r.out;
        for (const char* name : {"streets.idi", "streets.lix", "streets.ls"})
            EXPECT_TRUE(fs::exists(out / name)) << name << "\n" << r.out;
        EXPECT_FALSE(fs::exists(out / "streets.idx")) << r.out;
        const std::string idi = ReadText(out / "streets.idi");
        EXPECT_NE(idi.find("<LOOKUPINDEX path = \"streets.lix\" id = \"Streets\"/>"), std::string::npos) << idi;
        // Searching for the name followed by " path" catches an entry but not an empty
        // ATTRIBUTEINDEXES element, which would be harmless here.
        EXPECT_EQ(idi.find("ATTRIBUTEINDEX path"), std::string::npos) << idi;
        WriteLookupIndex(out / "streets.kvo", root_ / "direct.lix");
        EXPECT_EQ(ReadText(out / "streets.lix"), ReadText(root_ / "direct.lix"));
        EXPECT_NE(r.out.find("1 index created"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
    }
}

// An attribute index the source's descriptor names that no disk holds is
// named in a warning with the descriptor; the others are rebuilt.
TEST_F(AddressLocatorRun, AnIndexTheDescriptorNamesButNoDiskHoldsIsWarnedOf) {
    std::string idi = ReadText(in_ / "streets.idi");
    // Replacing zero characters is an insertion: the new entry lands just before the closing tag,
    // after Kmh. The tag must be present, since replace throws on a position of npos.
    idi.replace(idi.find("</ATTRIBUTEINDEXES>"), 0, "<ATTRIBUTEINDEX path=\".\\streets.idx\\Gone.ixx\"/>");
    WriteText(in_ / "streets.idi", idi);
    const Result r = Run({(in_ / "streets.ls").string()});
    EXPECT_EQ(r.exit, 0) << r.out;
    const std::string warning = "The attribute index " + (in_ / "streets.idx" / "Gone.ixx").string() + " named in " +
                                (in_ / "streets.idi").string() + " is missing; it is not rebuilt";
    const std::size_t at = r.out.find(warning);
    ASSERT_NE(at, std::string::npos) << r.out;
    // Checks that WARNING opens the very line holding the message. If a newline is at 1, the line
    // starts at 2 and WARNING must be at 2; on the first line rfind gives npos, and adding 1 wraps
    // to 0.
    EXPECT_EQ(r.out.rfind("WARNING", at), r.out.rfind('\n', at) + 1) << r.out;
    for (const char* name : {"streets.idx/Highway.ixx", "streets.idx/Kmh.ixx", "streets.idi", "streets.lix"})
        EXPECT_TRUE(fs::exists(Out() / name)) << name << "\n" << r.out;
}

// The Berlin table is a layer here, so the run succeeds with a warning, and only the locator of
// the table that was extracted reaches the output.
TEST_F(AddressLocatorRun, ATableNotExtractedIsNamedInAWarning) {
    // A street table beside the locators whose streets lie outside the
    // frame: its extraction writes no table.
    const shptable::Source berlin = shptable::Load(QUILLON_TEST_DATA_DIR "/streets/berlin_adlershof/streets", 0x900);
    shptable::Write(berlin, (in_ / "berlin").string(), 0x900, 100);
    WriteText(in_ / "berlin.loc", "[Locator]\r\nSource = berlin.kvo:berlin\r\n");
    // The table is a layer of the document, outside its frame.
    std::string document = ReadText(root_ / "docs" / "oakland.dyx");
    const std::string layer =
        "      <featurelayer name=\"Berlin\" visible=\"true\" minScale=\"0\" maxScale=\"0\" transparency=\"0\">\n"
        "        <source kind=\"kvo\" workspace=\"../streets\" dataset=\"berlin\"/>\n"
        "        <renderer kind=\"simple\" label=\"Berlin\"><symbol kind=\"simpleline\" color=\"0,0,0\" width=\"1\"/></renderer>\n"
        "      </featurelayer>\n";
    // The search text includes the four spaces of indent, so the layer goes in at the start of
    // that line and its own final newline keeps the closing tag on a separate line.
    document.insert(document.find("    </layers>"), layer);
    WriteText(root_ / "docs" / "oakland.dyx", document);
    const Result r = Run({(in_ / "streets.loc").string(), (in_ / "berlin.loc").string()});
    EXPECT_EQ(r.exit, 0) << r.out;
    // The newline straight after berlin.kvo ends the list, so the check also fails if another
    // table is named after it.
    EXPECT_NE(r.out.find("WARNING 70029: These tables were not extracted; their geocoding indexes were not rebuilt: "
                         "berlin.kvo\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(fs::exists(Out() / "streets.loc"));
    EXPECT_FALSE(fs::exists(Out() / "berlin.loc"));
}

// A locator whose street table is no layer of the document fails the run
// (exit 1) naming the table, before any table is written.
TEST_F(AddressLocatorRun, ALocatorTableThatIsNoLayerFailsTheRun) {
    const shptable::Source berlin = shptable::Load(QUILLON_TEST_DATA_DIR "/streets/berlin_adlershof/streets", 0x900);
    shptable::Write(berlin, (in_ / "berlin").string(), 0x900, 100);
    WriteText(in_ / "berlin.loc", "[Locator]\r\nSource = berlin.kvo:berlin\r\n");
    // The table and locators are the same as in the test above; only the document differs, as it
    // has no Berlin layer, and that turns a warning into a failure.
    const Result r = Run({(in_ / "streets.loc").string(), (in_ / "berlin.loc").string()});
    EXPECT_EQ(r.exit, 1) << r.out;
    EXPECT_NE(r.out.find("ERROR 0: The table " + (in_ / "berlin.kvo").string() +
                         " named by the address locators is not a layer of the map document"),
              std::string::npos)
        << r.out;
    // The Oakland table is a valid layer, yet it must be absent too: one unsuitable locator stops
    // the whole run.
    EXPECT_FALSE(fs::exists(Out() / "streets.kvo"));
    EXPECT_FALSE(fs::exists(Out() / "berlin.kvo"));
}

// These cases expect exit code 2, where a locator table that is no layer gives 1.
TEST_F(AddressLocatorRun, LocatorsThatCannotBeUsedStopTheRun) {
    testsupport::TempDir other("address_locator_other");
    // The content is the same as that of streets.loc, so the folder is the only ground for
    // refusing it.
    WriteText(fs::path(other.Path()) / "x.loc", "[Locator]\r\nSource = streets.kvo:streets\r\n");
    struct Case {
        std::vector<std::string> locators;
        std::string file, cause;
    };
    // In the first case a usable locator comes first, and the error must still name the other
    // file. streets.idi does exist, so it is refused for its kind, not for being absent.
    const Case cases[] = {
        {{(in_ / "streets.loc").string(), other.File("x.loc")}, other.File("x.loc"), "lies in another folder"},
        {{(in_ / "missing.loc").string()}, (in_ / "missing.loc").string(), "the file does not exist"},
        {{(in_ / "streets.idi").string()}, (in_ / "streets.idi").string(), "not an address locator"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.locators);
        EXPECT_EQ(r.exit, 2) << r.out;
        // With a start position of 0, rfind can match only at the very beginning, so nothing may
        // be printed before the error.
        EXPECT_EQ(r.out.rfind("ERROR", 0), 0u) << r.out;
        EXPECT_NE(r.out.find(c.file), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.cause), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(Out() / "streets.kvo"));
    }
}

}  // namespace
