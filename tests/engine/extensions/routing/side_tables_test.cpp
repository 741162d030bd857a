// The side tables of a network rebuild over the real berlin_adlershof
// streets (converted as shp2kvo converts them): the signposts, one-way time
// domains, turns and time zones written with the ids of an extraction that
// kept two rows in three in another order, the temporary tables read back
// and gone with the run. Signposts, time domains, turn features and time
// zones are synthetic (no public data set has them); the street ids are
// the table's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/extensions/FileHelpers.h"
#include "engine/extensions/routing/ExtractedOIDsMap.h"
#include "engine/extensions/routing/KvoTableReader.h"
#include "engine/extensions/routing/NetworkRebuildRun.h"
#include "engine/extensions/routing/OneWayTimeDomainsExtractor.h"
#include "engine/extensions/routing/RebuildLog.h"
#include "engine/extensions/routing/RoutingServiceReader.h"
#include "engine/extensions/routing/TimeDomainText.h"
#include "engine/extensions/routing/TimeZonesExtractor.h"
#include "engine/extensions/routing/TurnsExtractor.h"
#include "engine/network/build/task/NetworkBuildTask.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "engine/network/model/ExtRouteFile.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/win32/paths.h"
#include "shapefil.h"
#include "tests/engine/extensions/routing/FakeExtraction.h"
#include "tests/engine/extensions/geocode/FakeProject.h"
#include "tests/engine/network/TurnBans.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/engine/network/build/SmallTable.h"
#include "tests/engine/network/build/signposts/SyntheticSignposts.h"
#include "tests/engine/network/build/task/BerlinBuild.h"
#include "tests/engine/network/build/task/BerlinSettings.h"
#include "tests/engine/network/model/coders/IntColumnBits.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

namespace {

namespace fs = std::filesystem;
using turnbans::BannedPairs;
using turnbans::TurnFileItems;
using geocode_test::Tracker;
using routingext::CDDAExtractedOIDsMap;
using routingext::CNetworkRebuildRun;
using testsupport::Narrow;
using testsupport::TempDir;
using Rows = std::vector<std::vector<std::string>>;

// The extraction's rows: every source row r with r % 3 != 0, the last
// first (an extraction reorders rows by their blocks).
std::vector<int> KeptRows(int sourceRows) {
    std::vector<int> rows;
    for (int r = sourceRows - 1; r >= 0; --r)
        if (r % 3 != 0) rows.push_back(r);
    return rows;
}

struct Extraction : routing_test::Extraction {
    explicit Extraction(int rows) : routing_test::Extraction(KeptRows(rows)) {}
};

constexpr int kStreets = 1422;

// The extracted position of a source row (-1: not extracted).
int Extracted(int source) {
    if (source % 3 == 0) return -1;
    int position = 0;
    for (int r = kStreets - 1; r > source; --r) position += r % 3 != 0;
    return position;
}

// The service folder: streets.kvo (the real streets) and streets.rs beside
// it (only its name is used by these steps unless a test writes it).
struct Service {
    TempDir dir{"rebuild-sides"};
    shptable::Source streets = shptable::Load(QUILLON_TEST_DATA_DIR "/streets/berlin_adlershof/streets", 0x900);
    Extraction extraction{kStreets};
    CMyUnkPtr<CDDAExtractedOIDsMap> map;
    Service() {
        EXPECT_EQ(streets.rows, kStreets);
        shptable::Write(streets, dir.File("streets"), 0x900, 200);
        CreateCounted<CDDAExtractedOIDsMap>(map);
        map->Attach(&extraction);
    }
    ~Service() { map->Attach(nullptr); }
    std::u16string Path() const { return dir.Win("streets.rs"); }
};

// A Kvo table of named columns: integers for names starting with "#".
void WriteTable(const std::string& base, const std::vector<std::string>& names, const Rows& rows) {
    shptable::Source s;
    s.name = base;
    s.rows = static_cast<int>(rows.size());
    for (std::size_t c = 0; c < names.size(); ++c) {
        const bool integer = names[c][0] == '#';
        const std::string name = integer ? names[c].substr(1) : names[c];
        shptable::Column col =
            integer ? shptable::MakeColumn(name.c_str(), "INT32", "INT32", kvodb_utils::CdfKind::NL32,
                                           shptable::ValueForm::Integer)
                    : shptable::MakeColumn(name.c_str(), "STRING", "STRING", kvodb_utils::CdfKind::Word,
                                           shptable::ValueForm::Text);
        for (const auto& row : rows) {
            if (integer)
                col.values.push_back(std::stoll(row[c]));
            else
                col.texts.push_back(win32::Utf16FromUtf8(row[c]));
            col.nulls.push_back(0);
        }
        s.columns.push_back(col);
    }
    s.shapes.resize(rows.size());
    shptable::Write(s, base, 0x900, 3);
}

// An element-id table (EID, Level, Start, Stop, Value) written as ".kvr".
void WriteEidTable(const TempDir& dir, const std::string& name, const std::vector<std::vector<std::int64_t>>& rows) {
    const std::string shapes = dir.File(name + "_src");
    SHPHandle shp = SHPCreate(shapes.c_str(), SHPT_POINT);
    DBFHandle dbf = DBFCreate(shapes.c_str());
    ASSERT_TRUE(shp && dbf);
    for (const char* f : {"EID", "Level", "Start", "Stop", "Value"}) DBFAddField(dbf, f, FTInteger, 11, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        double x = 13.5, y = 52.4;
        SHPObject* o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        for (int c = 0; c < 5; ++c)
            DBFWriteIntegerAttribute(dbf, static_cast<int>(r), c, static_cast<int>(rows[r][static_cast<std::size_t>(c)]));
    }
    SHPClose(shp);
    DBFClose(dbf);
    shptable::Write(shptable::Load(shapes, 0x200), dir.File(name), 0x200, 2);
    fs::rename(dir.File(name + ".kvo"), dir.File(name + ".kvr"));
}

// Every record of a dBASE table, fields joined by "|".
std::vector<std::string> DbfRows(const std::u16string& path) {
    DBFHandle dbf = DBFOpen(win32::HostPath(path).c_str(), "rb");
    EXPECT_TRUE(dbf) << Narrow(path);
    std::vector<std::string> out;
    if (!dbf) return out;
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
        std::string row;
        for (int f = 0; f < DBFGetFieldCount(dbf); ++f) {
            std::string v = DBFReadStringAttribute(dbf, r, f);
            while (!v.empty() && v.back() == ' ') v.pop_back();
            row += (f ? "|" : "") + v.substr(v.find_first_not_of(' ') == std::string::npos ? v.size() : v.find_first_not_of(' '));
        }
        out.push_back(row);
    }
    DBFClose(dbf);
    return out;
}

