#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/codecs/kvi/KviWriter.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "engine/network/config/filters/RoadGroupFilters.h"
#include "tests/engine/network/build/SmallTable.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

// The same values from the compressed table and from its dBASE source.
class SourceTableReaderKinds : public ::testing::TestWithParam<const char*> {};

TEST_P(SourceTableReaderKinds, TypedValuesByName) {
    testsupport::TempDir dir("sourcetable");
    buildtest::WriteTable(dir, "values", {{"NAME", true, {"Rue Haute", "Pl. d'Armes"}},
                                          {"Count", false, {"42", "-7"}},
                                          {"kmh", false, {"12.345", "0.5"}, 3}});
    CSourceTableReader t;
    t.OpenAttributes(dir.Win(GetParam()));
    const bool dbf = std::string(GetParam()).ends_with(".dbf");
    ASSERT_EQ(t.GetCount(), 2u);
    struct Case {
        std::uint32_t record;
        std::u16string name;
        std::int32_t count;
        double kmh;
    };
    for (const Case& c : {Case{0, u"Rue Haute", 42, 12.345}, Case{1, u"Pl. d'Armes", -7, 0.5}}) {
        t.Seek(c.record);
        std::u16string text = u"x";
        EXPECT_TRUE(t.GetString(u"name", text));
        EXPECT_EQ(text, c.name);
        std::int32_t count = 0;
        EXPECT_TRUE(t.GetInt(u"COUNT", &count));
        EXPECT_EQ(count, c.count);
        double v = 0;
        int scale = -1;
        EXPECT_TRUE(t.GetDouble(u"count", &v, &scale));  // an integer: scale 0
        EXPECT_EQ(v, c.count);
        EXPECT_EQ(scale, 0);
        ASSERT_TRUE(t.GetDouble(u"KMH", &v, &scale));
        EXPECT_DOUBLE_EQ(v, c.kmh);
        // shp2kvo stores the dBASE number as a floating-point field; the
        // dBASE table gives it as a decimal of three digits.
        EXPECT_EQ(scale, dbf ? 3 : 0);
        EXPECT_TRUE(t.GetValueTextByName(u"Count", text));
        EXPECT_EQ(text, std::u16string(c.count == 42 ? u"42" : u"-7"));
    }
    std::u16string text;
    std::int32_t n = 0;
    double v = 0;
    int scale = 0;
    EXPECT_FALSE(t.GetString(u"nothere", text));
    EXPECT_FALSE(t.GetInt(u"nothere", &n));
    EXPECT_FALSE(t.GetDouble(u"nothere", &v, &scale));
    EXPECT_FALSE(t.GetDouble(u"NAME", &v, &scale));  // a text is no number here
}

INSTANTIATE_TEST_SUITE_P(Tables, SourceTableReaderKinds, ::testing::Values("values.kvo", "values_src.dbf"));

// A condition names fields as the table's own look-up finds them: in any
// letter case. A field the table lacks is a failure, not an empty answer.
TEST(SourceTableReader, SelectFindsFieldsInAnyLetterCase) {
    testsupport::TempDir dir("sourceselect");
    buildtest::WriteTable(dir, "values", {{"type", true, {"primary", "residential", "primary"}},
                                          {"Lanes", false, {"2", "1", "3"}}});
    CSourceTableReader t;
    t.OpenAttributes(dir.Win("values.kvo"));
    ASSERT_EQ(t.GetCount(), 3u);
    struct Case {
        std::u16string expression;
        std::vector<std::uint32_t> records;
    };
    for (const Case& c : {Case{u"type = \"primary\"", {0, 2}}, Case{u"TYPE = \"primary\"", {0, 2}},
                          Case{u"Type = \"residential\"", {1}}, Case{u"lanes > \"1\"", {0, 2}},
                          Case{u"LANES > \"2\" AND TYPE = \"primary\"", {2}}, Case{u"lanes < \"3\" AND Type = \"primary\"", {0}}, Case{u"type = \"none\"", {}}}) {
        std::vector<std::uint32_t> out{99};
        EXPECT_TRUE(t.Select(c.expression, out)) << std::string(c.expression.begin(), c.expression.end());
        EXPECT_EQ(out, c.records) << std::string(c.expression.begin(), c.expression.end());
    }
    std::vector<std::uint32_t> out{99};
    EXPECT_FALSE(t.Select(u"nothere = \"primary\"", out));
    EXPECT_TRUE(out.empty());
}

