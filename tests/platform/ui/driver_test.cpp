// The test driver: leftovers and unimplemented messages fail, the fault
// switch runs every caller's error path, the responder answers modal
// calls, scripts are read with line and column, scenarios match goldens.
#include <fstream>
#include <sstream>

#include "platform/ui/builtin.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/menus.h"
#include "platform/ui/responder.h"
#include "platform/ui/test/script.h"
#include "platform/ui/tooltips.h"
#include "platform/win32/dialog.h"
#include "platform/win32/resfile.h"
#include "platform/win32/resource_layouts.h"
#include "platform/win32/module.h"
#include "tests/platform/ui/fixture.h"

namespace {

using namespace uitest;

bool Contains(const std::vector<std::string>& v, const std::string& part) {
    for (const std::string& s : v)
        if (s.find(part) != std::string::npos) return true;
    return false;
}

LRESULT Plain(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(h, m, wp, lp); }

void RegisterPlain() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Plain;
    wc.lpszClassName = u"UiPlain";
    RegisterClassExW(&wc);
}

TEST(Driver, LeftoversFailTheSession) {
    CollectedFailures f;
    HWND w = nullptr;
    HHOOK h = nullptr;
    UINT_PTR threadTimer = 0;
    {
        ui::test::Session s;
        RegisterPlain();
        w = CreateWindowExW(0, u"UiPlain", u"Left", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
        SetTimer(w, 1, 100, nullptr);
        threadTimer = SetTimer(nullptr, 0, 100, nullptr);
        h = SetWindowsHookExW(WH_GETMESSAGE, [](int c, WPARAM wp, LPARAM lp) { return CallNextHookEx(nullptr, c, wp, lp); },
                              nullptr, 0);
        GlobalAddAtomW(u"LeftAtom");
    }
    EXPECT_TRUE(Contains(f.failures, "1 window(s) left"));
    EXPECT_TRUE(Contains(f.failures, "2 timer(s) left"));
    EXPECT_TRUE(Contains(f.failures, "1 hook(s) left"));
    EXPECT_TRUE(Contains(f.failures, "1 registered class(es) left"));
    EXPECT_TRUE(Contains(f.failures, "1 atom(s) left"));
    EXPECT_TRUE(Contains(f.failures, "#1 UiPlain id=0 WS_POPUP (0,0)-(5,5) \"Left\""));  // with the dump
    // Cleaned up, a session passes.
    KillTimer(w, 1);
    DestroyWindow(w);
    UnhookWindowsHookEx(h);
    UnregisterClassW(u"UiPlain", nullptr);
    GlobalDeleteAtom(GlobalFindAtomW(u"LeftAtom"));
    KillTimer(nullptr, threadTimer);
    EXPECT_EQ(ui::CountObjects().timers, 0u);
    f.failures.clear();
}

TEST(Driver, UnimplementedMessageToABuiltInClassFails) {
    CollectedFailures f;
    {
        ui::test::Session s;
        HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, nullptr, nullptr,
                                   nullptr, nullptr);
        EXPECT_EQ(SendMessageW(tip, WM_USER + 99, 0, 0), 0);
        DestroyWindow(tip);
    }
    ASSERT_EQ(f.failures.size(), 1u);
    EXPECT_TRUE(Contains(f.failures, "message 0x0463 to tooltips_class32 is not implemented"));
}

TEST(Driver, ModalLoopIdleWithoutInputFails) {
    CollectedFailures f;
    {
        ui::test::Session s;
        MSG m;
        EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), FALSE);  // ended instead of blocking
    }
    EXPECT_TRUE(Contains(f.failures, "a modal loop went idle without input"));
}

