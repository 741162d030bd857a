// Dialogs from templates: base units, WM_INITDIALOG, DLGINIT, navigation,
// modal loops and their faults, the item helpers.
#include "platform/ui/dialogs/dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/menus.h"
#include "platform/ui/paint.h"
#include "platform/ui/render.h"
#include "platform/ui/pump.h"
#include "platform/ui/test/session.h"
#include "platform/ui/window.h"
#include "platform/win32/module.h"
#include "platform/win32/resfile.h"
#include "platform/win32/resource.h"
#include "platform/win32/resource_layouts.h"

namespace {

using win32::DialogItem;
using win32::DialogTemplate;
using win32::ResourceId;

std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// Where the stand-ins note their focus while a scenario runs.
ui::test::Session* g_scenario = nullptr;
void NoteFocus(HWND h, UINT m) {
    if (m == WM_SETFOCUS && g_scenario) g_scenario->Note("focus " + std::to_string(GetDlgCtrlID(h)));
}

constexpr UINT kBmGetCheck = 0xF0, kBmSetCheck = 0xF1, kBmSetStyle = 0xF4, kBmClick = 0xF5;

// Stand-ins for the standard controls, answering the dialog codes theirs do.
LRESULT CALLBACK ButtonProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    // The low four bits of the style hold the button's type: 0 push, 1 default push, 4 radio, 9
    // automatic radio. They are read afresh for each message because kBmSetStyle changes them.
    const DWORD type = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & 0xF;
    NoteFocus(h, m);
    switch (m) {
        case WM_GETDLGCODE:
            if (type == 0) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            if (type == 1) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (type == 4 || type == 9) return DLGC_BUTTON | DLGC_RADIOBUTTON;
            return DLGC_BUTTON;
        case kBmSetStyle:
            // Replaces the type bits and keeps the rest, so a default button given 0 becomes a
            // plain one without losing WS_TABSTOP or WS_VISIBLE. The default button test reads
            // these bits back.
            SetWindowLongW(h, GWL_STYLE, static_cast<LONG>((static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & ~0xFu) | (wp & 0xF)));
            return 0;
        case kBmGetCheck: return GetWindowLongPtrW(h, GWLP_USERDATA);
        case kBmSetCheck: SetWindowLongPtrW(h, GWLP_USERDATA, static_cast<LONG_PTR>(wp)); return 0;
        // An automatic radio checks itself but leaves its neighbours' checks alone. The command is
        // sent to the direct parent, so button 202 reports to the page, not to the outer dialog;
        // both use TestDialogProc, so it lands in Commands either way.
        case kBmClick:
            if (type == 9) SetWindowLongPtrW(h, GWLP_USERDATA, 1);
            SendMessageW(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), 0), reinterpret_cast<LPARAM>(h));
            return 0;
        default: return DefWindowProcW(h, m, wp, lp);
    }
}

LRESULT CALLBACK EditProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    NoteFocus(h, m);
    // Asks for characters and arrows but not for Tab or Enter. A bare g is therefore typed instead
    // of being taken as a mnemonic, while Tab still moves on and Enter still reaches the default
    // button.
    if (m == WM_GETDLGCODE) return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    if (m == WM_CHAR) Log().push_back("char " + std::string(1, static_cast<char>(wp)));
    return DefWindowProcW(h, m, wp, lp);
}

LRESULT CALLBACK LabelProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_GETDLGCODE) return DLGC_STATIC;
    // The font is kept in the window's user data so that WM_GETFONT can hand it back, which is how
    // the base unit test sees that the dialog gave its font to the control.
    if (m == WM_SETFONT) SetWindowLongPtrW(h, GWLP_USERDATA, static_cast<LONG_PTR>(wp));
    if (m == WM_GETFONT) return GetWindowLongPtrW(h, GWLP_USERDATA);
    return DefWindowProcW(h, m, wp, lp);
}

LRESULT CALLBACK ListProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    // Reads the text as null-ended UTF-16 and narrows it a character at a time, which suits the
    // plain ASCII the tests use.
    if (m == 0x0180) {  // LB_ADDSTRING
        std::string s;
        for (auto* p = reinterpret_cast<const char16_t*>(lp); *p; ++p) s += static_cast<char>(*p);
        Log().push_back("add " + s);
        return 0;
    }
    if (m == 0x0376) Log().push_back("data " + std::to_string(wp));  // a control's stream
    if (m == WM_CREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
        // Two bytes come before the item's own data, so index 2 is its first byte: extra = {42}
        // logs 42. An item without extra data has a null pointer here and logs nothing.
        if (cs->lpCreateParams)
            Log().push_back("creation data " + std::to_string(static_cast<const std::uint8_t*>(cs->lpCreateParams)[2]));
    }
    return DefWindowProcW(h, m, wp, lp);
}

