/*
 * Feeds attribute definitions to CreateDefaultXml and checks the default document it returns as
 * text, along with the status it leaves in the globals.
 */
#include "forms/engine/DefaultXml.h"

#include <gtest/gtest.h>

#include "forms/engine/Dom.h"
#include "forms/engine/Includes.h"
#include "tests/support/Text.h"

namespace forms {
namespace {

// Attributes such as A_TYPE_, A_DESCRIPTION_FRA_ and B_GROUP_ are removed, whatever the case of
// the keyword. The underscores alone do not decide: Owner_Name and even A_WIDTH_ stay. The
// declaration comes back with single quotes and its encoding.
TEST(FormsDefaultXml, DefinitionKeywordsGoAndTheDeclarationIsRebuilt) {
    struct Case {
        const char16_t* xad;
        const char16_t* out;
    } cases[] = {
        {u"<Root><A A_TYPE_='INT' A_DESCRIPTION_='a' A_DESCRIPTION_FRA_='b' unit='m' Owner_Name='o' A_TPDef_='t'"
         u" A_WIDTH_='9'>5</A></Root>",
         u"<Root><A unit=\"m\" Owner_Name=\"o\" A_WIDTH_=\"9\">5</A></Root>"},
        {u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Root><B B_REQUIRED_='1' B_GROUP_='1'/></Root>",
         u"<?xml version='1.0' encoding='ISO-8859-1'?><Root><B/></Root>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::Narrow(c.xad));
        clssGlobals_ g;
        g.xad_ = dom::NewDocument();
        ASSERT_TRUE(dom::LoadText(g.xad_, c.xad));
        const std::u16string out = CreateDefaultXml(g);
        // The serialiser may end the declaration with a line break.
        std::u16string flat;
        // Removes line breaks so that one expected text fits either form; the expected texts
        // contain none themselves.
        for (char16_t ch : out)
            if (ch != u'\r' && ch != u'\n') flat.push_back(ch);
        EXPECT_EQ(flat, c.out);
        EXPECT_EQ(g.gnStatusCode, 0);
        auto back = dom::NewDocument();
        EXPECT_TRUE(dom::LoadText(back, out));  // read back
    }
}

TEST(FormsDefaultXml, MissingOrElementlessDefinitions) {
    clssGlobals_ g;
    // A definition that was never set gives an empty text plus a status code and message. A
    // document without a root element, checked below, ends with the same code.
    EXPECT_EQ(CreateDefaultXml(g), u"");
    EXPECT_EQ(g.gnStatusCode, kStatusNoAttributeDefinition);
    EXPECT_EQ(g.gszStatusString, u"XADef is not initialized.");
    clssGlobals_ empty;
    empty.xad_ = dom::NewDocument();
    EXPECT_EQ(CreateDefaultXml(empty), u"");
    EXPECT_EQ(empty.gnStatusCode, kStatusNoAttributeDefinition);
}

}  // namespace
}  // namespace forms
