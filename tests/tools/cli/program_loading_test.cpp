// What the programs load to start: a run that opens no host data maps
// none of the libraries behind the host stand-in's data objects.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/Command.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TempDir.h"

namespace {

// The shared objects the loader mapped in the run, as LD_DEBUG=files
// reports them (dependencies and dlopen alike).
std::vector<std::string> Loaded(const std::string& stderrText) {
    static const std::regex file(R"(file=(\S+) \[\d+\];\s+(needed|dynamically loaded) by)");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(stderrText.begin(), stderrText.end(), file); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1].str());
    return names;
}

// The shared objects the loader mapped, one name per mapping.
std::vector<std::string> Mapped(const std::string& stderrText) {
    static const std::regex file(R"(file=(\S+) \[\d+\];\s+generating link map)");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(stderrText.begin(), stderrText.end(), file); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1].str());
    return names;
}

std::string Lines(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += name + "\n";
    return text;
}

// Each program's --version maps no library whose name `excluded` matches.
void ExpectVersionMapsNone(std::initializer_list<const char*> programs, const std::regex& excluded) {
    testsupport::TempDir dir;
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        const testsupport::ToolRun r = testsupport::RunTool(std::string("LD_DEBUG=files ") + program + " --version", dir);
        EXPECT_EQ(r.status, 0);
        const std::vector<std::string> loaded = Loaded(r.err);
        ASSERT_NE(Lines(loaded).find("libwin32.so"), std::string::npos) << "no loader report:\n" << r.err;
        for (const std::string& name : loaded)
            EXPECT_FALSE(std::regex_search(name, excluded)) << "maps " << name << ":\n" << Lines(loaded);
    }
}

// How many shared objects the program's --version maps.
std::size_t VersionMappings(const char* program) {
    testsupport::TempDir dir;
    const testsupport::ToolRun r = testsupport::RunTool(std::string("LD_DEBUG=files ") + program + " --version", dir);
    EXPECT_EQ(r.status, 0) << program;
    return Mapped(r.err).size();
}

TEST(ProgramLoading, VersionMapsNoHostDataLibrary) {
    ExpectVersionMapsNone({QUILLON_SHP2KVO, QUILLON_KVO2SHP, QUILLON_KVOINFO, QUILLON_LOOKUPINDEX, QUILLON_NETBUILD,
                           QUILLON_NETINFO, QUILLON_CADASTRAL, QUILLON_MOBILETOOLS},
                          std::regex(R"((^|/)lib(gdal|geos|geos_c|proj)\.so[.0-9]*$)"));
}

// The XML programs load the parser library with the XML module on their
// first parse: a run that parses none maps neither.
TEST(ProgramLoading, VersionMapsNoXmlParser) {
    ExpectVersionMapsNone({QUILLON_KVOINFO, QUILLON_LOOKUPINDEX, QUILLON_NETBUILD, QUILLON_NETINFO, QUILLON_CADASTRAL,
                           QUILLON_PTQFORM, QUILLON_MOBILETOOLS},
                          std::regex(R"((^|/)lib(xerces-c|platform_xml)[-.0-9]*\.so[.0-9]*$)"));
}

// The network programs map neither the object runtime nor the drawing
// library with its image and font trees, and no more libraries in all than
// shp2kvo, which maps the base platform only.
TEST(ProgramLoading, NetworkVersionMapsNoDrawingLibrary) {
    ExpectVersionMapsNone({QUILLON_NETBUILD, QUILLON_NETINFO},
                          std::regex(R"((^|/)lib(com|gdi|png16|fontconfig|freetype|expat|brotlidec)\.so[.0-9]*$)"));
    const std::size_t base = VersionMappings(QUILLON_SHP2KVO);
    ASSERT_GT(base, 0u);
    for (const char* program : {QUILLON_NETBUILD, QUILLON_NETINFO}) EXPECT_LE(VersionMappings(program), base) << program;
}

// mobiletools maps the host's map and map-service libraries, the drawing
// library and their trees only once a run loads the tools' server: its
// --version maps none of them.
TEST(ProgramLoading, MobileToolsVersionMapsNoMapOrDrawingLibrary) {
    ExpectVersionMapsNone({QUILLON_MOBILETOOLS},
                          std::regex(R"((^|/)lib(host_carto|host_mapservice|host_core|host_raster|platform_xmlload|)"
                                     R"(gdi|sqlite3|jpeg|png16|fontconfig|freetype|expat|brotlidec|brotlicommon))"
                                     R"(\.so[.0-9]*$)"));
}

// startwell opens the host map library on its first layer file: its
// --version maps neither it nor the data, raster and database libraries.
TEST(ProgramLoading, StartwellVersionMapsNoMapLibrary) {
    ExpectVersionMapsNone({QUILLON_STARTWELL},
                          std::regex(R"((^|/)lib(host_carto|host_core|host_raster|host_gp|platform_xmlload|)"
                                     R"(sqlite3|jpeg)\.so[.0-9]*$)"));
}

