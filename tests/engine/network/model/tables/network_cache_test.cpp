// The network cache over a descriptor (level tables over the first source
// and the ".kvr" tables beside the level files, the unit of the first
// source's projection file, one build per network path) and over a
// settings file, both roads giving the same network.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/coordsys/systems/CoordinateSystem.h"
#include "engine/coordsys/systems/Distance.h"
#include "engine/core/runtime/CIMError.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "engine/network/model/SourceTables.h"
#include "engine/network/model/tables/NetworkCache.h"
#include "engine/network/weights/ValueSources.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

// Copies through memory in binary mode, so dBASE bytes pass unchanged. The ASSERT leaves only this
// helper: the failure is recorded, but the caller carries on without the file.
void CopyInto(testsupport::TempDir& dir, const std::string& from, const std::string& name) {
    std::ifstream in(from, std::ios::binary);
    ASSERT_TRUE(in) << from;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    dir.Write(name, bytes.str());
}

const std::string kData = std::string(QUILLON_TEST_DATA_DIR);
// Has no extension, since callers append ".dbf" or ".prj" or pass the stem to Load. It must stay
// below kData: globals of one source file are initialised in the order they are written.
const std::string kStreets = kData + "/streets/berlin_adlershof/streets";

// net.rs: one source and two levels over roads.tpc and roads2.tpc.
void WriteDescriptor(testsupport::TempDir& dir, const std::string& id, const std::string& href) {
    // The level files are empty; what counts is their name, because the level's table is looked up
    // beside them with the extension ".kvr".
    dir.Write("roads.tpc", "");
    dir.Write("roads2.tpc", "");
    std::string levels;
    // Each string closes the order attribute and opens href, as the loop puts it between order="
    // and the closing quote. The first gives order="1" href="roads.tpc".
    for (const char* l : {"1\" href=\"roads.tpc", "2\" href=\"roads2.tpc"})
        levels += std::string("<net:Level order=\"") + l + "\"><net:Params/><net:Attributes><kvo:Fields>"
                  "<kvo:FieldDef name=\"length\" type=\"Float\" value=\"len\"/></kvo:Fields></net:Attributes>"
                  "</net:Level>";
    // The id given here becomes the name of the first level table and the prefix of its fields in
    // expressions, so it must match what the tests write there.
    dir.Write("net.rs", "<?xml version=\"1.0\"?><net:Routing xmlns:net=\"n\"><net:Network version=\"2\">"
                        "<net:Sources><kvo:TableDef id=\"" + id + "\" href=\"" + href +
                        "\"/></net:Sources><net:Tables/><net:Hierarchy>" + levels +
                        "</net:Hierarchy></net:Network></net:Routing>");
}

// A two-level network over the berlin_adlershof streets: the .dbf as the
// first source, the streets as a compressed table for the second level.
void WriteNetwork(testsupport::TempDir& dir, bool prj = true) {
    CopyInto(dir, kStreets + ".dbf", "streets.dbf");
    if (prj) CopyInto(dir, kStreets + ".prj", "streets.prj");
    shptable::Write(shptable::Load(kStreets, 0x200), dir.File("written"), 0x200, 100);
    // Only the second level gets a ".kvr" file. The first level is served by the source table
    // itself, so roads.tpc needs none.
    dir.Write("roads2.kvr", dir.Read("written.kvo"));
    WriteDescriptor(dir, "streets", "streets.dbf");
}

double Number(const CFieldValuePtr& v) {
    // NaN makes a failed conversion fail the caller's comparison too, whatever the expected number
    // is.
    double d = std::nan("");
    EXPECT_TRUE(v && netexpr::ValueAsNumber(*v, d));
    return d;
}