HMODULE Module() {
    // Registered once and kept for the whole process, so the tests share one handle. Window
    // classes, by contrast, are registered and removed around each test.
    static HMODULE m = win32::RegisterModule(u"dialog_test_module");
    return m;
}

DialogItem Item(const char16_t* cls, const char16_t* text, std::uint32_t id, std::uint32_t style, std::int16_t x,
                std::int16_t y, std::int16_t cx, std::int16_t cy) {
    DialogItem i;
    i.windowClass = ResourceId::Text(cls);
    i.title = ResourceId::Text(text);
    i.id = id;
    // The caller gives only the styles that matter to a test; child and visible are added here.
    // Positions and sizes are in dialog units, not pixels.
    i.style = style | WS_CHILD | WS_VISIBLE;
    i.x = x, i.y = y, i.cx = cx, i.cy = cy;
    return i;
}

DialogTemplate Dialog(const char16_t* title, std::uint32_t style) {
    DialogTemplate t;
    t.style = style;
    t.title = title;
    t.x = 10, t.y = 10, t.cx = 200, t.cy = 100;
    // The font fields are filled only along with DS_SETFONT, so that the style and the data
    // written after it agree.
    if (style & DS_SETFONT) {
        t.hasFont = true;
        t.pointSize = 8;
        t.weight = 400;
        t.face = u"MS Shell Dlg";
    }
    return t;
}

constexpr DWORD kPopup = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// The navigation dialog: a label and edit, a radio group (one disabled),
// push buttons with OK the default, and a DS_CONTROL page added after.
DialogTemplate NavigationTemplate() {
    DialogTemplate t = Dialog(u"Navigation", kPopup | WS_VISIBLE);
    // The order of the items is the Tab order. WS_GROUP on 102 and again on 106 bounds the radio
    // group to 102 through 105, and of those only 102 is a tab stop, so Tab goes from 102 straight
    // to 106 while the arrows move within the group.
    t.items = {
        Item(u"TLabel", u"&Name:", 100, 0, 5, 5, 30, 8),
        Item(u"TEdit", u"", 101, WS_TABSTOP | WS_GROUP, 40, 5, 60, 12),
        Item(u"TButton", u"R&ed", 102, 9 | WS_TABSTOP | WS_GROUP, 5, 20, 40, 10),
        Item(u"TButton", u"&Green", 103, 9, 5, 32, 40, 10),
        Item(u"TButton", u"Blue", 104, 9 | WS_DISABLED, 5, 44, 40, 10),
        Item(u"TButton", u"Cyan", 105, 9, 5, 56, 40, 10),
        Item(u"TButton", u"&Apply", 106, WS_TABSTOP | WS_GROUP, 60, 80, 40, 14),
        Item(u"TButton", u"OK", IDOK, 1 | WS_TABSTOP, 105, 80, 40, 14),
        Item(u"TButton", u"Cancel", IDCANCEL, WS_TABSTOP, 150, 80, 40, 14),
    };
    return t;
}

DialogTemplate PageTemplate() {
    // DS_CONTROL with WS_CHILD lets the page's controls join the Tab order of the dialog around
    // it. Created after that dialog's own items, they follow its Cancel button.
    DialogTemplate t = Dialog(u"", DS_SETFONT | DS_CONTROL | WS_CHILD | WS_VISIBLE);
    t.x = 110, t.y = 20, t.cx = 80, t.cy = 50;
    t.items = {
        Item(u"TEdit", u"", 201, WS_TABSTOP | WS_GROUP, 5, 5, 60, 12),
        Item(u"TButton", u"&Page", 202, WS_TABSTOP, 5, 25, 40, 14),
    };
    return t;
}

std::vector<int>& Commands() {
    // Holds the ids in order of arrival. Tests clear it before a step whose commands they want to
    // see alone.
    static std::vector<int> c;
    return c;
}

// What the tests' dialog procedures do, set per test.
std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)>& Behaviour() {
    static std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> f;
    return f;
}

