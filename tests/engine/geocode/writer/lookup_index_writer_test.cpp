// Whole lookup indexes over real tables: created from field descriptions,
// loaded through the model, every key's record ids equal to a brute-force
// scan of the table and the key sets equal to SQLite's over the same folded
// keys; the rebuild of an extracted subset; cancel; the case flag.
#include <gtest/gtest.h>
#include <shapefil.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "extractor/kvowriter/ShapefileLoader.h"
#include "tests/engine/geocode/model/ModelFixture.h"
#include "tests/engine/geocode/writer/LookupIndexOracle.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

using namespace geocode;
using namespace geocode::testing;

// Paths come without an extension; callers add .shp, .dbf or .prj, and the converter takes the
// bare base.
std::string Base(const char* relative) { return std::string(QUILLON_TEST_DATA_DIR "/") + relative; }

// Converts the shapefile at base into dir and returns the path of the table. The converter gets
// the name without its extension, so ".kvo" is added only to the result. Two tables made in one
// dir need different names. A smaller blockRows cuts the same rows into more blocks.
std::string MakeTable(testsupport::TempDir& dir, const std::string& base, const std::string& name, int blockRows = 1000) {
    const std::string out = dir.File(name);
    shptable::Convert(base, out, 0x900, blockRows);
    return out + ".kvo";
}

// The distinct (filter, key) pairs, as SQLite's DISTINCT gives them.
std::set<std::pair<std::u16string, std::u16string>> SqliteKeySet(const IndexListing& scan) {
    // A throwaway database in memory. The columns have no collation of their own, so DISTINCT
    // compares them byte by byte and joins no keys that differ in case or accents; the folding
    // must already have been done in the scan.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE k(f TEXT, key TEXT)", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO k VALUES(?, ?)", -1, &ins, nullptr);
    // One transaction around all inserts; without it each insert would be a transaction of its
    // own.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const auto& [filter, keys] : scan)
        for (const auto& [key, rows] : keys)
            for (std::size_t i = 0; i < rows.size(); ++i) {  // once per row, as the table has them
                // The bind call counts bytes, not UTF-16 units, hence the doubling: a key of 4
                // units is bound as 8 bytes. SQLITE_TRANSIENT makes SQLite take its own copy. An
                // empty filter still has a non-null data pointer, so it is stored as empty text
                // and not as NULL, and comes back as an equal pair.
                sqlite3_bind_text16(ins, 1, filter.data(), static_cast<int>(filter.size() * 2), SQLITE_TRANSIENT);
                sqlite3_bind_text16(ins, 2, key.data(), static_cast<int>(key.size() * 2), SQLITE_TRANSIENT);
                sqlite3_step(ins);
                // A stepped statement must be reset before it can be bound again, or the next
                // binds are refused.
                sqlite3_reset(ins);
            }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Both statements are finalized before the close below, since sqlite3_close refuses a
    // connection that still has open statements.
    sqlite3_finalize(ins);
    std::set<std::pair<std::u16string, std::u16string>> out;
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT DISTINCT f, key FROM k", -1, &q, nullptr);
    while (sqlite3_step(q) == SQLITE_ROW) {
        // Copies one column out of the current row, as SQLite's pointer is good only until the
        // next step. The byte count is halved back to UTF-16 units.
        auto text = [&](int c) {
            return std::u16string(static_cast<const char16_t*>(sqlite3_column_text16(q, c)),
                                  static_cast<std::size_t>(sqlite3_column_bytes16(q, c)) / 2);
        };
        out.emplace(text(0), text(1));
    }
    sqlite3_finalize(q);
    sqlite3_close(db);
    return out;
}

// Drops the record ids and keeps the pairs. A key listed with no rows still appears here, while
// SqliteKeySet inserts once per row and would lack it, so such a key in an index shows up as a
// difference.
std::set<std::pair<std::u16string, std::u16string>> KeySet(const IndexListing& l) {
    std::set<std::pair<std::u16string, std::u16string>> out;
    for (const auto& [filter, keys] : l)
        for (const auto& [key, rows] : keys) out.emplace(filter, key);
    return out;
}