TEST(NetworkCache, OneBuildPerPathWithLevelTablesOverTheSources) {
    testsupport::TempDir dir("netcache");
    WriteNetwork(dir);
    netcfg::CNetworkDescriptor d;
    d.Load(dir.Win("net.rs").c_str());
    CNetworkCache cache;
    SNetworkObjects a, b;
    CIMErrorInfo error;
    ASSERT_TRUE(cache.Open(dir.Win("net.rs"), d, &ValueSourceMaker(), a, &error)) << error.Code();
    std::u16string upper = dir.Win("net.rs");
    // Swaps the last 6 characters, the length of "net.rs", for capitals. The same file under
    // another case must find the first build: the count stays at 1 and the level, calculator and
    // time zone objects are the same ones.
    upper.replace(upper.size() - 6, 6, u"NET.RS");
    ASSERT_TRUE(cache.Open(upper, d, &ValueSourceMaker(), b, &error));
    EXPECT_EQ(cache.GetCount(), 1u);
    EXPECT_EQ(a.levels.Object(), b.levels.Object());
    EXPECT_EQ(a.calculator.Object(), b.calculator.Object());
    EXPECT_EQ(a.timeZones.Object(), b.timeZones.Object());
    EXPECT_EQ(a.unit.kind, 0);  // degrees
    // Pi / 180, the radians in one degree.
    EXPECT_NEAR(a.unit.factor, 0.0174532925199433, 1e-15);
    EXPECT_TRUE(a.calculator);
    EXPECT_FALSE(a.groups);

    ASSERT_EQ(a.levels->GetCount(), 2);
    CMyUnkPtr<CNetworkLevelTable> first, second, none;
    ASSERT_TRUE(a.levels->GetAt(0, first));
    ASSERT_TRUE(a.levels->GetAt(1, second));
    EXPECT_FALSE(a.levels->GetAt(2, none));
    // The first table is named after the source's id, the second is called net. These names are
    // the prefixes in item expressions, as in ShapeLen(net.SHAPE) further down.
    EXPECT_EQ(first->Name(), u"streets");
    EXPECT_EQ(second->Name(), u"net");
    EXPECT_EQ(second->LevelIndex(), 1);

    // The same integer field on both levels: the dBASE values and the
    // compressed table's agree record by record.
    ASSERT_TRUE(first->AddItem(u"lanes", 0, u"lanes"));
    ASSERT_TRUE(second->AddItem(u"lanes", 0, u"lanes"));
    const int items[] = {0};
    CMyUnkPtr<CLevelReader> r0, r1;
    ASSERT_TRUE(first->Query(0, items, 1, r0));
    ASSERT_TRUE(second->Query(0, items, 1, r1));
    // The two tables may be cut into blocks of different sizes, but in block 0 the offset equals
    // the record number in both. So the first 100 records can be compared offset by offset.
    ASSERT_EQ(r1->GetRecordCount(), 100u);
    for (std::uint32_t o = 0; o < 100; ++o) {
        CFieldValuePtr v0, v1;
        ASSERT_TRUE(r0->GetValue(o, 0, v0));
        ASSERT_TRUE(r1->GetValue(o, 0, v1));
        EXPECT_EQ(Number(v0), Number(v1)) << o;
    }
    // Released buffers: the kept reader is dropped, the next query reads anew.
    CMyUnkPtr<CLevelReader> kept;
    ASSERT_TRUE(first->Query(0, items, 1, kept));
    // The same block and items again give the kept reader. Since r0 goes on holding it, its
    // address cannot be used again after the release, and the inequality below proves a new
    // reader.
    EXPECT_EQ(kept.Object(), r0.Object());
    a.levels->ReleaseBuffers();
    ASSERT_TRUE(first->Query(0, items, 1, kept));
    EXPECT_NE(kept.Object(), r0.Object());
}

TEST(NetworkCache, TheKvoProjectionFileComesFirst) {
    testsupport::TempDir dir("netcacheprj");
    WriteNetwork(dir);
    // WriteNetwork has already put streets.prj, in degrees, beside the source. Only if this second
    // file is preferred does the unit come out as kind 1 with factor 1.
    CopyInto(dir, kData + "/coordsys/projinfo/epsg_32617.prj", "streets.kvo.prj");
    netcfg::CNetworkDescriptor d;
    d.Load(dir.Win("net.rs").c_str());
    CNetworkCache cache;
    SNetworkObjects out;
    CIMErrorInfo error;
    ASSERT_TRUE(cache.Open(dir.Win("net.rs"), d, &ValueSourceMaker(), out, &error)) << error.Code();
    EXPECT_EQ(out.unit.kind, 1);  // meters
    EXPECT_EQ(out.unit.factor, 1.0);
}

TEST(NetworkCache, WithoutAProjectionFileNothingIsKept) {
    testsupport::TempDir dir("netcachenoprj");
    // The false leaves out streets.prj, while the tables and the descriptor are all in place, so
    // the refusal can only come from the missing projection.
    WriteNetwork(dir, false);
    netcfg::CNetworkDescriptor d;
    d.Load(dir.Win("net.rs").c_str());
    CNetworkCache cache;
    SNetworkObjects out;
    CIMErrorInfo error;
    EXPECT_FALSE(cache.Open(dir.Win("net.rs"), d, &ValueSourceMaker(), out, &error));
    EXPECT_EQ(error.Code(), -14);
    // A failed open must leave neither an entry in the cache, which a later open of the path would
    // find, nor a half-filled result with the caller.
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_FALSE(out.levels);
}

