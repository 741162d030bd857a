// The junction step's street reader on a small streets table made here:
// one-way texts, elevation levels, the travel-time modes and faulty shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/network/build/driver/DistanceCalculator.h"
#include "engine/network/build/junctions/StreetReader.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "shapefil.h"
#include "tests/engine/network/build/ParameterScope.h"
#include "tests/engine/network/build/Raises.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/engine/network/build/SmallTable.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

// One street as it goes into the shapefile. x and y need the same length, since the vertex count
// is taken from x alone, and the texts are plain pointers that must outlive the call to Table.
struct Street {
    std::vector<double> x, y;
    std::vector<int> parts;  // part starts; empty: one part
    const char *oneWay, *from, *to, *value;
};

// streets.kvo (with a metre projection) of the streets, in the folder.
std::u16string Table(testsupport::TempDir& dir, const std::vector<Street>& streets) {
    SHPHandle shp = SHPCreate(dir.File("src").c_str(), SHPT_ARC);
    DBFHandle dbf = DBFCreate(dir.File("src").c_str());
    DBFAddField(dbf, "ow", FTString, 10, 0);
    DBFAddField(dbf, "ef", FTString, 5, 0);
    DBFAddField(dbf, "et", FTString, 5, 0);
    DBFAddField(dbf, "val", FTString, 10, 0);
    int i = 0;
    for (const Street& s : streets) {
        std::vector<int> starts = s.parts.empty() ? std::vector<int>{0} : s.parts;
        SHPObject* o = SHPCreateObject(SHPT_ARC, -1, static_cast<int>(starts.size()), starts.data(), nullptr,
                                       static_cast<int>(s.x.size()), s.x.data(), s.y.data(), nullptr, nullptr);
        // The index -1 appends a shape, so shape numbers follow the loop and match the attribute
        // row i. That pairing is all that ties a street's texts to its geometry.
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        // The column numbers 0 to 3 follow the order of the DBFAddField calls above, so a new
        // field belongs at the end.
        DBFWriteStringAttribute(dbf, i, 0, s.oneWay);
        DBFWriteStringAttribute(dbf, i, 1, s.from);
        DBFWriteStringAttribute(dbf, i, 2, s.to);
        DBFWriteStringAttribute(dbf, i, 3, s.value);
        ++i;
    }
    // Both files must be closed before the loader reads them, because the library completes their
    // headers and last record on closing.
    SHPClose(shp);
    DBFClose(dbf);
    // copy_file throws if the target exists, so Table can run once for each folder. The copy has
    // to be there before the load for the projection to be found.
    std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/streets/ontario_roads/roads.prj",
                               dir.File("src.prj"));
    shptable::Write(shptable::Load(dir.File("src"), 0x200), dir.File("streets"), 0x200, 2);
    return dir.Win("streets.kvo");
}

// Parameters for one way of getting the travel time, chosen by mode. The tests use 1 for a time
// field, 2 for a speed field, and -1 as a value that Init refuses.
struct Params : buildtest::ParameterScope {
    explicit Params(const char16_t* mode) {
        set.SetParam(u"SpeedClasses", u"SelectRadio", mode);
        set.SetParam(u"SpeedClasses", u"SpeedFactor", u"2");
        set.SetParam(u"SpeedClasses", u"TimeFactor", u"60");
        // Time and speed are read from the same column, so one table serves both modes: 12.5 is a
        // time under mode 1 and a speed under mode 2.
        set.SetParam(u"SpeedClasses", u"TimeField", u"val");
        set.SetParam(u"SpeedClasses", u"SpeedField", u"val");
        set.SetParam(u"Main", u"OneWays", u"1");
        set.SetParam(u"Main", u"Elevations", u"1");
        set.SetParam(u"FieldNames", u"OneWay", u"ow");
        set.SetParam(u"FieldNames", u"ElevationFrom", u"ef");
        set.SetParam(u"FieldNames", u"ElevationTo", u"et");
        // The reader compares these texts without regard to case and gives 1 for FromTo, 2 for
        // ToFrom and 0 for Closed. A text that matches none gives 3.
        set.SetParam(u"OneWayFormat", u"FromTo", u"FT");
        set.SetParam(u"OneWayFormat", u"ToFrom", u"TF");
        set.SetParam(u"OneWayFormat", u"Opened", u"Both");
        set.SetParam(u"OneWayFormat", u"Closed", u"Closed");
    }
};

using buildtest::Raises;

}  // namespace

