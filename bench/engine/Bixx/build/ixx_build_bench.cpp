// Rows per second of an attribute-index build over a Kvo table of integer
// values beside SQLite's CREATE INDEX on the same column. Both tables are
// filled first, each in a child process of its own and outside the timing;
// each side then builds in a child process of its own, so that each peak
// memory is the build's alone. The ratio (SQLite's time / ours: above 1 is
// ahead) is printed once both indexes were found to hold every row.
// QUILLON_BENCH_ROWS sets the number of rows (default 1,000,000).
#include <sqlite3.h>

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

std::size_t RowCount() {
    const char* n = std::getenv("QUILLON_BENCH_ROWS");
    return n != nullptr ? static_cast<std::size_t>(std::strtoull(n, nullptr, 10)) : 1000000;
}

std::vector<std::int64_t> Values() {
    std::mt19937 rng(27);
    std::vector<std::int64_t> v(RowCount());
    for (auto& x : v) x = static_cast<std::int64_t>(rng() % 100000);
    return v;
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
    double rowsPerSecond = 0, indexMB = 0;
    std::size_t rows = 0;  // rows the finished index holds
    bool failed = false;
};

Result WriteKvoTable() {
    const std::vector<std::int64_t> values = Values();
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
    result.failed = sqlite3_open(Scratch("values.sqlite").c_str(), &db) != SQLITE_OK;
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
    result.rowsPerSecond = static_cast<double>(RowCount()) / Seconds(t0);
    b->Release();
    result.failed = status.failed;
    return result;
}

// Record numbers the index holds, over every value the table can hold.
std::size_t IxxRows() {
    kvo2x0ixx::CIxxFileReader reader;
    const std::u16string index = win32::FromHostPath(Scratch("values.ixx"));
    std::size_t rows = 0;
    try {
        reader.Open(index.c_str());
        for (std::uint32_t v = 0; v < 100000; ++v) rows += static_cast<std::size_t>(reader.SearchKey(v / kDivisor, v % kDivisor));
        reader.Close();
    } catch (...) {
        return 0;
    }
    return rows;
}

Result CreateSQLiteIndex() {
    Result result;
    sqlite3* db = nullptr;
    result.failed = sqlite3_open(Scratch("values.sqlite").c_str(), &db) != SQLITE_OK;
    const auto t0 = std::chrono::steady_clock::now();
    if (sqlite3_exec(db, "CREATE INDEX tv ON t(v)", nullptr, nullptr, nullptr) != SQLITE_OK) result.failed = true;
    result.rowsPerSecond = static_cast<double>(RowCount()) / Seconds(t0);
    sqlite3_close(db);
    return result;
}

std::size_t SQLiteIndexRows() {
    sqlite3* db = nullptr;
    std::size_t rows = 0;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_open(Scratch("values.sqlite").c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT count(*) FROM t INDEXED BY tv WHERE v >= 0", -1, &q, nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW)
        rows = static_cast<std::size_t>(sqlite3_column_int64(q, 0));
    sqlite3_finalize(q);
    sqlite3_close(db);
    return rows;
}

using Measured = quillon_bench::Measured<Result>;
using quillon_bench::InChild;

}  // namespace

int main() {
    const std::size_t n = RowCount();
    std::filesystem::create_directories(Folder());
    const Measured kvo = InChild(WriteKvoTable), sql = InChild(WriteSQLiteTable);
    if (!kvo.ran || !sql.ran || sql.result.failed) {
        std::fprintf(stderr, "ixx_build_bench: the tables could not be written\n");
        std::filesystem::remove_all(Folder());
        return 1;
    }
    Measured ours = InChild(BuildIxx), anchor = InChild(CreateSQLiteIndex);
    ours.result.rows = IxxRows();
    ours.result.indexMB = static_cast<double>(std::filesystem::file_size(Scratch("values.ixx"))) / 1e6;
    anchor.result.rows = SQLiteIndexRows();
    anchor.result.indexMB = static_cast<double>(std::filesystem::file_size(Scratch("values.sqlite"))) / 1e6;
    std::filesystem::remove_all(Folder());
    for (const auto& [name, m] : {std::pair{"Ixx", &ours}, std::pair{"SQLite", &anchor}}) {
        if (!m->ran || m->result.failed || m->result.rows != n) {
            std::fprintf(stderr, "ixx_build_bench: %s did not do the whole work (%zu of %zu rows indexed)\n", name,
                         m->result.rows, n);
            return 1;
        }
    }
    std::printf("%zu rows\n", n);
    std::printf("%-8s %14s %10s %10s\n", "", "rows/s", "file MB", "peak MiB");
    for (const auto& [name, m] : {std::pair{"Ixx", &ours}, std::pair{"SQLite", &anchor}})
        std::printf("%-8s %14.0f %10.1f %10.1f\n", name, m->result.rowsPerSecond, m->result.indexMB, m->peakMiB);
    std::printf("ratio (SQLite time / ours): build %.2f\n", ours.result.rowsPerSecond / anchor.result.rowsPerSecond);
    return 0;
}
