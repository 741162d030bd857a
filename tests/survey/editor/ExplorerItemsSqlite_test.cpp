// The where clauses the explorer items build, run by SQLite (python3's
// sqlite3) over the same table as the fake class: the ids an item delivers
// are the rows SQLite selects.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "survey/editor/ExplorerItems.h"
#include "tests/support/Command.h"
#include "tests/survey/support/SurveyFakes.h"

using namespace survey;
using namespace survey::fakes;

namespace {

const std::string kScript = std::string(QUILLON_TEST_DATA_DIR) + "/../survey/editor/run_clauses.py";

// The ids SQLite selects for each clause; db "-" builds the table from the rows.
std::vector<std::vector<LONG>> RunInSqlite(const testsupport::TempDir& dir, const std::string& db, const Table& t,
                                           const std::vector<std::string>& clauses) {
    // One clause per line; the position of a line is what ties a clause to its answer.
    const std::string queries = dir.File("clauses.txt");
    {
        // The inner scope closes both streams, so their contents are on disk before the script
        // starts.
        std::ofstream q(queries);
        for (const std::string& c : clauses) q << c << "\n";
        if (db == "-") {
            // The command line names only the clauses file, so the rows go next to it under the
            // same name plus ".rows".
            std::ofstream rows(queries + ".rows");
            for (const Row& r : t.rows) rows << r.id << " " << r.attr << "\n";
        }
    }
    const std::string out = dir.File("result.txt");
    const testsupport::ToolRun run =
        testsupport::RunTool("python3 " + kScript + " " + db + " t_or_roads " + t.key + " " + queries + " " + out, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::vector<LONG>> result;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // A blank line gives an empty id list, so a clause that selects nothing still keeps its
        // place.
        std::istringstream s(line);
        std::vector<LONG> ids;
        for (LONG id; s >> id;) ids.push_back(id);
        result.push_back(ids);
    }
    EXPECT_EQ(result.size(), clauses.size());
    // The size check above does not stop the test; resizing keeps the callers' indexes in range if
    // the script returned too few lines.
    result.resize(clauses.size());
    return result;
}

struct Scenario {
    std::string label;
    Table table;
    std::string db = "-";  // or an SQLite file whose table "t_or_roads" holds the rows
};

// A seeded table of definitions over one class: include and exclude
// entries, with and without filters, merged or in entry order, some built
// through AddMerged. Each definition's item is checked group by group.
void CheckDefinitions(const Scenario& sc, unsigned seed) {
    RegisterFilterClasses();
    testsupport::TempDir dir("survey-sqlite");
    _com_ptr_t<FakeClass> cls;
    cls.Attach(new FakeClass(sc.table));
    // Every choice below draws from this one generator, so a seed always gives the same
    // definitions. Adding, dropping or reordering a draw changes all that follow it.
    std::mt19937 rng(seed);
    const auto& rows = sc.table.rows;
    // Ids are drawn with repeats. About half the lists also get an id above the last row's, which
    // relies on the rows being in ascending order: with ids 1 to 20000 the extra one lies in 20001
    // to 21000.
    auto pickIds = [&](std::size_t n) {
        std::vector<LONG> ids;
        for (std::size_t i = 0; i < n; ++i) ids.push_back(rows[rng() % rows.size()].id);
        if (rng() % 2) ids.push_back(rows.back().id + 1 + static_cast<LONG>(rng() % 1000));  // no such row
        return ids;
    };
    const std::string k = sc.table.key, a = sc.table.attr;
    const LONG median = rows[rows.size() / 2].id;
    const std::vector<std::string> filters = {"", a + " = 1", a + " > 2", k + " < " + std::to_string(median),
                                              a + " <> 3"};

    struct Built {
        std::vector<std::set<LONG>> groups;    // what the item holds, group by group
        std::vector<std::size_t> firstClause;  // index of the entry's fill clause, per entry
        std::vector<std::size_t> groupOf;      // group index per entry (-1: dropped)
        std::vector<LONG> delivered;
        bool objectsPresent = true;
        bool merge = true;
        std::size_t entries = 0;
    };
    std::vector<Built> built;
    for (int d = 0; d < 24; ++d) {
        _com_ptr_t<IUnknown> unk;
        CreateMultiObjResSetDef(&unk);
        _com_ptr_t<IMultiObjResSetDef> def(unk);
        Built b;
        b.merge = rng() % 2;
        def->PutMergeByClass(b.merge ? VARIANT_TRUE : VARIANT_FALSE);
        const int n = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < n; ++e) {
            _com_ptr_t<ISOFilter> f;
            // One value past the end of the list leaves the filter null: with five filters, fi
            // runs from 0 to 5 and 5 means none.
            const std::size_t fi = rng() % (filters.size() + 1);
            if (fi < filters.size()) f = MakeFilter(filters[fi]);
            _com_ptr_t<IIDSet> set;
            // Kind 0 leaves the id set null, 1 makes it empty, 2 draws up to 39 ids and 3 up to
            // 2499, before the possible extra id.
            const unsigned kind = rng() % 4;
            if (kind == 1) set = MakeIDSet({});
            if (kind >= 2) set = MakeIDSet(pickIds(rng() % (kind == 2 ? 40 : 2500)));
            const VARIANT_BOOL exclude = rng() % 3 == 0 ? VARIANT_TRUE : VARIANT_FALSE;
            BSTR name = SysAllocString(e == 0 ? u"first" : u"more");
            if (rng() % 3 == 0)
                def->AddMerged(name, cls, nullptr, MakeIDSet(pickIds(30)), VARIANT_FALSE, VARIANT_TRUE);
            else
                def->Add(name, cls, f, set, exclude);
            SysFreeString(name);
        }
        // The count is read back, not taken from n, so the checks hold however many entries the
        // AddMerged calls leave.
        LONG count = 0;
        def->GetCount(&count);
        b.entries = static_cast<std::size_t>(count);
        MultiObjectItem item;
        ASSERT_EQ(item.Init(u"set", _com_ptr_t<IResultSetDef>(def), 1), S_OK);
        // The fake class logs fill clauses across all definitions. Load must add exactly one per
        // entry, in entry order: with 5 logged before and 3 entries, theirs are 5, 6 and 7. These
        // indexes later pick the SQLite answers.
        const std::size_t before = cls->calls.fillClauses.size();
        const HRESULT hr = item.Load();
        ASSERT_EQ(cls->calls.fillClauses.size(), before + b.entries);
        for (std::size_t e = 0; e < b.entries; ++e) b.firstClause.push_back(before + e);
        for (LONG g = 0; SUCCEEDED(hr) && g < item.GetGroupCount(); ++g) {
            _com_ptr_t<IIDSet> set;
            BSTR name = nullptr;
            ASSERT_EQ(item.GetGroup(g, &name, nullptr, &set), S_OK);
            SysFreeString(name);
            const std::vector<LONG> ids = IDsOf(set);
            b.groups.emplace_back(ids.begin(), ids.end());
            // The std::set drops repeats, so a smaller size reveals an id held twice in one group.
            EXPECT_EQ(b.groups.back().size(), ids.size());
        }
        if (SUCCEEDED(hr)) {
            std::vector<ObjectData> records(static_cast<std::size_t>(item.GetCount()));
            LONG got = item.GetCount();
            ASSERT_EQ(item.GetObjects(0, &got, records.data()), S_OK);
            for (const ObjectData& r : records) {
                b.delivered.push_back(r.id);
                if (!r.object) b.objectsPresent = false;
            }
        } else {
            // A failed load has to be E_FAIL with no objects. The groups then stay empty, and the
            // comparison below accepts that only if SQLite selected nothing either.
            EXPECT_EQ(hr, E_FAIL);
            EXPECT_EQ(item.GetCount(), 0);
        }
        built.push_back(std::move(b));
    }
    EXPECT_TRUE(cls->malformed.empty()) << cls->malformed.front();

