// Inserts and look-ups per second of the attribute-index B-tree (aggregate
// keys, as the index builder uses it) beside SQLite (one table with an
// integer primary key, all inserts in one transaction) on the same keys.
// QUILLON_BENCH_KEYS sets the number of keys (default 10,000,000).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/index/aggregate.h"

namespace {

using kvodb_index::BTreeCursor;
using kvodb_index::BTreeEntryAggregate;
using kvodb_index::key_string_t;

// The default applies only while the variable is unset. Text that strtoull cannot read as a number
// gives 0 keys.
std::size_t KeyCount() {
    const char* n = std::getenv("QUILLON_BENCH_KEYS");
    return n != nullptr ? static_cast<std::size_t>(std::strtoull(n, nullptr, 10)) : 10000000;
}

// Built once, on the first call, and shared by both benchmarks. The callers fetch the keys before
// they start a clock, so generating them is not measured.
const std::vector<std::uint64_t>& Keys() {
    static const std::vector<std::uint64_t> keys = [] {
        // The fixed seed gives the same key sequence on every run, which keeps results comparable
        // between runs and between the two stores.
        std::mt19937_64 rng(10);
        std::vector<std::uint64_t> k(KeyCount());
        for (auto& x : k) x = rng() >> 1;  // SQLite keys are signed
        return k;
    }();
    return keys;
}

// The process id in the directory name keeps two runs at the same time from using each other's
// files. Only the directory is created here, not the file.
std::filesystem::path Scratch(const char* name) {
    auto p = std::filesystem::temp_directory_path() / ("quillon_btree_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p / name;
}

// A steady clock is used because a change of the system time during a long run would distort the
// rate.
double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_BTree(benchmark::State& state) {
    const auto& keys = Keys();
    const int kinds[] = {3};
    for (auto _ : state) {
        const std::string host = Scratch("keys.btr").string();
        // A file left by an earlier run would already hold keys. Removing a file that does not
        // exist is not an error.
        std::filesystem::remove(host);
        const std::u16string path(host.begin(), host.end());
        // Random keys reach every leaf: the pool holds the tree's pages.
        const int buffers = static_cast<int>(keys.size() / 300 + 64);
        auto t0 = std::chrono::steady_clock::now();
        {
            // With 10,000,000 keys the pool gets 33,333 + 64 = 33,397 buffers. The clock is
            // already running, so opening the tree counts towards the insert rate.
            BTreeEntryAggregate tree(path.c_str(), u"keys", 1, kinds, buffers);
            key_string_t key;
            for (std::size_t i = 0; i < keys.size(); ++i) {
                tree.SetUInt64(&key, 0, keys[i]);
                // SkipWithError marks the run as failed but does not leave the loop, so the
                // remaining keys are still tried.
                if (tree.Insert(key, static_cast<std::uint32_t>(i)) != 0) state.SkipWithError("insert failed");
            }
            // Closed explicitly, inside the timed part, so that a failure to close is reported and
            // its cost belongs to the inserts.
            if (tree.Close() != 0) state.SkipWithError("close failed");
        }
        state.counters["inserts/s"] = static_cast<double>(keys.size()) / Seconds(t0);
        t0 = std::chrono::steady_clock::now();
        std::size_t found = 0;
        {
            // A second object on the same file: the look-ups depend on what the first one left on
            // disk, not on its own memory.
            BTreeEntryAggregate tree(path.c_str(), u"keys", 1, kinds, buffers);
            key_string_t key;
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < keys.size(); ++i) {
                tree.SetUInt64(&key, 0, keys[i]);
                // A null cursor for each key makes each look-up start afresh instead of continuing
                // from the last one.
                BTreeCursor* cursor = nullptr;
                if (tree.Next(&key, &value, &cursor)) ++found;
                tree.CloseCursor(&cursor);
            }
        }
        state.counters["lookups/s"] = static_cast<double>(keys.size()) / Seconds(t0);
        if (found != keys.size()) state.SkipWithError("keys missing");
        state.counters["file MB"] = static_cast<double>(std::filesystem::file_size(host)) / 1e6;
        std::filesystem::remove(host);
    }
}

void BM_SQLite(benchmark::State& state) {
    const auto& keys = Keys();
    for (auto _ : state) {
        const std::string path = Scratch("keys.sqlite").string();
        std::filesystem::remove(path);
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        // The table is created before the clock starts, so the insert rate leaves it out.
        sqlite3_exec(db, "CREATE TABLE t(k INTEGER PRIMARY KEY, v INTEGER)", nullptr, nullptr, nullptr);
        auto t0 = std::chrono::steady_clock::now();
        // Without an open transaction SQLite would commit after each insert, and the commits would
        // dominate the time.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        // Random keys may repeat. OR IGNORE keeps the first row and reports no error, and the
        // look-up of the repeated key still succeeds.
        sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO t VALUES(?, ?)", -1, &ins, nullptr);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            sqlite3_bind_int64(ins, 1, static_cast<sqlite3_int64>(keys[i]));
            sqlite3_bind_int64(ins, 2, static_cast<sqlite3_int64>(i));
            sqlite3_step(ins);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.counters["inserts/s"] = static_cast<double>(keys.size()) / Seconds(t0);
        t0 = std::chrono::steady_clock::now();
        sqlite3_stmt* sel = nullptr;
        sqlite3_prepare_v2(db, "SELECT v FROM t WHERE k = ?", -1, &sel, nullptr);
        std::size_t found = 0;
        for (std::uint64_t k : keys) {
            sqlite3_bind_int64(sel, 1, static_cast<sqlite3_int64>(k));
            if (sqlite3_step(sel) == SQLITE_ROW) ++found;
            sqlite3_reset(sel);
        }
        // sqlite3_close refuses to close a connection that still has unfinalized statements.
        sqlite3_finalize(sel);
        state.counters["lookups/s"] = static_cast<double>(keys.size()) / Seconds(t0);
        if (found != keys.size()) state.SkipWithError("keys missing");
        sqlite3_close(db);
        state.counters["file MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
        std::filesystem::remove(path);
    }
}

// One iteration is a whole build and look-up pass. A fixed count keeps the library from repeating
// it to fill its minimum time.
BENCHMARK(BM_BTree)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SQLite)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