std::string Fields(const std::u16string& path) {
    DBFHandle dbf = DBFOpen(win32::HostPath(path).c_str(), "rb");
    std::string out;
    if (!dbf) return out;
    for (int f = 0; f < DBFGetFieldCount(dbf); ++f) {
        char name[12] = {};
        int width = 0, decimals = 0;
        const DBFFieldType type = DBFGetFieldInfo(dbf, f, name, &width, &decimals);
        out += std::string(f ? " " : "") + name + ":" + (type == FTString ? "C" : "N") + std::to_string(width) + "." +
               std::to_string(decimals);
    }
    DBFClose(dbf);
    return out;
}

std::string Id(int source) { return std::to_string(Extracted(source)); }

TEST(RebuildSideTables, SignpostsKeepExtractedSegmentsUpToTheFirstGap) {
    Service s;
    // Synthetic signposts over real street rows: row 0 has segments 1, 2, 4
    // (4 after the gap is never read) and 1 on a street left out by the
    // extraction in between; row 1 only left-out streets; row 2 an exit name
    // without segments; row 3 a segment of another feature class.
    WriteTable(s.dir.File("signs"),
               {"ExitName", "Branch1", "Branch1Lng", "Branch1Dir", "Branch3", "Branch3Lng", "Branch3Dir", "Toward1",
                "Toward1Lng", "#Toward1Typ", "Toward2", "Toward2Lng", "#Toward2Typ"},
               {{"Adlershof", "A113", "de", "N", "B96", "de", "S", "Schöneweide", "de", "3", "", "de", "0"},
                {"Johannisthal", "", "", "", "", "", "", "", "", "0", "", "", "0"},
                {"Altglienicke", "A117", "de", "W", "", "", "", "", "", "0", "", "", "0"},
                {"", "B96a", "de", "E", "", "", "", "Treptow", "de", "1", "Köpenick", "de", "2"}});
    WriteTable(s.dir.File("signsQ"), {"#SignpostID", "#Sequence", "#EdgeFCID", "#EdgeFID"},
               {{"0", "1", "0", "1"}, {"0", "2", "0", "3"}, {"0", "3", "0", "5"}, {"0", "4", "0", "7"},
                {"0", "6", "0", "8"}, {"1", "1", "0", "6"}, {"3", "1", "2", "10"}, {"3", "1", "0", "11"}});
    CMyUnkPtr<netcfg::CDrivingDirectionsSettings> dd;
    ASSERT_TRUE(netcfg::CreateDrivingDirectionsSettings(dd));
    dd->SetSignpostsHref(u"signs.kvo");
    CNetworkRebuildRun run(s.map);
    Tracker tracker;
    run.ExtractSignposts(s.Path(), *dd, &tracker);
    netcfg::SSignpostSettings registered;
    ASSERT_TRUE(dd->GetSignposts(registered));
    EXPECT_EQ(registered.objectIdField, u"ObjectID");
    EXPECT_EQ(registered.signsFields.size(), 7u);
    EXPECT_EQ(Fields(registered.signsTable), "ID:N19.0 SEQ_NUM:N5.0 TYPE:N5.0 TEXT:C60.0 LNG:C2.0 DIR:C2.0 TOWARD_TYP:N5.0");
    EXPECT_EQ(Fields(registered.segmentsTable), "ID:N19.0 SEQ_NUM:N5.0 SEG_ID:N19.0");
    EXPECT_EQ(DbfRows(registered.segmentsTable),
              (std::vector<std::string>{"0|1|" + Id(1), "0|3|" + Id(5), "0|4|" + Id(7), "3|1|" + Id(11)}));
    EXPECT_EQ(DbfRows(registered.signsTable),
              (std::vector<std::string>{"0|1|0|Adlershof|||0", "0|2|1|A113|de|N|0", "0|3|2|Sch\xf6neweide|de||3",
                                        "3|1|1|B96a|de|E|0", "3|2|2|Treptow|de||1", "3|3|2|K\xf6penick|de||2"}));
    // The tables live in the run's own folder, and go with it.
    const std::string folder = win32::HostPath(run.TempFolder().Folder());
    EXPECT_EQ(registered.signsTable.rfind(run.TempFolder().Folder(), 0), 0u);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(run.DeleteTemporaryFiles(nullptr, &*dd));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(s.dir.Exists("signs.kvo"));
}

TEST(RebuildSideTables, SignpostsThatDoNotReadFailTheStep) {
    Service s;
    CMyUnkPtr<netcfg::CDrivingDirectionsSettings> dd;
    ASSERT_TRUE(netcfg::CreateDrivingDirectionsSettings(dd));
    CNetworkRebuildRun run(s.map);
    // No signposts table named, or neither table there: nothing registered.
    run.ExtractSignposts(s.Path(), *dd, nullptr);
    dd->SetSignpostsHref(u"signs.kvo");
    run.ExtractSignposts(s.Path(), *dd, nullptr);
    netcfg::SSignpostSettings registered;
    EXPECT_FALSE(dd->GetSignposts(registered));
    // Only the segment table: the signposts cannot be read.
    WriteTable(s.dir.File("signsQ"), {"#SignpostID", "#Sequence", "#EdgeFCID", "#EdgeFID"}, {{"0", "1", "0", "1"}});
    try {
        run.ExtractSignposts(s.Path(), *dd, nullptr);
        ADD_FAILURE() << "signposts without their table were read";
    } catch (CException* e) {
        e->Delete();
    }
    // Branch 1 without its language column.
    WriteTable(s.dir.File("signs"), {"ExitName", "Branch1", "Branch1Dir"}, {{"Adlershof", "A113", "N"}});
    try {
        run.ExtractSignposts(s.Path(), *dd, nullptr);
        ADD_FAILURE() << "a branch without its language column was read";
    } catch (CException* e) {
        e->Delete();
    }
    EXPECT_FALSE(dd->GetSignposts(registered));
    EXPECT_TRUE(fs::is_empty(win32::HostPath(run.TempFolder().Folder())));
}

std::uint32_t At(std::uint32_t month, std::uint32_t day, std::uint32_t hour, std::uint32_t flag = 0) {
    routingext::STimeDomainPoint p;
    p.kind = 1;
    p.month = month;
    p.day = day;
    p.hour = hour;
    p.flag = flag;
    return p.Encode();
}