TEST(StreetReader, EdgesOfTheRecords) {
    testsupport::TempDir dir("streetreader");
    const std::u16string table = Table(dir, {
        {{0, 300, 300}, {0, 0, 400}, {}, "closed", "1", "-1", "12.5"},
        {{0, 0}, {0, 100}, {}, "ft", "abc", "2", "0"},
        {{10, 10}, {20, 20}, {}, "TF", "0", "0", "1"},
        {{5, 6}, {7, 8}, {}, "sideways", "0", "0", "2"},
    });
    buildtest::LogScope log;
    // Set up from the same table before a reader is used, so that lengths are measured in the
    // table's own projection.
    ASSERT_TRUE(SetUpDistanceCalculator(table.c_str()));
    const double metre = 3937.0 / 6336000.0;  // in the build's miles
    {
        Params p(u"1");  // time field x TimeFactor
        CJunctionStreetReader reader;
        reader.Init(table, nullptr);
        ASSERT_EQ(reader.GetCount(), 4u);
        SStreetEdge e;
        ASSERT_TRUE(reader.ReadNext(e));
        EXPECT_EQ(e.record, 0u);
        EXPECT_EQ(e.oneWay, 0);  // "closed" matches "Closed"
        EXPECT_EQ(e.level1, 1);
        EXPECT_EQ(e.level2, -1);
        // 300 metres east and 400 north make 700, or about 0.43496 in the build's unit.
        EXPECT_NEAR(e.length, 700 * metre, 1e-9);
        // The field's 12.5 times the TimeFactor of 60.
        EXPECT_DOUBLE_EQ(e.time, 750);
        // With three vertices, the middle one at (300, 0) is both the second and the
        // second-to-last.
        EXPECT_NEAR(e.second.x, 300, 1e-6);
        EXPECT_NEAR(e.beforeLast.y, 0, 1e-6);
        EXPECT_NEAR(e.last.y, 400, 1e-6);
        ASSERT_TRUE(reader.ReadNext(e));
        EXPECT_EQ(e.oneWay, 1);
        EXPECT_EQ(e.level1, 0);  // "abc"
        // Two vertices: the second is the last, the second-to-last the first.
        EXPECT_EQ(e.second.y, e.last.y);
        EXPECT_EQ(e.beforeLast.y, e.first.y);
        ASSERT_TRUE(reader.ReadNext(e));
        EXPECT_EQ(e.oneWay, 2);
        // Both vertices are at (10, 20). A street without length is still delivered as an edge and
        // not skipped.
        EXPECT_EQ(e.length, 0);
        ASSERT_TRUE(reader.ReadNext(e));
        EXPECT_EQ(e.oneWay, 3);  // no text matches
        EXPECT_FALSE(reader.ReadNext(e));
        // Rewind must also work after the end was reached, and it starts the record numbers at 0
        // again.
        reader.Rewind();
        ASSERT_TRUE(reader.ReadNext(e));
        EXPECT_EQ(e.record, 0u);
    }
    {
        Params p(u"2");  // speed field / SpeedFactor; a speed of 0 closes
        CJunctionStreetReader reader;
        reader.Init(table, nullptr);
        SStreetEdge e;
        ASSERT_TRUE(reader.ReadNext(e));
        // The speed is 12.5 / 2 = 6.25, and the time is the length divided by it.
        EXPECT_NEAR(e.time, e.length / 6.25, 1e-12);
        ASSERT_TRUE(reader.ReadNext(e));
        EXPECT_EQ(e.oneWay, 0);
        // The speed of 0 can't be divided by. The edge gets a large finite time instead, and the
        // closed code replaces the 1 that its text "ft" would give.
        EXPECT_NEAR(e.time, e.length * 360000, 1e-9);
    }
    EXPECT_TRUE(log.sink.posts.empty());
}

