// A routing service over a real street table, written by the descriptor
// writer from settings: the streets' attribute file, and empty stand-ins
// for the level and companion files the descriptor names.
#pragma once

#include <strings.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <shapefil.h>

#include "engine/network/config/descriptor/DescriptorWriter.h"
#include "engine/network/config/settings/BuildSettings.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"
#include "tests/support/TextTable.h"

namespace routing_test {

using namespace netcfg;
using testsupport::Narrow;
using testsupport::TempDir;

// The macro has to expand to a string literal, since it is joined to the next literal at compile
// time. The trailing slash lets a data set's folder name be appended directly.
inline const std::string kData = QUILLON_TEST_DATA_DIR "/streets/";

// Field kinds of the source table's attribute file: 4 text, 2 numbers.
inline StreetFieldKind DbfKinds(const std::string& dbf) {
    // The path is captured by copy, so the function stays usable after the caller's string is
    // gone. The file is opened anew on each call, and kind is left untouched when the file does
    // not open or has no such field.
    return [dbf](const std::u16string& field, int* kind) {
        DBFHandle h = DBFOpen(dbf.c_str(), "rb");
        if (!h) return false;
        bool found = false;
        for (int i = 0; i < DBFGetFieldCount(h) && !found; ++i) {
            // Shapelib writes a field name of up to 11 characters and its terminator here.
            char name[12] = {};
            const DBFFieldType t = DBFGetFieldInfo(h, i, name, nullptr, nullptr);
            // Names are compared without regard to case, so a field asked for as LEN_M matches a
            // column len_m.
            if (strcasecmp(name, Narrow(field).c_str()) != 0) continue;
            *kind = t == FTString ? 4 : 2;
            // The flag ends the loop through its condition instead of returning at once, so the
            // handle is still closed below.
            found = true;
        }
        DBFClose(h);
        return found;
    };
}

// The number of filters sets the number of levels: one unfiltered base level, then one level per
// filter.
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
        // The attribute table is the one source file with real content, because DbfKinds reads the
        // field types from it. The copy throws when the test data is absent, which stops the
        // fixture here.
        std::filesystem::copy_file(kData + set.folder + "/" + t + ".dbf", dir.File(t + ".dbf"));
        std::filesystem::create_directory(dir.File(t + ".rsx"));
        // The base level has no number and the filtered ones start at 2: two filters give
        // streets.tpc, streets2.tpc and streets3.tpc.
        for (std::size_t i = 0; i <= set.filters.size(); ++i)
            dir.Write(t + ".rsx/" + t + (i ? std::to_string(i + 1) : "") + ".tpc", "");
        // The table writer takes columns, so the speed classes are turned from rows into four
        // lists of equal length.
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
        // The ampersand and angle brackets are markup characters in XML, so the descriptor must
        // escape them to stay well formed.
        s->SetMetaData({u"OpenStreetMap", u"Quillon test", u"1", testsupport::Wide(set.folder), u"O'Hare & <co>", u"2026"});
        s->SetDistanceUnit(u"meters");
        s->SetSpeeds(u"Length", u"kilometers_per_hour", set.classField, u"miles_per_hour", set.classes, 0);
        s->SetValueFieldPair(u"meters", u"streets.len_m");
        s->SetValueFieldPair2(u"minutes", u"streets.Length * 0.06");
        s->SetOneWays(u"oneway", u"1", u"2", u"3", u"0", u"kmh = 0 OR oneway = 0");
        TextList lengths;
        std::vector<STimeDomainDef> ends;
        // Lengths and end points get one entry per level, the base included. Two filters give
        // streets.len_m, net.len_m, net.len_m, while the filter list added below has one entry
        // fewer.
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
    // The settings are arguments, so a test can pass others than the fixture's own. The target is
    // the same .rs path on each call, and the text returned is read back from that file. The build
    // result is a default one, as no network is built here.
    std::string Write(const CRoutingBuildSettings& bs, const CDrivingDirectionsSettings& ds) const {
        CNetworkDescriptorWriter::Write(bs, ds, SNetworkBuildResult{}, Rs().c_str(),
                                        DbfKinds(dir.File(set.table + ".dbf")));
        return dir.Read(set.table + ".rs");
    }
};

// The second filter selects a subset of the first, so the levels get sparser upwards. The blank
// third road class is a class without a condition, and the name O\'Hare carries an escaped quote
// inside a quoted value.
inline const DataSet kBerlin = {"berlin_adlershof", "streets",
                         {u"type = 'highway.primary' OR type = 'highway.secondary' OR type = 'highway.tertiary'",
                          u"type = 'highway.primary'"},
                         u"type",
                         {{u"highway.primary", u"highway.primary", u"", u"31.069"},
                          {u"highway.residential", u"highway.residential", u"", u"18.641"}},
                         {u" TYPE = 'highway.primary' ", u" TYPE = 'highway.service' AND CAR = '1' ", u"",
                          u" NAME = 'O\\'Hare' OR NAME = 'Rudower Chaussee' "}};
// Classes here are numbers where the other set has text. A road with rclass 1 passes both filters,
// one with 2 passes the first alone, and 3 and 4 stay on the base level.
inline const DataSet kOntario = {"ontario_roads", "roads", {u"rclass <= 2", u"rclass = 1"}, u"rclass",
                          {{u"Freeway", u"1", u"1", u"62.137"}, {u"Highway", u"2", u"2", u"55.923"},
                           {u"Major", u"3", u"3", u"49.710"}, {u"Local", u"4", u"4", u"43.496"}},
                          {u" RCLASS = '1' ", u"", u" ROUTE = 'FERRY' ", u""}};

}  // namespace routing_test
