// quillon-demo: writes every shapefile of a folder as a compressed Kvo table
// (V9, with its spatial index) and reads every field of every row back
// through the table driver, the column decoders and the field formatters.
//
//   quillon-demo <folder of shapefiles> <output folder>
//
// Prints one line per shapefile: rows, fields, sizes and times. Exit status
// 0 when every table was written and read back, 1 otherwise, 130 or 143 when
// interrupted by SIGINT or SIGTERM (the table being written is abandoned:
// nothing partial is left under its name).
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/runtime/Exceptions.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"

namespace {

namespace fs = std::filesystem;

double Millis(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::uintmax_t SizeOf(const fs::path& base, std::initializer_list<const char*> exts) {
    std::uintmax_t n = 0;
    std::error_code ec;
    for (const char* e : exts) {
        const auto s = fs::file_size(fs::path(base.string() + e), ec);
        if (!ec) n += s;
    }
    return n;
}

// Converts one shapefile; false (with a message on stderr) on failure.
bool Convert(const fs::path& base, const fs::path& outFolder) {
    const std::string name = base.filename().string();
    const fs::path out = outFolder / name;
    try {
        const auto t0 = std::chrono::steady_clock::now();
        const shptable::Source source = shptable::Load(base.string(), 0x900);
        for (const std::string& w : source.warnings) std::fprintf(stderr, "Warning: %s\n", w.c_str());
        const auto t1 = std::chrono::steady_clock::now();
        // Long work shows its progress: 0...10...20...100 - done.
        int shown = source.rows > 4096 ? 0 : 11;
        shptable::Write(source, out.string(), 0x900, 256, [&](double done) {
            for (; shown <= 10 && done * 10 >= shown; ++shown) std::printf(shown < 10 ? "%d..." : "%d - done.\n", shown * 10);
            std::fflush(stdout);
        });
        const auto t2 = std::chrono::steady_clock::now();
        const shptable::ReadStats read = shptable::ReadEveryField(out.string() + ".kvo");
        const auto t3 = std::chrono::steady_clock::now();

        const std::int64_t expected = static_cast<std::int64_t>(source.rows) * static_cast<std::int64_t>(source.columns.size());
        if (read.values != expected) {
            std::fprintf(stderr, "%s: read %lld values, expected %lld\n", name.c_str(), static_cast<long long>(read.values),
                         static_cast<long long>(expected));
            return false;
        }
        const double shp = static_cast<double>(SizeOf(base, {".shp", ".shx", ".dbf"}));
        const double kvo = static_cast<double>(SizeOf(out, {".kvo", ".kvi"}));
        std::printf("%-22s %6d %4zu %10.0f %10.0f %6.2f %9.2f %9.2f %9.2f %10lld\n", name.c_str(), source.rows,
                    source.columns.size(), shp, kvo, shp > 0 ? kvo / shp : 0.0, Millis(t1 - t0), Millis(t2 - t1),
                    Millis(t3 - t2), static_cast<long long>(read.points));
        for (const std::string& m : source.missing) std::printf("    left out: %s\n", m.c_str());
        return true;
    } catch (const shptable::Interrupted&) {
        throw;
    } catch (const decore::Exception& e) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), e.Message().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <folder of shapefiles> <output folder>\n", argv[0]);
        return 2;
    }
    const fs::path in = argv[1], outFolder = argv[2];
    std::error_code ec;
    if (!fs::is_directory(in, ec)) {
        std::fprintf(stderr, "%s: not a folder\n", argv[1]);
        return 2;
    }
    fs::create_directories(outFolder, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", argv[2], ec.message().c_str());
        return 2;
    }
    std::vector<fs::path> bases;
    for (const auto& e : fs::directory_iterator(in)) {
        std::string ext = e.path().extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".shp") bases.push_back(e.path().parent_path() / e.path().stem());
    }
    std::sort(bases.begin(), bases.end());
    if (bases.empty()) {
        std::fprintf(stderr, "%s: no shapefiles\n", argv[1]);
        return 2;
    }

    std::printf("%-22s %6s %4s %10s %10s %6s %9s %9s %9s %10s\n", "shapefile", "rows", "flds", "shp bytes", "kvo bytes",
                "ratio", "load ms", "write ms", "read ms", "points");
    shptable::InstallStopSignals();
    int written = 0, failed = 0;
    try {
        for (const fs::path& b : bases) {
            if (Convert(b, outFolder)) ++written;
            else ++failed;
        }
    } catch (const shptable::Interrupted&) {
        std::fflush(stdout);
        std::fprintf(stderr, "interrupted: %d tables written, the one being written abandoned\n", written);
        const int sig = shptable::StopSignal();
        return 128 + (sig ? sig : 2);
    }
    std::printf("%d tables written to %s, %d failed\n", written, outFolder.string().c_str(), failed);
    return failed ? 1 : 0;
}
