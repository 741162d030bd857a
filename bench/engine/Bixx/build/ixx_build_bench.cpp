// Rows per second of an attribute-index build over a Kvo table of integer
// values beside SQLite's CREATE INDEX on the same column. Both tables hold
// the same rows (the same values, so the same distinct keys) and are filled
// first, each in a child process of its own and outside the timing. The two
// builds then run in interleaved rounds, the side that goes first swapped
// every round, each build in a child process of its own (so that each peak
// memory is the build's alone) over a fresh copy of its table. Both sides
// are durable or neither is: with QUILLON_BENCH_SYNC=1 the index files are
// synced before the build's time ends and SQLite runs with its rollback
// journal and full sync (its defaults); else SQLite keeps its journal in
// memory and does not sync, as the index builder does not. Every round's
// index must hold every row under its own value and every distinct value as
// a key, else the run fails. The ratios (SQLite's time / ours: above 1 is
// ahead) are printed per round and of the median times.
// QUILLON_BENCH_ROWS sets the number of rows (default 1,000,000),
// QUILLON_BENCH_DISTINCT the number of values drawn from (default 100,000),
// QUILLON_BENCH_ROUNDS the rounds (default 3). QUILLON_BENCH_WRONG gives the
// index builder a wrong table, to show that the check refuses it: "value"
// moves one row to another value, "keys" folds the values in pairs (the same
// rows under half the keys); the run must then fail.
#include <sqlite3.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/support/InChild.h"
#include "engine/Bixx/build/IxxBuilder.h"
#include "engine/Bixx/encoders/Encoders.h"
#include "engine/Bixx/ixx/IxxFileReader.h"
#include "engine/Bixx/ixx/IxxFormat.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/win32/paths.h"

namespace {

constexpr std::uint32_t kDivisor = 256;  // the cracker's: high key v / 256, low key v % 256

std::size_t FromEnvironment(const char* name, std::size_t fallback) {
    const char* n = std::getenv(name);
    return n != nullptr ? static_cast<std::size_t>(std::strtoull(n, nullptr, 10)) : fallback;
}
std::size_t RowCount() { return FromEnvironment("QUILLON_BENCH_ROWS", 1000000); }
std::uint32_t Distinct() { return static_cast<std::uint32_t>(std::max<std::size_t>(1, FromEnvironment("QUILLON_BENCH_DISTINCT", 100000))); }
bool Durable() { return FromEnvironment("QUILLON_BENCH_SYNC", 0) != 0; }

std::vector<std::int64_t> Values() {
    std::mt19937 rng(27);
    std::vector<std::int64_t> v(RowCount());
    for (auto& x : v) x = static_cast<std::int64_t>(rng() % Distinct());
    return v;
}

// Rows under each value, and how many values occur at all.
struct Expected {
    std::vector<std::size_t> rows;
    std::size_t distinct = 0;
};
Expected Expect() {
    Expected e;
    e.rows.assign(Distinct(), 0);
    for (const std::int64_t v : Values()) e.distinct += e.rows[static_cast<std::size_t>(v)]++ == 0;
    return e;
}

const std::filesystem::path& Folder() {
    static const std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("quillon_ixx_build_bench_" + std::to_string(::getpid()));
    return p;
}
std::string Scratch(const char* name) { return (Folder() / name).string(); }

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Result {
    double seconds = 0, indexMB = 0;
    bool failed = false;
};

// The Kvo table's values: Values(), or deliberately not (QUILLON_BENCH_WRONG).
std::vector<std::int64_t> KvoValues() {
    std::vector<std::int64_t> v = Values();
    const char* wrong = std::getenv("QUILLON_BENCH_WRONG");
    const std::string w = wrong != nullptr ? wrong : "";
    if (w == "value" && !v.empty()) v.back() = (v.back() + 1) % Distinct();
    if (w == "keys")
        for (auto& x : v) x &= ~std::int64_t{1};
    if (!w.empty() && w != "value" && w != "keys") {
        std::fprintf(stderr, "ixx_build_bench: QUILLON_BENCH_WRONG is \"value\" or \"keys\"\n");
        std::exit(2);
    }
    return v;
}

Result WriteKvoTable() {
    const std::vector<std::int64_t> values = KvoValues();
    shptable::Source s;
    s.name = "values";
    s.rows = static_cast<int>(values.size());
    s.shapes.resize(values.size());
    shptable::Column fid = shptable::MakeColumn("FID", "INT32", "OID", kvodb_utils::CdfKind::NL32, shptable::ValueForm::Integer);
    shptable::Column v = shptable::MakeColumn("VALUE", "INT32", "INT32", kvodb_utils::CdfKind::NL32, shptable::ValueForm::Integer);
    for (std::size_t r = 0; r < values.size(); ++r) {
        fid.values.push_back(static_cast<std::int64_t>(r));
        fid.nulls.push_back(0);
        v.values.push_back(values[r]);
        v.nulls.push_back(0);
    }
    s.columns = {fid, v};
    shptable::Write(s, Scratch("values"), 0x900, 4096);
    return Result{};
}

Result WriteSQLiteTable() {
    const std::vector<std::int64_t> values = Values();
    Result result;
    sqlite3* db = nullptr;
    result.failed = sqlite3_open(Scratch("table.sqlite").c_str(), &db) != SQLITE_OK;
    sqlite3_exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, v INTEGER)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &ins, nullptr);
    for (std::size_t i = 0; i < values.size(); ++i) {
        sqlite3_bind_int64(ins, 1, static_cast<sqlite3_int64>(i));
        sqlite3_bind_int64(ins, 2, values[i]);
        if (sqlite3_step(ins) != SQLITE_DONE) result.failed = true;
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) result.failed = true;
    sqlite3_close(db);
    return result;
}

