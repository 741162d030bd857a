#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <shapefil.h>

#include "engine/core/runtime/CIMError.h"
#include "engine/extensions/routing/RoutingServiceReader.h"
#include "engine/network/config/descriptor/DescriptorWriter.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextTable.h"
#include "tests/support/Text.h"

using namespace netcfg;
using routingext::CRoutingServiceReader;
using testsupport::Narrow;
using testsupport::TempDir;

namespace {

const std::string kData = QUILLON_TEST_DATA_DIR "/streets/";

// Field kinds of the source table's attribute file: 4 text, 2 numbers.
StreetFieldKind DbfKinds(const std::string& dbf) {
    return [dbf](const std::u16string& field, int* kind) {
        DBFHandle h = DBFOpen(dbf.c_str(), "rb");
        if (!h) return false;
        bool found = false;
        for (int i = 0; i < DBFGetFieldCount(h) && !found; ++i) {
            char name[12] = {};
            const DBFFieldType t = DBFGetFieldInfo(h, i, name, nullptr, nullptr);
            if (strcasecmp(name, Narrow(field).c_str()) != 0) continue;
            *kind = t == FTString ? 4 : 2;
            found = true;
        }
        DBFClose(h);
        return found;
    };
}

struct DataSet {
    std::string folder, table;       // e.g. berlin_adlershof, streets
    std::vector<std::u16string> filters;
    std::u16string classField;
    std::vector<SSpeedClass> classes;  // the speed table
    std::array<std::u16string, 4> roadClasses;
};

// A service folder: the streets table, and empty stand-ins for the level
// and companion files the descriptor names.
struct Service {
    TempDir dir{"service"};
    DataSet set;
    CMyUnkPtr<CRoutingBuildSettings> s;
    CMyUnkPtr<CDrivingDirectionsSettings> dd;

    explicit Service(const DataSet& d) : set(d) {
        const std::string t = set.table;
        dir.Write(t + ".kvo", "");
        std::filesystem::copy_file(kData + set.folder + "/" + t + ".dbf", dir.File(t + ".dbf"));
        std::filesystem::create_directory(dir.File(t + ".rsx"));
        for (std::size_t i = 0; i <= set.filters.size(); ++i)
            dir.Write(t + ".rsx/" + t + (i ? std::to_string(i + 1) : "") + ".tpc", "");
        std::vector<std::vector<std::u16string>> speeds(4);
        for (const SSpeedClass& c : set.classes) {
            speeds[0].push_back(c.description);
            speeds[1].push_back(c.speed);
            speeds[2].push_back(c.from);
            speeds[3].push_back(c.to);
        }
        testsupport::WriteTextTable(dir.File(t + ".rsx/speedskvo"), speeds);
        dir.Write(t + ".rsx/oneway_td.kvo", "");
        CreateRoutingBuildSettings(s);
        CreateDrivingDirectionsSettings(dd);
        const std::u16string tw = testsupport::Wide(t);
        s->SetStringPair(dir.Win(t + ".kvo"), u"Shape");
        s->SetNetworkFolderName(tw + u".rsx\\");
        s->SetObjectIdField(u"ObjectID");
        s->SetMetaData({u"OpenStreetMap", u"Quillon test", u"1", testsupport::Wide(set.folder), u"O'Hare & <co>", u"2026"});
        s->SetDistanceUnit(u"meters");
        s->SetSpeeds(u"Length", u"kilometers_per_hour", set.classField, u"miles_per_hour", set.classes, 0);
        s->SetValueFieldPair(u"meters", u"streets.len_m");
        s->SetValueFieldPair2(u"minutes", u"streets.Length * 0.06");
        s->SetOneWays(u"oneway", u"1", u"2", u"3", u"0", u"kmh = 0 OR oneway = 0");
        TextList lengths;
        std::vector<STimeDomainDef> ends;
        for (std::size_t i = 0; i <= set.filters.size(); ++i) {
            const std::u16string alias = i ? u"net" : u"streets";
            lengths.push_back(alias + u".len_m");
            ends.push_back({alias + u".fromx", alias + u".fromy", alias + u".tox", alias + u".toy"});
        }
        s->SetTextList(lengths);
        s->SetNetworkParams(ends);
        for (const auto& f : set.filters) s->AddLevelFilter(f);
        s->SetTimeDomains({{u"oneway", u"edge", tw + u".rsx\\oneway_td.kvo", u""}});
        s->AddAttributeRow({u"MaxSpeed", u"float", u"restriction_maxallowed", u"kmh", u"0", u""});
        s->AddAttributeRow({u"MinSpeed", u"float", u"restriction_minallowed", u"kmh", u"0", u""});
        s->SetNetworkAttributes({{u"lanes", u"descriptor", u"float", u"", u"lanes", u""}});
        s->SetDirectionOnSign(u"", u"", {});
        dd->SetRoadClassValues(set.roadClasses);
    }
    std::u16string Rs() const { return dir.Win(set.table + ".rs"); }
    std::string Write(const CRoutingBuildSettings& bs, const CDrivingDirectionsSettings& ds) const {
        CNetworkDescriptorWriter::Write(bs, ds, SNetworkBuildResult{}, Rs().c_str(),
                                        DbfKinds(dir.File(set.table + ".dbf")));
        return dir.Read(set.table + ".rs");
    }
};

const DataSet kBerlin = {"berlin_adlershof", "streets",
                         {u"type = 'highway.primary' OR type = 'highway.secondary' OR type = 'highway.tertiary'",
                          u"type = 'highway.primary'"},
                         u"type",
                         {{u"highway.primary", u"highway.primary", u"", u"31.069"},
                          {u"highway.residential", u"highway.residential", u"", u"18.641"}},
                         {u" TYPE = 'highway.primary' ", u" TYPE = 'highway.service' AND CAR = '1' ", u"",
                          u" NAME = 'O\\'Hare' OR NAME = 'Rudower Chaussee' "}};
const DataSet kOntario = {"ontario_roads", "roads", {u"rclass <= 2", u"rclass = 1"}, u"rclass",
                          {{u"Freeway", u"1", u"1", u"62.137"}, {u"Highway", u"2", u"2", u"55.923"},
                           {u"Major", u"3", u"3", u"49.710"}, {u"Local", u"4", u"4", u"43.496"}},
                          {u" RCLASS = '1' ", u"", u" ROUTE = 'FERRY' ", u""}};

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
        s->SetNetworkFolderName(svc.s->Text(kNetworkFolder));
        s->SetObjectIdField(u"ObjectID");
        EXPECT_EQ(svc.Write(*s, *dd), first) << set->folder;
    }
}

