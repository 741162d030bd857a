// The content window's colour pictures, slider hosts and list view: the
// colour dialog a picture opens for its text box, the slider's text box
// and its release, and the list view's clicks as the host's Notify.
#include <gtest/gtest.h>

#include "forms/controls/ListView.h"
#include "forms/controls/Slider.h"
#include "forms/engine/XFDefScripts.h"
#include "forms/modules/Tags.h"
#include "platform/ui/controls/listview.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"
#include "tests/forms/windows/ValueDialog.h"

namespace forms {
namespace {

using formstest::Utf8;

// One shown value dialog per case, so focus, texts and tags set by one case do not reach the next.
struct Shown : formstest::ShownValueDialog {
    ui::test::Session& session() { return scope.session(); }
    // The colour dialogs asked since `from`: their start colours.
    std::vector<int> ColourStarts(std::size_t from) {
        std::vector<int> starts;
        const auto& calls = session().ModalCalls();
        // The session's log holds earlier modal calls too, so a caller notes its size before
        // acting and passes that as `from`. Calls of another kind are skipped.
        for (std::size_t i = from; i < calls.size(); ++i)
            if (calls[i].kind == ui::ModalKind::Colour) starts.push_back(calls[i].defaultAnswer);
        return starts;
    }
    // The swatch made the colour box's companion picture.
    Control& Picture(const char16_t* action) {
        Control& swatch = d["swatch"];
        // The tag names the box by its window handle, so it has to be made from this dialog's live
        // box and cannot be a constant.
        swatch.SetTag(MakeCompanionTag(d["col"].hWnd(), action, u""));
        return swatch;
    }
};

// The numbers hold red in the lowest byte and blue in the third: 16711680 is 0xFF0000, blue, and
// #102030 becomes 0x302010, that is 48 * 65536 + 32 * 256 + 16 = 3153936. A number above 16777215
// is capped for the dialog only; after a cancel the box still reads 99999999.
TEST(FormsColourPictures, ClickOpensTheDialogAtTheBoxColour) {
    struct Case {
        const char16_t* text;
        const char16_t* answer;  // "0" cancels
        int start;
        const char* after;
    } cases[] = {
        {u"16711680", u"0", 16711680, "16711680"},  // blue; a cancel keeps the text
        {u"99999999", u"0", 16777215, "99999999"},  // above white: white
        {u"abc", u"0", 0, "abc"},                   // no number: black
        {u"255", u"#102030", 255, "3153936"},       // a chosen colour as its number
        {u"", u"#0000FF", 0, "16711680"},
    };
    for (const Case& c : cases) {
        Shown s;
        Control& picture = s.Picture(u"COLOR");
        s.d["col"].SetText(c.text);
        s.Pump();
        const std::size_t from = s.session().ModalCalls().size();
        // The answer is queued before the click, since the modal dialog takes it while the click
        // is being handled.
        s.session().Respond(u"Color", c.answer);
        s.session().Click(picture.Window());
        s.Pump();
        EXPECT_EQ(s.ColourStarts(from), std::vector<int>{c.start}) << Utf8(c.text);
        EXPECT_EQ(Utf8(s.d["col"].Text()), c.after) << Utf8(c.text);
        // The focus goes to the text box either way.
        EXPECT_EQ(s.d.FocusName(), "col") << Utf8(c.text);
    }
}

// Only the exact action COLOR reacts: Enter and Space ask once, the letter A not at all, and
// neither FILE nor lower-case color answers to Enter. The text stays 16711680 throughout, as the
// dialogs that do open are cancelled.
TEST(FormsColourPictures, EnterAndSpaceActAsAClickOtherKeysAndActionsDoNot) {
    struct Case {
        const char16_t* action;
        UINT key;
        std::size_t asked;
    } cases[] = {
        {u"COLOR", VK_RETURN, 1}, {u"COLOR", VK_SPACE, 1}, {u"COLOR", 'A', 0}, {u"FILE", VK_RETURN, 0},
        {u"color", VK_RETURN, 0},  // the keyword is matched exactly
    };
    for (const Case& c : cases) {
        Shown s;
        Control& picture = s.Picture(c.action);
        s.d["col"].SetText(u"16711680");
        s.Pump();
        SetFocus(picture.Window());
        s.Pump();
        const std::size_t from = s.session().ModalCalls().size();
        if (c.asked) s.session().Respond(u"Color", u"0");
        s.session().Key(c.key);
        s.Pump();
        // The picture keeps Enter: the frame's OK does not close the dialog.
        ASSERT_TRUE(s.d.content.Window().Loaded()) << Utf8(c.action) << " " << c.key;
        EXPECT_EQ(s.ColourStarts(from).size(), c.asked) << Utf8(c.action) << " " << c.key;
        if (c.asked) {
            EXPECT_EQ(s.ColourStarts(from).front(), 16711680);
        }
        EXPECT_EQ(Utf8(s.d["col"].Text()), "16711680");
    }
}

TEST(FormsColourPictures, AnotherActionOnlyMovesTheFocus) {
    Shown s;
    Control& picture = s.Picture(u"FILE");
    // The focus starts on a third control, so finding it on col afterwards shows that the click
    // moved it there.
    SetFocus(s.d["note"].Window());
    s.Pump();
    const std::size_t from = s.session().ModalCalls().size();
    s.session().Click(picture.Window());
    s.Pump();
    EXPECT_TRUE(s.ColourStarts(from).empty());
    EXPECT_EQ(s.d.FocusName(), "col");
}

TEST(FormsColourPictures, PictureWithoutAServedWindowDoesNothing) {
    Shown s;
    Control& picture = s.d["swatch"];
    // An empty tag names no box at all, and 987654 is meant as a handle that no control here has.
    // Both must end the click early, with no dialog and no focus move.
    for (const std::u16string& tag : {std::u16string(), MakeCompanionTag(987654, u"COLOR", u"")}) {
        picture.SetTag(tag);
        SetFocus(s.d["note"].Window());
        s.Pump();
        const std::size_t from = s.session().ModalCalls().size();
        // Called directly rather than through a mouse click, so a focus change could come only
        // from the handler.
        s.d.content.PictureClick(picture);
        s.Pump();
        EXPECT_TRUE(s.ColourStarts(from).empty());
        EXPECT_EQ(s.d.FocusName(), "note");
    }
}

// The text abc fails the integer check of col. Going on to note runs the waiting check, which
// reports the error and brings the focus back; going back to col drops it unreported. Both cases
// end with the focus on col, so only the status text tells them apart.
TEST(FormsColourPictures, LeavingThePictureChecksTheTextBoxThatWaited) {
    struct Case {
        const char* next;  // where the focus goes from the picture
        bool checked;
    } cases[] = {{"note", true}, {"col", false}};
    for (const Case& c : cases) {
        Shown s;
        Control& picture = s.Picture(u"COLOR");
        SetFocus(s.d["col"].Window());
        s.Pump();
        s.d["col"].SetText(u"abc");
        s.Pump();
        SetFocus(picture.Window());
        s.Pump();
        // The picture is the box's own companion: its check waits.
        EXPECT_EQ(s.d.settings.gnStatusCode, 0) << c.next;
        EXPECT_EQ(s.d.content.PendingControl(), &s.d["col"]) << c.next;
        SetFocus(s.d[c.next].Window());
        s.Pump();
        EXPECT_EQ(s.d.content.PendingControl(), nullptr) << c.next;
        EXPECT_EQ(Utf8(s.d.settings.gszStatusString).find("expecting an integer") != std::string::npos, c.checked)
            << c.next << ": " << Utf8(s.d.settings.gszStatusString);
        EXPECT_EQ(s.d.FocusName(), "col") << c.next;
    }
}

TEST(FormsSliderHosts, ReleaseCommitsAndRaisesApplyMovedOrNot) {
    Shown s;
    Control& host = s.d.content.AddControl(u"ctrl_sldr", 1, MakeCompanionTag(s.d["cd"].hWnd(), u"SLIDER", u""));
    MoveWindow(host.Window(), 10, 300, 200, 20, TRUE);
    mSlider& slider = s.d.content.HostSlider(host);
    EXPECT_EQ(&slider, &s.d.content.HostSlider(host));  // one slider per host
    EXPECT_EQ(s.d.content.SliderOf(host), &slider);
    int applied = 0;
    s.d.content.events.Apply = [&] { ++applied; };
    s.Pump();
    // A release where the thumb is: nothing moves, Apply still comes.
    const POINT thumb{8, 10};
    s.session().Press(slider.Window(), thumb);
    s.session().Release(slider.Window(), thumb);
    s.Pump();
    EXPECT_EQ(applied, 1);
    // A release without movement is still enough for the update to succeed and leave output.
    EXPECT_TRUE(s.d.content.Update());
    EXPECT_FALSE(s.d.settings.gszXMLOut.empty());
    // A drag: the text box follows the slider.
    s.session().Press(slider.Window(), thumb);
    s.session().MoveTo(slider.Window(), POINT{100, 10});
    s.session().Release(slider.Window(), POINT{100, 10});
    s.Pump();
    EXPECT_EQ(applied, 2);
    EXPECT_GT(slider.Value(), 0);
    // The value at x = 100 depends on the slider's range and layout, so the test asks only that it
    // is above zero and that the box shows the same number.
    EXPECT_EQ(Utf8(s.d["cd"].Text()), std::to_string(slider.Value()));
}

// Two top rows in document order: row 0 is Docs, which has a child and can be entered, and row 1
// is Readme, a leaf. With Name empty, the clicks report the element names.
constexpr char16_t kListDefinition[] = uR"(<root>
<xfd_header view_type="listview">
  <list_fields><Name width="10"/></list_fields>
  <list_values>
    <Docs icon="fldr" Name=""><Leaf icon="file" Name=""/></Docs>
    <Readme icon="file" Name=""/>
  </list_values>
</xfd_header>
</root>)";

TEST(FormsListViewForwarding, ClicksReachNotifyAsPtqListView) {
    Shown s;
    std::vector<std::string> log;
    NotifyHook notify = [&](Control* sender, EventInfo& e) {
        log.push_back(Utf8(e.Id) + " " + Utf8(e.Name) + " sender " + (sender ? "set" : "none") + " path " +
                      Utf8(e.szUserData0) + " selected " + Utf8(e.szUserData1) + " key " + std::to_string(e.KeyCode));
    };
    std::vector<std::string> raw;
    BindContentEvents(s.d.content, nullptr, &notify);
    ListView& lv = s.d.content.mlv();
    EXPECT_EQ(&lv, &s.d.content.mlv());
    s.d.content.events.lvPreDblClick = [&](const std::u16string& xpath, bool& cancel) {
        raw.push_back("PreDblClick " + Utf8(xpath));
        cancel = false;
    };
    ASSERT_TRUE(lv.Init(kListDefinition, u""));
    MoveWindow(lv.Window(), 0, 0, 360, 240, TRUE);
    s.Pump();
    auto rowPoint = [&](int i) {
        RECT r{};
        // LVM_GETITEMRECT reads `left` on input as the part of the row that is wanted, then
        // overwrites the whole rectangle.
        r.left = LVIR_LABEL;
        SendMessageW(lv.List(), LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        return POINT{r.left + 4, (r.top + r.bottom) / 2};
    };
    s.session().ClickAt(lv.List(), rowPoint(1));
    s.Pump();
    // Two clicks on one spot with no pump between them make the double-click; the pump before them
    // keeps the click on row 1 apart.
    s.session().ClickAt(lv.List(), rowPoint(0));
    s.session().ClickAt(lv.List(), rowPoint(0));
    s.Pump();
    // The first click of the pair may log an event of its own, so the count is a lower bound and
    // only the first and last lines are compared.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front(), "PtqListView Click sender none path / selected Readme key 0");
    EXPECT_EQ(log.back(), "PtqListView DblClick sender none path /Docs selected Docs key 0");
    // Raised once, with the path of the level shown before Docs is entered.
    EXPECT_EQ(raw, std::vector<std::string>{"PreDblClick //root/xfd_header/list_values"});
}

TEST(FormsListViewForwarding, PreDblClickCancelReachesTheListView) {
    Shown s;
    ListView& lv = s.d.content.mlv();
    std::vector<std::string> log;
    s.d.content.events.lvDblClick = [&](const std::u16string& xpath, std::int16_t) {
        log.push_back("DblClick " + Utf8(xpath));
    };
    // With cancel set the double-click must go no further: lvDblClick is not raised and the list
    // stays at level 0, although row 0 is Docs, which could be entered.
    s.d.content.events.lvPreDblClick = [&](const std::u16string&, bool& cancel) { cancel = true; };
    ASSERT_TRUE(lv.Init(kListDefinition, u""));
    MoveWindow(lv.Window(), 0, 0, 360, 240, TRUE);
    s.Pump();
    RECT r{};
    r.left = LVIR_LABEL;
    SendMessageW(lv.List(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    const POINT docs{r.left + 4, (r.top + r.bottom) / 2};
    s.session().ClickAt(lv.List(), docs);
    s.session().ClickAt(lv.List(), docs);
    s.Pump();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(lv.Level(), 0);
}

}  // namespace
}  // namespace forms
