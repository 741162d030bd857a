// Rows per second of an attribute-index build over a Kvo table of integer
// values beside SQLite's CREATE INDEX on the same column (table filled
// first, outside the timing). QUILLON_BENCH_ROWS sets the number of rows
// (default 1,000,000).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/Bixx/Encoders.h"
#include "engine/Bixx/IxxFormat.h"
#include "engine/Bixx/build/IxxBuilder.h"
#include "platform/win32/paths.h"
#include "tools/shp2kvo/ShapefileTable.h"

namespace {

// A value that doesn't start with a number gives 0 rows, as atoi returns 0 for it.
int RowCount() {
    const char* n = std::getenv("QUILLON_BENCH_ROWS");
    return n != nullptr ? std::atoi(n) : 1000000;
}

// Filled on the first call and shared, so both benchmarks index the same numbers. The fixed seed
// repeats the sequence from run to run. Values lie between 0 and 99999, so a million rows hold
// each about ten times.
const std::vector<std::int64_t>& Values() {
    static const std::vector<std::int64_t> values = [] {
        std::mt19937 rng(27);
        std::vector<std::int64_t> v(static_cast<std::size_t>(RowCount()));
        for (auto& x : v) x = static_cast<std::int64_t>(rng() % 100000);
        return v;
    }();
    return values;
}

// The process id keeps runs side by side out of each other's folder. The folder is made again on
// every call, so it may be removed between benchmarks.
std::filesystem::path Scratch(const char* name) {
    auto p = std::filesystem::temp_directory_path() / ("quillon_ixx_build_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p / name;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Never cancels, and remembers whether an error was reported at any time; warnings don't count as
// failure.
struct Silent : kvo2x0ixx::IStatusInfo {
    bool failed = false;
    bool IsCancelled() override { return false; }
    void Report(int level, const std::u16string&) override { failed = failed || level == kvo2x0ixx::kError; }
    void SetRange(int, int) override {}
    void SetProgress(const std::u16string&, int) override {}
};

// Times Build with its own clock and publishes the rate as a counter. Writing the table comes
// before the loop and stays outside both this clock and the library's.
void BM_IxxBuild(benchmark::State& state) {
    const auto& values = Values();
    const std::string base = Scratch("values").string();
    {
        shptable::Source s;
        s.name = "values";
        s.rows = static_cast<int>(values.size());
        s.shapes.resize(values.size());
        shptable::Column fid = shptable::MakeColumn("FID", "INT32", "OID", kvodb_utils::CdfKind::NL32, shptable::ValueForm::Integer);
        shptable::Column v = shptable::MakeColumn("VALUE", "INT32", "INT32", kvodb_utils::CdfKind::NL32, shptable::ValueForm::Integer);
        // Each row needs an entry in both lists of both columns, the value and its null flag.
        for (std::size_t r = 0; r < values.size(); ++r) {
            fid.values.push_back(static_cast<std::int64_t>(r));
            fid.nulls.push_back(0);
            v.values.push_back(values[r]);
            v.nulls.push_back(0);
        }
        s.columns = {fid, v};
        shptable::Write(s, base, 0x900, 4096);
    }
    const std::u16string table = win32::FromHostPath(base + ".kvo");
    const std::u16string index = win32::FromHostPath(base + ".ixx");
    for (auto _ : state) {
        Silent status;
        kvo2x0ixx::IxxBuilder* b = kvo2x0ixx::CreateIxxBuilder();
        const auto t0 = std::chrono::steady_clock::now();
        b->Build(table.c_str(), index.c_str(), GUID{}, kvo2x0ixx::kWidth32 | kvo2x0ixx::kIdTypeFlag,
                 kvo2x0ixx::kDefaultBuildOptions, kvo2x0ixx::UintEncoder::kClassId,
                 "<encoder><fields><field name=\"VALUE\"/></fields></encoder>", kvo2x0ixx::DivCracker::kClassId, "256",
                 &status);
        // Taken before Release and the file size query, so neither counts toward the rate.
        state.counters["rows/s"] = static_cast<double>(values.size()) / Seconds(t0);
        b->Release();
        if (status.failed) state.SkipWithError("build failed");
        state.counters["index MB"] = static_cast<double>(std::filesystem::file_size(base + ".ixx")) / 1e6;
    }
    // An empty name gives the folder path with a trailing separator, and parent_path strips that
    // again, leaving the scratch folder itself.
    std::filesystem::remove_all(Scratch("").parent_path());
}

// The table is filled inside the loop here, so the time the library prints includes the inserts.
// The rows/s counter covers CREATE INDEX alone and is the figure to compare with the other
// benchmark.
void BM_SQLiteCreateIndex(benchmark::State& state) {
    const auto& values = Values();
    for (auto _ : state) {
        const std::string path = Scratch("values.sqlite").string();
        std::filesystem::remove(path);
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, v INTEGER)", nullptr, nullptr, nullptr);
        // One transaction around the inserts; without it SQLite would commit every row separately.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &ins, nullptr);
        for (std::size_t i = 0; i < values.size(); ++i) {
            sqlite3_bind_int64(ins, 1, static_cast<sqlite3_int64>(i));
            sqlite3_bind_int64(ins, 2, values[i]);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        // The commit must come before the clock starts, or the index would be charged for writing
        // the table. CREATE INDEX then runs in a transaction of its own, whose commit is timed.
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        const auto t0 = std::chrono::steady_clock::now();
        if (sqlite3_exec(db, "CREATE INDEX tv ON t(v)", nullptr, nullptr, nullptr) != SQLITE_OK)
            state.SkipWithError("CREATE INDEX failed");
        state.counters["rows/s"] = static_cast<double>(values.size()) / Seconds(t0);
        sqlite3_close(db);
        std::filesystem::remove_all(Scratch("").parent_path());
    }
}

// A single pass each; without the fixed count the library would repeat the loop until its minimum
// time is reached.
BENCHMARK(BM_IxxBuild)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SQLiteCreateIndex)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