TEST(RebuildSideTables, OneWayPeriodsByExtractedRowWithTheirTexts) {
    Service s;
    // Street 1: FT from May 1st 10:00 for 22 hours; street 2: TF, with one
    // excluded period; street 3 is not extracted; street 4 has so many
    // periods that its text passes 255 characters; street 5 a value outside
    // 0..7 (no text: the record is not written).
    std::vector<std::vector<std::int64_t>> rows = {
        {1, 0, At(5, 1, 10), At(5, 2, 8), 5},
        {2, 0, At(5, 1, 10), At(5, 2, 8), 1},
        {2, 0, At(5, 1, 10), At(5, 1, 12, 1), 1},
        {3, 0, At(5, 1, 10), At(5, 2, 8), 2},
        {5, 0, At(5, 1, 10), At(5, 2, 8), 9},
    };
    for (std::uint32_t d = 1; d <= 15; ++d) rows.push_back({4, 0, At(6, d, 10), At(6, d + 1, 8), 2});
    WriteEidTable(s.dir, "oneway", rows);
    CMyUnkPtr<netcfg::CRoutingBuildSettings> settings;
    ASSERT_TRUE(netcfg::CreateRoutingBuildSettings(settings));
    settings->SetOneWays(u"oneway", u"FT", u"TF", u"O", u"N", u"X");
    settings->SetTimeDomains({{u"OneWay", u"edge", u"oneway.kvr", u""}});
    CNetworkRebuildRun run(s.map);
    Tracker tracker;
    run.ExtractOneWayTimeDomains(s.Path(), *settings, &tracker);
    const std::u16string table = settings->Text(netcfg::kOneWayTimeTable);
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(settings->Text(netcfg::kOneWayTimeId), u"ID");
    EXPECT_EQ(settings->Text(netcfg::kOneWayTimeValue), u"VALUE");
    std::map<int, std::vector<std::string>> byStreet;
    for (const std::string& row : DbfRows(table)) {
        const std::size_t a = row.find('|'), b = row.find('|', a + 1);
        byStreet[std::stoi(row.substr(a + 1, b - a - 1))].push_back(row.substr(b + 1));
    }
    EXPECT_EQ(byStreet[Extracted(1)], std::vector<std::string>{"1|[(M5d1h10m0){h22m0}]|FT"});
    EXPECT_EQ(byStreet[Extracted(2)], std::vector<std::string>{"1|[(M5d1h10m0){h22m0}]-[(M5d1h10m0){h2m0}]|TF"});
    ASSERT_EQ(byStreet[Extracted(4)].size(), 2u);
    EXPECT_EQ(byStreet[Extracted(4)][0].substr(0, 2), "1|");
    EXPECT_EQ(byStreet[Extracted(4)][1].substr(0, 2), "2|");
    EXPECT_EQ(byStreet.size(), 3u);  // streets 3 (not extracted) and 5 (no text) have none
    EXPECT_TRUE(run.DeleteTemporaryFiles(&*settings, nullptr));
    EXPECT_FALSE(ext::FileExistsNoAccess(table));

    // No "oneway" domain, or its file missing: nothing registered.
    CMyUnkPtr<netcfg::CRoutingBuildSettings> none;
    ASSERT_TRUE(netcfg::CreateRoutingBuildSettings(none));
    CNetworkRebuildRun other(s.map);
    other.ExtractOneWayTimeDomains(s.Path(), *none, nullptr);
    none->SetTimeDomains({{u"ONEWAY", u"edge", u"missing.kvr", u""}});
    other.ExtractOneWayTimeDomains(s.Path(), *none, nullptr);
    EXPECT_EQ(none->Text(netcfg::kOneWayTimeTable), u"");
    EXPECT_TRUE(fs::is_empty(win32::HostPath(other.TempFolder().Folder())));
}

// The one-way periods name their street by the key the build matches
// against the streets' field of that name: the extracted table's object-id
// field with its values, the record number moving aside when that field is
// "ObjectID" itself; a name no dBASE field can hold fails the step. The
// values 0 and 3 are the build's closed and opened codes.
TEST(RebuildSideTables, OneWayPeriodsNameTheirStreetsByTheTablesObjectIdField) {
    Service s;
    WriteEidTable(s.dir, "oneway", {{1, 0, At(5, 1, 10), At(5, 2, 8), 0}, {2, 0, At(5, 1, 10), At(5, 2, 8), 3}});
    const struct {
        const char16_t* key;
        std::vector<std::u16string> ids;
        const char* fields;
        bool done;
    } cases[] = {
        {u"FID", {}, "ObjectID:N10.0 FID:N10.0 SEQN:N5.0 TDOMAIN:C255.0 VALUE:C10.0", true},
        {u"ObjectID", {}, "OID:N10.0 ObjectID:N10.0 SEQN:N5.0 TDOMAIN:C255.0 VALUE:C10.0", true},
        {u"StreetObjectID", {}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.key));
        routingext::CRebuildTempFolder temp;
        routingext::OneWaysTD::SContext context;
        context.map = s.map;
        context.href = u"oneway.kvr";
        context.service = s.Path();
        context.temp = &temp;
        context.keyField = c.key;
        // Object ids that are not the rows: 1000 above them.
        for (int j = 0; j < s.extraction.map.GetCount(); ++j) context.objectIds.push_back(ext::DecimalText(1000 + j));
        context.values = {u"closed", u"TF", u"FT", u"open", u"closed", u"FT", u"TF", u"open"};
        routingext::OneWaysTD::COneWaysTimeDomainsExtractor extractor(context);
        ASSERT_EQ(extractor.Run(), c.done);
        if (!c.done) {
            EXPECT_TRUE(context.output.empty());
            EXPECT_TRUE(temp.Folder().empty() || fs::is_empty(win32::HostPath(temp.Folder())));
            continue;
        }
        EXPECT_EQ(Fields(context.output), c.fields);
        std::vector<std::string> rows = DbfRows(context.output);
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, (std::vector<std::string>{"0|" + std::to_string(1000 + Extracted(2)) + "|1|[(M5d1h10m0){h22m0}]|open",
                                                  "1|" + std::to_string(1000 + Extracted(1)) + "|1|[(M5d1h10m0){h22m0}]|closed"}));
    }

    // Over the extracted table the run finds its object-id field, and
    // registers the periods under it.
    CMyUnkPtr<netcfg::CRoutingBuildSettings> settings;
    ASSERT_TRUE(netcfg::CreateRoutingBuildSettings(settings));
    settings->SetOneWays(u"oneway", u"FT", u"TF", u"O", u"N", u"X");
    settings->SetTimeDomains({{u"oneway", u"edge", u"oneway.kvr", u""}});
    CNetworkRebuildRun run(s.map);
    EXPECT_EQ(run.ReadObjectIds(s.dir.Win("streets.kvo")), u"FID");
    run.ExtractOneWayTimeDomains(s.Path(), *settings, nullptr);
    EXPECT_EQ(settings->Text(netcfg::kOneWayTimeId), u"FID");
    std::vector<std::string> values;
    for (const std::string& row : DbfRows(settings->Text(netcfg::kOneWayTimeTable))) values.push_back(row.substr(row.rfind('|') + 1));
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::string>{"N", "O"}));  // closed, opened
}

// Synthetic turn features of the network source.
struct TurnFeatures : routingext::CTurnFeatureSourceI {
    struct Turn {
        int kind;
        std::vector<SEdge> edges;
    };
    int GetClass() override { return 0; }
    int GetCount(int c) override { return c == 0 ? static_cast<int>(turns.size()) : 0; }
    bool GetTurn(int, int i, int* kind, std::vector<SEdge>& edges) override {
        *kind = turns[static_cast<std::size_t>(i)].kind;
        edges = turns[static_cast<std::size_t>(i)].edges;
        return true;
    }
    std::vector<Turn> turns;
};

