#include "forms/engine/Dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/engine/Dom.h"
#include "forms/engine/SettingsInterface.h"
#include "forms/model/CmdBar.h"
#include "forms/modules/Common.h"
#include "forms/modules/Tags.h"
#include "platform/ui/controls/tab.h"
#include "platform/ui/pump.h"
#include "tests/forms/DialogInput.h"
#include "tests/forms/FormsRender.h"
#include "tests/forms/FormsSession.h"
#include "tests/support/TempDir.h"

namespace forms {
namespace {

constexpr char kInput[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><order><who>Ann</who><qty>2</qty></order>";

// The input read from a file, one record per element of the order.
struct Input {
    testsupport::TempDir dir;
    formstest::DialogInput loaded;
    clssGlobals_& settings = loaded.settings;
    explicit Input(const std::string& text = kInput) : loaded(Write(dir, text), u"order") {}
    static std::u16string Write(const testsupport::TempDir& d, const std::string& text) {
        d.Write("in.xml", text);
        return d.Win("in.xml");
    }
    std::string C14n(const char* name) const {
        std::string out = dir.File("c14n.out");
        std::string cmd = "xmllint --c14n " + dir.File(name) + " > " + out + " 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) return "(xmllint failed)";
        return dir.Read("c14n.out");
    }
};

Control& TextOf(FormDialog& d, std::int32_t index) { return d.Content().Window().Item(u"ctrl_txt", index); }

struct HostLog {
    std::vector<std::string> lines;
    void Bind(FormDialog& d) {
        d.host.EndDialog = [this](std::int16_t r) { lines.push_back("EndDialog " + std::to_string(r)); };
        d.host.Apply = [this] { lines.push_back("Apply"); };
        d.host.doScript = [this](std::u16string& p, std::u16string&, std::u16string&, std::int32_t&, std::int32_t&) {
            lines.push_back("script " + std::string(p.begin(), p.end()));
        };
    }
};

_com_ptr_t<IXMLDOMDocument> Definition(std::u16string_view text) {
    auto doc = dom::NewDocument();
    EXPECT_TRUE(dom::LoadText(doc, text));
    return doc;
}

// The label captions of the dialog a definition builds over the input.
std::vector<std::u16string> LabelsShownFor(const char16_t* definition) {
    formstest::WindowScope scope;
    Input input;
    FormDialog d(input.settings, {});
    auto def = Definition(definition);
    d.Show(def.GetInterfacePtr(), false);
    EXPECT_EQ(input.settings.gnStatusCode, 0);
    // The shown labels and frames ("[caption]") in the order made.
    std::vector<std::u16string> shown;
    for (Control* c : d.Content().Window().Controls())
        if (c->Index() > 0 && c->Visible() && c->Kind() == ControlKind::Label) shown.push_back(c->Caption());
        else if (c->Index() > 0 && c->Kind() == ControlKind::Frame) shown.push_back(u"[" + c->Caption() + u"]");
    return shown;
}

TEST(FormsDialog, CommandsEndApplyAndSave) {
    struct Case {
        const char* name;
        const char16_t* command;
        bool outputXml;
        std::vector<std::string> events;
        const char* inputAfter;   // c14n of in.xml
        const char* outputAfter;  // c14n of out.xml; null: not written
    } cases[] = {
        {"ok to OutputXml", u"OK", true, {"script Ptq_Initialize", "script OK_OnClick", "EndDialog -1"},
         "<order><who>Ann</who><qty>2</qty></order>", "<order><who>Bo</who><qty>2</qty></order>"},
        {"ok to the input file", u"OK", false, {"script Ptq_Initialize", "script OK_OnClick", "EndDialog -1"},
         "<order><who>Bo</who><qty>2</qty></order>", nullptr},
        {"cancel", u"CANCEL", true, {"script Ptq_Initialize", "script CANCEL_OnClick", "EndDialog 0"},
         "<order><who>Ann</who><qty>2</qty></order>", nullptr},
        {"apply", u"APPLY", true, {"script Ptq_Initialize", "script APPLY_OnClick", "Apply", "EndDialog -1"},
         "<order><who>Ann</who><qty>2</qty></order>", "<order><who>Bo</who><qty>2</qty></order>"},
        {"save", u"SAVE", true, {"script Ptq_Initialize", "script SAVE_OnClick", "EndDialog 0"},
         "<order><who>Ann</who><qty>2</qty></order>", "<order><who>Bo</who><qty>2</qty></order>"},
        {"save and exit", u"SAVE_AND_EXIT", true, {"script Ptq_Initialize", "script SAVE_AND_EXIT_OnClick", "EndDialog -1"},
         "<order><who>Ann</who><qty>2</qty></order>", "<order><who>Bo</who><qty>2</qty></order>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        formstest::WindowScope scope;
        Input input;
        DialogOptions options;
        options.inputFile = input.dir.Win("in.xml");
        if (c.outputXml) options.outputXml = input.dir.Win("out.xml");
        HostLog log;
        {
            FormDialog d(input.settings, options);
            log.Bind(d);
            auto def = Definition(
                u"<f><xfd_header CAPTION='Order'><cmdBar><BUTTON command='OK' caption='&amp;OK'/>"
                u"<BUTTON command='CANCEL' caption='&amp;Cancel'/><BUTTON command='APPLY' caption='[A]pply'/>"
                u"<BUTTON command='SAVE' caption='&amp;Save'/><BUTTON command='SAVE_AND_EXIT' caption='E&amp;xit'/>"
                u"</cmdBar></xfd_header></f>");
            ASSERT_FALSE(d.Show(def.GetInterfacePtr(), false));
            scope.session().RunUntilIdle();
            EXPECT_EQ(TextOf(d, 1).Text(), u"Ann");
            TextOf(d, 1).SetText(u"Bo");
            ASSERT_TRUE(d.Command(c.command));
            scope.session().RunUntilIdle();
            // The user closes what is still open; a dialog that ended
            // already does not end again.
            if (d.Frame().form().Loaded()) d.Frame().frame().Close();
            scope.session().RunUntilIdle();
        }
        EXPECT_EQ(log.lines, c.events);
        EXPECT_EQ(input.C14n("in.xml"), c.inputAfter);
        if (c.outputAfter)
            EXPECT_EQ(input.C14n("out.xml"), c.outputAfter);
        else
            EXPECT_FALSE(std::filesystem::exists(input.dir.File("out.xml")));
    }
}

// A modal show returns once the dialog has closed: true after OK or
// Save-and-exit, false after Cancel.
TEST(FormsDialog, ModalShowTellsHowTheDialogEnded) {
    for (const char16_t* command : {u"OK", u"SAVE_AND_EXIT", u"CANCEL"}) {
        formstest::WindowScope scope;
        Input input;
        DialogOptions options;
        options.saveOnOK = false;
        FormDialog d(input.settings, options);
        std::vector<std::string> ends;
        d.host.EndDialog = [&](std::int16_t r) { ends.push_back(std::to_string(r)); };
        // The start-up script queues the user's click; the modal loop
        // delivers it.
        d.host.doScript = [&](std::u16string& procedure, std::u16string&, std::u16string&, std::int32_t&,
                              std::int32_t&) {
            if (procedure != u"Ptq_Initialize") return;
            std::shared_ptr<clsCmdInfo> cmd;
            ASSERT_TRUE(input.settings.gclsCmdBtn->GetCmdAtKey(command, cmd));
            ClickWindow(d.Frame().CmdBtn(cmd->nIndex).hWnd());
        };
        auto def = Definition(
            u"<f><xfd_header><cmdBar><BUTTON command='OK' caption='&amp;OK'/><BUTTON command='CANCEL' "
            u"caption='&amp;Cancel'/><BUTTON command='SAVE_AND_EXIT' caption='E&amp;xit'/></cmdBar></xfd_header></f>");
        const bool shown = d.Show(def.GetInterfacePtr(), true);
        EXPECT_EQ(shown, std::u16string(command) != u"CANCEL") << std::string(command, command + 2);
        EXPECT_EQ(ends.size(), 1u);
        EXPECT_FALSE(d.Frame().form().Loaded());
    }
}

TEST(FormsDialog, LayoutAndASecondShow) {
    formstest::WindowScope scope;
    Input input;
    FormDialog d(input.settings, {});
    ASSERT_FALSE(d.Show(nullptr, false));
    // Without a header: OK and Cancel; both controls after the wider label.
    EXPECT_EQ(input.settings.nCtrlCmdBtn, 2);
    Control& who = TextOf(d, 1);
    Control& qty = TextOf(d, 2);
    EXPECT_EQ(who.Left(), qty.Left());
    EXPECT_GT(qty.Top(), who.Top());
    EXPECT_EQ(d.Geometry().buttons.size(), 2u);
    EXPECT_FALSE(d.Geometry().scrollShown);

    // A second show is refused and adds nothing.
    auto before = d.Content().Window().Controls().size();
    EXPECT_FALSE(d.Show(nullptr, false));
    EXPECT_EQ(input.settings.gnStatusCode, 500);
    EXPECT_EQ(d.Content().Window().Controls().size(), before);
}

TEST(FormsDialog, EmbeddedDialogsSaveNothing) {
    formstest::WindowScope scope;
    Input input;
    DialogOptions options;
    options.embedded = true;
    options.outputXml = input.dir.Win("out.xml");
    FormDialog d(input.settings, options);
    d.Show(nullptr, false);
    EXPECT_EQ(d.Geometry().frameHeight, d.Geometry().windowHeight + 3);
    EXPECT_FALSE(d.Geometry().linesShown);
    EXPECT_FALSE(d.Save(u""));
    EXPECT_FALSE(std::filesystem::exists(input.dir.File("out.xml")));
}

TEST(FormsDialog, TheControlLimitRefusesTheBuild) {
    formstest::WindowScope scope;
    Input input;
    DialogOptions options;
    options.controlLimit = 1;
    FormDialog d(input.settings, options);
    EXPECT_FALSE(d.Show(nullptr, false));
    EXPECT_EQ(input.settings.gnStatusCode, kStatusTooManyControls);
    EXPECT_FALSE(input.settings.gxfdVisible);
}

// Reviewed renders: the order dialog with its header's five commands, a
// dialog without header (OK and Cancel), the same embedded (no caption, no
// separator lines) and a dialog of 200 records capped at three quarters of
// the screen's height.
TEST(FormsDialog, Renders) {
    std::string many = "<?xml version=\"1.0\"?><order>";
    for (int i = 0; i < 200; ++i) many += "<e" + std::to_string(i) + ">" + std::to_string(i * 7) + "</e" + std::to_string(i) + ">";
    many += "</order>";
    struct Case {
        const char* name;
        std::string input;
        const char16_t* definition;  // null: none
        bool embedded;
    } cases[] = {
        {"dialog-order", std::string("<?xml version=\"1.0\"?><order><who>Ann</who><qty>2</qty><when>20260101</when></order>"),
         u"<f><xfd_header CAPTION='Order' WIDTH='400'><cmdBar width='70'><BUTTON command='OK' caption='&amp;OK'/>"
         u"<BUTTON command='CANCEL' caption='&amp;Cancel'/><BUTTON command='APPLY' caption='&amp;Apply'/>"
         u"<BUTTON command='SAVE' caption='&amp;Save'/><BUTTON command='SAVE_AND_EXIT' caption='E&amp;xit'/>"
         u"</cmdBar></xfd_header></f>",
         false},
        {"dialog-no-header", kInput, nullptr, false},
        {"dialog-embedded", kInput, nullptr, true},
        {"dialog-200-records", many, u"<f><xfd_header CAPTION='Many'/></f>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        formstest::WindowScope scope;
        Input input(c.input);
        DialogOptions options;
        options.embedded = c.embedded;
        FormDialog d(input.settings, options);
        _com_ptr_t<IXMLDOMDocument> def;
        if (c.definition) def = Definition(c.definition);
        d.Show(def.GetInterfacePtr(), false);
        EXPECT_EQ(input.settings.gnStatusCode, 0);
        scope.session().RunUntilIdle();
        formstest::ExpectRender(scope.session(), reinterpret_cast<HWND>(static_cast<std::uintptr_t>(d.Frame().hWnd())),
                                c.name);
        if (std::string(c.name) == "dialog-200-records") {
            EXPECT_EQ(d.Geometry().dialogHeight, 768);
            EXPECT_TRUE(d.Geometry().scrollShown);
            EXPECT_GT(d.Geometry().scrollMax, 0);
        }
    }
}

// The definition's elements drive the build: pages by number in the
// order of their numbers on a tab strip (captions their headings, tags
// their numbers), layout texts as labels, elements the definition leaves
// out not shown, empty pages dropped. Choosing a tab shows its page's
// controls and labels and hides the others'; every page starts under the
// strip.
TEST(FormsDialog, TheDefinitionsElementsBuildTheDialogPageByPage) {
    const std::string dir = std::string(QUILLON_TEST_DATA_DIR) + "/forms/dialog/";
    formstest::WindowScope scope;
    Input input(formstest::ReadText(dir + "order-tabs.xml"));
    FormDialog d(input.settings, {});
    auto def = dom::NewDocument();
    const std::string file = dir + "order-tabs.xfd";
    ASSERT_TRUE(dom::LoadFile(def, std::u16string(file.begin(), file.end())));
    d.Show(def.GetInterfacePtr(), false);
    EXPECT_EQ(input.settings.gnStatusCode, 0);
    Form& window = d.Content().Window();
    std::vector<std::u16string> labels;
    for (std::int32_t k : window.Indexes(u"ctrl_lbl"))
        if (k > 0) labels.push_back(window.Item(u"ctrl_lbl", k).Caption());
    // The third page's frame has the heading as its caption; its
    // description label stays empty and hidden.
    EXPECT_EQ(labels, (std::vector<std::u16string>{u"Who orders", u"who:", u"phone:", u"qty:", u"price:", u"",
                                                    u"when:", u"paid:"}));
    ASSERT_EQ(window.Indexes(u"ctrl_frm"), (std::vector<std::int32_t>{0, 1}));
    Control& frame = window.Item(u"ctrl_frm", 1);
    EXPECT_EQ(frame.Caption(), u"When and how");
    for (std::int32_t k : {5, 6}) EXPECT_EQ(TextOf(d, k).Container(), &frame);
    // Each page's controls are its own; the empty fourth page holds none
    // and has no tab.
    ASSERT_EQ(input.settings.colVisibleCtrls_->size(), 4u);
    DialogTabs& tabs = d.Tabs();
    ASSERT_NE(tabs.Window(), nullptr);
    ASSERT_EQ(tabs.Count(), 3);
    EXPECT_EQ(tabs.Caption(1), u"Customer");
    EXPECT_EQ(tabs.Caption(3), u"Delivery");
    EXPECT_EQ(tabs.PageOf(3), 3);
    EXPECT_EQ(tabs.Current(), 1);
    // Pages share the area: the first element of each page at one top.
    EXPECT_EQ(window.Item(u"ctrl_lbl", 1).Top(), frame.Top());
    EXPECT_LT(TextOf(d, 3).Top(), TextOf(d, 2).Top());
    struct Shown {
        std::int32_t tab;
        std::vector<bool> texts;   // ctrl_txt 1..6 visible
        std::vector<bool> labels;  // ctrl_lbl 1..8 visible
    } steps[] = {
        {1, {true, true, false, false, false, false}, {true, true, true, false, false, false, false, false}},
        {2, {false, false, true, true, false, false}, {false, false, false, true, true, false, false, false}},
        {3, {false, false, false, false, true, true}, {false, false, false, false, false, false, true, true}},
    };
    for (const Shown& step : steps) {
        SCOPED_TRACE(step.tab);
        if (step.tab != 1) {
            // The user clicks the tab.
            RECT r{};
            SendMessageW(tabs.Window(), TCM_GETITEMRECT, static_cast<WPARAM>(step.tab - 1), reinterpret_cast<LPARAM>(&r));
            SendMessageW(tabs.Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 2, r.top + 2));
            SendMessageW(tabs.Window(), WM_LBUTTONUP, 0, MAKELPARAM(r.left + 2, r.top + 2));
        }
        EXPECT_EQ(tabs.Current(), step.tab);
        for (std::size_t k = 0; k < step.texts.size(); ++k)
            EXPECT_EQ(TextOf(d, static_cast<std::int32_t>(k + 1)).Visible(), step.texts[k]) << "text " << k + 1;
        EXPECT_EQ(frame.Visible(), step.tab == 3);
        for (std::size_t k = 0; k < step.labels.size(); ++k)
            EXPECT_EQ(window.Item(u"ctrl_lbl", static_cast<std::int32_t>(k + 1)).Visible(), step.labels[k])
                << "label " << k + 1;
        scope.session().RunUntilIdle();
        formstest::ExpectRender(scope.session(), reinterpret_cast<HWND>(static_cast<std::uintptr_t>(d.Frame().hWnd())),
                                "dialog-order-tabs-" + std::to_string(step.tab));
    }
    // Choosing the shown tab again changes nothing; a tab past the strip
    // is refused.
    EXPECT_TRUE(tabs.Select(3));
    EXPECT_FALSE(tabs.Select(4));
    EXPECT_EQ(tabs.Current(), 3);
}

// The tab strip holds a tab per page with elements, tagged with the
// page's number: pages 1 and 3 give two tabs tagged 1 and 3; equal
// headings stay two tabs; a definition without pages has no strip.
TEST(FormsDialog, TabsStandForThePagesThatHoldElements) {
    struct Case {
        const char16_t* definition;
        std::vector<std::int32_t> pages;
        std::vector<std::u16string> captions;
    } cases[] = {
        {u"<order><__TAB__ index='1' heading='A'><who/></__TAB__><__TAB__ index='3' heading='C'><qty/></__TAB__></order>",
         {1, 3}, {u"A", u"C"}},
        {u"<order><__TAB__ index='1' heading='Same'><who/></__TAB__><__TAB__ index='2' heading='Same'><qty/></__TAB__>"
         u"</order>",
         {1, 2}, {u"Same", u"Same"}},
        {u"<order><__TAB__ index='2' heading='B'><who/><qty/></__TAB__><__TAB__ index='5' heading='E'/></order>",
         {2}, {u"B"}},
        {u"<order><who/><qty/></order>", {}, {}},
    };
    for (const Case& c : cases) {
        const std::u16string_view text(c.definition);
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        formstest::WindowScope scope;
        Input input;
        FormDialog d(input.settings, {});
        auto def = Definition(c.definition);
        d.Show(def.GetInterfacePtr(), false);
        EXPECT_EQ(input.settings.gnStatusCode, 0);
        DialogTabs& tabs = d.Tabs();
        EXPECT_EQ(tabs.Window() != nullptr, !c.pages.empty());
        ASSERT_EQ(tabs.Count(), static_cast<std::int32_t>(c.pages.size()));
        for (std::size_t k = 0; k < c.pages.size(); ++k) {
            EXPECT_EQ(tabs.PageOf(static_cast<std::int32_t>(k + 1)), c.pages[k]);
            EXPECT_EQ(tabs.Caption(static_cast<std::int32_t>(k + 1)), c.captions[k]);
        }
        if (c.pages.size() == 2) {
            // who on the first page, qty on the second.
            EXPECT_TRUE(TextOf(d, 1).Visible());
            EXPECT_FALSE(TextOf(d, 2).Visible());
            EXPECT_TRUE(tabs.Select(2));
            EXPECT_FALSE(TextOf(d, 1).Visible());
            EXPECT_TRUE(TextOf(d, 2).Visible());
        } else {
            EXPECT_TRUE(TextOf(d, 1).Visible());
            EXPECT_TRUE(TextOf(d, 2).Visible());
        }
    }
}

// Framed elements go into a frame control drawn around them: the first
// frame of a build is frame_dbg0 and its first element sits 20 pixels below
// its top; HEIGHT 120 at top 40 puts the next element at 165; a frame
// without HEIGHT whose element ended at 65 is 75 high.
TEST(FormsDialog, FramesHoldTheirElementsAsTheWorkedExamplesSay) {
    struct Case {
        const char16_t* definition;
        std::int32_t frameTop, frameHeight, firstInFrame, after;  // pixels
    } cases[] = {
        {u"<order><__FRAME__ ID='2' heading='F' HEIGHT='120' TOP='40'><who/></__FRAME__><qty/></order>", 40, 120, 20,
         165},
        // who at 20 and the text below it end at 65; the element after a
        // layout text keeps the 20 pixels of spacing below 10 + 75 + 5.
        {u"<order><__FRAME__ heading='G'><who/><__TEXT__>t</__TEXT__></__FRAME__><qty/></order>", 10, 75, 20,
         90 + 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.definition, c.definition + 40));
        formstest::WindowScope scope;
        Input input;
        FormDialog d(input.settings, {});
        auto def = Definition(c.definition);
        d.Show(def.GetInterfacePtr(), false);
        EXPECT_EQ(input.settings.gnStatusCode, 0);
        Form& window = d.Content().Window();
        ASSERT_EQ(window.Indexes(u"ctrl_frm"), (std::vector<std::int32_t>{0, 1}));
        Control& frame = window.Item(u"ctrl_frm", 1);
        EXPECT_EQ(frame.Tag().rfind(u"frame_dbg0", 0), 0u) << std::string(frame.Tag().begin(), frame.Tag().end());
        EXPECT_TRUE(frame.Visible());
        const auto px = [](float twips) { return TwipsToPixels(static_cast<std::int32_t>(twips), true); };
        EXPECT_EQ(px(frame.Top()), c.frameTop);
        EXPECT_EQ(px(frame.Height()), c.frameHeight);
        Control& who = TextOf(d, 1);
        EXPECT_EQ(who.Container(), &frame);
        EXPECT_EQ(px(who.Top()), c.firstInFrame);
        // The frame holds its element whole and the element after it is
        // outside, below the frame.
        EXPECT_LE(who.Left() + who.Width(), frame.Width());
        Control& qty = TextOf(d, 2);
        EXPECT_NE(qty.Container(), &frame);
        EXPECT_EQ(px(qty.Top()), c.after);
    }
}

// A heading or text shows only before an element the dialog shows or a
// frame: not before an element the input lacks, another heading, or at
// the end. A definition whose elements the input lacks shows none.
TEST(FormsDialog, LayoutTextsShowOnlyBeforeShownElements) {
    struct Case {
        const char16_t* definition;
        std::vector<std::u16string> labels;
    } cases[] = {
        {u"<order><__HEADING__>A</__HEADING__><who/><__HEADING__>B</__HEADING__><missing/><qty/></order>",
         {u"A", u"who:", u"qty:"}},
        {u"<order><__HEADING__>A</__HEADING__><__TEXT__>B</__TEXT__><who/><__HEADING__>End</__HEADING__></order>",
         {u"B", u"who:"}},
        {u"<order><__HEADING__>A</__HEADING__><__FRAME__ heading='F'><qty/></__FRAME__></order>",
         {u"A", u"[F]", u"qty:"}},
        {u"<order><__HEADING__>A</__HEADING__><missing/></order>", {}},
    };
    // Nesting deeper than the walk goes leaves a note and no crash.
    std::u16string deep = u"<order><who/>";
    for (int k = 0; k < 300; ++k) deep += u"<g>";
    deep += u"<qty/>";
    for (int k = 0; k < 300; ++k) deep += u"</g>";
    deep += u"</order>";
    {
        formstest::WindowScope scope;
        Input input;
        FormDialog d(input.settings, {});
        auto def = Definition(deep);
        d.Show(def.GetInterfacePtr(), false);
        EXPECT_EQ(d.Content().Window().Indexes(u"ctrl_txt").size(), 2u);  // member 0 and who
        EXPECT_NE(std::find(d.Notes().begin(), d.Notes().end(), u"Elements nested deeper than 200 levels are not shown"),
                  d.Notes().end());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.labels.size(), '*'));
        EXPECT_EQ(LabelsShownFor(c.definition), c.labels);
    }
}

}  // namespace
}  // namespace forms

