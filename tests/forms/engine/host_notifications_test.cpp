/*
 * Checks what the host hears when focus leaves a dialog, a control raises an event or a list-view
 * item is clicked, and how list settings reach the header of a form definition. A recorder turns
 * the host callbacks into text lines, so one comparison covers calls, arguments and order. The
 * list-view tests keep their settings in colSP of clssGlobals_; the host may change them during
 * the notification, and the header then takes the changed values.
 */
#include "forms/engine/HostNotifications.h"

#include <gtest/gtest.h>

#include "tests/forms/FormsSession.h"
#include "tests/forms/scripting/ScriptDialog.h"

namespace forms {
namespace {

using formstest::Log;
using formstest::Narrow;

struct Recorder {
    Log log;
    HostEvents events;
    Recorder() {
        // The callbacks capture this, so a Recorder must stay where it was built: a copy would
        // still write into the first object's log. Without a sender the line ends at the key code.
        events.Notify = [this](Control* sender, EventInfo& e) {
            log.push_back("Notify " + Narrow(e.Id) + " " + Narrow(e.Name) + " " + Narrow(e.Args) + " " +
                          Narrow(e.szUserData0) + " " + Narrow(e.szUserData1) + " " + std::to_string(e.KeyCode) +
                          (sender ? " " + Narrow(sender->Name()) : ""));
        };
        events.SetClientCtrlFocus = [this](std::int16_t mode) {
            log.push_back("SetClientCtrlFocus " + std::to_string(mode));
        };
    }
};

TEST(FormsHostNotifications, FocusLeavesTheDialog) {
    Recorder r;
    const auto frame = [&](bool first) { r.log.push_back(std::string("frame ") + (first ? "True" : "False")); };
    clssGlobals_ g;
    // With mb_Parent set the host is asked, and the flag picks the mode: false gives -1, true
    // gives 1. With it cleared the frame callback gets the flag instead and the host hears
    // nothing.
    g.mb_Parent = true;
    RequestFocusLeave(g, r.events, false, frame);
    RequestFocusLeave(g, r.events, true, frame);
    g.mb_Parent = false;
    RequestFocusLeave(g, r.events, false, frame);
    EXPECT_EQ(r.log, (Log{"SetClientCtrlFocus -1", "SetClientCtrlFocus 1", "frame False"}));
}

TEST(FormsHostNotifications, ControlEvents) {
    formstest::WindowScope scope;
    formstest::ScriptDialog d;
    Recorder r;
    NotifyControlEvent(d.content.Window(), r.events, u"flag", u"OnClick", u"args", u"1", d.flag->hWnd());
    NotifyControlEvent(d.content.Window(), r.events, u"none", u"OnClick", u"", u"", 0);
    // Handle 0 adds no line. In the line logged, the two spaces after 1 enclose an empty
    // szUserData1, and ctrl_chk is the sender's own name, while flag is the id passed in.
    EXPECT_EQ(r.log, (Log{"Notify flag OnClick args 1  0 ctrl_chk"}));
}

constexpr char16_t kDefinition[] =
    u"<XFDef><xfd_header><view_type>default</view_type><list_fields><f>old</f></list_fields>"
    u"<list_values><v>old</v></list_values></xfd_header></XFDef>";

TEST(FormsHostNotifications, ListViewClicks) {
    Recorder r;
    clssGlobals_ g;
    g.colSP = std::make_shared<TextCollection>();
    g.colSP->Set(u"LIST_FIELDS", u"<list_fields><f>a</f></list_fields>");
    g.colSP->Set(u"LIST_VALUES", u"<list_values><v>1</v></list_values>");
    _com_ptr_t<IXMLDOMDocument> xfd = dom::NewDocument();
    ASSERT_TRUE(dom::LoadText(xfd, kDefinition));
    int rebuilt = 0;
    const auto rebuild = [&] { ++rebuilt; };
    std::int16_t sel = -1;
    ListViewItem file{u"icon=doc", u"C:\\data", u"parcel.xml", 3};
    EXPECT_TRUE(NotifyListViewEvent(&file, u"Click", 0, r.events, sel, xfd, g, rebuild));
    EXPECT_TRUE(NotifyListViewEvent(&file, u"DblClick", 0, r.events, sel, xfd, g, rebuild));
    EXPECT_EQ(rebuilt, 0);
    // sel started at -1 and has taken 3, the last value of the item.
    EXPECT_EQ(sel, 3);
    // The same double click on the same file, now with key code 8, does ask for a rebuild, and the
    // host is still told.
    EXPECT_TRUE(NotifyListViewEvent(&file, u"DblClick", 8, r.events, sel, xfd, g, rebuild));
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(r.log, (Log{"Notify PtqListView Click icon=doc C:\\data parcel.xml 0",
                          "Notify PtqListView DblClick icon=doc C:\\data parcel.xml 0",
                          "Notify PtqListView DblClick icon=doc C:\\data parcel.xml 8"}));
    // A folder: the host changes the values while it is told; the list
    // view is rebuilt from them.
    ListViewItem folder{std::u16string(u"ICON\0FLDR", 9), u"C:\\data", u"sub", 1};
    // The folder's icon text has a NUL after ICON, so it is built with its length, 4 + 1 + 4 = 9;
    // otherwise it would end at the NUL. Replacing Notify also ends the logging into r.log.
    r.events.Notify = [&](Control*, EventInfo&) { g.colSP->Set(u"LIST_VALUES", u"<list_values><v>2</v></list_values>"); };
    // The event name is in lower case here and must still count as a double click.
    EXPECT_TRUE(NotifyListViewEvent(&folder, u"dblclick", 0, r.events, sel, xfd, g, rebuild));
    EXPECT_EQ(rebuilt, 2);
    std::vector<_com_ptr_t<IXMLDOMNode>> v;
    ASSERT_TRUE(dom::Select(xfd, u"//xfd_header/list_values/v", v));
    // One element means the old values were replaced, not added to.
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(dom::XmlOf(v[0]), u"<v>2</v>");
    // ".." rebuilds as well; an unreadable item fails.
    ListViewItem up{u"", u"C:\\data", u"..", 0};
    EXPECT_TRUE(NotifyListViewEvent(&up, u"DblClick", 0, r.events, sel, xfd, g, rebuild));
    EXPECT_EQ(rebuilt, 3);
    EXPECT_FALSE(NotifyListViewEvent(nullptr, u"DblClick", 0, r.events, sel, xfd, g, rebuild));
}

TEST(FormsHostNotifications, ListViewHeader) {
    clssGlobals_ g;
    _com_ptr_t<IXMLDOMDocument> xfd = dom::NewDocument();
    ASSERT_TRUE(dom::LoadText(xfd, kDefinition));
    EXPECT_FALSE(SetListViewHeader(xfd, g));  // no settings
    g.colSP = std::make_shared<TextCollection>();
    g.colSP->Set(u"LIST_FIELDS", u"<list_fields><f>a</f></list_fields>");
    EXPECT_FALSE(SetListViewHeader(xfd, g));  // LIST_VALUES missing
    g.colSP->Set(u"LIST_VALUES", u"<list_values><v>1</v></list_values>");
    ASSERT_TRUE(SetListViewHeader(xfd, g));
    EXPECT_EQ(dom::XmlOf(xfd), u"<XFDef><xfd_header><view_type>listview</view_type><list_fields><f>a</f></list_fields>"
                               u"<list_values><v>1</v></list_values></xfd_header></XFDef>");
    // Without a view_type element the header gets the attribute.
    _com_ptr_t<IXMLDOMDocument> bare = dom::NewDocument();
    ASSERT_TRUE(dom::LoadText(bare, u"<XFDef><xfd_header/></XFDef>"));
    ASSERT_TRUE(SetListViewHeader(bare, g));
    EXPECT_EQ(dom::XmlOf(bare), u"<XFDef><xfd_header view_type=\"listview\"><list_fields><f>a</f></list_fields>"
                                u"<list_values><v>1</v></list_values></xfd_header></XFDef>");
    // The text has no end tag, so a setting that is present but does not parse must fail like a
    // missing one.
    g.colSP->Set(u"LIST_VALUES", u"<list_values>");
    EXPECT_FALSE(SetListViewHeader(bare, g));
    _com_ptr_t<IXMLDOMDocument> headless = dom::NewDocument();
    ASSERT_TRUE(dom::LoadText(headless, u"<XFDef/>"));
    EXPECT_FALSE(SetListViewHeader(headless, g));
}

}  // namespace
}  // namespace forms