INT_PTR CALLBACK TestDialogProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    // Recorded before the behaviour runs, so a command is listed even when the behaviour ends the
    // dialog on it or ignores it.
    if (m == WM_COMMAND) Commands().push_back(LOWORD(wp));
    if (m == WM_COMMAND && g_scenario) g_scenario->Note("command " + std::to_string(LOWORD(wp)));
    if (Behaviour()) return Behaviour()(h, m, wp, lp);
    // With no behaviour set, TRUE for WM_INITDIALOG puts the focus on the first tab stop, and
    // nothing ever ends the dialog. A modal test therefore has to set a behaviour, unless it wants
    // the idle failure.
    return m == WM_INITDIALOG ? TRUE : FALSE;
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Makes the session's complaints into test failures. It is set before the session exists
        // and removed after the session is gone, so it covers the session's whole life.
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        const struct {
            const char16_t* name;
            WNDPROC proc;
        } classes[] = {{u"TButton", ButtonProc}, {u"TEdit", EditProc}, {u"TLabel", LabelProc}, {u"TList", ListProc},
                       {u"{8856F961-340A-11D0-A96B-00C04FD705A2}", ListProc}, {u"TOwner", DefWindowProcW}};
        for (const auto& c : classes) {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = c.proc;
            wc.hInstance = Module();
            wc.lpszClassName = c.name;
            ASSERT_NE(RegisterClassExW(&wc), 0);
        }
        Log().clear();
        Commands().clear();
        Behaviour() = nullptr;
        owner = CreateWindowExW(0, u"TOwner", u"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 500, 400,
                                nullptr, nullptr, Module(), nullptr);
        session->RunUntilIdle();
    }
    void TearDown() override {
        // The owner goes before the classes, since a class cannot be unregistered while a window
        // of it exists. Finish runs after both, when the test's own windows and classes should be
        // gone.
        DestroyWindow(owner);
        for (const char16_t* n : {u"TButton", u"TEdit", u"TLabel", u"TList", u"{8856F961-340A-11D0-A96B-00C04FD705A2}",
                                  u"TOwner"})
            UnregisterClassW(n, Module());
        Behaviour() = nullptr;
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    HWND Modeless(const DialogTemplate& t, HWND parent, std::string* why = nullptr) {
        // The bytes last only for this call while the dialog lives on, so the dialog must not keep
        // pointers into them. A failure gives a null window, with the reason in why if the caller
        // passed one.
        const std::vector<std::uint8_t> bytes = win32::WriteDialogTemplate(t);
        return ui::CreateDialogFromTemplate(Module(), bytes.data(), bytes.size(), nullptr, 0, parent, TestDialogProc,
                                            0, why);
    }
    // Returns only when the loop ends: with the value given to EndDialog, or with -1 when the
    // dialog cannot be made or the loop goes idle. Empty init data is passed as a null pointer.
    INT_PTR Modal(const DialogTemplate& t, const std::vector<std::uint8_t>& init = {}) {
        const std::vector<std::uint8_t> bytes = win32::WriteDialogTemplate(t);
        return ui::DialogBoxFromTemplate(Module(), bytes.data(), bytes.size(), init.empty() ? nullptr : init.data(),
                                         init.size(), owner, TestDialogProc, 0);
    }
    // Keys through the dialog's own loop, as a program's message loop runs.
    void Pump(HWND dlg) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            // A message the dialog has handled must not be dispatched again, or one key would act
            // twice. Peeking rather than waiting lets the function return once the queue is empty.
            if (!IsDialogMessageW(dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
        }
    }
    std::unique_ptr<ui::test::Session> session;
    HWND owner = nullptr;
};

// Dialog units by the fixed 6 x 13 base units, MulDiv-rounded; the font
// reaches every control; the client area is the template's size.
TEST_F(DialogTest, BaseUnitsGivePixelRectangles) {
    DialogTemplate t = Dialog(u"Units", kPopup);
    t.items = {Item(u"TLabel", u"x", 100, 0, 7, 7, 50, 14), Item(u"TLabel", u"y", 101, 0, 3, 5, 1, 1)};
    HWND dlg = Modeless(t, owner);
    ASSERT_NE(dlg, nullptr);
    RECT c;
    GetClientRect(dlg, &c);
    // 200 units across at 6 / 4 pixels each make 300.
    EXPECT_EQ(c.right, 300);
    EXPECT_EQ(c.bottom, 163);  // 100 * 13 / 8 = 162.5
    struct Case {
        int id;
        RECT rect;
    } cases[] = {{100, {11, 11, 86, 34}}, {101, {5, 8, 7, 10}}};
    for (const Case& k : cases) {
        RECT r;
        GetWindowRect(GetDlgItem(dlg, k.id), &r);
        POINT o{0, 0};
        ClientToScreen(dlg, &o);
        // Moves the screen rectangle to the dialog's client origin, which the template's positions
        // are measured from.
        OffsetRect(&r, -o.x, -o.y);
        EXPECT_EQ(r.left, k.rect.left) << k.id;
        EXPECT_EQ(r.top, k.rect.top) << k.id;
        EXPECT_EQ(r.right, k.rect.right) << k.id;
        EXPECT_EQ(r.bottom, k.rect.bottom) << k.id;
        EXPECT_NE(SendMessageW(GetDlgItem(dlg, k.id), WM_GETFONT, 0, 0), 0) << k.id;
    }
    EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(6, 13));
    // Across, 4 * 6 / 4 = 6; down, 8 * 13 / 8 = 13 and 16 * 13 / 8 = 26.
    RECT m{4, 8, 8, 16};
    ASSERT_TRUE(MapDialogRect(dlg, &m));
    EXPECT_EQ(m.left, 6);
    EXPECT_EQ(m.top, 13);
    EXPECT_EQ(m.bottom, 26);
    // Placed from the owner's client area.
    RECT w;
    GetWindowRect(dlg, &w);
    POINT o{0, 0};
    ClientToScreen(owner, &o);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, GetWindowLongW(dlg, GWL_STYLE), FALSE, GetWindowLongW(dlg, GWL_EXSTYLE));
    EXPECT_EQ(w.left, o.x + 15);  // the window's corner at the template's place
    DestroyWindow(dlg);
}

