// Element-id tables written as compressed routing tables: rows by element
// id and level, the column names in any case, and the tables of a network.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "engine/network/model/tables/EidIndex.h"
#include "engine/network/model/tables/SourceTableList.h"
#include "engine/network/weights/ValueSources.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"
#include "shapefil.h"
#include "tests/support/TempDir.h"

namespace {

using Row = std::vector<int>;

// A point layer of integer fields written as base + ".kvo" in blocks of two
// records, then renamed to extension.
void WriteTable(testsupport::TempDir& dir, const std::string& base, const std::vector<std::string>& fields,
                const std::vector<Row>& rows, const std::string& extension = ".kvr") {
    const std::string shapes = dir.File(base + "_src");
    SHPHandle shp = SHPCreate(shapes.c_str(), SHPT_POINT);
    DBFHandle dbf = DBFCreate(shapes.c_str());
    ASSERT_TRUE(shp && dbf);
    for (const std::string& f : fields) DBFAddField(dbf, f.c_str(), FTInteger, 9, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        double x = 13.5 + 0.001 * static_cast<double>(r), y = 52.4;
        SHPObject* o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        for (std::size_t c = 0; c < fields.size(); ++c)
            DBFWriteIntegerAttribute(dbf, static_cast<int>(r), static_cast<int>(c), rows[r][c]);
    }
    SHPClose(shp);
    DBFClose(dbf);
    shptable::Write(shptable::Load(shapes, 0x200), dir.File(base), 0x200, 2);
    if (extension != ".kvo") dir.Write(base + extension, dir.Read(base + ".kvo"));
}

const std::vector<std::string> kFields = {"other", "eid", "LEVEL", "StArT", "stop", "Value"};
// other, EID, Level, Start, Stop, Value
const std::vector<Row> kRows = {
    {0, 10, 1, 0, 5, 7}, {0, 11, 1, 1, 2, 3}, {0, 10, 2, 5, 9, 4},
    {0, 10, 1, 9, 12, 8}, {0, 12, 1, 0, 1, 1}, {0, 10, 1, 12, 20, 2},
};

std::vector<std::vector<double>> Walk(CEidCursor& cursor) {
    std::vector<std::vector<double>> out;
    SEidRecord r;
    while (!cursor.IsAtEnd()) {
        EXPECT_TRUE(cursor.Next(r));
        out.push_back({double(r.start), double(r.stop), double(r.value)});
    }
    r = {-1, -1, -1};
    EXPECT_FALSE(cursor.Next(r));  // at the end: the record stays untouched
    EXPECT_EQ(r.start, -1);
    EXPECT_EQ(r.value, -1.0f);
    return out;
}

TEST(EidIndex, RowsOfOneElementOnOneLevel) {
    testsupport::TempDir dir("eidindex");
    WriteTable(dir, "eids", kFields, kRows);
    CMyUnkPtr<CEidIndex> index;
    CreateCounted<CEidIndex>(index);
    index->Load(dir.Win("eids.kvr"), ValueSourceMaker());
    ASSERT_TRUE(index->IsLoaded());

    using Want = std::vector<std::vector<double>>;
    const struct {
        int eid, level;
        bool found;
        Want rows;
    } cases[] = {
        {10, 1, true, {{0, 5, 7}, {9, 12, 8}, {12, 20, 2}}},  // over three blocks; level 2 passed over
        {10, 2, true, {{5, 9, 4}}},
        {11, 1, true, {{1, 2, 3}}},
        {10, 3, true, {}},   // the element has rows, none on the level
        {99, 1, false, {}},  // no row at all: no cursor
    };
    for (const auto& c : cases) {
        CMyUnkPtr<CEidCursor> cursor;
        ASSERT_EQ(index->Query(c.eid, c.level, cursor), c.found) << c.eid << "/" << c.level;
        if (c.found) {
            EXPECT_EQ(Walk(*cursor), c.rows) << c.eid << "/" << c.level;
        }
    }

    // Without the exact-key promise the cursor passes over other elements.
    CMyUnkPtr<ISourceTable> table;
    OpenKvoSourceTable(dir.Win("eids.kvr"), ValueSourceMaker(), table);
    CEidCursor all(table, index->Columns());
    all.Start(10, 1, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}, false);
    EXPECT_EQ(Walk(all), (Want{{0, 5, 7}, {9, 12, 8}, {12, 20, 2}}));
    CEidCursor none(table, index->Columns());
    none.Start(13, 1, {{0, 0}, {0, 1}}, false);
    EXPECT_TRUE(none.IsAtEnd());
}

