// Property sheets and wizards from in-memory page templates: the frame's
// layout, the notifications each page gets and in what order, Apply, OK
// and Cancel, the wizard's buttons, skipping pages, the modal loop.
#include "platform/ui/dialogs/sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls/tab.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/ui/test/session.h"
#include "platform/ui/window.h"
#include "platform/win32/module.h"
#include "platform/win32/resource_layouts.h"

namespace {

HINSTANCE Module() {
    static HMODULE m = win32::RegisterModule(u"ui_sheet_test_module");
    return reinterpret_cast<HINSTANCE>(m);
}

// What each page answers, by notification.
struct Answers {
    LRESULT setActive = 0, killActive = 0, apply = PSNRET_NOERROR, queryCancel = 0;
    LRESULT wizBack = 0, wizNext = 0, wizFinish = 0;
    int pressOnActive = -1;  // a PSBTN_ posted once shown: a modal loop's input
};

std::array<Answers, 3> g_answers;
std::vector<std::string> g_log;
HWND g_owner = nullptr;
bool g_ownerDisabledInLoop = false;

const char* CodeName(UINT code) {
    switch (code) {
        case PSN_SETACTIVE: return "SETACTIVE";
        case PSN_KILLACTIVE: return "KILLACTIVE";
        case PSN_APPLY: return "APPLY";
        case PSN_RESET: return "RESET";
        case PSN_WIZBACK: return "WIZBACK";
        case PSN_WIZNEXT: return "WIZNEXT";
        case PSN_WIZFINISH: return "WIZFINISH";
        case PSN_QUERYCANCEL: return "QUERYCANCEL";
        case PSN_HELP: return "HELP";
        default: return "?";
    }
}

INT_PTR CALLBACK PageProc(HWND h, UINT m, WPARAM, LPARAM lp) {
    if (m == WM_INITDIALOG) {
        const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lp);
        SetWindowLongPtrW(h, DWLP_USER, psp->lParam);
        g_log.push_back("p" + std::to_string(psp->lParam) + " init");
        return TRUE;
    }
    if (m != WM_NOTIFY) return FALSE;
    const auto* n = reinterpret_cast<const PSHNOTIFY*>(lp);
    const auto i = static_cast<std::size_t>(GetWindowLongPtrW(h, DWLP_USER));
    std::string line = "p" + std::to_string(i) + " " + CodeName(n->hdr.code);
    if (n->hdr.code == PSN_APPLY) line += n->lParam ? " closing" : " staying";
    g_log.push_back(line);
    const Answers& a = g_answers[i];
    if (n->hdr.code != PSN_SETACTIVE) g_ownerDisabledInLoop = g_owner && !IsWindowEnabled(g_owner);
    LRESULT r = 0;
    switch (n->hdr.code) {
        case PSN_SETACTIVE:
            r = a.setActive;
            if (a.pressOnActive >= 0) {
                PostMessageW(n->hdr.hwndFrom, PSM_PRESSBUTTON, static_cast<WPARAM>(a.pressOnActive), 0);
            }
            break;
        case PSN_KILLACTIVE: r = a.killActive; break;
        case PSN_APPLY: r = a.apply; break;
        case PSN_QUERYCANCEL: r = a.queryCancel; break;
        case PSN_WIZBACK: r = a.wizBack; break;
        case PSN_WIZNEXT: r = a.wizNext; break;
        case PSN_WIZFINISH: r = a.wizFinish; break;
        default: break;
    }
    SetWindowLongPtrW(h, DWLP_MSGRESULT, r);
    return TRUE;
}

std::vector<std::uint8_t> PageTemplate(const char16_t* title, std::int16_t cx, std::int16_t cy, int editId) {
    win32::DialogTemplate t;
    t.style = DS_SETFONT | WS_CHILD | WS_CAPTION | WS_DISABLED;
    t.title = title;
    t.cx = cx, t.cy = cy;
    t.hasFont = true, t.pointSize = 8, t.weight = 400, t.face = u"MS Shell Dlg";
    win32::DialogItem e;
    e.windowClass = win32::ResourceId::Text(u"Edit");
    e.id = static_cast<std::uint32_t>(editId);
    e.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER;
    e.x = 7, e.y = 7, e.cx = 80, e.cy = 12;
    t.items = {e};
    return win32::WriteDialogTemplate(t);
}

class SheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        templates = {PageTemplate(u"General", 200, 100, 100), PageTemplate(u"Scale", 220, 90, 101),
                     PageTemplate(u"Summary", 180, 110, 102)};
        ResetPages();
        owner = CreateWindowExW(0, u"Static", u"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300, nullptr,
                                nullptr, Module(), nullptr);
        g_owner = owner;
        session->RunUntilIdle();
    }
    void ResetPages() {
        g_answers = {};
        g_log.clear();
        for (std::size_t i = 0; i < 3; ++i) {
            PROPSHEETPAGEW& p = pages[i];
            p = {};
            p.dwSize = sizeof p;
            p.dwFlags = PSP_DLGINDIRECT;
            p.hInstance = Module();
            p.pResource = reinterpret_cast<LPCDLGTEMPLATEW>(templates[i].data());
            p.pfnDlgProc = &PageProc;
            p.lParam = static_cast<LPARAM>(i);
        }
    }
    void TearDown() override {
        if (frame && IsWindow(frame)) DestroyWindow(frame);
        DestroyWindow(owner);
        g_owner = nullptr;
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    PROPSHEETHEADERW Header(DWORD flags) {
        PROPSHEETHEADERW h{};
        h.dwSize = sizeof h;
        h.dwFlags = PSH_PROPSHEETPAGE | flags;
        h.hwndParent = owner;
        h.hInstance = Module();
        h.pszCaption = u"Thing";
        h.nPages = 3;
        h.ppsp = pages.data();
        return h;
    }
    HWND Modeless(DWORD flags) {
        const PROPSHEETHEADERW h = Header(flags | PSH_MODELESS);
        frame = reinterpret_cast<HWND>(PropertySheetW(&h));
        session->RunUntilIdle();
        return frame;
    }
    HWND Current() const { return reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0)); }
    int CurrentIndex() const { return static_cast<int>(SendMessageW(frame, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(Current()), 0)); }
    // The frame's buttons: name, then + enabled, - disabled; hidden ones left out.
    std::string Buttons() const {
        const struct {
            int id;
            const char* name;
        } all[] = {{ID_WIZBACK, "Back"}, {ID_WIZNEXT, "Next"}, {ID_WIZFINISH, "Finish"}, {IDOK, "OK"},
                   {IDCANCEL, "Cancel"}, {ID_APPLY_NOW, "Apply"}, {IDHELP, "Help"}};
        std::string out;
        for (const auto& b : all) {
            HWND w = GetDlgItem(frame, b.id);
            if (!w || !IsWindowVisible(w)) continue;
            if (!out.empty()) out += ' ';
            out += std::string(b.name) + (IsWindowEnabled(w) ? "+" : "-");
        }
        return out;
    }
    void Press(int id) {
        ASSERT_TRUE(session->Click(GetDlgItem(frame, id))) << id;
        session->RunUntilIdle();
    }
    std::vector<std::string> TakeLog() {
        std::vector<std::string> out;
        out.swap(g_log);
        return out;
    }
    std::unique_ptr<ui::test::Session> session;
    std::array<std::vector<std::uint8_t>, 3> templates;
    std::array<PROPSHEETPAGEW, 3> pages{};
    HWND owner = nullptr;
    HWND frame = nullptr;
};

using Log = std::vector<std::string>;

