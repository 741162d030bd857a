/*
 * Checks the key and value set that a network build is started with. Settings objects are filled
 * in, a callback reports kind and width of street fields, and WriteBuildParameters turns both into
 * keys that are compared with stored golden files or looked up one by one. Smaller tests cover
 * what can change those keys from outside: a control file next to the output, the speed unit, and
 * a styles file or direct tables for time zones.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <shapefil.h>

#include "engine/network/config/parameters/BuildParameterKeys.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

using namespace netcfg;
using testsupport::Narrow;
using testsupport::TempDir;
using testsupport::Wide;

namespace {

const std::string kData = QUILLON_TEST_DATA_DIR;

// Kind and width from the table's attribute file: 4 text, 2 numbers.
StreetFieldInfo DbfInfo(const std::string& dbf) {
    return [dbf](const std::u16string& field, int* kind, int* width) {
        DBFHandle h = DBFOpen(dbf.c_str(), "rb");
        if (!h) return false;
        bool found = false;
        for (int i = 0; i < DBFGetFieldCount(h) && !found; ++i) {
            // Room for the longest field name the library returns plus its terminating zero.
            char name[12] = {};
            int w = 0;
            const DBFFieldType t = DBFGetFieldInfo(h, i, name, &w, nullptr);
            if (strcasecmp(name, Narrow(field).c_str()) != 0) continue;
            *kind = t == FTString ? 4 : 2;
            *width = w;
            found = true;
        }
        DBFClose(h);
        return found;
    };
}

// One line per key in the order of the set, so a golden comparison also notices keys that change
// places.
std::string Dump(const CBuildParameterSet& set) {
    std::string out;
    for (const auto& [key, value] : set.Entries()) out += Narrow(key) + "=" + Narrow(value) + "\n";
    return out;
}

std::string ReadText(const std::string& path) {
    // Binary mode keeps line endings as stored, so a golden saved with carriage returns would not
    // match. A golden that cannot be opened reads as empty text and fails the comparison.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Case {
    const char* name;
    std::string dbf;
    std::vector<std::u16string> filters;
    std::u16string classField;
    std::vector<SSpeedClass> classes;
    std::u16string classUnit;
};

}  // namespace

// One data set has a text class field and no third class value, the other a numeric one with all
// values given, so both kinds go through the key writer.
TEST(BuildParameterKeys, KeysOfBothDataSetsMatchTheGoldens) {
    const Case cases[] = {
        {"berlin_adlershof", kData + "/streets/berlin_adlershof/streets.dbf",
         {u"type = 'highway.primary' OR type = 'highway.secondary'", u"type = 'highway.primary'"}, u"type",
         {{u"highway.primary", u"highway.primary", u"", u"50"},
          {u"highway.residential", u"highway.residential", u"", u"30"},
          {u"highway.living_street", u"highway.living_street", u"", u"7"}},
         u"kilometers_per_hour"},
        {"ontario_roads", kData + "/streets/ontario_roads/roads.dbf", {u"rclass <= 2", u"rclass = 1"}, u"rclass",
         {{u"Freeway", u"1", u"1", u"100"}, {u"Highway", u"2", u"2", u"90"}, {u"Major", u"3", u"3", u"80"},
          {u"Local", u"4", u"4", u"70"}},
         u"kilometers_per_hour"},
    };
    for (const Case& c : cases) {
        TempDir dir("keys");
        CMyUnkPtr<CRoutingBuildSettings> s;
        CMyUnkPtr<CDrivingDirectionsSettings> dd;
        CreateRoutingBuildSettings(s);
        CreateDrivingDirectionsSettings(dd);
        s->SetStringPair(dir.Win("out/streets.kvo"), u"Shape");
        s->SetNetworkFolderName(u"streets.rsx\\");
        s->SetObjectIdField(u"ObjectID");
        s->SetSpeeds(u"", u"", c.classField, c.classUnit, c.classes, 0);
        s->SetOneWays(u"oneway", u"1", u"2", u"3", u"0", u"kmh = 0");
        for (const auto& f : c.filters) s->AddLevelFilter(f);
        dd->SetRoadClassValues({c.classField + u" = '1'", u"", u"", u""});
        CBuildParameterSet set;
        // The work folder is a fixed literal, not the temporary folder, so that keys built from it
        // can equal a stored golden on any machine.
        ASSERT_TRUE(WriteBuildParameters(*s, *dd, DbfInfo(c.dbf), u"C:\\work\\streets.rsx\\", set)) << c.name;
        const std::string golden = kData + "/routing/" + c.name + "_keys.txt";
        EXPECT_EQ(Dump(set), ReadText(golden)) << c.name << "\n" << Dump(set);
    }
}

// The control file has the base name of the output and the extension rds: net.kvo looks for
// net.rds. Both entries are needed, and StartStep alone counts as no control file. Line breaks and
// spaces separate entries equally well.
TEST(BuildParameterKeys, ControlFileBesideTheOutput) {
    TempDir dir("keys");
    int start = 0, remove = 0;
    EXPECT_FALSE(ReadBuildControlFile(dir.Win("net.kvo"), &start, &remove));
    dir.Write("net.rds", "StartStep 3\nRemoveTempDir 0\n");
    ASSERT_TRUE(ReadBuildControlFile(dir.Win("net.kvo"), &start, &remove));
    EXPECT_EQ(start, 3);
    EXPECT_EQ(remove, 0);
    dir.Write("net.rds", "StartStep 3\n");
    EXPECT_FALSE(ReadBuildControlFile(dir.Win("net.kvo"), &start, &remove));

    CMyUnkPtr<CRoutingBuildSettings> s;
    CMyUnkPtr<CDrivingDirectionsSettings> dd;
    CreateRoutingBuildSettings(s);
    CreateDrivingDirectionsSettings(dd);
    s->SetStringPair(dir.Win("net.kvo"), u"Shape");
    dir.Write("net.rds", "StartStep 4 RemoveTempDir 0");
    CBuildParameterSet set;
    // A callback that knows no field does not make the writer fail. The control file's values end
    // up in MainStartStep and MainRemoveTempDir.
    ASSERT_TRUE(WriteBuildParameters(*s, *dd, [](const std::u16string&, int*, int*) { return false; }, u"w\\", set));
    std::u16string v;
    ASSERT_TRUE(set.Lookup(u"MainStartStep", v));
    EXPECT_EQ(v, u"4");
    ASSERT_TRUE(set.Lookup(u"MainRemoveTempDir", v));
    EXPECT_EQ(v, u"0");
    ASSERT_TRUE(set.Lookup(u"MainNumLevels", v));
    // Without level filters there is still the base level, hence 1.
    EXPECT_EQ(v, u"1");
    ASSERT_TRUE(set.Lookup(u"SignpostsEnable", v));
    EXPECT_EQ(v, u"No");
    // With signposts switched off the table key is left out of the set, not written empty.
    EXPECT_FALSE(set.Lookup(u"SignpostsTable", v));
}

TEST(BuildParameterKeys, SpeedUnitsAndFieldLists) {
    // Minutes: radio 1, the speed field as time field, factor 60.
    CMyUnkPtr<CRoutingBuildSettings> s;
    CMyUnkPtr<CDrivingDirectionsSettings> dd;
    CreateRoutingBuildSettings(s);
    CreateDrivingDirectionsSettings(dd);
    s->SetSpeeds(u"MINS", u"minutes", u"CLS", u"miles_per_hour", {{u"a", u"1", u"", u"55"}}, 0);
    // Stands in for a street table: NAME is text of width 30, and any other field is a number of
    // width 4.
    const StreetFieldInfo info = [](const std::u16string& f, int* kind, int* width) {
        *kind = f == u"NAME" ? 4 : 2;
        *width = f == u"NAME" ? 30 : 4;
        return true;
    };
    CBuildParameterSet set;
    ASSERT_TRUE(WriteBuildParameters(*s, *dd, info, u"w\\", set));
    std::u16string v;
    set.Lookup(u"SpeedClassesSelectRadio", v);
    EXPECT_EQ(v, u"1");
    set.Lookup(u"SpeedClassesTimeField", v);
    EXPECT_EQ(v, u"MINS");
    set.Lookup(u"SpeedClassesTimeFactor", v);
    EXPECT_EQ(v, u"60");
    // Mile-per-hour class speeds stay as written.
    set.Lookup(u"SpeedClass1Speed", v);
    EXPECT_EQ(v, u"55");
    std::u16string list;
    ASSERT_TRUE(BuildFieldTypeList({u"NAME", u"FCC"}, info, list));
    // Kind 4 is written as STR and kind 2 as NUM, each followed by the width, with a semicolon
    // between fields and none at the end.
    EXPECT_EQ(list, u"\"NAME\":STR:30;\"FCC\":NUM:4");
    // One field that the callback does not know makes the whole list fail.
    EXPECT_FALSE(BuildFieldTypeList({u"X"}, [](const std::u16string&, int*, int*) { return false; }, list));
}

// Set and style names match without regard to case, so World/ByCountry occurs twice in the file
// and the later pair, map.kvo and tz.kvo, wins. Europe has a mapping path but no zones path, which
// is not enough to use the style.
TEST(BuildParameterKeys, TimeZonesFromTheStylesFileOrTheDirectTables) {
    TempDir dir("zones");
    dir.Write("styles.xml",
              "<Styles><TimeZoneStyles name=\"World\">"
              "<Style name=\"ByCountry\" MappingPath=\"old_map.kvo\" TimeZonesPath=\"old_tz.kvo\"/>"
              "<Style name=\"Other\" MappingPath=\"x.kvo\" TimeZonesPath=\"y.kvo\"/></TimeZoneStyles>"
              "<TimeZoneStyles name=\"WORLD\"><Style name=\"bycountry\" MappingPath=\"map.kvo\" "
              "TimeZonesPath=\"tz.kvo\"/></TimeZoneStyles>"
              "<TimeZoneStyles name=\"Europe\"><Style name=\"ByCountry\" MappingPath=\"e.kvo\"/></TimeZoneStyles>"
              "</Styles>");
    // The fields are given in the order set, style, key fields, styles file and output. Relative
    // paths in the styles file are expected back resolved against its own folder.
    const STimeZoneRecord world{u"world", u"ByCountry", {u"COUNTRY", u"STATE"}, dir.Win("styles.xml"), u"zones.kvr"};
    struct Case {
        const char* name;
        STimeZoneRecord record;
        bool direct;
        // An empty value means that the key must be absent from the set.
        std::vector<std::pair<std::u16string, std::u16string>> keys;
    } cases[] = {
        {"later match replaces",
         world,
         true,
         {{u"TimeZonesZonesPath", dir.Win("tz.kvo")},
          {u"TimeZonesMappingPath", dir.Win("map.kvo")},
          {u"TimeZonesOutput", u"zones.kvr"},
          {u"TimeZonesField1", u"COUNTRY"},
          {u"TimeZonesField2", u"STATE"},
          {u"TimeZonesCalculatorType", u""}}},
        {"one path only: the direct tables",
         {u"Europe", u"ByCountry", {u"C"}, dir.Win("styles.xml"), u"zones.kvr"},
         true,
         {{u"TimeZonesCalculatorType", u"DirectObjectID"},
          {u"TimeZonesZonesPath", u"z.kvo"},
          {u"TimeZonesMappingPath", u"m.kvo"},
          {u"TimeZonesOutput", u"tz.kvo"},
          {u"TimeZonesField1", u""}}},
        {"no fields, missing styles file",
         {u"world", u"ByCountry", {}, dir.Win("none.xml"), u"zones.kvr"},
         true,
         {{u"TimeZonesCalculatorType", u"DirectObjectID"}}},
        {"neither", {u"world", u"Nothing", {u"C"}, dir.Win("styles.xml"), u"o"}, false,
         {{u"TimeZonesCalculatorType", u""}, {u"TimeZonesZonesPath", u""}}},
    };
    for (const Case& c : cases) {
        CMyUnkPtr<CRoutingBuildSettings> s;
        CMyUnkPtr<CDrivingDirectionsSettings> dd;
        CreateRoutingBuildSettings(s);
        CreateDrivingDirectionsSettings(dd);
        s->SetTimeZoneRecord(c.record);
        // The arguments are mapping table, zones table and output. A usable style takes
        // precedence: in the first case these are set too, yet the paths of the style are expected
        // and the calculator type is absent.
        if (c.direct) s->SetStringTriple(u"m.kvo", u"z.kvo", u"tz.kvo");
        CBuildParameterSet set;
        // Having neither a style nor direct tables, or naming a styles file that does not exist,
        // is no error; the writer still returns true and only the time zone keys differ.
        ASSERT_TRUE(WriteBuildParameters(*s, *dd, [](const std::u16string&, int*, int*) { return false; }, u"w\\", set))
            << c.name;
        for (const auto& [key, value] : c.keys) {
            std::u16string v;
            EXPECT_EQ(set.Lookup(key, v), !value.empty()) << c.name << " " << Narrow(key);
            if (!value.empty()) {
                EXPECT_EQ(v, value) << c.name << " " << Narrow(key);
            }
        }
    }
}
