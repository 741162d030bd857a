/*
 * Checks how CTableOpener picks a source for a path and how CSourceTableReader reads attributes
 * through the same choice, using small tables written to a temporary directory. A map-backed
 * resolver supplies registered tables: one test hands it to the opener, another installs it with
 * SetBuildTableResolver. A LogScope captures the posted messages, so a failed open can be matched
 * with its code 51. The installed resolver stays in force between calls, so the last test puts an
 * empty one back before its final check.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/network/build/sources/SourceTableReader.h"
#include "engine/network/build/sources/TableOpener.h"
#include "engine/network/model/DbfSourceTable.h"
#include "engine/network/weights/ValueSources.h"
#include "tests/engine/network/build/Raises.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/engine/network/build/SmallTable.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

// Looks a path up exactly as spelled, with no case folding; a miss returns false and leaves the
// output handle untouched. The map holds its own handles, so a registered table lives at least as
// long as its entry.
class CMapResolver final : public ITableResolver {
public:
    bool Find(const std::u16string& path, CMyUnkPtr<ISourceTable>& out) override {
        const auto it = tables.find(path);
        if (it == tables.end()) return false;
        out = it->second;
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }
    std::map<std::u16string, CMyUnkPtr<ISourceTable>> tables;

private:
    CMyUnkMember<CMapResolver> m_member{this, FALSE};
};

// Ends each name with a semicolon, so finding "ID_A;Kind;" in the result shows that the two fields
// are neighbours in that order, whatever other fields the table has.
std::u16string FieldNames(ISourceTable& t) {
    std::u16string names;
    for (int i = 0; i < t.GetFieldCount(); ++i) {
        CMyUnkPtr<CSourceField> f;
        EXPECT_TRUE(t.GetField(i, f));
        names += f->Name() + u";";
    }
    return names;
}

using buildtest::Raises;

}  // namespace

TEST(TableOpener, OpensByExtensionInAnyCaseAndReportsTheOthersWithCode51) {
    testsupport::TempDir dir("tableopener");
    buildtest::WriteTable(dir, "turns", {{"ID_A", false, {"1", "2", "3"}}, {"Kind", true, {"left", "", "uturn"}}});
    // The copy puts the same content under another extension in upper case, so the loop can expect
    // the same fields from it.
    std::filesystem::copy_file(dir.File("turns.kvo"), dir.File("turns.KVR"));
    buildtest::LogScope log;
    CTableOpener opener(ValueSourceMaker(), CMyUnkPtr<ITableResolver>());
    struct Case {
        std::string file;
        bool opens;
    };
    // The failing cases cover an extension that is not accepted, accepted extensions without a
    // file, and a name with no extension at all.
    for (const Case& c : {Case{"turns.kvo", true}, Case{"turns.KVR", true}, Case{"turns_src.dbf", true},
                          Case{"turns_src.shp", false}, Case{"missing.kvo", false}, Case{"missing.dbf", false},
                          Case{"turns", false}}) {
        SCOPED_TRACE(c.file);
        // One log spans the whole loop, so it is emptied here; otherwise the count of one below
        // would include posts of earlier cases.
        log.sink.posts.clear();
        CMyUnkPtr<ISourceTable> t;
        const std::u16string path = dir.Win(c.file);
        ASSERT_EQ(opener.Open(path, t), c.opens);
        if (!c.opens) {
            EXPECT_FALSE(t);
            ASSERT_EQ(log.sink.posts.size(), 1u);
            EXPECT_EQ(log.sink.posts[0], buildtest::RecordingSink::Post(2, 51, u"Can not open file: " + path));
            continue;
        }
        EXPECT_TRUE(log.sink.posts.empty());
        // Field lookup ignores case and gives -1 for an unknown name. The index of ID_A is only
        // bounded from below, since other fields may come before it, but Kind has to follow it
        // directly.
        const int a = FindTableField(*t, u"id_a");
        EXPECT_GE(a, 0);
        EXPECT_EQ(FindTableField(*t, u"KIND"), a + 1);
        EXPECT_EQ(FindTableField(*t, u"ID_B"), -1);
        EXPECT_NE(FieldNames(*t).find(u"ID_A;Kind;"), std::u16string::npos);
    }
}

TEST(TableOpener, RegisteredTablesComeFirstWhateverTheirExtension) {
    testsupport::TempDir dir("tableopener");
    buildtest::WriteTable(dir, "zones", {{"Zone_ID", false, {"7"}}});
    CMyUnkPtr<CDbfSourceTable> dbf;
    CreateCounted<CDbfSourceTable>(dbf);
    ASSERT_TRUE(dbf->Open(dir.Win("zones_src.dbf").c_str(), 0));
    CMyUnkPtr<CMapResolver> resolver;
    CreateCounted<CMapResolver>(resolver);
    // Both keys lead to one table object. The first has an extension the opener refuses for files,
    // the second names a file that also exists on disk, so success with the same object shows that
    // the resolver is asked first.
    resolver->tables[u"memory:zones.shp"].AssignFrom(dbf);
    resolver->tables[dir.Win("zones.kvo")].AssignFrom(dbf);
    CMyUnkPtr<ITableResolver> base;
    base.AssignFrom(resolver);
    buildtest::LogScope log;
    CTableOpener opener(ValueSourceMaker(), base);
    for (const std::u16string& path : {std::u16string(u"memory:zones.shp"), dir.Win("zones.kvo")}) {
        CMyUnkPtr<ISourceTable> t;
        ASSERT_TRUE(opener.Open(path, t));
        // Comparing addresses proves that the registered object itself came back, not a second
        // table opened from the same data.
        EXPECT_EQ(t.Object(), static_cast<ISourceTable*>(dbf.Object()));
    }
    CMyUnkPtr<ISourceTable> t;  // not registered: the file
    EXPECT_TRUE(opener.Open(dir.Win("zones_src.dbf"), t));
    EXPECT_NE(t.Object(), static_cast<ISourceTable*>(dbf.Object()));
    EXPECT_FALSE(opener.Open(u"memory:other.shp", t));
    // The log covers all four opens: the three that succeeded posted nothing, and the one post
    // belongs to "memory:other.shp".
    EXPECT_EQ(log.sink.posts.size(), 1u);
}

TEST(TableOpener, AttributeReadersOpenRegisteredAndDbaseTables) {
    testsupport::TempDir dir("tableopener");
    buildtest::WriteTable(dir, "zones", {{"Zone_ID", false, {"7", "300", "9"}}});
    buildtest::WriteTable(dir, "other", {{"Zone_ID", false, {"65534"}}});
    CMyUnkPtr<CDbfSourceTable> dbf;
    CreateCounted<CDbfSourceTable>(dbf);
    ASSERT_TRUE(dbf->Open(dir.Win("other_src.dbf").c_str(), 0));
    CMyUnkPtr<CMapResolver> resolver;
    CreateCounted<CMapResolver>(resolver);
    // The registered table holds 65534 while the file of the same path holds 7, 300 and 9, so the
    // identifiers read later tell which source was used.
    resolver->tables[dir.Win("zones.kvo")].AssignFrom(dbf);
    CMyUnkPtr<ITableResolver> base;
    base.AssignFrom(resolver);
    buildtest::LogScope log;
    struct Case {
        std::string file;
        bool registered;
        std::vector<std::u16string> ids;
    };
    for (const Case& c : {Case{"zones.kvo", false, {u"7", u"300", u"9"}}, Case{"zones_src.dbf", false, {u"7", u"300", u"9"}},
                          Case{"zones.kvo", true, {u"65534"}}}) {
        SCOPED_TRACE(c.file);
        // Set anew for every case, because the resolver of the previous case would otherwise still
        // apply. An empty handle sends the reader to the file.
        SetBuildTableResolver(c.registered ? base : CMyUnkPtr<ITableResolver>());
        CSourceTableReader t;
        t.OpenAttributes(dir.Win(c.file));
        ASSERT_EQ(t.GetCount(), c.ids.size());
        for (std::uint32_t r = 0; r < t.GetCount(); ++r) {
            // Starts at 9 so that the 0 expected below must have been written by the call.
            std::uint32_t block = 9;
            EXPECT_TRUE(t.GetBlockOfRecord(r, &block));
            EXPECT_EQ(block, 0u);
            // Seek selects the record that GetValueTextByName reads from; the field name is again
            // matched without regard to case.
            t.Seek(r);
            std::u16string id;
            EXPECT_TRUE(t.GetValueTextByName(u"zone_id", id));
            EXPECT_EQ(id, c.ids[r]);
        }
        std::uint32_t block = 0;
        // The count itself is the first invalid record number. GetBlockOfRecord answers it with
        // false, whereas Seek raises.
        EXPECT_FALSE(t.GetBlockOfRecord(t.GetCount(), &block));
        EXPECT_TRUE(Raises([&] { t.Seek(t.GetCount()); }));
    }
    SetBuildTableResolver(CMyUnkPtr<ITableResolver>());
    CSourceTableReader t;
    // Unlike the opener, which returns false, OpenAttributes raises when the table cannot be
    // opened. The single post checked next also shows that the loop above logged nothing.
    EXPECT_TRUE(Raises([&] { t.OpenAttributes(dir.Win("zones_src.shp")); }));
    ASSERT_EQ(log.sink.posts.size(), 1u);
    EXPECT_EQ(std::get<1>(log.sink.posts[0]), 51);
}
