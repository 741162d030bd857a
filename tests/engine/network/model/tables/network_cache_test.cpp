// The network cache over a descriptor: level tables over the first source
// and the ".kvr" tables beside the level files, the unit of the first
// source's projection file, and one build per network path.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "engine/network/model/tables/NetworkCache.h"
#include "engine/network/weights/ValueSources.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

void CopyInto(testsupport::TempDir& dir, const std::string& from, const std::string& name) {
    std::ifstream in(from, std::ios::binary);
    ASSERT_TRUE(in) << from;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    dir.Write(name, bytes.str());
}

const std::string kData = std::string(QUILLON_TEST_DATA_DIR);
const std::string kStreets = kData + "/streets/berlin_adlershof/streets";

// A two-level network over the berlin_adlershof streets: the .dbf as the
// first source, the streets as a compressed table for the second level.
void WriteNetwork(testsupport::TempDir& dir, bool prj = true) {
    CopyInto(dir, kStreets + ".dbf", "streets.dbf");
    if (prj) CopyInto(dir, kStreets + ".prj", "streets.prj");
    shptable::Write(shptable::Load(kStreets, 0x200), dir.File("written"), 0x200, 100);
    dir.Write("roads2.kvr", dir.Read("written.kvo"));
    dir.Write("roads.tpc", "");
    dir.Write("roads2.tpc", "");
    std::string levels;
    for (const char* l : {"1\" href=\"roads.tpc", "2\" href=\"roads2.tpc"})
        levels += std::string("<net:Level order=\"") + l + "\"><net:Params/><net:Attributes><kvo:Fields>"
                  "<kvo:FieldDef name=\"length\" type=\"Float\" value=\"len\"/></kvo:Fields></net:Attributes>"
                  "</net:Level>";
    dir.Write("net.rs", "<?xml version=\"1.0\"?><net:Routing xmlns:net=\"n\"><net:Network version=\"2\">"
                        "<net:Sources><kvo:TableDef id=\"streets\" href=\"streets.dbf\"/></net:Sources><net:Tables/>"
                        "<net:Hierarchy>" + levels + "</net:Hierarchy></net:Network></net:Routing>");
}

double Number(const CFieldValuePtr& v) {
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
    upper.replace(upper.size() - 6, 6, u"NET.RS");
    ASSERT_TRUE(cache.Open(upper, d, &ValueSourceMaker(), b, &error));
    EXPECT_EQ(cache.GetCount(), 1u);
    EXPECT_EQ(a.levels.Object(), b.levels.Object());
    EXPECT_EQ(a.calculator.Object(), b.calculator.Object());
    EXPECT_EQ(a.timeZones.Object(), b.timeZones.Object());
    EXPECT_EQ(a.unit.kind, 0);  // degrees
    EXPECT_NEAR(a.unit.factor, 0.0174532925199433, 1e-15);
    EXPECT_TRUE(a.calculator);
    EXPECT_FALSE(a.groups);

    ASSERT_EQ(a.levels->GetCount(), 2);
    CMyUnkPtr<CNetworkLevelTable> first, second, none;
    ASSERT_TRUE(a.levels->GetAt(0, first));
    ASSERT_TRUE(a.levels->GetAt(1, second));
    EXPECT_FALSE(a.levels->GetAt(2, none));
    EXPECT_EQ(first->Name(), dir.Win("streets.dbf"));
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
    ASSERT_EQ(r1->GetRecordCount(), 100u);
    for (std::uint32_t o = 0; o < 100; ++o) {
        CFieldValuePtr v0, v1;
        ASSERT_TRUE(r0->GetValue(o, 0, v0));
        ASSERT_TRUE(r1->GetValue(o, 0, v1));
        EXPECT_EQ(Number(v0), Number(v1)) << o;
    }
}

TEST(NetworkCache, TheKvoProjectionFileComesFirst) {
    testsupport::TempDir dir("netcacheprj");
    WriteNetwork(dir);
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
    WriteNetwork(dir, false);
    netcfg::CNetworkDescriptor d;
    d.Load(dir.Win("net.rs").c_str());
    CNetworkCache cache;
    SNetworkObjects out;
    CIMErrorInfo error;
    EXPECT_FALSE(cache.Open(dir.Win("net.rs"), d, &ValueSourceMaker(), out, &error));
    EXPECT_EQ(error.Code(), -14);
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_FALSE(out.levels);
}

}  // namespace
