// The whole lookup-index build beside SQLite FTS5 (unicode61,
// remove_diacritics 2) over the same names, each side in a child process
// of its own, medians of 5 rounds: time, file size, peak memory.
//
//   names:  the 272,499 GeoNames names, one feature field, the Latin
//           diacritic pairs; FTS5 over the names.
//   cities: the 24,361 cities with two filter fields (country code,
//           state) and the name; FTS5 over name, country code and state.
//
// Each child reads the rows itself from the source files as its side asks
// for them (the parent holds none), so a peak is that side's work over
// its input; a third child that only reads the rows gives the floor both
// peaks share. A peak is taken when the side's work is done, before the
// check of what it wrote.
//
// Both sides must have taken every row: our index lists every name's rows
// (checked through the model on the first round), FTS5 counts its rows.
#pragma once

#include <sqlite3.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/InChild.h"
#include "engine/geocode/model/LookupIndexModel.h"
#include "engine/geocode/storages/StorageCodings.h"
#include "engine/geocode/writer/KeyTexts.h"
#include "engine/geocode/writer/BuildDriver.h"
#include "engine/geocode/writer/FieldDescriptions.h"
#include "tests/engine/geocode/keytree/GeoNamesKeys.h"

namespace lookup_build_fts {

using Clock = std::chrono::steady_clock;

struct SCase {
    std::vector<std::u16string> columns;
    std::vector<std::vector<std::u16string>> rows;
    geocode::LookupFieldsInfo fields;
};

inline const GUID kBenchSet = {0xB0E7C4, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};

inline void AddLatin(geocode::LookupFieldsInfo& f) {
    for (const auto& [plain, marked] : geocode::LatinDiacriticPairs()) {
        f.plain.push_back(plain);
        f.marked.push_back(marked);
    }
}

// Calls row(texts) for every row of case which, read from the files.
inline bool ReadSourceRows(int which, const std::function<void(const std::vector<std::u16string>&)>& row) {
    DBFHandle dbf = DBFOpen(QUILLON_TEST_DATA_DIR "/geonames/cities.dbf", "rb");
    if (!dbf) return false;
    const int cc = DBFGetFieldIndex(dbf, "CC"), st = DBFGetFieldIndex(dbf, "STATE"), nm = DBFGetFieldIndex(dbf, "NAME");
    std::vector<std::u16string> t(which == 0 ? 1 : 3);
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
        if (which == 0) {
            t[0] = geocode::testing::FromUtf8(DBFReadStringAttribute(dbf, r, nm));
        } else {
            t[0] = geocode::testing::FromUtf8(DBFReadStringAttribute(dbf, r, cc));
            t[1] = geocode::testing::FromUtf8(DBFReadStringAttribute(dbf, r, st));
            t[2] = geocode::testing::FromUtf8(DBFReadStringAttribute(dbf, r, nm));
        }
        row(t);
    }
    DBFClose(dbf);
    if (which == 0) {
        std::ifstream in(QUILLON_TEST_DATA_DIR "/geonames/names.txt");
        for (std::string line; std::getline(in, line);) {
            t[0] = geocode::testing::FromUtf8(line);
            row(t);
        }
    }
    return true;
}

// The columns and fields of case which.
inline void Describe(int which, SCase& c) {
    if (which == 0) {
        c.columns = {u"NAME"};
        c.fields.features = {geocode::LookupFieldInfo{u"Name", 1, {0}, {}, {}}};
    } else {
        c.columns = {u"CC", u"STATE", u"NAME"};
        c.fields.filters = {geocode::LookupFieldInfo{u"Country", 1, {0}, {}, {}},
                            geocode::LookupFieldInfo{u"State", 0, {1}, {}, {}}};
        c.fields.features = {geocode::LookupFieldInfo{u"Name", 1, {2}, {}, {}}};
    }
    c.fields.keyField = u"Name";
    AddLatin(c.fields);
}

