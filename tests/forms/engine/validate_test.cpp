#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "forms/engine/Instances.h"
#include "forms/engine/XFDef.h"
#include "tests/forms/FormsLocales.h"

using formstest::U8;

namespace forms {
namespace {

// Empty elements written as start and end tag.
std::string Expanded(const std::string& xml) {
    static const std::regex empty("<([A-Za-z_][\\w.-]*)([^<>]*[^/<>])?/>");
    return std::regex_replace(xml, empty, "<$1$2></$1>");
}

struct Row {
    const char16_t* xad;
    const char16_t* input;
    bool valid;
    std::int32_t status;
    const char* text;  // the status text, or its start when ending in "*"
};

TEST(FormsValidate, VerdictAndStatusAlwaysAgree) {
    const Row rows[] = {
        {u"<R><n n_TYPE_=\"INT\"/></R>", u"<R><n>12</n></R>", true, 0, ""},
        {u"<R><a n_TYPE_=\"INT\"/></R>", u"<R><a n=\"  12 \"/></R>", true, 0, ""},
        {u"<R><n n_TYPE_=\"INT\"/></R>", u"<R><n>2,5</n></R>", false, 404, "Illegal value detected for n. (INT) value required"},
        // Attributes of a record come before its elements; the first
        // refusal is the one reported.
        {u"<R><a n_TYPE_=\"BOOL\"/><m m_TYPE_=\"INT\"/></R>", u"<R><a n=\"x\"/><m>y</m></R>", false, 404,
         "Illegal value detected for n. (BOOL) value required"},
        {u"<R><a title_REQUIRED_=\"TRUE\"/></R>", u"<R><a/></R>", false, 411, "*"},
        // The report of a missing element, then three CR LF pairs.
        {u"<R><n>1</n><t t_REQUIRED_=\"TRUE\"/></R>", u"<R><n>2</n></R>", false, 411,
         "t\r\nElement not defined!\r\n//R/t\r\n\r\n\r\n"},
    };
    for (const Row& r : rows) {
        XFDef x;
        // A failure before the call leaves nothing behind.
        x.SetXFDef(u"<broken");
        ASSERT_EQ(x.StatusId(), kStatusLoadFailed);
        x.SetXADef(r.xad);
        x.SetInputXml(r.input);
        ASSERT_EQ(x.StatusId(), 0) << U8(x.StatusString());
        const std::u16string before = x.InputXml();
        x.SetXFDef(u"<broken");
        EXPECT_EQ(x.Validate(), r.valid) << U8(r.input);
        EXPECT_EQ(x.StatusId(), r.status) << U8(r.input) << ": " << U8(x.StatusString());
        const std::string text = U8(x.StatusString());
        if (std::string(r.text) == "*") {
            EXPECT_GE(text.size(), 6u);
            EXPECT_EQ(text.substr(text.size() - 6), "\r\n\r\n\r\n") << text;
            EXPECT_NE(text.find("title"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, r.text);
        }
        // Building the records gives empty elements an empty text; nothing
        // else changes.
        EXPECT_EQ(Expanded(U8(x.InputXml())), Expanded(U8(before))) << "validation changed the input";
    }
}

// Values of repeated groups (entries of the repeated element, values
// nested below it, repeated values of one element) are checked against the
// keywords of the definition's group at their place.
TEST(FormsValidate, ValuesOfRepeatedGroupsAreChecked) {
    const char16_t* xad = u"<R><t>x</t><Item Item_GROUP_='1' code_TYPE_='INT'><n n_TYPE_='INT'>1</n>"
                          u"<sub><d d_TYPE_='DATE'>20260101</d></sub></Item>"
                          u"<Tags><tag tag_TYPE_='BOOL'>1</tag><tag>0</tag></Tags></R>";
    struct Case {
        const char16_t* input;
        std::int32_t status;
        const char* path;
    } cases[] = {
        {u"<R><t>a</t><Item code='1'><n>1</n><sub><d>20260101</d></sub></Item><Item><n>2</n><sub><d>20261231</d></sub></Item>"
         u"<Tags><tag>yes</tag><tag>no</tag></Tags></R>",
         0, ""},
        {u"<R><Item><n>1</n></Item><Item><n>abc</n></Item></R>", 404, "/#document/R/Item/n"},
        {u"<R><Item><n>1</n><sub><d>20261340</d></sub></Item></R>", 404, "/#document/R/Item/sub/d"},
        {u"<R><Tags><tag>yes</tag><tag>maybe</tag></Tags></R>", 404, "/#document/R/Tags/tag"},
    };
    for (const Case& c : cases) {
        XFDef x;
        x.SetXADef(xad);
        x.SetInputXml(c.input);
        ASSERT_EQ(x.StatusId(), 0) << U8(x.StatusString());
        EXPECT_EQ(x.Validate(), c.status == 0) << U8(c.input);
        EXPECT_EQ(x.StatusId(), c.status) << U8(c.input) << ": " << U8(x.StatusString());
        std::vector<ValueRefusal> refused;
        EXPECT_EQ(x.ValidateAll(refused), c.status == 0);
        ASSERT_EQ(refused.size(), c.status == 0 ? 0u : 1u) << U8(c.input);
        if (!refused.empty()) {
            EXPECT_EQ(U8(refused[0].path), c.path);
        }
    }
}

TEST(FormsValidate, UnreadableDocumentsGiveStatus200) {
    XFDef x;
    EXPECT_FALSE(x.Validate());
    EXPECT_EQ(x.StatusId(), kStatusInvalidXPath);
    x.SetInputXml(u"<R><n>1</n></R>");
    x.SetXADef(u"<R/>");
    x.SetXMLXPath(u"/R/n");
    ASSERT_TRUE(x.Validate()) << U8(x.StatusString());
    x.Globals().xml = nullptr;
    EXPECT_FALSE(x.Validate());
    EXPECT_EQ(x.StatusId(), kStatusInvalidXPath);
    EXPECT_EQ(U8(x.StatusString()), "Invalid xPath!");
}

}  // namespace
}  // namespace forms