// Level filters are written as users write them (constants bare or in
// apostrophes, an apostrophe in them doubled or escaped, fields bare or
// double-quoted); the stored form the build parameters carry must select
// the same records.
TEST(SourceTableReader, SelectsByStoredLevelFilters) {
    testsupport::TempDir dir("sourcelevels");
    buildtest::WriteTable(dir, "values", {{"type", true, {"highway.primary", "highway.secondary", "track", "O'Brien"}},
                                          {"kmh", false, {"50", "30", "-5", "60"}}});
    CSourceTableReader t;
    t.OpenAttributes(dir.Win("values.kvo"));
    struct Case {
        std::u16string filter;
        std::vector<std::uint32_t> records;
    };
    for (const Case& c : {Case{u"type = 'highway.primary'", {0}},
                          Case{u"type = 'highway.primary' OR type = 'highway.secondary'", {0, 1}},
                          Case{u"kmh >= 50", {0, 3}}, Case{u"kmh < 40 AND \"type\" <> 'track'", {1}},
                          Case{u"kmh = -5", {2}}, Case{u"TYPE = 'track' AND kmh < 0", {2}},
                          Case{u"type = 'O''Brien'", {3}}, Case{u"type = 'O\\'Brien' AND kmh > 50", {3}}}) {
        const std::string what(c.filter.begin(), c.filter.end());
        std::u16string stored;
        ASSERT_TRUE(netcfg::ConvertLevelFilter(c.filter, stored)) << what;
        std::vector<std::uint32_t> out{99};
        EXPECT_TRUE(t.Select(stored, out)) << what;
        EXPECT_EQ(out, c.records) << what;
    }
    std::u16string stored;
    EXPECT_FALSE(netcfg::ConvertLevelFilter(u"kmh + 1 > 50", stored));
}

// A filter over one text field answers as the same filter joined with a
// condition on another field that always holds: records of several blocks,
// values repeated, nulls and letter cases among them.
TEST(SourceTableReader, OneFieldFilterAnswersAsTheTwoFieldOne) {
    testsupport::TempDir dir("sourceonefield");
    const char* kinds[] = {"primary", "Primary", "", "secondary", "track", "primary ", "tertiary"};
    std::vector<std::string> type, lanes;
    for (int r = 0; r < 230; ++r) {
        type.push_back(kinds[(r * 5 + r / 7) % 7]);
        lanes.push_back(std::to_string(r % 4));
    }
    buildtest::WriteTable(dir, "values", {{"type", true, type}, {"lanes", false, lanes}}, 16);
    CSourceTableReader t;
    t.OpenAttributes(dir.Win("values.kvo"));
    ASSERT_EQ(t.GetCount(), 230u);
    for (const std::u16string filter :
         {u"type = 'primary' OR type = 'secondary'", u"type <> 'track' AND type <> 'tertiary'", u"type > 'r'",
          u"type = 'Primary' OR type = 'tertiary' OR type = 'track'", u"type = 'none' OR type = 'other'"}) {
        const std::string what(filter.begin(), filter.end());
        std::u16string single, joined;
        ASSERT_TRUE(netcfg::ConvertLevelFilter(filter, single)) << what;
        ASSERT_TRUE(netcfg::ConvertLevelFilter(u"(" + filter + u") AND lanes >= 0", joined)) << what;
        std::vector<std::uint32_t> one{99}, two{99};
        ASSERT_TRUE(t.Select(single, one)) << what;
        ASSERT_TRUE(t.Select(joined, two)) << what;
        EXPECT_EQ(one, two) << what;
        EXPECT_TRUE(std::is_sorted(one.begin(), one.end())) << what;
        // Asked about some records only: the same answer for each of them.
        const std::vector<std::uint32_t> within = {0, 1, 2, 17, 18, 63, 64, 100, 101, 229};
        std::vector<std::uint32_t> some{99};
        ASSERT_TRUE(t.Select(single, some, &within)) << what;
        for (std::uint32_t r : within) {
            const bool selected = std::binary_search(one.begin(), one.end(), r);
            EXPECT_EQ(std::binary_search(some.begin(), some.end(), r), selected) << what << " " << r;
        }
        EXPECT_TRUE(std::is_sorted(some.begin(), some.end())) << what;
    }
    // Each value appears in the answer wherever it stands.
    std::u16string stored;
    ASSERT_TRUE(netcfg::ConvertLevelFilter(u"type = 'secondary' OR type = 'track'", stored));
    std::vector<std::uint32_t> out;
    ASSERT_TRUE(t.Select(stored, out));
    std::vector<std::uint32_t> want;
    for (std::uint32_t r = 0; r < 230; ++r)
        if (type[r] == "secondary" || type[r] == "track") want.push_back(r);
    EXPECT_EQ(out, want);
}

