/*
 * Builds attribute indexes over a small table and checks the descriptor that lists index files. A
 * table of 50 rows with predictable values is written first, BuildAttributeIndex makes an index
 * from one field and appends its file name to a list, and the index is searched through the reader
 * and compared with a direct scan. Directory listings before the end of a test show which files
 * were made and that the table kept its name, also after a failed build.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/Bixx/ixx/IxxFileReader.h"
#include "engine/Bixx/values/TypedValue.h"
#include "engine/codecs/kvi/KviWriter.h"
#include "engine/network/build/outputs/AttributeIndexes.h"
#include "tests/engine/network/build/Raises.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

namespace fs = std::filesystem;

// A table of one block with the integer fields "EdgeFID" (r % 7) and
// "Sequence" (r / 7) for rows r = 0 .. 49.
void WritePathTable(const std::string& path) {
    // Both fields are registered before BeginRecord, and the values are added before EndRecord and
    // Write. Row 23, for example, gets EdgeFID 2 and Sequence 3. A failed ASSERT leaves just this
    // helper, not the calling test.
    kvcodec::CKviWriter w;
    ASSERT_TRUE(w.AddItem(2));
    kvcodec::SKviFieldDesc a, b;
    a.name = u"EdgeFID";
    a.type = b.type = 4;
    a.width = b.width = 8;
    b.name = u"Sequence";
    ASSERT_TRUE(w.RegisterItem(0, a));
    ASSERT_TRUE(w.RegisterItem(1, b));
    ASSERT_TRUE(w.BeginRecord(50));
    for (int r = 0; r < 50; ++r) {
        ASSERT_TRUE(w.AddToIndex(0, r, std::int32_t{r % 7}));
        ASSERT_TRUE(w.AddToIndex(1, r, std::int32_t{r / 7}));
    }
    ASSERT_TRUE(w.EndRecord());
    ASSERT_TRUE(w.Write(path));
}

// Collects the ids found for one value. The set makes the result independent of the order in which
// the reader delivers them, and a value without matches gives an empty set.
std::set<std::uint32_t> Lookup(const std::u16string& index, std::int32_t value) {
    kvo2x0ixx::CIxxFileReader reader;
    EXPECT_TRUE(reader.Open(index.c_str()));
    const decore::gis_variant_t v = decore::gis_variant_t::FromInt32(value);
    std::set<std::uint32_t> ids;
    std::uint32_t id = 0;
    const int n = reader.Search(&v, 1);
    // First is called just when the search found something; after that Next drives the loop until
    // it returns false.
    for (bool more = n > 0 && reader.First(&id); more; more = reader.Next(&id)) ids.insert(id);
    return ids;
}

std::set<std::string> Files(const testsupport::TempDir& dir) {
    std::set<std::string> files;
    for (const auto& f : fs::directory_iterator(dir.File(""))) files.insert(f.path().filename().string());
    return files;
}

}  // namespace

TEST(IndexDescriptor, HeaderLinesAndFooterByteForByte) {
    const std::string header = "<?xml version=\"1.0\"?>\r\n<KVOINDEXDESCRIPTORFILE>\r\n  <ATTRIBUTEINDEXES>\r\n";
    const std::string footer = "  </ATTRIBUTEINDEXES>\r\n</KVOINDEXDESCRIPTORFILE> ";
    // The sizes are checked on the literals themselves, so a lost carriage return or the footer's
    // closing blank is noticed here and not as a mismatch further down.
    ASSERT_EQ(header.size(), 71u);
    ASSERT_EQ(footer.size(), 49u);
    EXPECT_EQ(IndexDescriptorText({}), header + footer);
    testsupport::TempDir dir("idi");
    // The stream is a temporary, closed at the end of the statement, so the old content is on disk
    // before the descriptor is written.
    std::ofstream(dir.File("SPQ.idi")) << "an older, longer descriptor that is replaced whole";
    std::vector<int> progress;
    // The descriptor takes the table's path with the extension exchanged: SPQ.kvr leads to
    // SPQ.idi.
    WriteIndexDescriptor(dir.Win("SPQ.kvr"), {u"spqedgefid.ixx", u"spqsequence.ixx", u"spqsignpostid.ixx"},
                         [&](int p) { progress.push_back(p); });
    EXPECT_EQ(dir.Read("SPQ.idi"), header + "    <ATTRIBUTEINDEX path=\"spqedgefid.ixx\"/>\r\n" +
                                       "    <ATTRIBUTEINDEX path=\"spqsequence.ixx\"/>\r\n" +
                                       "    <ATTRIBUTEINDEX path=\"spqsignpostid.ixx\"/>\r\n" + footer);
    // One call follows each of the three names, at 100/3 = 33, 200/3 = 66 and 100, and a last 100
    // ends the write.
    EXPECT_EQ(progress, (std::vector<int>{33, 66, 100, 100}));
    EXPECT_TRUE(buildtest::Raises([&] { WriteIndexDescriptor(dir.Win("missing/t.kvr"), {u"a.ixx"}); }));
}

TEST(AttributeIndex, LowerCaseNameAnswersLikeAScanAndTableKeepsItsName) {
    testsupport::TempDir dir("ixx");
    WritePathTable(dir.File("SPQ.kvr"));
    // A table of the builder's temporary name stays as it is.
    std::ofstream(dir.File("SPQ.kvo")) << "not the path table";
    std::vector<std::u16string> names;
    // The file name is the table's stem and the field name joined in lower case. Flag 1 makes the
    // index answer with row numbers.
    BuildAttributeIndex(dir.Win("SPQ.kvr"), u"EdgeFID", 1, u"1000", names);
    BuildAttributeIndex(dir.Win("SPQ.kvr"), u"Sequence", 0, u"256", names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"spqedgefid.ixx", u"spqsequence.ixx"}));
    EXPECT_EQ(dir.Read("SPQ.kvo"), "not the path table");
    // Each index comes with an .xml file of the same stem, and nothing else is left behind.
    EXPECT_EQ(Files(dir), (std::set<std::string>{"SPQ.kvr", "SPQ.kvo", "spqedgefid.ixx", "spqedgefid.xml",
                                                 "spqsequence.ixx", "spqsequence.xml"}));
    for (std::int32_t v = 0; v < 7; ++v) {
        std::set<std::uint32_t> want;
        for (std::uint32_t r = 0; r < 50; ++r)
            if (r % 7 == static_cast<std::uint32_t>(v)) want.insert(r);
        // For value 3 the scan expects rows 3, 10, 17, 24, 31, 38 and 45.
        EXPECT_EQ(Lookup(dir.Win("spqedgefid.ixx"), v), want) << v;
    }
    // Flag 0: the index gives block numbers, not rows.
    EXPECT_EQ(Lookup(dir.Win("spqsequence.ixx"), 7), (std::set<std::uint32_t>{0}));
    // The largest Sequence is 49 / 7 = 7, so 8 has no entry.
    EXPECT_TRUE(Lookup(dir.Win("spqsequence.ixx"), 8).empty());
}

TEST(AttributeIndex, AFailedBuildIsReportedAndTheTableKeepsItsName) {
    testsupport::TempDir dir("ixx");
    WritePathTable(dir.File("SPQ.kvr"));
    std::vector<std::u16string> names;
    const auto [code, text] =
        buildtest::ErrorOf([&] { BuildAttributeIndex(dir.Win("SPQ.kvr"), u"NoSuchField", 0, u"256", names); });
    EXPECT_EQ(code, -16);
    EXPECT_NE(text.find(u"spqnosuchfield.ixx"), std::u16string::npos);
    // The failed build leaves neither a partial index nor its .xml, and the table is still under
    // its own name.
    EXPECT_EQ(Files(dir), (std::set<std::string>{"SPQ.kvr"}));
    // A missing table: nothing is renamed, the failure names the table.
    EXPECT_EQ(buildtest::ErrorOf([&] { BuildEidIndex(dir.Win("absent.kvr")); }).first, -16);
    EXPECT_EQ(Files(dir), (std::set<std::string>{"SPQ.kvr"}));
}
