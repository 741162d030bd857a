// The source table list, the network source opener over a descriptor and
// the time-zone table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "engine/network/model/tables/KvoSourceTable.h"
#include "engine/network/model/tables/SourceTableList.h"
#include "engine/network/model/tables/TimeZoneTable.h"
#include "engine/network/model/expressions/ExpressionTerms.h"
#include "engine/network/weights/ValueSources.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"
#include "shapefil.h"
#include "tests/support/TempDir.h"

namespace {

// A dBASE table of number fields ("N", 12.3) or, with text, text fields.
void WriteDbf(const std::string& path, const std::vector<std::string>& fields,
              const std::vector<std::vector<std::string>>& rows, bool text = false) {
    // ASSERT_NE leaves only this helper, not the test that called it; a table that could not be
    // created shows up again when OpenDbf fails on it.
    DBFHandle dbf = DBFCreate(path.c_str());
    ASSERT_NE(dbf, nullptr);
    for (const std::string& name : fields)
        DBFAddField(dbf, name.c_str(), text ? FTString : FTDouble, text ? 40 : 12, text ? 0 : 3);
    // Each row needs at least as many cells as there are fields, as rows[r][c] is not checked. An
    // empty cell becomes a null in a number table but an empty string in a text table. std::stod
    // throws on a cell that is no number, so such cells need text set.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < fields.size(); ++c)
            if (text)
                DBFWriteStringAttribute(dbf, static_cast<int>(r), static_cast<int>(c), rows[r][c].c_str());
            else if (rows[r][c].empty())
                DBFWriteNULLAttribute(dbf, static_cast<int>(r), static_cast<int>(c));
            else
                DBFWriteDoubleAttribute(dbf, static_cast<int>(r), static_cast<int>(c), std::stod(rows[r][c]));
    // Closing writes out the pending record and the header; a file opened before that could lack
    // its last rows.
    DBFClose(dbf);
}

// Opens the concrete table and hands it out as the interface. A failed Open is recorded with
// EXPECT_TRUE, since the fatal ASSERT forms need a void function, and the table is returned all
// the same.
CMyUnkPtr<ISourceTable> OpenDbf(const std::string& path) {
    CMyUnkPtr<CDbfSourceTable> dbf;
    CreateCounted<CDbfSourceTable>(dbf);
    EXPECT_TRUE(dbf->Open(win32::FromHostPath(path).c_str(), 1000)) << path;
    CMyUnkPtr<ISourceTable> out;
    out.AssignFrom(dbf);
    return out;
}

TEST(SourceTableList, IndexesPastTheCountAnswerFalse) {
    CSourceTableList list;
    std::u16string name;
    CMyUnkPtr<ISourceTable> table;
    EXPECT_FALSE(list.GetName(0, name));
    // An entry may be added with an empty table pointer; it still counts, and its name can be
    // read.
    ASSERT_TRUE(list.Add(u"a", {}));
    EXPECT_TRUE(list.GetName(0, name));
    EXPECT_EQ(name, u"a");
    EXPECT_FALSE(list.GetTable(1, table));
    // The index is signed, so the lower bound has to be checked as well as the upper one.
    EXPECT_FALSE(list.GetTable(-1, table));
}

// Each bad table breaks one condition of Load, and the good one is loaded again afterwards to look
// up its shifts.
TEST(TimeZoneTable, ReadsZonesAndRefusesBadTables) {
    testsupport::TempDir dir("timezones");
    // The column names differ in case and another column stands between them, so Load must find
    // both by name, ignoring case. The id 12.7 is there for the truncation checked below, and the
    // empty cell sits in a column that is not needed.
    WriteDbf(dir.File("good.dbf"), {"ZONE_ID", "other", "Shift"}, {{"12.7", "0", "-5"}, {"3", "1", "1.5"}, {"0", "", "0"}});
    // Zone 1 comes back in the third row, so loading fails there with zones 1 and 4 already taken
    // in.
    WriteDbf(dir.File("twice.dbf"), {"zone_id", "shift"}, {{"1", "2"}, {"4", "3"}, {"1", "4"}});
    WriteDbf(dir.File("one.dbf"), {"zone_id"}, {{"1"}});
    // The name shift_h only begins like the wanted one; a match by prefix would accept this table.
    WriteDbf(dir.File("noshift.dbf"), {"zone_id", "shift_h"}, {{"1", "2"}});
    WriteDbf(dir.File("text.dbf"), {"zone_id", "shift"}, {{"1", "x"}}, true);  // texts that are no numbers
    // The same good file fails under the name "TimeZones": the list's table names are matched by
    // exact case, unlike the column names. The zones column holds the count after Load even when
    // it fails, which is 2 for twice.dbf.
    const struct {
        const char* file;
        const char16_t* name;
        bool loads;
        std::size_t zones;
    } cases[] = {
        {"good.dbf", u"timezones", true, 3},   {"good.dbf", u"TimeZones", false, 0},
        {"twice.dbf", u"timezones", false, 2}, {"one.dbf", u"timezones", false, 0},
        {"noshift.dbf", u"timezones", false, 0}, {"text.dbf", u"timezones", false, 0},
    };
    for (const auto& c : cases) {
        CSourceTableList list;
        // A different table stands first, so Load has to go by name and cannot just take index 0.
        ASSERT_TRUE(list.Add(u"other", OpenDbf(dir.File("one.dbf"))));
        ASSERT_TRUE(list.Add(c.name, OpenDbf(dir.File(c.file))));
        CTimeZoneTable zones;
        EXPECT_EQ(zones.Load(list), c.loads) << c.file;
        EXPECT_EQ(zones.GetCount(), c.zones) << c.file;
    }
    CSourceTableList list;
    ASSERT_TRUE(list.Add(u"timezones", OpenDbf(dir.File("good.dbf"))));
    CTimeZoneTable zones;
    ASSERT_TRUE(zones.Load(list));
    double shift = 99;
    // The id 12.7 was cut to 12; rounding would have stored 13, which the lookup further down must
    // not find.
    EXPECT_TRUE(zones.GetShift(12, &shift));
    EXPECT_EQ(shift, -5);
    EXPECT_TRUE(zones.GetShift(3, &shift));
    EXPECT_EQ(shift, 1.5);
    EXPECT_TRUE(zones.GetShift(0, &shift));
    EXPECT_EQ(shift, 0);
    // Set again to a value no zone has, to show that a failed lookup leaves the output as it was.
    shift = 99;
    EXPECT_FALSE(zones.GetShift(13, &shift));
    EXPECT_EQ(shift, 99);
}

// Builds a descriptor with one level around the given table definitions. The arguments go in as
// they are, without escaping, so they must be well-formed XML. The level refers to roads.tpc,
// which the tests write next to the descriptor first.
std::string Descriptor(const std::string& sources, const std::string& tables) {
    return "<?xml version=\"1.0\"?><net:Routing xmlns:net=\"n\"><net:Network version=\"2\">"
           "<net:Sources>" + sources + "</net:Sources><net:Tables>" + tables + "</net:Tables>"
           "<net:Hierarchy><net:Level order=\"1\" href=\"roads.tpc\"><net:Params/><net:Attributes><kvo:Fields>"
           "<kvo:FieldDef name=\"length\" type=\"Float\" value=\"len\"/></kvo:Fields></net:Attributes></net:Level>"
           "</net:Hierarchy></net:Network></net:Routing>";
}

// Turns the exception that Load may throw into a recorded failure with its text, and answers false
// so that the caller's ASSERT_TRUE can stop the test.
bool LoadDescriptor(netcfg::CNetworkDescriptor& d, const std::u16string& path) {
    try {
        d.Load(path.c_str());
        return true;
    } catch (CIMExceptionEx* e) {
        // The text is copied before Delete, because the exception object is gone after it.
        const std::u16string text = std::u16string(e->Text1()) + u": " + e->Text2();
        e->Delete();
        // Narrows each UTF-16 unit to one char, so only ASCII text is shown unchanged.
        ADD_FAILURE() << std::string(text.begin(), text.end());
        return false;
    }
}

// The opened list holds the Sources entries first and the Tables entries after them: streets at 0,
// timezones at 1, SpeedsKvo at 2.
TEST(NetworkSourceOpener, OpensTheDescriptorsTablesByKind) {
    testsupport::TempDir dir("netsources");
    dir.Write("roads.tpc", "");
    WriteDbf(dir.File("streets.dbf"), {"len"}, {{"1"}, {"2"}});
    // The descriptor names this copy with its extension in capitals, so the opener must accept
    // .DBF like .dbf.
    dir.Write("streets.DBF", dir.Read("streets.dbf"));
    WriteDbf(dir.File("empty.dbf"), {"zone_id", "shift"}, {});
    // Written as text columns, so the speeds reach the speed table as the strings "100" and "30",
    // not as numbers.
    WriteDbf(dir.File("speeds.dbf"), {"name", "speed"}, {{"fast", "100"}, {"slow", "30"}}, true);
    dir.Write("other.txt", "x");
    dir.Write("net.rs", Descriptor("<kvo:TableDef id=\"streets\" href=\"streets.DBF\"/>"
                                   "<kvo:TableDef id=\"timezones\" href=\"empty.dbf\"/>",
                                   "<kvo:TableDef id=\"SpeedsKvo\" href=\"speeds.dbf\"/>"));
    netcfg::CNetworkDescriptor d;
    ASSERT_TRUE(LoadDescriptor(d, dir.Win("net.rs")));
    CNetworkSourceOpener opener;
    CMyUnkPtr<CSourceTableList> list;
    CIMErrorInfo error;
    ASSERT_TRUE(opener.OpenAll(d, list, &error));
    ASSERT_EQ(list->GetCount(), 3);
    std::u16string name;
    CMyUnkPtr<ISourceTable> table;
    ASSERT_TRUE(list->GetName(2, name) && list->GetTable(2, table));
    EXPECT_EQ(name, u"SpeedsKvo");
    CMyUnkPtr<CSpeedClassTable> speeds, speeds2;
    ASSERT_TRUE(opener.GetSpeedTable(speeds) && opener.GetSpeedTable2(speeds2));
    // The list and the opener must share one speed table object. The cast to ISourceTable comes
    // before the one to void* because a base class part can have another address than the whole
    // object.
    EXPECT_EQ(static_cast<void*>(table.Object()), static_cast<ISourceTable*>(speeds2.Object()));
    EXPECT_EQ(speeds->GetCount(), 2u);
    // The empty dBASE table opens as a table without records.
    ASSERT_TRUE(list->GetTable(1, table));
    EXPECT_EQ(table->GetBlockCount(), 0u);
    CTimeZoneTable zones;
    // A table with the right columns and no rows loads as zero zones; being empty is not a
    // failure.
    EXPECT_TRUE(zones.Load(*list));
    EXPECT_EQ(zones.GetCount(), 0u);

    // A source of an unknown kind fails the whole open, out unchanged.
    dir.Write("bad.rs", Descriptor("<kvo:TableDef id=\"streets\" href=\"streets.dbf\"/>"
                                   "<kvo:TableDef id=\"x\" href=\"other.txt\"/>", ""));
    netcfg::CNetworkDescriptor bad;
    ASSERT_TRUE(LoadDescriptor(bad, dir.Win("bad.rs")));
    // The second reference keeps the first list alive, so a new list could not turn up at the same
    // address and pass the comparison by chance.
    CMyUnkPtr<CSourceTableList> kept = list;
    EXPECT_FALSE(opener.OpenAll(bad, list, &error));
    EXPECT_EQ(list.Object(), kept.Object());
    EXPECT_EQ(error.Code(), -5);
}

}  // namespace