// A two-level network over one street table, described both ways: the
// table as the descriptor's first source and level 1, the same streets in
// other blocks as level 2 (".kvr" beside its level file, and the
// settings' KVO); the hand-written settings and field files beside them.
void WriteBothRoads(testsupport::TempDir& dir, const std::string& streets) {
    // Loaded once and written twice, so both levels hold the same records in the same order and
    // differ just in their blocks: 1422 records make 15 blocks of 100 or 6 blocks of 250.
    const shptable::Source source = shptable::Load(streets, 0x200);
    shptable::Write(source, dir.File("roads"), 0x200, 100);
    shptable::Write(source, dir.File("level2"), 0x200, 250);
    // The table and its ".kvi" file are copied under the stem of roads2.tpc, and they have to move
    // together.
    dir.Write("roads2.kvr", dir.Read("level2.kvo"));
    dir.Write("roads2.kvi", dir.Read("level2.kvi"));
    CopyInto(dir, kData + "/routing/network.rni", "net.rni");
    CopyInto(dir, kData + "/routing/network_fields.ini", "network_fields.ini");
    WriteDescriptor(dir, "roads", "roads.kvo");
}

std::string Text(LPCWSTR text) {
    std::string out;
    // A null text is read as empty, so a failure message can print the error's second text even
    // when none was set.
    win32::Utf8FromUtf16(text ? text : u"", out);
    return out;
}

// Compares names exactly, case included. On a miss it records a failure and returns -1, but the
// caller goes on, so the later read with that index fails too.
int FieldIndex(ISourceTable& t, const std::u16string& name) {
    for (int i = 0; i < t.GetFieldCount(); ++i) {
        CMyUnkPtr<CSourceField> f;
        if (t.GetField(i, f) && f->Name() == name) return i;
    }
    ADD_FAILURE() << "no field";
    return -1;
}

