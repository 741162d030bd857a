// Service formulas over the berlin_adlershof streets: miles from len_m, the
// time "Length / Speed * 60" with speeds looked up by type in a speeds
// table, and a restriction flag from car and oneway, evaluated per record
// and compared with formulas.py's evaluation of the same .dbf values;
// FromAzimuth and ToAzimuth on the shapes against the test's own bearings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/network/model/expressions/AttributeExpression.h"
#include "engine/network/model/tables/SourceTableList.h"
#include "platform/win32/paths.h"
#include "shapefil.h"
#include "tests/support/TempDir.h"

using namespace netexpr;

namespace {

// Has no extension: ".dbf" is added for the table, while SHPOpen takes the bare name.
const std::string kLayer = std::string(QUILLON_TEST_DATA_DIR) + "/streets/berlin_adlershof/streets";

// The dBASE table's fields, then "SHAPE".
class CStreetsTable final : public CExpressionTableI {
public:
    explicit CStreetsTable(CDbfSourceTable& dbf) {
        for (int i = 0; i < dbf.GetFieldCount(); ++i) {
            CMyUnkPtr<CSourceField> f;
            dbf.GetField(i, f);
            names.push_back(f->Name());
            // Numeric dBASE fields (N and F) get type 0, all others 1, as does the shape column.
            types.push_back(f->Type() == u'N' || f->Type() == u'F' ? 0 : 1);
        }
        // Put last, so that the positions before it are also the dBASE table's own field
        // positions.
        names.push_back(u"SHAPE");
        types.push_back(1);
    }
    int GetFieldCount() override { return static_cast<int>(names.size()); }
    std::u16string GetFieldName(int i) override { return names[static_cast<std::size_t>(i)]; }
    int GetFieldType(int i) override { return types[static_cast<std::size_t>(i)]; }
    CMyUnknownI* GetCountedMember() override { return &member; }
    std::vector<std::u16string> names;
    std::vector<int> types;
    CMyUnkMember<CStreetsTable> member{this, FALSE};
};

// One street at a time as the expressions see it: Load picks the row, then GetValue serves its
// fields and GetShape its geometry. ResolveField gives the positions that GetValue takes, so both
// follow the column order of CStreetsTable.
class CStreetsRecord final : public CExpressionRecordI, public CFieldResolverI, public CFieldCollectorI {
public:
    CStreetsRecord(CDbfSourceTable& dbf, CStreetsTable& table, SHPHandle shp) : dbf(dbf), table(table), shp(shp) {
        // Stops one short of the field count, because the last column, SHAPE, is not in the dBASE
        // file.
        for (int i = 0; i + 1 < table.GetFieldCount(); ++i) all.push_back(i);
    }
    // Must run before anything is evaluated for row r. It also sets the number GetShape reads by,
    // so fields and shape come from the same street.
    bool Load(int r) {
        record = r;
        values.Reset();
        return dbf.GetRecord(static_cast<std::uint32_t>(r), all.data(), static_cast<int>(all.size()), values);
    }
    bool GetValue(int position, CFieldValuePtr& out) override {
        // A negative position is refused before the cast, which would turn it into a huge index;
        // before the first Load there are no values and the answer is false too.
        return position >= 0 && values && values->GetValue(static_cast<std::uint32_t>(position), out);
    }
    // Ignores the position, as there is just one shape column. The points are copied out before
    // the library's object is destroyed, and a shape without vertices counts as a failure.
    bool GetShape(int, std::vector<CDoublePoint>& points, std::vector<std::uint32_t>& parts) override {
        SHPObject* o = SHPReadObject(shp, record);
        if (!o) return false;
        points.clear();
        parts.clear();
        for (int i = 0; i < o->nVertices; ++i) points.push_back({o->padfX[i], o->padfY[i]});
        for (int p = 0; p < o->nParts; ++p) parts.push_back(static_cast<std::uint32_t>(o->panPartStart[p]));
        SHPDestroyObject(o);
        return !points.empty();
    }
    // Names must match exactly, case included; position is left as it was when none does.
    bool ResolveField(const std::u16string& name, int& position) override {
        for (int i = 0; i < table.GetFieldCount(); ++i)
            if (table.names[static_cast<std::size_t>(i)] == name) {
                position = i;
                return true;
            }
        return false;
    }
    // Accepts every name and keeps none, since Load reads all the fields anyway.
    bool DeclareField(const std::u16string&) override { return true; }
    CMyUnknownI* GetCountedMember() override { return &member; }

