// Inserts and look-ups per second of the attribute-index B-tree (aggregate
// keys, as the index builder uses it) beside SQLite (one table with an
// integer primary key, a 1 GiB page cache, all inserts in one transaction
// and all look-ups of a round in one read transaction) on the same keys.
//
// Each side lives in a child process of its own, so that each peak memory is
// its own, and the parent drives the two in turns, a slice of keys at a time:
// every insert slice of one side is followed by the same slice of the other,
// and so is every look-up slice of every round. A change of load on the
// machine then reaches both sides alike. The tree is opened afresh for every
// look-up round (its pool starts cold), SQLite's connection keeps its cache
// from the inserts. A look-up counts as found only when the key asked comes
// back exactly, with the value inserted under it. The ratios (SQLite's time
// / ours: above 1 is ahead) are printed once both sides found every key in
// every round: per round, and of the median rates. QUILLON_BENCH_KEYS sets
// the number of keys (default 10,000,000), QUILLON_BENCH_ROUNDS the look-up
// rounds (default 3). QUILLON_BENCH_WRONG makes the tree side answer wrongly,
// to show that the check refuses it: "above" asks for the key after each
// key (the tree returns the next key above it), "value" inserts every key
// with another row's value; the run must then fail. Beside
// each side's peak memory, the most it held resident after a look-up slice,
// split into its own (anonymous) memory and pages of files it maps (the
// latter the kernel's page cache, which it may reclaim).
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "engine/index/aggregate.h"

namespace {

using kvodb_index::BTreeCursor;
using kvodb_index::BTreeEntryAggregate;
using kvodb_index::key_string_t;

constexpr std::size_t kSlices = 10;

std::size_t FromEnvironment(const char* name, std::size_t fallback) {
    const char* n = std::getenv(name);
    return n != nullptr ? static_cast<std::size_t>(std::strtoull(n, nullptr, 10)) : fallback;
}

// i through a bijection of the 63-bit numbers (SQLite keys are signed): keys
// that look random and are all distinct, so each has one row.
std::uint64_t Scramble(std::uint64_t x) {
    constexpr std::uint64_t kMask = (std::uint64_t{1} << 63) - 1;
    x = (x * 0x9E3779B97F4A7C15u) & kMask;  // odd multipliers are invertible
    x ^= x >> 31;
    x = (x * 0xBF58476D1CE4E5B9u) & kMask;
    x ^= x >> 29;
    return x;
}

const std::vector<std::uint64_t>& Keys() {
    static const std::vector<std::uint64_t> keys = [] {
        std::vector<std::uint64_t> k(FromEnvironment("QUILLON_BENCH_KEYS", 10000000));
        for (std::size_t i = 0; i < k.size(); ++i) k[i] = Scramble(i + 10);
        return k;
    }();
    return keys;
}

// The deliberately wrong answers of the tree side (QUILLON_BENCH_WRONG).
enum class Wrong { None, Above, Value };
Wrong WrongVariant() {
    const char* w = std::getenv("QUILLON_BENCH_WRONG");
    if (w == nullptr || *w == 0) return Wrong::None;
    if (std::string(w) == "above") return Wrong::Above;
    if (std::string(w) == "value") return Wrong::Value;
    std::fprintf(stderr, "btree_bench: QUILLON_BENCH_WRONG is \"above\" or \"value\"\n");
    std::exit(2);
}

std::filesystem::path Scratch(const char* name) {
    auto p = std::filesystem::temp_directory_path() / ("quillon_btree_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p / name;
}

void RemoveScratch(const std::string& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    std::filesystem::remove(std::filesystem::path(file).parent_path(), ignored);  // the folder, once empty
}

// The steps the parent asks of a side. Open and Close bracket the inserts
// and every look-up round; their time counts with the phase.
enum class Op : int { OpenInserts, Insert, CloseInserts, OpenLookups, Lookup, CloseLookups, Quit };

struct Command {
    Op op = Op::Quit;
    std::size_t begin = 0, end = 0;
};

struct Reply {
    double seconds = 0;
    std::size_t found = 0;  // keys a look-up slice found
    double fileMB = 0;      // on Quit
    // The most resident memory seen after a look-up slice, in MiB: owned
    // (anonymous) and pages of mapped files (on Quit).
    double anonMiB = 0, fileMiB = 0;
    bool failed = false;
};

// The current RssAnon and RssFile of this process, in MiB.
void Resident(double* anonMiB, double* fileMiB) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return;
    char line[256];
    unsigned long kb = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::sscanf(line, "RssAnon: %lu kB", &kb) == 1) *anonMiB = static_cast<double>(kb) / 1024.0;
        if (std::sscanf(line, "RssFile: %lu kB", &kb) == 1) *fileMiB = static_cast<double>(kb) / 1024.0;
    }
    std::fclose(f);
}

