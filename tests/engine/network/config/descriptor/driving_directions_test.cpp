/*
 * Writes small routing files into a temporary folder and loads them with the driving-directions
 * reader. One test loads a file with every section filled and queries it; the other feeds in
 * broken files one by one and compares the error code and text. Both build their XML through one
 * wrapper, so a case spells out only what goes inside the driving-directions element.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/config/descriptor/DrivingDirectionsDescriptor.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

using namespace netcfg;
using testsupport::Narrow;
using testsupport::TempDir;

namespace {

// The network element carries just a version and no sources or levels, which this reader accepts.
// Both versions sit in the same text, but the parameter sets only that of the driving directions.
std::string Routing(const std::string& dd, const std::string& version = "1.0") {
    return "<?xml version=\"1.0\"?><!-- c --><net:Routing><net:Network version=\"1.0\"/>"
           "<dd:DrivingDirections version=\"" + version + "\">" + dd + "</dd:DrivingDirections></net:Routing>";
}

// -19 / -14 text, or "" when it loads.
std::string LoadError(const TempDir& dir, const std::string& xml, LONG* code = nullptr) {
    dir.Write("s.rs", xml);
    CDrivingDirectionsDescriptor d;
    try {
        d.Load(dir.Win("s.rs").c_str());
    } catch (CIMExceptionEx* e) {
        const std::string text = Narrow(e->Text1());
        if (code) *code = e->Code();
        e->Delete();
        return text;
    }
    return "";
}

}  // namespace

// Lookups by table id, attribute and parameter name ignore case: "EXITS" finds "exits". An unknown
// section such as dd:Unknown is skipped.
TEST(DrivingDirectionsDescriptor, ReadsSectionsAndAnswersQueries) {
    TempDir dir("ddesc");
    // The table file has to exist, even if empty, or the load stops with -14.
    dir.Write("exits.kvr", "");
    dir.Write("s.rs", Routing(
        "<dd:Tables><kvo:TableDef id=\"exits\" href=\"exits.kvr\"/></dd:Tables><dd:Unknown/>"
        "<dd:AttributesMapping><kvo:Param name=\"shape\" value=\"shape\"/></dd:AttributesMapping>"
        "<dd:Landmarks><dd:Landmark type=\"exits\"><kvo:Param name=\"table\" value=\"exits\"/>"
        "<kvo:Param name=\"format\" value=\"%a&lt;'NUM'&gt;\"/></dd:Landmark><dd:Landmark type=\"bare\"/></dd:Landmarks>"
        "<dd:RoadGroups><dd:RoadGroupDef groupid=\"Highway\" filter=\" rg_fld1 = 'A1' \"/>"
        "<dd:RoadGroupDef groupid=\"Ramp\" filter=\" rg_fld2 = 'O\\'Hare' \"/>"
        "<dd:RoadGroupDef groupid=\"Ferry\" filter=\" rg_fld1 &gt; 3 \"/></dd:RoadGroups>"
        "<dd:Locales><dd:Locale language=\"de\" country=\"DE\"><dd:AttributesMapping/></dd:Locale></dd:Locales>"));
    CDrivingDirectionsDescriptor d;
    d.Load(dir.Win("s.rs").c_str());
    LPCWSTR text = nullptr, name = nullptr;
    ASSERT_TRUE(d.GetTablePath(u"EXITS", &text));
    EXPECT_EQ(std::u16string(text), dir.Win("exits.kvr"));
    ASSERT_TRUE(d.GetAttributeMapping(u"Shape", &text));
    EXPECT_EQ(std::u16string(text), u"shape");
    ASSERT_TRUE(d.GetLandmarkParamValue(u"exits", u"FORMAT", &text));
    EXPECT_EQ(std::u16string(text), u"%a<'NUM'>");
    int count = -1;
    // A landmark without parameters is still found and has a count of 0, so index 0 is already
    // past its end.
    ASSERT_TRUE(d.GetLandmarkParamCount(u"bare", &count));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(d.GetLandmarkParam(u"bare", 0, &name, &text));
    // Highway is code 2; code 3 never has a group.
    ASSERT_TRUE(d.GetRoadGroupFilter(kRoadHighway, &text));
    EXPECT_EQ(std::u16string(text), u" rg_fld1 = \"A1\" ");
    // The apostrophe inside the value stays an apostrophe.
    ASSERT_TRUE(d.GetRoadGroupFilter(kRoadRamp, &text));
    EXPECT_EQ(std::u16string(text), u" rg_fld2 = \"O'Hare\" ");
    ASSERT_TRUE(d.GetRoadGroupFilter(kRoadFerry, &text));
    EXPECT_EQ(std::u16string(text), u" rg_fld1 > 3 ");
    // A failed lookup returns false and leaves the caller's pointer as it was, both for code 3 and
    // for a group the file does not define.
    text = u"kept";
    EXPECT_FALSE(d.GetRoadGroupFilter(3, &text));
    EXPECT_FALSE(d.GetRoadGroupFilter(kRoadRoundabout, &text));
    EXPECT_EQ(std::u16string(text), u"kept");
    ASSERT_EQ(d.Locales().size(), 1u);
    // An empty mapping element still counts as present, so the flag tells a locale with an empty
    // mapping from one with none.
    EXPECT_TRUE(d.Locales()[0].hasMapping);
    EXPECT_FALSE(d.Locales()[0].hasLandmarks);
}

// A child of the wrong kind is reported under its parent, as with <x/> in dd:Tables, while a known
// child with a missing or bad attribute is reported under its own name. A wrong version is
// reported as "version". An href that climbs out of the folder gives -19 against the table
// definition, not the -14 of a missing file.
TEST(DrivingDirectionsDescriptor, FailuresNameTheElement) {
    TempDir dir("ddesc");
    const std::string rs = Narrow(dir.Win("s.rs"));
    struct Case {
        std::string xml;
        const char* element;
    } cases[] = {
        {"<a/>", "net:Routing"},
        {"<net:Routing><net:Network version=\"1.0\"/></net:Routing>", "dd:DrivingDirections"},
        {"<net:Routing/>", "dd:DrivingDirections"},
        {Routing("", "0.5"), "version"},
        {Routing("<dd:Tables><x/></dd:Tables>"), "dd:Tables"},
        {Routing("<dd:Tables><kvo:TableDef id=\"a\"/></dd:Tables>"), "kvo:TableDef"},
        {Routing("<dd:Tables><kvo:TableDef id=\"a\" href=\"../a.kvr\"/></dd:Tables>"), "kvo:TableDef"},
        {Routing("<dd:AttributesMapping><x/></dd:AttributesMapping>"), "dd:AttributesMapping"},
        {Routing("<dd:Landmarks><dd:Landmark/></dd:Landmarks>"), "dd:Landmark"},
        {Routing("<dd:Landmarks><x/></dd:Landmarks>"), "dd:Landmarks"},
        {Routing("<dd:Landmarks><dd:Landmark type=\"t\"><x/></dd:Landmark></dd:Landmarks>"), "dd:Landmark"},
        {Routing("<dd:RoadGroups><dd:RoadGroupDef groupid=\"Ramp\"/></dd:RoadGroups>"), "dd:RoadGroupDef"},
        {Routing("<dd:RoadGroups><dd:RoadGroupDef groupid=\"Ramp\" filter=\"rg_fld1 = 'open\"/></dd:RoadGroups>"),
         "dd:RoadGroupDef"},
        {Routing("<dd:Locales><dd:Locale language=\"de\"/></dd:Locales>"), "dd:Locale"},
        {Routing("<dd:Locales><x/></dd:Locales>"), "dd:Locales"},
    };
    for (const Case& c : cases) {
        LONG code = 0;
        // The text is the full path of the descriptor, a space and the element in angle brackets.
        EXPECT_EQ(LoadError(dir, c.xml, &code), rs + " <" + c.element + ">") << c.xml;
        EXPECT_EQ(code, -19) << c.xml;
    }
    // A well-formed entry whose file does not exist gives -14, and the text is then the resolved
    // path of that file without any element.
    LONG code = 0;
    EXPECT_EQ(LoadError(dir, Routing("<dd:Tables><kvo:TableDef id=\"a\" href=\"a.kvr\"/></dd:Tables>"), &code),
              Narrow(dir.Win("a.kvr")));
    EXPECT_EQ(code, -14);
}
