// Property sheets and wizards on the dialog layer: the frame is a dialog
// from a template made here, its tab, buttons and pages made in its
// WM_INITDIALOG.
#include "platform/ui/dialogs/sheet.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls/button.h"
#include "platform/ui/controls/static.h"
#include "platform/ui/controls/tab.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/ui/responder.h"
#include "platform/ui/window.h"
#include "platform/win32/paths.h"
#include "platform/win32/resource.h"
#include "platform/win32/resource_layouts.h"

namespace {

// Pixels: the frame's margin, a button and the gap between buttons.
constexpr int kMargin = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kGap = 6;
// Lay centres the frame in this fixed area and does not ask for the real screen size: a frame 400
// wide goes to x = 440.
constexpr int kScreenWidth = 1280, kScreenHeight = 1024;
constexpr UINT kReleasePage = 1;  // PSPCB_RELEASE
constexpr UINT kCreatePage = 2;   // PSPCB_CREATE

// One page, from the caller's description to its window. The address of psp is handed to the
// page's callback and dialog procedure, so the vector holding the pages must not be resized once
// pages are being made.
struct Page {
    // A shallow copy: the strings and pointers in it still belong to the caller.
    PROPSHEETPAGEW psp{};
    std::vector<std::uint8_t> bytes;  // the template as a child of the frame
    std::u16string title;
    int id = 0;  // the template's ordinal, for jumps; 0 when named or in memory
    SIZE size{0, 0};  // dialog units
    // Null until MakePage first needs the page. Notify answers 0 for such a page, so pages nobody
    // has opened take no part in apply or reset.
    HWND hwnd = nullptr;
    // Set and cleared by PSM_CHANGED and PSM_UNCHANGED; Apply is enabled while one page has it
    // set.
    bool changed = false;
};

// The state behind one frame window. PropertySheetW owns it until the frame's WM_INITDIALOG stores
// it in DWLP_USER; from then on the frame does, and deletes it in WM_NCDESTROY.
struct Sheet {
    PROPSHEETHEADERW header{};
    std::u16string caption;
    std::vector<Page> pages;
    bool wizard = false;
    HWND frame = nullptr;
    // Stays null in a wizard, which has no tab control.
    HWND tab = nullptr;
    RECT pageRect{0, 0, 0, 0};  // the frame's client pixels a page takes
    // -1 until the first Switch, so code reached during setup must test it before indexing pages.
    int current = -1;
    INT_PTR result = 0;
    // A modeless frame outlives EndDialog, merely hidden, so this flag is what marks the sheet as
    // finished.
    bool ended = false;
    // Points at a local variable of PropertySheetW, so it must not be followed after that call has
    // returned.
    bool* adopted = nullptr;  // told when the frame takes the sheet over
    HWND lastFocus = nullptr;  // the focus when the frame was last deactivated
};

// Hands a setup failure to the responder as a DialogFailure call; why is UTF-8 and is converted
// for it.
void Record(const std::string& why, const std::u16string& caption) {
    ui::ModalCall call;
    call.kind = ui::ModalKind::DialogFailure;
    call.caption = caption;
    call.text = win32::Utf16FromUtf8(why);
    ui::Ask(call);
}

// Null before WM_INITDIALOG has stored the sheet and again once WM_NCDESTROY has cleared it.
Sheet* SheetOf(HWND frame) { return reinterpret_cast<Sheet*>(GetWindowLongPtrW(frame, DWLP_USER)); }

// A page's template, turned into a child of the frame: no caption or
// frame, hidden, DS_CONTROL so that its controls join the frame's tab order.
bool PreparePage(const PROPSHEETPAGEW& psp, std::size_t index, Page& page, std::string& why) {
    page.psp = psp;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (psp.dwFlags & PSP_DLGINDIRECT) {
        data = reinterpret_cast<const std::uint8_t*>(psp.pResource);
        // An in-memory template comes without a size, so its extent is walked from its fields; 0
        // is refused below.
        size = ui::DialogTemplateSize(data);
    } else if (HRSRC r = psp.pszTemplate ? FindResourceW(psp.hInstance, psp.pszTemplate, RT_DIALOG) : nullptr) {
        data = static_cast<const std::uint8_t*>(LockResource(LoadResource(psp.hInstance, r)));
        size = SizeofResource(psp.hInstance, r);
        // Only a numeric resource name can serve as a jump target; for others id stays 0, which
        // IndexOfId skips.
        if (IS_INTRESOURCE(psp.pszTemplate)) page.id = static_cast<int>(reinterpret_cast<std::uintptr_t>(psp.pszTemplate));
    }
    const std::string name = "page " + std::to_string(index);
    if (!data || !size) {
        why = name + ": no such template";
        return false;
    }
    win32::DialogTemplate t;
    if (!win32::ReadDialogTemplate(data, size, t, why)) {
        why = name + ": " + why;
        return false;
    }
    // Dropping WS_VISIBLE keeps a new page hidden until Switch shows it. WS_DISABLED has to go as
    // well, because navigation leaves out the controls of a disabled control parent.
    t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE | WS_DISABLED |
                           DS_MODALFRAME | DS_CENTER)) |
              WS_CHILD | DS_CONTROL | DS_3DLOOK;
    // The template's own caption is the fallback title, so it has to be read before it is cleared
    // below.
    page.title = (psp.dwFlags & PSP_USETITLE) && psp.pszTitle ? std::u16string(psp.pszTitle) : t.title;
    page.size = SIZE{t.cx, t.cy};
    t.x = t.y = 0;
    t.title.clear();
    page.bytes = win32::WriteDialogTemplate(t);
    return true;
}

