/*
 * Runs the network descriptor writer in a temporary folder and reads the resulting roads.rs back,
 * both as raw text and through the network and driving-directions readers. The fixture holds the
 * folder and the two settings objects; a test creates the input files it wants found, adjusts the
 * settings and then calls Write, so the files on disk help decide the output. The raw text shows
 * quoting and omitted elements that the readers would hide, while the readers show that the
 * written file can be loaded again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/config/descriptor/DescriptorWriter.h"
#include "engine/network/config/descriptor/DrivingDirectionsDescriptor.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

using namespace netcfg;
using testsupport::Narrow;
using testsupport::TempDir;

namespace {

struct Fixture {
    TempDir dir{"netwrite"};
    CMyUnkPtr<CRoutingBuildSettings> s;
    CMyUnkPtr<CDrivingDirectionsSettings> dd;

    // Sets up one base level plus one level per filter, so the length list has one entry more than
    // the filter list. Two filters give RCLASS <= 2 and RCLASS <= 1. No file is created here: a
    // test must touch roads.kvo and the level files before it calls Write.
    explicit Fixture(int filters, const std::u16string& prefix = u"") {
        CreateRoutingBuildSettings(s);
        CreateDrivingDirectionsSettings(dd);
        s->SetStringPair(dir.Win("roads.kvo"), u"SHAPE");
        s->SetNetworkFolderName(prefix);
        s->SetDistanceUnit(u"meters");
        TextList lengths;
        for (int i = 0; i <= filters; ++i) lengths.push_back(i == 0 ? u"streets.LEN" : u"net.LEN");
        for (int i = 0; i < filters; ++i) s->AddLevelFilter(u"RCLASS <= " + std::u16string(1, static_cast<char16_t>(u'2' - i)));
        s->SetTextList(lengths);
    }
    void Touch(const std::string& name) const { dir.Write(name, ""); }
    std::u16string Rs() const { return dir.Win("roads.rs"); }
    // Uses a default build result and returns the bytes on disk. An exception from the writer
    // passes straight through to the test.
    std::string Write() const {
        CNetworkDescriptorWriter::Write(*s, *dd, SNetworkBuildResult{}, Rs().c_str());
        return dir.Read("roads.rs");
    }
};

struct Level {
    std::string href, areaMin, areaMax, turnTime;
};

// Flattens the loaded levels for comparison. Level paths come back absolute, so the folder and one
// separator are cut off the front. A parameter that is neither AreaMin nor AreaMax lands in
// turnTime.
std::vector<Level> Levels(const CNetworkDescriptor& d, const std::string& folder) {
    std::vector<Level> out;
    for (int i = 0; i < d.GetLevelCount(); ++i) {
        LPCWSTR path = nullptr;
        d.GetLevelName(i, &path);
        Level l;
        l.href = Narrow(path).substr(folder.size() + 1);
        LPCWSTR name = nullptr, value = nullptr;
        for (int j = 0; d.GetLevelParam(i, j, &name, &value); ++j) {
            const std::string n = Narrow(name);
            (n == "AreaMin" ? l.areaMin : n == "AreaMax" ? l.areaMax : l.turnTime) = Narrow(value);
        }
        out.push_back(l);
    }
    return out;
}

bool operator==(const Level& a, const Level& b) {
    return a.href == b.href && a.areaMin == b.areaMin && a.areaMax == b.areaMax && a.turnTime == b.turnTime;
}

}  // namespace

// Area limits belong to the file's number, not to its place in the list: with roads2.tpc missing,
// roads3.tpc moves up to second place but keeps 1500 and 10000. Levels four and five repeat the
// values of level three.
TEST(DescriptorWriter, LevelsAreasAndOrders) {
    struct Case {
        int filters;
        std::vector<std::string> files;
        std::vector<Level> expected;
    } cases[] = {
        {2, {"roads.tpc", "roads2.tpc", "roads3.tpc"},
         {{"roads.tpc", "500", "1000", "yes"}, {"roads2.tpc", "1250", "5000", "yes"}, {"roads3.tpc", "1500", "10000", "no"}}},
        {4, {"roads.tpc", "roads2.tpc", "roads3.tpc", "roads4.tpc", "roads5.tpc"},
         {{"roads.tpc", "500", "1000", "yes"}, {"roads2.tpc", "1250", "5000", "yes"}, {"roads3.tpc", "1500", "10000", "no"},
          {"roads4.tpc", "1500", "10000", "no"}, {"roads5.tpc", "1500", "10000", "no"}}},
        // settled: S9: a missing level leaves no gap in the orders.
        {2, {"roads.tpc", "roads3.tpc"}, {{"roads.tpc", "500", "1000", "yes"}, {"roads3.tpc", "1500", "10000", "no"}}},
    };
    for (const Case& c : cases) {
        Fixture f(c.filters);
        f.Touch("roads.kvo");
        for (const std::string& file : c.files) f.Touch(file);
        const std::string xml = f.Write();
        CNetworkDescriptor d;
        d.Load(f.Rs().c_str());
        EXPECT_EQ(Levels(d, Narrow(f.dir.Win())), c.expected) << xml;
        // The build levels follow the filters, not the files found. In the third case orders 2 and
        // 3 are both expected although only two level files exist.
        for (int j = 0; j < c.filters; ++j)
            EXPECT_NE(xml.find("<build:Level order = \"" + std::to_string(j + 2) + "\""), std::string::npos);
        // Nothing empty is written.
        EXPECT_EQ(xml.find("<net:Tables/>"), std::string::npos);
        EXPECT_EQ(xml.find("<net:TimeDomains"), std::string::npos);
        // The second write gives the same bytes.
        EXPECT_EQ(f.Write(), xml);
    }
    // With no level file at all the writer must throw -16 and leave no roads.rs behind. The code
    // starts at 0, so a write that does not throw fails the check too.
    Fixture f(1);
    f.Touch("roads.kvo");
    LONG code = 0;
    try {
        f.Write();
    } catch (CIMExceptionEx* e) {
        code = e->Code();
        e->Delete();
    }
    EXPECT_EQ(code, -16);
    EXPECT_FALSE(f.dir.Exists("roads.rs"));
}

// The folder name is given without a trailing separator, so the writer has to add it. The exits
// table comes from another folder: it is written into the network folder as exits.kvr, and its
// .prj goes along.
TEST(DescriptorWriter, SubfolderPathsAreJoinedWithTheSeparator) {
    Fixture f(0, u"net");
    std::filesystem::create_directory(f.dir.File("net"));
    std::filesystem::create_directory(f.dir.File("src"));
    for (const char* n : {"roads.kvo", "net/roads.tpc", "net/speedskvo.kvo", "src/exits.kvo", "src/exits.prj"}) f.Touch(n);
    f.dd->SetExits(f.dir.Win("src/exits.kvo"), u"EXITNUM");
    const std::string xml = f.Write();
    EXPECT_NE(xml.find("href = \"net\\speedskvo.kvo\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("href = \"net\\roads.tpc\""), std::string::npos);
    EXPECT_NE(xml.find("href = \"net\\exits.kvr\""), std::string::npos);
    EXPECT_TRUE(f.dir.Exists("net/exits.kvr"));
    EXPECT_TRUE(f.dir.Exists("net/exits.prj"));
    CDrivingDirectionsDescriptor dd;
    dd.Load(f.Rs().c_str());
    LPCWSTR value = nullptr;
    ASSERT_TRUE(dd.GetTablePath(u"exits", &value));
    EXPECT_EQ(std::u16string(value), f.dir.Win("net/exits.kvr"));
    ASSERT_TRUE(dd.GetLandmarkParamValue(u"exits", u"format", &value));
    EXPECT_EQ(std::u16string(value), u"%a<'EXITNUM'>");
}

// Only whole field names outside quotes get the streets prefix: TYPE is qualified, the constant
// 'TYPE' is not, and TYPE2 is taken as one name. The first road class value comes back as the
// highway filter and the second as the ramp filter, with rg_fld1 standing for TYPE and rg_fld2 for
// NAME.
TEST(DescriptorWriter, NetworkAttributesQualifyFieldTokensOnly) {
    Fixture f(0);
    f.Touch("roads.kvo");
    f.Touch("roads.tpc");
    f.s->SetOneWays(u"ONEWAY", u"O'1", u"2", u"3", u"0", u"TYPE = 'TYPE' OR CAR = 'no' OR TYPE2 = 1");
    f.dd->SetRoadClassValues({u"TYPE = 'motorway'", u"NAME = 'O\\'Hare Ramp'", u"", u""});
    const std::string xml = f.Write();
    EXPECT_NE(xml.find("name = \"NotRoutable\" usagetype = \"restriction\" datatype = \"boolean\" value = "
                       "\"streets.TYPE = &apos;TYPE&apos; OR streets.CAR = &apos;no&apos; OR streets.TYPE2 = 1\""),
              std::string::npos)
        << xml;
    // The value is quoted with an escape, not spliced.
    EXPECT_NE(xml.find("value = \"&quot;streets.ONEWAY&quot; = &apos;O\\&apos;1&apos;\""), std::string::npos) << xml;
    CDrivingDirectionsDescriptor dd;
    dd.Load(f.Rs().c_str());
    LPCWSTR filter = nullptr;
    ASSERT_TRUE(dd.GetRoadGroupFilter(kRoadRamp, &filter));
    EXPECT_EQ(std::u16string(filter), u" rg_fld2 = \"O'Hare Ramp\" ");
    ASSERT_TRUE(dd.GetRoadGroupFilter(kRoadHighway, &filter));
    EXPECT_EQ(std::u16string(filter), u" rg_fld1 = \"motorway\" ");
}

TEST(DescriptorWriter, TimeDomainsOnlyForTheReaderAcceptsWords) {
    Fixture f(0);
    for (const char* n : {"roads.kvo", "roads.tpc", "other.kvo", "oneway.kvo"}) f.Touch(n);
    // settled: S9: time domains whose files exist but carry other
    // attributes give no (empty) element.
    f.s->SetTimeDomains({{u"Other", u"edge", u"other.kvo", u""}, {u"oneway", u"edge", u"missing.kvo", u""}});
    EXPECT_EQ(f.Write().find("TimeDomains"), std::string::npos);
    f.s->SetTimeDomains({{u"Other", u"edge", u"other.kvo", u""}, {u"oneway", u"edge", u"oneway.kvo", u""}});
    f.Write();
    CNetworkDescriptor d;
    d.Load(f.Rs().c_str());
    ASSERT_EQ(d.GetTimeDomainCount(), 1);
    LPCWSTR attribute = nullptr;
    // Outputs the caller does not need may be passed as null.
    ASSERT_TRUE(d.GetTimeDomain(0, &attribute, nullptr, nullptr));
    EXPECT_EQ(std::u16string(attribute), u"oneway");
}

// LEFT stays bare because it is a function name, while its argument is qualified. An expression
// without a field, or one that does not parse, returns false.
TEST(DescriptorWriter, QualifyExpressionFields) {
    std::u16string out;
    ASSERT_TRUE(QualifyExpressionFields(u"A = 1 AND AB = 'A' AND LEFT(A, 1) = 'x'", u"streets.", out));
    EXPECT_EQ(out, u"streets.A = 1 AND streets.AB = 'A' AND LEFT(streets.A, 1) = 'x'");
    EXPECT_FALSE(QualifyExpressionFields(u"1 = 1", u"streets.", out));
    EXPECT_FALSE(QualifyExpressionFields(u"A = (", u"streets.", out));
}