TEST(EidIndex, AMissingColumnIsRefused) {
    testsupport::TempDir dir("eidmissing");
    WriteTable(dir, "nostop", {"eid", "level", "start", "value"}, {{1, 1, 0, 1}});
    CEidIndex index;
    try {
        index.Load(dir.Win("nostop.kvr"), ValueSourceMaker());
        ADD_FAILURE() << "loaded";
    } catch (CArchiveException* e) {
        EXPECT_EQ(e->m_cause, 5);
        e->Delete();
    }
    EXPECT_FALSE(index.IsLoaded());
}

// A network's ".kvo" tables give no index; ".kvr" ones in any case do.
TEST(EidIndexSet, IndexesTheNetworksKvrTables) {
    testsupport::TempDir dir("eidset");
    WriteTable(dir, "a", kFields, kRows, ".KVR");
    WriteTable(dir, "b", kFields, kRows, ".kvo");
    dir.Write("roads.tpc", "");
    dir.Write("net.rs",
              "<?xml version=\"1.0\"?><net:Routing xmlns:net=\"n\"><net:Network version=\"2\"><net:Sources/>"
              "<net:Tables><kvo:TableDef id=\"Closures\" href=\"a.KVR\"/><kvo:TableDef id=\"plain\" href=\"b.kvo\"/>"
              "</net:Tables><net:Hierarchy><net:Level order=\"1\" href=\"roads.tpc\"><net:Params/><net:Attributes>"
              "<kvo:Fields><kvo:FieldDef name=\"length\" type=\"Float\" value=\"len\"/></kvo:Fields></net:Attributes>"
              "</net:Level></net:Hierarchy></net:Network></net:Routing>");
    netcfg::CNetworkDescriptor d;
    d.Load(dir.Win("net.rs").c_str());
    CEidIndexSet set;
    set.Load(DescriptorEidSources(d), ValueSourceMaker());
    EXPECT_TRUE(set.IsLoaded());
    EXPECT_EQ(set.GetCount(), 1u);
    EXPECT_TRUE(set.Has(u"closures", 1));  // kind 0 is kept as 1
    EXPECT_FALSE(set.Has(u"closures", 0));
    EXPECT_FALSE(set.Has(u"plain", 1));
    CMyUnkPtr<CEidIndex> index;
    ASSERT_TRUE(set.Get(u"CLOSURES", 1, index));
    CMyUnkPtr<CEidCursor> cursor;
    ASSERT_TRUE(index->Query(10, 2, cursor));
    SEidRecord r;
    ASSERT_TRUE(cursor->Next(r));
    EXPECT_EQ(r.stop, 9);

    // Kinds: 1 is kept as 0, 2 as 2; another is refused and keeps what was loaded.
    CEidIndexSet kinds;
    const std::u16string path = dir.Win("a.KVR");
    try {
        kinds.Load({{u"x", path, 1}, {u"y", path, 2}, {u"z", path, 3}}, ValueSourceMaker());
        ADD_FAILURE() << "kind 3 loaded";
    } catch (CIMExceptionEx* e) {
        EXPECT_EQ(e->Code(), -16);
        e->Delete();
    }
    EXPECT_TRUE(kinds.Has(u"x", 0));
    EXPECT_TRUE(kinds.Has(u"y", 2));
    EXPECT_FALSE(kinds.IsLoaded());
}

}  // namespace