// One case of the table-driven test. The name labels failures and also names the table and index
// files, so it must be unique. minKeys is a lower bound on the keys summed over all filter texts.
struct SFirstIndex {
    const char* name;
    const char* base;
    const char* fields;
    std::size_t minKeys;
};

// The cases vary what a field description can hold: a required and an optional filter, a filter
// with two sources, derived and explicit diacritics, and aliases. The "@" lines are not part of
// the description; WithAliases must expand them before the text goes to CreateIndex.
const SFirstIndex kFirstIndexes[] = {
    {"geonames_cities", "geonames/cities",
     R"(<LookupIndexFields caseSensitive="0">
          <Filter name="Country" required="1"><Source name="CC"/></Filter>
          <Filter name="State"><Source name="STATE"/></Filter>
          <Feature name="Name" required="1"><Source name="NAME"/></Feature>
          <Diacritics derive="latin"/>
        </LookupIndexFields>)",
     20000},
    {"ontario_popplaces", "ontario/popplaces",
     R"(<LookupIndexFields>
          <Feature name="Place" required="1"><Source name="GEONAME"/></Feature>
          <Diacritics derive="latin"/>
        </LookupIndexFields>)",
     150},
    // Upper-case pairs only: "Montréal" groups with "MONTREAL" only when
    // texts are upper-cased before they are folded.
    {"ontario_popplaces_upper_pairs", "ontario/popplaces",
     R"(<LookupIndexFields>
          <Feature name="Place" required="1"><Source name="GEONAME"/></Feature>
          <Diacritics><Pair plain="E" marked="É"/><Pair plain="E" marked="È"/><Pair plain="A" marked="Â"/></Diacritics>
        </LookupIndexFields>)",
     150},
    {"west_oakland", "streets/west_oakland/streets",
     R"(<LookupIndexFields>
          <Filter name="Zip"><Source name="zip_l"/><Source name="zip_r"/></Filter>
          <Feature name="Street" required="1"><Source name="name"/></Feature>
          @streets/street_type_aliases.txt
        </LookupIndexFields>)",
     10},
    {"berlin_adlershof", "streets/berlin_adlershof/streets",
     R"(<LookupIndexFields>
          <Feature name="Strasse" required="1"><Source name="name"/></Feature>
          @streets/berlin_street_aliases.txt
          <Diacritics><Pair plain="A" marked="Ä"/><Pair plain="O" marked="Ö"/><Pair plain="U" marked="Ü"/></Diacritics>
        </LookupIndexFields>)",
     50},
};

// The fields text with "@file" lines replaced by the file's pairs
// (NAME<TAB>ALIAS, # comments) as Alias elements of the one feature field.
std::string WithAliases(const std::string& fields, const std::string& feature) {
    std::string out;
    std::istringstream in(fields);
    std::string line;
    // Counts over the whole text and is not set back for a second "@" line.
    std::size_t pairs = 0;
    while (std::getline(in, line)) {
        // An "@" anywhere in a line makes it a file line: what follows is a path under the test
        // data, what stands before it is dropped. Other lines pass through unchanged.
        const auto at = line.find('@');
        if (at == std::string::npos) {
            out += line + "\n";
            continue;
        }
        std::ifstream f(Base(line.substr(at + 1).c_str()));
        std::string pair;
        while (std::getline(f, pair)) {
            const auto tab = pair.find('\t');
            // A line without a tab has no alias part and is skipped like blank lines and comments.
            if (pair.empty() || pair[0] == '#' || tab == std::string::npos) continue;
            // With the feature Street, a line "AVENUE<TAB>AVE" becomes an Alias with field Street,
            // name AVENUE and alias AVE. The text is pasted in unescaped, so the files must hold
            // only text that is valid inside an XML attribute.
            out += "<Alias field=\"" + feature + "\" name=\"" + pair.substr(0, tab) + "\" alias=\"" + pair.substr(tab + 1) +
                   "\"/>\n";
            ++pairs;
        }
        // A file that cannot be opened simply yields no lines, so this count is what reports a
        // wrong path.
        EXPECT_GT(pairs, 5u) << line;
    }
    return out;
}

