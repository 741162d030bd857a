/*
 * Feeds hand-written XML to the network descriptor reader and checks what it returns and how it
 * refuses bad input. A service folder supplies the empty files that the descriptors refer to, and
 * small builders put levels into a complete routing file, so a test can vary one part and keep the
 * rest valid. The reader is expected to want the sources first, then optional tables, then the
 * hierarchy, with time domains found after these. Refusals arrive as thrown pointers carrying a
 * code and a text, which a helper turns into a plain value and frees.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/config/descriptor/DrivingDirectionsDescriptor.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

using namespace netcfg;
using testsupport::Narrow;
using testsupport::TempDir;

namespace {

// A service folder with the files a small descriptor names.
struct Service {
    TempDir dir{"netdesc"};
    Service() {
        for (const char* f : {"streets.kvo", "speedskvo.kvo", "roads.tpc", "roads2.tpc", "td.kvo", "exits.kvr"})
            dir.Write(f, "");
    }
    std::u16string Rs() const { return dir.Win("net.rs"); }
    std::string RsText() const { return Narrow(Rs()); }
};

// Two fields: the first has units and no usage, the second a usage and no units, so both defaults
// can be checked. The type words differ in case on purpose.
const char* kLevel1 =
    "<net:Level order=\"1\" href=\"roads.tpc\"><net:Params><kvo:Param name=\"AreaMin\" value=\"500\"/></net:Params>"
    "<net:Attributes><kvo:Fields><kvo:FieldDef name=\"length\" type=\"float\" units=\"meters\" value=\"len\"/>"
    "<kvo:FieldDef name=\"oneway\" type=\"Boolean\" usagetype=\"restriction\" value=\"streets.ow\"/>"
    "</kvo:Fields></net:Attributes></net:Level>";
// The order digit is at index 18 of this text: ten characters of tag name, a space, order= and a
// quote come before it. A case further down replaces that character to get order 3, so a change to
// the start of this string must keep the position.
const char* kLevel2 =
    "<net:Level order=\"2\" href=\"roads2.tpc\"><net:Params/><net:Attributes><kvo:Fields>"
    "<kvo:FieldDef name=\"length\" type=\"Float\" value=\"len\"/></kvo:Fields></net:Attributes></net:Level>";

// Wraps the content in a network element with the given version. Passing an empty version leaves
// the attribute there but blank, which the reader refuses.
std::string Network(const std::string& inside, const std::string& version = "1.0") {
    return "<?xml version=\"1.0\"?><net:Routing xmlns:net=\"n\"><net:Network version=\"" + version + "\">" + inside +
           "</net:Network></net:Routing>";
}

// A valid descriptor around the given levels: sources, tables and hierarchy in the order the
// reader expects.
std::string Standard(const std::string& levels) {
    return Network("<net:Sources><kvo:TableDef id=\"streets\" href=\"streets.kvo\"/></net:Sources>"
                   "<net:Tables><kvo:TableDef id=\"speedskvo\" href=\"speedskvo.kvo\"/></net:Tables>"
                   "<net:Hierarchy>" + levels + "</net:Hierarchy>");
}

// A code of 0 means that the descriptor loaded, since each refusal tested here has a negative
// code.
struct Failure {
    LONG code = 0;
    std::string text1;
    std::string text2;
};

// Writes the XML over net.rs, loads it and returns the error. The texts are copied before Delete
// because they belong to the exception. When the load succeeds the result is empty, and the
// caller's check of the code then fails.
template <class Descriptor>
Failure LoadFails(const Service& s, const std::string& xml) {
    s.dir.Write("net.rs", xml);
    Descriptor d;
    try {
        d.Load(s.Rs().c_str());
    } catch (CIMExceptionEx* e) {
        Failure f{e->Code(), Narrow(e->Text1()), Narrow(e->Text2())};
        e->Delete();
        return f;
    }
    return {};
}

}  // namespace

TEST(NetworkDescriptor, ReadsSourcesTablesLevelsAndFields) {
    Service s;
    // The levels are written in reverse to show that the reader sorts them by their order
    // attribute and does not keep the order of the file.
    s.dir.Write("net.rs", Standard(std::string(kLevel2) + kLevel1));
    CNetworkDescriptor d;
    d.Load(s.Rs().c_str());
    ASSERT_EQ(d.GetSourceCount(), 1);
    LPCWSTR id = nullptr, path = nullptr;
    ASSERT_TRUE(d.GetSource(0, &id, &path));
    EXPECT_EQ(std::u16string(id), u"streets");
    // An href is returned as a full path, resolved against the folder of the descriptor.
    EXPECT_EQ(std::u16string(path), s.dir.Win("streets.kvo"));
    ASSERT_TRUE(d.GetTable(0, &id, &path));
    EXPECT_EQ(std::u16string(id), u"speedskvo");
    // Written 2, 1: read as [1, 2].
    ASSERT_EQ(d.GetLevelCount(), 2);
    ASSERT_TRUE(d.GetLevelName(0, &path));
    EXPECT_EQ(std::u16string(path), s.dir.Win("roads.tpc"));
    EXPECT_EQ(d.GetLevelOrder(1), 2u);
    EXPECT_EQ(d.GetLevelParamCount(0), 1);
    // An empty net:Params element is valid and gives a count of 0; leaving the element out is an
    // error.
    EXPECT_EQ(d.GetLevelParamCount(1), 0);
    ASSERT_EQ(d.GetLevelItemCount(0), 2);
    LPCWSTR name = nullptr, value = nullptr;
    LONG type = -1, units = -1, usage = -1;
    ASSERT_TRUE(d.GetLevelItem(0, 0, &name, &type, &value));
    EXPECT_EQ(type, kFieldFloat);  // "float" in lower case
    ASSERT_TRUE(d.GetLevelItemUnits(0, 0, &units));
    // The word "meters" is returned as code 9.
    EXPECT_EQ(units, 9);
    ASSERT_TRUE(d.GetLevelItemFlags(0, 0, &usage));
    // A field without a usagetype attribute reads as no usage.
    EXPECT_EQ(usage, kUsageNone);
    ASSERT_TRUE(d.GetLevelItemFlags(0, 1, &usage));
    EXPECT_EQ(usage, kUsageRestriction);
    // Past the end: false, outputs unchanged.
    name = u"kept";
    type = 77;
    EXPECT_FALSE(d.GetLevelItem(0, 2, &name, &type, &value));
    EXPECT_EQ(std::u16string(name), u"kept");
    EXPECT_EQ(type, 77);
    // Time domains are optional: with the element absent the count is 0, whereas an empty element
    // is refused.
    EXPECT_EQ(d.GetTimeDomainCount(), 0);
}

TEST(NetworkDescriptor, UsageUnitsAndTypeWords) {
    Service s;
    // Known words match whatever their case. An unknown usage word is read as no usage, but an
    // unknown type or unit stops the load: "restriction_minallowed" loads, "furlongs" does not.
    // Usage and units are compared only for the cases that load.
    struct Case {
        const char* attributes;
        bool loads;
        LONG usage, units;
    } cases[] = {
        {"type=\"float\" usagetype=\"RestrictionMinAllowed\"", true, kUsageRestrictionMinAllowed, 0},
        {"type=\"float\" usagetype=\"restrictionmaxallowed\"", true, kUsageRestrictionMaxAllowed, 0},
        // settled: C12: the build-attribute spelling is not a field-definition word.
        {"type=\"float\" usagetype=\"restriction_minallowed\"", true, kUsageNone, 0},
        {"type=\"float\" usagetype=\"\" units=\"\"", true, kUsageNone, 0},
        {"type=\"STRING\" units=\"Minutes\" usagetype=\"cost\"", true, kUsageCost, 21},
        {"type=\"Double\"", false, 0, 0},
        {"type=\"float\" units=\"furlongs\"", false, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string level = std::string("<net:Level order=\"1\" href=\"roads.tpc\"><net:Params/><net:Attributes>"
                                              "<kvo:Fields><kvo:FieldDef name=\"f\" value=\"v\" ") +
                                  c.attributes + "/></kvo:Fields></net:Attributes></net:Level>";
        if (!c.loads) {
            const Failure f = LoadFails<CNetworkDescriptor>(s, Standard(level));
            EXPECT_EQ(f.code, -19) << c.attributes;
            EXPECT_EQ(f.text1, s.RsText() + " <kvo:FieldDef>") << c.attributes;
            continue;
        }
        s.dir.Write("net.rs", Standard(level));
        CNetworkDescriptor d;
        d.Load(s.Rs().c_str());
        // Starting at -1 tells an expected 0 from an output that was not written.
        LONG usage = -1, units = -1;
        ASSERT_TRUE(d.GetLevelItemFlags(0, 0, &usage));
        ASSERT_TRUE(d.GetLevelItemUnits(0, 0, &units));
        EXPECT_EQ(usage, c.usage) << c.attributes;
        EXPECT_EQ(units, c.units) << c.attributes;
    }
}

// Each case breaks one rule, and the expected element shows which check comes first. A level with
// a bad child in its parameters also lacks its attributes, yet net:Params is reported, so
// parameters are checked before attributes are looked for. In the same way the level with the
// climbing href is refused at net:Level although it has no attributes either.
TEST(NetworkDescriptor, EveryFailureNamesFileAndElement) {
    Service s;
    const std::string src = "<net:Sources><kvo:TableDef id=\"streets\" href=\"streets.kvo\"/></net:Sources>";
    const std::string hier = std::string("<net:Hierarchy>") + kLevel1 + "</net:Hierarchy>";
    // Orders must run from 1 without gaps or repeats, which is why 1 and 3, and 1 twice, are both
    // charged to net:Hierarchy. A time domain without href is reported in the singular,
    // net:TimeDomain, but an unknown element type in the plural. The path sub/../../roads.tpc
    // starts inside the folder: the first step up cancels sub and the second leaves the service
    // folder, so a check of the first characters alone would not catch it.
    struct Case {
        std::string xml;
        std::string element;  // "" : the file alone
    } cases[] = {
        {"<?xml version=\"1.0\"?><other/>", "net:Routing"},
        {"<net:Routing/>", "net:Network"},
        {"<net:Routing><net:Other/></net:Routing>", "net:Network"},
        {Network(src + hier, ""), "version"},
        {Network(src + hier, "0.9"), "version"},
        {Network(hier), "net:Sources"},
        {Network(src), "net:Hierarchy"},
        {Network(src + "<net:Tables/>"), "net:Hierarchy"},
        {Network(src + "<net:Other/>" + hier), "net:Hierarchy"},
        {Network("<net:Sources><bad/></net:Sources>" + hier), "net:Sources"},
        {Network("<net:Sources><kvo:TableDef id=\"streets\"/></net:Sources>" + hier), "kvo:TableDef"},
        {Network(src + "<net:Hierarchy/>"), "net:Hierarchy"},
        {Network(src + "<net:Hierarchy><net:Other/></net:Hierarchy>"), "net:Level"},
        {Network(src + "<net:Hierarchy><net:Level href=\"roads.tpc\"/></net:Hierarchy>"), "net:Level"},
        {Network(src + "<net:Hierarchy><net:Level order=\"1\" href=\"roads.tpc\"/></net:Hierarchy>"), "net:Params"},
        {Network(src + "<net:Hierarchy><net:Level order=\"1\" href=\"roads.tpc\"><net:Params/></net:Level></net:Hierarchy>"),
         "net:Attributes"},
        {Network(src + "<net:Hierarchy><net:Level order=\"1\" href=\"roads.tpc\"><net:Params/><net:Attributes>"
                       "<kvo:Fields/></net:Attributes></net:Level></net:Hierarchy>"),
         "kvo:Fields"},
        {Network(src + "<net:Hierarchy><net:Level order=\"1\" href=\"roads.tpc\"><net:Params><x/></net:Params>"
                       "</net:Level></net:Hierarchy>"),
         "net:Params"},
        {Network(src + "<net:Hierarchy><net:Level order=\"1\" href=\"roads.tpc\"><net:Params><kvo:Param name=\"a\"/>"
                       "</net:Params></net:Level></net:Hierarchy>"),
         "kvo:Param"},
        // Orders 1 and 3; two levels of order 1.
        {Network(src + "<net:Hierarchy>" + kLevel1 + std::string(kLevel2).replace(18, 1, "3") + "</net:Hierarchy>"),
         "net:Hierarchy"},
        {Network(src + "<net:Hierarchy>" + kLevel1 + kLevel1 + "</net:Hierarchy>"), "net:Hierarchy"},
        {Network(src + hier + "<net:TimeDomains/>"), ""},
        {Network(src + hier + "<net:TimeDomains><net:TimeDomain attribute=\"oneway\" elementtype=\"edge\"/>"
                              "</net:TimeDomains>"),
         "net:TimeDomain"},
        {Network(src + hier + "<net:TimeDomains><net:TimeDomain attribute=\"oneway\" elementtype=\"area\" href=\"td.kvo\"/>"
                              "</net:TimeDomains>"),
         "net:TimeDomains"},
        // Paths leaving the service folder.
        {Network("<net:Sources><kvo:TableDef id=\"streets\" href=\"../x.kvo\"/></net:Sources>" + hier), "kvo:TableDef"},
        {Network("<net:Sources><kvo:TableDef id=\"streets\" href=\"/etc/passwd\"/></net:Sources>" + hier), "kvo:TableDef"},
        {Network("<net:Sources><kvo:TableDef id=\"streets\" href=\"c:\\x.kvo\"/></net:Sources>" + hier), "kvo:TableDef"},
        {Network(src + "<net:Hierarchy><net:Level order=\"1\" href=\"sub/../../roads.tpc\"><net:Params/></net:Level>"
                       "</net:Hierarchy>"),
         "net:Level"},
        {Network(src + hier + "<net:TimeDomains><net:TimeDomain attribute=\"oneway\" elementtype=\"edge\" "
                              "href=\"..\\td.kvo\"/></net:TimeDomains>"),
         "net:TimeDomain"},
    };
    for (const Case& c : cases) {
        const Failure f = LoadFails<CNetworkDescriptor>(s, c.xml);
        EXPECT_EQ(f.code, -19) << c.xml;
        EXPECT_EQ(f.text1, c.element.empty() ? s.RsText() : s.RsText() + " <" + c.element + ">") << c.xml;
    }
    // Not XML, or a document type: -19 with the path.
    for (const char* bad : {"<net:Routing>", "", "<!DOCTYPE r [<!ENTITY e \"x\">]><net:Routing/>"}) {
        const Failure f = LoadFails<CNetworkDescriptor>(s, bad);
        EXPECT_EQ(f.code, -19) << bad;
        EXPECT_EQ(f.text1, s.RsText()) << bad;
    }
    // A missing file: -14 with the resolved path.
    const Failure f = LoadFails<CNetworkDescriptor>(
        s, Network("<net:Sources><kvo:TableDef id=\"streets\" href=\"sub/missing.kvo\"/></net:Sources>" + hier));
    // The path stays inside the service folder, so it passes the check on leaving paths and only
    // then fails for want of the file.
    EXPECT_EQ(f.code, -14);
    EXPECT_EQ(f.text1, Narrow(s.dir.Win("sub/missing.kvo")));
}

// Versions 1.0 and 2 both load, while the failure cases refuse 0.9 and a blank one.
TEST(NetworkDescriptor, VersionsTablesAfterHierarchyAndTimeDomainsAnywhere) {
    Service s;
    const std::string src = "<net:Sources><kvo:TableDef id=\"streets\" href=\"streets.kvo\"/></net:Sources>";
    const std::string hier = std::string("<net:Hierarchy>") + kLevel1 + "</net:Hierarchy>";
    // The unknown <skip/> child is passed over here, unlike in the sources, where a foreign child
    // is an error. EDGE in capitals is accepted as well.
    const std::string td = "<net:TimeDomains><skip/><net:TimeDomain attribute=\"oneway\" elementtype=\"EDGE\" "
                           "href=\"td.kvo\"/></net:TimeDomains>";
    for (const char* version : {"1.0", "2"}) {
        s.dir.Write("net.rs", Network(td + src + hier, version));
        // TimeDomains first makes Sources not first: refused; placed last it is found.
        CNetworkDescriptor first;
        // The reader throws a pointer that has to be freed with Delete. The inner catch frees it
        // and throws an int in its place, giving EXPECT_THROW a type to match without leaking the
        // exception.
        EXPECT_THROW(
            try { first.Load(s.Rs().c_str()); } catch (CIMExceptionEx* e) {
                e->Delete();
                throw 1;
            },
            int);
        s.dir.Write("net.rs", Network(src + hier + "<net:Tables><kvo:TableDef id=\"a\" href=\"td.kvo\"/></net:Tables>" + td,
                                      version));
        CNetworkDescriptor d;
        d.Load(s.Rs().c_str());
        // A tables element is read only between the sources and the hierarchy. Here it follows the
        // hierarchy, so it is ignored without an error even though its file exists.
        EXPECT_EQ(d.GetTableCount(), 0);
        ASSERT_EQ(d.GetTimeDomainCount(), 1);
        LPCWSTR attribute = nullptr, path = nullptr;
        LONG type = -1;
        ASSERT_TRUE(d.GetTimeDomain(0, &attribute, &type, &path));
        EXPECT_EQ(std::u16string(attribute), u"oneway");
        // The element type "edge" is returned as code 0.
        EXPECT_EQ(type, 0);
        EXPECT_EQ(std::u16string(path), s.dir.Win("td.kvo"));
    }
}

// Each thread reads with a parser of its own.
TEST(NetworkDescriptor, ThreadsReadAtOnce) {
    Service s;
    // The file is written once before any thread starts, so the threads share it for reading only.
    s.dir.Write("net.rs", Standard(std::string(kLevel1) + kLevel2));
    std::vector<std::thread> threads;
    std::atomic<int> loaded{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // An exception must not leave this function, because one that escapes a std::thread
            // ends the whole process. The counter is atomic as all the threads add to it.
            for (int i = 0; i < 50; ++i) {
                CNetworkDescriptor d;
                d.Load(s.Rs().c_str());
                if (d.GetLevelCount() == 2 && d.GetLevelItemCount(0) == 2) ++loaded;
            }
        });
    for (std::thread& t : threads) t.join();
    // Four threads with 50 loads each make 200, and one wrong or incomplete load lowers the count.
    // It is read after every join, so no thread is still adding to it.
    EXPECT_EQ(loaded.load(), 200);
}
