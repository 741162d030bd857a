#include <gtest/gtest.h>

#include <string>

#include "engine/network/build/sources/SourceTableReader.h"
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
