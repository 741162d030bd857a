// Tables written by the container writer from every sample shapefile, in
// both versions, opened through the source-table factory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/network/model/SourceTables.h"
#include "engine/network/weights/ValueSources.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

namespace {

namespace fs = std::filesystem;

// Writes each sample shapefile as a table in two versions, once for the whole suite, then opens
// the results through the source-table factory and checks what comes out. The suite set-up fills a
// shared list of written tables; tests read that list and put damaged or partial copies under
// names of their own, so the originals stay intact for whichever test runs next. The tests cover
// whole tables, a table with no index, a foreign index, cut files and randomly changed bytes. One
// last test needs no written table and checks the error codes for a missing file and for building
// before any open.
std::vector<std::string> Shapefiles() {
    std::vector<std::string> out;
    // Only the .shp member of each shapefile counts, so a shapefile with several side files is
    // listed once, as its path without extension.
    for (const auto& e : fs::directory_iterator(QUILLON_TEST_DATA_DIR "/shapefiles"))
        if (e.path().extension() == ".shp") out.push_back((e.path().parent_path() / e.path().stem()).string());
    // Directory iteration has no fixed order; sorting keeps the positions in s_tables the same
    // from run to run, which the tests that pick tables by index rely on.
    std::sort(out.begin(), out.end());
    return out;
}

std::u16string Wide(const std::string& host) { return win32::FromHostPath(host); }

using testsupport::Narrow;

class CatalogueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_scratch = std::make_unique<testsupport::TempDir>("catalogue");
        s_folder = s_scratch->Path();
        for (const std::string& base : Shapefiles()) {
            // Both versions of one shapefile are stored next to each other, 0x200 first: even
            // indexes hold 0x200 and odd ones 0x900.
            for (int version : {0x200, 0x900}) {
                Table t;
                t.source = shptable::Load(base, version);
                t.path = s_folder + "/" + t.source.name + (version == 0x200 ? "_v2" : "_v9");
                // The last argument is a fifth of the rows, rounded up: 12 rows give 16 / 5 = 3.
                // With no rows 4 / 5 is 0, which max raises to 1.
                shptable::Write(t.source, t.path, version, std::max(1, (t.source.rows + 4) / 5));
                t.version = version;
                s_tables.push_back(std::move(t));
            }
        }
    }
    static void TearDownTestSuite() {
        s_tables.clear();
        s_scratch.reset();
    }

    struct Table {
        shptable::Source source;
        std::string path;  // without extension
        int version = 0;
    };
    // Static because gtest builds a new fixture object for each test, while the written tables are
    // shared by the whole suite.
    static inline std::unique_ptr<testsupport::TempDir> s_scratch;
    static inline std::string s_folder;
    static inline std::vector<Table> s_tables;

    // Each call uses a new factory, so no test depends on an earlier open. The error pointer may
    // be null.
    static bool OpenTable(const std::string& path, CMyUnkPtr<CRoutingTableBase>& out, CIMErrorInfo* error) {
        CSourceTableFactory factory(ValueSourceMaker());
        return factory.OpenAndRun(Wide(path).c_str(), out, error);
    }
};