// All cases share one folder, so files of earlier cases are still there when a later one runs. The
// two Ontario cases read the same shapefile but write under different names.
TEST(LookupIndexWriter, FirstIndexesListWhatTheTablesHold) {
    testsupport::TempDir dir("lookup-writer");
    for (const SFirstIndex& c : kFirstIndexes) {
        SCOPED_TRACE(c.name);
        const std::string kvo = MakeTable(dir, Base(c.base), c.name);
        CMyUnkPtr<CKvoLookupTable> table(new CKvoLookupTable(kvo));
        const std::string index = dir.File(std::string(c.name) + ".idx");
        // The feature name matters only where the fields have an "@" line, which is west_oakland
        // (Street) and berlin_adlershof (Strasse). The other cases pass "Strasse" too, without
        // effect.
        const LookupFieldsInfo info = CreateIndex(*table, WithAliases(c.fields, std::string(c.name) == "west_oakland" ? "Street" : "Strasse"), index);
        LookupIndexModel model;
        // Must stop the test on failure, as everything below reads the loaded model.
        ASSERT_TRUE(LoadIndex(model, index, *table)) << model.Error();
        EXPECT_EQ(model.FilterFieldCount(), info.filters.size());
        // Only the first case writes caseSensitive="0"; the others leave the attribute out, so
        // this also pins the default.
        EXPECT_FALSE(model.IsCaseSensitive());
        // The alias pairs are the file's.
        for (std::size_t f = 0; f < info.features.size(); ++f)
            EXPECT_EQ(model.AliasMaps().empty() ? 0 : model.AliasMaps()[f + 1]->GetCount(),
                      static_cast<int>(info.features[f].aliases.size()));
        CKvoLookupRows rows(*table);
        // The scan works from the table's rows and the field description and does not touch the
        // index file, which makes it an independent answer to compare with.
        const IndexListing scan = ScanListing(rows, info);
        const IndexListing listed = ModelListing(model);
        // A key found under two filter texts counts twice. The lower bound matters because two
        // empty listings would compare as equal.
        std::size_t keys = 0;
        for (const auto& [f, k] : listed) keys += k.size();
        EXPECT_GE(keys, c.minKeys);
        ExpectListingsEqual(listed, scan);
        EXPECT_EQ(KeySet(listed), SqliteKeySet(scan));
        // Temporaries are recognised by a leading dot. Only the folder itself is listed, not
        // folders below it.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            EXPECT_NE(entry.path().filename().string().front(), '.') << "a temporary was left";
    }
}

// Rows read ahead on reader threads (many small blocks) come in record-id
// order with the texts the shapefile holds.
TEST(LookupIndexWriter, TableRowsComeInRecordOrder) {
    testsupport::TempDir dir("lookup-rows");
    const std::string base = Base("geonames/cities");
    CMyUnkPtr<CKvoLookupTable> table(new CKvoLookupTable(MakeTable(dir, base, "cities", 100)));
    // Guards the point of the test: with too few blocks there would be little reading ahead that
    // could deliver rows out of order.
    ASSERT_GT(table->BlockCount(), 200u);
    const std::vector<std::string> names = {"NAME", "CC", "STATE"};
    std::vector<int> columns;
    // Widens each char to one UTF-16 unit, which is right for ASCII names only. The columns keep
    // the order of names, so texts[c] below belongs to names[c].
    for (const std::string& n : names) columns.push_back(table->FindField(std::u16string(n.begin(), n.end())));
    // The .dbf is read directly through shapelib, so the expected texts do not pass through the
    // converted table.
    DBFHandle dbf = DBFOpen((base + ".dbf").c_str(), "rb");
    ASSERT_NE(dbf, nullptr);
    std::uint32_t next = 0;
    CKvoLookupRows rows(*table);
    rows.ForEachRow(columns, [&](std::uint32_t id, const std::vector<std::u16string>& texts) {
        // Ids must run 0, 1, 2 and so on without gap or repeat. A failing ASSERT leaves only this
        // call of the lambda, not the test, so the walk over the rows may go on.
        ASSERT_EQ(id, next++);
        for (std::size_t c = 0; c < names.size(); ++c) {
            // Shapelib returns a pointer into a buffer it reuses, so the text is converted before
            // the next read. It is decoded as UTF-8.
            const char* want = DBFReadStringAttribute(dbf, static_cast<int>(id), DBFGetFieldIndex(dbf, names[c].c_str()));
            ASSERT_EQ(texts[c], win32::Utf16FromUtf8(want)) << "row " << id << " " << names[c];
        }
    });
    // The check of each id cannot notice rows missing at the end; this total does.
    EXPECT_EQ(next, static_cast<std::uint32_t>(DBFGetRecordCount(dbf)));
    DBFClose(dbf);
}

