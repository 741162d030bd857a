// Type-ahead over the 272,499 GeoNames names beside SQLite in the same
// process kind: 2,136 keystrokes (the prefixes of lengths 1-8 of 300 random
// city names, seed 7), each asking the characters that may come next and
// the first 10 results.
//
//   ours:    a search over the lookup index (one feature field, the Latin
//            diacritic pairs): AppendChar, GetNextSymbols, the first 10
//            results of the merger.
//   indexed: SQLite in memory, the distinct folded names with an index: the
//            range query of the folded prefix with count(distinct substr(k,
//            L+1, 1)) for the next characters, and its first 10 keys.
//   FTS5:    the same names under unicode61 remove_diacritics 2, the prefix
//            query "text"* to its first 10 rows.
//
// Each side runs in a child process of its own (peak memory is its own),
// 5 rounds alternating which goes first; per round the p50 and p99 of the
// keystrokes' thread CPU time, then the medians of the rounds. Fresh
// prefixes apart: after the keystrokes, each name's longest prefix asked
// once more on a search of its own (ours: a new search, made untimed; the
// index's blocks may have been read by earlier searches). Both sides
// must have answered every keystroke with the same numbers of results and
// of distinct folded next characters.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/engine/geocode/LookupBuildFts.h"
#include "bench/support/InChild.h"
#include "bench/support/ThreadCpu.h"
#include "engine/geocode/search/LookupSearch.h"
#include "engine/geocode/table/KvoLookupTable.h"

