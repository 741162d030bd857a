// Scrolling 10^5 survey objects of a class backed by an SQLite table in
// pages of 50: the explorer item's chunked IN queries against one
// "SELECT ... WHERE OBJECTID = ?" per object. Prints both query counts and
// times and their ratios. bench/survey/editor/explorer_items_sqlite.py
// makes the same comparison in SQLite alone.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "survey/editor/ExplorerItems.h"
#include "tests/survey/support/SurveyFakes.h"

using namespace survey;
using namespace survey::fakes;

namespace {

constexpr LONG kObjects = 100000;
// 100,000 objects in pages of 50 make 2,000 calls of GetObjects, the last one starting at 99,950.
constexpr LONG kPage = 50;

// An in-memory table that counts its queries. Select and Exists raise the same counter, so main
// sets it to zero before each measurement and reads it straight after.
struct Database {
    sqlite3* db = nullptr;
    long queries = 0;

    Database() {
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db, "CREATE TABLE t (OBJECTID INTEGER PRIMARY KEY, CLASS INTEGER)", nullptr, nullptr, nullptr);
        // One transaction around all the inserts spares a commit for each row.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &ins, nullptr);
        for (LONG i = 0; i < kObjects; ++i) {
            // Ids run 1000, 1003, 1006 up to 300,997. The gaps keep a position in the table from
            // being mistaken for an id.
            sqlite3_bind_int64(ins, 1, 1000 + 3 * static_cast<sqlite3_int64>(i));
            sqlite3_bind_int(ins, 2, i % 5);
            sqlite3_step(ins);
            // A statement must be reset after its step before new values can be bound to it.
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    ~Database() { sqlite3_close(db); }
    // An empty condition selects the whole table. A statement that does not compile gives an empty
    // list, but still counts as a query.
    std::vector<LONG> Select(const std::string& where) {
        ++queries;
        const std::string sql = "SELECT OBJECTID, CLASS FROM t" + (where.empty() ? "" : " WHERE " + where);
        sqlite3_stmt* st = nullptr;
        std::vector<LONG> ids;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return ids;
        while (sqlite3_step(st) == SQLITE_ROW) ids.push_back(static_cast<LONG>(sqlite3_column_int64(st, 0)));
        sqlite3_finalize(st);
        return ids;
    }
    // A query of its own, as each object read is.
    bool Exists(LONG id) {
        ++queries;
        sqlite3_stmt* st = nullptr;
        // Prepared and finalised on every call, so the time for one query per object includes
        // compiling the SQL, as the chunked queries' time does in Select.
        if (sqlite3_prepare_v2(db, "SELECT OBJECTID, CLASS FROM t WHERE OBJECTID = ?", -1, &st, nullptr) != SQLITE_OK)
            return false;
        sqlite3_bind_int64(st, 1, id);
        const bool found = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
        return found;
    }
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
    RegisterFilterClasses();
    Database db;
    _com_ptr_t<FakeClass> cls;
    // Attach takes over the reference the new object is born with; plain assignment would add
    // another.
    cls.Attach(new FakeClass(Table{}));
    // Both callbacks hold db by reference. It is declared before cls, so it is destroyed after
    // this pointer has let go of the class.
    cls->backend = [&](const std::string& where) { return db.Select(where); };
    cls->exists = [&](LONG id) { return db.Exists(id); };

    _com_ptr_t<IUnknown> unk;
    CreateMultiObjResSetDef(&unk);
    _com_ptr_t<IMultiObjResSetDef> def(unk);
    BSTR name = SysAllocString(u"all");
    def->Add(name, cls, nullptr, nullptr, VARIANT_FALSE);
    SysFreeString(name);
    MultiObjectItem item;
    item.Init(u"all", _com_ptr_t<IResultSetDef>(def), 1);
    // Loading comes before the counter is reset, so its queries and time are in neither figure.
    // The count must match the table, or the two sides would not cover the same objects.
    if (FAILED(item.Load()) || item.GetCount() != kObjects) {
        std::fprintf(stderr, "the item did not load %ld objects\n", static_cast<long>(kObjects));
        return 1;
    }

    // The item: pages of 50, each record with its object.
    db.queries = 0;
    long delivered = 0, missing = 0;
    auto start = std::chrono::steady_clock::now();
    std::vector<ObjectData> page(kPage);
    for (LONG first = 0; first < kObjects; first += kPage) {
        // n goes in as the room in the page and comes back as the number of records, which bounds
        // the loop below.
        LONG n = kPage;
        item.GetObjects(first, &n, page.data());
        for (LONG i = 0; i < n; ++i) {
            ++delivered;
            // A record can arrive without its object; counting these shows whether the chunked
            // queries really fetched everything.
            if (!page[static_cast<std::size_t>(i)].object) ++missing;
        }
    }
    const double chunkedTime = Seconds(start);
    const long chunkedQueries = db.queries;

    // One query per object, over the same ids.
    std::vector<LONG> ids;
    {
        // The ids are copied into a plain vector first, so that walking the set is not charged to
        // the loop of single queries. The counter is reset only after this, in case the group
        // needs queries of its own.
        _com_ptr_t<IIDSet> set;
        item.GetGroup(0, nullptr, nullptr, &set);
        ids = IDsOf(set);
    }
    db.queries = 0;
    long found = 0;
    start = std::chrono::steady_clock::now();
    for (LONG id : ids) {
        // Declared inside the loop, so each object is released before the next is read.
        _com_ptr_t<ISurveyObject> o;
        cls->GetObjectByID(id, &o);
        if (o) ++found;
    }
    const double perIdTime = Seconds(start);
    const long perIdQueries = db.queries;

    std::printf("objects %ld (pages of %ld): delivered %ld, without object %ld, found one by one %ld\n",
                static_cast<long>(kObjects), static_cast<long>(kPage), delivered, missing, found);
    std::printf("chunked IN queries: %ld queries, %.3f s\n", chunkedQueries, chunkedTime);
    std::printf("one query per id:   %ld queries, %.3f s\n", perIdQueries, perIdTime);
    // The lower bounds of 1 query and 1e-9 s keep the divisions from dividing by zero.
    std::printf("ratios: %.1fx fewer queries, %.1fx faster\n",
                static_cast<double>(perIdQueries) / static_cast<double>(std::max(chunkedQueries, 1L)),
                perIdTime / std::max(chunkedTime, 1e-9));
    // The exit code rests on the item's delivery alone; the ratios and the number found one by one
    // are only printed.
    return missing == 0 && delivered == kObjects ? 0 : 1;
}