// A point shapefile holding the rows of base that keep() selects.
void WriteSubset(const std::string& base, const std::string& out, const std::function<bool(int, int)>& keep) {
    // Kept rows are renumbered without gaps. Of 11 rows, keeping every third and the last takes 0,
    // 3, 6, 9 and 10, which become 0 to 4. keep() gets the source row and the source row count.
    SHPHandle shp = SHPOpen((base + ".shp").c_str(), "rb");
    DBFHandle dbf = DBFOpen((base + ".dbf").c_str(), "rb");
    ASSERT_TRUE(shp && dbf);
    int count = 0, type = 0;
    SHPGetInfo(shp, &count, &type, nullptr, nullptr);
    SHPHandle oshp = SHPCreate((out + ".shp").c_str(), type);
    DBFHandle odbf = DBFCreateEx((out + ".dbf").c_str(), "UTF-8");
    const int fields = DBFGetFieldCount(dbf);
    for (int f = 0; f < fields; ++f) {
        // DBFGetFieldInfo needs room for 12 bytes, the terminator included.
        char name[12];
        int width = 0, decimals = 0;
        const DBFFieldType t = DBFGetFieldInfo(dbf, f, name, &width, &decimals);
        // Fields are added in source order and before any record, so the field number f means the
        // same in both files.
        DBFAddField(odbf, name, t, width, decimals);
    }
    int written = 0;
    for (int i = 0; i < count; ++i) {
        if (!keep(i, count)) continue;
        SHPObject* o = SHPReadObject(shp, i);
        // -1 appends the shape, so its number equals written. The attribute row below must use
        // that same number, because shapes and attributes belong together only by position.
        SHPWriteObject(oshp, -1, o);
        SHPDestroyObject(o);
        for (int f = 0; f < fields; ++f) {
            // A null goes through its own call, so a field without a value in the source has none
            // in the copy either.
            if (DBFIsAttributeNULL(dbf, i, f)) DBFWriteNULLAttribute(odbf, written, f);
            else DBFWriteStringAttribute(odbf, written, f, DBFReadStringAttribute(dbf, i, f));
        }
        ++written;
    }
    // Shapelib completes headers and buffered records on close, so the outputs must be closed
    // before the converter reads them.
    SHPClose(oshp);
    DBFClose(odbf);
    SHPClose(shp);
    DBFClose(dbf);
    // copy_file fails if the target exists, so out must be a fresh name.
    std::filesystem::copy_file(base + ".prj", out + ".prj");
    std::ofstream(out + ".cpg") << "UTF-8";
}

// Holds paths and no open tables, so each test opens what it needs. full was made for the full
// table; to scan the subset, the tests copy it and resolve its columns again.
struct SRebuilt {
    LookupFieldsInfo full;
    std::string fullKvo, fullIndex, subsetKvo, subsetIndex;
};

// Converts the full table and indexes it, extracts the subset and converts that, then rebuilds the
// index from the full one. The order is fixed, since the full index is an input of the rebuild.
// File names are fixed too, so a TempDir serves one call.
SRebuilt Rebuild(testsupport::TempDir& dir, const std::string& base, const std::string& fields,
                 const std::function<bool(int, int)>& keep) {
    SRebuilt r;
    r.fullKvo = MakeTable(dir, base, "full");
    CMyUnkPtr<CKvoLookupTable> full(new CKvoLookupTable(r.fullKvo));
    r.fullIndex = dir.File("full.idx");
    r.full = CreateIndex(*full, fields, r.fullIndex);
    WriteSubset(base, dir.File("subset"), keep);
    // Blocks of 300 rows instead of 1000, so the subset's block layout differs from the full
    // table's.
    r.subsetKvo = MakeTable(dir, dir.File("subset"), "subset_table", 300);
    CMyUnkPtr<CKvoLookupTable> subset(new CKvoLookupTable(r.subsetKvo));
    r.subsetIndex = dir.File("out/subset.idx");
    std::string error;
    // The result is the number 1 for a written index and 0 for a refused one, hence EXPECT_EQ and
    // not EXPECT_TRUE.
    EXPECT_EQ(BuildLookupIndexes(*full, "full", *subset, "subset", r.fullIndex, dir.File("out"), "subset.idx",
                                 [] { return true; }, error),
              1)
        << error;
    return r;
}