namespace forms {
namespace {

// Script elements hold code, not values: a definition of a header and
// scripts shows the input's records as one with no elements does, and
// scripts between elements leave them as they are.
TEST(FormsDialog, ScriptElementsAreNoElementsOfTheDialog) {
    const struct {
        const char16_t* definition;
        std::vector<std::u16string> labels;
    } cases[] = {
        {u"<order><xfd_header/><Script language='VBScript'>Sub A()\nEnd Sub</Script></order>", {u"who:", u"qty:"}},
        {u"<order><xfd_header/><SCRIPT language='VBScript'/><script/></order>", {u"who:", u"qty:"}},
        {u"<order><qty/><Script language='VBScript'/><who/></order>", {u"qty:", u"who:"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.definition, c.definition + 40));
        EXPECT_EQ(LabelsShownFor(c.definition), c.labels);
    }
}

}  // namespace
}  // namespace forms

namespace forms {
namespace {

// Whatever ends the dialog writes the recent spatial references, then the
// folders, into the cache file; with neither list the file is not made.
TEST(FormsDialog, TheEndWritesTheRecentListsIntoTheCacheFile) {
    struct Case {
        const char* name;
        const char16_t* command;
        const char16_t* srs;
        const char16_t* folders;
        const char* expected;  // c14n of the file; null: not written
    } cases[] = {
        {"ok", u"OK", u"A[\"one\"]\r\n\r\nB[\"two\"]", u"C:\\Data",
         "<Ptq><CSRS><SRS>A[\"one\"]</SRS><SRS>B[\"two\"]</SRS></CSRS><CFLD><FLD>C:\\Data</FLD></CFLD></Ptq>"},
        {"cancel, folders alone", u"CANCEL", u"", u"D:\\X\r\nE:\\Y",
         "<Ptq><CSRS></CSRS><CFLD><FLD>D:\\X</FLD><FLD>E:\\Y</FLD></CFLD></Ptq>"},
        {"no lists", u"OK", u"", u"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        formstest::WindowScope scope;
        Input input;
        if (*c.srs) {
            ASSERT_TRUE(SetProperty(input.settings, nullptr, u"SRS", c.srs));
        }
        if (*c.folders) {
            ASSERT_TRUE(SetProperty(input.settings, nullptr, u"DIR_CACHE", c.folders));
        }
        DialogOptions options;
        options.saveOnOK = false;
        options.cachePath = input.dir.Win("Ptq.tmp");
        {
            FormDialog d(input.settings, options);
            auto def = Definition(u"<f><xfd_header/></f>");
            ASSERT_FALSE(d.Show(def.GetInterfacePtr(), false));
            scope.session().RunUntilIdle();
            ASSERT_TRUE(d.Command(c.command));
            scope.session().RunUntilIdle();
            EXPECT_TRUE(d.Ended());
        }
        if (c.expected) {
            EXPECT_EQ(input.C14n("Ptq.tmp"), c.expected);
        } else {
            EXPECT_FALSE(std::filesystem::exists(input.dir.File("Ptq.tmp")));
        }
    }
}

}  // namespace
}  // namespace forms
