/*
 * Checks that routing settings survive being written as a service and read back, on real street
 * data. Each test takes the settings held by a fixture Service, has its Write put them out as
 * service text, and loads the file with CRoutingServiceReader, whose GetSettings fills a second
 * pair of settings objects. Where that pair is written again, the text must equal the first one.
 * The order matters: Write comes before Load, since the reader works on the file, and GetSettings
 * gives settings only after a Load that succeeded. Damaged services and companion tables must be
 * refused with an error naming the culprit.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <shapefil.h>

#include "engine/core/runtime/CIMError.h"
#include "engine/extensions/routing/RoutingServiceReader.h"
#include "engine/network/config/descriptor/DescriptorWriter.h"
#include "platform/win32/paths.h"
#include "tests/engine/extensions/routing/ServiceFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextTable.h"
#include "tests/support/Text.h"

using namespace netcfg;
using routingext::CRoutingServiceReader;
using testsupport::Narrow;
using testsupport::TempDir;

namespace {

using namespace routing_test;

// Compares two settings objects part by part. The checks are EXPECT and not ASSERT, so one run
// reports all the parts that differ, a text slot by its row name.
void ExpectSameSettings(const CRoutingBuildSettings& a, const CRoutingBuildSettings& b) {
    // The service does not carry the object-id field and the network
    // folder: the build sets them again.
    for (const SBuildTextSlot& row : kBuildSettingsTextSlots) {
        if (row.text == kObjectIdField || row.text == kNetworkFolder) continue;
        EXPECT_EQ(Narrow(a.Text(row.text)), Narrow(b.Text(row.text))) << row.name;
    }
    EXPECT_EQ(a.GetNetworkAttributes(), b.GetNetworkAttributes());
    EXPECT_EQ(a.GetTimeDomains(), b.GetTimeDomains());
    EXPECT_EQ(a.GetLevelFilterCount(), b.GetLevelFilterCount());
    for (int i = 0; i < a.GetLevelFilterCount(); ++i) EXPECT_EQ(a.GetLevelFilter(i), b.GetLevelFilter(i));
    EXPECT_EQ(a.GetAttributeRows(), b.GetAttributeRows());
    TextList la, lb;
    EXPECT_TRUE(a.GetTextList(la));
    EXPECT_TRUE(b.GetTextList(lb));
    EXPECT_EQ(la, lb);
    EXPECT_EQ(a.GetNetworkParams(), b.GetNetworkParams());
    EXPECT_EQ(a.GetSpeedClasses(), b.GetSpeedClasses());
}

}  // namespace

// Comparing the second text with the first also catches differences in parts that
// ExpectSameSettings does not look at. A failed ASSERT leaves the whole test, so if Berlin does
// not load, Ontario is not tried.
TEST(RoutingService, RoundTripOnRealData) {
    for (const DataSet* set : {&kBerlin, &kOntario}) {
        Service svc(*set);
        const std::string first = svc.Write(*svc.s, *svc.dd);
        CRoutingServiceReader reader;
        bool build = false;
        ASSERT_TRUE(reader.Load(svc.Rs().c_str(), &build))
            << Narrow(reader.Error().text1) << " " << Narrow(reader.Error().text2) << "\n" << first;
        EXPECT_TRUE(build);
        CMyUnkPtr<CRoutingBuildSettings> s;
        CMyUnkPtr<CDrivingDirectionsSettings> dd;
        ASSERT_TRUE(reader.GetSettings(s, dd));
        ExpectSameSettings(*svc.s, *s);
        EXPECT_EQ(dd->RoadClassValues(), svc.dd->RoadClassValues());
        // The two slots that ExpectSameSettings skips are filled by hand, so that the second write
        // starts from the same settings as the first.
        s->SetNetworkFolderName(svc.s->Text(kNetworkFolder));
        s->SetObjectIdField(u"ObjectID");
        EXPECT_EQ(svc.Write(*s, *dd), first) << set->folder;
    }
}

// Each case damages a fresh copy of one good text, so the cases do not build on each other. A
// refused load must also leave GetSettings with nothing to give and the file as it was.
TEST(RoutingService, HandEditedServicesAreRefusedWithFileElementAndCause) {
    Service svc(kBerlin);
    const std::string good = svc.Write(*svc.s, *svc.dd);
    struct Edit {
        // Replaced wherever it occurs. Misspelling net:Hierarchy changes opening and closing tags
        // alike, so the XML stays well-formed and only the expected element is missing; the case
        // that edits the closing tag alone leaves a pair that no longer matches.
        std::string from, to;
        LONG code;
        std::string element;  // in the first text
    } edits[] = {
        {"net:Hierarchy", "net:Hierachy", -19, "<net:Hierarchy>"},
        {"</net:Hierarchy>", "</net:Hierachy>", -19, ""},  // not well-formed
        {"href = \"streets.rsx\\speedskvo.kvo\"", "href = \"streets.rsx\\speeds.kvo\"", -14, "speeds.kvo"},
        {"href = \"streets.rsx\\speedskvo.kvo\"", "href = \"../x.kvo\"", -19, "<kvo:TableDef>"},
        {"meta:MetaData", "meta:MetaDat", -19, "<meta:MetaData>"},
    };
    for (const Edit& e : edits) {
        std::string text = good;
        const std::size_t at = text.find(e.from);
        // Guards the case itself: if the written service no longer held this text, the replacement
        // would do nothing and an undamaged file would be loaded.
        ASSERT_NE(at, std::string::npos) << e.from;
        // Every occurrence: an element's opening and closing tags.
        for (std::size_t p = at; p != std::string::npos; p = text.find(e.from, p + e.to.size()))
            text.replace(p, e.from.size(), e.to);
        svc.dir.Write("edited.rs", text);
        // Taken after the test's own write, so a different time at the end would mean that reading
        // had written to the file.
        const auto before = std::filesystem::last_write_time(svc.dir.File("edited.rs"));
        CRoutingServiceReader reader;
        EXPECT_FALSE(reader.Load(svc.dir.Win("edited.rs").c_str())) << e.to;
        EXPECT_EQ(reader.Error().code, e.code) << e.to;
        const std::string t1 = Narrow(reader.Error().text1);
        // A search by rfind from position 0 can match only at the start, so the result 0 means
        // that text1 begins with the service's path. The -14 case is checked only for the table's
        // name.
        if (e.code == -19) {
            EXPECT_EQ(t1.rfind(Narrow(svc.dir.Win("edited.rs")), 0), 0u) << t1;
        }
        // An empty element is found at position 0 in any text, so the case that is not well-formed
        // passes here whatever text1 says.
        EXPECT_NE(t1.find(e.element), std::string::npos) << t1;
        if (e.code == -19 && !e.element.empty()) {
            EXPECT_FALSE(reader.Error().text2.empty()) << t1;
        }
        CMyUnkPtr<CRoutingBuildSettings> s;
        CMyUnkPtr<CDrivingDirectionsSettings> dd;
        EXPECT_FALSE(reader.GetSettings(s, dd));
        EXPECT_EQ(std::filesystem::last_write_time(svc.dir.File("edited.rs")), before);
        EXPECT_EQ(svc.dir.Read("edited.rs"), text);
    }
}

TEST(RoutingService, TranslationEdgeCases) {
    Service svc(kBerlin);
    // Called for the file it leaves for the reader; the returned text is not needed.
    svc.Write(*svc.s, *svc.dd);
    CRoutingServiceReader reader;
    ASSERT_TRUE(reader.Load(svc.Rs().c_str()));
    // Qualifiers go, level fields become their source fields; constants stay.
    EXPECT_EQ(reader.TranslateExpression(u"streets.kmh > 0 AND rg_fld1 = 'streets.x'"), u"kmh > 0 AND TYPE = 'streets.x'");
    // The double quotes enclose a field name here, so they go together with the qualifier.
    EXPECT_EQ(reader.TranslateExpression(u"\"streets.oneway\" = 1"), u"oneway = 1");
    EXPECT_EQ(reader.TranslateExpression(u""), u"");
    CMyUnkPtr<CRoutingBuildSettings> s;
    CMyUnkPtr<CDrivingDirectionsSettings> dd;
    // The speed unit checked next follows from the cost formula: L meters at v km/h take L * 0.06
    // / v minutes, so 500 m at 50 km/h give 30 / 50 = 0.6 minutes.
    reader.GetSettings(s, dd);
    // Static time in minutes over Length * 0.06 with length in meters.
    EXPECT_EQ(s->Text(kSpeedUnit), u"kilometers_per_hour");
    // The one-way values come from their own tests, the not-routable
    // expression is unqualified.
    EXPECT_EQ(s->Text(kOneWayToFrom), u"2");
    EXPECT_EQ(s->Text(kNotRoutable), u"kmh = 0 OR oneway = 0");
    // settled: C12: the build section's words are kept as written.
    ASSERT_EQ(s->GetAttributeRows().size(), 2u);
    EXPECT_EQ(s->GetAttributeRows()[1].usageType, u"restriction_minallowed");
}

TEST(RoutingService, NameFieldsRouteDirectionsAndShieldsComeBack) {
    Service svc(kBerlin);
    // Four pairs go in but only three are expected back as name fields: lanes is not among them.
    svc.s->SetFieldPairs({{u"name", u"name"}, {u"type1", u"type"}, {u"suffix5", u"osm_way"}, {u"lanes", u"lanes"}});
    const std::vector<std::pair<std::u16string, std::u16string>> directions = {{u"1", u"North"}, {u"2", u"South"}};
    svc.s->SetDirectionOnSign(u"lanes_ft", u"lanes_tf", directions);
    svc.dd->SetShields(u"osm_way", u"name", {{u"I", u"Interstate"}}, true);
    // The texts are given by column: keys 1 and 2, then North and South, which makes the same rows
    // as directions. The table must exist before Load, which reads it.
    testsupport::WriteTextTable(svc.dir.File("streets.rsx/routedirection"), {{u"1", u"2"}, {u"North", u"South"}});
    // The rows are (I, Interstate) and (*, empty); only the first is expected back in ShieldRows.
    testsupport::WriteTextTable(svc.dir.File("streets.rsx/shields"), {{u"I", u"*"}, {u"Interstate", u""}});
    const std::string first = svc.Write(*svc.s, *svc.dd);
    CRoutingServiceReader reader;
    ASSERT_TRUE(reader.Load(svc.Rs().c_str())) << Narrow(reader.Error().text1) << " " << Narrow(reader.Error().text2);
    CMyUnkPtr<CRoutingBuildSettings> s;
    CMyUnkPtr<CDrivingDirectionsSettings> dd;
    ASSERT_TRUE(reader.GetSettings(s, dd));
    // The name sets in order: the plain keys, then those ending in 1 .. 5.
    const std::vector<std::pair<std::u16string, std::u16string>> names = {
        {u"name", u"name"}, {u"type1", u"type"}, {u"suffix5", u"osm_way"}};
    EXPECT_EQ(s->GetNameFields(), names);
    EXPECT_EQ(s->Text(kDirFromToField), u"lanes_ft");
    EXPECT_EQ(s->Text(kDirToFromField), u"lanes_tf");
    EXPECT_EQ(s->GetDirectionEntries(), directions);
    EXPECT_EQ(dd->ShieldTypeField(), u"osm_way");
    EXPECT_EQ(dd->ShieldNumberField(), u"name");
    EXPECT_TRUE(dd->HasShieldRows());
    const std::vector<std::pair<std::u16string, std::u16string>> shields = {{u"I", u"Interstate"}};
    EXPECT_EQ(dd->ShieldRows(), shields);
    s->SetNetworkFolderName(svc.s->Text(kNetworkFolder));
    s->SetObjectIdField(u"ObjectID");
    // Puts the lanes pair back as well, which the name fields read from the service lack.
    s->SetFieldPairs(svc.s->GetFieldPairs());
    EXPECT_EQ(svc.Write(*s, *dd), first);

    // A companion table that cannot be read ends the load naming it.
    svc.dir.Write("streets.rsx/routedirection.kvo", "");
    CRoutingServiceReader broken;
    EXPECT_FALSE(broken.Load(svc.Rs().c_str()));
    EXPECT_EQ(broken.Error().code, -19);
    // The table's name may stand in either text, so both are searched as one.
    EXPECT_NE(Narrow(broken.Error().text1 + broken.Error().text2).find("routedirection"), std::string::npos)
        << Narrow(broken.Error().text1) << " " << Narrow(broken.Error().text2);
}
