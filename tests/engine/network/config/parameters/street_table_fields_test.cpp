/*
 * Converts street shapefiles to tables and checks what is reported about their fields. Convert
 * writes a table into a temporary folder, CStreetTableFields opens it and lists name, kind and
 * width for each field, and the lookups by field name are compared with known answers. The tests
 * that need tables make their own folder and files, so they do not depend on one another. The last
 * test needs no table and reads attributes from XML held in memory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/network/config/parameters/BuildParameterSet.h"
#include "engine/network/config/parameters/StreetTableFields.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/mfc/exceptions.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

using namespace netcfg;
using testsupport::Narrow;
using testsupport::TempDir;

namespace {

const std::string kData = QUILLON_TEST_DATA_DIR;

// The street table converted as the shapefile loader does for shp2kvo.
std::u16string Convert(const TempDir& dir, const std::string& shp, const std::string& name) {
    shptable::Write(shptable::Load(kData + "/streets/" + shp, 0x900), dir.File(name), 0x900, 500);
    // The writer takes the name without an extension, but the table is opened by its .kvo path.
    return dir.Win(name + ".kvo");
}

// Gives true only if f raises CNotSupportedException, which arrives as a pointer and is deleted
// here. An exception of another type passes through to the calling test.
bool NotSupported(const std::function<void()>& f) {
    try {
        f();
    } catch (CNotSupportedException* e) {
        e->Delete();
        return true;
    }
    return false;
}

}  // namespace

TEST(StreetTableFields, KindsAndCodesOfTheConvertedStreetTables) {
    TempDir dir("fields");
    const std::u16string berlin = Convert(dir, "berlin_adlershof/streets", "berlin");
    const std::u16string ontario = Convert(dir, "ontario_roads/roads", "ontario");
    CStreetTableFields table;
    ASSERT_TRUE(table.Open(berlin));
    std::string dump;
    for (const SStreetTableField& f : table.Fields())
        dump += Narrow(f.name) + ":" + std::to_string(f.kind) + ":" + std::to_string(f.width) + " ";
    // The loader keeps no dBASE widths: the default widths apply.
    EXPECT_EQ(dump,
              "SHAPE:6:0 FID:3:10 id:2:11 fnode:2:11 tnode:2:11 name:4:255 type:4:255 kmh:1:24 lanes:2:11 "
              "lanes_ft:2:11 lanes_tf:2:11 car:2:11 oneway:2:11 ow_all:2:11 osm_way:4:255 len_m:1:24 sumo_ft:4:255 "
              "sumo_tf:4:255 ");

    struct Case {
        const std::u16string* table;
        const char16_t* field;
        // The code is not the stored kind. Kind 4 (name) gives code 1, kinds 2 and 3 (oneway, fid)
        // give 2, kind 1 (kmh) gives 3, and the geometry field gives 0.
        int code, width;
    } cases[] = {
        {&berlin, u"name", 1, 255},  {&berlin, u"TYPE", 1, 255}, {&berlin, u"oneway", 2, 11},
        {&berlin, u"kmh", 3, 24},    {&berlin, u"Shape", 0, 0}, {&berlin, u"nothere", 0, -1},
        {&ontario, u"RClass", 2, 11}, {&berlin, u"fid", 2, 10}, {&ontario, u"route", 1, 255},
    };
    for (const Case& c : cases) {
        CStreetTableFields t;
        ASSERT_TRUE(t.Open(*c.table));
        // Code 0 alone is ambiguous, so the width starts at -1: "Shape" sets it to 0, while a
        // field that is not there leaves it at -1.
        int width = -1;
        EXPECT_EQ(FindFieldTypeCode(c.field, t, &width), c.code) << Narrow(c.field);
        EXPECT_EQ(width, c.width) << Narrow(c.field);
    }
    // The table still holds the fields of the first Open; a failed one must drop them, or callers
    // would see the fields of the wrong table.
    EXPECT_FALSE(table.Open(dir.Win("missing.kvo")));
    EXPECT_TRUE(table.Fields().empty());
}

TEST(StreetTableFields, TypeAndWidthOfAField) {
    TempDir dir("fields");
    const std::u16string berlin = Convert(dir, "berlin_adlershof/streets", "berlin");
    std::u16string type = u"x", width = u"y";
    // An empty field name succeeds and clears both texts.
    ASSERT_TRUE(CBuildParameterSet::GetFieldTypeAndWidth(u"", berlin, type, width));
    EXPECT_EQ(type, u"");
    EXPECT_EQ(width, u"");
    type = u"x";
    width = u"y";
    // A table that cannot be opened also gives true but leaves both texts untouched, so the result
    // alone does not tell that they were filled.
    ASSERT_TRUE(CBuildParameterSet::GetFieldTypeAndWidth(u"kmh", dir.Win("missing.kvo"), type, width));
    EXPECT_EQ(type, u"x");
    EXPECT_EQ(width, u"y");
    // The type text is the stored kind, not the code of FindFieldTypeCode: KMH gives "1" here and
    // 3 there.
    ASSERT_TRUE(CBuildParameterSet::GetFieldTypeAndWidth(u"KMH", berlin, type, width));
    EXPECT_EQ(type, u"1");
    EXPECT_EQ(width, u"24");
    ASSERT_TRUE(CBuildParameterSet::GetFieldTypeAndWidth(u"name", berlin, type, width));
    EXPECT_EQ(type, u"4");
    EXPECT_EQ(width, u"255");
    ASSERT_TRUE(CBuildParameterSet::GetFieldTypeAndWidth(u"fid", berlin, type, width));
    EXPECT_EQ(type, u"3");
    EXPECT_EQ(width, u"10");
    // The geometry field is passed over, so it is as missing as any other.
    EXPECT_TRUE(NotSupported([&] { CBuildParameterSet::GetFieldTypeAndWidth(u"SHAPE", berlin, type, width); }));
    // The table opens but lacks the field: this throws, unlike the missing table above.
    EXPECT_TRUE(NotSupported([&] { CBuildParameterSet::GetFieldTypeAndWidth(u"nothere", berlin, type, width); }));

    // The lazily opened source answers what the table says.
    const StreetFieldInfo info = StreetTableFieldInfo(berlin);
    int kind = 0, w = 0;
    ASSERT_TRUE(info(u"Oneway", &kind, &w));
    EXPECT_EQ(kind, 2);
    EXPECT_FALSE(info(u"nothere", &kind, &w));
    // A missing table shows up as false from the query, not as a failure when the source is made.
    EXPECT_FALSE(StreetTableFieldInfo(dir.Win("missing.kvo"))(u"kmh", &kind, &w));
    std::u16string list;
    ASSERT_TRUE(BuildFieldTypeList({u"NAME", u"ONEWAY", u"KMH"}, info, list));
    // Entries keep the order and spelling of the names passed in, not the table's lower case. Kind
    // 4 is written STR, 2 NUM and 1 FIXED, each followed by the width.
    EXPECT_EQ(list, u"\"NAME\":STR:255;\"ONEWAY\":NUM:11;\"KMH\":FIXED:24");
}

TEST(StreetTableFields, ReadAttributeOfAParameterElement) {
    CDescriptorTree tree;
    const std::string xml = "<build:Level filter=\"rclass = 1\"/>";
    ASSERT_TRUE(tree.LoadBytes(xml.data(), xml.size()));
    const int level = tree.FirstChild(0);
    std::u16string out;
    CBuildParameterSet::ReadAttribute(tree, level, u"filter", out);
    EXPECT_EQ(out, u"rclass = 1");
    // Stays -1 if nothing is thrown, so the check below also catches a call that wrongly succeeds.
    int cause = -1;
    try {
        CBuildParameterSet::ReadAttribute(tree, level, u"name", out);
    } catch (CArchiveException* e) {
        cause = e->m_cause;
        e->Delete();
    }
    EXPECT_EQ(cause, 5);
    // The failed read must leave the value of the earlier one in place.
    EXPECT_EQ(out, u"rclass = 1");
}