TEST(LookupIndexBuild, RebuildOfAnExtractedSubset) {
    testsupport::TempDir dir("lookup-rebuild");
    // Has an alias, a conversion and a diacritics element, so each kind of map has content that
    // the rebuild could lose.
    const std::string fields = R"(<LookupIndexFields>
          <Filter name="Country" required="1"><Source name="CC"/></Filter>
          <Feature name="Name" required="1"><Source name="NAME"/></Feature>
          <Alias field="Name" name="SAINT" alias="ST"/>
          <Alias field="Name" name="MOUNT" alias="MT"/>
          <Conversion field="Country" from="DE" to="Deutschland"/>
          <Diacritics derive="latin"/>
        </LookupIndexFields>)";
    // Every third city and the last one.
    const SRebuilt r = Rebuild(dir, Base("geonames/cities"), fields, [](int i, int n) { return i % 3 == 0 || i == n - 1; });
    CMyUnkPtr<CKvoLookupTable> full(new CKvoLookupTable(r.fullKvo)), subset(new CKvoLookupTable(r.subsetKvo));
    LookupIndexModel a, b;
    ASSERT_TRUE(LoadIndex(a, r.fullIndex, *full)) << a.Error();
    ASSERT_TRUE(LoadIndex(b, r.subsetIndex, *subset)) << b.Error();
    EXPECT_EQ(a.FieldNames(), b.FieldNames());
    EXPECT_EQ(a.CaseFlag(), b.CaseFlag());
    // Alias, conversion and diacritic maps as the full index has them.
    ASSERT_EQ(a.AliasMaps().size(), b.AliasMaps().size());
    for (std::size_t m = 0; m < a.AliasMaps().size(); ++m) {
        // Counts are compared first because GetPair is then asked for the same position in both
        // maps. The pairs must agree in order as well as in content.
        ASSERT_EQ(a.AliasMaps()[m]->GetCount(), b.AliasMaps()[m]->GetCount());
        for (int p = 0; p < a.AliasMaps()[m]->GetCount(); ++p) {
            std::u16string n1, a1, n2, a2;
            a.AliasMaps()[m]->GetPair(p, n1, a1);
            b.AliasMaps()[m]->GetPair(p, n2, a2);
            EXPECT_EQ(n1, n2);
            EXPECT_EQ(a1, a2);
        }
    }
    ASSERT_EQ(a.Combinations().size(), b.Combinations().size());
    ASSERT_EQ(a.ConversionMaps().size(), b.ConversionMaps().size());
    for (std::size_t f = 0; f < a.ConversionMaps().size(); ++f) {
        // A slot may be empty, so both sides must agree on that before either is dereferenced. For
        // filled slots only the number of entries is compared.
        ASSERT_EQ(a.ConversionMaps()[f].IsEmpty(), b.ConversionMaps()[f].IsEmpty());
        if (a.ConversionMaps()[f].IsEmpty()) continue;
        ASSERT_EQ(a.ConversionMaps()[f]->GetCount(), b.ConversionMaps()[f]->GetCount());
    }
    for (char16_t c = 1; c < 0x200; ++c) EXPECT_EQ(a.Diacritics().Mapped(c), b.Diacritics().Mapped(c));

    // The subset's keys: its own rows only, the last one included.
    LookupFieldsInfo info = r.full;
    // Names the source columns again, filters first and then features, one inner list per field,
    // so that they are looked up in the subset table. The aliases, conversions and other settings
    // stay as copied from the full description.
    ResolveColumns(info, {{u"CC"}}, {{u"NAME"}}, *subset, "subset");
    CKvoLookupRows rows(*subset);
    const IndexListing scan = ScanListing(rows, info);
    const IndexListing listed = ModelListing(b);
    ExpectListingsEqual(listed, scan);
    EXPECT_EQ(KeySet(listed), SqliteKeySet(scan));
    // Record ids start at 0, so RowCount() - 1 is the last row. The scan and the index both depend
    // on the subset table being read to its end; this check does not take the scan's word for it.
    bool last = false;
    for (const auto& [f, keys] : listed)
        for (const auto& [k, ids] : keys) last = last || ids.count(subset->RowCount() - 1);
    EXPECT_TRUE(last);
}