class Side {
public:
    virtual ~Side() = default;
    // Does the step; false when the side failed it.
    virtual bool Do(const Command& c, std::size_t* found) = 0;
    virtual double FileMB() const = 0;
};

class TreeSide final : public Side {
public:
    TreeSide() : m_host(Scratch("keys.btr").string()), m_path(m_host.begin(), m_host.end()) {
        std::filesystem::remove(m_host);
    }
    ~TreeSide() override {
        m_tree.reset();
        RemoveScratch(m_host);
    }
    bool Do(const Command& c, std::size_t* found) override {
        static const int kinds[] = {3};
        const auto& keys = Keys();
        key_string_t key;
        switch (c.op) {
        case Op::OpenInserts:
        case Op::OpenLookups:
            m_tree.emplace(m_path.c_str(), u"keys", 1, kinds);
            return m_tree->Valid();
        case Op::Insert:
            for (std::size_t i = c.begin; i < c.end; ++i) {
                m_tree->SetUInt64(&key, 0, keys[i]);
                const std::size_t row = m_wrong == Wrong::Value ? i ^ 1 : i;
                if (m_tree->Insert(key, static_cast<std::uint32_t>(row)) != 0) return false;
            }
            return true;
        case Op::CloseInserts: {
            const bool closed = m_tree->Close() == 0;
            m_tree.reset();
            m_fileMB = static_cast<double>(std::filesystem::file_size(m_host)) / 1e6;
            return closed;
        }
        case Op::Lookup: {
            std::uint32_t value = 0;
            std::uint64_t got = 0;
            for (std::size_t i = c.begin; i < c.end; ++i) {
                m_tree->SetUInt64(&key, 0, m_wrong == Wrong::Above ? keys[i] + 1 : keys[i]);
                BTreeCursor* cursor = nullptr;
                // The first entry at or above the key asked: found when it is that key, with its row.
                if (m_tree->Next(&key, &value, &cursor) && m_tree->GetUInt64(key, 0, &got) && got == keys[i] &&
                    value == static_cast<std::uint32_t>(i))
                    ++*found;
                m_tree->CloseCursor(&cursor);
            }
            return true;
        }
        case Op::CloseLookups:
            m_tree.reset();
            return true;
        case Op::Quit:
            break;
        }
        return true;
    }
    double FileMB() const override { return m_fileMB; }

private:
    std::string m_host;
    std::u16string m_path;
    std::optional<BTreeEntryAggregate> m_tree;
    const Wrong m_wrong = WrongVariant();
    double m_fileMB = 0;
};

