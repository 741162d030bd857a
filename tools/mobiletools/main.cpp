// mobiletools: the command line of the mobile geoprocessing tools.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "gptools/GpUtils/MobileCorePath.h"
#include "tools/mobiletools/MobileTools.h"

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The mobile-core library is the copy installed beside the program
    // unless --mobile-core names another.
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) gputils::SetMobileCoreLibraryPath((self.parent_path() / "libmobilecore.so").string());
    // The installation folder: the installed data beside the program, or the
    // source tree's data folder for a program run from its build folder.
    const std::filesystem::path installed = self.parent_path().parent_path() / "share" / "quillon";
    if (!ec && std::filesystem::exists(installed / "Bin" / "VantorqSymbols.xml", ec))
        mobiletools::SetDefaultInstallDir(installed.string());
    else
        mobiletools::SetDefaultInstallDir(QUILLON_SOURCE_DATA_DIR);
    return mobiletools::Main(std::vector<std::string>(argv + 1, argv + argc));
}