TEST(LookupIndexBuild, CaseSensitiveIndexKeepsItsFlag) {
    testsupport::TempDir dir("lookup-case");
    const std::string fields = R"(<LookupIndexFields caseSensitive="1">
          <Feature name="Place" required="1"><Source name="GEONAME"/></Feature>
        </LookupIndexFields>)";
    // Keeps the odd rows, so 1, 3, 5 become 0, 1, 2. No kept row retains its number, and record
    // ids carried over from the full index could not match.
    const SRebuilt r = Rebuild(dir, Base("ontario/popplaces"), fields, [](int i, int) { return i % 2 == 1; });
    CMyUnkPtr<CKvoLookupTable> subset(new CKvoLookupTable(r.subsetKvo));
    LookupIndexModel b;
    ASSERT_TRUE(LoadIndex(b, r.subsetIndex, *subset)) << b.Error();
    EXPECT_TRUE(b.IsCaseSensitive());
    LookupFieldsInfo info = r.full;
    // This description has no filter field, hence the empty first list.
    ResolveColumns(info, {}, {{u"GEONAME"}}, *subset, "subset");
    CKvoLookupRows rows(*subset);
    ExpectListingsEqual(ModelListing(b), ScanListing(rows, info));
}

TEST(LookupIndexBuild, CancelAndFailureLeaveNothing) {
    testsupport::TempDir dir("lookup-cancel");
    const std::string kvo = MakeTable(dir, Base("geonames/cities"), "cities");
    CMyUnkPtr<CKvoLookupTable> table(new CKvoLookupTable(kvo));
    const std::string index = dir.File("cities.idx");
    CreateIndex(*table, R"(<LookupIndexFields><Filter name="C"><Source name="CC"/></Filter>
        <Feature name="N" required="1"><Source name="NAME"/></Feature></LookupIndexFields>)",
                index);
    // Lists everything below the out folder, folders included. The iterator throws if the folder
    // is missing, which is why it is created before the first build.
    auto leftovers = [&] {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.File("out")))
            out.push_back(e.path().filename().string());
        return out;
    };
    std::filesystem::create_directories(dir.File("out"));
    // The checks of a whole build, for a cancel near its end.
    int whole = 0;
    std::string wholeError;
    // The callback counts the checks and always says to go on. The same table serves as full and
    // extracted one, and the result lies outside the out folder, where leftovers() does not see
    // it.
    ASSERT_TRUE(BuildLookupIndex(*table, "cities", *table, "cities", index, dir.File("whole.idx"),
                                 [&] { return ++whole > 0; }, wholeError))
        << wholeError;
    // Cancelled after the first few checks (the pacer's tracker answering 0),
    // and late, while the feature indexes of the filter texts are made. The
    // feature indexes are made on workers while this thread asks too, so the
    // count of checks differs from run to run: a run that ends before its
    // late cancel must have written its index whole.
    for (int after : {0, 1, 50, 5000, whole - whole / 4, whole - whole / 50}) {
        int calls = 0;
        std::string error;
        bool cancelled = false;
        // Answers true for the first `after` checks and false from then on: 0 refuses the very
        // first check, 1 lets one pass and refuses the second.
        const bool done = BuildLookupIndex(*table, "cities", *table, "cities", index, dir.File("out/x.idx"),
                                           [&] { return calls++ < after; }, error, &cancelled);
        // Only the late rounds may finish before their cancel; after 0, 1, 50 or 5000 checks a
        // completed build is a failure. One that did finish must match the uncancelled build byte
        // for byte, and is removed so the next round starts with an empty folder.
        if (done && after > 5000) {
            EXPECT_EQ(dir.Read("out/x.idx"), dir.Read("whole.idx")) << after;
            std::filesystem::remove(dir.File("out/x.idx"));
            continue;
        }
        EXPECT_FALSE(done) << after;
        EXPECT_TRUE(cancelled) << error;
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << after;
    }
    // Two filter fields (token trees and storages built on workers): a
    // cancel from half-way to the last checks, the filter dictionary's
    // among them. Jobs done on this thread ask too, so the count of checks
    // differs from run to run: a run that ends before its cancel must have
    // written its index whole.
    const std::string two = dir.File("two.idx");
    CreateIndex(*table, R"(<LookupIndexFields><Filter name="C"><Source name="CC"/></Filter>
        <Filter name="S"><Source name="STATE"/></Filter>
        <Feature name="N" required="1"><Source name="NAME"/></Feature></LookupIndexFields>)",
                two);
    int checks = 0;
    std::string built;
    ASSERT_TRUE(BuildLookupIndex(*table, "cities", *table, "cities", two, dir.File("two-out.idx"),
                                 [&] { return ++checks > 0; }, built))
        << built;
    int stopped = 0;
    for (double part : {0.5, 0.8, 0.9, 0.95, 0.98, 0.99, 0.995, 0.999}) {
        // The number of checks left when the cancel comes. With 1000 checks and part 0.5, before
        // is 500 and the callback refuses after 500 answers.
        const int before = checks - static_cast<int>(part * checks);
        int calls = 0;
        std::string error;
        bool cancelled = false;
        const bool done = BuildLookupIndex(*table, "cities", *table, "cities", two, dir.File("out/x.idx"),
                                           [&] { return calls++ < checks - before; }, error, &cancelled);
        if (done) {
            EXPECT_EQ(dir.Read("out/x.idx"), dir.Read("two-out.idx")) << before;
            std::filesystem::remove(dir.File("out/x.idx"));
            continue;
        }
        ++stopped;
        EXPECT_TRUE(cancelled) << error;
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << before;
    }
    // Every round may legally finish first, so without this the loop could pass without one real
    // cancel.
    EXPECT_GT(stopped, 0);
    // The entry refuses names leaving the output folder.
    for (const char* name : {"../x.idx", "/tmp/x.idx", "a/../../x.idx", ""}) {
        std::string error;
        // The names climb out directly, are absolute, climb out from within a subfolder, or are
        // empty. The callback always agrees, so a result of 0 cannot come from a cancel.
        EXPECT_EQ(BuildLookupIndexes(*table, "t", *table, "t", index, dir.File("out"), name, [] { return true; }, error), 0)
            << name;
        EXPECT_NE(error.find("leaves the output folder"), std::string::npos) << error;
    }
    // A source field the extracted table lacks names field and table.
    const std::string other = MakeTable(dir, Base("ontario/popplaces"), "pop");
    CMyUnkPtr<CKvoLookupTable> pop(new CKvoLookupTable(other));
    std::string error;
    // The message must use the label handed in, "pop.kvo", and not the table's path. C is the name
    // of the filter field and CC the source column it wants.
    EXPECT_FALSE(BuildLookupIndex(*table, "cities", *pop, "pop.kvo", index, dir.File("out/y.idx"), {}, error));
    EXPECT_NE(error.find("pop.kvo: field C: the table has no field CC"), std::string::npos) << error;
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    // A full index naming three sources for one field is refused, naming it.
    geocode::testing::SModelFileSpec spec;
    // Takes the table's own data set id, so that the refusal is about the sources and not about a
    // foreign table.
    spec.dataSet = table->DataSetGuid();
    // All three columns exist in the cities table, so a missing field cannot be the cause of the
    // failure.
    spec.features = {{u"Name", 1, {u"NAME", u"CC", u"STATE"}}};
    geocode::testing::WriteBytes(dir.File("three.idx"), geocode::testing::ModelFile(spec));
    EXPECT_FALSE(BuildLookupIndex(*table, "cities", *table, "cities", dir.File("three.idx"), dir.File("out/z.idx"), {}, error));
    EXPECT_NE(error.find("field Name: more than two source fields"), std::string::npos) << error;
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    // Nested output folders are made.
    EXPECT_EQ(BuildLookupIndexes(*table, "t", *table, "t", index, dir.File("out"), "a/b/c.idx", [] { return true; }, error), 1)
        << error;
    // This build comes last because its files stay in the out folder, where leftovers() would
    // report them.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("out/a/b/c.idx")));
}

}  // namespace