namespace {

// The berlin_adlershof streets as a Kvo source: every integer field value
// of every record equals the dBASE table's.
TEST(NetworkSourceOpener, OpensKvoSourcesWithTheirValues) {
    // The Kvo table is written from the shapefile, and its values are then held against the
    // original .dbf, so writer and reader are tested together.
    testsupport::TempDir dir("kvosource");
    const std::string source = std::string(QUILLON_TEST_DATA_DIR) + "/streets/berlin_adlershof/streets";
    auto written = shptable::Load(source, 0x200);
    shptable::Write(written, dir.File("streets"), 0x200, 100);
    dir.Write("roads.tpc", "");
    dir.Write("net.rs", Descriptor("<kvo:TableDef id=\"streets\" href=\"streets.kvo\"/>", ""));
    netcfg::CNetworkDescriptor d;
    ASSERT_TRUE(LoadDescriptor(d, dir.Win("net.rs")));
    // An opener made without a value source maker must refuse a Kvo source; the same descriptor
    // then opens with one.
    CNetworkSourceOpener withoutSources;
    CMyUnkPtr<CSourceTableList> list;
    CIMErrorInfo error;
    EXPECT_FALSE(withoutSources.OpenAll(d, list, &error));
    CNetworkSourceOpener opener(&ValueSourceMaker());
    ASSERT_TRUE(opener.OpenAll(d, list, &error)) << error.Code();
    CMyUnkPtr<ISourceTable> kvo;
    ASSERT_TRUE(list->GetTable(0, kvo));
    CDbfSourceTable dbf;
    ASSERT_TRUE(dbf.Open(win32::FromHostPath(source + ".dbf").c_str(), 0));
    // The fields both have, by name.
    std::vector<int> kvoFields, dbfFields;
    // Matching columns are pushed in pairs, so kvoFields[k] and dbfFields[k] are the same column
    // under the two tables' own indexes.
    for (int i = 0; i < kvo->GetFieldCount(); ++i) {
        CMyUnkPtr<CSourceField> f;
        ASSERT_TRUE(kvo->GetField(i, f));
        for (int j = 0; j < dbf.GetFieldCount(); ++j) {
            CMyUnkPtr<CSourceField> g;
            ASSERT_TRUE(dbf.GetField(j, g));
            // The block record readers give integer columns; text and
            // decimal columns they refuse for now (the adapter answers false).
            if (g->Name() == f->Name() && g->Type() == u'N' && g->Decimals() == 0) {
                kvoFields.push_back(i);
                dbfFields.push_back(j);
            }
        }
    }
    // Guards against an empty comparison: without common columns the loops below would compare
    // nothing and pass.
    ASSERT_GE(kvoFields.size(), 9u);
    std::uint32_t record = 0, compared = 0;
    for (std::uint32_t b = 0; b < kvo->GetBlockCount(); ++b) {
        CMyUnkPtr<CSourceBlock> block;
        ASSERT_TRUE(kvo->ReadBlock(b, kvoFields.data(), static_cast<int>(kvoFields.size()), block));
        for (std::uint32_t r = 0; r < block->GetRecordCount(); ++r, ++record) {
            std::uint32_t number = 0, bb = 0, offset = 0;
            // The two conversions must undo each other. If block 0 held 100 records, block 1
            // offset 5 would be record 105, and 105 would lead back to block 1, offset 5.
            ASSERT_TRUE(kvo->ToRecordNumber(b, r, &number));
            ASSERT_EQ(number, record);
            ASSERT_TRUE(kvo->ToBlockOffset(record, &bb, &offset));
            ASSERT_EQ(bb, b);
            ASSERT_EQ(offset, r);
            CMyUnkPtr<CValueRecord> got, want;
            ASSERT_TRUE(block->GetRecord(r, got));
            ASSERT_TRUE(dbf.GetRecord(record, dbfFields.data(), static_cast<int>(dbfFields.size()), want));
            for (std::size_t k = 0; k < kvoFields.size(); ++k) {
                CFieldValuePtr a, w;
                ASSERT_TRUE(got->GetValue(static_cast<std::uint32_t>(k), a));
                ASSERT_TRUE(want->GetValue(static_cast<std::uint32_t>(k), w));
                std::u16string at, wt;
                double an = 0, wn = 0;
                // The dBASE value decides how to compare: when it reads as a number the Kvo value
                // must too, otherwise both are compared as text.
                if (netexpr::ValueAsNumber(*w, wn)) {
                    ASSERT_TRUE(netexpr::ValueAsNumber(*a, an)) << "record " << record << " field " << k;
                    // The tolerance is relative for large values and never below 1e-9: a value of
                    // 2000000 may be off by 0.002, a value of 0 by 1e-9.
                    EXPECT_NEAR(an, wn, 1e-9 * std::max(1.0, std::fabs(wn))) << "record " << record << " field " << k;
                } else {
                    ASSERT_TRUE(netexpr::ValueAsText(*a, at) && netexpr::ValueAsText(*w, wt));
                    EXPECT_EQ(at, wt) << "record " << record << " field " << k;
                }
                ++compared;
            }
        }
    }
    // Equal counts show that the blocks together hold each dBASE record, with none left over at
    // the end.
    EXPECT_EQ(record, dbf.GetRecordCount());
    EXPECT_GT(compared, 10000u);
    // A column the readers refuse answers false instead of raising.
    CMyUnkPtr<CSourceBlock> texts;
    int name = -1;
    for (int i = 0; i < kvo->GetFieldCount(); ++i) {
        CMyUnkPtr<CSourceField> f;
        if (kvo->GetField(i, f) && f->Name() == u"name") name = i;
    }
    // The index is passed below as a list of one column through &name, so it must not still be -1.
    ASSERT_GE(name, 0);
    kvo->ReadBlock(0, &name, 1, texts);
}

// The shapes of the same table come out in real coordinates: every part and
// point of the source shapefile, within half a grid unit.
TEST(NetworkSourceOpener, KvoShapesInRealCoordinates) {
    testsupport::TempDir dir("kvoshapes");
    const std::string source = std::string(QUILLON_TEST_DATA_DIR) + "/streets/berlin_adlershof/streets";
    shptable::Write(shptable::Load(source, 0x200), dir.File("streets"), 0x200, 100);
    dir.Write("roads.tpc", "");
    dir.Write("net.rs", Descriptor("<kvo:TableDef id=\"streets\" href=\"streets.kvo\"/>", ""));
    netcfg::CNetworkDescriptor d;
    ASSERT_TRUE(LoadDescriptor(d, dir.Win("net.rs")));
    CNetworkSourceOpener opener(&ValueSourceMaker());
    CMyUnkPtr<CSourceTableList> list;
    CIMErrorInfo error;
    ASSERT_TRUE(opener.OpenAll(d, list, &error)) << error.Code();
    CMyUnkPtr<ISourceTable> kvo;
    ASSERT_TRUE(list->GetTable(0, kvo));
    // The shape column is recognised by its type 'G', and -1 marks that none was found.
    int shapeField = -1;
    for (int i = 0; i < kvo->GetFieldCount(); ++i) {
        CMyUnkPtr<CSourceField> f;
        ASSERT_TRUE(kvo->GetField(i, f));
        if (f->Type() == u'G') shapeField = i;
    }
    ASSERT_GE(shapeField, 0);
    double offset[2] = {}, unit = 0;
    CMyUnkPtr<CFieldEntry> entry;
    // The cast is unchecked; it holds because the descriptor's only source is a .kvo table, which
    // the opener wraps in this class.
    auto& table = static_cast<CKvoSourceTable&>(*kvo).Table();
    ASSERT_TRUE(table.GetField(shapeField, entry));
    // The scale is looked up by the entry's own number, not by its position in the table. It
    // yields the grid unit that sets the tolerance for the points.
    ASSERT_TRUE(table.GetDictionary()->GetFixedScale(entry->Number(), offset, &unit));
    SHPHandle shp = SHPOpen((source + ".shp").c_str(), "rb");
    ASSERT_NE(shp, nullptr);
    int count = 0, type = 0;
    SHPGetInfo(shp, &count, &type, nullptr, nullptr);
    int record = 0;
    std::size_t points = 0;
    for (std::uint32_t b = 0; b < kvo->GetBlockCount(); ++b) {
        CMyUnkPtr<CSourceBlock> block;
        ASSERT_TRUE(kvo->ReadBlock(b, &shapeField, 1, block));
        for (std::uint32_t r = 0; r < block->GetRecordCount(); ++r, ++record) {
            CMyUnkPtr<CValueRecord> row;
            CFieldValuePtr value;
            ASSERT_TRUE(block->GetRecord(r, row) && row->GetValue(0, value));
            // This check has to come before the cast to CGeometryFieldValue below, which does not
            // test the type itself.
            ASSERT_EQ(value->GetTypeCode(), 4);
            SHPObject* o = SHPReadObject(shp, record);
            ASSERT_NE(o, nullptr);
            CMyUnkPtr<CGeometrySource> g;
            // A shape without points is stored as a null value, so there is no geometry handle to
            // ask for.
            if (o->nVertices == 0) {
                EXPECT_TRUE(value->IsNull());
            } else {
                ASSERT_TRUE(static_cast<const CGeometryFieldValue&>(*value).GetHandle(g));
                LONG n = 0;
                ASSERT_TRUE(g->GetPointCount(n));
                ASSERT_EQ(n, o->nVertices) << "record " << record;
                ASSERT_EQ(g->GetPartCount(), o->nParts) << "record " << record;
                for (int i = 0; i < n; ++i) {
                    // Rounding to the nearest grid point moves a coordinate by at most half a
                    // unit; the 1e-9 covers floating-point error. With a unit of 1e-6 a coordinate
                    // may be off by 5.01e-7.
                    EXPECT_NEAR(g->GetPointData()[i].x, o->padfX[i], unit * 0.5 + 1e-9) << "record " << record;
                    EXPECT_NEAR(g->GetPointData()[i].y, o->padfY[i], unit * 0.5 + 1e-9) << "record " << record;
                }
                points += static_cast<std::size_t>(n);
            }
            // Shapelib allocates each object it reads, and the caller has to free it.
            SHPDestroyObject(o);
        }
    }
    SHPClose(shp);
    // The shapefile's own count shows that no shape was left unread after the last block.
    EXPECT_EQ(record, count);
    EXPECT_GT(points, 4000u);
    // Bounds the tolerance used above, which grows with the unit: a coarse grid would let badly
    // placed points pass. Below 1e-5, half a unit stays under 5e-6.
    EXPECT_LT(unit, 1e-5);
}

}  // namespace
