// The order dialog through XFDef::show as a host runs it: modal, modeless
// and embedded, ended by each command, against the golden updated XML
// (under xmllint --c14n) and the golden host event log of
// tests/data/forms/show; the files written and the ones left alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "forms/engine/Dialog.h"
#include "forms/engine/XFDef.h"
#include "forms/model/CmdBar.h"
#include "forms/modules/Tags.h"
#include "platform/ui/metrics.h"
#include "platform/ui/pump.h"
#include "platform/win32/handles.h"
#include "platform/win32/paths.h"
#include "tests/forms/FormsHost.h"
#include "tests/forms/FormsRender.h"
#include "tests/forms/FormsSession.h"
#include "tests/support/TempDir.h"

namespace forms {
namespace {

namespace fs = std::filesystem;

const std::string kShow = std::string(QUILLON_TEST_DATA_DIR) + "/forms/show/";

std::string Narrow(const std::u16string& s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The canonical form of an XML file, blanks between elements dropped.
std::string C14n(const testsupport::TempDir& dir, const std::string& file) {
    const std::string out = dir.File("c14n.out");
    const std::string cmd = "xmllint --noblanks '" + file + "' | xmllint --c14n - > '" + out + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return "(xmllint failed on " + file + ")";
    return ReadAll(out);
}

// The control of the shown dialog whose tag names the element.
Control* Named(XFDef& x, const char16_t* name) {
    Form& window = x.ContentWindow()->Window();
    for (const char16_t* array : {u"ctrl_txt", u"ctrl_cb", u"ctrl_chk"})
        for (std::int32_t k : window.Indexes(array))
            if (k > 0 && GetTagField(window.Item(array, k).Tag(), kTagName) == name) return &window.Item(array, k);
    return nullptr;
}

// Shows the definitions (no attribute definition when xad is empty) over
// the input, modeless, without saving on OK.
void ShowModeless(XFDef& x, const std::u16string& xad, const std::u16string& xfd, const std::u16string& input) {
    x.SetModeless(true);
    x.SetSaveOnOK(false);
    if (!xad.empty()) x.SetXADef(xad);
    x.SetXFDef(xfd);
    x.SetInputXml(input);
    x.show();
}

// The order fixture copied into the folder and shown modeless.
void ShowOrder(XFDef& x, const testsupport::TempDir& dir) {
    for (const char* file : {"order.xml", "order.XADef", "order.XFDef"}) dir.Write(file, ReadAll(kShow + file));
    // The input brings its attribute definition.
    ShowModeless(x, u"", dir.Win("order.XFDef"), dir.Win("order.xml"));
}

void Click(XFDef& x, const char16_t* command) {
    std::shared_ptr<clsCmdInfo> cmd;
    ASSERT_TRUE(x.Globals().gclsCmdBtn->GetCmdAtKey(command, cmd));
    ClickWindow(x.FrameWrapper()->CmdBtn(cmd->nIndex).hWnd());
}

enum class Mode { Modal, Modeless, Embedded };

// Shown modal, modeless and inside a host window, with and without
// OutputXml, the order dialog is edited on two tabs and ended by each
// command; a command that leaves it open is followed by the close box.
// The host hears each command once and one EndDialog; UpdatedXml and the
// saved file match the command's golden; the save goes to OutputXml when
// set (the input file untouched), else over the input; an embedded dialog
// and a cancelled one write no file.
TEST(FormsXFDefShowMatrix, TheOrderDialogEndsByEachCommand) {
    if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint not installed";
    const struct {
        const char* name;
        Mode mode;
    } modes[] = {{"modal", Mode::Modal}, {"modeless", Mode::Modeless}, {"embedded", Mode::Embedded}};
    const struct {
        const char* name;
        const char16_t* command;
        bool result;  // of a modal show
        bool saves;   // writes a file from a dialog of its own
    } commands[] = {
        {"ok", u"OK", true, true},           {"cancel", u"CANCEL", false, false},
        {"apply", u"APPLY", false, true},    {"save", u"SAVE", false, true},
        {"save-and-exit", u"SAVE_AND_EXIT", true, true},
    };
    const std::string input = ReadAll(kShow + "order.xml");
    for (const auto& m : modes)
        for (const auto& c : commands)
            for (bool outputXml : {true, false}) {
                SCOPED_TRACE(std::string(m.name) + " " + c.name + (outputXml ? " to OutputXml" : " to the input"));
                formstest::WindowScope scope;
                formstest::HostWindow host(true);
                testsupport::TempDir dir;
                for (const char* file : {"order.xml", "order.XADef", "order.XFDef"})
                    dir.Write(file, ReadAll(kShow + file));
                std::vector<std::string> log;
                {
                    XFDef x;
                    x.SetInputXml(dir.Win("order.xml"));
                    x.SetXFDef(dir.Win("order.XFDef"));
                    ASSERT_EQ(x.StatusId(), 0) << Narrow(x.StatusString());
                    if (outputXml) x.SetOutputXml(dir.Win("out.xml"));
                    if (m.mode == Mode::Modeless) x.SetModeless(true);
                    if (m.mode == Mode::Embedded) x.SetParent(host.Handle());
                    x.dialogEvents.EndDialog = [&](std::int16_t r) { log.push_back("EndDialog " + std::to_string(r)); };
                    x.dialogEvents.Apply = [&] { log.push_back("Apply"); };
                    // The start-up edits the dialog and queues the command
                    // and the close box; the dialog's loop delivers them.
                    x.dialogEvents.doScript = [&](std::u16string& p, std::u16string&, std::u16string&, std::int32_t&,
                                                  std::int32_t&) {
                        log.push_back("doScript " + Narrow(p));
                        if (p != u"Ptq_Initialize") return;
                        Control* who = Named(x, u"who");
                        Control* member = Named(x, u"member");
                        Control* ship = Named(x, u"ship");
                        ASSERT_TRUE(who && member && ship);
                        EXPECT_EQ(who->Text(), u"Ann Smith");
                        EXPECT_EQ(ship->ListIndex(), 1);
                        who->SetText(u"Bo Lind");
                        member->SetValue(0);
                        ship->SetListIndex(2);
                        Click(x, c.command);
                        PostMessageW(win32::HandleFromValue<HWND>(x.FrameWrapper()->hWnd()), WM_CLOSE, 0, 0);
                    };
                    const bool shown = x.show();
                    EXPECT_EQ(x.StatusId(), 0) << Narrow(x.StatusString());
                    if (m.mode == Mode::Modal) {
                        EXPECT_EQ(shown, c.result);
                        EXPECT_EQ(x.Dialog(), nullptr);
                    } else {
                        EXPECT_FALSE(shown);
                        scope.session().RunUntilIdle();
                    }
                    const std::string updated = dir.File("updated.xml");
                    std::ofstream(updated, std::ios::binary) << Narrow(x.UpdatedXml());
                    const std::string golden = kShow + c.name + ".out.xml";
                    if (c.saves) {
                        EXPECT_EQ(C14n(dir, updated), C14n(dir, golden));
                    } else {
                        EXPECT_EQ(x.UpdatedXml(), u"") << "nothing was committed";
                    }
                    x.DisposeDialog();
                    scope.session().RunUntilIdle();
                }
                std::string events;
                for (const std::string& line : log) events += line + "\n";
                EXPECT_EQ(events, ReadAll(kShow + c.name + ".events"));
                const bool written = c.saves && m.mode != Mode::Embedded;
                const std::string target = outputXml ? "out.xml" : "order.xml";
                if (written) {
                    EXPECT_EQ(C14n(dir, dir.File(target)), C14n(dir, kShow + c.name + ".out.xml"));
                } else {
                    EXPECT_EQ(dir.Read("order.xml"), input);
                }
                if (outputXml) {
                    EXPECT_EQ(dir.Read("order.xml"), input) << "the input is never written over";
                }
                if (!written || !outputXml) {
                    EXPECT_FALSE(dir.Exists("out.xml"));
                }
                // No temporary file is left beside the target.
                std::vector<std::string> files;
                for (const auto& e : fs::directory_iterator(dir.File(""))) {
                    const std::string name = e.path().filename().string();
                    if (name != "updated.xml" && name != "c14n.out") files.push_back(name);
                }
                EXPECT_EQ(files.size(), 3u + (written && outputXml ? 1u : 0u)) << testing::PrintToString(files);
            }
}


// The texts of the item group's members as the dialog shows them.
std::vector<std::u16string> ItemShown(XFDef& x) {
    std::vector<std::u16string> shown;
    for (const char16_t* name : {u"name", u"qty"}) {
        Control* c = Named(x, name);
        shown.push_back(c ? c->Text() : u"(none)");
    }
    return shown;
}

// Choosing another entry in the item group's selector (as the user picks
// it) shows that entry's values in the member controls, the typed value
// of the entry left stored first; choosing the shown entry again changes
// nothing; OK writes each entry's own values.
TEST(FormsXFDefShowMatrix, TheEntrySelectorShowsTheChosenEntry) {
    formstest::WindowScope scope;
    testsupport::TempDir dir;
    XFDef x;
    ShowOrder(x, dir);
    ASSERT_EQ(x.StatusId(), 0) << Narrow(x.StatusString());
    ASSERT_NE(x.Dialog(), nullptr);
    ASSERT_TRUE(x.Dialog()->Tabs().Select(2));
    scope.session().RunUntilIdle();
    Control* selector = nullptr;
    Form& window = x.ContentWindow()->Window();
    for (std::int32_t k : window.Indexes(u"ctrl_cb"))
        if (k > 0 && GetTagField(window.Item(u"ctrl_cb", k).Tag(), kTagName) == u"item") selector = &window.Item(u"ctrl_cb", k);
    ASSERT_NE(selector, nullptr);
    const HWND box = win32::HandleFromValue<HWND>(selector->hWnd());
    ASSERT_EQ(selector->ListCount(), 5);
    EXPECT_EQ(ItemShown(x), (std::vector<std::u16string>{u"Bolts", u"40"}));
    ASSERT_TRUE(scope.session().Select(box, 2));
    scope.session().RunUntilIdle();
    EXPECT_EQ(selector->Text(), u"B-7");
    EXPECT_EQ(ItemShown(x), (std::vector<std::u16string>{u"Washers", u"100"}));
    // A typed value stays with its entry.
    Named(x, u"name")->SetText(u"Pegs");
    ASSERT_TRUE(scope.session().Select(box, 0));
    scope.session().RunUntilIdle();
    EXPECT_EQ(ItemShown(x), (std::vector<std::u16string>{u"Bolts", u"40"}));
    ASSERT_TRUE(scope.session().Select(box, 2));
    scope.session().RunUntilIdle();
    EXPECT_EQ(ItemShown(x), (std::vector<std::u16string>{u"Pegs", u"100"}));
    // The shown entry chosen again: the boxes keep what they show.
    Named(x, u"qty")->SetText(u"90");
    const bool dirty = x.Globals().g_bIsDirty;
    ASSERT_TRUE(scope.session().Select(box, 2));
    scope.session().RunUntilIdle();
    EXPECT_EQ(ItemShown(x), (std::vector<std::u16string>{u"Pegs", u"90"}));
    EXPECT_EQ(x.Globals().g_bIsDirty, dirty);
    Click(x, u"OK");
    scope.session().RunUntilIdle();
    const std::u16string out = x.UpdatedXml();
    EXPECT_NE(out.find(u"<sku>A-1</sku><name>Bolts</name><qty>40</qty>"), std::u16string::npos) << Narrow(out);
    EXPECT_NE(out.find(u"<sku>B-7</sku><name>Pegs</name><qty>90</qty>"), std::u16string::npos) << Narrow(out);
    EXPECT_EQ(out.find(u"Washers"), std::u16string::npos);
    x.DisposeDialog();
    scope.session().RunUntilIdle();
}


RECT FrameRect(XFDef& x) {
    RECT r{};
    GetWindowRect(win32::HandleFromValue<HWND>(x.FrameWrapper()->hWnd()), &r);
    return r;
}

// A header's start-up position places the frame: "CS" in the middle of the
// screen, any other value at its LEFT and TOP (pixels).
TEST(FormsXFDefShowMatrix, TheHeaderPlacesTheFrame) {
    struct Case {
        const char16_t* header;
        bool centred;
        LONG left, top;
    } cases[] = {
        {u"<xfd_header CAPTION='P' STARTUPPOSITION=' cs '/>", true, 0, 0},
        {u"<xfd_header CAPTION='P' STARTUPPOSITION='MANUAL' LEFT='50' TOP='60'/>", false, 50, 60},
        {u"<xfd_header CAPTION='P' LEFT='70' TOP='0'/>", false, 70, 0},
        // No start-up position and no place: centred.
        {u"<xfd_header CAPTION='P'/>", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.header));
        formstest::WindowScope scope;
        XFDef x;
        ShowModeless(x, u"", u"<order>" + std::u16string(c.header) + u"<who/></order>", u"<order><who>Ann</who></order>");
        ASSERT_NE(x.Dialog(), nullptr) << Narrow(x.StatusString());
        const RECT r = FrameRect(x);
        if (c.centred) {
            EXPECT_LE(std::abs((r.left + r.right) / 2 - GetSystemMetrics(SM_CXSCREEN) / 2), 1) << r.left;
            EXPECT_LE(std::abs((r.top + r.bottom) / 2 - GetSystemMetrics(SM_CYSCREEN) / 2), 1) << r.top;
        } else {
            EXPECT_EQ(r.left, c.left);
            EXPECT_EQ(r.top, c.top);
        }
        x.DisposeDialog();
        scope.session().RunUntilIdle();
    }
}


// The dialog's tooltips show at once under the mouse and stay 20 seconds.
TEST(FormsXFDefShowMatrix, TooltipsShowAtOnceForTwentySeconds) {
    formstest::WindowScope scope;
    XFDef x;
    ShowModeless(x, u"<order qty_LONGDESCRIPTION_='How many'><who/><qty/></order>",
                 u"<order><xfd_header CAPTION='T'/><who/><qty/></order>", u"<order><who>Ann</who><qty>2</qty></order>");
    ASSERT_NE(x.Dialog(), nullptr) << Narrow(x.StatusString());
    const HWND tip = win32::HandleFromValue<HWND>(x.Dialog()->Tooltips().Window());
    ASSERT_NE(tip, nullptr);
    Control* qty = Named(x, u"qty");
    ASSERT_NE(qty, nullptr);
    const HWND box = win32::HandleFromValue<HWND>(qty->hWnd());
    scope.session().RunUntilIdle();
    scope.session().MoveTo(box, POINT{5, 5});
    scope.session().Advance(10);
    EXPECT_TRUE(IsWindowVisible(tip)) << "no initial delay";
    scope.session().Advance(19000);
    EXPECT_TRUE(IsWindowVisible(tip)) << "still shown after 19 seconds";
    scope.session().Advance(1100);
    EXPECT_FALSE(IsWindowVisible(tip)) << "gone after 20 seconds";
    x.DisposeDialog();
    scope.session().RunUntilIdle();
}


// The order dialog as XFDef::show builds it, each tab chosen, against the
// reviewed renders show-order-1..3 (tests/data/forms/show/README.md).
TEST(FormsXFDefShowMatrix, RendersOfTheOrderDialogsTabs) {
    formstest::WindowScope scope;
    testsupport::TempDir dir;
    XFDef x;
    ShowOrder(x, dir);
    ASSERT_NE(x.Dialog(), nullptr) << Narrow(x.StatusString());
    EXPECT_EQ(x.Dialog()->Tabs().Count(), 3);
    for (std::int32_t tab = 1; tab <= 3; ++tab) {
        SCOPED_TRACE(tab);
        ASSERT_TRUE(x.Dialog()->Tabs().Select(tab));
        scope.session().RunUntilIdle();
        formstest::ExpectRender(scope.session(), win32::HandleFromValue<HWND>(x.FrameWrapper()->hWnd()),
                                "show-order-" + std::to_string(tab));
    }
    x.DisposeDialog();
    scope.session().RunUntilIdle();
}

}  // namespace
}  // namespace forms