namespace {

// A table the engine's own writer makes: an integer, a fixed-point decimal
// and a text column (one block).
void WriteEngineTable(testsupport::TempDir& dir, const std::string& name) {
    kvcodec::CKviWriter w;
    ASSERT_TRUE(w.Init(3, 0x1FF, nullptr));
    w.SetTableName(name);
    const std::string out = dir.File(name + ".kvo");
    ASSERT_TRUE(w.SetTarget(out));
    kvcodec::SKviFieldDesc lanes, kmh, type;
    lanes.name = u"LANES";
    lanes.type = 4;
    kmh.name = u"KMH";
    kmh.type = 5;
    kmh.parameter = 1;
    type.name = u"TYPE";
    type.type = 3;
    type.width = 9;
    for (auto* f : {&lanes, &kmh, &type}) f->sourceSlot = 1;
    ASSERT_TRUE(w.RegisterItem(0, lanes));
    ASSERT_TRUE(w.RegisterItem(1, kmh));
    ASSERT_TRUE(w.RegisterItem(2, type));
    const std::int32_t lanesOf[] = {1, 2, 3, 2};
    const double kmhOf[] = {30.0, 50.5, 100.0, 2.0};
    const char16_t* typeOf[] = {u"track", u"primary", u"motorway", u"2"};
    ASSERT_TRUE(w.BeginRecord(4));
    for (int r = 0; r < 4; ++r) {
        ASSERT_TRUE(w.AddToIndex(0, r, lanesOf[r]));
        ASSERT_TRUE(w.AddToIndex(1, r, kmhOf[r]));
        ASSERT_TRUE(w.AddToIndex(2, r, std::u16string(typeOf[r])));
    }
    ASSERT_TRUE(w.EndRecord());
    ASSERT_TRUE(w.Write(out));
}

}  // namespace

// A filter compares a number, bare or quoted, with a numeric field as a
// number, and with a text field as its text.
TEST(SourceTableReader, NumbersCompareWithNumericFieldsOfAnEngineTable) {
    testsupport::TempDir dir("sourceengine");
    WriteEngineTable(dir, "engine");
    CSourceTableReader t;
    t.OpenAttributes(dir.Win("engine.kvo"));
    ASSERT_EQ(t.GetCount(), 4u);
    struct Case {
        std::u16string filter;
        std::vector<std::uint32_t> records;
    };
    for (const Case& c : {Case{u"LANES >= 2", {1, 2, 3}}, Case{u"LANES >= \"2\"", {1, 2, 3}},
                          Case{u"LANES = 2", {1, 3}}, Case{u"LANES < 2.5", {0, 1, 3}}, Case{u"LANES > -1", {0, 1, 2, 3}},
                          Case{u"KMH > 50", {1, 2}}, Case{u"KMH > \"50\"", {1, 2}}, Case{u"KMH <= 2", {3}},
                          Case{u"KMH = 50.5", {1}}, Case{u"TYPE = 2", {3}}, Case{u"TYPE = \"2\"", {3}},
                          Case{u"LANES BETWEEN 2 AND 3 AND TYPE = \"primary\"", {1}},
                          Case{u"LANES IN (1, \"3\")", {0, 2}}}) {
        const std::string what(c.filter.begin(), c.filter.end());
        std::vector<std::uint32_t> out{99};
        EXPECT_TRUE(t.Select(c.filter, out)) << what;
        EXPECT_EQ(out, c.records) << what;
    }
}
