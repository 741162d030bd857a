// The entry selector of a repeated group against tree dumps of the whole
// dialog: keyed entries by their key values; numbered "shortName: k" lines
// when two entries share a key or the group is not keyed; a key that is the
// dialog's only text box leaves just the hidden design-time box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/engine/Dialog.h"
#include "forms/engine/XFDef.h"
#include "forms/modules/Tags.h"
#include "platform/win32/handles.h"
#include "tests/forms/FormsRender.h"
#include "tests/forms/FormsSession.h"

namespace forms {
namespace {

std::string Narrow(const std::u16string& s) { return {s.begin(), s.end()}; }

TEST(FormsGroupSelectorGoldens, EntriesAndTheKeysBoxAsTheTreeShowsThem) {
    constexpr char16_t kKeyed[] =
        u"<Root><Title>t</Title><Item Item_KEY_='id' Item_GROUP_='1'><id>1</id><v>a</v></Item></Root>";
    struct Case {
        const char* golden;
        const char16_t* definition;
        const char16_t* form;
        const char16_t* ids[3];
        std::vector<std::u16string> entries;
        std::vector<std::int32_t> texts;  // loaded ctrl_txt members
    } cases[] = {
        {"group-selector-keyed", kKeyed, u"<Root><Title/><Item><id/><v/></Item></Root>", {u"7", u"8", u"9"},
         {u"7", u"8", u"9"}, {0, 1, 2}},
        {"group-selector-shared-key", kKeyed, u"<Root><Title/><Item><id/><v/></Item></Root>", {u"7", u"7", u"9"},
         {u"Item: 1", u"Item: 2", u"Item: 3"}, {0, 1, 2}},
        {"group-selector-numbered", u"<Root><Title>t</Title><Item><id>1</id><v>a</v></Item></Root>",
         u"<Root><Title/><Item><id/><v/></Item></Root>", {u"7", u"8", u"9"}, {u"Item: 1", u"Item: 2", u"Item: 3"},
         {0, 1, 2, 3}},
        // The key is the dialog's only text element: no box is left but
        // member 0, which stays hidden.
        {"group-selector-only-key", kKeyed, u"<Root><Item><id/></Item></Root>", {u"7", u"8", u"9"},
         {u"7", u"8", u"9"}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        formstest::WindowScope scope;
        XFDef x;
        x.SetModeless(true);
        x.SetXADef(c.definition);
        x.SetXFDef(c.form);
        std::u16string input = u"<Root><Title>x</Title>";
        const char16_t* values[3] = {u"a", u"b", u"c"};
        for (int k = 0; k < 3; ++k)
            input += u"<Item><id>" + std::u16string(c.ids[k]) + u"</id><v>" + values[k] + u"</v></Item>";
        x.SetInputXml(input + u"</Root>");
        ASSERT_EQ(x.StatusId(), 0) << Narrow(x.StatusString());
        x.show();
        EXPECT_EQ(x.StatusId(), 0) << Narrow(x.StatusString());
        ASSERT_NE(x.ContentWindow(), nullptr);
        Form& window = x.ContentWindow()->Window();
        Control& selector = window.Item(u"ctrl_cb", 1);
        std::vector<std::u16string> entries;
        for (std::int32_t k = 0; k < selector.ListCount(); ++k) entries.push_back(selector.List(k));
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(selector.ListIndex(), 0);
        EXPECT_EQ(window.Indexes(u"ctrl_txt"), c.texts);
        EXPECT_FALSE(window.Item(u"ctrl_txt", 0).Visible());
        scope.session().RunUntilIdle();
        formstest::ExpectRender(scope.session(), win32::HandleFromValue<HWND>(x.FrameWrapper()->hWnd()), c.golden);
        x.DisposeDialog();
    }
}

}  // namespace
}  // namespace forms
