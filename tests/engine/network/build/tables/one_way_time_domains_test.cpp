/*
 * Runs BindOneWayTimeDomains on a six-row table. The settings are first added step by step, and
 * each error has to name what is still lacking. Once they are complete, every row with a readable
 * time domain and a known one-way text yields a record, ordered by link and sequence number; the
 * other rows are left out and logged. The one-way code in each record comes from the texts of the
 * OneWayFormat section.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/build/tables/OneWayTimeDomains.h"
#include "engine/network/build/timedomains/TimeDomainParser.h"
#include "tests/engine/network/build/ParameterScope.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/engine/network/build/SmallTable.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

// 1 bound, 0 not bound, else the engine error's text.
std::u16string Bind(CTurnEdgeTable& table, std::u16string& key) {
    try {
        return BindOneWayTimeDomains(false, table, key) ? u"1" : u"0";
    } catch (CIMExceptionEx* e) {
        // "?" stands for another code or a missing text, so the searches for a setting's name fail
        // on it. The text is copied before Delete, which ends the exception's life.
        std::u16string text = e->Code() == -16 && e->Text1() ? e->Text1() : u"?";
        e->Delete();
        return text;
    }
}

// Supplies a complete one-way configuration. Only the Opened text varies, because its being equal
// to FromTo changes the code that text stands for.
void OneWays(buildtest::ParameterScope& p, const char16_t* opened) {
    p.set.SetParam(u"Main", u"OneWays", u"1");
    p.set.SetParam(u"OneWayFormat", u"FromTo", u"FT");
    p.set.SetParam(u"OneWayFormat", u"ToFrom", u"TF");
    p.set.SetParam(u"OneWayFormat", u"Opened", opened);
    p.set.SetParam(u"OneWayFormat", u"Closed", u"N");
}

}  // namespace

TEST(OneWayTimeDomains, TheTableGivesOneRecordPerRangeWithItsOneWayCode) {
    testsupport::TempDir dir("owtd");
    // The rows are deliberately out of order: link 7 has sequence 2 before 1, and link 5 is
    // scattered over three rows. The third row of link 5 has an unknown one-way text, and the only
    // row of link 9 has no valid time domain.
    buildtest::WriteTable(dir, "td",
                          {{"LINK", false, {"7", "5", "7", "5", "9", "5"}},
                           {"SEQ", false, {"2", "1", "1", "2", "1", "3"}},
                           {"TD", true,
                            {"[(h16){h3}]", "[(h7){h2}]", "[(h7){h2}]", "[(M6){M3}]", "never", "[(h1){h1}]"}},
                           {"OW", true, {"tf", "FT", "N", "ft", "N", "sometimes"}}});
    buildtest::ParameterScope p;
    buildtest::LogScope log;
    CTurnEdgeTable table;
    std::u16string key;
    // A missing table name is no error: the call returns false, whereas the gaps in the settings
    // that follow raise.
    EXPECT_EQ(Bind(table, key), u"0");  // "Table" not set
    p.set.SetParam(u"OneWaysTimeDomain", u"Table", dir.Win("td.kvo").c_str());
    p.set.SetParam(u"OneWaysTimeDomain", u"FieldID", u"link");
    p.set.SetParam(u"OneWaysTimeDomain", u"FieldSeqN", u"seq");
    p.set.SetParam(u"OneWaysTimeDomain", u"FieldTimeDom", u"td");
    EXPECT_NE(Bind(table, key).find(u"FieldValue"), std::u16string::npos);
    p.set.SetParam(u"OneWaysTimeDomain", u"FieldValue", u"ow");
    EXPECT_NE(Bind(table, key).find(u"OneWays"), std::u16string::npos);  // one-ways not configured
    OneWays(p, u"FT");  // FromTo and Opened alike: the text means 3
    EXPECT_NE(Bind(table, key).find(u"ID"), std::u16string::npos);
    p.set.SetParam(u"OneWaysTimeDomain", u"ID", u"streetkey");
    // A fresh table, so the count of four below comes from the successful call alone.
    CTurnEdgeTable bound;
    ASSERT_EQ(Bind(bound, key), u"1");
    EXPECT_EQ(key, u"streetkey");

    // The expected start and end words come from the parser itself, so this test does not depend
    // on how a range is packed into them.
    auto words = [](const char16_t* text) {
        std::vector<STimeRangeWords> w;
        EXPECT_TRUE(ParseTimeDomain(text, w));
        return w.at(0);
    };
    struct Want {
        std::uint32_t id;
        const char16_t* text;
        std::uint32_t code;
    };
    // FT and ft both match the shared FromTo and Opened text and give 3, N gives 0 and tf gives 2.
    // For link 7 the h7 range leads, since its sequence number is 1.
    const Want want[] = {{5, u"[(h7){h2}]", 3}, {5, u"[(M6){M3}]", 3}, {7, u"[(h7){h2}]", 0}, {7, u"[(h16){h3}]", 2}};
    ASSERT_EQ(bound.GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        std::uint32_t r[6];
        ASSERT_TRUE(bound.GetAt(i, r));
        const STimeRangeWords w = words(want[i].text);
        EXPECT_EQ(r[0], want[i].id) << i;
        // Second word of the identifier, zero for these small link numbers.
        EXPECT_EQ(r[1], 0u);
        EXPECT_EQ(r[2], w.start) << i;
        EXPECT_EQ(r[3], w.end) << i;
        EXPECT_EQ(r[4], want[i].code) << i;
    }
    // "sometimes" is no one-way text (255); "never" no time domain (2034).
    std::vector<int> codes;
    for (const auto& post : log.sink.posts) codes.push_back(std::get<1>(post));
    for (int code : {255, 2034}) EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
}
