// The engine's own table writer against the extraction's writer on the same
// rows: the Ontario roads repeated 100 times (398,200 rows, blocks of 1000),
// each writer in a child process of its own so that its peak memory is its
// alone. Both tables are read back whole through the table driver and must
// hold every row. Prints write time, file size and peak memory of both and
// their ratios.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/support/InChild.h"
#include "bench/support/RepeatedRows.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "tools/cli/EngineTable.h"

namespace {

namespace fs = std::filesystem;

// Loads the roads once, repeats them, and has two writers store the same rows, one child process
// after the other. Ours and Theirs take no arguments, so the rows and the folder reach them
// through g_rows and g_folder, which must be set before the first child starts. Each returns its
// Timed through InChild and leaves a table in the folder, which main then reads back, measures and
// compares. The exit status is 1 when a writer fails or the read-back counts differ.
constexpr int kCopies = 100;
constexpr int kBlockRows = 1000;

shptable::Source Replicated(const shptable::Source& s) { return quillon_bench::RepeatedRows(s, kCopies); }

const shptable::Source* g_rows = nullptr;
fs::path g_folder;

struct Timed {
    double seconds = 0;
    double loadedMiB = 0;
};

// ru_maxrss is a high-water mark in KiB on Linux, so 204800 becomes 200.0 MiB. It never falls,
// which is why the writers read it before they start: the child's final peak less this value is
// what writing added to the loaded rows.
double PeakNow() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

Timed Ours() {
    Timed t;
    t.loadedMiB = PeakNow();
    const auto a = std::chrono::steady_clock::now();
    enginetable::Write(*g_rows, (g_folder / "ours").string(), kBlockRows);
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
    return t;
}

Timed Theirs() {
    Timed t;
    t.loadedMiB = PeakNow();
    const auto a = std::chrono::steady_clock::now();
    shptable::Write(*g_rows, (g_folder / "theirs").string(), 0x900, kBlockRows);
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
    return t;
}

double Size(const std::string& base) {
    std::error_code ec;
    double s = static_cast<double>(fs::file_size(base + ".kvo", ec));
    const auto kvi = fs::file_size(base + ".kvi", ec);
    // The .kvi counts only when its size can be read; otherwise the .kvo alone is the size.
    if (!ec) s += static_cast<double>(kvi);
    return s;
}

}  // namespace

int main() {
    const shptable::Source roads = shptable::Load(std::string(QUILLON_TEST_DATA_DIR) + "/ontario/roads", 0x900);
    const shptable::Source rows = Replicated(roads);
    g_rows = &rows;
    // The process id keeps the folders of simultaneous runs apart.
    g_folder = fs::temp_directory_path() / ("engine_table_writer_bench_" + std::to_string(::getpid()));
    fs::create_directories(g_folder);
    const auto ours = quillon_bench::InChild(&Ours);
    const auto theirs = quillon_bench::InChild(&Theirs);
    int status = 0;
    if (!ours.ran || !theirs.ran) {
        std::fprintf(stderr, "a writer failed\n");
        status = 1;
    } else {
        const shptable::ReadStats a = shptable::ReadEveryField((g_folder / "ours.kvo").string());
        const shptable::ReadStats b = shptable::ReadEveryField((g_folder / "theirs.kvo").string());
        // Both factors are widened first, so the product is formed in 64 bits: 398,200 rows of 10
        // columns would make 3,982,000 values.
        const std::int64_t want = static_cast<std::int64_t>(rows.rows) * static_cast<std::int64_t>(rows.columns.size());
        // The value counts are held against the source, the point counts only against each other.
        if (a.values != want || b.values != want || a.points != b.points) {
            std::fprintf(stderr, "read back: %lld and %lld values of %lld, %lld and %lld points\n", static_cast<long long>(a.values),
                         static_cast<long long>(b.values), static_cast<long long>(want), static_cast<long long>(a.points),
                         static_cast<long long>(b.points));
            status = 1;
        }
        const double sa = Size((g_folder / "ours").string()), sb = Size((g_folder / "theirs").string());
        std::printf("%d rows, blocks of %d\n", rows.rows, kBlockRows);
        std::printf("%-22s %10s %14s %12s %16s\n", "writer", "time s", "size B", "peak MiB", "above rows MiB");
        std::printf("%-22s %10.3f %14.0f %12.1f %16.1f\n", "CKviWriter", ours.result.seconds, sa, ours.peakMiB,
                    ours.peakMiB - ours.result.loadedMiB);
        std::printf("%-22s %10.3f %14.0f %12.1f %16.1f\n", "extraction writer V9", theirs.result.seconds, sb, theirs.peakMiB,
                    theirs.peakMiB - theirs.result.loadedMiB);
        // Below 1 favours the engine's writer: 2 s against 4 s prints 0.50.
        std::printf("ratio (ours / extraction): time %.2f, size %.2f, peak %.2f\n", ours.result.seconds / theirs.result.seconds,
                    sa / sb, ours.peakMiB / theirs.peakMiB);
    }
    // With an error code, a failed cleanup neither throws nor changes the status.
    std::error_code ec;
    fs::remove_all(g_folder, ec);
    return status;
}