// A nonzero WM_INITDIALOG answer focuses the first tab stop; zero leaves
// the focus where the procedure put it.
TEST_F(DialogTest, InitDialogAnswerDecidesTheFocus) {
    struct Case {
        bool answer;
        int setFocusTo;  // 0: none
        int expected;
    } cases[] = {{true, 0, 101}, {false, IDCANCEL, IDCANCEL}, {true, IDCANCEL, 101}};
    for (const Case& k : cases) {
        Behaviour() = [&](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
            if (m != WM_INITDIALOG) return FALSE;
            if (k.setFocusTo) SetFocus(GetDlgItem(h, k.setFocusTo));
            return k.answer;
        };
        HWND dlg = Modeless(NavigationTemplate(), owner);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), k.expected) << k.answer << " " << k.setFocusTo;
        // The behaviour refers to this round's case, so the dialog has to be gone before the next
        // round begins.
        DestroyWindow(dlg);
    }
}

// The navigation table: the focused control after each key or message.
TEST_F(DialogTest, NavigationTable) {
    HWND dlg = Modeless(NavigationTemplate(), owner);
    ASSERT_NE(dlg, nullptr);
    HWND page = Modeless(PageTemplate(), dlg);
    ASSERT_NE(page, nullptr);
    // The template never asks for this style; DS_CONTROL brings it. It is what lets the search for
    // the next control go down into the page.
    EXPECT_TRUE(GetWindowLongW(page, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    ASSERT_EQ(GetDlgCtrlID(GetFocus()), 101);
    auto key = [&](UINT vk, unsigned mods = 0) {
        // Copies the key and modifiers, since the parameters are gone by the time the step runs.
        return [=, this] {
            ui::InputKeyStroke(vk, mods);
            Pump(dlg);
        };
    };
    auto chr = [&](char16_t c) {
        return [=, this] {
            ui::InputChar(c);
            Pump(dlg);
        };
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        int focus;
        int command;  // the WM_COMMAND it made, or 0
    } steps[] = {
        {"Tab", key(VK_TAB), 102, 0},
        {"Tab skips the group's other radios", key(VK_TAB), 106, 0},
        {"Tab", key(VK_TAB), IDOK, 0},
        {"Tab", key(VK_TAB), IDCANCEL, 0},
        {"Tab into the DS_CONTROL page", key(VK_TAB), 201, 0},
        {"Tab", key(VK_TAB), 202, 0},
        {"Tab wraps", key(VK_TAB), 101, 0},
        {"Shift+Tab wraps back", key(VK_TAB, ui::kShift), 202, 0},
        {"Shift+Tab", key(VK_TAB, ui::kShift), 201, 0},
        {"the edit takes arrows", key(VK_DOWN), 201, 0},
        {"WM_NEXTDLGCTL to a control", [&] { SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 102)), TRUE); }, 102, 0},
        {"Down in the group clicks the radio", key(VK_DOWN), 103, 103},
        {"Down skips the disabled radio", key(VK_DOWN), 105, 105},
        {"Down wraps in the group", key(VK_DOWN), 102, 102},
        {"Up wraps back", key(VK_UP), 105, 105},
        {"WM_NEXTDLGCTL next", [&] { SendMessageW(dlg, WM_NEXTDLGCTL, 0, FALSE); }, 106, 0},
        {"Enter on a push button", key(VK_RETURN), 106, 106},
        {"mnemonic g without Alt on a button", chr(u'g'), 103, 103},
        {"Alt+N: the label's control", key('N', ui::kAlt), 101, 0},
        {"the edit takes the character", chr(u'g'), 101, 0},
        {"Enter in the edit: the default button", key(VK_RETURN), 101, IDOK},
        {"Alt+A clicks the push button, focus stays", key('A', ui::kAlt), 101, 106},
        {"Alt+P reaches into the page", key('P', ui::kAlt), 101, 202},
        {"Esc", key(VK_ESCAPE), 101, IDCANCEL},
    };
    for (const Step& s : steps) {
        // Cleared for each step, so that 0 in the table really means the step made no command.
        Commands().clear();
        s.act();
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), s.focus) << s.what;
        EXPECT_EQ(Commands().empty() ? 0 : Commands().back(), s.command) << s.what;
    }
    DestroyWindow(dlg);
}