namespace {

using namespace lookup_build_fts;

constexpr int kRounds = 5;
constexpr std::size_t kNames = 300, kLimit = 10;

struct SKey {
    std::size_t name;    // index into the names
    std::size_t length;  // prefix length
};

std::string g_index;

const std::vector<SKey>& Keystrokes() {
    static const std::vector<SKey> keys = [] {
        std::vector<SKey> out;
        std::mt19937 random(7);
        const std::size_t cities = 24361;
        for (std::size_t i = 0; i < kNames; ++i) {
            const std::size_t n = random() % cities;
            const std::size_t len = std::min<std::size_t>(8, Case(0).rows[n][0].size());
            for (std::size_t l = 1; l <= len; ++l) out.push_back({n, l});
        }
        return out;
    }();
    return keys;
}

const geocode::CCharMap& Folding() {
    static const geocode::CCharMap map = [] {
        geocode::CCharMap m;
        const auto& f = Case(0).fields;
        m.SetPairs(f.plain.data(), f.marked.data(), static_cast<std::uint32_t>(f.plain.size()));
        return m;
    }();
    return map;
}

std::u16string Fold(const std::u16string& s) {
    std::u16string out = s;
    for (char16_t& c : out) c = Folding().Mapped(geocode::UpperUnit(c));
    return out;
}

struct SResult {
    double p50 = 0, p99 = 0;
    double freshP50 = 0;  // each name's longest prefix on a fresh search
    std::uint64_t freshResults = 0;
    std::uint64_t keystrokes = 0, results = 0, symbols = 0;
    double ftsP50 = 0, ftsP99 = 0;
    std::uint64_t ftsRows = 0;
};

void Percentiles(std::vector<double> us, double& p50, double& p99) {
    std::sort(us.begin(), us.end());
    p50 = us[us.size() / 2];
    p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

SResult QueryOurs() {
    SResult r;
    geocode::LookupIndexModel model;
    CMyUnkPtr<geocode::CIdCrackerI> cracker;
    CreateCounted<geocode::CBlockRowCracker>(cracker,
                                                      std::vector<std::uint32_t>{static_cast<std::uint32_t>(Case(0).rows.size())});
    if (!model.Load(g_index, cracker, [](GUID& g) {
            g = kBenchSet;
            return true;
        }))
        return r;
    std::vector<double> us, fresh;
    std::size_t current = SIZE_MAX;
    CMyUnkPtr<geocode::CMultiFieldLookup> search;
    // The answer to the text as it stands: next characters and the first
    // results; false on a failure.
    auto ask = [&](std::u16string& next, std::size_t& n) {
        if (!search->GetNextSymbols(next)) return false;
        CMyUnkPtr<geocode::CResultMerger> merger;
        if (!search->GetResults(merger) || !merger->Start()) return false;
        CMyUnkPtr<geocode::CResultRecord> record;
        n = 0;
        while (n < kLimit && merger->Next(record)) ++n;
        return true;
    };
    for (const SKey& k : Keystrokes()) {
        const std::u16string& name = Case(0).rows[k.name][0];
        if (k.length == 1 || current != k.name) {
            if (!geocode::CreateSearch(model, search)) return r;
            current = k.name;
        }
        const double a = quillon_bench::ThreadCpuSeconds();
        search->AppendChar(name[k.length - 1]);
        std::u16string next;
        std::size_t n = 0;
        if (!ask(next, n)) return r;
        us.push_back((quillon_bench::ThreadCpuSeconds() - a) * 1e6);
        std::u16string folded = Fold(next);
        std::sort(folded.begin(), folded.end());
        r.symbols += static_cast<std::uint64_t>(std::unique(folded.begin(), folded.end()) - folded.begin());
        r.results += n;
        ++r.keystrokes;
    }
    for (const SKey& k : Keystrokes()) {
        const std::u16string& name = Case(0).rows[k.name][0];
        if (k.length != std::min<std::size_t>(8, name.size())) continue;
        if (!geocode::CreateSearch(model, search)) return r;
        const double a = quillon_bench::ThreadCpuSeconds();
        search->AppendText(name.substr(0, k.length).c_str());
        std::u16string next;
        std::size_t n = 0;
        if (!ask(next, n)) return r;
        fresh.push_back((quillon_bench::ThreadCpuSeconds() - a) * 1e6);
        r.freshResults += n;
    }
    Percentiles(us, r.p50, r.p99);
    double unused = 0;
    Percentiles(fresh, r.freshP50, unused);
    return r;
}

SResult QuerySqlite() {
    SResult r;
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) return r;
    sqlite3_exec(db, "CREATE TABLE t(k TEXT); CREATE VIRTUAL TABLE f USING fts5(name, tokenize='unicode61 remove_diacritics 2');",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    std::vector<std::u16string> keys;
    for (const auto& row : Case(0).rows) keys.push_back(Fold(geocode::TrimSpace(row[0])));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?)", -1, &ins, nullptr);
    for (const auto& k : keys) {
        if (k.empty()) continue;
        sqlite3_bind_text16(ins, 1, k.data(), static_cast<int>(k.size() * 2), SQLITE_STATIC);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_prepare_v2(db, "INSERT INTO f VALUES(?)", -1, &ins, nullptr);
    for (const auto& row : Case(0).rows) {
        sqlite3_bind_text16(ins, 1, row[0].data(), static_cast<int>(row[0].size() * 2), SQLITE_STATIC);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT; CREATE INDEX tk ON t(k);", nullptr, nullptr, nullptr);
    sqlite3_stmt *next = nullptr, *first = nullptr, *fts = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(DISTINCT nullif(substr(k, ?3 + 1, 1), '')) FROM t WHERE k >= ?1 AND k < ?2", -1,
                       &next, nullptr);
    sqlite3_prepare_v2(db, "SELECT k FROM t WHERE k >= ?1 AND k < ?2 ORDER BY k LIMIT 10", -1, &first, nullptr);
    sqlite3_prepare_v2(db, "SELECT rowid FROM f WHERE f MATCH ?1 LIMIT 10", -1, &fts, nullptr);
    std::vector<double> us, ftsUs, fresh;
    // The range query of a typed text: its distinct next characters and
    // its first keys; the time it took.
    auto ask = [&](const std::u16string& typed, std::uint64_t& symbols, std::uint64_t& rows) {
        const std::u16string lo = Fold(typed);
        std::u16string hi = lo;
        hi.back() = static_cast<char16_t>(hi.back() + 1);
        const double a = quillon_bench::ThreadCpuSeconds();
        for (sqlite3_stmt* s : {next, first}) {
            sqlite3_bind_text16(s, 1, lo.data(), static_cast<int>(lo.size() * 2), SQLITE_STATIC);
            sqlite3_bind_text16(s, 2, hi.data(), static_cast<int>(hi.size() * 2), SQLITE_STATIC);
        }
        sqlite3_bind_int(next, 3, static_cast<int>(lo.size()));
        symbols = rows = 0;
        if (sqlite3_step(next) == SQLITE_ROW) symbols = static_cast<std::uint64_t>(sqlite3_column_int64(next, 0));
        while (sqlite3_step(first) == SQLITE_ROW) {
            sqlite3_column_text16(first, 0);
            ++rows;
        }
        const double us = (quillon_bench::ThreadCpuSeconds() - a) * 1e6;
        sqlite3_reset(next);
        sqlite3_reset(first);
        return us;
    };
    for (const SKey& k : Keystrokes()) {
        const std::u16string typed = Case(0).rows[k.name][0].substr(0, k.length);
        std::uint64_t symbols = 0, rows = 0;
        us.push_back(ask(typed, symbols, rows));
        r.symbols += symbols;
        r.results += rows;
        ++r.keystrokes;
        // FTS5: the typed text as a quoted prefix.
        std::u16string query = u"\"";
        for (char16_t c : typed) {
            if (c == u'"') query += u'"';
            query += c;
        }
        query += u"\"*";
        const double b = quillon_bench::ThreadCpuSeconds();
        sqlite3_bind_text16(fts, 1, query.data(), static_cast<int>(query.size() * 2), SQLITE_STATIC);
        while (sqlite3_step(fts) == SQLITE_ROW) ++r.ftsRows;
        ftsUs.push_back((quillon_bench::ThreadCpuSeconds() - b) * 1e6);
        sqlite3_reset(fts);
    }
    for (const SKey& k : Keystrokes()) {
        const std::u16string& name = Case(0).rows[k.name][0];
        if (k.length != std::min<std::size_t>(8, name.size())) continue;
        std::uint64_t symbols = 0, rows = 0;
        fresh.push_back(ask(name.substr(0, k.length), symbols, rows));
        r.freshResults += rows;
    }
    sqlite3_finalize(next);
    sqlite3_finalize(first);
    sqlite3_finalize(fts);
    sqlite3_close(db);
    Percentiles(us, r.p50, r.p99);
    double unused = 0;
    Percentiles(fresh, r.freshP50, unused);
    Percentiles(ftsUs, r.ftsP50, r.ftsP99);
    return r;
}

}  // namespace

int main() {
    const char* tmp = std::getenv("TMPDIR");
    g_folder = tmp && *tmp ? tmp : "/tmp";
    g_index = Path("query.idx");
    {
        CRows rows(Case(0));
        geocode::WriteFileReplacing(g_index, geocode::LookupIndexWriter().Write(rows, Case(0).fields));
    }
    std::printf("lookup_query_bench: %zu names, %zu keystrokes, %d rounds\n", Case(0).rows.size(), Keystrokes().size(), kRounds);
    std::vector<double> p50[2], p99[2], fresh50[2], peak[2], fts50, fts99;
    quillon_bench::Measured<SResult> last[2];
    bool ok = true;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < 2; ++i) {
            const int side = (round + i) % 2;
            const auto m = quillon_bench::InChild(side == 0 ? &QueryOurs : &QuerySqlite);
            ok = ok && m.ran && m.result.keystrokes == Keystrokes().size();
            p50[side].push_back(m.result.p50);
            p99[side].push_back(m.result.p99);
            fresh50[side].push_back(m.result.freshP50);
            peak[side].push_back(m.peakMiB);
            if (side == 1) {
                fts50.push_back(m.result.ftsP50);
                fts99.push_back(m.result.ftsP99);
            }
            last[side] = m;
        }
    }
    std::remove(g_index.c_str());
    const SResult& o = last[0].result;
    const SResult& s = last[1].result;
    std::printf("answered: ours %llu keystrokes, %llu results, %llu next characters; indexed %llu, %llu, %llu; FTS5 %llu rows\n",
                static_cast<unsigned long long>(o.keystrokes), static_cast<unsigned long long>(o.results),
                static_cast<unsigned long long>(o.symbols), static_cast<unsigned long long>(s.keystrokes),
                static_cast<unsigned long long>(s.results), static_cast<unsigned long long>(s.symbols),
                static_cast<unsigned long long>(s.ftsRows));
    if (!ok || o.results != s.results || o.symbols != s.symbols || o.freshResults != s.freshResults) {
        std::printf("FAILED: the sides did not do the same work\n");
        return 1;
    }
    const double o50 = Median(p50[0]), o99 = Median(p99[0]), s50 = Median(p50[1]), s99 = Median(p99[1]);
    std::printf("keystroke p50: ours %.1f us, indexed %.1f us, FTS5 %.1f us; ratio ours/indexed %.3f (target <= 1.0)\n", o50,
                s50, Median(fts50), o50 / s50);
    std::printf("keystroke p99: ours %.1f us, indexed %.1f us, FTS5 %.1f us; ratio ours/indexed %.3f (target <= 0.5)\n", o99,
                s99, Median(fts99), o99 / s99);
    const double f0 = Median(fresh50[0]), f1 = Median(fresh50[1]);
    std::printf("fresh prefix p50: ours %.1f us, indexed %.1f us; ratio ours/indexed %.3f\n", f0, f1, f0 / f1);
    std::printf("peak: ours %.1f MiB, SQLite %.1f MiB\n", Median(peak[0]), Median(peak[1]));
    return 0;
}