// Sends a notification to one page and returns its answer. An index out of range or a page not
// made yet gives 0, which callers read as consent. The structure lives on the stack, which is
// enough because SendMessageW returns after the page has handled it.
LRESULT Notify(Sheet& s, int index, UINT code, LPARAM lParam = 0) {
    if (index < 0 || index >= static_cast<int>(s.pages.size()) || !s.pages[index].hwnd) return 0;
    PSHNOTIFY n{{s.frame, 0, code}, lParam};
    return SendMessageW(s.pages[index].hwnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Finds a page by its template's ordinal. -1 for an unknown id makes a jump to it fail in Resolve.
int IndexOfId(const Sheet& s, LRESULT id) {
    for (std::size_t i = 0; i < s.pages.size(); ++i)
        if (s.pages[i].id && s.pages[i].id == id) return static_cast<int>(i);
    return -1;
}

// A null handle is refused first; otherwise it would match the first page that has no window yet.
int IndexOfWindow(const Sheet& s, HWND page) {
    for (std::size_t i = 0; i < s.pages.size(); ++i)
        if (page && s.pages[i].hwnd == page) return static_cast<int>(i);
    return -1;
}

// Makes the page's window on first use and does nothing on later calls. The page's callback may
// refuse by returning 0, and then no window is made; the page's WM_INITDIALOG receives the address
// of its psp as lParam.
bool MakePage(Sheet& s, int index) {
    Page& p = s.pages[index];
    if (p.hwnd) return true;
    if ((p.psp.dwFlags & PSP_USECALLBACK) && p.psp.pfnCallback && !p.psp.pfnCallback(nullptr, kCreatePage, &p.psp))
        return false;
    HWND h = ui::CreateDialogFromTemplate(p.psp.hInstance, p.bytes.data(), p.bytes.size(), nullptr, 0, s.frame,
                                          p.psp.pfnDlgProc, reinterpret_cast<LPARAM>(&p.psp));
    if (!h) return false;
    p.hwnd = h;
    // Above the tab, so that it draws over the tab's display area.
    SetWindowPos(h, HWND_TOP, s.pageRect.left, s.pageRect.top, s.pageRect.right - s.pageRect.left,
                 s.pageRect.bottom - s.pageRect.top, SWP_NOACTIVATE);
    return true;
}

// The page that accepts PSN_SETACTIVE, from target on: in a wizard -1
// skips on in the direction and a template id goes there; -1 when none
// does. Each page is asked at most twice, so answers that send each
// other round cannot loop.
int Resolve(Sheet& s, int target, int direction) {
    const int n = static_cast<int>(s.pages.size());
    // In a three-page wizard, going to page 1 with direction 1 while page 1 answers -1 moves
    // target to 2. Running off either end, or an id no page has, ends the loop with -1.
    for (int step = 0; step < 2 * n && target >= 0 && target < n; ++step) {
        if (!MakePage(s, target)) return -1;
        const LRESULT r = Notify(s, target, PSN_SETACTIVE);
        // Outside a wizard the answer is ignored: a tab that was picked is shown.
        if (r == 0 || !s.wizard) return target;
        if (r == -1) target += direction;
        else target = IndexOfId(s, r);
    }
    return -1;
}

HWND Button(const Sheet& s, int id) { return GetDlgItem(s.frame, id); }

// Shown (by its own style: the frame may be hidden yet) and enabled.
bool Enabled(HWND button) {
    // Tests the window's own WS_VISIBLE bit, so the answer stays true for a button whose frame is
    // hidden.
    return button && (GetWindowLongW(button, GWL_STYLE) & WS_VISIBLE) && IsWindowEnabled(button);
}

// The focus to the page's first tab stop or, when it has none, to the
// default button: always (force), or when the window holding it was
// hidden or disabled.
void FocusDefault(Sheet& s, bool force) {
    HWND focus = GetFocus();
    HWND page = s.current >= 0 ? s.pages[s.current].hwnd : nullptr;
    // Without force, a focus that still sits on a usable control inside the frame is left alone.
    if (!force && focus && focus != s.frame && Enabled(focus) && IsChild(s.frame, focus)) return;
    HWND target = page ? GetNextDlgTabItem(page, nullptr, FALSE) : nullptr;
    if (!target || !IsChild(page, target)) {
        // The page offers no tab stop, so the frame's default button is next and, if that is
        // hidden or disabled, the frame's first tab stop.
        target = GetDlgItem(s.frame, LOWORD(SendMessageW(s.frame, DM_GETDEFID, 0, 0)));
        if (!Enabled(target)) target = GetNextDlgTabItem(s.frame, nullptr, FALSE);
    }
    if (target) SendMessageW(s.frame, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
}

// Shows a page without asking or notifying anybody: Resolve must already have made it and had it
// accept PSN_SETACTIVE. The old page is hidden first because both take up the same rectangle.
void Switch(Sheet& s, int to) {
    if (to == s.current) return;
    if (s.current >= 0 && s.pages[s.current].hwnd) ShowWindow(s.pages[s.current].hwnd, SW_HIDE);
    s.current = to;
    HWND page = s.pages[to].hwnd;
    ShowWindow(page, SW_SHOWNA);
    // Setting the selection by message sends no TCN_SELCHANGE, so this does not lead back into
    // Switch.
    if (s.tab) SendMessageW(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(to), 0);
    HWND focus = GetNextDlgTabItem(page, nullptr, FALSE);
    if (focus && IsChild(page, focus)) SendMessageW(s.frame, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focus), TRUE);
    else FocusDefault(s, true);
}

// PSN_KILLACTIVE to the page shown: whether it may be left.
bool Leave(Sheet& s) { return s.current < 0 || !Notify(s, s.current, PSN_KILLACTIVE); }

// Resolves and shows in one step, and on failure leaves the shown page in place. It does not send
// PSN_KILLACTIVE; a caller that lets the page refuse to be left calls Leave first.
bool Go(Sheet& s, int target, int direction) {
    const int to = Resolve(s, target, direction);
    if (to < 0) return false;
    Switch(s, to);
    return true;
}

// Results are 1 for OK or Finish, 0 for Cancel and -1 for a failed setup. The fields are set
// before EndDialog so that PSM_GETRESULT can report them for a modeless frame.
void End(Sheet& s, INT_PTR result) {
    s.ended = true;
    s.result = result;
    EndDialog(s.frame, result);
}

// Finish and Next share one place, so exactly one of them is shown, and that one is the default
// button. PSWIZB_BACK | PSWIZB_FINISH enables Back and shows Finish enabled; PSWIZB_DISABLEDFINISH
// shows Finish greyed.
void SetWizardButtons(Sheet& s, DWORD flags) {
    if (!s.wizard) return;
    const bool finish = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    HWND back = Button(s, ID_WIZBACK), next = Button(s, ID_WIZNEXT), done = Button(s, ID_WIZFINISH);
    EnableWindow(back, (flags & PSWIZB_BACK) != 0);
    EnableWindow(next, (flags & PSWIZB_NEXT) != 0);
    EnableWindow(done, (flags & PSWIZB_FINISH) != 0);
    ShowWindow(next, finish ? SW_HIDE : SW_SHOWNA);
    ShowWindow(done, finish ? SW_SHOWNA : SW_HIDE);
    SendMessageW(s.frame, DM_SETDEFID, finish ? ID_WIZFINISH : ID_WIZNEXT, 0);
    // The button holding the focus may just have been hidden or disabled; otherwise the focus
    // stays where it is.
    FocusDefault(s, false);
}

// PSN_APPLY to every page made; false when one refused (it is shown then,
// for PSNRET_INVALID).
bool ApplyAll(Sheet& s, bool closing) {
    // Pages are asked in index order and the first refusal stops the round, so earlier pages have
    // applied by then and later ones are not asked. lParam tells a page whether the sheet is about
    // to close.
    for (std::size_t i = 0; i < s.pages.size(); ++i) {
        const LRESULT r = Notify(s, static_cast<int>(i), PSN_APPLY, closing);
        if (r == PSNRET_INVALID) {
            if (static_cast<int>(i) != s.current) Go(s, static_cast<int>(i), 1);
            return false;
        }
        if (r == PSNRET_INVALID_NOCHANGEPAGE) return false;
    }
    // The change marks go only after all pages have accepted; after a refusal Apply stays enabled.
    for (Page& p : s.pages) p.changed = false;
    EnableWindow(Button(s, ID_APPLY_NOW), FALSE);
    return true;
}

// One of the frame's buttons, pressed; false when it is not there, hidden
// or disabled.
bool Press(Sheet& s, int id) {
    // The buttons of an ended modeless frame keep their own visible style, so Enabled alone would
    // still let them through.
    if (s.ended) return false;
    // PSM_PRESSBUTTON comes through here as well, so a program cannot press a button the user
    // could not. True means the press was handled, even when a page then refused it.
    if (!Enabled(Button(s, id))) return false;
    switch (id) {
        case IDOK:
            // The shown page must agree to be left before any page is told to apply.
            if (Leave(s) && ApplyAll(s, true)) End(s, 1);
            return true;
        case ID_APPLY_NOW:
            if (Leave(s)) ApplyAll(s, false);
            return true;
        case IDCANCEL:
            // A nonzero answer from the shown page keeps the sheet open. Otherwise the pages
            // already made get PSN_RESET while their windows still exist.
            if (Notify(s, s.current, PSN_QUERYCANCEL)) return true;
            for (std::size_t i = 0; i < s.pages.size(); ++i) Notify(s, static_cast<int>(i), PSN_RESET);
            End(s, 0);
            return true;
        case IDHELP: Notify(s, s.current, PSN_HELP); return true;
        case ID_WIZBACK: {
            const LRESULT r = Notify(s, s.current, PSN_WIZBACK);
            if (r == -1) return true;
            // 0 goes one page back and another value names a page by template id. On the first
            // page the target becomes -1, which Resolve rejects, so nothing moves.
            Go(s, r == 0 ? s.current - 1 : IndexOfId(s, r), -1);
            return true;
        }
        case ID_WIZNEXT: {
            const LRESULT r = Notify(s, s.current, PSN_WIZNEXT);
            if (r == -1) return true;
            const int target = r == 0 ? s.current + 1 : IndexOfId(s, r);
            // The range is checked before Leave, so the last page is not sent PSN_KILLACTIVE when
            // there is nowhere to go.
            if (target >= 0 && target < static_cast<int>(s.pages.size()) && Leave(s)) Go(s, target, 1);
            return true;
        }
        case ID_WIZFINISH:
            // A nonzero answer keeps the wizard open. Finish does not send PSN_APPLY; the pages do
            // their final work on PSN_WIZFINISH.
            if (!Notify(s, s.current, PSN_WIZFINISH)) End(s, 1);
            return true;
        default: return false;
    }
}

// For a child window the menu argument carries the control id. OK is created with the default
// look; in a wizard SetWizardButtons picks the default through DM_SETDEFID.
HWND MakeButton(Sheet& s, int id, const char16_t* text, int x, int y, HFONT font) {
    HWND b = CreateWindowExW(0, u"Button", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | (id == IDOK ? BS_DEFPUSHBUTTON : 0),
                             x, y, kButtonWidth, kButtonHeight, s.frame,
                             reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
    if (b && font) SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return b;
}

// The tab, the buttons and the frame's size; false when a window could
// not be made.
bool Lay(Sheet& s) {
    HWND f = s.frame;
    auto* font = reinterpret_cast<HFONT>(SendMessageW(f, WM_GETFONT, 0, 0));
    RECT units{0, 0, 0, 0};
    // Takes the largest width and the largest height separately, so the page area fits all pages
    // even if no single page has both.
    for (const Page& p : s.pages) {
        units.right = std::max<LONG>(units.right, p.size.cx);
        units.bottom = std::max<LONG>(units.bottom, p.size.cy);
    }
    // The corner is at 0,0, so right and bottom come out as the size: 200 x 100 units become 300 x
    // 163 pixels (162.5 rounded up).
    MapDialogRect(f, &units);
    int width = 0, y = 0;
    HWND line = nullptr;  // a wizard's rule above the buttons
    if (s.wizard) {
        s.pageRect = RECT{0, 0, units.right, units.bottom};
        y = units.bottom;
        line = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, 0, y, units.right, 2, f,
                                    nullptr, nullptr, nullptr);
        if (!line) return false;
        y += 2 + kMargin;
    } else {
        // The 10 x 10 size is a placeholder; the real one is known after the font and titles are
        // set, as the tab row's height depends on them. WS_CLIPSIBLINGS keeps the tab from
        // painting over the pages.
        s.tab = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0, 0, 10,
                                10, f, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(IDC_SHEET_TAB)), nullptr,
                                nullptr);
        if (!s.tab) return false;
        if (font) SendMessageW(s.tab, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        for (std::size_t i = 0; i < s.pages.size(); ++i) {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = s.pages[i].title.data();
            SendMessageW(s.tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
        }
        RECT r{kMargin, kMargin, kMargin + units.right, kMargin + units.bottom};
        s.pageRect = r;
        // Turns the wanted page area into the tab window around it, which reaches above and left
        // of the margin. If 7,7-307,170 grows to 3,-16-311,174, both are moved by 4 and 23: the
        // tab lands at 7,7-315,197 and the page at 11,30-311,193.
        SendMessageW(s.tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&r));
        const int dx = kMargin - r.left, dy = kMargin - r.top;  // the tab's corner at the margin
        OffsetRect(&r, dx, dy);
        OffsetRect(&s.pageRect, dx, dy);
        MoveWindow(s.tab, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
        width = r.right + kMargin;
        y = r.bottom + kMargin;
    }
    // One button of the bottom row, in order from left to right; one with shown false is not
    // created at all and takes no space.
    struct ButtonSlot {
        int id;
        const char16_t* text;
        bool shown;
    };
    const bool help = (s.header.dwFlags & PSH_HASHELP) != 0;
    std::vector<ButtonSlot> row;
    if (s.wizard)
        row = {{ID_WIZBACK, u"< &Back", true}, {ID_WIZNEXT, u"&Next >", true}, {IDCANCEL, u"Cancel", true},
               {IDHELP, u"&Help", help}};
    else
        row = {{IDOK, u"OK", true}, {IDCANCEL, u"Cancel", true},
               {ID_APPLY_NOW, u"&Apply", !(s.header.dwFlags & PSH_NOAPPLYNOW)}, {IDHELP, u"&Help", help}};
    int count = 0;
    for (const ButtonSlot& b : row) count += b.shown;
    const int apart = s.wizard ? kGap : 0;  // Cancel set apart from Next
    // Three wizard buttons need 3 * 75 + 2 * 6 + 6 = 243 pixels; four sheet buttons need 300 + 18
    // = 318.
    const int rowWidth = count * kButtonWidth + (count - 1) * kGap + apart;
    // Small pages do not squeeze the buttons: the frame is widened to the row plus both margins,
    // and the row is then aligned right.
    width = std::max(s.wizard ? static_cast<int>(units.right) : width, rowWidth + 2 * kMargin);
    int x = width - kMargin - rowWidth;
    for (const ButtonSlot& b : row) {
        if (!b.shown) continue;
        if (!MakeButton(s, b.id, b.text, x, y, font)) return false;
        x += kButtonWidth + kGap;
        if (b.id != ID_WIZNEXT) continue;
        // x has already moved past Next, so one step is taken back to put Finish on the same spot.
        // Made right after Next, it also follows Next in the tab order; it stays hidden until
        // SetWizardButtons shows it.
        HWND done = MakeButton(s, ID_WIZFINISH, u"Finish", x - kButtonWidth - kGap, y, font);  // Next's place
        if (!done) return false;
        ShowWindow(done, SW_HIDE);
        x += apart;
    }
    // The rule was made as wide as the pages, before the button row could widen the frame.
    if (line) MoveWindow(line, 0, s.pageRect.bottom, width, 2, FALSE);
    EnableWindow(Button(s, ID_APPLY_NOW), FALSE);
    // This is the client area; the frame's styles then add the caption and borders around it.
    RECT frame{0, 0, width, y + kButtonHeight + kMargin};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(f, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(f, GWL_EXSTYLE)));
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    SetWindowPos(f, nullptr, (kScreenWidth - w) / 2, (kScreenHeight - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

// Picks the first page by title or by number. A title that matches no page, a null one or a number
// past the end falls back to page 0.
int StartPage(const Sheet& s) {
    if (s.header.dwFlags & PSH_USEPSTARTPAGE) {
        for (std::size_t i = 0; s.header.pStartPage && i < s.pages.size(); ++i)
            if (s.pages[i].title == s.header.pStartPage) return static_cast<int>(i);
        return 0;
    }
    return s.header.nStartPage < s.pages.size() ? static_cast<int>(s.header.nStartPage) : 0;
}

void SetTitle(Sheet& s, DWORD flags, LPCWSTR text) {
    s.caption = (flags & PSH_PROPTITLE ? u"Properties for " : u"") + std::u16string(text ? text : u"");
    SetWindowTextW(s.frame, s.caption.c_str());
}

// A dialog procedure's return value only says whether the message was handled; the real answer
// travels in DWLP_MSGRESULT. Returning the value directly would turn an answer of 0 into "not
// handled".
INT_PTR Answer(HWND frame, LRESULT value) {
    SetWindowLongPtrW(frame, DWLP_MSGRESULT, value);
    return TRUE;
}

INT_PTR CALLBACK FrameProc(HWND f, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* s = reinterpret_cast<Sheet*>(lp);
        s->frame = f;
        // From here on the window owns the sheet, and the flag set next tells PropertySheetW so.
        SetWindowLongPtrW(f, DWLP_USER, lp);
        *s->adopted = true;
        if (!Lay(*s)) {
            Record("property sheet: its controls could not be made", s->caption);
            // Ends the dialog rather than destroying the window from inside its own WM_INITDIALOG;
            // -1 reaches the caller as the result.
            End(*s, -1);
            return FALSE;
        }
        // A starting state for the buttons, set before Go so that a page changing them in
        // PSN_SETACTIVE has the last word.
        if (s->wizard) SetWizardButtons(*s, PSWIZB_BACK | PSWIZB_NEXT);
        if ((s->header.dwFlags & PSH_USECALLBACK) && s->header.pfnCallback)
            s->header.pfnCallback(f, PSCB_INITIALIZED, 0);
        if (!Go(*s, StartPage(*s), 1)) {
            Record("property sheet: its first page could not be shown", s->caption);
            End(*s, -1);
        }
        return FALSE;  // the page has the focus
    }
    Sheet* s = SheetOf(f);
    // Messages that arrive before WM_INITDIALOG or after WM_NCDESTROY find no sheet and get the
    // default handling.
    if (!s) return FALSE;
    switch (msg) {
        // The child windows are gone by now, so no page still uses its psp. Pages that were never
        // made get the release call too. The pointer is cleared before the delete so that a later
        // message cannot reach freed memory.
        case WM_NCDESTROY:
            for (Page& p : s->pages)
                if ((p.psp.dwFlags & PSP_USECALLBACK) && p.psp.pfnCallback) p.psp.pfnCallback(nullptr, kReleasePage, &p.psp);
            SetWindowLongPtrW(f, DWLP_USER, 0);
            delete s;
            return FALSE;
        case WM_ACTIVATE:
            // The page's first control or the default button, not the
            // frame's first tab stop; the focus as it was on coming back.
            if (LOWORD(wp) == WA_INACTIVE) {
                HWND focus = GetFocus();
                // A focus outside the frame is not kept; coming back then starts at the page's
                // first control.
                s->lastFocus = focus && IsChild(f, focus) ? focus : nullptr;
            } else if (s->lastFocus && IsWindow(s->lastFocus) && IsChild(f, s->lastFocus) && Enabled(s->lastFocus)) {
                SendMessageW(f, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(s->lastFocus), TRUE);
            } else {
                FocusDefault(*s, true);
            }
            return Answer(f, 0);
        case WM_COMMAND:
            // BN_CLICKED is 0, the same code IsDialogMessageW sends for Enter and Esc, so keys and
            // clicks both end up in Press.
            if (HIWORD(wp) == BN_CLICKED) Press(*s, LOWORD(wp));
            return TRUE;
        case WM_NOTIFY: {
            const auto* nm = reinterpret_cast<const NMHDR*>(lp);
            if (!nm || nm->hwndFrom != s->tab) return FALSE;
            // A nonzero answer makes the tab control keep its old selection, hence the negated
            // Leave.
            if (nm->code == TCN_SELCHANGING) return Answer(f, !Leave(*s));
            if (nm->code == TCN_SELCHANGE) {
                const int to = static_cast<int>(SendMessageW(s->tab, TCM_GETCURSEL, 0, 0));
                // By now the tab control has already moved its selection, so when the page cannot
                // be shown it is set back to the current one.
                if (!Go(*s, to, 1)) SendMessageW(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(s->current), 0);
            }
            return Answer(f, 0);
        }
        case PSM_SETCURSEL: {
            // A page handle in lParam takes precedence over the index in wParam. A page not made
            // yet has no handle and can only be reached by index or id.
            const int to = lp ? IndexOfWindow(*s, reinterpret_cast<HWND>(lp)) : static_cast<int>(wp);
            if (to < 0 || to >= static_cast<int>(s->pages.size()) || !Leave(*s)) return Answer(f, FALSE);
            return Answer(f, Go(*s, to, 1));
        }
        case PSM_SETCURSELID: {
            const int to = IndexOfId(*s, lp);
            // The order matters: the shown page is asked to let go only when the id names a page.
            return Answer(f, to >= 0 && Leave(*s) && Go(*s, to, 1));
        }
        case PSM_SETWIZBUTTONS: SetWizardButtons(*s, static_cast<DWORD>(lp)); return Answer(f, 0);
        case PSM_SETFINISHTEXTW:
            if (s->wizard) {
                SetWindowTextW(Button(*s, ID_WIZFINISH), reinterpret_cast<LPCWSTR>(lp));
                // Leaves Finish as the one way forward. SetWizardButtons enables Back but does not
                // show it, so Back stays hidden from here on.
                ShowWindow(Button(*s, ID_WIZBACK), SW_HIDE);
                ShowWindow(Button(*s, ID_WIZNEXT), SW_HIDE);
                ShowWindow(Button(*s, ID_WIZFINISH), SW_SHOWNA);
                EnableWindow(Button(*s, ID_WIZFINISH), TRUE);
                SendMessageW(f, DM_SETDEFID, ID_WIZFINISH, 0);
            }
            return Answer(f, 0);
        case PSM_PRESSBUTTON: {
            // wParam is an index into this table, so the order is part of the message's meaning: 3
            // presses OK, 5 presses Cancel. Values of 7 and above answer FALSE.
            static constexpr int kIds[] = {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDOK, ID_APPLY_NOW, IDCANCEL, IDHELP};
            return Answer(f, wp < std::size(kIds) && Press(*s, kIds[wp]));
        }
        case PSM_CHANGED:
        case PSM_UNCHANGED: {
            const int i = IndexOfWindow(*s, reinterpret_cast<HWND>(wp));
            if (i < 0) return Answer(f, 0);
            s->pages[i].changed = msg == PSM_CHANGED;
            // One page withdrawing its change must not grey Apply while another still has one.
            const bool any = std::any_of(s->pages.begin(), s->pages.end(), [](const Page& p) { return p.changed; });
            EnableWindow(Button(*s, ID_APPLY_NOW), any);
            return Answer(f, 0);
        }
        // Works like the Apply button but does not require that button to be enabled or present.
        case PSM_APPLY: return Answer(f, Leave(*s) && ApplyAll(*s, false));
        case PSM_CANCELTOCLOSE:
            // With Cancel disabled, Press refuses it and Esc has no effect either.
            EnableWindow(Button(*s, IDCANCEL), FALSE);
            SetWindowTextW(Button(*s, IDOK), u"Close");
            return Answer(f, 0);
        case PSM_GETTABCONTROL: return Answer(f, reinterpret_cast<LRESULT>(s->tab));
        case PSM_ISDIALOGMESSAGE: return Answer(f, IsDialogMessageW(f, reinterpret_cast<LPMSG>(lp)));
        case PSM_GETCURRENTPAGEHWND:
            // 0 once the sheet has ended tells the owner of a modeless sheet that it is time to
            // destroy the frame.
            return Answer(f, s->ended || s->current < 0 ? 0 : reinterpret_cast<LRESULT>(s->pages[s->current].hwnd));
        case PSM_SETTITLEW: SetTitle(*s, static_cast<DWORD>(wp), reinterpret_cast<LPCWSTR>(lp)); return Answer(f, 0);
        case PSM_HWNDTOINDEX: return Answer(f, IndexOfWindow(*s, reinterpret_cast<HWND>(wp)));
        case PSM_INDEXTOHWND:
            // 0 stands for an index out of range and also for a page whose window has not been
            // made yet.
            return Answer(f, wp < s->pages.size() ? reinterpret_cast<LRESULT>(s->pages[wp].hwnd) : 0);
        case PSM_IDTOINDEX: return Answer(f, IndexOfId(*s, lp));
        case PSM_INDEXTOID: return Answer(f, wp < s->pages.size() ? s->pages[wp].id : 0);
        // -1 while the sheet is still open.
        case PSM_GETRESULT: return Answer(f, s->ended ? s->result : -1);
        default: return FALSE;
    }
}

}  // namespace

INT_PTR PropertySheetW(const PROPSHEETHEADERW* h) {
    // Read before the header is checked, so that even a refusal can be recorded under the sheet's
    // caption.
    const std::u16string caption = h && h->pszCaption ? h->pszCaption : u"";
    // Only an array of PROPSHEETPAGE structures is taken, and dwSize has to match exactly, since
    // the header is copied whole below.
    if (!h || h->dwSize != sizeof(PROPSHEETHEADERW) || !(h->dwFlags & PSH_PROPSHEETPAGE) || !h->ppsp ||
        h->nPages == 0) {
        Record("property sheet: the header is refused (its size, no pages, or pages not given as PROPSHEETPAGE)",
               caption);
        return -1;
    }
    auto s = std::make_unique<Sheet>();
    s->header = *h;
    s->wizard = (h->dwFlags & PSH_WIZARD) != 0;
    // Sized once, here; the addresses of the pages' psp members stay valid for the life of the
    // sheet.
    s->pages.resize(h->nPages);
    // All pages are checked before any window exists, so one bad page refuses the sheet without
    // anything being shown.
    for (UINT i = 0; i < h->nPages; ++i) {
        std::string why;
        if (h->ppsp[i].dwSize != sizeof(PROPSHEETPAGEW)) {
            Record("property sheet: page " + std::to_string(i) + ": its size is refused", caption);
            return -1;
        }
        if (!PreparePage(h->ppsp[i], i, s->pages[i], why)) {
            Record("property sheet: " + why, caption);
            return -1;
        }
    }
    s->caption = (h->dwFlags & PSH_PROPTITLE ? u"Properties for " : u"") + caption;

    win32::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK |
              (h->dwFlags & PSH_MODELESS ? WS_VISIBLE : 0);
    t.title = s->caption;
    // A placeholder size that Lay replaces once it has measured the pages and buttons.
    t.cx = 100, t.cy = 100;
    t.hasFont = true, t.pointSize = 8, t.weight = 400, t.face = u"MS Shell Dlg";
    const std::vector<std::uint8_t> bytes = win32::WriteDialogTemplate(t);
    // Tells whether WM_INITDIALOG was reached. If creation fails earlier, the unique_ptr still
    // frees the sheet; otherwise the frame does, and freeing it here too would be a double delete.
    bool adopted = false;
    s->adopted = &adopted;
    Sheet* raw = s.get();
    if (h->dwFlags & PSH_MODELESS) {
        HWND frame = ui::CreateDialogFromTemplate(h->hInstance, bytes.data(), bytes.size(), nullptr, 0, h->hwndParent,
                                                  &FrameProc, reinterpret_cast<LPARAM>(raw));
        if (adopted) s.release();
        // The flag goes out of scope on return while a modeless sheet lives on. Without a frame
        // the sheet may already be deleted, so raw is touched only when there is one.
        if (frame) raw->adopted = nullptr;
        // EndDialog merely hides a modeless frame, so after a failed setup it is destroyed here,
        // which frees the sheet as well.
        if (frame && raw->ended && raw->result == -1) {
            DestroyWindow(frame);
            return -1;
        }
        return frame ? reinterpret_cast<INT_PTR>(frame) : -1;
    }
    // The frame frees the sheet once it has it (with its window).
    const INT_PTR r = ui::DialogBoxFromTemplate(h->hInstance, bytes.data(), bytes.size(), nullptr, 0, h->hwndParent,
                                                &FrameProc, reinterpret_cast<LPARAM>(raw));
    // The modal frame is already destroyed and has deleted the sheet, so ownership is dropped
    // without touching raw.
    if (adopted) s.release();
    return r;
}