// A caller that makes a frame and two children and cleans up when any
// creation fails.
bool MakeFrame() {
    HWND frame = CreateWindowExW(0, u"UiPlain", u"Frame", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    if (!frame) return false;
    for (int id : {1, 2}) {
        if (!CreateWindowExW(0, u"UiPlain", u"", WS_CHILD, 0, 0, 10, 10, frame,
                             reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr)) {
            DestroyWindow(frame);
            return false;
        }
    }
    DestroyWindow(frame);
    return true;
}

TEST(Driver, FaultSwitchRunsEveryErrorPath) {
    CollectedFailures f;
    {
        ui::test::Session s;
        RegisterPlain();
        std::vector<bool> results;
        EXPECT_EQ(s.ForEachCreateFailure([&] { results.push_back(MakeFrame()); }), 3);
        EXPECT_EQ(results, (std::vector<bool>{false, false, false, true}));
        UnregisterClassW(u"UiPlain", nullptr);
    }
    EXPECT_TRUE(f.failures.empty()) << f.failures.front();
}

class ResponderTest : public UiTest {};

TEST_F(ResponderTest, BoxesAreRecordedAndAnswered) {
    HWND w = Top(u"W");
    session->Respond(u"Survey", u"No");
    session->Respond(u"*", u"Retry");
    EXPECT_EQ(MessageBoxW(w, u"Save the edits?", u"Survey", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBoxExW(w, u"Locked", u"Lock", MB_RETRYCANCEL | MB_RTLREADING, 0x0C01), IDRETRY);
    const auto& calls = session->ModalCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].owner, w);
    EXPECT_EQ(calls[0].text, u"Save the edits?");
    EXPECT_EQ(calls[0].style, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(calls[1].language, 0x0C01);
    EXPECT_EQ(calls[1].caption, u"Lock");
}

TEST(Responder, UnansweredBoxFailsAndTakesTheDefault) {
    CollectedFailures f;
    {
        ui::test::Session s;
        EXPECT_EQ(MessageBoxW(nullptr, u"Gone", u"Err", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    }
    EXPECT_TRUE(Contains(f.failures, "unanswered MessageBox \"Err\": \"Gone\""));
}

TEST(Responder, HeadlessTakesTheDefaultButton) {
    ui::TakeModalCalls();
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxExW(nullptr, u"t", u"c", MB_YESNO | MB_DEFBUTTON2, 0), IDNO);
    EXPECT_EQ(ui::TakeModalCalls().size(), 2u);
}

HMODULE MenuModule() {
    static const HMODULE m = [] {
        win32::Menu menu;
        win32::MenuItem popup;
        popup.popup = true;
        popup.text = u"Columns";
        popup.items = {{0, 0, 200, 0, u"Name", false, {}}, {1, 0, 201, 0, u"Project", false, {}},
                       {0, 0, 202, 0, u"Class", false, {}}};
        menu.items = {popup};
        win32::ResourceEntry e;
        e.type = win32::ResourceId::Ordinal(win32::kResourceMenu);
        e.name = win32::ResourceId::Ordinal(300);
        e.language = 0x409;
        e.data = win32::WriteMenu(menu);
        HMODULE module = win32::RegisterModule(u"UiMenuLib");
        const auto table = win32::WriteResourceFile({e});
        win32::RegisterResources(module, table.data(), table.size());
        return module;
    }();
    return m;
}

TEST_F(ResponderTest, PopupMenusThroughTheResponder) {
    HWND w = Top(u"W");
    session->RunUntilIdle();
    HMENU bar = LoadMenuW(MenuModule(), MAKEINTRESOURCEW(300));
    ASSERT_NE(bar, nullptr);
    HMENU columns = GetSubMenu(bar, 0);
    session->Respond(u"", u"202");
    EXPECT_EQ(TrackPopupMenu(columns, TPM_RETURNCMD | TPM_RIGHTBUTTON, 40, 50, 0, w, nullptr), 202);
    ASSERT_EQ(session->ModalCalls().size(), 1u);
    EXPECT_EQ(session->ModalCalls()[0].choices, (std::vector<int>{200, 202}));  // 201 is grayed
    EXPECT_EQ(session->ModalCalls()[0].point.x, 40);
    // A grayed command cannot be chosen; without TPM_RETURNCMD the choice comes as WM_COMMAND.
    session->Respond(u"", u"201");
    EXPECT_EQ(TrackPopupMenu(columns, TPM_RETURNCMD, 0, 0, 0, w, nullptr), 0);
    session->Respond(u"", u"200");
    Log().clear();
    EXPECT_TRUE(TrackPopupMenu(columns, 0, 0, 0, 0, w, nullptr));
    session->RunUntilIdle();
    EXPECT_EQ(Only({"WM_COMMAND"}), (std::vector<std::string>{"W WM_COMMAND"}));
    EXPECT_TRUE(DestroyMenu(bar));
}

struct BadLine {
    const char* script;
    const char* error;
};

TEST(Script, BadLinesAreRefusedWithLineAndColumn) {
    const BadLine cases[] = {
        {"Click", "line 1, column 6: a control id or #ordinal expected"},
        {"RunUntilIdle\n  Jump 3", "line 2, column 3: unknown command \"Jump\""},
        {"Key F99", "line 1, column 5: unknown key"},
        {"Key TAB Meta", "line 1, column 9: a modifier is Shift, Ctrl or Alt"},
        {"Type \"open", "line 1, column 6: the text has no closing quote"},
        {"Type hello", "line 1, column 6: a text in double quotes expected"},
        {"Advance 99999999999", "line 1, column 9: milliseconds from 0 to 86400000 expected"},
        {"Respond \"Box\"", "line 1, column 14: an action expected"},
        {"Dump now", "line 1, column 6: unexpected text after the command"},
        {"Type \"a\\n\"", "line 1, column 8: only \\\" and \\\\ escape"},
    };
    for (const BadLine& c : cases) {
        std::vector<ui::test::Command> out;
        std::vector<std::string> errors;
        EXPECT_FALSE(ui::test::ParseScript(c.script, out, errors)) << c.script;
        ASSERT_EQ(errors.size(), 1u) << c.script;
        EXPECT_EQ(errors[0], c.error);
    }
    std::vector<ui::test::Command> out;
    std::vector<std::string> errors;
    EXPECT_TRUE(ui::test::ParseScript("# comment\r\nClick #3 right\nKey a Shift Alt  # trailing\n\nRespond \"*\" \"C:\\\\x\"\n",
                                      out, errors));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_TRUE(out[0].byOrdinal && out[0].right && out[0].number == 3);
    EXPECT_EQ(out[1].vk, static_cast<UINT>('A'));
    EXPECT_EQ(out[1].modifiers, ui::kShift | ui::kAlt);
    EXPECT_EQ(out[2].action, u"C:\\x");
}

}  // namespace

namespace {

using namespace uitest;

class CommonDialogTest : public UiTest {};

TEST_F(CommonDialogTest, FileAndColourDialogsThroughTheResponder) {
    HWND w = Top(u"W");
    WCHAR file[32] = u"roads";
    WCHAR title[16];
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = w;
    ofn.lpstrFile = file;
    ofn.nMaxFile = 32;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = 16;
    ofn.lpstrTitle = u"Export";
    ofn.lpstrDefExt = u"lyr";
    session->Respond(u"Export", u"C:\\maps\\roads");
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(std::u16string(file), u"C:\\maps\\roads.lyr");
    EXPECT_EQ(ofn.nFileOffset, 8);
    EXPECT_EQ(ofn.nFileExtension, 14);
    EXPECT_EQ(std::u16string(title), u"roads.lyr");
    EXPECT_EQ(session->ModalCalls().back().text, u"roads");
    // Too long for the buffer: refused with the room needed.
    session->Respond(u"Open", u"C:\\a\\very\\long\\path\\that\\does\\not\\fit.lyr");
    ofn.lpstrTitle = nullptr;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
    EXPECT_EQ(file[0], 42);
    session->Respond(u"Open", u"Cancel");
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = w;
    session->Respond(u"Color", u"#102030");
    ASSERT_TRUE(ChooseColorW(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(0x10, 0x20, 0x30));
}

}  // namespace
