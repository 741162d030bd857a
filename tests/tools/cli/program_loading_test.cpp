// What the programs load to start: a run that opens no host data maps
// none of the libraries behind the host stand-in's data objects.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/Command.h"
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

std::string Lines(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += name + "\n";
    return text;
}

TEST(ProgramLoading, VersionMapsNoHostDataLibrary) {
    testsupport::TempDir dir;
    const std::regex hostData(R"((^|/)lib(gdal|geos|geos_c|proj)\.so[.0-9]*$)");
    for (const char* program : {QUILLON_SHP2KVO, QUILLON_KVO2SHP, QUILLON_KVOINFO, QUILLON_LOOKUPINDEX,
                                QUILLON_NETBUILD, QUILLON_NETINFO, QUILLON_CADASTRAL, QUILLON_MOBILETOOLS}) {
        SCOPED_TRACE(program);
        const testsupport::ToolRun r = testsupport::RunTool(std::string("LD_DEBUG=files ") + program + " --version", dir);
        EXPECT_EQ(r.status, 0);
        const std::vector<std::string> loaded = Loaded(r.err);
        ASSERT_NE(Lines(loaded).find("libwin32.so"), std::string::npos) << "no loader report:\n" << r.err;
        for (const std::string& name : loaded)
            EXPECT_FALSE(std::regex_search(name, hostData)) << "maps " << name << ":\n" << Lines(loaded);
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