void Word(std::vector<BYTE>& out, std::uint32_t w) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<BYTE>(w >> (8 * k)));
}

// A topology offset file of one block holding only street pairs (section 3,
// delta-coded); sections 1 and 2 empty.
void WriteTopology(const std::string& path, const std::vector<std::pair<int, int>>& pairs) {
    constexpr std::uint32_t kLeaves = 32;
    coderbits::Bits s3;
    s3.Append(coderbits::CombIntHead(false, 0, kLeaves));
    std::int64_t last = 0;
    for (auto [a, b] : pairs) {
        coderbits::CombIntCode(s3, a - last, kLeaves);
        coderbits::CombIntCode(s3, b - a, kLeaves);
        last = b;
    }
    std::vector<BYTE> b3 = s3.Bytes();
    while (b3.size() % 4) b3.push_back(0);
    coderbits::Bits counts;
    counts.V(0).V(0).V(0).V(0).V(static_cast<std::uint32_t>(pairs.size()));
    std::vector<BYTE> v = counts.Bytes();
    while (v.size() % 4) v.push_back(0);
    const std::uint32_t block = 32 + 8;
    const std::uint32_t at3 = block + 12 + static_cast<std::uint32_t>(v.size());
    const std::uint32_t end = at3 + static_cast<std::uint32_t>(b3.size());
    std::vector<BYTE> out;
    for (std::uint32_t w : {0x54525845u, 1u, 1u, 0u, 1u, 64u, 0u, 0u}) Word(out, w);
    Word(out, block);
    Word(out, end);
    for (std::uint32_t w : {at3, at3, at3}) Word(out, w);
    out.insert(out.end(), v.begin(), v.end());
    out.insert(out.end(), b3.begin(), b3.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                                static_cast<std::streamsize>(out.size()));
}

TEST(RebuildSideTables, TurnsKeepTheirNumbersWhenAStreetWasLeftOut) {
    Service s;
    TurnFeatures features;
    features.turns = {
        {1, {{1, true}, {2, false}, {4, true}}},  // turn 1: SEQN 3, 2, 1 in stored order
        {2, {{1, true}, {2, true}}},              // another kind: passed over without a number
        {1, {{5, true}, {6, false}}},             // turn 2: street 6 left out, dropped whole
        {1, {{7, false}, {8, true}}},             // turn 3
    };
    // Street pairs of the lowest level: (10, 11) kept, (12, 13) dropped without
    // a number, (14, 16) kept.
    WriteTopology(s.dir.File("streets.tpc"), {{10, 11}, {12, 13}, {14, 16}});
    routingext::STurnsContext context;
    context.map = s.map;
    context.level0 = s.dir.Win("streets.tpc");
    context.service = s.Path();
    context.turnFeatures = &features;
    routingext::CRebuildTempFolder temp;
    context.temp = &temp;
    routingext::CTurnsExtractor extractor(context);
    ASSERT_TRUE(extractor.Run());
    ASSERT_FALSE(context.turnTable.empty());
    EXPECT_TRUE(context.timeDomainTable.empty());
    EXPECT_EQ(Fields(context.turnTable), "ID:N10.0 SEQN:N5.0 STREETID:N15.0 DIR:C1.0");
    // The simple turns start one above the last complex turn's number.
    EXPECT_EQ(DbfRows(context.turnTable),
              (std::vector<std::string>{"1|3|" + Id(1) + "|T", "1|2|" + Id(2) + "|F", "1|1|" + Id(4) + "|T",
                                        "3|2|" + Id(7) + "|F", "3|1|" + Id(8) + "|T", "4|1|" + Id(10) + "|",
                                        "4|2|" + Id(11) + "|", "5|1|" + Id(14) + "|", "5|2|" + Id(16) + "|"}));

    // Nothing to write: the empty table is deleted, nothing registered.
    features.turns.clear();
    WriteTopology(s.dir.File("empty.tpc"), {});
    routingext::STurnsContext bare = context;
    bare.turnTable.clear();
    bare.level0 = s.dir.Win("empty.tpc");
    routingext::CTurnsExtractor none(bare);
    ASSERT_TRUE(none.Run());
    EXPECT_TRUE(bare.turnTable.empty());

    // A lowest level whose topology file does not open fails, leaving no
    // table behind.
    bare.level0 = s.dir.Win("missing.tpc");
    routingext::CTurnsExtractor failing(bare);
    EXPECT_FALSE(failing.Run());
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(win32::HostPath(temp.Folder()))) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{fs::path(win32::HostPath(context.turnTable)).filename()});
}

TEST(RebuildSideTables, TurnPeriodsAreRestrictedOrPassableOnly) {
    Service s;
    TurnFeatures features;
    features.turns = {{1, {{1, true}, {2, false}}}, {1, {{4, true}, {5, true}}}};
    WriteTopology(s.dir.File("streets.tpc"), {});
    WriteEidTable(s.dir, "turntimes", {{0, 0, At(5, 1, 10), At(5, 2, 8), 1}, {1, 0, At(5, 1, 10), At(5, 2, 8), 0}});
    routingext::CRebuildTempFolder temp;
    routingext::STurnsContext context;
    context.map = s.map;
    context.level0 = s.dir.Win("streets.tpc");
    context.service = s.Path();
    context.timeDomainHref = u"turntimes.kvr";
    context.turnFeatures = &features;
    context.temp = &temp;
    routingext::CTurnsExtractor extractor(context);
    ASSERT_TRUE(extractor.Run());
    EXPECT_EQ(DbfRows(context.timeDomainTable),
              (std::vector<std::string>{"0|1|1|[(M5d1h10m0){h22m0}]|R", "1|2|1|[(M5d1h10m0){h22m0}]|T"}));
    // A value other than 1 or 0 cannot be written as "R" or "T".
    WriteEidTable(s.dir, "turntimes", {{0, 0, At(5, 1, 10), At(5, 2, 8), 2}});
    routingext::STurnsContext bad = context;
    bad.turnTable.clear();
    bad.timeDomainTable.clear();
    routingext::CTurnsExtractor failing(bad);
    EXPECT_FALSE(failing.Run());
    EXPECT_TRUE(bad.turnTable.empty());
}

TEST(RebuildSideTables, ZoneShiftsInHoursAndMinutes) {
    const struct {
        double days;
        const char *hours, *minutes;
    } cases[] = {
        {-0.25, "-6.0", "-360"}, {0.0, "0.0", "0"}, {1.0 / 24 * 5.5, "5.5", "330"},
        {0.5, "12.0", "720"},    {-1.0 / 24 * 9.75, "-9.8", "-585"}, {1.25, "30.0", "1800"},
    };
    for (const auto& c : cases) {
        std::u16string h, m;
        routingext::ZoneShiftTexts(c.days, h, m);
        EXPECT_EQ(Narrow(h), c.hours) << c.days;
        EXPECT_EQ(Narrow(m), c.minutes) << c.days;
    }
}