// Case which with its rows held in memory.
inline SCase& Case(int which) {
    static SCase cases[2];
    SCase& c = cases[which];
    if (!c.rows.empty()) return c;
    Describe(which, c);
    ReadSourceRows(which, [&](const std::vector<std::u16string>& t) { c.rows.push_back(t); });
    return c;
}

// The rows of a case held in memory (rows != null), or read from the files
// whenever the writer asks for them.
class CRows final : public geocode::CLookupRowsI {
public:
    explicit CRows(const SCase& c, int which = -1) : m_c(c), m_which(which) {}
    GUID DataSet() const override { return kBenchSet; }
    std::u16string ColumnName(int c) const override { return m_c.columns[static_cast<std::size_t>(c)]; }
    void ForEachRow(const std::vector<int>& columns,
                    const std::function<void(std::uint32_t, const std::vector<std::u16string>&)>& row) override {
        std::vector<std::u16string> t(columns.size());
        std::uint32_t id = 0;
        auto take = [&](const std::vector<std::u16string>& texts) {
            for (std::size_t i = 0; i < columns.size(); ++i) t[i] = texts[static_cast<std::size_t>(columns[i])];
            row(id++, t);
        };
        if (m_which < 0) {
            for (const auto& texts : m_c.rows) take(texts);
        } else if (!ReadSourceRows(m_which, take)) {
            throw std::runtime_error("cities.dbf could not be opened");
        }
    }

private:
    const SCase& m_c;
    int m_which;
};

struct SSide {
    double seconds = 0;
    double bytes = 0;
    double peakMiB = 0;      // when the work was done
    std::uint64_t rows = 0;  // rows the result holds (0: failed)
};

inline std::string g_folder;
inline int g_case = 0;

inline std::string Path(const char* what) {
    return g_folder + "/lookup_build_fts." + std::to_string(::getpid()) + "." + what;
}

inline double FileBytes(const std::string& p) {
    struct stat s {};
    return ::stat(p.c_str(), &s) == 0 ? static_cast<double>(s.st_size) : 0;
}