void ExpectSameNetwork(const std::string& streets, std::uint32_t records) {
    testsupport::TempDir dir("bothroads");
    WriteBothRoads(dir, streets);
    CSourceTableFactory factory(ValueSourceMaker());
    CMyUnkPtr<ISourceTable> first;
    CIMErrorInfo error;
    // Opened once and given to both roads below, which lets the check on level 0 compare object
    // pointers and not just contents.
    ASSERT_TRUE(OpenNetworkSource(dir.Win("net.rs"), factory, first, &error)) << error.Code();
    netcfg::CNetworkDescriptor d;
    d.Load(dir.Win("net.rs").c_str());
    CNetworkCache cache;
    SNetworkObjects rs, rni, again;
    ASSERT_TRUE(cache.Open(dir.Win("net.rs"), d, &ValueSourceMaker(), rs, &error, first)) << error.Code();
    ASSERT_TRUE(cache.OpenSettings(dir.Win("net.rni"), first, 1, &ValueSourceMaker(), rni, &error))
        << error.Code() << " " << Text(error.Text2());
    // The 7 is the length of "net.rni". As with descriptors, the case of a settings path makes no
    // second entry.
    std::u16string upper = dir.Win("net.rni");
    upper.replace(upper.size() - 7, 7, u"NET.RNI");
    ASSERT_TRUE(cache.OpenSettings(upper, first, 1, &ValueSourceMaker(), again, &error));
    EXPECT_EQ(again.levels.Object(), rni.levels.Object());
    EXPECT_EQ(again.calculator.Object(), rni.calculator.Object());
    // One entry for the descriptor and one for the settings file; the open with capitals added
    // none.
    EXPECT_EQ(cache.GetCount(), 2u);

    EXPECT_EQ(rs.unit.kind, rni.unit.kind);
    EXPECT_EQ(rs.unit.factor, rni.unit.factor);
    ASSERT_EQ(rs.levels->GetCount(), 2);
    ASSERT_EQ(rni.levels->GetCount(), 2);
    CMyUnkPtr<ISourceTable> level0;
    ASSERT_TRUE(rs.levels->GetAt(0, level0));
    EXPECT_EQ(level0.Object(), first.Object());

    // Level by level: the descriptor road's level table reads the id and
    // measures the shape with its calculator; the settings road shows the
    // id and the length columns of its field section, measured with its own.
    for (int level = 0; level < 2; ++level) {
        CMyUnkPtr<CNetworkLevelTable> byDescriptor;
        CMyUnkPtr<ISourceTable> bySettings;
        ASSERT_TRUE(rs.levels->GetAt(level, byDescriptor));
        ASSERT_TRUE(rni.levels->GetAt(level, bySettings));
        ASSERT_TRUE(byDescriptor->AddItem(u"id", 0, u"id"));
        ASSERT_TRUE(byDescriptor->AddItem(u"len", 2, level == 0 ? u"ShapeLen(roads.SHAPE)" : u"ShapeLen(net.SHAPE)"));
        const int ident = FieldIndex(*bySettings, u"Ident"), length = FieldIndex(*bySettings, u"Length");
        EXPECT_EQ(bySettings->GetFieldCount(), 3);
        // The first level has no Metres column. Ident stands in for it so that the list still
        // holds three valid indexes; the third value is then read but compared only for level 1.
        const int metres = level == 1 ? FieldIndex(*bySettings, u"Metres") : ident;
        const int items[] = {0, 1};
        const int fields[] = {ident, length, metres};
        // Equal block counts, and equal record counts in each block below, are what allow one pair
        // of block and offset to address the same record on both roads.
        ASSERT_EQ(bySettings->GetBlockCount(), byDescriptor->Table()->GetBlockCount());
        std::uint32_t seen = 0;
        double longest = 0;
        for (std::uint32_t b = 0; b < bySettings->GetBlockCount(); ++b) {
            CMyUnkPtr<CLevelReader> reader;
            CMyUnkPtr<CSourceBlock> block;
            ASSERT_TRUE(byDescriptor->Query(b, items, 2, reader));
            ASSERT_TRUE(bySettings->ReadBlock(b, fields, 3, block));
            ASSERT_EQ(block->GetRecordCount(), reader->GetRecordCount());
            for (std::uint32_t o = 0; o < block->GetRecordCount(); ++o, ++seen) {
                CMyUnkPtr<CValueRecord> row;
                CFieldValuePtr id, len, v[3];
                ASSERT_TRUE(block->GetRecord(o, row));
                for (std::uint32_t k = 0; k < 3; ++k) ASSERT_TRUE(row->GetValue(k, v[k]));
                ASSERT_TRUE(reader->GetValue(o, 0, id));
                ASSERT_TRUE(reader->GetValue(o, 1, len));
                EXPECT_EQ(Number(v[0]), Number(id)) << level << " " << seen;
                const double miles = Number(len);
                // The tolerance is purely relative, so a street of length 0 must give exactly 0 on
                // both roads.
                EXPECT_NEAR(Number(v[1]), miles, 1e-9 * miles) << level << " " << seen;
                if (level == 1) {
                    // Metres comes from the same shape with the factor 1609.344, the metres in a
                    // mile: a street of 0.5 miles must show 804.672.
                    EXPECT_NEAR(Number(v[2]), miles * 1609.344, 1e-9 * miles * 1609.344);
                }
                longest = std::max(longest, miles);
            }
        }
        EXPECT_EQ(seen, records);
        // Were every length 0, the comparisons above would all hold without measuring anything.
        EXPECT_GT(longest, 0.0);
    }

    // Kind 0 shows each level's table with its own fields.
    SNetworkObjects direct;
    // The path is already in the cache under kind 1, yet the count rises to 3: the kind is part of
    // what identifies an entry, and a change to the key must keep it so.
    ASSERT_TRUE(cache.OpenSettings(dir.Win("net.rni"), first, 0, &ValueSourceMaker(), direct, &error));
    EXPECT_EQ(cache.GetCount(), 3u);
    CMyUnkPtr<ISourceTable> t0, t1;
    ASSERT_TRUE(direct.levels->GetAt(0, t0));
    ASSERT_TRUE(direct.levels->GetAt(1, t1));
    EXPECT_EQ(t0.Object(), first.Object());
    EXPECT_EQ(t1->GetFieldCount(), first->GetFieldCount());
    CMyUnkPtr<CNetworkLevelTable> none;
    // Asking with a CNetworkLevelTable pointer fails here though the level exists: under kind 0 it
    // is a plain source table, and GetAt refuses a level that is not of the type asked for.
    EXPECT_FALSE(direct.levels->GetAt(1, none));
}

TEST(NetworkCache, BothRoadsOpenTheSameBerlinNetwork) { ExpectSameNetwork(kStreets, 1422); }

