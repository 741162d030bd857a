// The GeoNames names, folded, in a fan-out-500 key tree beside SQLite (in
// memory, a table with an index on the folded key), each side in a child
// process of its own: size, prefix searches of lengths 1-8 to their first
// key, a sequential scan of every key in order, and random Get(i) of the
// key storage against SQLite's lookup of the i-th key by rowid. Medians of
// 7 rounds; scans are timed in the thread's CPU time (on a shared machine
// the time given to other work falls on neither side).
//
// The tree runs twice: over in-memory storages, its size the key tree block
// plus the storages in their raw form (UTF-16 texts each ended by a line
// feed, 4-byte values); and in the file's codings, its size the bytes of the
// block and its coded key, RID and CID storages, read through the storage
// readers.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "bench/support/InChild.h"
#include "bench/support/ThreadCpu.h"
#include "tests/engine/geocode/keytree/GeoNamesKeys.h"
#include "tests/engine/geocode/keytree/KeyTreeFixture.h"

namespace {

using Clock = std::chrono::steady_clock;
// Odd, so Median's v[size / 2] is the true middle: the fourth of the seven sorted values.
constexpr int kRounds = 7;

// What a child hands back to main. Besides the timings it carries rows, found, searches and gets,
// which main compares before it prints a ratio, so a side that skipped work cannot look fast.
struct Side {
    double bytes = 0;
    double searchMedianUs = 0;  // one prefix search to its first key
    double scanRowsPerSecond = 0;
    std::uint64_t rows = 0;      // rows seen by the last scan
    std::uint64_t found = 0;     // searches that found a key
    std::uint64_t searches = 0;
    double getsPerSecond = 0;  // random Get(i)
    std::uint64_t gets = 0;    // gets that returned the right key (last round)
    // Both stay 0 for the raw storages and for SQLite; main prints its loads line only when
    // keyBlocks is not 0.
    std::uint64_t scanBlockLoads = 0, keyBlocks = 0;  // coded storages: key blocks decoded by a scan, and in all
};

// Also the exact number of right answers main demands of each side.
constexpr std::size_t kGets = 20000;

// Random indexes below n, the same on every side.
std::vector<std::uint32_t> GetIndexes(std::size_t n) {
    // The seed is fixed and mt19937's sequence is set by the standard, so child processes get
    // equal lists as long as they pass the same n. n must not be 0, as it is the divisor below.
    std::mt19937 rng(4141);
    std::vector<std::uint32_t> out(kGets);
    for (auto& i : out) i = static_cast<std::uint32_t>(rng() % n);
    return out;
}

// These overload pairs hide the differences between the fixtures from Tree: keys is a plain member
// in one and is reached through a pointer in the other.
geocode::CTextStorageI& KeyStorage(geocode::testing::TreeFixture& t) { return t.keys; }
geocode::CTextStorageI& KeyStorage(geocode::testing::CodedTreeFixture& t) { return *t.keys; }
// The raw storages decode no blocks, hence the constant 0 here and in KeyBlocks.
std::uint64_t BlockLoads(const geocode::testing::TreeFixture&) { return 0; }
std::uint64_t BlockLoads(const geocode::testing::CodedTreeFixture& t) { return t.keys->Loads(); }
std::uint64_t KeyBlocks(const geocode::testing::TreeFixture&) { return 0; }
std::uint64_t KeyBlocks(const geocode::testing::CodedTreeFixture& t) { return t.keys->BlockCount(); }
// The texts Get(i) is checked against. The coded fixture keeps them apart from its storage, so the
// check compares decoded keys with what was written.
const std::vector<std::u16string>& Written(const geocode::testing::TreeFixture& t) { return t.keys.texts; }
const std::vector<std::u16string>& Written(const geocode::testing::CodedTreeFixture& t) { return t.written; }

std::vector<std::u16string> Keys() {
    const auto names = geocode::testing::GeoNames();
    geocode::CCharMap latin;
    geocode::testing::LatinPairs(latin);
    std::vector<std::u16string> keys;
    for (const auto& n : names) keys.push_back(geocode::testing::Fold(latin, n));
    // Sorted by UTF-16 unit and then stripped of duplicates, since different names can fold to one
    // key. The position in this list becomes the record value in the tree and fixes the rowid in
    // SQLite.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// Draws 300 keys with a fixed seed, repeats possible, and cuts each into its leading parts: a key
// of 4 units gives 4 prefixes, one of 12 gives 8, so at most 2,400. Each prefix comes from a
// stored key, so a search for it has something to find.
std::vector<std::u16string> Prefixes(const std::vector<std::u16string>& keys) {
    std::mt19937 rng(41);
    std::vector<std::u16string> out;
    for (int i = 0; i < 300; ++i) {
        const std::u16string& k = keys[rng() % keys.size()];
        for (std::size_t l = 1; l <= 8 && l <= k.size(); ++l) out.push_back(k.substr(0, l));
    }
    return out;
}

// Takes a copy, so the caller's order survives the sort. v must not be empty; with an even count
// it returns the upper of the two middle values, the third of four.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Bytes(const geocode::testing::TreeFixture& t) {
    // A value or child entry counts 4 bytes and a key 2 bytes per unit plus its line feed: a key
    // of 5 units counts 12.
    double bytes = static_cast<double>(t.bytes.size()) + 4.0 * (t.values.values.size() + t.children.values.size());
    for (const auto& k : t.keys.texts) bytes += 2.0 * (k.size() + 1);
    return bytes;
}

double Bytes(const geocode::testing::CodedTreeFixture& t) { return static_cast<double>(t.bytes.size()); }

// Builds the tree once, untimed, then takes gets, searches and a scan in each round. A template,
// so that each fixture yields a plain function main can pass to InChild.
template <class Fixture>
Side Tree() {
    const auto keys = Keys();
    std::vector<geocode::SKeyValue> records;
    for (std::size_t i = 0; i < keys.size(); ++i) records.push_back({keys[i], static_cast<std::uint32_t>(i)});
    Fixture t(records, 500);
    Side s;
    s.bytes = Bytes(t);
    const auto prefixes = Prefixes(keys);
    // Left empty because the prefixes are cut from keys that are already folded, so the matcher
    // needs no character pairs.
    const geocode::CCharMap none;
    const geocode::CPrefixMatcher matcher(none, false);
    std::vector<double> search, scan, get;
    geocode::CTextStorageI& storage = KeyStorage(t);
    // Equals the SQLite side's list only if the storage holds as many keys as Keys() returned.
    const auto indexes = GetIndexes(storage.GetCount());
    for (int round = 0; round < kRounds; ++round) {
        {
            const auto a = Clock::now();
            std::uint64_t units = 0;
            // Summing the first units gives every Get a used result, so the calls cannot be
            // optimised away; the sum is read after the clock stops.
            for (std::uint32_t i : indexes) units += storage.Get(i)[0];
            get.push_back(static_cast<double>(indexes.size()) / std::chrono::duration<double>(Clock::now() - a).count());
            // Checked in a second, untimed pass.
            s.gets = units == 0;
            // Counts the texts that match in full. Had units been 0, the count would start at 1
            // and end at 20,001 with all right, which main rejects.
            for (std::uint32_t i : indexes) s.gets += Written(t)[i] == storage.Get(i);
        }
        std::vector<double> one;
        // Reset in each round, so the figure reported is the last round's count and not a sum over
        // rounds.
        s.found = 0;
        for (const auto& p : prefixes) {
            const auto a = Clock::now();
            geocode::STreePosition at;
            const bool hit = t.tree->Search(p.c_str(), matcher, at);
            // The key is fetched inside the timed span, because the search is measured up to
            // having its first key. A key starting with a zero unit would not count.
            if (hit) s.found += t.tree->Key(at)[0] != 0;
            one.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
        }
        // The median over the prefixes of this round; the median of these round figures is taken
        // after the loop.
        search.push_back(Median(one));
        // The counter runs on through gets, searches and earlier rounds, so the scan's share is a
        // difference: 900 before and 1,000 after means 100.
        const std::uint64_t loadsBefore = BlockLoads(t);
        const double a = quillon_bench::ThreadCpuSeconds();
        geocode::STreePosition p = t.tree->First();
        std::uint64_t rows = 0, units = 0;
        // The key is read before the first step, so the tree must hold at least one; Next ends the
        // loop after the last.
        do {
            units += t.tree->Key(p)[0];
            ++rows;
        } while (t.tree->Next(p));
        const double sec = quillon_bench::ThreadCpuSeconds() - a;
        scan.push_back(static_cast<double>(rows) / sec);
        // Uses units so the key reads stay in the loop; it adds nothing unless every key starts
        // with a zero unit.
        s.rows = rows + (units == 0);
        s.scanBlockLoads = BlockLoads(t) - loadsBefore;
    }
    s.searches = prefixes.size();
    s.searchMedianUs = Median(search);
    s.scanRowsPerSecond = Median(scan);
    s.getsPerSecond = Median(get);
    s.keyBlocks = KeyBlocks(t);
    return s;
}

// Goes through the same phases as Tree, on the same keys, prefixes and indexes, with three
// statements prepared once and reset after each use.
Side Sqlite() {
    const auto keys = Keys();
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE t(k TEXT, rid INTEGER)", nullptr, nullptr, nullptr);
    // One transaction around the load; otherwise each insert would be a transaction of its own.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &ins, nullptr);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The length is in bytes, so 5 units pass 10. SQLITE_STATIC makes SQLite keep the pointer
        // instead of copying, so keys must stay unchanged while the statement uses it.
        sqlite3_bind_text16(ins, 1, keys[i].data(), static_cast<int>(keys[i].size() * 2), SQLITE_STATIC);
        sqlite3_bind_int64(ins, 2, static_cast<sqlite3_int64>(i));
        // The table has no integer primary key, so SQLite numbers the rows 1, 2, 3 in insert
        // order: keys[i] gets rowid i + 1, which the lookups below rely on.
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Made after the load, so the index is built in one go and not kept up row by row.
    sqlite3_exec(db, "CREATE INDEX ik ON t(k)", nullptr, nullptr, nullptr);
    Side s;
    sqlite3_stmt* q = nullptr;
    sqlite3_int64 pages = 0, size = 0;
    sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &q, nullptr);
    if (sqlite3_step(q) == SQLITE_ROW) pages = sqlite3_column_int64(q, 0);
    sqlite3_finalize(q);
    sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &q, nullptr);
    if (sqlite3_step(q) == SQLITE_ROW) size = sqlite3_column_int64(q, 0);
    sqlite3_finalize(q);
    // Whole pages of the database, table and index together: 1,000 pages of 4,096 bytes give
    // 4,096,000.
    s.bytes = static_cast<double>(pages * size);
    const auto prefixes = Prefixes(keys);
    sqlite3_stmt* range = nullptr;
    // The upper bound is the prefix followed by U+FFFF: for PAR, PARIS lies inside the range and
    // PAS outside. ?1 stands in both bounds, so one bind sets them.
    sqlite3_prepare_v2(db, "SELECT k, rid FROM t WHERE k >= ?1 AND k < ?1 || char(65535) ORDER BY k LIMIT 1", -1,
                       &range, nullptr);
    sqlite3_stmt* scanQ = nullptr;
    sqlite3_prepare_v2(db, "SELECT k, rid FROM t ORDER BY k", -1, &scanQ, nullptr);
    sqlite3_stmt* byRow = nullptr;
    sqlite3_prepare_v2(db, "SELECT k FROM t WHERE rowid = ?", -1, &byRow, nullptr);
    const auto indexes = GetIndexes(keys.size());
    std::vector<double> search, scan, get;
    for (int round = 0; round < kRounds; ++round) {
        {
            const auto a = Clock::now();
            std::uint64_t right = 0;
            for (std::uint32_t i : indexes) {
                sqlite3_bind_int64(byRow, 1, static_cast<sqlite3_int64>(i) + 1);
                if (sqlite3_step(byRow) == SQLITE_ROW) {
                    // The pointer holds only until the statement is stepped or reset, so the
                    // comparison comes before the reset. The text ends in a zero unit, which lets
                    // it be compared without a length.
                    const auto* k = static_cast<const char16_t*>(sqlite3_column_text16(byRow, 0));
                    right += k && keys[i] == k;
                }
                sqlite3_reset(byRow);
            }
            get.push_back(static_cast<double>(indexes.size()) / std::chrono::duration<double>(Clock::now() - a).count());
            s.gets = right;
        }
        std::vector<double> one;
        s.found = 0;
        for (const auto& p : prefixes) {
            const auto a = Clock::now();
            sqlite3_bind_text16(range, 1, p.data(), static_cast<int>(p.size() * 2), SQLITE_STATIC);
            // Asking for the UTF-16 size makes SQLite produce the text in that form, the
            // counterpart of fetching the tree's key. An empty key would not count, as on the tree
            // side.
            if (sqlite3_step(range) == SQLITE_ROW) s.found += sqlite3_column_bytes16(range, 0) > 0;
            // A statement must be reset before it can be bound again; without this the next prefix
            // would not take effect.
            sqlite3_reset(range);
            one.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
        }
        search.push_back(Median(one));
        const double a = quillon_bench::ThreadCpuSeconds();
        std::uint64_t rows = 0, units = 0;
        while (sqlite3_step(scanQ) == SQLITE_ROW) {
            units += static_cast<const char16_t*>(sqlite3_column_text16(scanQ, 0))[0];
            ++rows;
        }
        sqlite3_reset(scanQ);
        const double sec = quillon_bench::ThreadCpuSeconds() - a;
        scan.push_back(static_cast<double>(rows) / sec);
        s.rows = rows + (units == 0);
    }
    // Statements go before the connection, since sqlite3_close refuses to close while any is left.
    sqlite3_finalize(range);
    sqlite3_finalize(scanQ);
    sqlite3_finalize(byRow);
    sqlite3_close(db);
    s.searches = prefixes.size();
    s.searchMedianUs = Median(search);
    s.scanRowsPerSecond = Median(scan);
    s.getsPerSecond = Median(get);
    return s;
}

}  // namespace