    CDbfSourceTable& dbf;
    CStreetsTable& table;
    SHPHandle shp;
    std::vector<int> all;
    int record = 0;
    CMyUnkPtr<CValueRecord> values;
    CMyUnkMember<CStreetsRecord> member{this, TRUE};
};

// The test's own bearing: clockwise from north, in [0, 360).
double OwnBearing(double x0, double y0, double x1, double y1) {
    // With x passed first, atan2 measures from the y axis: a step east (1, 0) gives 90, a step
    // west (-1, 0) gives -90, which becomes 270.
    double deg = std::atan2(x1 - x0, y1 - y0) * 180 / M_PI;
    return deg < 0 ? deg + 360 : deg;
}

TEST(RealExpressions, ServiceFormulasEqualAnIndependentEvaluation) {
    testsupport::TempDir dir("realexpr");
    CMyUnkPtr<CDbfSourceTable> streets;
    CreateCounted<CDbfSourceTable>(streets);
    ASSERT_TRUE(streets->Open(win32::FromHostPath(kLayer + ".dbf").c_str(), 0));
    // The index of the "type" column, or -1 if there is none; it is used below to read the same
    // file through shapelib.
    const int typeField = [&] {
        for (int i = 0; i < streets->GetFieldCount(); ++i) {
            CMyUnkPtr<CSourceField> f;
            streets->GetField(i, f);
            if (f->Name() == u"type") return i;
        }
        return -1;
    }();
    ASSERT_GE(typeField, 0);

    // Speeds by type, in the order the types first occur.
    std::map<std::string, int> speeds;
    DBFHandle in = DBFOpen((kLayer + ".dbf").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    const int records = DBFGetRecordCount(in);
    for (int r = 0; r < records; ++r) {
        // Copied into a string because shapelib may reuse the returned buffer at the next read.
        const std::string type = DBFReadStringAttribute(in, r, typeField);
        // The first type gets 7, the second 18, the third 29: all different, so a wrong look-up
        // shows, and none 0, so Length / Speed has a divisor.
        if (!speeds.count(type)) speeds.emplace(type, 7 + 11 * static_cast<int>(speeds.size()));
    }
    DBFClose(in);
    DBFHandle out = DBFCreate(dir.File("speeds.dbf").c_str());
    DBFAddField(out, "type", FTString, 60, 0);
    DBFAddField(out, "speed", FTDouble, 8, 2);
    int row = 0;
    // The map goes by type name, so the rows of the table are not in the order in which the speeds
    // were given out.
    for (const auto& [type, speed] : speeds) {
        DBFWriteStringAttribute(out, row, 0, type.c_str());
        DBFWriteDoubleAttribute(out, row, 1, speed);
        ++row;
    }
    // Closing completes the file on disk, which both the speeds table and the script read next.
    DBFClose(out);

    CMyUnkPtr<CDbfSourceTable> speedTable;
    CreateCounted<CDbfSourceTable>(speedTable);
    ASSERT_TRUE(speedTable->Open(win32::FromHostPath(dir.File("speeds.dbf")).c_str(), 1000));
    CMyUnkPtr<CSourceTableList> sources;
    CreateCounted<CSourceTableList>(sources);
    CMyUnkPtr<ISourceTable> source;
    source.AssignFrom(speedTable);
    ASSERT_TRUE(sources->Add(u"speeds", source));

    // The independent evaluation.
    const std::string script = std::string(QUILLON_TEST_DATA_DIR) + "/../engine/network/model/expressions/formulas.py";
    const std::string command =
        "python3 '" + script + "' '" + kLayer + ".dbf' '" + dir.File("speeds.dbf") + "' > '" + dir.File("py.txt") + "'";
    // The script has to finish with 0 before its output is read; the quotes in the command keep
    // paths with spaces whole.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::istringstream expected(dir.Read("py.txt"));

    CMyUnkPtr<CStreetsTable> table;
    CreateCounted<CStreetsTable>(table, *streets.Object());
    SHPHandle shp = SHPOpen(kLayer.c_str(), "rb");
    ASSERT_NE(shp, nullptr);
    CStreetsRecord record(*streets.Object(), *table.Object(), shp);
    CMyUnkPtr<CExpressionRecordI> handle(&record);
    // The second formula names these two. For a street of 804.672 m Length is 0.5, and with a
    // speed of 18 the result is 0.5 / 18 * 60, about 1.67.
    CAttributeList attributes{{u"Length", 2, u"streets.len_m / 1609.344"},
                              {u"Speed", 2, u"speeds.speed WHERE speeds.type = streets.type"}};
    SParseContext context;
    context.tableName = u"streets";
    context.table.AssignFrom(table);
    // Points at the local list, which therefore has to outlive the compile calls below.
    context.attributes = &attributes;
    auto chain = MakeMainChain(sources, {});
    // The steps build on each other: the text is compiled, its fields are collected and then
    // resolved to positions, and last the record is set as the source. EXPECT is used because
    // ASSERT cannot return from a lambda that has a result.
    auto compile = [&](const std::u16string& text) {
        CMyUnkPtr<CAttributeExpression> e;
        CreateCounted<CAttributeExpression>(e);
        e->Compile(context, 2, text, *chain);
        EXPECT_TRUE(e->CollectFields(record));
        EXPECT_TRUE(e->ResolveFields(record));
        e->SetSource(handle);
        return e;
    };
    // The order is that of the numbers the script writes for each record, since they are read one
    // by one in the loop below.
    CMyUnkPtr<CAttributeExpression> formulas[] = {compile(u"streets.len_m / 1609.344"),
                                                  compile(u"Length / Speed * 60"),
                                                  compile(u"True WHERE car = '0' OR oneway = '1'")};
    auto from = compile(u"FromAzimuth(streets.SHAPE)");
    auto to = compile(u"ToAzimuth(streets.SHAPE)");
    int restricted = 0;
    for (int r = 0; r < records; ++r) {
        // All expressions hold the same record object, so loading it moves every one of them to
        // row r.
        ASSERT_TRUE(record.Load(r)) << r;
        for (auto& f : formulas) {
            double want = 0, got = 0;
            ASSERT_TRUE(expected >> want) << "record " << r;
            CFieldValuePtr v;
            ASSERT_TRUE(f->Evaluate(v)) << "record " << r;
            ASSERT_TRUE(ValueAsNumber(*v, got));
            // The tolerance is relative, so a wanted 0, as for an unset flag, must be met exactly.
            EXPECT_LE(std::fabs(got - want), 1e-9 * std::fabs(want)) << "record " << r << ": " << got << " " << want;
            // Works by address because the loop variable is a reference; it counts the records
            // whose flag is 1.
            if (&f == &formulas[2]) restricted += got == 1;
        }
        SHPObject* o = SHPReadObject(shp, r);
        ASSERT_NE(o, nullptr);
        // The end of the first part: if the second starts at vertex 4, end is 4 and the last
        // vertex used is 3. With a single part it is the vertex count.
        const int end = o->nParts > 1 ? o->panPartStart[1] : o->nVertices;
        // A bearing needs two points, so shorter shapes are left out.
        if (end >= 2) {
            const double wantFrom = OwnBearing(o->padfX[0], o->padfY[0], o->padfX[1], o->padfY[1]);
            // Looks back from the last vertex to the one before it: a line running due north has 0
            // as its from bearing and 180 here.
            const double wantTo = OwnBearing(o->padfX[end - 1], o->padfY[end - 1], o->padfX[end - 2], o->padfY[end - 2]);
            CFieldValuePtr v;
            double got = 0;
            ASSERT_TRUE(from->Evaluate(v) && ValueAsNumber(*v, got));
            EXPECT_NEAR(got, wantFrom, 1e-9) << "record " << r;
            ASSERT_TRUE(to->Evaluate(v) && ValueAsNumber(*v, got));
            EXPECT_NEAR(got, wantTo, 1e-9) << "record " << r;
        }
        SHPDestroyObject(o);
    }
    double extra = 0;
    // Nothing may be left over: the script wrote exactly three numbers per record.
    EXPECT_FALSE(expected >> extra);
    // Both values of the flag occur.
    EXPECT_GT(restricted, 0);
    EXPECT_LT(restricted, records);
    SHPClose(shp);
    handle.Reset();
}

}  // namespace