TEST(RoutingService, HandEditedServicesAreRefusedWithFileElementAndCause) {
    Service svc(kBerlin);
    const std::string good = svc.Write(*svc.s, *svc.dd);
    struct Edit {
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
        ASSERT_NE(at, std::string::npos) << e.from;
        // Every occurrence: an element's opening and closing tags.
        for (std::size_t p = at; p != std::string::npos; p = text.find(e.from, p + e.to.size()))
            text.replace(p, e.from.size(), e.to);
        svc.dir.Write("edited.rs", text);
        const auto before = std::filesystem::last_write_time(svc.dir.File("edited.rs"));
        CRoutingServiceReader reader;
        EXPECT_FALSE(reader.Load(svc.dir.Win("edited.rs").c_str())) << e.to;
        EXPECT_EQ(reader.Error().code, e.code) << e.to;
        const std::string t1 = Narrow(reader.Error().text1);
        if (e.code == -19) {
            EXPECT_EQ(t1.rfind(Narrow(svc.dir.Win("edited.rs")), 0), 0u) << t1;
        }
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
    svc.Write(*svc.s, *svc.dd);
    CRoutingServiceReader reader;
    ASSERT_TRUE(reader.Load(svc.Rs().c_str()));
    // Qualifiers go, level fields become their source fields; constants stay.
    EXPECT_EQ(reader.TranslateExpression(u"streets.kmh > 0 AND rg_fld1 = 'streets.x'"), u"kmh > 0 AND TYPE = 'streets.x'");
    EXPECT_EQ(reader.TranslateExpression(u"\"streets.oneway\" = 1"), u"oneway = 1");
    EXPECT_EQ(reader.TranslateExpression(u""), u"");
    CMyUnkPtr<CRoutingBuildSettings> s;
    CMyUnkPtr<CDrivingDirectionsSettings> dd;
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
    svc.s->SetFieldPairs({{u"name", u"name"}, {u"type1", u"type"}, {u"suffix5", u"osm_way"}, {u"lanes", u"lanes"}});
    const std::vector<std::pair<std::u16string, std::u16string>> directions = {{u"1", u"North"}, {u"2", u"South"}};
    svc.s->SetDirectionOnSign(u"lanes_ft", u"lanes_tf", directions);
    svc.dd->SetShields(u"osm_way", u"name", {{u"I", u"Interstate"}}, true);
    testsupport::WriteTextTable(svc.dir.File("streets.rsx/routedirection"), {{u"1", u"2"}, {u"North", u"South"}});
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
    s->SetFieldPairs(svc.s->GetFieldPairs());
    EXPECT_EQ(svc.Write(*s, *dd), first);

    // A companion table that cannot be read ends the load naming it.
    svc.dir.Write("streets.rsx/routedirection.kvo", "");
    CRoutingServiceReader broken;
    EXPECT_FALSE(broken.Load(svc.Rs().c_str()));
    EXPECT_EQ(broken.Error().code, -19);
    EXPECT_NE(Narrow(broken.Error().text1 + broken.Error().text2).find("routedirection"), std::string::npos)
        << Narrow(broken.Error().text1) << " " << Narrow(broken.Error().text2);
}