TEST_F(CatalogueTest, EveryWrittenTableListsItsFieldsAndOnlyShapesPassTheDataSetTest) {
    // With an empty list the loop below would check nothing and still pass.
    ASSERT_FALSE(s_tables.empty());
    for (const Table& t : s_tables) {
        SCOPED_TRACE(t.path);
        CMyUnkPtr<CRoutingTableBase> table;
        CIMErrorInfo error;
        ASSERT_TRUE(OpenTable(t.path + ".kvo", table, &error)) << error.Code();
        // Has to stop the test on a mismatch, since the loop uses the field number as an index
        // into the source columns.
        ASSERT_EQ(table->GetFieldCount(), static_cast<int>(t.source.columns.size()));
        int shapes = 0;
        for (int i = 0; i < table->GetFieldCount(); ++i) {
            CMyUnkPtr<CFieldEntry> field;
            ASSERT_TRUE(table->GetField(i, field));
            const shptable::Column& c = t.source.columns[static_cast<std::size_t>(i)];
            EXPECT_EQ(Narrow(field->Name().GetString()), c.name);
            CMyUnkPtr<CBoundFieldView> view;
            const bool isShape = table->GetBoundField(i, view);
            EXPECT_EQ(isShape, c.form == shptable::ValueForm::Shape) << c.name;
            if (isShape) {
                ++shapes;
                double factor = 0;
                EXPECT_TRUE(view->GetFixedFactor(&factor));
                EXPECT_GT(factor, 0.0);
                // The written index covers the shape field: a query over the
                // whole grid selects every block that holds a shape.
                CMyUnkPtr<CSpatialFieldIndex> index;
                ASSERT_TRUE(view->GetFieldIndex(index));
                CMyUnkPtr<CBitSetSelection> hits;
                CGridBox all;
                // Half the limits, so that a width still fits: the low corner is -2^62 and the
                // high one 2^62 - 1, which makes their difference 2^63 - 1, exactly INT64_MAX. The
                // full limits would overflow it.
                all.v[0] = all.v[1] = INT64_MIN / 2;
                all.v[2] = all.v[3] = INT64_MAX / 2;
                ASSERT_TRUE(index->Query(all, hits, nullptr));
                EXPECT_GT(hits->Bits().Population(), 0u);
            }
        }
        EXPECT_EQ(shapes, 1);
        CMyUnkPtr<CFieldEntry> none;
        // The count itself is the first number past the last field and must be refused.
        EXPECT_FALSE(table->GetField(table->GetFieldCount(), none));
        EXPECT_EQ(table->GetRecordCount(), static_cast<std::uint32_t>(t.source.rows));
    }
}

TEST_F(CatalogueTest, TableWithoutIndexOpensWithoutSpatialIndex) {
    const Table& t = s_tables.front();
    const std::string copy = s_folder + "/noindex";
    // Only the .kvo is copied, and no other test writes a noindex.kvi, so the table has no index
    // beside it.
    fs::copy_file(t.path + ".kvo", copy + ".kvo", fs::copy_options::overwrite_existing);
    CMyUnkPtr<CRoutingTableBase> table;
    ASSERT_TRUE(OpenTable(copy + ".kvo", table, nullptr));
    // An unchecked cast: it holds only as long as the factory makes a CRoutingKvoTable for a .kvo
    // path.
    auto* kvo = static_cast<CRoutingKvoTable*>(table.Object());
    EXPECT_FALSE(kvo->HasSpatialIndex());
}

TEST_F(CatalogueTest, IndexOfAnotherTableIsRefused) {
    // Four tables mean two shapefiles in two versions each, so index 2 is the second shapefile in
    // the version of index 0.
    ASSERT_GE(s_tables.size(), 4u);
    const Table& a = s_tables[0];
    const Table& b = s_tables[2];  // another shapefile, same version
    const std::string mixed = s_folder + "/mixed";
    fs::copy_file(a.path + ".kvo", mixed + ".kvo", fs::copy_options::overwrite_existing);
    fs::copy_file(b.path + ".kvi", mixed + ".kvi", fs::copy_options::overwrite_existing);
    CMyUnkPtr<CRoutingTableBase> table;
    CIMErrorInfo error;
    EXPECT_FALSE(OpenTable(mixed + ".kvo", table, &error));
    EXPECT_EQ(error.Code(), -5);
    EXPECT_TRUE(table.IsEmpty());
}

