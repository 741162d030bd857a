// What the programs load to start: a run that opens no host data maps
// none of the libraries behind the host stand-in's data objects.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

namespace {

// The shared objects the loader mapped in the run, one name a line, as
// LD_DEBUG=files reports them (dependencies and dlopen alike).
std::string Loaded(const std::string& stderrText) {
    static const std::regex file(R"(file=(\S+) \[\d+\];\s+(needed|dynamically loaded) by)");
    std::string names;
    for (auto it = std::sregex_iterator(stderrText.begin(), stderrText.end(), file); it != std::sregex_iterator(); ++it)
        names += (*it)[1].str() + "\n";
    return names;
}

TEST(ProgramLoading, VersionMapsNoHostDataLibrary) {
    testsupport::TempDir dir;
    const std::regex hostData(R"((^|/)lib(gdal|geos|geos_c|proj)\.so)");
    for (const char* program : {QUILLON_SHP2KVO, QUILLON_KVO2SHP, QUILLON_KVOINFO, QUILLON_LOOKUPINDEX,
                                QUILLON_NETBUILD, QUILLON_NETINFO, QUILLON_CADASTRAL, QUILLON_MOBILETOOLS}) {
        SCOPED_TRACE(program);
        const testsupport::ToolRun r = testsupport::RunTool(std::string("LD_DEBUG=files ") + program + " --version", dir);
        EXPECT_EQ(r.status, 0);
        const std::string loaded = Loaded(r.err);
        ASSERT_NE(loaded.find("libwin32.so"), std::string::npos) << "no loader report:\n" << r.err;
        std::smatch m;
        EXPECT_FALSE(std::regex_search(loaded, m, hostData)) << "maps " << m.str() << ":\n" << loaded;
    }
}

}  // namespace