TEST(NetworkCache, BothRoadsOpenTheSameOntarioNetwork) {
    ExpectSameNetwork(kData + "/streets/ontario_roads/roads", 3982);
}

// One change to the hand-written files: the open fails with the code, its
// second text names the key where given, and nothing is kept.
TEST(NetworkCache, SettingsRoadRefusals) {
    // One replacement of from by to in the named file, opened with the given kind. A null names
    // leaves the error's second text unchecked.
    struct Case {
        const char* file;
        const char* from;
        const char* to;
        int kind;
        long code;  // 0: any
        const char* names;
    };
    // The row with two empty strings changes no file: an empty text is found at position 0 and
    // replaced by nothing, so what is refused there is kind 2 itself.
    const Case cases[] = {
        {"net.rni", "LevelsNum=2", "LevelsNum=0", 1, -5, nullptr},
        {"net.rni", "LevelsNum=2", "", 1, -1, "[General] LevelsNum is missing"},
        {"net.rni", "DistanceVersion=1", "DistanceVersion=3", 1, -5, nullptr},
        {"net.rni", "KVO=roads2.kvr", "", 1, -1, "[Level2] KVO is missing"},
        {"net.rni", "KVO=roads2.kvr", "KVO=../roads2.kvr", 1, -1, "[Level2] KVO names a path outside"},
        {"net.rni", "FieldsDesc=network_fields.ini", "FieldsDesc=/etc/passwd", 1, -1, "[General] FieldsDesc"},
        {"net.rni", "KVO=roads2.kvr", "KVO=nosuch.kvr", 1, 0, nullptr},
        {"net.rni", "ProjectionDesc=roads.prj", "ProjectionDesc=roads.tpc", 1, -5, nullptr},
        {"net.rni", "", "", 2, -5, nullptr},
        {"network_fields.ini", "FieldsList=Ident, Length, Metres", "", 1, 0, nullptr},
        {"network_fields.ini", "Metres=L SHAPE 1609.344", "Metres=L nosuch", 1, 0, nullptr},
        {"network_fields.ini", "Metres=L SHAPE 1609.344", "Metres=X SHAPE", 1, 0, nullptr},
    };
    testsupport::TempDir dir("rniroad");
    WriteBothRoads(dir, kStreets);
    CSourceTableFactory factory(ValueSourceMaker());
    CMyUnkPtr<ISourceTable> first;
    ASSERT_TRUE(OpenNetworkSource(dir.Win("net.rs"), factory, first, nullptr));
    // The untouched texts are kept in memory, and every case starts from them. Both files are
    // written each time, so the change made by the case before is undone.
    const std::string rni = dir.Read("net.rni"), fields = dir.Read("network_fields.ini");
    for (const Case& c : cases) {
        std::string text = std::string(c.file) == "net.rni" ? rni : fields;
        const std::size_t at = text.find(c.from);
        // If the data files are edited and a row's text no longer occurs, the test stops here;
        // otherwise the row would open an unchanged file.
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, std::string(c.from).size(), c.to);
        dir.Write("net.rni", std::string(c.file) == "net.rni" ? text : rni);
        dir.Write("network_fields.ini", std::string(c.file) == "net.rni" ? fields : text);
        // A new cache for each case, so the count of 0 below speaks of this refusal alone.
        CNetworkCache cache;
        SNetworkObjects out;
        CIMErrorInfo error;
        EXPECT_FALSE(cache.OpenSettings(dir.Win("net.rni"), first, c.kind, &ValueSourceMaker(), out, &error)) << c.to;
        if (c.code) {
            EXPECT_EQ(error.Code(), c.code) << c.to;
        }
        if (c.names) {
            const std::string second = Text(error.Text2());
            EXPECT_NE(second.find(c.names), std::string::npos) << second;
        }
        EXPECT_EQ(cache.GetCount(), 0u);
        EXPECT_FALSE(out.levels);
    }
}

