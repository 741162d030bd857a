/*
 * Checks the time zone table and the calculators that find the zone of a street object. The table
 * is loaded from rows or from a file, marks each zone that HasZone finds, and writes the marked
 * ones to a file beside the streets, so the lookups must come before WriteOutput.
 * CreateZoneIdCalculator chooses a calculator from the TimeZones parameters: one searches a
 * mapping table by object id, the other matches the texts of street fields. The last test
 * constructs the direct calculator itself to follow which blocks it reads.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "engine/network/build/tables/TimeZones.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "platform/mfc/exceptions.h"
#include "tests/engine/network/build/ParameterScope.h"
#include "tests/engine/network/build/SmallTable.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

using Parameters = buildtest::ParameterScope;
using Rows = std::vector<std::pair<std::u16string, std::u16string>>;
using buildtest::SColumn;
using buildtest::WriteTable;

// The engine error code a call raises, 0 when it returns.
template <typename F>
long ErrorOf(F&& f) {
    try {
        f();
    } catch (CIMExceptionEx* e) {
        const long code = e->Code();
        e->Delete();
        return code;
    } catch (CException* e) {
        e->Delete();
        // Any other class-library exception gives 1, so it passes neither for success nor for the
        // expected -16.
        return 1;
    }
    return 0;
}

}  // namespace

TEST(TimeZoneTable, RowsSortedUniqueAndShiftsInDays) {
    struct Case {
        Rows rows;
        std::vector<std::uint32_t> ids;
        std::vector<double> shifts;
    };
    // Shifts come in minutes and are kept in days: -300 / 1440 is about -0.2083. Of two rows with
    // the same id the first wins, so zone 5 keeps 60 and not 120. The id -1 becomes the unsigned
    // 4294967295 and therefore sorts after 7.
    const Case cases[] = {
        {{{u"5", u"60"}, {u"3", u"0"}, {u"5", u"120"}}, {3, 5}, {0, 60.0 / 1440}},
        {{{u"-1", u"0"}, {u"7", u"-300"}}, {7, 4294967295u}, {-0.20833333333333334, 0}},
        {{{u"300", u"1440"}}, {300}, {1}},
    };
    for (const Case& c : cases) {
        CTimeZoneTable t;
        t.LoadRows(c.rows);
        ASSERT_EQ(t.Entries().size(), c.ids.size());
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            EXPECT_EQ(t.Entries()[i].id, c.ids[i]);
            EXPECT_DOUBLE_EQ(t.Entries()[i].shift, c.shifts[i]);
            EXPECT_EQ(t.Entries()[i].used, 0);
        }
    }
    CTimeZoneTable empty;
    // A table without rows is an error, not an empty result.
    EXPECT_EQ(ErrorOf([&] { empty.LoadRows({}); }), -16);
}

TEST(TimeZoneTable, HasZoneMarksUsedAndWritesThemBesideTheStreets) {
    Parameters p;
    testsupport::TempDir dir("zones");
    WriteTable(dir, "zones", {{"ZONE_ID", false, {"300", "5", "44", "300"}},
                                       {"shift", false, {"-300", "60", "0", "-300"}}});
    CTimeZoneTable t;
    t.Load(dir.Win("zones.kvo"));
    // Four rows give three entries, because 300 appears twice.
    ASSERT_EQ(t.Entries().size(), 3u);
    EXPECT_FALSE(t.HasZone(0xFFFF));
    EXPECT_FALSE(t.HasZone(6));
    // A hit marks the zone as used, and WriteOutput goes by that mark. Asking twice for 300 still
    // gives one row in the file.
    EXPECT_TRUE(t.HasZone(300));
    EXPECT_TRUE(t.HasZone(300));  // the last one found
    EXPECT_TRUE(t.HasZone(5));

    EXPECT_EQ(ErrorOf([&] { t.WriteOutput(dir.Win("streets.kvo")); }), -16);  // "Output" not set
    // "Output" must be a bare file name. A step to the parent, an absolute path, a subfolder and a
    // drive prefix are each refused.
    for (const char16_t* bad : {u"..\\zones_out.kvo", u"/tmp/zones_out.kvo", u"sub/zones_out.kvo", u"C:zones.kvo"}) {
        p.set.SetParam(u"TimeZones", u"Output", bad);
        EXPECT_EQ(ErrorOf([&] { t.WriteOutput(dir.Win("streets.kvo")); }), -16);
    }
    p.set.SetParam(u"TimeZones", u"Output", u"usedzones.kvo");
    // Only the folder of the streets path matters here; the file name in it comes from "Output".
    ASSERT_EQ(ErrorOf([&] { t.WriteOutput(dir.Win("streets.kvo")); }), 0);
    const shptable::ReadTableData out = shptable::ReadTable(dir.File("usedzones.kvo"));
    ASSERT_EQ(out.rows, 2);
    ASSERT_EQ(out.fields.size(), 2u);
    EXPECT_EQ(out.fields[0].name, "Zone_ID");
    EXPECT_EQ(out.fields[0].integers, (std::vector<std::int64_t>{5, 300}));  // 44 was never used
    EXPECT_EQ(out.fields[1].name, "Shift");
    ASSERT_EQ(out.fields[1].doubles.size(), 2u);
    EXPECT_NEAR(out.fields[1].doubles[0], 60.0 / 1440, 1e-8);
    EXPECT_NEAR(out.fields[1].doubles[1], -0.20833333, 1e-8);

    CTimeZoneTable none;
    // This zone is loaded but never looked up. "Output" still holds a valid name, so the missing
    // mark is what makes the write fail.
    none.LoadRows({{u"1", u"0"}});
    EXPECT_EQ(ErrorOf([&] { none.WriteOutput(dir.Win("streets.kvo")); }), -16);  // no zone used
    // A missing shift column and a missing file end in the same error code.
    WriteTable(dir, "noshift", {{"Zone_ID", false, {"1"}}});
    EXPECT_EQ(ErrorOf([&] { none.Load(dir.Win("noshift.kvo")); }), -16);
    EXPECT_EQ(ErrorOf([&] { none.Load(dir.Win("missing.kvo")); }), -16);
}

TEST(ZoneCalculators, DirectObjectIdKeepsSixteenBitZones) {
    Parameters p;
    testsupport::TempDir dir("zones");
    // The object ids are in no order, so the search cannot stop early on a larger id.
    WriteTable(dir, "map", {{"objectid", false, {"9", "2", "4", "7"}}, {"ZoneID", false, {"300", "5", "65534", "44"}}});
    p.set.SetParam(u"TimeZones", u"MappingPath", dir.Win("map.kvo").c_str());
    p.set.SetParam(u"TimeZones", u"CalculatorType", u"DirectObjectID");
    ASSERT_TRUE(TimeZonesEnabled());
    CMyUnkPtr<CZoneIdCalculator> calc;
    ASSERT_TRUE(CreateZoneIdCalculator(dir.Win("streets.kvo"), calc));
    struct Case {
        std::uint32_t object;
        bool found;
        std::uint16_t zone;
    };
    // The order of the cases matters: 9 is in the first row and 7 in the last, then 4 and 2 lie
    // before the row just found. A search that only moved forward would miss them.
    for (const Case& c : {Case{9, true, 300}, Case{7, true, 44}, Case{4, true, 65534}, Case{2, true, 5},
                          Case{3, false, 0}}) {
        std::uint16_t zone = 0;
        EXPECT_EQ(calc->GetZoneId(c.object, &zone), c.found) << c.object;
        // The zone is compared only after a hit; on a miss the return value is all that counts.
        if (c.found) {
            EXPECT_EQ(zone, c.zone) << c.object;
        }
    }

    WriteTable(dir, "nozone", {{"ObjectID", false, {"1"}}});
    p.set.SetParam(u"TimeZones", u"MappingPath", dir.Win("nozone.kvo").c_str());
    EXPECT_FALSE(CreateZoneIdCalculator(dir.Win("streets.kvo"), calc));
    // An empty mapping path switches time zones off, and no calculator is created.
    p.set.SetParam(u"TimeZones", u"MappingPath", u"");
    EXPECT_FALSE(TimeZonesEnabled());
    EXPECT_FALSE(CreateZoneIdCalculator(dir.Win("streets.kvo"), calc));
}

TEST(ZoneCalculators, FieldMappingByKeyTexts) {
    Parameters p;
    testsupport::TempDir dir("zones");
    // The object id is here the record number, counted from 0. Record 0 holds ON and b, which is
    // the second row of the map and gives zone 302.
    WriteTable(dir, "streets", {{"STATE", true, {"ON", "QC", "NB", "ON"}},
                                         {"CITY", true, {"b", "a", "c", "a"}}});
    // Field1 is matched against the column MAP1 and Field2 against map2. Unlike street fields, the
    // map's columns are found whatever their case.
    WriteTable(dir, "map", {{"MAP1", true, {"QC", "ON", "ON"}},
                                     {"map2", true, {"a", "b", "a"}},
                                     {"zone_id", false, {"301", "302", "303"}}});
    p.set.SetParam(u"TimeZones", u"MappingPath", dir.Win("map.kvo").c_str());
    p.set.SetParam(u"TimeZones", u"Field1", u"STATE");
    p.set.SetParam(u"TimeZones", u"Field2", u"CITY");
    CMyUnkPtr<CZoneIdCalculator> calc;
    ASSERT_TRUE(CreateZoneIdCalculator(dir.Win("streets.kvo"), calc));
    // -1 marks an object without a zone: record 2 holds NB and c, which the map lacks, and record
    // 9 is past the four streets.
    const std::pair<std::uint32_t, int> expected[] = {{0, 302}, {1, 301}, {2, -1}, {3, 303}, {9, -1}};
    for (const auto& [object, zone] : expected) {
        std::uint16_t z = 0;
        EXPECT_EQ(calc->GetZoneId(object, &z), zone >= 0) << object;
        if (zone >= 0) {
            EXPECT_EQ(z, zone) << object;
        }
    }

    p.set.SetParam(u"TimeZones", u"Field2", u"city");  // street fields by exact name
    EXPECT_FALSE(CreateZoneIdCalculator(dir.Win("streets.kvo"), calc));
    // Field2 is put right again first, so that only Field3 can make the creation fail.
    p.set.SetParam(u"TimeZones", u"Field2", u"CITY");
    p.set.SetParam(u"TimeZones", u"Field3", u"STATE");  // no column map3
    EXPECT_FALSE(CreateZoneIdCalculator(dir.Win("streets.kvo"), calc));
}

TEST(ZoneCalculators, DirectSearchStartsAtTheBlockHeld) {
    testsupport::TempDir dir("zones");
    SColumn objects{"ObjectID", false, {}}, zones{"ZoneID", false, {}};
    // Ids fall as rows rise: row i holds id 19 - i and zone 1000 + i. Id 12 is therefore in row 7,
    // block 7 / 2 = 3, with zone 1007, and id 18 is in row 1, block 0, with zone 1001.
    for (int i = 0; i < 10; ++i) {  // five blocks of two pairs, ids 10 .. 19
        objects.values.push_back(std::to_string(19 - i));
        zones.values.push_back(std::to_string(1000 + i));
    }
    WriteTable(dir, "pairs", {objects, zones}, 2);
    auto mapping = std::make_unique<CSourceTableReader>();
    mapping->OpenAttributes(dir.Win("pairs.kvo"));
    ASSERT_EQ(mapping->GetBlockCount(), 5u);
    // The calculator takes over the reader, so mapping is null from here on and the block count
    // had to be checked before.
    CMyUnkPtr<CObjectZoneCalculator> calc(new CObjectZoneCalculator(std::move(mapping)));
    std::uint16_t zone = 0;
    ASSERT_TRUE(calc->GetZoneId(12, &zone));  // block 3
    EXPECT_EQ(zone, 1007);
    // The first search starts at block 0 and stops at the block with the hit, so block 4 is not
    // read yet.
    EXPECT_EQ(calc->BlocksRead(), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    ASSERT_TRUE(calc->GetZoneId(18, &zone));  // block 0: 3 (held), 4, then 0
    EXPECT_EQ(zone, 1001);
    // The list grows over all calls. Block 3 is still held and is searched without another read,
    // so only 4 and, after the wrap, 0 are added.
    EXPECT_EQ(calc->BlocksRead(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 0}));
    // An id found nowhere ends the search with false; it does not keep going round the blocks.
    EXPECT_FALSE(calc->GetZoneId(99, &zone));
}