TEST(RebuildSideTables, TimeZonesOfTheExtractedStreets) {
    Service s;
    // The streets with a synthetic zone per row: 1, 2 or 12.
    shptable::Column zone =
        shptable::MakeColumn("TimeZoneID", "INT32", "INT32", kvodb_utils::CdfKind::NL32, shptable::ValueForm::Integer);
    for (int r = 0; r < kStreets; ++r) {
        zone.values.push_back(r % 5 == 0 ? 12 : 1 + r % 2);
        zone.nulls.push_back(0);
    }
    shptable::Source zoned = s.streets;
    zoned.columns.push_back(zone);
    shptable::Write(zoned, s.dir.File("streets"), 0x900, 200);
    DBFHandle dbf = DBFCreate(s.dir.File("zones.dbf").c_str());
    DBFAddField(dbf, "ZONE_ID", FTInteger, 4, 0);
    DBFAddField(dbf, "SHIFT", FTDouble, 12, 6);
    for (auto [id, days] : {std::pair{1, 1.0 / 24}, {2, -0.25}, {12, 0.5}}) {
        const int r = DBFGetRecordCount(dbf);
        DBFWriteIntegerAttribute(dbf, r, 0, id);
        DBFWriteDoubleAttribute(dbf, r, 1, days);
    }
    DBFClose(dbf);
    routingext::CRebuildTempFolder temp;
    routingext::STimeZonesContext context;
    context.map = s.map;
    context.service = s.Path();
    context.timeZoneTable = s.dir.Win("zones.dbf");
    context.networkSource = s.dir.Win("streets.kvo");
    context.temp = &temp;
    routingext::CTimeZonesExtractor extractor(context);
    ASSERT_TRUE(extractor.Run());
    EXPECT_EQ(Fields(context.zoneTable), "ZONE_ID:N10.0 ZONE_NAME:C30.0 SHIFT_H:N6.1 SHIFT:N4.0");
    EXPECT_EQ(DbfRows(context.zoneTable), (std::vector<std::string>{"1||1.0|60", "2||-6.0|-360", "12||12.0|720"}));
    routingext::CExKVOReader edges;
    ASSERT_TRUE(edges.Open(context.edgeZoneTable, {u"ObjectID", u"ZoneID"}));
    std::vector<decore::gis_variant_t> row;
    int n = 0;
    while (edges.ReadNext(row)) {
        std::int64_t object = -1, z = -1;
        ASSERT_TRUE(routingext::ValueAsInteger(row[0], &object) && routingext::ValueAsInteger(row[1], &z));
        EXPECT_EQ(object, n);
        const int source = s.extraction.map.rows[static_cast<std::size_t>(n)];
        EXPECT_EQ(z, source % 5 == 0 ? 12 : 1 + source % 2) << n;
        ++n;
    }
    EXPECT_EQ(n, s.extraction.map.GetCount());

    // A source without "TimeZoneID": the zone table alone, no edge zones.
    shptable::Write(s.streets, s.dir.File("plain"), 0x900, 200);
    routingext::STimeZonesContext plain = context;
    plain.edgeZoneTable.clear();
    plain.zoneTable.clear();
    plain.networkSource = s.dir.Win("plain.kvo");
    routingext::CTimeZonesExtractor noField(plain);
    ASSERT_TRUE(noField.Run());
    EXPECT_FALSE(plain.zoneTable.empty());
    EXPECT_TRUE(plain.edgeZoneTable.empty());
}

}  // namespace

