/*
 * Keeps the table of fuzz targets by name and the scratch folder through which inputs become
 * files. Registration fills the table while static objects are initialised, before main looks a
 * target up. PutFile and PutShapefile write below the folder that ScratchFolder makes on first use
 * and removes at normal exit.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "fuzz/FuzzTarget.h"

namespace fuzz {

// A local static, so a registration from another source file finds the map built whatever the
// order of static initialisation.
std::map<std::string, Entry>& Targets() {
    static std::map<std::string, Entry> targets;
    return targets;
}

bool Register(const char* name, Entry entry) {
    Targets()[name] = entry;
    return true;
}

const std::string& ScratchFolder() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillon-fuzz-XXXXXX";
        if (!::mkdtemp(t.data())) std::abort();
        // atexit takes a plain function, so the handler cannot capture t and reads this static
        // copy.
        static const std::string keep = t;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(keep, ec);
        });
        return t;
    }();
    return folder;
}

void SeedWriter::Put(const std::string& target, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path dir = std::filesystem::path(folder) / target;
    std::filesystem::create_directories(dir);
    // The counter runs on across targets, so numbers in one target's folder may have gaps.
    std::ofstream f(dir / ("seed-" + std::to_string(count++)), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string PutFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = ScratchFolder() + "/" + name;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::string PutShapefile(Input& in, const std::string& name) {
    const std::uint32_t shpLength = in.U32(), shxLength = in.U32();
    // Bytes clamps to what is left: an oversized length leaves the later files empty.
    const auto shp = in.Bytes(shpLength);
    const auto shx = in.Bytes(shxLength);
    PutFile(name + ".shp", shp.data(), shp.size());
    PutFile(name + ".shx", shx.data(), shx.size());
    PutFile(name + ".dbf", in.data, in.size);
    return ScratchFolder() + "/" + name;
}

}  // namespace fuzz
