// mobiletools: the command line of the mobile geoprocessing tools.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "tools/mobiletools/MobileTools.h"

int main(int argc, char** argv) {
    // Blocks of a quarter MiB and more are mapped apart and go back to the
    // system when freed. By the allocator's own rule the threshold climbs to
    // the largest block freed, after which such blocks stay in the pool of
    // the worker thread that freed them, and every pool keeps its share of a
    // layer's peak.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // The mobile-core library unless --mobile-core names another: the copy
    // beside the program, the installed one, or the build tree's.
    for (const std::filesystem::path& p : {self.parent_path() / "libhalvane.so",
                                           self.parent_path().parent_path() / "lib" / "quillon" / "libhalvane.so",
                                           std::filesystem::path(QUILLON_BUILD_HALVANE)}) {
        if (ec || !std::filesystem::exists(p, ec)) continue;
        mobiletools::SetDefaultMobileCore(p.string());
        break;
    }
    // The tools' server, found the same way: beside the program, the
    // installed one, or the build tree's.
    for (const std::filesystem::path& p : {self.parent_path() / "libVantorq.so",
                                           self.parent_path().parent_path() / QUILLON_INSTALL_LIBDIR / "libVantorq.so",
                                           std::filesystem::path(QUILLON_BUILD_VANTORQ)}) {
        if (ec || !std::filesystem::exists(p, ec)) continue;
        mobiletools::SetToolsLibrary(p.string());
        break;
    }
    // The installation folder: the installed data beside the program, or the
    // source tree's data folder for a program run from its build folder.
    const std::filesystem::path installed = self.parent_path().parent_path() / "share" / "quillon";
    if (!ec && std::filesystem::exists(installed / "Bin" / "VantorqSymbols.xml", ec))
        mobiletools::SetDefaultInstallDir(installed.string());
    else
        mobiletools::SetDefaultInstallDir(QUILLON_SOURCE_DATA_DIR);
    return mobiletools::Main(std::vector<std::string>(argv + 1, argv + argc));
}