namespace {

// The rows of a table kept in the given order.
shptable::Source Subset(const shptable::Source& s, const std::vector<int>& keep) {
    shptable::Source out = s;
    out.rows = static_cast<int>(keep.size());
    auto pick = [&](auto& target, const auto& from) {
        if (from.size() != static_cast<std::size_t>(s.rows)) return;
        target.clear();
        for (int r : keep) target.push_back(from[static_cast<std::size_t>(r)]);
    };
    for (std::size_t c = 0; c < s.columns.size(); ++c) {
        pick(out.columns[c].values, s.columns[c].values);
        pick(out.columns[c].nulls, s.columns[c].nulls);
        pick(out.columns[c].doubles, s.columns[c].doubles);
        pick(out.columns[c].texts, s.columns[c].texts);
        pick(out.columns[c].shapes, s.columns[c].shapes);
    }
    pick(out.shapes, s.shapes);
    return out;
}

std::map<std::string, std::string> FilesBelow(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[fs::relative(e.path(), folder).string()].assign(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// Every row of a Kvo table, its values as texts.
std::vector<std::u16string> TableRows(const std::string& path) {
    routingext::CExKVOReader reader;
    std::vector<std::u16string> out;
    if (!reader.Open(win32::FromHostPath(path), {})) return out;
    std::vector<decore::gis_variant_t> row;
    while (reader.ReadNext(row)) {
        std::u16string text;
        for (const auto& v : row) text += routingext::ValueAsText(v) + u"|";
        out.push_back(text);
    }
    return out;
}

// The network files below two folders are the same: tables (which carry
// a fresh identity each time they are written) row for row, the rest byte
// for byte.
void ExpectSameNetwork(const std::string& rebuiltFolder, const std::string& directFolder) {
    const auto rebuilt = FilesBelow(rebuiltFolder), direct = FilesBelow(directFolder);
    ASSERT_FALSE(direct.empty());
    EXPECT_EQ(rebuilt.size(), direct.size());
    for (const auto& [name, bytes] : direct) {
        auto it = rebuilt.find(name);
        ASSERT_NE(it, rebuilt.end()) << name;
        const fs::path extension = fs::path(name).extension();
        if (extension == ".kvo" || extension == ".kvr") {
            EXPECT_EQ(TableRows(rebuiltFolder + "/" + name), TableRows(directFolder + "/" + name)) << name;
            EXPECT_FALSE(TableRows(directFolder + "/" + name).empty()) << name;
        } else if (extension == ".kvi" || extension == ".ixx") {
            // A table's index carries the table's identity.
            EXPECT_EQ(it->second.size(), bytes.size()) << name;
        } else {
            EXPECT_TRUE(it->second == bytes) << name << " differs";
        }
    }
}

// berlin_adlershof's network built by the build task in svc/ (its service
// streets.rs), and the extraction's copy of two streets in three in out/.
struct BuiltService {
    TempDir dir{"rebuild-run"};
    shptable::Source streets = shptable::Load(QUILLON_TEST_DATA_DIR "/streets/berlin_adlershof/streets", 0x200);
    routing_test::Extraction extraction;
    CMyUnkPtr<CDDAExtractedOIDsMap> map;
    CMyUnkPtr<netcfg::CRoutingBuildSettings> s;
    CMyUnkPtr<netcfg::CDrivingDirectionsSettings> dd;
    explicit BuiltService(std::vector<int> rows = KeptRows(kStreets)) : extraction(std::move(rows)) {
        fs::create_directories(dir.File("svc"));
        fs::create_directories(dir.File("out"));
        shptable::Write(streets, dir.File("svc/streets"), 0x200, 200);
        shptable::Write(Subset(streets, extraction.map.rows), dir.File("out/streets"), 0x200, 200);
        CreateCounted<CDDAExtractedOIDsMap>(map);
        map->Attach(&extraction);
        netcfg::CreateRoutingBuildSettings(s);
        netcfg::CreateDrivingDirectionsSettings(dd);
        tasktest::SetBerlinSettings(*s, dir.Win("svc/streets.kvo"), u"ObjectID", u"kmh");
    }
    ~BuiltService() { map->Attach(nullptr); }
    // The service's settings over a copy of the extracted table in direct/
    // (the streets named by objectId), for the build task run directly.
    bool DirectSettings(const std::u16string& objectId, CMyUnkPtr<netcfg::CRoutingBuildSettings>& settings,
                        CMyUnkPtr<netcfg::CDrivingDirectionsSettings>& directions) {
        routingext::CRoutingServiceReader reader;
        if (!reader.Load(dir.Win("svc/streets.rs").c_str()) || !reader.GetSettings(settings, directions)) return false;
        fs::create_directories(dir.File("direct"));
        for (const char* e : {".kvo", ".kvi", ".prj"})
            if (fs::exists(dir.File(std::string("out/streets") + e)))
                fs::copy(dir.File(std::string("out/streets") + e), dir.File(std::string("direct/streets") + e));
        settings->SetStringPair(dir.Win("direct/streets.kvo"), settings->Text(netcfg::kGeometryField));
        settings->SetObjectIdField(objectId);
        settings->SetNetworkFolderName(u"streets.rsx\\");
        return true;
    }
    int Build(const netcfg::CRoutingBuildSettings& settings, const netcfg::CDrivingDirectionsSettings& directions) {
        CMyUnkPtr<netbuild::CNetworkBuildTask> task;
        EXPECT_TRUE(netbuild::CreateNetworkBuildTask(task));
        buildtest::RecordingSink log;
        const int result = task->Run(settings, directions, {}, &log, nullptr);
        for (const auto& [level, code, text] : log.posts)
            if (level > 0) ADD_FAILURE() << code << " " << Narrow(text);
        return result;
    }
};

TEST(RebuildRun, RebuildsTheNetworkOverTheExtractedTable) {
    BuiltService b;
    ASSERT_EQ(b.Build(*b.s, *b.dd), 1);
    ASSERT_TRUE(fs::exists(b.dir.File("svc/streets.rs")));
    Tracker tracker;
    CNetworkRebuildRun run(b.map);
    ASSERT_EQ(run.Run(b.dir.Win("out/streets.kvo"), b.dir.Win("svc/streets.rs"), &tracker), 1) << tracker.Dump();
    EXPECT_TRUE(fs::exists(b.dir.File("out/streets.rs")));
    EXPECT_TRUE(fs::exists(b.dir.File("out/streets.rsx/streets.tpc")));
    EXPECT_TRUE(run.TempFolder().Folder().empty());  // removed
    // The descriptor beside the output names the extracted table.
    netcfg::CNetworkDescriptor descriptor;
    descriptor.Load(b.dir.Win("out/streets.rs").c_str());
    LPCWSTR id = nullptr, href = nullptr;
    ASSERT_TRUE(descriptor.GetSource(0, &id, &href));
    EXPECT_EQ(Narrow(href), Narrow(b.dir.Win("out/streets.kvo")));

    // The build task on the same table with the service's settings gives
    // the same network files (tables, which carry a fresh identity each
    // time they are written, row for row).
    CMyUnkPtr<netcfg::CRoutingBuildSettings> s;
    CMyUnkPtr<netcfg::CDrivingDirectionsSettings> dd;
    ASSERT_TRUE(b.DirectSettings(u"ObjectID", s, dd));
    ASSERT_EQ(b.Build(*s, *dd), 1);
    ExpectSameNetwork(b.dir.File("out/streets.rsx"), b.dir.File("direct/streets.rsx"));
}

TEST(RebuildRun, AFailedBuildLeavesNoTemporaryTable) {
    BuiltService b;
    ASSERT_EQ(b.Build(*b.s, *b.dd), 1);
    // The extracted table is no table: the build fails after the side
    // tables; the run's folder (made here as a step would) goes with it.
    b.dir.Write("out/broken.kvo", "not a table");
    Tracker tracker;
    CNetworkRebuildRun run(b.map);
    ASSERT_TRUE(run.TempFolder().Create());
    const std::string folder = win32::HostPath(run.TempFolder().Folder());
    std::ofstream(folder + "/turns1.dbf") << "x";
    EXPECT_EQ(run.Run(b.dir.Win("out/broken.kvo"), b.dir.Win("svc/streets.rs"), &tracker), 0);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(b.dir.File("out/broken.rs")));

    // A cancel ends the run before the build: nothing written, nothing left.
    Tracker cancelled;
    cancelled.go = false;
    CNetworkRebuildRun stopped(b.map);
    EXPECT_EQ(stopped.Run(b.dir.Win("out/streets.kvo"), b.dir.Win("svc/streets.rs"), &cancelled), 0);
    EXPECT_FALSE(fs::exists(b.dir.File("out/streets.rs")));
    EXPECT_FALSE(fs::exists(b.dir.File("out/streets.rsx")));
    EXPECT_TRUE(stopped.TempFolder().Folder().empty());
    EXPECT_FALSE(tracker.posted.empty());
}

// A service built with berlin's prohibited turns (the streets named by
// "id"): the rebuild over the extracted table names the streets by that
// table's object-id field (FID, whose values are not the extracted rows),
// and its network bans what the build task's network over the same table
// with the same turns bans: the street pairs of the topology file and the
// u-turns held only in the turn file. Both networks number their edges
// alike (one table), so the edges stand for the same streets.
TEST(RebuildRun, TheServicesTurnsHoldOnTheRebuiltNetwork) {
    struct Case {
        const char* name;
        std::vector<int> rows;
        std::function<bool(int)> kept;
        std::size_t pairs, turnFileItems;
    };
    std::vector<int> all;
    for (int r = kStreets - 1; r >= 0; --r) all.push_back(r);
    // Berlin's 23: 8 pair bans and 15 u-turns, each u-turn in two forms.
    const Case cases[] = {{"all streets", all, {}, 8, 30},
                          {"two streets in three", KeptRows(kStreets), [](int r) { return r % 3 != 0; }, 3, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltService b(c.rows);
        b.s->SetObjectIdField(u"id");
        b.s->SetTurnsTable(tasktest::WriteBerlinTurns(b.dir), {u"ID", u"SEQN", u"STREETID", u"DIR"});
        ASSERT_EQ(b.Build(*b.s, *b.dd), 1);
        Tracker tracker;
        CNetworkRebuildRun run(b.map);
        ASSERT_EQ(run.Run(b.dir.Win("out/streets.kvo"), b.dir.Win("svc/streets.rs"), &tracker), 1) << tracker.Dump();
        EXPECT_TRUE(run.TempFolder().Folder().empty());

        CMyUnkPtr<netcfg::CRoutingBuildSettings> s;
        CMyUnkPtr<netcfg::CDrivingDirectionsSettings> dd;
        ASSERT_TRUE(b.DirectSettings(u"id", s, dd));
        s->SetTurnsTable(tasktest::WriteBerlinTurns(b.dir, c.kept), {u"ID", u"SEQN", u"STREETID", u"DIR"});
        ASSERT_EQ(b.Build(*s, *dd), 1);

        const auto rebuilt = BannedPairs(b.dir.Win("out/streets.rsx/streets.tpc"));
        EXPECT_EQ(rebuilt.size(), c.pairs) << tracker.Dump();
        EXPECT_EQ(rebuilt, BannedPairs(b.dir.Win("direct/streets.rsx/streets.tpc")));
        const auto direct = TurnFileItems(b.dir.Win("direct/streets.rsx/streets.tur"));
        EXPECT_EQ(direct.size(), c.turnFileItems);
        EXPECT_FALSE(direct.empty());
        EXPECT_EQ(TurnFileItems(b.dir.Win("out/streets.rsx/streets.tur")), direct);
    }
}

// The synthetic side tables of a service over berlin's streets (no public
// data set has signposts, one-way periods or time zones), naming the
// streets by their "id" as a service's own tables do: two signposts along
// walks of kept streets, one along streets an extraction leaves out,
// one-way periods on a few streets, and a zone for every street.
struct SyntheticSideTables {
    std::map<int, turnbans::SStreet> byId = turnbans::ReadStreets(QUILLON_TEST_DATA_DIR "/streets/berlin_adlershof/streets");
    std::vector<int> idOf = std::vector<int>(kStreets, 0);
    explicit SyntheticSideTables() {
        for (const auto& [id, street] : byId) idOf[static_cast<std::size_t>(street.record)] = id;
    }
    static int ZoneOf(int record) { return record % 5 == 0 ? 12 : 1 + record % 2; }
    signtest::Walk WalkFrom(std::size_t first, std::size_t n, const std::function<bool(int)>& usable) const {
        for (std::size_t e = first; e < idOf.size(); ++e) {
            signtest::Walk w = signtest::MakeWalk(
                kStreets, static_cast<std::uint32_t>(e), n,
                [&](std::uint32_t r) { return byId.at(idOf[r]).fnode; },
                [&](std::uint32_t r) { return byId.at(idOf[r]).tnode; },
                [&](std::uint32_t r) { return usable(static_cast<int>(r)); });
            if (!w.streets.empty()) return w;
        }
        return {};
    }
    // Signposts and one-way periods of the streets `kept` says, written to
    // <prefix>signs, <prefix>paths and <prefix>oneway in the folder, and
    // registered in the settings with the streets' key field.
    void Register(TempDir& dir, const std::string& prefix, const std::function<bool(int)>& kept,
                  netcfg::CRoutingBuildSettings& s, netcfg::CDrivingDirectionsSettings& dd) const {
        auto id = [&](std::uint32_t record) { return std::to_string(idOf[record]); };
        const signtest::Walk three = WalkFrom(0, 3, [](int r) { return r % 3 != 0; });
        const signtest::Walk two = WalkFrom(kStreets / 2, 2, [](int r) { return r % 3 != 0; });
        const signtest::Walk gone = WalkFrom(0, 2, [](int r) { return r % 3 == 0; });
        EXPECT_EQ(three.streets.size(), 3u);
        EXPECT_EQ(two.streets.size(), 2u);
        EXPECT_EQ(gone.streets.size(), 2u);
        signtest::SSignpostTables tables;
        auto add = [&](const char* sign, const signtest::Walk& walk, const std::vector<std::pair<int, std::string>>& parts) {
            if (!kept(static_cast<int>(walk.streets[0]))) return;
            int seq = 0;
            for (const auto& [type, text] : parts) tables.Element(sign, ++seq, type, text, type == 1 ? "N" : "");
            for (std::size_t k = 0; k < walk.streets.size(); ++k)
                tables.Path(sign, static_cast<int>(k + 1), id(walk.streets[k]));
        };
        add("1001", three, {{0, "Exit Adlershof"}, {1, "A113"}, {1, "B96"}, {2, "Treptow"}});
        add("1002", two, {{1, "Rudower Chaussee"}, {2, "Johannisthal"}});
        add("1003", gone, {{0, "Exit Altglienicke"}});
        // Two-letter languages: the rebuild's signposts table holds two.
        for (std::string& l : tables.lng.values) l = "de";
        tables.Write(dir, prefix + "signs", prefix + "paths");
        netcfg::SSignpostSettings signs;
        signs.signsTable = dir.Win(prefix + "signs.kvo");
        signs.signsFields = {u"SIGN_ID", u"SEQ_NUM", u"ELEM_TYPE", u"TEXT", u"LNG", u"DIR", u"TOW_TYP"};
        signs.segmentsTable = dir.Win(prefix + "paths.kvo");
        signs.segmentsFields = {u"SIGN_ID", u"SEQ", u"SEG_ID"};
        signs.objectIdField = u"id";
        EXPECT_TRUE(dd.SetSignposts(signs));

        // FT in the mornings on street 4 and in two periods on 7, TF on 8,
        // closed in summer on 11, open at night on 13, street 3 (left out by
        // the partial extraction) FT.
        buildtest::SColumn key{"id", false, {}}, seq{"SEQ", false, {}}, domain{"TD", true, {}}, value{"OW", true, {}};
        const struct {
            int record, seq;
            const char *domain, *value;
        } periods[] = {{4, 1, "[(h7){h2}]", "1"}, {7, 1, "[(h7){h2}]", "1"}, {7, 2, "[(h16){h3}]", "1"},
                       {8, 1, "[(h7){h2}]", "2"}, {11, 1, "[(M6){M3}]", "0"}, {13, 1, "[(h22){h6}]", "3"},
                       {3, 1, "[(h7){h2}]", "1"}};
        for (const auto& p : periods) {
            if (!kept(p.record)) continue;
            key.values.push_back(id(static_cast<std::uint32_t>(p.record)));
            seq.values.push_back(std::to_string(p.seq));
            domain.values.push_back(p.domain);
            value.values.push_back(p.value);
        }
        buildtest::WriteTable(dir, prefix + "oneway", {key, seq, domain, value});
        EXPECT_TRUE(s.SetOneWayTimeDomain(dir.Win(prefix + "oneway.kvo"), {u"id", u"SEQ", u"TD", u"OW"}));
    }
    // The zones by row of the streets table (its "TimeZoneID" read through
    // `zoneOfRow`): <prefix>objectzones, and the zones with their shifts in
    // minutes; the zones used go to usedzones.kvo beside the streets.
    void RegisterZones(TempDir& dir, const std::string& prefix, const std::vector<int>& sourceRows,
                       netcfg::CRoutingBuildSettings& s) const {
        buildtest::SColumn objects{"ObjectID", false, {}}, zoneIds{"ZoneID", false, {}};
        for (std::size_t j = 0; j < sourceRows.size(); ++j) {
            objects.values.push_back(std::to_string(j));
            zoneIds.values.push_back(std::to_string(ZoneOf(sourceRows[j])));
        }
        buildtest::WriteTable(dir, prefix + "objectzones", {objects, zoneIds}, 64);
        buildtest::WriteTable(dir, prefix + "zones", {{"Zone_ID", false, {"2", "1", "99", "12"}},
                                                      {"Shift", false, {"-360", "60", "0", "720"}}});
        EXPECT_TRUE(s.SetStringTriple(dir.Win(prefix + "objectzones.kvo"), dir.Win(prefix + "zones.kvo"), u"usedzones.kvo"));
        netcfg::STimeZoneRecord used;
        used.outputName = u"usedzones.kvo";
        EXPECT_TRUE(s.SetTimeZoneRecord(used));
    }
};

// A service built with signposts, one-way periods and time zones: the
// rebuild over the extracted table (which names its streets by FID where
// the service's tables use "id") gives the network that the build task
// gives over a copy of the same table with the same side tables of the
// streets extracted: the signposts' features and paths, the edges' flags
// and zones, the one-way periods' edge table and the zones used.
TEST(RebuildRun, TheServicesSignpostsOneWayPeriodsAndZonesHoldOnTheRebuiltNetwork) {
    struct Case {
        const char* name;
        std::vector<int> rows;
        std::function<bool(int)> kept;
        std::size_t signposts;
    };
    std::vector<int> all;
    for (int r = kStreets - 1; r >= 0; --r) all.push_back(r);
    const Case cases[] = {{"all streets", all, [](int) { return true; }, 3},
                          {"two streets in three", KeptRows(kStreets), [](int r) { return r % 3 != 0; }, 2}};
    const SyntheticSideTables sides;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltService b(c.rows);
        // The streets with their zones, the service's and the extracted copy.
        shptable::Column zone = shptable::MakeColumn("TimeZoneID", "INT32", "INT32", kvodb_utils::CdfKind::NL32,
                                                     shptable::ValueForm::Integer);
        for (int r = 0; r < kStreets; ++r) {
            zone.values.push_back(SyntheticSideTables::ZoneOf(r));
            zone.nulls.push_back(0);
        }
        b.streets.columns.push_back(zone);
        shptable::Write(b.streets, b.dir.File("svc/streets"), 0x200, 200);
        shptable::Write(Subset(b.streets, b.extraction.map.rows), b.dir.File("out/streets"), 0x200, 200);

        b.s->SetObjectIdField(u"id");
        sides.Register(b.dir, "svc_", [](int) { return true; }, *b.s, *b.dd);
        b.s->SetTimeDomains({{u"oneway", u"edge", u"streets_owtd.kvr", u""}});
        std::vector<int> every(kStreets);
        for (int r = 0; r < kStreets; ++r) every[static_cast<std::size_t>(r)] = r;
        sides.RegisterZones(b.dir, "svc_", every, *b.s);
        ASSERT_EQ(b.Build(*b.s, *b.dd), 1);
        ASSERT_TRUE(fs::exists(b.dir.File("svc/streets.rsx/signposts.kvr")));
        ASSERT_TRUE(fs::exists(b.dir.File("svc/streets_owtd.kvr")));
        ASSERT_TRUE(fs::exists(b.dir.File("svc/usedzones.kvo")));
        const auto serviceFiles = FilesBelow(b.dir.File("svc"));

        Tracker tracker;
        CNetworkRebuildRun run(b.map);
        ASSERT_EQ(run.Run(b.dir.Win("out/streets.kvo"), b.dir.Win("svc/streets.rs"), &tracker), 1) << tracker.Dump();
        EXPECT_TRUE(run.TempFolder().Folder().empty());
        EXPECT_TRUE(FilesBelow(b.dir.File("svc")) == serviceFiles) << "the service's files changed";

        CMyUnkPtr<netcfg::CRoutingBuildSettings> s;
        CMyUnkPtr<netcfg::CDrivingDirectionsSettings> dd;
        ASSERT_TRUE(b.DirectSettings(u"id", s, dd));
        for (const char* e : {".kvo", ".kvi"}) fs::remove(b.dir.File(std::string("direct/streets") + e));
        shptable::Write(Subset(b.streets, b.extraction.map.rows), b.dir.File("direct/streets"), 0x200, 200);
        sides.Register(b.dir, "direct_", c.kept, *s, *dd);
        sides.RegisterZones(b.dir, "direct_", b.extraction.map.rows, *s);
        ASSERT_EQ(b.Build(*s, *dd), 1);

        ExpectSameNetwork(b.dir.File("out/streets.rsx"), b.dir.File("direct/streets.rsx"));
        EXPECT_EQ(TableRows(b.dir.File("direct/streets.rsx/signposts.kvr")).size(), c.signposts);
        // The edge periods and the zones used, beside each streets table (the
        // periods of one edge as a set: the rebuild hands them on as one
        // text, whose periods need not come back in their first order).
        for (const char* table : {"streets_owtd.kvr", "usedzones.kvo"}) {
            auto direct = TableRows(b.dir.File(std::string("direct/") + table));
            auto rebuilt = TableRows(b.dir.File(std::string("out/") + table));
            std::sort(direct.begin(), direct.end());
            std::sort(rebuilt.begin(), rebuilt.end());
            EXPECT_FALSE(direct.empty()) << table;
            EXPECT_EQ(rebuilt, direct) << table;
        }
    }
}

// A cancel seen by the build itself (here once it has reported step 3):
// the build stops, the run answers 0, and neither the network nor a
// temporary table is left; the turns' table had been written by then.
TEST(RebuildRun, ACancelDuringTheBuildStopsItAndLeavesNothing) {
    struct StopsAtStep3 : Tracker {
        bool Continue() override {
            for (const auto& m : posted)
                if (Narrow(m.text).find("Step 3") != std::string::npos) return false;
            return true;
        }
    };
    BuiltService b;
    b.s->SetObjectIdField(u"id");
    b.s->SetTurnsTable(tasktest::WriteBerlinTurns(b.dir), {u"ID", u"SEQN", u"STREETID", u"DIR"});
    ASSERT_EQ(b.Build(*b.s, *b.dd), 1);
    StopsAtStep3 tracker;
    CNetworkRebuildRun run(b.map);
    EXPECT_EQ(run.Run(b.dir.Win("out/streets.kvo"), b.dir.Win("svc/streets.rs"), &tracker), 0);
    EXPECT_NE(tracker.Dump().find("Step 3"), std::string::npos) << tracker.Dump();
    EXPECT_EQ(tracker.Dump().find("Step 4"), std::string::npos) << tracker.Dump();
    EXPECT_FALSE(fs::exists(b.dir.File("out/streets.rs")));
    EXPECT_FALSE(fs::exists(b.dir.File("out/streets.rsx/streets.tpc")));
    EXPECT_TRUE(run.TempFolder().Folder().empty());
}

}  // namespace