// Without ProjectionDesc the system is geographic on WGS 84, measured by
// the calculator DistanceVersion names; the levels' sections are Level1 and
// Level2 whatever the order in the file.
TEST(NetworkCache, SettingsWithoutAProjectionAreGeographic) {
    testsupport::TempDir dir("rnidefault");
    WriteBothRoads(dir, kStreets);
    std::string rni = dir.Read("net.rni");
    // The lengths are those of the whole entries: 24 characters for "ProjectionDesc=roads.prj" and
    // 17 for "DistanceVersion=1". The first replacement leaves an empty line behind.
    rni.replace(rni.find("ProjectionDesc=roads.prj"), 24, "");
    rni.replace(rni.find("DistanceVersion=1"), 17, "DistanceVersion=2");
    dir.Write("net.rni", rni);
    std::string fields = dir.Read("network_fields.ini");
    const std::size_t second = fields.find("[Level2]");
    // Puts the part from [Level2] on in front of all that came before it. The added line break
    // keeps the last entry of the one part from running into the header of the other.
    dir.Write("network_fields.ini", fields.substr(second) + "\n" + fields.substr(0, second));
    CSourceTableFactory factory(ValueSourceMaker());
    CMyUnkPtr<ISourceTable> first;
    ASSERT_TRUE(OpenNetworkSource(dir.Win("net.rs"), factory, first, nullptr));
    CNetworkCache cache;
    SNetworkObjects out;
    CIMErrorInfo error;
    ASSERT_TRUE(cache.OpenSettings(dir.Win("net.rni"), first, 1, &ValueSourceMaker(), out, &error)) << error.Code();
    EXPECT_EQ(out.unit.kind, 0);
    EXPECT_NEAR(out.unit.factor, 0.0174532925199433, 1e-15);
    CMyUnkPtr<CCoordinateSystem> wgs84(new CGeographicCS);
    CMyUnkPtr<CDistanceCalcI> native, projected;
    // Version 2 is what the settings now ask for; version 1 is made only for contrast.
    ASSERT_EQ(CreateDistanceCalculator(2, wgs84, native), 1);
    ASSERT_EQ(CreateDistanceCalculator(1, wgs84, projected), 1);
    const CDoublePoint a{13.5, 52.4}, b{13.6, 52.5};
    double got = 0, want = 0, other = 0;
    ASSERT_TRUE(out.calculator->Distance(a, b, got));
    ASSERT_TRUE(native->Distance(a, b, want));
    ASSERT_TRUE(projected->Distance(a, b, other));
    // Exact equality is right here, since the same calculator gets the same points. The next check
    // shows that versions 1 and 2 differ measurably for this pair, without which the match would
    // say nothing about the version used.
    EXPECT_EQ(got, want);
    EXPECT_GT(std::fabs(got - other), 1e-6 * want);
    CMyUnkPtr<ISourceTable> level0, level1;
    ASSERT_TRUE(out.levels->GetAt(0, level0));
    ASSERT_TRUE(out.levels->GetAt(1, level1));
    CMyUnkPtr<CSourceField> f;
    // Geometry at index 1 belongs to the first level and Metres at index 2 to the second. Had the
    // sections been taken in file order, the two would be swapped.
    ASSERT_TRUE(level0->GetField(1, f));
    EXPECT_EQ(f->Name(), u"Geometry");
    ASSERT_TRUE(level1->GetField(2, f));
    EXPECT_EQ(f->Name(), u"Metres");
}

TEST(NetworkCache, NetworkSourceRefusals) {
    testsupport::TempDir dir("netsource");
    WriteBothRoads(dir, kStreets);
    CSourceTableFactory factory(ValueSourceMaker());
    CMyUnkPtr<ISourceTable> out;
    CIMErrorInfo error;
    EXPECT_FALSE(OpenNetworkSource(dir.Win("nosuch.rs"), factory, out, &error));
    EXPECT_NE(error.Code(), 0);
    std::string rs = dir.Read("net.rs");
    // The descriptor now asks for other.kvo, which does not exist yet. The steps below add one
    // missing file at a time, so each refusal has a single cause, and their order matters.
    rs.replace(rs.find("roads.kvo"), 9, "other.kvo");
    dir.Write("other.rs", rs);
    EXPECT_FALSE(OpenNetworkSource(dir.Win("other.rs"), factory, out, &error));
    EXPECT_EQ(error.Code(), -14);  // no table
    dir.Write("other.kvo", dir.Read("roads.kvo"));
    EXPECT_FALSE(OpenNetworkSource(dir.Win("other.rs"), factory, out, &error));
    EXPECT_EQ(error.Code(), -14);  // no projection file
    // After three refusals the caller's pointer is still empty.
    EXPECT_FALSE(out);
    dir.Write("other.kvo.prj", dir.Read("roads.prj"));
    ASSERT_TRUE(OpenNetworkSource(dir.Win("other.rs"), factory, out, &error)) << error.Code();
    // 1422 records in blocks of 100, rounded up.
    EXPECT_EQ(out->GetBlockCount(), 15u);
}

}  // namespace