// The frame: the caption, a tab per page named by the template or by
// PSP_USETITLE, the largest page's size, the buttons; only the first page made.
TEST_F(SheetTest, TabbedSheetLayout) {
    pages[1].dwFlags |= PSP_USETITLE;
    pages[1].pszTitle = u"Units";
    ASSERT_NE(Modeless(PSH_PROPTITLE), nullptr);
    EXPECT_EQ(TakeLog(), (Log{"p0 init", "p0 SETACTIVE"}));
    char16_t caption[64];
    GetWindowTextW(frame, caption, 64);
    EXPECT_EQ(std::u16string(caption), u"Properties for Thing");
    HWND tab = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETTABCONTROL, 0, 0));
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), 3);
    const char16_t* titles[] = {u"General", u"Units", u"Summary"};
    for (int i = 0; i < 3; ++i) {
        char16_t text[32] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 32;
        SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(std::u16string(text), titles[i]) << i;
    }
    // The page takes the tab's display area: 220 x 110 units at 6 x 13 base units.
    HWND page = Current();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(GetParent(page), frame);
    EXPECT_TRUE(IsWindowVisible(page));
    EXPECT_TRUE(GetWindowLongW(page, GWL_STYLE) & WS_CHILD);
    EXPECT_FALSE(GetWindowLongW(page, GWL_STYLE) & (WS_CAPTION | WS_DISABLED));
    RECT pr, tr;
    GetWindowRect(page, &pr);
    EXPECT_EQ(pr.right - pr.left, 330);
    EXPECT_EQ(pr.bottom - pr.top, 179);
    GetWindowRect(tab, &tr);
    RECT display = tr;
    SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    EXPECT_EQ(pr.left, display.left);
    EXPECT_EQ(pr.top, display.top);
    EXPECT_EQ(Buttons(), "OK+ Cancel+ Apply-");
    EXPECT_EQ(GetFocus(), GetDlgItem(page, 100));
    EXPECT_EQ(LOWORD(SendMessageW(frame, DM_GETDEFID, 0, 0)), IDOK);
}

TEST_F(SheetTest, ButtonRowFollowsTheFlags) {
    const struct {
        DWORD flags;
        const char* buttons;
    } cases[] = {
        {PSH_DEFAULT, "OK+ Cancel+ Apply-"},
        {PSH_NOAPPLYNOW, "OK+ Cancel+"},
        {PSH_HASHELP, "OK+ Cancel+ Apply- Help+"},
        {PSH_WIZARD, "Back+ Next+ Cancel+"},
        {PSH_WIZARD | PSH_HASHELP, "Back+ Next+ Cancel+ Help+"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(Modeless(c.flags), nullptr) << c.flags;
        EXPECT_EQ(Buttons(), c.buttons) << c.flags;
        DestroyWindow(frame);
        frame = nullptr;
    }
}

// Leaving a page asks it first (PSN_KILLACTIVE); TRUE keeps it and its tab.
TEST_F(SheetTest, TabChangeAsksTheLeavingPage) {
    ASSERT_NE(Modeless(0), nullptr);
    TakeLog();
    HWND tab = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETTABCONTROL, 0, 0));
    HWND first = Current();
    ASSERT_TRUE(session->Select(tab, 2));
    session->RunUntilIdle();
    EXPECT_EQ(TakeLog(), (Log{"p0 KILLACTIVE", "p2 init", "p2 SETACTIVE"}));
    EXPECT_EQ(CurrentIndex(), 2);
    EXPECT_FALSE(IsWindowVisible(first));
    EXPECT_EQ(GetFocus(), GetDlgItem(Current(), 102));
    g_answers[2].killActive = TRUE;
    ASSERT_TRUE(session->Select(tab, 0));
    session->RunUntilIdle();
    EXPECT_EQ(TakeLog(), (Log{"p2 KILLACTIVE"}));
    EXPECT_EQ(CurrentIndex(), 2);
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 2);
    EXPECT_FALSE(SendMessageW(frame, PSM_SETCURSEL, 0, 0));
    g_answers[2].killActive = FALSE;
    EXPECT_TRUE(SendMessageW(frame, PSM_SETCURSEL, 0, 0));
    EXPECT_EQ(TakeLog(), (Log{"p2 KILLACTIVE", "p2 KILLACTIVE", "p0 SETACTIVE"}));
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0);
}

