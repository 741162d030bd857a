/*
 * Completes small input documents from a form definition (WalkFormFromRoot) or an attribute
 * definition (WalkDefsFromRoot) and compares the serialised result. The form walk adds missing
 * elements and attributes; the definition walk either creates what is marked as required or, when
 * given an error collector, reports it and leaves the input alone. The helpers parse, run and
 * serialise, and they also run the completion on its own result, because a second pass must change
 * nothing. The last test repeats this for inputs where an inner element has the name of the root.
 */
#include "forms/engine/Completion.h"

#include <gtest/gtest.h>

#include "forms/engine/Dom.h"
#include "tests/support/Text.h"

namespace forms {
namespace {

_com_ptr_t<IXMLDOMDocument> Parse(std::u16string_view text) {
    auto doc = dom::NewDocument();
    EXPECT_TRUE(dom::LoadText(doc, text)) << testsupport::Narrow(text);
    return doc;
}

// The input after completing it from the form definition, twice.
std::u16string CompleteFromForm(std::u16string_view xfd, std::u16string_view input) {
    // Both documents are parsed afresh for each call, and the walk changes doc in place. The
    // second walk therefore starts from the completed input, not from the original text.
    auto form = Parse(xfd), doc = Parse(input);
    std::u16string error;
    EXPECT_TRUE(WalkFormFromRoot(doc, form, error)) << testsupport::Narrow(error);
    const std::u16string once = dom::XmlOf(doc);
    EXPECT_TRUE(WalkFormFromRoot(doc, form, error));
    EXPECT_EQ(dom::XmlOf(doc), once);  // the second run is a no-op
    return once;
}

// Each row isolates one rule. A __TAB__ is passed through, so its Layer lands directly below Data,
// while __FRAME__, __LINE__, __HEADING__, __TEXT__ and __COMMAND__ are dropped together with their
// children. Attributes such as Width_TYPE_ are not copied but a plain unit is, and a value already
// in the input wins: 'km' stays although the form says 'm'. SCRIPT and xfd_header are skipped by
// exact case, so a lower-case script is added as an element, without its text.
TEST(FormsCompletion, FormDefinitionElementsAndAttributes) {
    struct Case {
        const char16_t* xfd;
        const char16_t* input;
        const char16_t* completed;
    } cases[] = {
        {u"<Root><Layer><Width/></Layer></Root>", u"<Data/>", u"<Data><Layer><Width/></Layer></Data>"},
        {u"<Root><__TAB__ INDEX='2'><Layer/></__TAB__></Root>", u"<Data/>", u"<Data><Layer/></Data>"},
        {u"<Root><__FRAME__><In/></__FRAME__><__LINE__><L/></__LINE__><__HEADING__>h</__HEADING__>"
         u"<__TEXT__><T/></__TEXT__><__COMMAND__><C/></__COMMAND__><Out/></Root>",
         u"<Data/>", u"<Data><Out/></Data>"},
        {u"<Root><Width Width_TYPE_='INT' unit='m' Width_WIDTH_='20'/></Root>", u"<Root/>",
         u"<Root><Width unit=\"m\"/></Root>"},
        {u"<Root><Width unit='m'/></Root>", u"<Root><Width unit='km'/></Root>", u"<Root><Width unit=\"km\"/></Root>"},
        {u"<Root><xfd_header><view_type>1</view_type></xfd_header><SCRIPT><![CDATA[x]]></SCRIPT><script>s</script></Root>",
         u"<Root/>", u"<Root><script/></Root>"},
        // Other document element names: elements still below the input's, no attributes.
        {u"<Root><Width unit='m'/></Root>", u"<Data/>", u"<Data><Width/></Data>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::Narrow(c.xfd));
        EXPECT_EQ(CompleteFromForm(c.xfd, c.input), c.completed);
    }
}

// What one definition walk leaves behind: the serialised input, the message texts of the error
// collector and the notes. In creation mode reports stays empty, since the walk is given no
// collector.
struct DefRun {
    std::u16string xml;
    std::vector<std::u16string> reports, notes;
};

DefRun CompleteFromDefinition(std::u16string_view xad, std::u16string_view input, bool report) {
    auto definition = Parse(xad), doc = Parse(input);
    DefRun run;
    clsRptError errors;
    std::u16string error;
    // The collector pointer selects the mode: null creates the missing parts, non-null reports
    // them. Notes are passed in both modes.
    EXPECT_TRUE(WalkDefsFromRoot(doc, definition, report ? &errors : nullptr, run.notes, error))
        << testsupport::Narrow(error);
    run.xml = dom::XmlOf(doc);
    std::vector<std::pair<std::u16string, std::u16string>>* list = nullptr;
    errors.getErrorList(list);
    // Only the message, the second half of the pair, is kept; the first half is not compared.
    for (const auto& e : *list) run.reports.push_back(e.second);
    return run;
}

// One definition and input with the outcome of both modes, so that a row shows that what is
// created in one mode is what the other reports.
struct RequiredCase {
    const char16_t* xad;
    const char16_t* input;
    const char16_t* created;              // creation mode's input afterwards
    std::vector<std::u16string> reports;  // report mode, which keeps the input as it was
};

void ExpectRequired(const RequiredCase& c) {
    SCOPED_TRACE(testsupport::Narrow(c.xad));
    const DefRun created = CompleteFromDefinition(c.xad, c.input, false);
    EXPECT_EQ(created.xml, c.created);
    const DefRun reported = CompleteFromDefinition(c.xad, c.input, true);
    EXPECT_EQ(reported.reports, c.reports);
    // Compared with the input parsed and serialised again, not with c.input itself, because
    // serialising may change the spelling, for example single quotes to double ones.
    EXPECT_EQ(reported.xml, dom::XmlOf(Parse(c.input)));  // byte for byte
    // Creation twice adds nothing more.
    EXPECT_EQ(CompleteFromDefinition(c.xad, created.xml, false).xml, created.xml);
}

// In the first row Width is required and Layer is missing too: creation adds both with the text
// 10, while the report names only Layer, the topmost missing element, under the input's own root
// name Data. The values true, 1 and yes mean required, no does not, and a mark on the root asks
// for nothing. For a missing attribute the path stops at its element, /Root/Layer. In the group
// row the index counts from 0, so Layer[0] is the first Layer, the one without a Name.
TEST(FormsCompletion, RequiredElementsCreatedOrReported) {
    // The middle of a message: the missing name goes before it and the path after it.
    const std::u16string nd = u"\r\nElement not defined!\r\n";
    const RequiredCase cases[] = {
        {u"<Root><Layer><Width Width_REQUIRED_='true'>10</Width></Layer></Root>", u"<Data/>",
         u"<Data><Layer><Width>10</Width></Layer></Data>", {u"Layer" + nd + u"//Data/Layer"}},
        {u"<Root><Layer><Width Width_REQUIRED_='no'>10</Width></Layer></Root>", u"<Data/>", u"<Data/>", {}},
        {u"<Root Root_REQUIRED_='1'><Layer/></Root>", u"<Data/>", u"<Data/>", {}},
        {u"<Root><Layer Scale_REQUIRED_='yes' Scale='2'/></Root>", u"<Root><Layer/></Root>",
         u"<Root><Layer Scale=\"2\"/></Root>", {u"Scale" + nd + u"/Root/Layer"}},
        {u"<Root><Layer Layer_GROUP_='1'><Name Name_REQUIRED_='true'>x</Name></Layer><After After_REQUIRED_='1'/></Root>",
         u"<Root><Layer/><Layer><Name>n</Name></Layer></Root>",
         u"<Root><Layer><Name>x</Name></Layer><Layer><Name>n</Name></Layer><After/></Root>",
         {u"Name" + nd + u"//Root/Layer[0]/Name", u"After" + nd + u"//Root/After"}},
        // Blank input elements take the default text; report mode leaves them blank.
        {u"<Root><A>def</A><B>def</B><X_DEF><Q Q_REQUIRED_='1'/></X_DEF></Root>", u"<Root><A> </A><B>own</B></Root>",
         u"<Root><A>def</A><B>own</B></Root>", {}},
    };
    for (const RequiredCase& c : cases) ExpectRequired(c);
}

TEST(FormsCompletion, EntriesThatCannotBeCheckedAreReported) {
    // An attribute called just _REQUIRED_ has no name in front of the keyword, so the message
    // falls back on the element's name, Layer. Name_REQUIRED_ has a name but the definition gives
    // no Name value, and it is still reported as missing.
    const DefRun nameless =
        CompleteFromDefinition(u"<Root><Layer _REQUIRED_='1' Name_REQUIRED_='1'/></Root>", u"<Root><Layer/></Root>", true);
    EXPECT_EQ(nameless.reports, (std::vector<std::u16string>{u"Layer\r\nRequired attribute without a name!\r\n/Root/Layer",
                                                            u"Name\r\nElement not defined!\r\n/Root/Layer"}));
    const DefRun differing =
        CompleteFromDefinition(u"<Root><Layer Scale_REQUIRED_='1' Scale='2'/><B B_REQUIRED_='1'/></Root>", u"<Data><Layer/></Data>", false);
    // With different root names the attribute Scale is neither added nor reported, only noted, yet
    // the required element B is still created below Data.
    EXPECT_EQ(differing.xml, u"<Data><Layer/><B/></Data>");
    EXPECT_EQ(differing.notes, std::vector<std::u16string>{
                                   u"The input's document element Data is not the definition's Root: required attributes are not checked"});
}

TEST(FormsCompletion, AttributeLookups) {
    auto doc = Parse(u"<r><e VALUE=' v '/><bare/></r>");
    std::vector<_com_ptr_t<IXMLDOMNode>> e, bare;
    ASSERT_TRUE(dom::Select(doc, u"//e", e));
    ASSERT_TRUE(dom::Select(doc, u"//bare", bare));
    std::u16string value = u"untouched";
    // The name is matched without regard to case and the value comes back trimmed: ' v ' gives
    // "v". A missing attribute returns false and leaves the output alone, so a caller may preset a
    // default.
    EXPECT_TRUE(GetNodeAttribute(e[0], u"value", value));
    EXPECT_EQ(value, u"v");
    value = u"untouched";
    EXPECT_FALSE(GetNodeAttribute(bare[0], u"value", value));
    EXPECT_EQ(value, u"untouched");
    struct Case {
        const char16_t* name;
        bool keyword;
        const char16_t* upper;
    } cases[] = {{u"A_readonly_", true, u"READONLY"}, {u"A_TYPE_", false, u"TYPE"}, {u"plain", false, u""},
                 {u"A_TPDef_", true, u"TPDEF"}};
    for (const Case& c : cases) {
        // The output is written even when the answer is false: A_TYPE_ gives TYPE and a name
        // without a keyword part gives an empty text. The preset "x" shows that it was
        // overwritten.
        std::u16string k = u"x";
        EXPECT_EQ(IsAttributeKeyword(c.name, k), c.keyword);
        EXPECT_EQ(k, c.upper);
    }
}

}  // namespace
}  // namespace forms

namespace forms {
namespace {

// Paths from the input's root name reach elements of that name further
// down too, also ones the completion itself adds.
TEST(FormsCompletion, InnerElementsNamedLikeTheRootAreSearchedToo) {
    // In the first row the outer Root has no Layer of its own, but //Root/Layer finds the one
    // inside Box, so Width goes there and no second Layer is made. In the group row Item[0] is the
    // outer Item: it alone receives w, the empty inner Item stays as it was, and there is a single
    // report. When the inner Root itself is missing, one report covers it and its Width.
    const std::u16string nd = u"\r\nElement not defined!\r\n";
    const RequiredCase cases[] = {
        {u"<Root><Layer><Width Width_REQUIRED_='1'>10</Width></Layer></Root>",
         u"<Root><Box><Root><Layer/></Root></Box></Root>",
         u"<Root><Box><Root><Layer><Width>10</Width></Layer></Root></Box></Root>", {u"Width" + nd + u"//Root/Layer/Width"}},
        {u"<Root><Item Item_GROUP_='1'><w w_REQUIRED_='1'>d</w></Item></Root>",
         u"<Root><Item/><Sub><Root><Item/><Item><w>x</w></Item></Root></Sub></Root>",
         u"<Root><Item><w>d</w></Item><Sub><Root><Item/><Item><w>x</w></Item></Root></Sub></Root>",
         {u"w" + nd + u"//Root/Item[0]/w"}},
        // The added inner Root is searched below from then on.
        {u"<Root><Root><Width Width_REQUIRED_='1'>1</Width></Root></Root>", u"<Root><A/></Root>",
         u"<Root><A/><Root><Width>1</Width></Root></Root>", {u"Root" + nd + u"//Root/Root"}},
        {u"<Root><Layer Scale_REQUIRED_='1' Scale='2'/></Root>", u"<Root><B><Root><Layer/></Root></B></Root>",
         u"<Root><B><Root><Layer Scale=\"2\"/></Root></B></Root>", {u"Scale" + nd + u"/Root/Layer"}},
    };
    for (const RequiredCase& c : cases) ExpectRequired(c);
    // The form walk follows the same rule for elements and for attributes: the inner Layer is
    // completed and the outer Root gets none.
    EXPECT_EQ(CompleteFromForm(u"<Root><Layer><Width/></Layer></Root>", u"<Root><Box><Root><Layer/></Root></Box></Root>"),
              u"<Root><Box><Root><Layer><Width/></Layer></Root></Box></Root>");
    EXPECT_EQ(CompleteFromForm(u"<Root><Layer unit='m'/></Root>", u"<Root><Box><Root><Layer/></Root></Box></Root>"),
              u"<Root><Box><Root><Layer unit=\"m\"/></Root></Box></Root>");
}

}  // namespace
}  // namespace forms