    // All clauses go to SQLite in a single run once every definition is loaded, so the logged
    // indexes match the answers directly.
    const std::vector<std::vector<LONG>> sql = RunInSqlite(dir, sc.db, sc.table, cls->calls.fillClauses);
    for (std::size_t d = 0; d < built.size(); ++d) {
        const Built& b = built[d];
        // The groups SQLite's answers make: one for all entries when merging
        // (a single class), else one per entry; empty groups are dropped.
        std::vector<std::set<LONG>> want;
        // Entries selecting {1, 2} and {2, 3} make one group {1, 2, 3} when merged, but two groups
        // that both hold 2 when not.
        if (b.merge) {
            std::set<LONG> all;
            for (std::size_t e = 0; e < b.entries; ++e) all.insert(sql[b.firstClause[e]].begin(), sql[b.firstClause[e]].end());
            if (!all.empty()) want.push_back(all);
        } else {
            for (std::size_t e = 0; e < b.entries; ++e)
                if (!sql[b.firstClause[e]].empty()) want.emplace_back(sql[b.firstClause[e]].begin(), sql[b.firstClause[e]].end());
        }
        EXPECT_EQ(b.groups, want) << sc.label << " definition " << d;
        // Delivery order counts too: ids ascend within a group and groups follow entry order, so
        // the unmerged example gives 1, 2, 2, 3.
        std::vector<LONG> flat;
        for (const auto& g : want) flat.insert(flat.end(), g.begin(), g.end());
        std::vector<LONG> delivered = b.delivered;
        EXPECT_EQ(delivered, flat) << sc.label << " definition " << d;
        EXPECT_TRUE(b.objectsPresent) << sc.label << " definition " << d;
    }
}