// Apply follows PSM_CHANGED and PSM_UNCHANGED; Apply, OK and Cancel reach
// every page made, and a page's refusal keeps the sheet open.
TEST_F(SheetTest, ApplyOkAndCancel) {
    struct Case {
        const char* what;
        int page;  // the page answering so (page 1 is never made)
        Answers answers;
        int button;
        Log log;
        bool open;
        int current;
        INT_PTR result;
    };
    Answers invalid, stay, refuse;
    invalid.apply = PSNRET_INVALID;
    stay.apply = PSNRET_INVALID_NOCHANGEPAGE;
    refuse.queryCancel = TRUE;
    const Case cases[] = {
        {"OK", 2, {}, IDOK, {"p0 KILLACTIVE", "p0 APPLY closing", "p2 APPLY closing"}, false, -1, 1},
        {"OK, a page invalid", 2, invalid, IDOK, {"p0 KILLACTIVE", "p0 APPLY closing", "p2 APPLY closing", "p2 SETACTIVE"}, true, 2, -1},
        {"OK, a page staying", 2, stay, IDOK, {"p0 KILLACTIVE", "p0 APPLY closing", "p2 APPLY closing"}, true, 0, -1},
        {"Apply", 2, {}, ID_APPLY_NOW, {"p0 KILLACTIVE", "p0 APPLY staying", "p2 APPLY staying"}, true, 0, -1},
        {"Cancel", 2, {}, IDCANCEL, {"p0 QUERYCANCEL", "p0 RESET", "p2 RESET"}, false, -1, 0},
        {"Cancel refused", 0, refuse, IDCANCEL, {"p0 QUERYCANCEL"}, true, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_answers = {};
        ASSERT_NE(Modeless(0), nullptr);
        ASSERT_TRUE(SendMessageW(frame, PSM_SETCURSEL, 2, 0));
        ASSERT_TRUE(SendMessageW(frame, PSM_SETCURSEL, 0, 0));
        g_answers[static_cast<std::size_t>(c.page)] = c.answers;
        SendMessageW(frame, PSM_CHANGED, reinterpret_cast<WPARAM>(Current()), 0);
        EXPECT_EQ(Buttons(), "OK+ Cancel+ Apply+");
        TakeLog();
        // Cancel never asks the page to be left: its data is thrown away.
        if (c.button == IDCANCEL) g_answers[0].killActive = TRUE;
        Press(c.button);
        EXPECT_EQ(TakeLog(), c.log);
        EXPECT_EQ(Current() != nullptr, c.open);
        if (c.open) {
            EXPECT_EQ(CurrentIndex(), c.current);
        }
        EXPECT_EQ(SendMessageW(frame, PSM_GETRESULT, 0, 0), c.result);
        if (c.button == ID_APPLY_NOW) {
            EXPECT_EQ(Buttons(), "OK+ Cancel+ Apply-");
        }
        DestroyWindow(frame);
        frame = nullptr;
    }
    // PSM_UNCHANGED from the only changed page disables Apply again.
    g_answers = {};
    ASSERT_NE(Modeless(0), nullptr);
    SendMessageW(frame, PSM_CHANGED, reinterpret_cast<WPARAM>(Current()), 0);
    SendMessageW(frame, PSM_UNCHANGED, reinterpret_cast<WPARAM>(Current()), 0);
    EXPECT_EQ(Buttons(), "OK+ Cancel+ Apply-");
}

// PSM_SETWIZBUTTONS posted is applied when the frame's pump turn reaches
// it, not before; Finish takes Next's place and the default.
TEST_F(SheetTest, PostedWizardButtonsApplyAtTheNextPumpTurn) {
    ASSERT_NE(Modeless(PSH_WIZARD), nullptr);
    EXPECT_EQ(Buttons(), "Back+ Next+ Cancel+");
    const struct {
        DWORD flags;
        const char* buttons;
        int defId;
    } cases[] = {
        {PSWIZB_NEXT, "Back- Next+ Cancel+", ID_WIZNEXT},
        {PSWIZB_BACK, "Back+ Next- Cancel+", ID_WIZNEXT},
        {PSWIZB_BACK | PSWIZB_FINISH, "Back+ Finish+ Cancel+", ID_WIZFINISH},
        {PSWIZB_BACK | PSWIZB_DISABLEDFINISH, "Back+ Finish- Cancel+", ID_WIZFINISH},
        {PSWIZB_BACK | PSWIZB_NEXT, "Back+ Next+ Cancel+", ID_WIZNEXT},
    };
    std::string before = Buttons();
    for (const auto& c : cases) {
        ASSERT_TRUE(PostMessageW(frame, PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(c.flags)));
        EXPECT_EQ(Buttons(), before) << c.flags;
        session->RunUntilIdle();
        EXPECT_EQ(Buttons(), c.buttons) << c.flags;
        EXPECT_EQ(LOWORD(SendMessageW(frame, DM_GETDEFID, 0, 0)), c.defId) << c.flags;
        before = Buttons();
    }
    // A disabled Next ignores Enter and PSM_PRESSBUTTON.
    PostMessageW(frame, PSM_SETWIZBUTTONS, 0, PSWIZB_BACK);
    session->RunUntilIdle();
    TakeLog();
    EXPECT_FALSE(SendMessageW(frame, PSM_PRESSBUTTON, PSBTN_NEXT, 0));
    auto enter = [&] {
        MSG m{GetFocus(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
        EXPECT_TRUE(SendMessageW(frame, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&m)));
        session->RunUntilIdle();
    };
    enter();
    EXPECT_EQ(TakeLog(), Log{});
    EXPECT_EQ(CurrentIndex(), 0);
    // Enabled again, Enter in the page's edit is Next.
    PostMessageW(frame, PSM_SETWIZBUTTONS, 0, PSWIZB_NEXT);
    session->RunUntilIdle();
    ASSERT_EQ(GetFocus(), GetDlgItem(Current(), 100));
    enter();
    EXPECT_EQ(TakeLog(), (Log{"p0 WIZNEXT", "p0 KILLACTIVE", "p1 init", "p1 SETACTIVE"}));
    EXPECT_EQ(CurrentIndex(), 1);
}

// A page answering PSN_SETACTIVE with -1 is passed over in the direction
// of travel, Next and Back alike; PSN_WIZNEXT and PSN_WIZBACK -1 stay.
TEST_F(SheetTest, WizardSkipsPagesBothWays) {
    ASSERT_NE(Modeless(PSH_WIZARD), nullptr);
    g_answers[1].setActive = -1;
    TakeLog();
    Press(ID_WIZNEXT);
    EXPECT_EQ(TakeLog(), (Log{"p0 WIZNEXT", "p0 KILLACTIVE", "p1 init", "p1 SETACTIVE", "p2 init", "p2 SETACTIVE"}));
    EXPECT_EQ(CurrentIndex(), 2);
    Press(ID_WIZNEXT);  // past the last page: it stays
    EXPECT_EQ(TakeLog(), (Log{"p2 WIZNEXT"}));
    EXPECT_EQ(CurrentIndex(), 2);
    Press(ID_WIZBACK);
    EXPECT_EQ(TakeLog(), (Log{"p2 WIZBACK", "p1 SETACTIVE", "p0 SETACTIVE"}));
    EXPECT_EQ(CurrentIndex(), 0);
    g_answers[0].wizNext = -1;
    Press(ID_WIZNEXT);
    EXPECT_EQ(TakeLog(), (Log{"p0 WIZNEXT"}));
    EXPECT_EQ(CurrentIndex(), 0);
    // Finish refused, then accepted.
    PostMessageW(frame, PSM_SETWIZBUTTONS, 0, PSWIZB_FINISH);
    session->RunUntilIdle();
    g_answers[0].wizFinish = TRUE;
    Press(ID_WIZFINISH);
    EXPECT_EQ(TakeLog(), (Log{"p0 WIZFINISH"}));
    EXPECT_NE(Current(), nullptr);
    g_answers[0].wizFinish = FALSE;
    Press(ID_WIZFINISH);
    EXPECT_EQ(TakeLog(), (Log{"p0 WIZFINISH"}));
    EXPECT_EQ(Current(), nullptr);
    EXPECT_EQ(SendMessageW(frame, PSM_GETRESULT, 0, 0), 1);
}

// The modal sheet disables its owner while its loop runs and gives it back
// enabled and active; OK answers 1, Cancel 0.
TEST_F(SheetTest, ModalSheetGivesTheOwnerBack) {
    const struct {
        DWORD flags;
        int button;
        INT_PTR result;
    } cases[] = {{0, PSBTN_OK, 1}, {0, PSBTN_CANCEL, 0}, {PSH_WIZARD, PSBTN_CANCEL, 0}};
    for (const auto& c : cases) {
        g_answers = {};
        g_answers[0].pressOnActive = c.button;
        g_ownerDisabledInLoop = false;
        const PROPSHEETHEADERW h = Header(c.flags);
        const ui::Census before = ui::CountObjects();
        EXPECT_EQ(PropertySheetW(&h), c.result) << c.flags << " " << c.button;
        EXPECT_TRUE(g_ownerDisabledInLoop);
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(GetActiveWindow(), owner);
        EXPECT_EQ(ui::CountObjects().windows, before.windows);
    }
}

// A header or page refused answers -1 with the reason recorded; nothing
// is left behind and the owner stays enabled.
TEST_F(SheetTest, RefusedSheets) {
    struct Case {
        const char* what;
        void (*mutate)(PROPSHEETHEADERW&, PROPSHEETPAGEW*);
        const char16_t* why;
    };
    const Case cases[] = {
        {"header size", [](PROPSHEETHEADERW& h, PROPSHEETPAGEW*) { h.dwSize = 12; }, u"the header is refused"},
        {"no pages", [](PROPSHEETHEADERW& h, PROPSHEETPAGEW*) { h.nPages = 0; }, u"the header is refused"},
        {"handles", [](PROPSHEETHEADERW& h, PROPSHEETPAGEW*) { h.dwFlags &= ~static_cast<DWORD>(PSH_PROPSHEETPAGE); },
         u"the header is refused"},
        {"page size", [](PROPSHEETHEADERW&, PROPSHEETPAGEW* p) { p[1].dwSize = 4; }, u"page 1: its size is refused"},
        {"missing template",
         [](PROPSHEETHEADERW&, PROPSHEETPAGEW* p) {
             p[2].dwFlags = 0;
             p[2].pszTemplate = MAKEINTRESOURCEW(999);
         },
         u"page 2: no such template"},
        {"first page skipped", nullptr, u"its first page could not be shown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetPages();
        PROPSHEETHEADERW h = Header(PSH_WIZARD);
        if (c.mutate) c.mutate(h, pages.data());
        else g_answers = {Answers{-1}, Answers{-1}, Answers{-1}};
        const ui::Census before = ui::CountObjects();
        session->Respond(u"Thing", u"OK");
        EXPECT_EQ(PropertySheetW(&h), -1);
        ASSERT_FALSE(session->ModalCalls().empty());
        EXPECT_EQ(session->ModalCalls().back().kind, ui::ModalKind::DialogFailure);
        EXPECT_NE(session->ModalCalls().back().text.find(c.why), std::u16string::npos);
        EXPECT_EQ(ui::CountObjects().windows, before.windows);
        EXPECT_TRUE(IsWindowEnabled(owner));
    }
}

// Each window of the sheet failing in turn: the sheet is refused with the
// reason recorded, and nothing is left behind.
TEST_F(SheetTest, EveryWindowFailureLeavesNothingBehind) {
    class Quiet : public ui::Responder {
    public:
        int failures = 0;
        bool Answer(const ui::ModalCall& call, ui::ModalAnswer&) override {
            failures += call.kind == ui::ModalKind::DialogFailure;
            return true;
        }
    };
    for (DWORD flags : {DWORD{0}, DWORD{PSH_WIZARD}}) {
        SCOPED_TRACE(flags);
        Quiet quiet;
        ui::Responder* before = ui::SetResponder(&quiet);
        const ui::Census start = ui::CountObjects();
        std::vector<bool> made;
        const int failing = session->ForEachCreateFailure([&] {
            const PROPSHEETHEADERW h = Header(flags | PSH_MODELESS);
            const INT_PTR r = PropertySheetW(&h);
            made.push_back(r != -1);
            if (r != -1) DestroyWindow(reinterpret_cast<HWND>(r));
            session->RunUntilIdle();
            EXPECT_EQ(ui::CountObjects().windows, start.windows) << made.size();
        });
        ui::SetResponder(before);
        // The frame, its tab or rule, the buttons, the first page and its edit.
        EXPECT_GE(failing, 6);
        ASSERT_EQ(made.size(), static_cast<std::size_t>(failing) + 1);
        EXPECT_EQ(std::count(made.begin(), made.end(), true), 1);
        EXPECT_TRUE(made.back());
        EXPECT_GE(quiet.failures, failing);
    }
}

}  // namespace