// The process's peak resident memory so far.
inline double PeakMiB() {
    std::ifstream f("/proc/self/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

inline SCase Described(int which) {
    SCase c;
    Describe(which, c);
    return c;
}

inline SSide Ours() {
    const SCase c = Described(g_case);
    const std::string out = Path("idx");
    SSide s;
    const auto a = Clock::now();
    CRows rows(c, g_case);
    geocode::WriteFileReplacing(out, geocode::LookupIndexWriter().Write(rows, c.fields));
    s.seconds = std::chrono::duration<double>(Clock::now() - a).count();
    s.peakMiB = PeakMiB();
    s.bytes = FileBytes(out);
    // Every row is listed under a key of its name: count the postings.
    geocode::LookupIndexModel model;
    if (model.Load(out, {}, [](GUID& g) {
            g = kBenchSet;
            return true;
        })) {
        const geocode::LookupIndexHeader& h = *model.Header();
        geocode::FieldList all;
        for (std::uint32_t j = 0; j < model.FilterFieldCount(); ++j) all.push_back(j);
        const auto it = h.entries.Find(all);
        geocode::COidPostings postings(*model.Reader(), it->second.postingPosition, geocode::FileStorageCodecs());
        std::vector<bool> seen;
        for (std::uint32_t g = 0; g < postings.RowCount(); ++g)
            for (std::uint32_t id : postings.Row(g)) {
                if (id >= seen.size()) seen.resize(id + 1);
                seen[id] = true;
            }
        std::uint32_t r = 0;
        ReadSourceRows(g_case, [&](const std::vector<std::u16string>& t) {
            if ((r < seen.size() && seen[r]) || geocode::TrimSpace(t.back()).empty() ||
                (g_case == 1 && geocode::TrimSpace(t[0]).empty()))
                ++s.rows;
            ++r;
        });
    }
    std::remove(out.c_str());
    return s;
}

inline SSide Fts() {
    const SCase c = Described(g_case);
    const std::string out = Path("db");
    std::remove(out.c_str());
    SSide s;
    const auto a = Clock::now();
    sqlite3* db = nullptr;
    if (sqlite3_open(out.c_str(), &db) != SQLITE_OK) return s;
    std::string create = "CREATE VIRTUAL TABLE t USING fts5(";
    for (std::size_t i = 0; i < c.columns.size(); ++i) create += (i ? ", c" : "c") + std::to_string(i);
    create += ", tokenize = 'unicode61 remove_diacritics 2')";
    sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
    std::string insert = "INSERT INTO t VALUES(";
    for (std::size_t i = 0; i < c.columns.size(); ++i) insert += i ? ", ?" : "?";
    insert += ")";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    ReadSourceRows(g_case, [&](const std::vector<std::u16string>& row) {
        for (std::size_t i = 0; i < row.size(); ++i)
            sqlite3_bind_text16(st, static_cast<int>(i + 1), row[i].data(), static_cast<int>(row[i].size() * 2),
                                SQLITE_STATIC);
        if (sqlite3_step(st) == SQLITE_DONE) ++s.rows;
        sqlite3_reset(st);
    });
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
    sqlite3_close(db);
    s.seconds = std::chrono::duration<double>(Clock::now() - a).count();
    s.peakMiB = PeakMiB();
    s.bytes = FileBytes(out);
    std::remove(out.c_str());
    return s;
}

// Reads the rows and does nothing with them: the floor of both peaks.
inline SSide ReadOnly() {
    SSide s;
    ReadSourceRows(g_case, [&](const std::vector<std::u16string>&) { ++s.rows; });
    s.peakMiB = PeakMiB();
    return s;
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Prints both cases; false when a side did not take every row.
inline bool Run(const std::string& folder, int rounds = 5) {
    g_folder = folder;
    const char* names[] = {"272,499 GeoNames names, one feature field", "24,361 cities, two filter fields"};
    for (g_case = 0; g_case < 2; ++g_case) {
        const auto counted = quillon_bench::InChild(&ReadOnly);
        const std::uint64_t n = counted.result.rows;
        std::vector<double> t[2], b[2], p[2], floor;
        for (int round = 0; round < rounds; ++round) {
            const auto ours = quillon_bench::InChild(&Ours);
            const auto fts = quillon_bench::InChild(&Fts);
            const auto reading = quillon_bench::InChild(&ReadOnly);
            if (!counted.ran || n == 0 || !ours.ran || !fts.ran || ours.result.rows != n || fts.result.rows != n) {
                std::fprintf(stderr, "lookup_build_bench: a side did not index all %llu rows (ours %llu, FTS5 %llu)\n",
                             static_cast<unsigned long long>(n), static_cast<unsigned long long>(ours.result.rows),
                             static_cast<unsigned long long>(fts.result.rows));
                return false;
            }
            for (int side = 0; side < 2; ++side) {
                const auto& m = side == 0 ? ours : fts;
                t[side].push_back(m.result.seconds);
                b[side].push_back(m.result.bytes);
                p[side].push_back(m.result.peakMiB);
            }
            floor.push_back(reading.result.peakMiB);
        }
        std::printf("whole build, %s, %d rounds (medians), ours beside FTS5, each reading the source files\n",
                    names[g_case], rounds);
        std::printf("  time %.3f s beside %.3f s: ratio %.3f (target <= 2.0)\n", Median(t[0]), Median(t[1]),
                    Median(t[0]) / Median(t[1]));
        std::printf("  file %.0f B beside %.0f B: ratio %.3f (target <= 0.5)\n", Median(b[0]), Median(b[1]),
                    Median(b[0]) / Median(b[1]));
        std::printf("  peak %.1f MiB beside %.1f MiB: ratio %.3f (target <= 1.0)\n", Median(p[0]), Median(p[1]),
                    Median(p[0]) / Median(p[1]));
        std::printf("  reading the rows alone peaks at %.1f MiB: the work adds %.1f MiB beside %.1f MiB\n",
                    Median(floor), Median(p[0]) - Median(floor), Median(p[1]) - Median(floor));
    }
    return true;
}

}  // namespace lookup_build_fts