TEST(StreetReader, RefusedParametersAndFaultyRecords) {
    testsupport::TempDir dir("streetreaderbad");
    const std::u16string table = Table(dir, {
        {{0, 1, 5, 6}, {0, 1, 5, 6}, {0, 2}, "FT", "0", "0", "x"},
            });
    buildtest::LogScope log;
    ASSERT_TRUE(SetUpDistanceCalculator(table.c_str()));
    // SpeedFactor is checked even under mode 1, which takes its time from TimeFactor. Zero, an
    // empty text and a word are all refused in Init.
    for (const char16_t* factor : {u"0", u"", u"fast"}) {
        Params p(u"1");
        p.set.SetParam(u"SpeedClasses", u"SpeedFactor", factor);
        CJunctionStreetReader reader;
        EXPECT_TRUE(Raises([&] { reader.Init(table, nullptr); }));
    }
    {
        Params p(u"-1");
        CJunctionStreetReader reader;
        EXPECT_TRUE(Raises([&] { reader.Init(table, nullptr); }));
    }
    {
        // Two parts: code 83, then 36 and the raise.
        Params p(u"0");
        CJunctionStreetReader reader;
        // Init accepts the table, because the shapes are looked at one by one as ReadNext gets to
        // them.
        reader.Init(table, nullptr);
        SStreetEdge e;
        try {
            reader.ReadNext(e);
            ADD_FAILURE() << "no raise";
        } catch (CException* ex) {
            // The exception is thrown as a pointer, so whoever catches it has to release it with
            // Delete.
            ex->Delete();
        }
        ASSERT_EQ(log.sink.posts.size(), 2u);
        EXPECT_EQ(std::get<1>(log.sink.posts[0]), 83);
        EXPECT_EQ(std::get<1>(log.sink.posts[1]), 36);
    }
    {
        // A missing field: code 97 with its name.
        log.sink.posts.clear();
        Params p(u"0");
        p.set.SetParam(u"FieldNames", u"OneWay", u"nothere");
        CJunctionStreetReader reader;
        reader.Init(table, nullptr);
        SStreetEdge e;
        // The street in this table still has two parts, but the missing field is found first, so
        // 97 is the first message.
        EXPECT_TRUE(Raises([&] { reader.ReadNext(e); }));
        ASSERT_FALSE(log.sink.posts.empty());
        EXPECT_EQ(log.sink.posts[0], (buildtest::RecordingSink::Post{2, 97, u"Field nothere not found"}));
    }
}

// Streets whose key has time-domain records get the flag and hand them to
// the collector; a second pass after Rewind collects them once again.
TEST(StreetReader, TimeDomainRecordsOfEachStreetOnceAPass) {
    testsupport::TempDir dir("streetreader");
    const std::u16string table = Table(dir, {
        {{0, 10}, {0, 0}, {}, "FT", "0", "0", "11"},
        {{0, 0}, {0, 10}, {}, "FT", "0", "0", "12"},
        {{5, 6}, {7, 8}, {}, "FT", "0", "0", "11"},
    });
    // Key 11 has two records, stored with SEQ 2 before SEQ 1, and key 13 belongs to no street. The
    // expected list below depends on both.
    buildtest::WriteTable(dir, "td",
                          {{"LINK", false, {"11", "11", "13"}},
                           {"SEQ", false, {"2", "1", "1"}},
                           {"TD", true, {"[(h16){h3}]", "[(h7){h2}]", "[(h7){h2}]"}},
                           {"OW", true, {"TF", "Closed", "FT"}}});
    buildtest::LogScope log;
    ASSERT_TRUE(SetUpDistanceCalculator(table.c_str()));
    Params p(u"0");
    // The streets' val column is the key looked up in LINK, so the first and third street share
    // the records of key 11.
    p.TimeDomainTable(dir.Win("td.kvo"), u"val");
    CJunctionStreetReader reader;
    reader.Init(table, nullptr);
    for (int pass = 0; pass < 2; ++pass) {
        // The first round rewinds a reader that has not read anything yet, which must do no harm.
        reader.Rewind();
        SStreetEdge e;
        std::vector<int> flags;
        while (reader.ReadNext(e)) flags.push_back(e.timeDomains);
        EXPECT_EQ(flags, (std::vector<int>{1, 0, 1}));
        CMyUnkPtr<COneWayTimeDomainCollector> collector;
        ASSERT_TRUE(reader.GetTimeDomainCollector(collector));
        std::vector<std::pair<std::uint32_t, std::uint32_t>> got;  // street, one-way code
        for (const auto& r : collector->Records()) got.emplace_back(r.street, r.value);
        // Within a street the records follow SEQ and not the table: Closed (0) with SEQ 1 comes
        // before TF (2) with SEQ 2. The second round must give the same four records, not eight.
        EXPECT_EQ(got, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}, {0, 2}, {2, 0}, {2, 2}}));
    }

    // The streets key field must exist (97 names it).
    p.set.SetParam(u"OneWaysTimeDomain", u"ID", u"nothere");
    CJunctionStreetReader missing;
    // Init passes with the wrong key name too, and the raise comes with the first read.
    missing.Init(table, nullptr);
    SStreetEdge e;
    EXPECT_TRUE(Raises([&] { missing.ReadNext(e); }));
    // All messages are searched, so the test doesn't depend on where among them the 97 stands.
    bool named = false;
    for (const auto& [level, code, text] : log.sink.posts)
        named = named || (code == 97 && text.find(u"nothere") != std::u16string::npos);
    EXPECT_TRUE(named);
}
