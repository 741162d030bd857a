// Inserts and look-ups per second of the attribute-index B-tree (aggregate
// keys, as the index builder uses it) beside SQLite (one table with an
// integer primary key, a 1 GiB page cache, all inserts in one transaction
// and all look-ups in one read transaction) on the same keys. Each side runs
// in a child process of its own, so that each peak memory is its own; the
// ratios (SQLite's time / ours: above 1 is ahead) are printed once both
// sides found every key. QUILLON_BENCH_KEYS sets the number of keys (default
// 10,000,000).
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "bench/support/InChild.h"
#include "engine/index/aggregate.h"

namespace {

using kvodb_index::BTreeCursor;
using kvodb_index::BTreeEntryAggregate;
using kvodb_index::key_string_t;

std::size_t KeyCount() {
    const char* n = std::getenv("QUILLON_BENCH_KEYS");
    return n != nullptr ? static_cast<std::size_t>(std::strtoull(n, nullptr, 10)) : 10000000;
}

const std::vector<std::uint64_t>& Keys() {
    static const std::vector<std::uint64_t> keys = [] {
        std::mt19937_64 rng(10);
        std::vector<std::uint64_t> k(KeyCount());
        for (auto& x : k) x = rng() >> 1;  // SQLite keys are signed
        return k;
    }();
    return keys;
}

std::filesystem::path Scratch(const char* name) {
    auto p = std::filesystem::temp_directory_path() / ("quillon_btree_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p / name;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Result {
    double insertsPerSecond = 0, lookupsPerSecond = 0, fileMB = 0;
    std::size_t found = 0;
    bool failed = false;
};

Result RunBTree() {
    const auto& keys = Keys();
    const int kinds[] = {3};
    Result result;
    {
        const std::string host = Scratch("keys.btr").string();
        std::filesystem::remove(host);
        const std::u16string path(host.begin(), host.end());
        auto t0 = std::chrono::steady_clock::now();
        {
            BTreeEntryAggregate tree(path.c_str(), u"keys", 1, kinds);
            key_string_t key;
            for (std::size_t i = 0; i < keys.size(); ++i) {
                tree.SetUInt64(&key, 0, keys[i]);
                if (tree.Insert(key, static_cast<std::uint32_t>(i)) != 0) result.failed = true;
            }
            if (tree.Close() != 0) result.failed = true;
        }
        result.insertsPerSecond = static_cast<double>(keys.size()) / Seconds(t0);
        t0 = std::chrono::steady_clock::now();
        std::size_t found = 0;
        {
            BTreeEntryAggregate tree(path.c_str(), u"keys", 1, kinds);
            key_string_t key;
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < keys.size(); ++i) {
                tree.SetUInt64(&key, 0, keys[i]);
                BTreeCursor* cursor = nullptr;
                if (tree.Next(&key, &value, &cursor)) ++found;
                tree.CloseCursor(&cursor);
            }
        }
        result.lookupsPerSecond = static_cast<double>(keys.size()) / Seconds(t0);
        result.found = found;
        result.fileMB = static_cast<double>(std::filesystem::file_size(host)) / 1e6;
        std::filesystem::remove(host);
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(host).parent_path(), ignored);  // the scratch folder, once empty
    }
    return result;
}

Result RunSQLite() {
    const auto& keys = Keys();
    Result result;
    {
        const std::string path = Scratch("keys.sqlite").string();
        std::filesystem::remove(path);
        sqlite3* db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) result.failed = true;
        sqlite3_exec(db, "PRAGMA cache_size = -1048576", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "CREATE TABLE t(k INTEGER PRIMARY KEY, v INTEGER)", nullptr, nullptr, nullptr);
        auto t0 = std::chrono::steady_clock::now();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO t VALUES(?, ?)", -1, &ins, nullptr);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            sqlite3_bind_int64(ins, 1, static_cast<sqlite3_int64>(keys[i]));
            sqlite3_bind_int64(ins, 2, static_cast<sqlite3_int64>(i));
            if (sqlite3_step(ins) != SQLITE_DONE) result.failed = true;
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) result.failed = true;
        result.insertsPerSecond = static_cast<double>(keys.size()) / Seconds(t0);
        t0 = std::chrono::steady_clock::now();
        // One read transaction for every look-up, as the tree's reader holds its file.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* sel = nullptr;
        sqlite3_prepare_v2(db, "SELECT v FROM t WHERE k = ?", -1, &sel, nullptr);
        std::size_t found = 0;
        for (std::uint64_t k : keys) {
            sqlite3_bind_int64(sel, 1, static_cast<sqlite3_int64>(k));
            if (sqlite3_step(sel) == SQLITE_ROW) ++found;
            sqlite3_reset(sel);
        }
        sqlite3_finalize(sel);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        result.lookupsPerSecond = static_cast<double>(keys.size()) / Seconds(t0);
        result.found = found;
        sqlite3_close(db);
        result.fileMB = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
        std::filesystem::remove(path);
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(path).parent_path(), ignored);
    }
    return result;
}

using Measured = quillon_bench::Measured<Result>;
using quillon_bench::InChild;

}  // namespace

int main() {
    const std::size_t n = KeyCount();
    Keys();
    const Measured ours = InChild(RunBTree), anchor = InChild(RunSQLite);
    for (const auto& [name, m] : {std::pair{"B-tree", &ours}, std::pair{"SQLite", &anchor}}) {
        if (!m->ran || m->result.failed || m->result.found != n) {
            std::fprintf(stderr, "btree_bench: %s did not do the whole work (%zu of %zu keys found)\n", name,
                         m->result.found, n);
            return 1;
        }
    }
    std::printf("%zu random keys\n", n);
    std::printf("%-8s %14s %14s %10s %10s\n", "", "inserts/s", "lookups/s", "file MB", "peak MiB");
    for (const auto& [name, m] : {std::pair{"B-tree", &ours}, std::pair{"SQLite", &anchor}})
        std::printf("%-8s %14.0f %14.0f %10.1f %10.1f\n", name, m->result.insertsPerSecond, m->result.lookupsPerSecond,
                    m->result.fileMB, m->peakMiB);
    std::printf("ratio (SQLite time / ours): inserts %.2f, look-ups %.2f\n",
                ours.result.insertsPerSecond / anchor.result.insertsPerSecond,
                ours.result.lookupsPerSecond / anchor.result.lookupsPerSecond);
    return 0;
}