// startwell opens its window part only when a run serves or registers:
// its --version maps neither the part nor the window, drawing and object
// libraries with their image and font trees, and no more libraries in all
// than shp2kvo, which maps the base platform only.
TEST(ProgramLoading, StartwellVersionMapsNoWindowLibrary) {
    ExpectVersionMapsNone({QUILLON_STARTWELL},
                          std::regex(R"((^|/)lib(startwell_window|ui|gdi|atl|kernfold|com|png16|fontconfig|freetype|)"
                                     R"(expat|brotlidec|brotlicommon)\.so[.0-9]*$)"));
    const std::size_t base = VersionMappings(QUILLON_SHP2KVO);
    ASSERT_GT(base, 0u);
    EXPECT_LE(VersionMappings(QUILLON_STARTWELL), base);
}

// layerexport binds GDAL on its first dataset: its --version maps neither
// GDAL nor the geometry, projection and database libraries of its tree.
TEST(ProgramLoading, LayerexportVersionMapsNoGdal) {
    ExpectVersionMapsNone({QUILLON_LAYEREXPORT},
                          std::regex(R"((^|/)lib(gdal|geos|geos_c|proj|sqlite3|spatialite|tiff|geotiff|curl|xml2))"
                                     R"(\.so[.0-9]*$)"));
}

// Nor does it map the window or drawing libraries the Dovrane dialogs of its
// library use: no more libraries in all than shp2kvo, the base platform.
TEST(ProgramLoading, LayerexportVersionMapsNoWindowLibrary) {
    ExpectVersionMapsNone({QUILLON_LAYEREXPORT},
                          std::regex(R"((^|/)lib(ui|gdi|com|png16|fontconfig|freetype|expat|brotlidec)\.so[.0-9]*$)"));
    const std::size_t base = VersionMappings(QUILLON_SHP2KVO);
    ASSERT_GT(base, 0u);
    EXPECT_LE(VersionMappings(QUILLON_LAYEREXPORT), base);
}

// An export that reads a shapefile and writes a GeoTIFF and a shapefile
// maps GDAL once, and its outputs are whole.
TEST(ProgramLoading, LayerexportExportMapsGdalOnce) {
    const std::string layer = std::string(QUILLON_TEST_DATA_DIR) + "/geostat/storms.xml";
    testsupport::TempDir dir;
    const std::string commands[] = {
        std::string(QUILLON_LAYEREXPORT) + " raster --layer " + layer + " --rows 20 --out " + dir.File("storms.tif"),
        std::string(QUILLON_LAYEREXPORT) + " vector --layer " + layer + " --out " + dir.File("storms.shp"),
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const testsupport::ToolRun r = testsupport::RunTool("LD_DEBUG=files " + command, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> loaded = Mapped(r.err);
        int maps = 0;
        for (const std::string& name : loaded) maps += name.find("libgdal.so") != std::string::npos;
        EXPECT_EQ(maps, 1) << Lines(loaded);
    }
    EXPECT_GT(std::filesystem::file_size(dir.File("storms.tif")), 20u * 20u * 8u);
    for (const char* part : {"storms.shp", "storms.shx", "storms.dbf"})
        EXPECT_TRUE(std::filesystem::exists(dir.File(part))) << part;
    const testsupport::ToolRun info = testsupport::RunTool("ogrinfo -ro -so " + dir.File("storms.shp") + " storms", dir);
    EXPECT_NE(info.out.find("Feature Count: "), std::string::npos) << info.out << info.err;
}

// The drawing library binds libpng, FreeType and fontconfig on first use:
// ptqform's --version maps none of their trees, and a dialog it shows and
// draws to a PNG maps libpng and FreeType once each.
TEST(ProgramLoading, PtqformMapsTheImageAndFontLibrariesOnlyToDraw) {
    ExpectVersionMapsNone({QUILLON_PTQFORM},
                          std::regex(R"((^|/)lib(png16|freetype|fontconfig|expat|brotlidec|brotlicommon))"
                                     R"(\.so[.0-9]*$)"));
    testsupport::TempDir dir;
    const std::string folder = std::string(QUILLON_TEST_DATA_DIR) + "/forms/dialog";
    const testsupport::ToolRun r = testsupport::RunTool(
        "LD_DEBUG=files " + std::string(QUILLON_PTQFORM) + " show --input '" + folder + "/order.xml' --xfd '" + folder +
            "/order.xfd' --png " + dir.File("d.png") + " --out " + dir.File("o.xml"),
        dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.File("d.png")));
    const std::vector<std::string> mapped = Mapped(r.err);
    for (const char* library : {"libpng16.so", "libfreetype.so"}) {
        int maps = 0;
        for (const std::string& name : mapped) maps += name.find(library) != std::string::npos;
        EXPECT_EQ(maps, 1) << library << ":\n" << Lines(mapped);
    }
}