// The focused push button shows as the default; away from buttons the
// default id's button does again.
TEST_F(DialogTest, DefaultButtonFollowsTheFocus) {
    HWND dlg = Modeless(NavigationTemplate(), owner);
    ASSERT_NE(dlg, nullptr);
    auto type = [&](int id) { return GetWindowLongW(GetDlgItem(dlg, id), GWL_STYLE) & 0xF; };
    // The low word is the default id, taken from the template's one button of type 1, and the high
    // word says that there is one.
    EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
    // TRUE as the last argument means the first one is a control's handle; with FALSE it gives a
    // direction, as in the navigation table.
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 106)), TRUE);
    EXPECT_EQ(type(106), 1);
    EXPECT_EQ(type(IDOK), 0);
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 101)), TRUE);
    EXPECT_EQ(type(106), 0);
    EXPECT_EQ(type(IDOK), 1);
    SendMessageW(dlg, DM_SETDEFID, IDCANCEL, 0);
    EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDCANCEL, DC_HASDEFID));
    // The focus is still in the edit, so the new default button shows at once and the old one
    // turns plain.
    EXPECT_EQ(type(IDCANCEL), 1);
    EXPECT_EQ(type(IDOK), 0);
    // Enter in the edit now answers for the new default.
    Commands().clear();
    ui::InputKeyStroke(VK_RETURN, 0);
    Pump(dlg);
    EXPECT_EQ(Commands(), std::vector<int>{IDCANCEL});
    DestroyWindow(dlg);
}

// DLGINIT records and creation data reach their controls before
// WM_INITDIALOG; a CLSID-named class comes from the class table.
TEST_F(DialogTest, InitialisationDataBeforeInitDialog) {
    DialogTemplate t = Dialog(u"Init", kPopup);
    DialogItem list = Item(u"TList", u"", 300, WS_TABSTOP, 5, 5, 50, 50);
    list.extra = {42};
    t.items = {list, Item(u"{8856F961-340A-11D0-A96B-00C04FD705A2}", u"", 301, WS_TABSTOP, 60, 5, 50, 50)};
    // Today's LB_ADDSTRING, the 16-bit one resource editors write, bytes.
    std::vector<win32::DialogInitRecord> records = {{300, 0x0180, {'a', 'l', 'p', 'h', 'a', 0}},
                                                    {300, 0x0401, {'b', 'e', 't', 'a', 0}},
                                                    {301, 0x0376, {1, 2, 3}}};
    Behaviour() = [](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG) {
            Log().push_back("init");
            EndDialog(h, 4);
        }
        return TRUE;
    };
    EXPECT_EQ(Modal(t, win32::WriteDialogInit(records)), 4);
    // The creation data comes first because it arrives with WM_CREATE. The records follow in their
    // own order, the last one passing its length, 3, as the first parameter, and the procedure's
    // own entry closes the list.
    EXPECT_EQ(Log(), (std::vector<std::string>{"creation data 42", "add alpha", "add beta", "data 3", "init"}));
}

// EndDialog twice, or from WM_INITDIALOG, ends the loop once with the first
// result; the owner is disabled while the loop runs and enabled after.
TEST_F(DialogTest, EndDialogFirstResultAndTheOwner) {
    struct Case {
        const char* what;
        bool inInit;
        INT_PTR expected;
    } cases[] = {{"from WM_INITDIALOG", true, 5}, {"twice in a command", false, 3}};
    for (const Case& k : cases) {
        Commands().clear();
        bool ownerDisabled = false;
        Behaviour() = [&](HWND h, UINT m, WPARAM wp, LPARAM) -> INT_PTR {
            if (m == WM_INITDIALOG) {
                if (k.inInit) {
                    EndDialog(h, 5);
                    EndDialog(h, 6);
                } else {
                    // Posted, not sent, so that it is taken by the modal loop after WM_INITDIALOG
                    // has returned.
                    PostMessageW(h, WM_COMMAND, IDOK, 0);
                }
                return TRUE;
            }
            if (m == WM_COMMAND && LOWORD(wp) == IDOK) {
                // Sampled inside the loop, the only time the owner should be disabled.
                ownerDisabled = !IsWindowEnabled(owner);
                EndDialog(h, 3);
                EndDialog(h, 4);
                PostMessageW(h, WM_COMMAND, IDCANCEL, 0);  // never taken: the loop has ended
                return TRUE;
            }
            return FALSE;
        };
        const ui::Census before = ui::CountObjects();
        EXPECT_EQ(Modal(NavigationTemplate()), k.expected) << k.what;
        EXPECT_TRUE(IsWindowEnabled(owner)) << k.what;
        EXPECT_EQ(GetActiveWindow(), owner) << k.what;
        EXPECT_EQ(ui::CountObjects().windows, before.windows) << k.what;
        if (!k.inInit) {
            EXPECT_TRUE(ownerDisabled) << k.what;
        }
        // Drains the queue before looking at the commands, so that the IDCANCEL posted after
        // EndDialog would show up if anything still delivered it.
        session->RunUntilIdle();
        EXPECT_EQ(Commands(), k.inInit ? std::vector<int>{} : std::vector<int>{IDOK}) << k.what;
    }
}

