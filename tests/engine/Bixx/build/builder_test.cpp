// Indexes built over Kvo tables of the Ontario layers: every key looked up
// through the index reader gives exactly the records (or blocks) that a scan
// of the table finds under that key.
#include <gtest/gtest.h>

#include "engine/Bixx/encoders/Encoders.h"
#include "engine/Bixx/encoders/KeyEncoder.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "tests/engine/Bixx/build/BuildFixture.h"

namespace build_test {
namespace {

using decore::gis_variant_t;
using testsupport::TempDir;

// Builds attribute indexes over small tables and checks what the index reader returns for them.
// The parameterized test runs the cases below and compares lookups with a scan that encodes the
// same rows through a separate encoder. The other tests cover formula keys, word keys, progress
// reports with the one-key flag, and an empty table. BuildOne returns nothing, so the outcome of a
// build is read from the Recorder passed to it, and the index file is opened afterwards.
struct Case {
    const char* name;
    bool roads;           // roads table, else populated places
    const char* field;
    GUID encoder;
    const char* params;   // encoder parameters, or null
    std::uint32_t flags;  // key width and identifier kind
    // Used both to write the table and to recount block numbers in the scan, so the two always
    // agree.
    int blockRows;
};

// With kIdTypeFlag the expected identifiers are record numbers, without it block numbers. A name
// becomes part of a folder name, an index file name and a test name, so keep it unique and made of
// letters, digits and underscores.
const Case kCases[] = {
    {"class_records", true, "CLASS", UintEncoder::kClassId, nullptr, kWidth32 | kIdTypeFlag, 500},
    {"class_blocks", true, "CLASS", UintEncoder::kClassId, nullptr, kWidth32, 500},
    {"road_charcode", true, "ROAD_", CharCodeEncoder::kClassId, "4", kWidth32 | kIdTypeFlag, 700},
    {"geoname_charcode", false, "GEONAME", CharCodeEncoder::kClassId, "2", kWidth16 | kIdTypeFlag, 50},
    {"geoname_soundex", false, "GEONAME", StrSoundexEncoder::kClassId, nullptr, kWidth32 | kIdTypeFlag, 50},
    {"geoname_soundex_blocks", false, "GEONAME", StrSoundexEncoder::kClassId, nullptr, kWidth16, 7},
};

class IxxBuildOntario : public ::testing::TestWithParam<Case> {};

TEST_P(IxxBuildOntario, EveryKeyGivesTheRecordsOfAScan) {
    const Case& c = GetParam();
    TempDir dir(c.name);
    const shptable::Source& src = c.roads ? Ontario::Get().roads : Ontario::Get().places;
    WriteTable(src, dir.File("t"), c.blockRows);
    const std::string index = dir.File("t.idx_" + std::string(c.name) + ".ixx");
    Recorder status;
    BuildOne(dir.File("t.kvo"), index, c.flags, c.encoder, FieldsText(c.field, c.params), &status);
    ASSERT_TRUE(status.Has(kInfo, "Attribute index created")) << status.Dump();
    EXPECT_EQ(status.Count(kError), 0) << status.Dump();
    // The key sort spills to a file named after the table with the extension .btr, which must not
    // outlive the build.
    EXPECT_FALSE(fs::exists(dir.File("t.btr")));

    const shptable::ReadTableData table = shptable::ReadTable(dir.File("t.kvo"));
    const shptable::ReadField* field = nullptr;
    for (const auto& f : table.fields)
        if (f.name == c.field) field = &f;
    ASSERT_NE(field, nullptr);

    // The record's value as the build sees it, and its key by a fresh encoder.
    auto valueOf = [&](int r) {
        if (field->nulls[static_cast<std::size_t>(r)]) return gis_variant_t();
        if (field->type == kvodb_utils::kFieldText)
            return gis_variant_t::FromString(decore::str_t(field->texts[static_cast<std::size_t>(r)].c_str()));
        return gis_variant_t::FromInt32(static_cast<std::int32_t>(field->integers[static_cast<std::size_t>(r)]));
    };
    // Setup has to come before the first Encode. It receives the same flags, field and parameters
    // as the build, since otherwise the keys of the scan would not be comparable with those in the
    // index.
    IEncoder* encoder = CreateKeyEncoder(c.encoder, 0);
    FieldDescription d;
    d.name = c.field;
    d.kind = field->type;
    std::string params = c.params != nullptr ? std::string("<params>") + c.params + "</params>" : "";
    encoder->Setup(c.flags, decore::str_t(params.c_str()), {d});
    std::map<std::uint64_t, std::set<std::uint32_t>> scan;
    std::map<std::uint64_t, int> sample;
    // Only the inner loop advances r, while b counts blocks. With 500 rows per block, row 499
    // falls in block 0 and row 500 in block 1. The second bound on r lets the last block be short.
    for (int b = 0, r = 0; r < table.rows; ++b)
        for (int k = 0; k < c.blockRows && r < table.rows; ++k, ++r) {
            const gis_variant_t v = valueOf(r);
            std::uint64_t key = 0;
            decore::str_t error;
            // Rows for which the encoder yields no key are left out of the expected result.
            if (encoder->Encode(&v, 1, &key, &error) != kKey) continue;
            // The set folds repeats: many rows of one block that share a key give a single block
            // number.
            scan[key].insert((c.flags & kIdTypeFlag) ? static_cast<std::uint32_t>(r) : static_cast<std::uint32_t>(b));
            // The reader is searched by value, not by key, so one row is remembered for each key.
            // emplace keeps the first row; when several values share a key, one of them is enough
            // to search with.
            sample.emplace(key, r);
        }
    encoder->Release();
    // Guards against a nearly empty scan, with which the lookup loop below would pass while
    // checking almost nothing.
    ASSERT_GT(scan.size(), 3u);

    CIxxFileReader reader;
    reader.Open(W(index).c_str());
    EXPECT_EQ(reader.IsIdTypeClear(), (c.flags & kIdTypeFlag) ? 0 : 1);
    for (const auto& [key, ids] : scan) {
        SCOPED_TRACE(key);
        // Comparing whole sets catches both missing and extra identifiers. An identifier returned
        // twice would go unnoticed, because Lookup also collects into a set.
        EXPECT_EQ(Lookup(reader, valueOf(sample[key])), ids);
    }
}

INSTANTIATE_TEST_SUITE_P(Layers, IxxBuildOntario, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A formula key: the fields come from the names in the formula, and the
// build-parameter file keeps the three formula texts.
TEST(IxxBuildFormula, KeysOfAFormulaOverTheRecordsFields) {
    TempDir dir("formula");
    WriteTable(Ontario::Get().roads, dir.File("roads"), 500);
    // Only buildertext decides the keys: a CLASS of 12 gives 12 * 10 + 3 = 123. The other two
    // texts are checked in the XML file further down.
    const std::u16string text =
        u"<encoder><params buildertext=\"&quot;CLASS&quot; * 10 + 3\" builderlang=\"\" "
        u"querytext=\"&quot;CLASS&quot;\" iditext=\"id &amp; more\"/></encoder>";
    Recorder status;
    BuildOne(dir.File("roads.kvo"), dir.File("f.ixx"), kWidth32 | kIdTypeFlag, kFormulaEncoderId, text, &status);
    ASSERT_TRUE(status.Has(kInfo, "Attribute index created")) << status.Dump();
    const shptable::ReadTableData t = shptable::ReadTable(dir.File("roads.kvo"));
    std::map<std::uint64_t, std::set<std::uint32_t>> scan;
    for (const auto& f : t.fields)
        if (f.name == "CLASS")
            for (int r = 0; r < t.rows; ++r)
                if (!f.nulls[static_cast<std::size_t>(r)])
                    scan[static_cast<std::uint64_t>(f.integers[static_cast<std::size_t>(r)] * 10 + 3)].insert(
                        static_cast<std::uint32_t>(r));
    ASSERT_GT(scan.size(), 3u);
    CIxxFileReader reader;
    reader.Open(W(dir.File("f.ixx")).c_str());
    for (const auto& [key, ids] : scan) {
        SCOPED_TRACE(key);
        // The key is passed as quotient and remainder by 256, matching the default divisor of
        // BuildOne. Key 123 becomes 0 and 123, key 263 becomes 1 and 7. The result is the number
        // of matching records.
        ASSERT_EQ(reader.SearchKey(key / 256, key % 256), static_cast<int>(ids.size()));
        std::set<std::uint32_t> got;
        std::uint32_t id = 0;
        for (bool more = reader.First(&id); more; more = reader.Next(&id)) got.insert(id);
        EXPECT_EQ(got, ids);
    }
    const std::string xml = ReadText(dir.File("f.xml"));
    // The labels do not follow the attribute names: querytext appears as "Formula Key" and iditext
    // as "Formula Query". Quotes and ampersands must be escaped again in the written file.
    EXPECT_NE(xml.find("\t<build:Encoder GUID = \"9b899476-b7ee-40a9-a15a-0758ba27f915\">\n"
                       "\t\t<build:Param name = \"Formula Build\" value = \"&quot;CLASS&quot; * 10 + 3\"/>\n"
                       "\t\t<build:Param name = \"Formula Key\" value = \"&quot;CLASS&quot;\"/>\n"
                       "\t\t<build:Param name = \"Formula Query\" value = \"id &amp; more\"/>\n"
                       "\t</build:Encoder>\n"),
              std::string::npos)
        << xml;
}

// With index substrings the whole text and each of its words is a key.
TEST(IxxBuildSubstrings, WordsOfANameFindTheirRecord) {
    TempDir dir("words");
    WriteTable(Ontario::Get().places, dir.File("places"), 40);
    Recorder status;
    BuildOne(dir.File("places.kvo"), dir.File("w.ixx"), kWidth32 | kIdTypeFlag | kSubstrings,
             CharCodeEncoder::kClassId, FieldsText("GEONAME", "4"), &status);
    ASSERT_TRUE(status.Has(kInfo, "Attribute index created")) << status.Dump();
    CIxxFileReader reader;
    reader.Open(W(dir.File("w.ixx")).c_str());
    // The flag is read back from the index, so a reader can tell that word keys are present.
    EXPECT_EQ(reader.GetFlags() & kSubstrings, static_cast<std::uint32_t>(kSubstrings));
    // "Otter Lake" is record 33, "Glen Robertson" record 57.
    EXPECT_TRUE(Lookup(reader, gis_variant_t::FromString("Lake")).count(33));
    // Membership is tested instead of equality because other records may contain the same word or
    // share its key.
    EXPECT_TRUE(Lookup(reader, gis_variant_t::FromString("Otter")).count(33));
    EXPECT_TRUE(Lookup(reader, gis_variant_t::FromString("Robertson")).count(57));
    EXPECT_FALSE(Lookup(reader, gis_variant_t::FromString("Robertson")).count(33));

    // Two fields: the request is dropped with one warning.
    Recorder two;
    // The formula uses FID alone, yet two fields are listed, and that is what rules out
    // substrings. The build still has to succeed.
    BuildOne(dir.File("places.kvo"), dir.File("w2.ixx"), kWidth64 | kIdTypeFlag | kSubstrings, kFormulaEncoderId,
             u"<encoder><fields><field name=\"GEONAME\"/><field name=\"FID\"/></fields>"
             u"<params buildertext=\"&quot;FID&quot;\" querytext=\"\" iditext=\"\"/></encoder>",
             &two);
    ASSERT_TRUE(two.Has(kInfo, "Attribute index created")) << two.Dump();
    EXPECT_TRUE(two.Has(kWarning, "IndexSubstrings flag ignored")) << two.Dump();
    CIxxFileReader r2;
    r2.Open(W(dir.File("w2.ixx")).c_str());
    EXPECT_EQ(r2.GetFlags() & kSubstrings, 0u);
}

// Reports and progress of a build, and the one-key flag of block indexes.
TEST(IxxBuildReports, ProgressTextsAndTheOneKeyPerBlockFlag) {
    TempDir dir("reports");
    // With one row per block, no block can hold more than one key.
    WriteTable(Ontario::Get().roads, dir.File("roads"), 1);  // one record per block
    Recorder status;
    BuildOne(dir.File("roads.kvo"), dir.File("c.ixx"), kWidth32, CharCodeEncoder::kClassId, FieldsText("ROAD_", "2"),
             &status);
    ASSERT_TRUE(status.Has(kInfo, "Attribute index created")) << status.Dump();
    EXPECT_TRUE(status.Has(kInfo, "Field ROAD_"));
    EXPECT_TRUE(status.Has(kWarning, "Unexpected NULL value in the input data")) << status.Dump();
    // The null report is therefore the only warning of this build.
    EXPECT_EQ(status.Count(kWarning), 1);
    std::vector<std::pair<std::string, int>> expected;
    // The closing position is one past the record count, and a call with empty text and position 0
    // follows it. The whole list is compared, so an additional progress call would fail the test.
    expected.push_back({"3982 records processed ", 3983});
    expected.push_back({"", 0});
    EXPECT_EQ(status.progress, expected);
    EXPECT_EQ(status.ranges.front(), (std::pair<int, int>{0, 3982}));
    CIxxFileReader one;
    one.Open(W(dir.File("c.ixx")).c_str());
    // In a block index, kNumericFlag is the bit that tells that no block holds more than one key.
    EXPECT_EQ(one.GetFlags() & kNumericFlag, static_cast<std::uint32_t>(kNumericFlag));

    // Blocks of 500 hold several values: the flag is cleared.
    WriteTable(Ontario::Get().roads, dir.File("roads500"), 500);
    Recorder many;
    // The 3982 rows fill seven blocks of 500 and leave 482 for an eighth, so blocks mix different
    // CLASS values.
    BuildOne(dir.File("roads500.kvo"), dir.File("d.ixx"), kWidth32, UintEncoder::kClassId, FieldsText("CLASS"), &many);
    CIxxFileReader several;
    several.Open(W(dir.File("d.ixx")).c_str());
    EXPECT_EQ(several.GetFlags() & kNumericFlag, 0u);
}

// A table without records: no key, no block, and still an index.
TEST(IxxBuildReports, ATableWithoutRecordsGivesAnEmptyIndex) {
    TempDir dir("empty");
    shptable::Source s;
    s.name = "empty";
    // The columns are declared but receive no values, which gives the table a schema without rows.
    s.columns = {shptable::MakeColumn("FID", "INT32", "OID", kvodb_utils::CdfKind::NL32, shptable::ValueForm::Integer),
                 shptable::MakeColumn("N", "INT32", "INT32", kvodb_utils::CdfKind::NL32, shptable::ValueForm::Integer)};
    WriteTable(s, dir.File("empty"), 100);
    Recorder status;
    BuildOne(dir.File("empty.kvo"), dir.File("e.ixx"), kWidth32 | kIdTypeFlag, UintEncoder::kClassId, FieldsText("N"),
             &status);
    ASSERT_TRUE(status.Has(kInfo, "Attribute index created")) << status.Dump();
    EXPECT_EQ(status.progress, (std::vector<std::pair<std::string, int>>{{"0 records processed ", 1}, {"", 0}}));
    CIxxFileReader reader;
    reader.Open(W(dir.File("e.ixx")).c_str());
    // The file must open normally even though it holds no blocks.
    EXPECT_EQ(reader.BlockCount(), 0u);
    // Lookup calls First only when Search reports a match, so a search without matches ends in an
    // empty set.
    EXPECT_TRUE(Lookup(reader, gis_variant_t::FromInt32(0)).empty());
}

}  // namespace
}  // namespace build_test