int main() {
    const auto raw = quillon_bench::InChild(&Tree<geocode::testing::TreeFixture>);
    const auto coded = quillon_bench::InChild(&Tree<geocode::testing::CodedTreeFixture>);
    const auto lite = quillon_bench::InChild(&Sqlite);
    if (!raw.ran || !coded.ran || !lite.ran) {
        std::fprintf(stderr, "lookup_storage_bench: a side did not finish\n");
        return 1;
    }
    const Side& b = lite.result;
    // SQLite is the reference for both trees. Gets are held against kGets and not against each
    // other, so two sides that each got 19,999 right still fail.
    for (const Side* a : {&raw.result, &coded.result})
        if (a->rows != b.rows || a->found != b.found || a->searches != b.searches || a->gets != kGets ||
            b.gets != kGets) {
            std::fprintf(stderr,
                         "lookup_storage_bench: the sides did different work (rows %llu/%llu, found %llu/%llu, "
                         "right gets %llu/%llu of %zu)\n",
                         static_cast<unsigned long long>(a->rows), static_cast<unsigned long long>(b.rows),
                         static_cast<unsigned long long>(a->found), static_cast<unsigned long long>(b.found),
                         static_cast<unsigned long long>(a->gets), static_cast<unsigned long long>(b.gets), kGets);
            return 1;
        }
    std::printf("keys %llu, prefix searches %llu (lengths 1-8), %d rounds\n", static_cast<unsigned long long>(b.rows),
                static_cast<unsigned long long>(b.searches), kRounds);
    for (const auto* side : {&raw, &coded}) {
        const Side& a = side->result;
        const char* what = side == &raw ? "raw storages" : "coded storages";
        std::printf("%s:\n", what);
        // Size and search ratios are better when lower, scan and get ratios when higher, as those
        // are rates. The targets are only printed: missing one does not change the exit code.
        std::printf("  size:   tree %.0f bytes, SQLite %.0f bytes: ratio %.3f (target <= 0.5)\n", a.bytes, b.bytes,
                    a.bytes / b.bytes);
        std::printf("  search: tree %.3f us, SQLite %.3f us (median to the first row): ratio %.3f (target <= 1.0)\n",
                    a.searchMedianUs, b.searchMedianUs, a.searchMedianUs / b.searchMedianUs);
        std::printf("  scan:   tree %.0f rows/s, SQLite %.0f rows/s: ratio %.2f (target >= 2)\n", a.scanRowsPerSecond,
                    b.scanRowsPerSecond, a.scanRowsPerSecond / b.scanRowsPerSecond);
        if (a.keyBlocks)
            std::printf("  loads:  a scan decodes %llu key blocks of %llu\n",
                        static_cast<unsigned long long>(a.scanBlockLoads), static_cast<unsigned long long>(a.keyBlocks));
        std::printf("  get:    storage %.0f random Get(i)/s, SQLite %.0f rowid lookups/s: ratio %.3f\n",
                    a.getsPerSecond, b.getsPerSecond, a.getsPerSecond / b.getsPerSecond);
        std::printf("  peak:   tree %.1f MiB, SQLite %.1f MiB\n", side->peakMiB, lite.peakMiB);
    }
    return 0;
}