// The attribute cycles through 0 to 4, so each attribute filter in CheckDefinitions matches some
// rows and misses others.
Table Synthetic(const std::vector<LONG>& ids) {
    Table t;
    for (LONG id : ids) t.rows.push_back({id, id % 5});
    return t;
}

}  // namespace

TEST(ExplorerItemsAgainstSqlite, SequentialIds) {
    std::vector<LONG> ids;
    for (LONG i = 1; i <= 20000; ++i) ids.push_back(i);
    CheckDefinitions({"sequential", Synthetic(ids)}, 11);
}

TEST(ExplorerItemsAgainstSqlite, SparseIds) {
    std::mt19937 rng(5);
    // The set removes repeated draws and sorts the ids, giving CheckDefinitions the ascending rows
    // it needs for its median and its missing ids.
    std::set<LONG> s;
    while (s.size() < 30000) s.insert(static_cast<LONG>(rng() % 10000000));
    CheckDefinitions({"sparse", Synthetic(std::vector<LONG>(s.begin(), s.end()))}, 12);
}

TEST(ExplorerItemsAgainstSqlite, TenDigitIds) {
    std::vector<LONG> ids;
    // The largest id is 2079182081. Even with the up to 1000 that pickIds adds, it stays below the
    // 32-bit limit of 2147483647.
    for (LONG i = 0; i < 10000; ++i) ids.push_back(2000000000 + i * 7919);
    CheckDefinitions({"ten-digit", Synthetic(ids)}, 13);
}

TEST(ExplorerItemsAgainstSqlite, OntarioRoads) {
    testsupport::TempDir dir("survey-roads");
    const std::string db = dir.File("roads.sqlite");
    // The layer name has to be t_or_roads, the table RunInSqlite passes to the script.
    const testsupport::ToolRun conv = testsupport::RunTool(
        "ogr2ogr -f SQLite " + db + " " + std::string(QUILLON_TEST_DATA_DIR) + "/ontario/roads.dbf -nln t_or_roads", dir);
    ASSERT_EQ(conv.status, 0) << conv.err;
    const std::string rows = testsupport::CommandOutput(
        "python3 -c \"import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
        "[print(r[0], r[1]) for r in c.execute('SELECT ogc_fid, class FROM t_or_roads ORDER BY ogc_fid')]\" " + db);
    // Naming the converted file instead of "-" runs the clauses on the real table, and no rows
    // file is written.
    Scenario sc{"roads", {}, db};
    // SQLite ignores case in column names, so OGC_FID and CLASS find the columns queried above in
    // lower case.
    sc.table.key = "OGC_FID";
    sc.table.attr = "CLASS";
    std::istringstream in(rows);
    for (long long id, attr; in >> id >> attr;) sc.table.rows.push_back({static_cast<LONG>(id), attr});
    // Reading stops at the first value that is not a number, so the exact count catches a list cut
    // short.
    ASSERT_EQ(sc.table.rows.size(), 3982u);
    CheckDefinitions(sc, 14);
}