// A modeless dialog destroyed inside its owner's modal loop leaves the loop
// running; the owner is enabled once the loop ends.
TEST_F(DialogTest, ModelessDestroyedInsideTheModalLoop) {
    HWND pane = nullptr;
    bool loopRanOn = false, made = false;
    Behaviour() = [&](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG && !made) {
            // Set before the pane is created, because the pane uses the same procedure and its own
            // WM_INITDIALOG arrives during that call. Without the flag it would create another
            // pane, and so on without end.
            made = true;
            DialogTemplate p = Dialog(u"Pane", kPopup | WS_VISIBLE);
            pane = Modeless(p, h);
            PostMessageW(h, WM_APP, 0, 0);
            return TRUE;
        }
        if (m == WM_APP) {
            DestroyWindow(pane);
            // A second posted message, taken after the pane is destroyed, shows that the loop is
            // still running.
            PostMessageW(h, WM_APP + 1, 0, 0);
            return TRUE;
        }
        if (m == WM_APP + 1) {
            // The owner must still be disabled here: destroying the pane may not end the modal
            // state early.
            loopRanOn = !IsWindow(pane) && !IsWindowEnabled(owner);
            EndDialog(h, 9);
            return TRUE;
        }
        return m == WM_INITDIALOG;
    };
    EXPECT_EQ(Modal(NavigationTemplate()), 9);
    EXPECT_NE(pane, nullptr);
    EXPECT_TRUE(loopRanOn);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

// A template naming a class nobody registered fails whole: -1, the class
// in the recorded message, no window left; so does a control that cannot
// be made.
TEST_F(DialogTest, UnregisteredClassFailsTheDialog) {
    DialogTemplate t = Dialog(u"Broken", kPopup);
    t.items = {Item(u"TEdit", u"", 101, WS_TABSTOP, 5, 5, 50, 12),
               Item(u"{00000000-0000-0000-0000-00000000BEEF}", u"", 102, 0, 5, 20, 50, 12)};
    const ui::Census before = ui::CountObjects();
    // Arranges an answer in advance for the failure box, which carries the dialog's title; the box
    // is then found among the recorded modal calls.
    session->Respond(u"Broken", u"OK");
    EXPECT_EQ(Modal(t), -1);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(ui::CountObjects().windows, before.windows);
    ASSERT_FALSE(session->ModalCalls().empty());
    const ui::ModalCall& call = session->ModalCalls().back();
    EXPECT_EQ(call.kind, ui::ModalKind::DialogFailure);
    EXPECT_NE(call.text.find(u"\"{00000000-0000-0000-0000-00000000BEEF}\", which is not registered"),
              std::u16string::npos);
    // The n-th window failing: the dialog goes with the controls made.
    t.items.pop_back();
    std::string why;
    int failures = 0;
    for (int n = 1; n <= 2; ++n) {
        session->Respond(u"*", u"OK");
        ui::testing::FailNthCreateWindow(n);
        EXPECT_EQ(Modeless(t, owner, &why), nullptr) << n;
        failures += ui::testing::FailNthCreateWindow(0);
        EXPECT_EQ(ui::CountObjects().windows, before.windows) << n;
    }
    EXPECT_EQ(failures, 2);
    // The last round failed on the second window, the edit, so the reason names control 101.
    EXPECT_NE(why.find("control 101 of class \"TEdit\" could not be made"), std::string::npos) << why;
}

// The in-memory forms find the template's end by its own fields: the same
// windows as from the sized bytes, whatever follows the template.
TEST_F(DialogTest, IndirectFormsWalkTheTemplate) {
    DialogTemplate t = NavigationTemplate();
    DialogItem odd = Item(u"TList", u"odd", 300, 0, 5, 5, 10, 10);
    odd.extra = {42, 1, 2};  // an odd length before the next item's alignment
    // Goes in before item 103, so the items after it are found only if the three extra bytes and
    // the padding behind them are skipped correctly.
    t.items.insert(t.items.begin() + 3, odd);
    std::vector<std::uint8_t> bytes = win32::WriteDialogTemplate(t);
    // Creation ordinals restart before each of the two dialogs so that their dumps can be compared
    // as equal text.
    ui::testing::ResetCreationOrdinals();
    const std::string expected = [&] {
        HWND dlg = Modeless(t, owner);
        const std::string d = session->Dump();
        DestroyWindow(dlg);
        return d;
    }();
    // The in-memory forms get a pointer and no size. A walk that went past the last item would run
    // into these bytes and give a different dialog.
    bytes.insert(bytes.end(), 64, 0xFF);
    ui::testing::ResetCreationOrdinals();
    const ui::Census before = ui::CountObjects();
    HWND dlg = CreateDialogIndirectParamW(Module(), reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), owner,
                                          TestDialogProc, 0);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(session->Dump(), expected);
    DestroyWindow(dlg);
    EXPECT_EQ(ui::CountObjects().windows, before.windows);
    Behaviour() = [](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG) EndDialog(h, 12);
        return TRUE;
    };
    EXPECT_EQ(DialogBoxIndirectParamW(Module(), reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), owner,
                                      TestDialogProc, 0),
              12);
}