// A run that opens a map document, extracts its layers and writes the
// documents maps the map and drawing libraries once each, and succeeds.
TEST(ProgramLoading, MobileToolsRunOfADocumentMapsTheDrawingLibraryOnce) {
    const std::filesystem::path data = QUILLON_TEST_DATA_DIR;
    if (!std::filesystem::exists(data / "ontario" / "roads.shp")) GTEST_SKIP() << "no Ontario data";
    testsupport::ScratchRegistry registry;
    testsupport::TempDir dir;
    const std::string out = dir.File("ontario");
    const testsupport::ToolRun r = testsupport::RunTool(
        std::string("LD_DEBUG=files ") + QUILLON_MOBILETOOLS + " run CreateMobileBasemap in_map_document=" +
            (data / "mapdocs" / "ontario.dyx").string() + " out_folder=" + out,
        dir);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* file : {"roads.kvo", "roads.kvi", "ontario.roamview"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(out) / file)) << file;
    EXPECT_TRUE(std::filesystem::exists(dir.File("ontario.dyx")));
    const std::vector<std::string> loaded = Mapped(r.err);
    for (const char* library :
         {"libhost_carto.so", "libhost_mapservice.so", "libgdi.so", "libpng16.so", "libfreetype.so"}) {
        int maps = 0;
        for (const std::string& name : loaded) maps += name.find(library) != std::string::npos;
        EXPECT_EQ(maps, 1) << library << ":\n" << Lines(loaded);
    }
}

// A run that parses maps the parser library and the module once each, and
// the parse behaves as before: the reader's message names the file and,
// for a map document or a service folder's description, where it breaks.
TEST(ProgramLoading, ParsingMapsXmlParserOnce) {
    testsupport::TempDir dir;
    dir.Write("bad.xml", "<r><units><distanceUnits>Feet</distanceUnits></units></r>");
    dir.Write("broken.rs", "<NetworkDataset><unclosed></NetworkDataset>");
    dir.Write("broken.xml", "<r><unclosed></r>");
    dir.Write("broken.dyx", "<mapdocument version=\"1\"><unclosed></mapdocument>");
    std::filesystem::create_directory(dir.File("service"));
    dir.Write("service/service.xml", "<mapservice name=\"m\"><unclosed></mapservice>");
    struct SCase {
        std::string command;
        int status;
        std::string message;
    };
    const SCase cases[] = {
        {std::string(QUILLON_CADASTRAL) + " info " + dir.File("bad.xml"), 1, "bad.xml: Bad Units/distanceUnits value Feet"},
        {std::string(QUILLON_NETINFO) + " " + dir.File("broken.rs"), 1,
         "broken.rs: net:Routing: line 1, column 29: expected end of tag 'unclosed'"},
        {std::string(QUILLON_PTQFORM) + " expand --input " + dir.File("broken.xml"), 1,
         "broken.xml:1:16: expected end of tag 'unclosed'"},
        {std::string(QUILLON_MOBILETOOLS) + " run CreateMobileBasemap in_map_document=" + dir.File("broken.dyx") +
             " out_folder=" + dir.File("out"),
         2, "broken.dyx is not XML: line 1, column 38: expected end of tag 'unclosed'"},
        {std::string(QUILLON_MOBILETOOLS) + " run GenerateMobileServiceCache map_service=" + dir.File("service") +
             " out_folder=" + dir.File("cache"),
         1, "service.xml: not well-formed XML at line 1: expected end of tag 'unclosed'"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.command);
        const testsupport::ToolRun r = testsupport::RunTool("LD_DEBUG=files " + c.command, dir);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        const std::vector<std::string> loaded = Mapped(r.err);
        for (const char* library : {"libxerces-c", "libplatform_xml.so"}) {
            int maps = 0;
            for (const std::string& name : loaded) maps += name.find(library) != std::string::npos;
            EXPECT_EQ(maps, 1) << library << ":\n" << Lines(loaded);
        }
    }
}

// The host stand-in's libraries bind GDAL, GEOS and PROJ on first use: none
// names them as a dependency, so nothing that links them maps those trees.
TEST(ProgramLoading, HostLibrariesNameNoHostDataLibrary) {
    testsupport::TempDir dir;
    const std::regex hostData(R"(NEEDED.*\[lib(gdal|geos|geos_c|proj)\.so)");
    for (const char* library : {QUILLON_HOST_LIBRARIES}) {
        SCOPED_TRACE(library);
        const testsupport::ToolRun r = testsupport::RunTool(std::string("readelf -d ") + library, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_NE(r.out.find("NEEDED"), std::string::npos) << r.out;
        std::smatch m;
        EXPECT_FALSE(std::regex_search(r.out, m, hostData)) << m.str();
    }
}

}  // namespace
