// A field section over the berlin_adlershof streets as a Kvo source:
// direct, group and length fields against the dBASE table's values and the
// shapefile's own lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "engine/coordsys/systems/CoordinateSystem.h"
#include "engine/coordsys/systems/Distance.h"
#include "engine/coordsys/systems/PrjFile.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "engine/network/model/expressions/ExpressionTerms.h"
#include "engine/network/model/tables/SectionNetworkTable.h"
#include "engine/network/model/tables/SourceTableList.h"
#include "engine/network/weights/ValueSources.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

// The result starts as NaN and the answer of ValueAsNumber is not looked at, so a value that
// leaves n alone comes back as NaN. NaN equals nothing, itself included, so such an id fails
// EXPECT_EQ, while as a length it fails the "> 5" tests and is skipped.
double AsNumber(const CFieldValuePtr& v) {
    double n = NAN;
    netexpr::ValueAsNumber(*v, n);
    return n;
}

// The shapefile is written out as a Kvo table, opened through a descriptor and wrapped in a
// section table. The wrapped table is then read block by block next to the untouched dBASE file,
// record against record, so both must hold the records in the same order.
TEST(SectionNetworkTable, ListedFieldsOverTheBerlinStreets) {
    testsupport::TempDir dir("sectiontable");
    const std::string source = std::string(QUILLON_TEST_DATA_DIR) + "/streets/berlin_adlershof/streets";
    shptable::Write(shptable::Load(source, 0x200), dir.File("streets"), 0x200, 100);
    dir.Write("roads.tpc", "");
    dir.Write("net.rs",
              "<?xml version=\"1.0\"?><net:Routing xmlns:net=\"n\"><net:Network version=\"2\"><net:Sources>"
              "<kvo:TableDef id=\"streets\" href=\"streets.kvo\"/></net:Sources><net:Tables/><net:Hierarchy>"
              "<net:Level order=\"1\" href=\"roads.tpc\"><net:Params/><net:Attributes><kvo:Fields><kvo:FieldDef "
              "name=\"length\" type=\"Float\" value=\"len\"/></kvo:Fields></net:Attributes></net:Level>"
              "</net:Hierarchy></net:Network></net:Routing>");
    // Declared outside the block because the table is used long after the descriptor, the opener
    // and the list are gone; this counted pointer keeps it alive.
    CMyUnkPtr<ISourceTable> kvo;
    {
        netcfg::CNetworkDescriptor d;
        CNetworkSourceOpener opener(&ValueSourceMaker());
        CMyUnkPtr<CSourceTableList> list;
        CIMErrorInfo error;
        d.Load(dir.Win("net.rs").c_str());
        ASSERT_TRUE(opener.OpenAll(d, list, &error)) << error.Code();
        ASSERT_TRUE(list->GetTable(0, kvo));
    }
    // The shape column is found by its type 'G' instead of by a fixed name, since three entries of
    // the section below are built from that name. With several such columns the last would win.
    std::u16string shape;
    for (int i = 0; i < kvo->GetFieldCount(); ++i) {
        CMyUnkPtr<CSourceField> f;
        ASSERT_TRUE(kvo->GetField(i, f));
        if (f->Type() == u'G') shape = f->Name();
    }
    ASSERT_FALSE(shape.empty());
    // FieldsList sets the names and their order; each name is then a key whose text starts with
    // the kind of field, followed by the source column. The groups are numbered from 1 here, but
    // the values checked below count from 0. Metres carries the factor 1609.344, the metres in a
    // mile, and Miles has none.
    const std::map<std::u16string, std::u16string> keys = {
        {u"FieldsList", u"Ident, Lanes, Geometry, Metres, Miles"},
        {u"Ident", u"d ID"},
        {u"Lanes", u"G LANES"},
        {u"LanesGroupsNum", u"3"},
        {u"LanesGroup1", u"0..1"},
        {u"LanesGroup2", u"2,3"},
        {u"LanesGroup3", u"*"},
        {u"Geometry", u"D " + shape},
        {u"Metres", u"L " + shape + u" 1609.344"},
        {u"Miles", u"el " + shape},
    };
    // A key that is not in the map answers false and leaves out untouched. The lambda refers to
    // keys and does not copy it, so the map has to outlive its use.
    const auto section = [&](const std::u16string& key, std::u16string& out) {
        auto it = keys.find(key);
        if (it == keys.end()) return false;
        out = it->second;
        return true;
    };
    CMyUnkPtr<CCoordinateSystem> system;
    SUnitInfo unit{};
    const std::u16string prj = win32::FromHostPath(source + ".prj");
    // Has to run before CreateMilesScaler, which takes the same unit; until this call unit holds
    // only its initial values.
    CreateCSFromPrjFile(system, prj.c_str(), unit);
    CCoordSys description;
    LoadPrjFile(prj.c_str(), description);
    CMyUnkPtr<CDistanceCalcI> distance, converter;
    ASSERT_EQ(CreateDistanceCalculator(kDefaultDistanceVersion, system, distance), 1);
    ASSERT_EQ(CreateMilesScaler(description, unit, converter), 1);

    CMyUnkPtr<ISourceTable> table;
    // The raw pointer is there to reach Init on the concrete class; ownership lies with table, so
    // t must not be used after table lets go.
    auto* t = CreateCounted<CSectionNetworkTable>(table);
    t->Init(kvo, section, distance, converter);
    ASSERT_EQ(table->GetFieldCount(), 5);
    CMyUnkPtr<CSourceField> f;
    // Valid indexes are 0 to 4, so 5 is the first one past the end.
    EXPECT_FALSE(table->GetField(5, f));
    ASSERT_TRUE(table->GetField(1, f));
    EXPECT_EQ(f->Name(), u"Lanes");
    EXPECT_EQ(f->Type(), u'N');

    CDbfSourceTable dbf;
    ASSERT_TRUE(dbf.Open(win32::FromHostPath(source + ".dbf").c_str(), 0));
    int id = -1, lanes = -1, len = -1;
    for (int j = 0; j < dbf.GetFieldCount(); ++j) {
        CMyUnkPtr<CSourceField> g;
        ASSERT_TRUE(dbf.GetField(j, g));
        if (g->Name() == u"id") id = j;
        if (g->Name() == u"lanes") lanes = j;
        if (g->Name() == u"len_m") len = j;
    }
    ASSERT_TRUE(id >= 0 && lanes >= 0 && len >= 0);
    // GetValue takes a position in the requested list, not a column index: v[0] to v[4] are Ident
    // to Miles, and w[0] to w[2] are id, lanes and len_m wherever those stand in the dBASE file.
    const int wanted[] = {0, 1, 2, 3, 4};
    const int dbfWanted[] = {id, lanes, len};
    // Runs on across blocks while r restarts at 0 in each, because the dBASE table is addressed by
    // record number alone.
    std::uint32_t record = 0;
    double worst = 0, worstMiles = 0;
    std::set<double> groups;
    for (std::uint32_t b = 0; b < table->GetBlockCount(); ++b) {
        CMyUnkPtr<CSourceBlock> block;
        ASSERT_TRUE(table->ReadBlock(b, wanted, 5, block));
        for (std::uint32_t r = 0; r < block->GetRecordCount(); ++r, ++record) {
            CMyUnkPtr<CValueRecord> got, want;
            ASSERT_TRUE(block->GetRecord(r, got));
            ASSERT_TRUE(dbf.GetRecord(record, dbfWanted, 3, want));
            CFieldValuePtr v[5], w[3];
            for (std::uint32_t k = 0; k < 5; ++k) ASSERT_TRUE(got->GetValue(k, v[k]));
            for (std::uint32_t k = 0; k < 3; ++k) ASSERT_TRUE(want->GetValue(k, w[k]));
            EXPECT_EQ(AsNumber(v[0]), AsNumber(w[0]));
            const double n = AsNumber(w[1]);
            // The expected value is the zero-based group: 1 lane falls in "0..1" and gives 0, 3
            // lanes fall in "2,3" and give 1, 5 lanes reach "*" and give 2.
            EXPECT_EQ(AsNumber(v[1]), n <= 1 ? 0 : n <= 3 ? 1 : 2) << "record " << record;
            groups.insert(AsNumber(v[1]));
            EXPECT_EQ(v[2]->GetTypeCode(), 4);
            const double metres = AsNumber(v[3]), source = AsNumber(w[2]);
            // Errors are relative, so streets of 5 m or less are left out: there a few centimetres
            // would outweigh the limit. At 5e-4 a street of 200 m may differ by less than 0.1 m.
            if (source > 5) worst = std::max(worst, std::fabs(metres - source) / source);
            if (metres > 5) worstMiles = std::max(worstMiles, std::fabs(AsNumber(v[4]) * 1609.344 - metres) / metres);
        }
    }
    EXPECT_EQ(record, dbf.GetRecordCount());
    // Three distinct values show that the data reached each group, so the check above did not pass
    // on one branch alone.
    EXPECT_EQ(groups.size(), 3u);
    // The ellipsoid's lengths against the data set's own, and the sphere's
    // against the ellipsoid's.
    EXPECT_LT(worst, 5e-4) << worst;
    // Wider than the limit above because the two lengths come from different earth models: 1000 m
    // may differ by just under 5 m.
    EXPECT_LT(worstMiles, 0.005) << worstMiles;
}

}  // namespace