// A top-level template's menu is loaded from the module and freed with the
// dialog; a menu the module lacks fails the dialog.
TEST_F(DialogTest, TemplateMenuLoadedAndFreed) {
    // Runs once per process, matching the module handle, which is also kept for the whole process.
    static const bool registered = [] {
        win32::Menu menu;
        win32::MenuItem file;
        file.text = u"&File";
        file.popup = true;
        win32::MenuItem exit;
        exit.id = 10;
        exit.text = u"E&xit";
        file.items.push_back(exit);
        menu.items.push_back(file);
        win32::ResourceEntry e;
        e.type = ResourceId::Ordinal(win32::kResourceMenu);
        e.name = ResourceId::Ordinal(300);
        e.language = 0x409;
        e.data = win32::WriteMenu(menu);
        const std::vector<std::uint8_t> table = win32::WriteResourceFile({e});
        return win32::RegisterResources(Module(), table.data(), table.size());
    }();
    ASSERT_TRUE(registered);
    // Counted before the dialog is made, so one more while it is open and the same number after it
    // closes show that the dialog owns its menu.
    const std::size_t menus = win32::MenuCount();
    DialogTemplate t = Dialog(u"With menu", kPopup);
    t.menu = ResourceId::Ordinal(300);
    HWND dlg = Modeless(t, owner);
    ASSERT_NE(dlg, nullptr);
    ASSERT_NE(GetMenu(dlg), nullptr);
    // Only the top level is counted: File is one item, and Exit sits inside its popup.
    EXPECT_EQ(GetMenuItemCount(GetMenu(dlg)), 1);
    RECT c;
    GetClientRect(dlg, &c);
    EXPECT_EQ(c.bottom, 163);  // the menu bar outside the template's size
    EXPECT_EQ(win32::MenuCount(), menus + 1);
    DestroyWindow(dlg);
    EXPECT_EQ(win32::MenuCount(), menus);
    // The resources registered above hold a menu 300 but no 301.
    t.menu = ResourceId::Ordinal(301);
    session->Respond(u"With menu", u"OK");
    std::string why;
    EXPECT_EQ(Modeless(t, owner, &why), nullptr);
    EXPECT_NE(why.find("its menu #301 is not in the module"), std::string::npos) << why;
}

// The dialog erases with its procedure's WM_CTLCOLORDLG brush, else the
// face colour; the rendered picture shows the frame, caption and controls'
// places.
TEST_F(DialogTest, BackgroundFromWmCtlColorDlg) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    for (bool coloured : {false, true}) {
        Behaviour() = [&](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
            // The brush still belongs to the test, which deletes it after both dialogs are gone.
            if (m == WM_CTLCOLORDLG && coloured) return reinterpret_cast<INT_PTR>(red);
            return m == WM_INITDIALOG;
        };
        HWND dlg = Modeless(Dialog(u"Colours", kPopup), owner);
        ASSERT_NE(dlg, nullptr);
        // The caption's colour depends on activation, and the second pixel is compared with the
        // active one.
        SetActiveWindow(dlg);
        HBITMAP picture = ui::Render(dlg);
        ASSERT_NE(picture, nullptr);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, picture);
        EXPECT_EQ(GetPixel(dc, 100, 100), coloured ? RGB(255, 0, 0) : GetSysColor(COLOR_BTNFACE)) << coloured;
        EXPECT_EQ(GetPixel(dc, 100, 10), GetSysColor(COLOR_ACTIVECAPTION)) << coloured;  // the caption, active
        // The bitmap has to leave the device context before it can be deleted.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(picture);
        DestroyWindow(dlg);
    }
    DeleteObject(red);
}

