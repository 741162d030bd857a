// Key and range look-ups per second through the network index reader and
// the attribute-index query source over it, beside the index builder's own
// reader (by key) and SQLite (one table, an index on the key) on the same
// keys in the same run. Indexes: the Ontario roads' id (numbers) and the
// Berlin-Adlershof streets' name (character codes of four letters), made by
// the index builder. The query
// list holds every stored key, absent keys, and repeats, shuffled; ranges
// run between stored keys. Each side runs in a child process of its own
// (its peak memory); every side must find the same number of records.
//
//   network_index_bench [repeats]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/support/InChild.h"
#include "engine/Bixx/build/IxxBuilder.h"
#include "engine/Bixx/encoders/Encoders.h"
#include "engine/Bixx/encoders/KeyEncoder.h"
#include "engine/Bixx/ixx/IxxFileReader.h"
#include "engine/Bixx/ixx/IxxFormat.h"
#include "engine/network/weights/index/NetworkIndexReader.h"
#include "engine/network/weights/index/QuerySources.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "platform/win32/paths.h"

namespace {

using namespace kvo2x0ixx;
namespace fs = std::filesystem;

// The whole job for one data set: Prepare fills it once, and each Run function then reads the same
// lists, so rates and counts can be compared from side to side.
struct Work {
    std::string index;                               // .ixx path
    std::vector<std::uint64_t> keys;                 // look-up list
    // Both ends are stored keys and both are included in the range.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    std::map<std::uint64_t, std::vector<std::uint32_t>> scan;  // key -> records
    // RunLanded splits each key by this value, so it must equal the divisor text that Prepare
    // gives the index builder.
    std::uint32_t divisor = 256;
    // A key counts its records again each time it stands in the list: 3 records looked up 20 times
    // add 60. A range counts each record once, however many of its keys lead to it.
    std::uint64_t expectKeys = 0, expectRanges = 0;
};

// Must be assigned before a Run function is started, since those take no arguments and find their
// input here.
Work g_work;

// Stands in for the table's field list when an index is opened: any field GUID is answered with
// index 0, so the index's field resolves without the table being opened.
class CAnyField final : public INetworkTableFields {
public:
    bool FindFieldByGuid(const GUID&, int* index) const override {
        *index = 0;
        return true;
    }
    int GetFieldCount() const override { return 1; }
    CWideString GetFieldName(int) const override { return CWideString(u"F"); }
};

// Lets the build run without a console or a cancel button: it never asks to stop, and progress is
// dropped.
class CNoStatus final : public IStatusInfo {
public:
    bool IsCancelled() override { return false; }
    void Report(int, const std::u16string&) override {}
    void SetRange(int, int) override {}
    void SetProgress(const std::u16string&, int) override {}
};

// Writes the table, builds the index on it, then encodes every row itself to learn which records
// each key must give. The expected counts thus come from the table and the encoder, not from the
// index readers being timed.
Work Prepare(const std::string& shp, const std::string& folder, const char* field, const GUID& encoderId,
             const char* params, int repeats) {
    Work w;
    const shptable::Source src = shptable::Load(shp, 0x900);
    shptable::Write(src, folder + "/t", 0x900, 1000);
    w.index = folder + "/t.ixx";
    // The field name and the parameters go into the XML as they are, so they must hold no
    // characters that XML reserves.
    std::string text = std::string("<encoder><fields><field name=\"") + field + "\"/></fields>";
    if (params) text += std::string("<params>") + params + "</params>";
    text += "</encoder>";
    CNoStatus status;
    CIxxBuilder* b = static_cast<CIxxBuilder*>(CreateIxxBuilder());
    // The text is widened byte by byte, which is right for ASCII only. Key flags, encoder and
    // parameters must match those of the encoder set up below, or the scan would hold other keys
    // than the index.
    b->Build(win32::FromHostPath(folder + "/t.kvo").c_str(), win32::FromHostPath(w.index).c_str(), GUID{},
             kWidth32 | kIdTypeFlag, kDefaultBuildOptions, encoderId,
             decore::str_t(std::u16string(text.begin(), text.end()).c_str()), DivCracker::kClassId,
             decore::str_t(u"256"), &status);
    b->Release();
    const shptable::ReadTableData table = shptable::ReadTable(folder + "/t.kvo");
    // Points into the table read back, so that table must stay alive and unchanged until the rows
    // are encoded.
    const shptable::ReadField* f = nullptr;
    for (const auto& x : table.fields)
        if (x.name == field) f = &x;
    // Every step below reads through this pointer, so a field name missing from the table ends the
    // run here.
    if (!f) std::abort();
    IEncoder* encoder = CreateKeyEncoder(encoderId, 0);
    FieldDescription d;
    d.name = field;
    d.kind = f->type;
    const std::string p = params ? std::string("<params>") + params + "</params>" : "";
    // Unlike the builder, which takes the whole encoder element, the encoder gets just the params
    // element, or an empty text when there are none.
    encoder->Setup(kWidth32 | kIdTypeFlag, decore::str_t(std::u16string(p.begin(), p.end()).c_str()), {d});
    for (int r = 0; r < table.rows; ++r) {
        // A null has no key here, so its record is expected in no answer.
        if (f->nulls[r]) continue;
        const decore::gis_variant_t v =
            f->type == kvodb_utils::kFieldText ? decore::gis_variant_t::FromString(decore::str_t(f->texts[r].c_str()))
                                               : decore::gis_variant_t::FromInt32(static_cast<std::int32_t>(f->integers[r]));
        std::uint64_t key = 0;
        decore::str_t error;
        // A row whose value yields anything but a key is left out of the expected records too. The
        // row number, counted from 0, serves as the record id.
        if (encoder->Encode(&v, 1, &key, &error) == kKey) w.scan[key].push_back(static_cast<std::uint32_t>(r));
    }
    encoder->Release();
    std::vector<std::uint64_t> stored;
    // The map runs in ascending key order, so the stored list comes out sorted and free of
    // repeats; the binary search for the ranges depends on that.
    for (auto& [k, ids] : w.scan) {
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        stored.push_back(k);
    }
    // The fixed seed gives the same keys and ranges on each run over the same data, so figures
    // from separate runs can be compared.
    std::mt19937_64 rng(45);
    for (int rep = 0; rep < repeats; ++rep) {
        for (std::uint64_t k : stored) w.keys.push_back(k);
        // With 10 and 11 both stored, 10 + 1 is a hit after all, which is why the expected count
        // is looked up afterwards and not assumed. The remainder needs at least one stored key.
        for (int i = 0; i < 64; ++i) w.keys.push_back(stored[rng() % stored.size()] + 1);  // mostly absent
    }
    // The two ends of the 32-bit range are tried as well; they add to the expected count only if
    // the scan holds them.
    w.keys.push_back(0);
    w.keys.push_back(0xFFFFFFFFull);
    std::shuffle(w.keys.begin(), w.keys.end(), rng);
    for (int i = 0; i < 200 * repeats; ++i) {
        std::uint64_t a = stored[rng() % stored.size()], b2 = stored[rng() % stored.size()];
        // After the swap the start is the smaller of the two draws; the second draw has no other
        // effect, as the end is chosen anew below.
        if (a > b2) std::swap(a, b2);
        // Ranges of at most 50 stored keys.
        auto it = std::lower_bound(stored.begin(), stored.end(), a);
        const std::size_t from = static_cast<std::size_t>(it - stored.begin());
        // An offset of 0 gives a range of one key, 49 one of fifty. Near the end it is cut short:
        // with 1000 keys, start 980 and offset 49, the end is min(999, 1029) = 999, so 20 keys.
        b2 = stored[std::min(stored.size() - 1, from + rng() % 50)];
        w.ranges.push_back({a, b2});
    }
    for (std::uint64_t k : w.keys) {
        auto it = w.scan.find(k);
        if (it != w.scan.end()) w.expectKeys += it->second.size();
    }
    for (auto [a, b2] : w.ranges) {
        // The set merges records reached through several keys of the range, as each side must do
        // for its count to agree.
        std::set<std::uint32_t> ids;
        for (auto it = w.scan.lower_bound(a); it != w.scan.end() && it->first <= b2; ++it)
            ids.insert(it->second.begin(), it->second.end());
        w.expectRanges += ids.size();
    }
    return w;
}

// Counts stay 0 when a side cannot open its index, which shows as a mismatch wherever records are
// expected.
struct Result {
    double keysPerSecond = 0, rangesPerSecond = 0;
    std::uint64_t foundKeys = 0, foundRanges = 0;
};

double Seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// The identity of the table the index was built on.
void SetIndexTable(CTableIdentity& source) {
    // Opens the index with the builder's reader merely to learn its table GUID, and copies the 16
    // bytes before the reader is closed. Both network sides pass this identity to Open.
    CIxxFileReader landed;
    landed.Open(win32::FromHostPath(g_work.index).c_str());
    BYTE first[16];
    std::memcpy(first, &landed.TableGuid(), 16);
    source.SetFirst(first);
    landed.Close();
}

Result RunNetwork() {
    Result r;
    CTableIdentity source;
    CAnyField fields;
    SetIndexTable(source);
    CMyUnkPtr<CNetworkIndexReader> reader;
    CreateCounted<CNetworkIndexReader>(reader);
    const std::uint32_t arg[2] = {4, 0};
    // A key-table cache as large as the index's high keys (the builder's
    // reader keeps what it has read as well).
    if (!reader->Open(win32::FromHostPath(g_work.index).c_str(), 0, 0, source, fields, 4096, arg, nullptr)) return r;
    // The clock starts after opening, so the rate covers look-ups and the reading of their ids,
    // not the set-up.
    auto t0 = std::chrono::steady_clock::now();
    for (std::uint64_t k : g_work.keys) {
        CMyUnkPtr<CKeyIdList> list;
        // An absent key adds no records, but its look-up still counts in the rate, which divides
        // the full list length by the time.
        if (!reader->Lookup(k, list, nullptr)) continue;
        list->Reset();
        std::uint32_t id = 0;
        while (list->Next(&id)) ++r.foundKeys;
    }
    r.keysPerSecond = g_work.keys.size() / Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    for (auto [a, b] : g_work.ranges) {
        CMyUnkPtr<CIdListIterator> ids;
        // The size of the finished list is taken as it is, so it agrees with the expected count
        // only if the reader has merged repeated ids.
        if (reader->LookupRange(a, b, ids, nullptr)) r.foundRanges += ids->Ids().size();
    }
    r.rangesPerSecond = g_work.ranges.size() / Seconds(t0);
    return r;
}

// The same look-ups through the attribute-index query source.
Result RunSource() {
    Result r;
    CTableIdentity source;
    CAnyField fields;
    SetIndexTable(source);
    CMyUnkPtr<CAttributeIndexSource> index;
    CreateCounted<CAttributeIndexSource>(index);
    // The expected counts cover the whole table, so an empty selection pointer is passed instead
    // of a set of records.
    if (!index->Open(win32::FromHostPath(g_work.index).c_str(), 0, 0, source, fields, 4096,
                     CMyUnkPtr<CBitSetSelection>()))
        return r;
    auto t0 = std::chrono::steady_clock::now();
    for (std::uint64_t k : g_work.keys) {
        CMyUnkPtr<IRecordIterator> ids;
        if (!index->QueryEqual(k, ids, nullptr)) continue;
        std::uint32_t id = 0;
        for (ids->Reset(); ids->Next(&id);) ++r.foundKeys;
    }
    r.keysPerSecond = g_work.keys.size() / Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    for (auto [a, b] : g_work.ranges) {
        CMyUnkPtr<IRecordIterator> ids;
        if (!index->QueryRange(a, b, ids, nullptr)) continue;
        std::uint32_t id = 0;
        // Each id is stepped through here, while RunNetwork just takes the list's size, so the two
        // range rates include different work.
        for (ids->Reset(); ids->Next(&id);) ++r.foundRanges;
    }
    r.rangesPerSecond = g_work.ranges.size() / Seconds(t0);
    return r;
}

Result RunLanded() {
    Result r;
    CIxxFileReader reader;
    reader.Open(win32::FromHostPath(g_work.index).c_str());
    const std::uint64_t d = g_work.divisor;
    auto t0 = std::chrono::steady_clock::now();
    for (std::uint64_t k : g_work.keys) {
        // This reader takes the key in two parts: 1000 becomes 3 and 232, as 3 * 256 + 232 = 1000.
        // First and Next are used only after a positive result, since they walk the key just
        // found.
        if (reader.SearchKey(k / d, k % d) <= 0) continue;
        std::uint32_t id = 0;
        for (bool more = reader.First(&id); more; more = reader.Next(&id)) ++r.foundKeys;
    }
    r.keysPerSecond = g_work.keys.size() / Seconds(t0);
    // Ranges: every stored key of the range (the keys known from the scan,
    // as a caller of this reader must know them), ids merged.
    std::vector<std::uint64_t> stored;
    // Built before the clock restarts, so collecting the keys is not charged to the range rate.
    for (auto& [k, ids] : g_work.scan) stored.push_back(k);
    t0 = std::chrono::steady_clock::now();
    for (auto [a, b] : g_work.ranges) {
        std::vector<std::uint32_t> ids;
        for (auto it = std::lower_bound(stored.begin(), stored.end(), a); it != stored.end() && *it <= b; ++it) {
            if (reader.SearchKey(*it / d, *it % d) <= 0) continue;
            std::uint32_t id = 0;
            for (bool more = reader.First(&id); more; more = reader.Next(&id)) ids.push_back(id);
        }
        // The merge is part of the timed work. Sorting first matters because unique drops only
        // neighbours that are equal: 3, 7, 7, 9 counts as 3 records.
        std::sort(ids.begin(), ids.end());
        r.foundRanges += static_cast<std::uint64_t>(std::unique(ids.begin(), ids.end()) - ids.begin());
    }
    r.rangesPerSecond = g_work.ranges.size() / Seconds(t0);
    return r;
}

Result RunSqlite() {
    Result r;
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE t(k INTEGER, id INTEGER)", nullptr, nullptr, nullptr);
    // One transaction around all the inserts spares a commit for every row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &ins, nullptr);
    for (auto& [k, ids] : g_work.scan)
        for (std::uint32_t id : ids) {
            // SQLite integers are signed, so keys must stay below 2^63 to keep their order in the
            // range query.
            sqlite3_bind_int64(ins, 1, static_cast<sqlite3_int64>(k));
            sqlite3_bind_int64(ins, 2, id);
            sqlite3_step(ins);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(ins);
        }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Made after the rows are in, which is cheaper than updating it at every insert, and before
    // the clock starts.
    sqlite3_exec(db, "CREATE INDEX tk ON t(k)", nullptr, nullptr, nullptr);
    sqlite3_stmt* eq = nullptr;
    sqlite3_stmt* range = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM t WHERE k = ?", -1, &eq, nullptr);
    // BETWEEN includes both ends and DISTINCT counts a record once per range, the same rules as
    // for the expected count.
    sqlite3_prepare_v2(db, "SELECT DISTINCT id FROM t WHERE k BETWEEN ? AND ?", -1, &range, nullptr);
    auto t0 = std::chrono::steady_clock::now();
    for (std::uint64_t k : g_work.keys) {
        sqlite3_bind_int64(eq, 1, static_cast<sqlite3_int64>(k));
        while (sqlite3_step(eq) == SQLITE_ROW) ++r.foundKeys;
        sqlite3_reset(eq);
    }
    r.keysPerSecond = g_work.keys.size() / Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    for (auto [a, b] : g_work.ranges) {
        sqlite3_bind_int64(range, 1, static_cast<sqlite3_int64>(a));
        sqlite3_bind_int64(range, 2, static_cast<sqlite3_int64>(b));
        while (sqlite3_step(range) == SQLITE_ROW) ++r.foundRanges;
        sqlite3_reset(range);
    }
    r.rangesPerSecond = g_work.ranges.size() / Seconds(t0);
    // Statements must be finalized first: sqlite3_close refuses to close a connection that still
    // has some open.
    sqlite3_finalize(eq);
    sqlite3_finalize(range);
    sqlite3_close(db);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const fs::path folder = fs::temp_directory_path() / ("network_index_bench_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    struct Set {
        const char* name;
        std::string shp;
        const char* field;
        GUID encoder;
        // Null means that no params element is written for the encoder.
        const char* params;
    };
    const Set sets[] = {
        {"ontario_roads id", QUILLON_TEST_DATA_DIR "/streets/ontario_roads/roads", "id", UintEncoder::kClassId, nullptr},
        {"berlin_adlershof name", QUILLON_TEST_DATA_DIR "/streets/berlin_adlershof/streets", "name",
         CharCodeEncoder::kClassId, "4"},
    };
    int status = 0;
    for (const Set& s : sets) {
        // The folder is named after the field alone, so two sets on the same field name would
        // write over each other's table and index.
        const fs::path sub = folder / (std::string(s.field));
        fs::create_directories(sub);
        // Replaces the previous set's work, and must come before the four children, which run one
        // after another on it.
        g_work = Prepare(s.shp, sub.string(), s.field, s.encoder, s.params, repeats);
        const auto net = quillon_bench::InChild(&RunNetwork);
        const auto src = quillon_bench::InChild(&RunSource);
        const auto landed = quillon_bench::InChild(&RunLanded);
        const auto sql = quillon_bench::InChild(&RunSqlite);
        // Only the numbers of records are compared, not the ids. A mismatch is marked in the
        // output and sets the exit status, but the rates are still printed and the next set still
        // runs.
        const bool whole = net.ran && src.ran && landed.ran && sql.ran && net.result.foundKeys == g_work.expectKeys &&
                           src.result.foundKeys == g_work.expectKeys && src.result.foundRanges == g_work.expectRanges &&
                           landed.result.foundKeys == g_work.expectKeys && sql.result.foundKeys == g_work.expectKeys &&
                           net.result.foundRanges == g_work.expectRanges &&
                           landed.result.foundRanges == g_work.expectRanges &&
                           sql.result.foundRanges == g_work.expectRanges;
        std::printf("%s: %zu keys (%llu records), %zu ranges (%llu records)%s\n", s.name, g_work.keys.size(),
                    static_cast<unsigned long long>(g_work.expectKeys), g_work.ranges.size(),
                    static_cast<unsigned long long>(g_work.expectRanges), whole ? "" : "  MISMATCH");
        // The ratios divide the network reader's rate by the other side's, so a value above 1
        // means the network reader is faster.
        std::printf("  keys/s:   network %.0f  builder's reader %.0f  SQLite %.0f  ratio %.2f (vs SQLite %.2f)\n",
                    net.result.keysPerSecond, landed.result.keysPerSecond, sql.result.keysPerSecond,
                    net.result.keysPerSecond / landed.result.keysPerSecond,
                    net.result.keysPerSecond / sql.result.keysPerSecond);
        std::printf("  ranges/s: network %.0f  builder's reader %.0f  SQLite %.0f  ratio %.2f (vs SQLite %.2f)\n",
                    net.result.rangesPerSecond, landed.result.rangesPerSecond, sql.result.rangesPerSecond,
                    net.result.rangesPerSecond / landed.result.rangesPerSecond,
                    net.result.rangesPerSecond / sql.result.rangesPerSecond);
        // Both ratios here are against the builder's reader, not SQLite.
        std::printf("  query source: keys/s %.0f (ratio %.2f)  ranges/s %.0f (ratio %.2f)\n", src.result.keysPerSecond,
                    src.result.keysPerSecond / landed.result.keysPerSecond, src.result.rangesPerSecond,
                    src.result.rangesPerSecond / landed.result.rangesPerSecond);
        std::printf("  peak MiB: network %.1f  query source %.1f  builder's reader %.1f  SQLite %.1f\n", net.peakMiB,
                    src.peakMiB, landed.peakMiB, sql.peakMiB);
        if (!whole) status = 1;
    }
    fs::remove_all(folder);
    return status;
}
