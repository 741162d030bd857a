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
    return mobiletools::Main(std::vector<std::string>(argv + 1, argv + argc));
}