// The item helpers; GetDlgItemInt refuses what is not a number in range.
TEST_F(DialogTest, ItemTextsAndNumbers) {
    HWND dlg = Modeless(NavigationTemplate(), owner);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(SetDlgItemInt(dlg, 101, static_cast<UINT>(-42), TRUE));
    char16_t buf[16];
    // The returned length leaves out the ending null: "-42" is 3 characters.
    EXPECT_EQ(GetDlgItemTextW(dlg, 101, buf, 16), 3u);
    EXPECT_EQ(std::u16string(buf), u"-42");
    EXPECT_FALSE(SetDlgItemTextW(dlg, 999, u"x"));
    struct Case {
        const char16_t* text;
        BOOL isSigned;
        BOOL ok;
        UINT value;
    } cases[] = {
        {u"12", FALSE, TRUE, 12},          {u" -5 ", TRUE, TRUE, static_cast<UINT>(-5)},
        {u"-5", FALSE, FALSE, 0},          {u"4294967295", FALSE, TRUE, 4294967295u},
        {u"4294967296", FALSE, FALSE, 0},  {u"2147483648", TRUE, FALSE, 0},
        {u"-2147483648", TRUE, TRUE, 0x80000000u}, {u"abc", FALSE, FALSE, 0},
        {u"", FALSE, FALSE, 0},            {u"12x", FALSE, FALSE, 0},
    };
    for (const Case& k : cases) {
        SetDlgItemTextW(dlg, 101, k.text);
        // Starts as neither TRUE nor FALSE, so a call that forgot to write the flag would be
        // noticed.
        BOOL ok = 2;
        EXPECT_EQ(GetDlgItemInt(dlg, 101, &ok, k.isSigned), k.value) << std::string(k.text, k.text + 0);
        EXPECT_EQ(ok, k.ok);
    }
    EXPECT_EQ(SendDlgItemMessageW(dlg, 102, kBmGetCheck, 0, 0), 0);
    SendDlgItemMessageW(dlg, 102, kBmSetCheck, 1, 0);
    EXPECT_EQ(SendDlgItemMessageW(dlg, 102, kBmGetCheck, 0, 0), 1);
    DestroyWindow(dlg);
}

LRESULT CALLBACK OpenerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_LBUTTONUP) {
        const std::vector<std::uint8_t> bytes = win32::WriteDialogTemplate(NavigationTemplate());
        HWND top = GetAncestor(h, GA_ROOT);
        // The modal loop runs inside this mouse message, so the lines below wait until the dialog
        // has ended. The note needs g_scenario, which the test sets before it plays the script.
        const INT_PTR r = ui::DialogBoxFromTemplate(Module(), bytes.data(), bytes.size(), nullptr, 0, h,
                                                    TestDialogProc, 0);
        g_scenario->Note("result " + std::to_string(r) + (IsWindowEnabled(top) ? ", owner enabled" : ", owner disabled"));
    }
    return DefWindowProcW(h, m, wp, lp);
}

// The navigation scenario through a modal loop: the script's keys reach
// the dialog's own loop; the focus after each key, the commands, and the
// owner enabled once the loop ends.
TEST_F(DialogTest, NavigationScenarioThroughTheModalLoop) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = OpenerProc;
    wc.hInstance = Module();
    wc.lpszClassName = u"TOpener";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND opener = CreateWindowExW(0, u"TOpener", u"Open", WS_CHILD | WS_VISIBLE, 10, 10, 80, 20, owner,
                                  reinterpret_cast<HMENU>(50), Module(), nullptr);
    Behaviour() = [](HWND h, UINT m, WPARAM wp, LPARAM) -> INT_PTR {
        if (m == WM_COMMAND && LOWORD(wp) == IDCANCEL) EndDialog(h, IDCANCEL);
        return m == WM_INITDIALOG;
    };
    session->RunUntilIdle();
    // Set only around the script, so focus changes from the setup stay out of the output. The
    // opener's dialog is created, used and ended in that span.
    g_scenario = session.get();
    const std::string base = std::string(QUILLON_TEST_DATA_DIR) + "/ui/dialogs/navigation";
    std::ifstream in(base + ".uis");
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> errors;
    EXPECT_TRUE(session->RunScript(script, errors)) << (errors.empty() ? "" : errors.front());
    g_scenario = nullptr;
    // With this variable set, the run writes the golden file instead of comparing with it, so the
    // output itself is not checked in such a run.
    if (std::getenv("UI_UPDATE_GOLDENS")) {
        std::ofstream(base + ".golden", std::ios::binary) << session->Output();
    } else {
        std::ifstream g(base + ".golden");
        EXPECT_EQ(session->Output(), std::string((std::istreambuf_iterator<char>(g)), std::istreambuf_iterator<char>()));
    }
    // TearDown knows nothing of this class, so the window is destroyed and the class removed here,
    // in that order.
    DestroyWindow(opener);
    UnregisterClassW(u"TOpener", Module());
}

// A modal loop idle without input fails with the dump instead of hanging.
TEST_F(DialogTest, ModalLoopIdleFails) {
    std::vector<std::string> failures;
    // The failure is expected here, so it is collected instead of failing the test.
    ui::test::SetFailureReporter([&](const std::string& s) { failures.push_back(s); });
    // No behaviour is set and no input is queued, so nothing can end the dialog.
    EXPECT_EQ(Modal(NavigationTemplate()), -1);
    // Put back before the first ASSERT, which may leave the test early. The collecting reporter
    // refers to the local list and must not still be in place when TearDown finishes the session.
    ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("a modal loop went idle without input\nwindows:\n"), std::string::npos);
    // The system's class name for dialogs: the dump was taken while the dialog was still open.
    EXPECT_NE(failures[0].find("#32770"), std::string::npos);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

}  // namespace