class SQLiteSide final : public Side {
public:
    SQLiteSide() : m_path(Scratch("keys.sqlite").string()) { std::filesystem::remove(m_path); }
    ~SQLiteSide() override {
        sqlite3_finalize(m_statement);
        sqlite3_close(m_db);
        RemoveScratch(m_path);
    }
    bool Do(const Command& c, std::size_t* found) override {
        const auto& keys = Keys();
        switch (c.op) {
        case Op::OpenInserts:
            if (sqlite3_open(m_path.c_str(), &m_db) != SQLITE_OK) return false;
            sqlite3_exec(m_db, "PRAGMA cache_size = -1048576", nullptr, nullptr, nullptr);
            return Exec("CREATE TABLE t(k INTEGER PRIMARY KEY, v INTEGER)") && Exec("BEGIN") &&
                   sqlite3_prepare_v2(m_db, "INSERT OR IGNORE INTO t VALUES(?, ?)", -1, &m_statement, nullptr) ==
                       SQLITE_OK;
        case Op::Insert:
            for (std::size_t i = c.begin; i < c.end; ++i) {
                sqlite3_bind_int64(m_statement, 1, static_cast<sqlite3_int64>(keys[i]));
                sqlite3_bind_int64(m_statement, 2, static_cast<sqlite3_int64>(i));
                if (sqlite3_step(m_statement) != SQLITE_DONE) return false;
                sqlite3_reset(m_statement);
            }
            return true;
        case Op::CloseInserts:
        case Op::CloseLookups:
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
            return Exec("COMMIT");
        case Op::OpenLookups:
            // One read transaction for every look-up, as the tree's reader holds its file.
            return Exec("BEGIN") &&
                   sqlite3_prepare_v2(m_db, "SELECT v FROM t WHERE k = ?", -1, &m_statement, nullptr) == SQLITE_OK;
        case Op::Lookup:
            for (std::size_t i = c.begin; i < c.end; ++i) {
                sqlite3_bind_int64(m_statement, 1, static_cast<sqlite3_int64>(keys[i]));
                if (sqlite3_step(m_statement) == SQLITE_ROW &&
                    sqlite3_column_int64(m_statement, 0) == static_cast<sqlite3_int64>(i))
                    ++*found;
                sqlite3_reset(m_statement);
            }
            return true;
        case Op::Quit:
            break;
        }
        return true;
    }
    double FileMB() const override {
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(m_path, ec);
        return ec ? 0 : static_cast<double>(bytes) / 1e6;
    }

private:
    bool Exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    std::string m_path;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
};