struct Silent : kvo2x0ixx::IStatusInfo {
    bool failed = false;
    bool IsCancelled() override { return false; }
    void Report(int level, const std::u16string&) override { failed = failed || level == kvo2x0ixx::kError; }
    void SetRange(int, int) override {}
    void SetProgress(const std::u16string&, int) override {}
};

// Syncs a file (or a folder); false when it cannot be opened or synced.
bool Sync(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

Result BuildIxx() {
    const std::u16string table = win32::FromHostPath(Scratch("values.kvo"));
    const std::u16string index = win32::FromHostPath(Scratch("values.ixx"));
    Result result;
    Silent status;
    kvo2x0ixx::IxxBuilder* b = kvo2x0ixx::CreateIxxBuilder();
    const auto t0 = std::chrono::steady_clock::now();
    b->Build(table.c_str(), index.c_str(), GUID{}, kvo2x0ixx::kWidth32 | kvo2x0ixx::kIdTypeFlag,
             kvo2x0ixx::kDefaultBuildOptions, kvo2x0ixx::UintEncoder::kClassId,
             "<encoder><fields><field name=\"VALUE\"/></fields></encoder>", kvo2x0ixx::DivCracker::kClassId,
             std::to_string(kDivisor).c_str(), &status);
    b->Release();
    if (Durable())
        for (const std::string& f : {Scratch("values.ixx"), Scratch("values.xml"), Folder().string()})
            if (std::filesystem::exists(f) && !Sync(f)) result.failed = true;
    result.seconds = Seconds(t0);
    result.failed = result.failed || status.failed;
    return result;
}

// The index holds every row under its value and every value that occurs.
bool IxxComplete(const Expected& e) {
    kvo2x0ixx::CIxxFileReader reader;
    const std::u16string index = win32::FromHostPath(Scratch("values.ixx"));
    try {
        reader.Open(index.c_str());
        std::size_t distinct = 0;
        for (std::uint32_t v = 0; v < Distinct(); ++v) {
            const int rows = reader.SearchKey(v / kDivisor, v % kDivisor);
            if (rows < 0 || static_cast<std::size_t>(rows) != e.rows[v]) return false;
            distinct += rows > 0;
        }
        reader.Close();
        return distinct == e.distinct;
    } catch (...) {
        return false;
    }
}

Result CreateSQLiteIndex() {
    Result result;
    sqlite3* db = nullptr;
    result.failed = sqlite3_open(Scratch("values.sqlite").c_str(), &db) != SQLITE_OK;
    const auto t0 = std::chrono::steady_clock::now();
    const char* mode = Durable() ? "PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL"
                                 : "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF";
    if (sqlite3_exec(db, mode, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "CREATE INDEX tv ON t(v)", nullptr, nullptr, nullptr) != SQLITE_OK)
        result.failed = true;
    sqlite3_close(db);
    result.seconds = Seconds(t0);
    return result;
}

// As IxxComplete, through the index alone.
bool SQLiteComplete(const Expected& e) {
    sqlite3* db = nullptr;
    sqlite3_stmt* q = nullptr;
    bool whole = sqlite3_open(Scratch("values.sqlite").c_str(), &db) == SQLITE_OK &&
                 sqlite3_prepare_v2(db, "SELECT v, count(*) FROM t INDEXED BY tv WHERE v >= 0 GROUP BY v ORDER BY v", -1,
                                    &q, nullptr) == SQLITE_OK;
    std::size_t distinct = 0;
    while (whole && sqlite3_step(q) == SQLITE_ROW) {
        const sqlite3_int64 v = sqlite3_column_int64(q, 0), rows = sqlite3_column_int64(q, 1);
        whole = v >= 0 && static_cast<std::size_t>(v) < e.rows.size() && static_cast<std::size_t>(rows) == e.rows[v];
        ++distinct;
    }
    sqlite3_finalize(q);
    sqlite3_close(db);
    return whole && distinct == e.distinct;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

using Measured = quillon_bench::Measured<Result>;
using quillon_bench::InChild;

}  // namespace

int main() {
    const std::size_t n = RowCount(), rounds = std::max<std::size_t>(1, FromEnvironment("QUILLON_BENCH_ROUNDS", 3));
    std::filesystem::create_directories(Folder());
    const Measured kvo = InChild(WriteKvoTable), sql = InChild(WriteSQLiteTable);
    if (!kvo.ran || !sql.ran || sql.result.failed) {
        std::fprintf(stderr, "ixx_build_bench: the tables could not be written\n");
        std::filesystem::remove_all(Folder());
        return 1;
    }
    const Expected expected = Expect();
    const char* names[2] = {"Ixx", "SQLite"};
    std::vector<double> seconds[2];
    double indexMB[2] = {0, 0}, peakMiB[2] = {0, 0};
    std::error_code ec;
    for (std::size_t r = 0; r < rounds; ++r) {
        // Each round indexes a table nothing was built on yet.
        std::filesystem::remove(Scratch("values.ixx"), ec);
        std::filesystem::remove(Scratch("values.xml"), ec);
        std::filesystem::copy_file(Scratch("table.sqlite"), Scratch("values.sqlite"),
                                   std::filesystem::copy_options::overwrite_existing);
        for (std::size_t k = 0; k < 2; ++k) {
            const std::size_t s = (r + k) % 2;
            const Measured m = InChild(s == 0 ? BuildIxx : CreateSQLiteIndex);
            const bool whole = m.ran && !m.result.failed && (s == 0 ? IxxComplete(expected) : SQLiteComplete(expected));
            if (!whole) {
                std::fprintf(stderr, "ixx_build_bench: %s did not do the whole work in round %zu (not every row under its value)\n",
                             names[s], r + 1);
                std::filesystem::remove_all(Folder());
                return 1;
            }
            seconds[s].push_back(m.result.seconds);
            peakMiB[s] = std::max(peakMiB[s], m.peakMiB);
        }
        indexMB[0] = static_cast<double>(std::filesystem::file_size(Scratch("values.ixx"))) / 1e6;
        indexMB[1] = static_cast<double>(std::filesystem::file_size(Scratch("values.sqlite")) -
                                         std::filesystem::file_size(Scratch("table.sqlite"))) / 1e6;
    }
    std::filesystem::remove_all(Folder());
    std::printf("%zu rows, %zu distinct values, %s, %zu interleaved rounds\n", n, expected.distinct,
                Durable() ? "both synced (durable)" : "neither synced", rounds);
    std::printf("%-8s %14s %10s %10s\n", "", "rows/s", "index MB", "peak MiB");
    for (std::size_t s = 0; s < 2; ++s)
        std::printf("%-8s %14.0f %10.1f %10.1f\n", names[s], static_cast<double>(n) / Median(seconds[s]), indexMB[s], peakMiB[s]);
    std::printf("build ratio per round:");
    for (std::size_t r = 0; r < rounds; ++r) std::printf(" %.2f", seconds[1][r] / seconds[0][r]);
    std::printf("\nratio (SQLite time / ours): build %.2f (medians)\n", Median(seconds[1]) / Median(seconds[0]));
    return 0;
}