std::vector<char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Truncation matters because tests write the same path repeatedly: a shorter content must not keep
// the tail of a longer one.
void WriteAll(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(CatalogueTest, TruncatedIndexIsRefused) {
    const Table& t = s_tables.front();
    const std::string cut = s_folder + "/cut";
    fs::copy_file(t.path + ".kvo", cut + ".kvo", fs::copy_options::overwrite_existing);
    std::vector<char> kvi = ReadAll(t.path + ".kvi");
    // The fixed lengths need an index of at least 30 bytes, or the end iterator would pass the end
    // of the data.
    for (std::size_t keep : {std::size_t{0}, std::size_t{7}, std::size_t{30}, kvi.size() / 2, kvi.size() - 1}) {
        WriteAll(cut + ".kvi", std::vector<char>(kvi.begin(), kvi.begin() + static_cast<std::ptrdiff_t>(keep)));
        CMyUnkPtr<CRoutingTableBase> table;
        CIMErrorInfo error;
        EXPECT_FALSE(OpenTable(cut + ".kvo", table, &error)) << keep;
    }
    // A table cut inside its sections or directory (they follow the column
    // data) is refused too.
    fs::copy_file(t.path + ".kvi", cut + ".kvi", fs::copy_options::overwrite_existing);
    // The whole index is back in place by now, so a refusal below comes from the cut table alone.
    const std::vector<char> kvo = ReadAll(t.path + ".kvo");
    for (std::size_t keep : {std::size_t{0}, std::size_t{3}, std::size_t{20}, kvo.size() - 1, kvo.size() - 9}) {
        WriteAll(cut + ".kvo", std::vector<char>(kvo.begin(), kvo.begin() + static_cast<std::ptrdiff_t>(keep)));
        CMyUnkPtr<CRoutingTableBase> table;
        EXPECT_FALSE(OpenTable(cut + ".kvo", table, nullptr)) << keep;
    }
}

// Mutated tables and indexes either open or are refused: never a crash, a
// hang or an unbounded allocation (the sanitizer build checks the rest).
TEST_F(CatalogueTest, MutatedFilesAreHandledCleanly) {
    // A fixed seed gives the same edits in every run, so a failure can be repeated.
    std::mt19937 random(20261219);
    const std::string work = s_folder + "/mutated";
    int refused = 0;
    // An odd step alternates the versions: 0 is 0x200, 3 is 0x900, 6 is 0x200 again.
    for (std::size_t k = 0; k < s_tables.size(); k += 3) {
        const Table& t = s_tables[k];
        const std::vector<char> kvo = ReadAll(t.path + ".kvo");
        const std::vector<char> kvi = ReadAll(t.path + ".kvi");
        for (int round = 0; round < 40; ++round) {
            std::vector<char> a = kvo, b = kvi;
            // Even rounds damage the table and odd ones the index; the other file is written
            // whole.
            std::vector<char>& target = round % 2 ? b : a;
            const int edits = 1 + static_cast<int>(random() % 4);
            // The header and the sections behind the column data.
            const std::size_t span = std::min<std::size_t>(target.size(), 300);
            for (int e = 0; e < edits; ++e) {
                // Picks a byte from the first or the last span bytes with equal chance: in 1000
                // bytes, offsets 0 to 299 or 700 to 999.
                const std::size_t at = random() % 2 ? random() % span : target.size() - 1 - random() % span;
                target[at] = static_cast<char>(random() & 0xFF);
            }
            WriteAll(work + ".kvo", a);
            WriteAll(work + ".kvi", b);
            CMyUnkPtr<CRoutingTableBase> table;
            CIMErrorInfo error;
            if (!OpenTable(work + ".kvo", table, &error)) {
                ++refused;
                EXPECT_TRUE(table.IsEmpty());
                continue;
            }
            for (int i = 0; i < table->GetFieldCount(); ++i) {
                CMyUnkPtr<CBoundFieldView> view;
                if (!table->GetBoundField(i, view)) continue;
                CMyUnkPtr<CSpatialFieldIndex> index;
                if (!view->GetFieldIndex(index)) continue;
                CMyUnkPtr<CBitSetSelection> hits;
                // The result is ignored, as a damaged index may select anything; the query only
                // has to return.
                index->Query(CGridBox(), hits, nullptr);
            }
        }
    }
    // Shows that the edits reach bytes the reader checks; if every mutated file opened, the
    // refusal branch would go untested.
    EXPECT_GT(refused, 0);
}

TEST(SourceTableFactory, MissingFileAndSecondOpen) {
    CSourceTableFactory factory(ValueSourceMaker());
    CMyUnkPtr<CRoutingTableBase> table;
    CIMErrorInfo error;
    EXPECT_FALSE(factory.OpenAndRun(u"/nonexistent/none.kvo", table, &error));
    EXPECT_EQ(error.Code(), -14);

    // Build without an earlier open has nothing to build from and reports -5, unlike the -14 of a
    // missing file.
    CTableSource source(ValueSourceMaker());
    EXPECT_FALSE(source.Build(table, &error));
    EXPECT_EQ(error.Code(), -5);
}

}  // namespace