bool ReadAll(int fd, void* p, std::size_t n) {
    auto* bytes = static_cast<char*>(p);
    while (n > 0) {
        const ssize_t got = ::read(fd, bytes, n);
        if (got <= 0) return false;
        bytes += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteAll(int fd, const void* p, std::size_t n) { return ::write(fd, p, n) == static_cast<ssize_t>(n); }

// A side in a child process, answering the parent's commands one by one.
class Worker {
public:
    template <class S>
    static std::unique_ptr<Worker> Start() {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0) return nullptr;
        if (::pipe(fromChild) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return nullptr;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            bool ok = true;
            {
                S side;
                Command c;
                double anonMost = 0, fileMost = 0;
                while (ok && ReadAll(toChild[0], &c, sizeof c)) {
                    Reply r;
                    const auto t0 = std::chrono::steady_clock::now();
                    r.failed = !side.Do(c, &r.found);
                    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                    if (c.op == Op::Lookup) {
                        double anon = 0, file = 0;
                        Resident(&anon, &file);
                        anonMost = std::max(anonMost, anon);
                        fileMost = std::max(fileMost, file);
                    }
                    if (c.op == Op::Quit) {
                        r.fileMB = side.FileMB();
                        r.anonMiB = anonMost;
                        r.fileMiB = fileMost;
                    }
                    ok = WriteAll(fromChild[1], &r, sizeof r) && c.op != Op::Quit;
                }
            }
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        auto w = std::unique_ptr<Worker>(new Worker);
        w->m_pid = pid;
        w->m_to = toChild[1];
        w->m_from = fromChild[0];
        return pid > 0 ? std::move(w) : nullptr;
    }
    ~Worker() {
        ::close(m_to);
        ::close(m_from);
        if (m_pid > 0 && !m_waited) ::waitpid(m_pid, nullptr, 0);
    }
    // The reply, or a failed one when the child is gone.
    Reply Ask(Op op, std::size_t begin = 0, std::size_t end = 0) {
        const Command c{op, begin, end};
        Reply r;
        if (!WriteAll(m_to, &c, sizeof c) || !ReadAll(m_from, &r, sizeof r)) r.failed = true;
        return r;
    }
    // Ends the child; true when it ended normally. Peak memory in MiB.
    bool Finish(double* fileMB, double* peakMiB, double* anonMiB, double* mappedMiB) {
        const Reply r = Ask(Op::Quit);
        *anonMiB = r.anonMiB;
        *mappedMiB = r.fileMiB;
        int status = 0;
        rusage usage{};
        m_waited = ::wait4(m_pid, &status, 0, &usage) == m_pid;
        *fileMB = r.fileMB;
        *peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
        return !r.failed && m_waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    Worker() = default;
    pid_t m_pid = -1;
    int m_to = -1, m_from = -1;
    bool m_waited = false;
};

struct Totals {
    double insertSeconds = 0;
    std::vector<double> lookupSeconds;  // per round
    std::vector<std::size_t> found;     // per round
    bool failed = false;
    double fileMB = 0, peakMiB = 0;
    double anonMiB = 0, mappedMiB = 0;  // most resident after a look-up slice
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main() {
    const std::size_t n = Keys().size(), rounds = std::max<std::size_t>(1, FromEnvironment("QUILLON_BENCH_ROUNDS", 3));
    std::unique_ptr<Worker> workers[2] = {Worker::Start<TreeSide>(), Worker::Start<SQLiteSide>()};
    const char* names[2] = {"B-tree", "SQLite"};
    if (!workers[0] || !workers[1]) {
        std::fprintf(stderr, "btree_bench: could not start the sides\n");
        return 1;
    }
    Totals totals[2];
    // Both sides take the same step in turns, the order of the two swapped
    // at every step.
    std::size_t turn = 0;
    auto both = [&](Op op, std::size_t begin, std::size_t end, double* seconds[2], std::size_t* found[2]) {
        for (std::size_t k = 0; k < 2; ++k) {
            const std::size_t s = (turn + k) % 2;
            const Reply r = workers[s]->Ask(op, begin, end);
            totals[s].failed = totals[s].failed || r.failed;
            *seconds[s] += r.seconds;
            if (found[s] != nullptr) *found[s] += r.found;
        }
        ++turn;
    };
    auto slices = [&](Op open, Op step, Op close, double* seconds[2], std::size_t* found[2]) {
        both(open, 0, 0, seconds, found);
        for (std::size_t k = 0; k < kSlices; ++k) both(step, n * k / kSlices, n * (k + 1) / kSlices, seconds, found);
        both(close, 0, 0, seconds, found);
    };
    {
        double* seconds[2] = {&totals[0].insertSeconds, &totals[1].insertSeconds};
        std::size_t* found[2] = {nullptr, nullptr};
        slices(Op::OpenInserts, Op::Insert, Op::CloseInserts, seconds, found);
    }
    for (std::size_t r = 0; r < rounds; ++r) {
        for (Totals& t : totals) {
            t.lookupSeconds.push_back(0);
            t.found.push_back(0);
        }
        double* seconds[2] = {&totals[0].lookupSeconds.back(), &totals[1].lookupSeconds.back()};
        std::size_t* found[2] = {&totals[0].found.back(), &totals[1].found.back()};
        slices(Op::OpenLookups, Op::Lookup, Op::CloseLookups, seconds, found);
    }
    bool whole = true;
    for (std::size_t s = 0; s < 2; ++s) {
        Totals& t = totals[s];
        const bool ended = workers[s]->Finish(&t.fileMB, &t.peakMiB, &t.anonMiB, &t.mappedMiB);
        const std::size_t least = *std::min_element(t.found.begin(), t.found.end());
        if (!ended || t.failed || least != n) {
            std::fprintf(stderr, "btree_bench: %s did not do the whole work (%zu of %zu keys found in its worst round)\n",
                         names[s], least, n);
            whole = false;
        }
    }
    if (!whole) return 1;
    const double d = static_cast<double>(n);
    std::printf("%zu random keys, inserts and %zu look-up rounds, the two sides in turns by tenths\n", n, rounds);
    std::printf("%-8s %14s %14s %10s %10s\n", "", "inserts/s", "lookups/s", "file MB", "peak MiB");
    for (std::size_t s = 0; s < 2; ++s)
        std::printf("%-8s %14.0f %14.0f %10.1f %10.1f\n", names[s], d / totals[s].insertSeconds,
                    d / Median(totals[s].lookupSeconds), totals[s].fileMB, totals[s].peakMiB);
    std::printf("most resident after a look-up slice, owned + file pages (MiB):");
    for (std::size_t s = 0; s < 2; ++s)
        std::printf(" %s %.1f + %.1f", names[s], totals[s].anonMiB, totals[s].mappedMiB);
    std::printf("\nlook-up ratio per round:");
    for (std::size_t r = 0; r < rounds; ++r)
        std::printf(" %.2f", totals[1].lookupSeconds[r] / totals[0].lookupSeconds[r]);
    std::printf("\nratio (SQLite time / ours): inserts %.2f, look-ups %.2f (medians)\n",
                totals[1].insertSeconds / totals[0].insertSeconds,
                Median(totals[1].lookupSeconds) / Median(totals[0].lookupSeconds));
    return 0;
}
