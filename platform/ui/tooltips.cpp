// The tooltip window: tools, the hover timer on the clock, subclassed tool
// windows; and the recorder of messages a built-in class does not implement.
#include "platform/ui/tooltips.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/gdi/gdi.h"
#include "platform/ui/builtin.h"
#include "platform/ui/controls/detail.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

using namespace ui::detail;

namespace {

// Timer ids on the tooltip window: the first ends the wait before a tip appears, the second takes
// a shown tip away.
constexpr UINT_PTR kShowTimer = 1, kPopTimer = 2;

// One registered tool, identified by hwnd and id together.
struct Tool {
    UINT flags;
    HWND hwnd;
    // With TTF_IDISHWND this is the handle of the window the tool covers, and hwnd is the window
    // that gets the notifications.
    UINT_PTR id;
    // In client coordinates of hwnd; not looked at when TTF_IDISHWND is set.
    RECT rect;
    HINSTANCE hinst;
    std::u16string text;
    // The text is not stored; Show asks hwnd for it each time the tip appears.
    bool callback;
    LPARAM lParam;
};

// State of one tooltip window. pending and shown are indexes into tools and at most one of them is
// set, so tools may be appended or replaced in place, but a removal has to go through Hide first.
struct TooltipState {
    std::vector<Tool> tools;
    bool active = true;
    // A positive value wraps the tip at that many pixels; otherwise its width follows the text.
    int maxWidth = -1;
    int delays[4] = {500, 100, 5000, 500};  // by TTDT_: automatic, reshow, auto-pop, initial
    int pending = -1;  // the tool under the mouse, waiting for the initial delay
    int shown = -1;    // the tool whose tip is showing
};

// Tool windows subclassed for TTF_SUBCLASS tools: their own procedure and
// the tooltips relaying for them.
struct Subclass {
    WNDPROC original;
    std::vector<HWND> tooltips;
};
std::mutex g_subclassMutex;
// Allocated once and not freed, so windows that outlive static destruction can still look
// themselves up. Callers hold g_subclassMutex.
std::map<HWND, Subclass>& Subclassed() {
    static auto* m = new std::map<HWND, Subclass>;
    return *m;
}

std::mutex g_unimplementedMutex;
std::vector<ui::Unimplemented>& UnimplementedList() {
    static auto* v = new std::vector<ui::Unimplemented>;
    return *v;
}

TooltipState* StateOf(HWND h) { return ui::controls::StateOf<TooltipState>(h); }

std::vector<Tool>::iterator FindTool(TooltipState& s, const TTTOOLINFOW* ti) {
    return std::find_if(s.tools.begin(), s.tools.end(),
                        [&](const Tool& t) { return t.hwnd == ti->hwnd && t.id == ti->uId; });
}

void SetText(Tool& t, const TTTOOLINFOW* ti) {
    // LPSTR_TEXTCALLBACKW is a marker value and not an address, so it is tested before the pointer
    // is read.
    t.callback = ti->lpszText == LPSTR_TEXTCALLBACKW;
    t.text.clear();
    if (t.callback || !ti->lpszText) return;
    if (IS_INTRESOURCE(ti->lpszText)) {  // a string resource of hinst: kept as "#id"
        std::u16string digits;
        // Puts each lower digit in first and the higher ones before it: 105 yields 5, then 05,
        // then 105, stored as "#105".
        for (auto v = reinterpret_cast<ULONG_PTR>(ti->lpszText); v; v /= 10)
            digits.insert(digits.begin(), static_cast<char16_t>(u'0' + v % 10));
        t.text = u"#" + digits;
    } else {
        t.text = ti->lpszText;
    }
}

LRESULT RelayProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

// Routes the tool window's messages through RelayProc, with one map entry per window however many
// tooltips share it.
void SubclassTool(HWND tooltip, HWND tool) {
    std::lock_guard<std::mutex> lock(g_subclassMutex);
    auto it = Subclassed().find(tool);
    // The procedure is read just for a new entry. Reading it again for a second tooltip would save
    // RelayProc as its own original, and RelayProc would then call itself without end.
    if (it == Subclassed().end()) {
        if (!IsWindow(tool)) return;
        const auto original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(tool, GWLP_WNDPROC));
        it = Subclassed().emplace(tool, Subclass{original, {}}).first;
        SetWindowLongPtrW(tool, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RelayProc));
    }
    if (std::find(it->second.tooltips.begin(), it->second.tooltips.end(), tooltip) == it->second.tooltips.end())
        it->second.tooltips.push_back(tooltip);
}

// Drops the tooltip's relay for the tool window (every window when tool
// is null); the window's own procedure comes back when no tooltip is left.
void UnsubclassTool(HWND tooltip, HWND tool) {
    std::lock_guard<std::mutex> lock(g_subclassMutex);
    for (auto it = Subclassed().begin(); it != Subclassed().end();) {
        if (tool && it->first != tool) {
            ++it;
            continue;
        }
        auto& v = it->second.tooltips;
        v.erase(std::remove(v.begin(), v.end(), tooltip), v.end());
        if (v.empty()) {
            // The old procedure is put back only while RelayProc is still the current one; a
            // procedure installed on top of it later is left in place.
            if (IsWindow(it->first) && GetWindowLongPtrW(it->first, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&RelayProc))
                SetWindowLongPtrW(it->first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.original));
            it = Subclassed().erase(it);
        } else {
            ++it;
        }
    }
}

bool StillSubclassed(HWND tooltip, const TooltipState& s, HWND tool) {
    for (const Tool& t : s.tools)
        if ((t.flags & TTF_SUBCLASS) && t.hwnd == tool) return true;
    (void)tooltip;
    return false;
}

// A notification to the tool's window.
void Tell(HWND h, const Tool& t, UINT code) {
    NMHDR nm{};
    nm.hwndFrom = h;
    nm.idFrom = t.id;
    nm.code = code;
    if (IsWindow(t.hwnd)) SendMessageW(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&nm));
}

// Cancels a waiting tip as well as a visible one. TTN_POP is sent only if a tip was showing.
void Hide(HWND h, TooltipState& s) {
    KillTimer(h, kShowTimer);
    KillTimer(h, kPopTimer);
    s.pending = -1;
    if (s.shown < 0) return;
    // The tool is copied and shown cleared before any message goes out, because a handler may call
    // back into this tooltip. A nested Hide then finds nothing to do.
    const Tool t = s.tools[static_cast<std::size_t>(s.shown)];
    s.shown = -1;
    ShowWindow(h, SW_HIDE);
    Tell(h, t, TTN_POP);
}

// Runs when the show timer fires and turns the pending tool into the shown one. The timer is
// killed first because SetTimer repeats until stopped.
void Show(HWND h, TooltipState& s) {
    KillTimer(h, kShowTimer);
    if (s.pending < 0 || static_cast<std::size_t>(s.pending) >= s.tools.size()) return;
    s.shown = s.pending;
    s.pending = -1;
    const Tool t = s.tools[static_cast<std::size_t>(s.shown)];
    std::u16string text = t.text;
    if (t.callback && IsWindow(t.hwnd)) {
        NMTTDISPINFOW di{};
        di.hdr.hwndFrom = h;
        di.hdr.idFrom = t.id;
        di.hdr.code = TTN_GETDISPINFOW;
        di.uFlags = t.flags;
        di.lParam = t.lParam;
        SendMessageW(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&di));
        // szText holds 80 units; the last is forced to zero in case the tool's window filled the
        // buffer without ending the string.
        di.szText[79] = 0;
        // A real string pointer wins over the inline buffer. Null, resource ids and the callback
        // marker are not readable strings, so these fall back to szText.
        if (di.lpszText && !IS_INTRESOURCE(di.lpszText) && di.lpszText != LPSTR_TEXTCALLBACKW)
            text = di.lpszText;
        else
            text = di.szText;
    }
    // Stores the text as the window's own, which is where WM_PAINT reads it.
    DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // Sized to the text, below the cursor.
    SIZE ext{static_cast<LONG>(text.size()) * 6, 13};
    // Without a DC the estimate above stands: 10 units give 60 by 13.
    if (HDC dc = CreateCompatibleDC(nullptr)) {
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &ext);
        if (s.maxWidth > 0) {
            // A maximum width makes a multi-line tip: line breaks and words
            // wrapped at the width, as the paint lays them out.
            RECT r{0, 0, s.maxWidth, 0};
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
            ext = {r.right - r.left, r.bottom - r.top};
        }
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    // DT_CALCRECT can widen the rectangle for a single word longer than the line, so the width is
    // limited again.
    if (s.maxWidth > 0 && ext.cx > s.maxWidth) ext.cx = s.maxWidth;
    POINT at{};
    GetCursorPos(&at);
    // The extra 8 and 6 are the margins of 4 and 3 on each side that WM_PAINT leaves: a 60 by 13
    // text gets a 68 by 19 window. SWP_NOACTIVATE keeps the user's window active.
    SetWindowPos(h, HWND_TOPMOST, at.x, at.y + 20, ext.cx + 8, ext.cy + 6, SWP_NOACTIVATE);
    ShowWindow(h, SW_SHOWNA);
    Tell(h, t, TTN_SHOW);
    // The state is looked up afresh because the TTN_SHOW handler may have hidden the tip or
    // destroyed the window. The auto-pop timer starts only if a tip is still showing.
    if (TooltipState* now = StateOf(h); now && now->shown >= 0) SetTimer(h, kPopTimer, static_cast<UINT>(now->delays[TTDT_AUTOPOP]), nullptr);
}

// The window a tool lies in.
HWND ToolWindow(const Tool& t) { return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd; }

// The tool a relayed message's window and point fall in; -1 for none.
int ToolAt(const TooltipState& s, HWND hwnd, POINT client) {
    // The first match in the order of adding wins where tools overlap.
    for (std::size_t i = 0; i < s.tools.size(); ++i) {
        const Tool& t = s.tools[i];
        if (t.flags & TTF_IDISHWND) {
            if (reinterpret_cast<HWND>(t.id) == hwnd) return static_cast<int>(i);
        } else if (t.hwnd == hwnd && PtInRect(&t.rect, client)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Moves the tooltip between idle, pending and shown according to the mouse. Messages come from
// RelayProc or, for tools that are not subclassed, from the program through TTM_RELAYEVENT.
void Relay(HWND h, const MSG& m) {
    TooltipState* s = StateOf(h);
    if (!s) return;
    switch (m.message) {
        case WM_MOUSEMOVE: {
            if (!s->active) return;
            const int tool = ToolAt(*s, m.hwnd, ui::controls::PointOf(m.lParam));
            if (tool < 0) {
                Hide(h, *s);
                return;
            }
            // Moving within the same tool must not restart the delay, or a tip would wait until
            // the mouse stood still.
            if (tool == s->shown || tool == s->pending) return;
            // The tip goes when the mouse leaves the tool's window.
            TRACKMOUSEEVENT leave{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m.hwnd, 0};
            TrackMouseEvent(&leave);
            // Read before Hide clears shown. With the default delays, going from a visible tip to
            // another tool takes 100 ms, and a first tip 500 ms.
            const bool reshow = s->shown >= 0;
            Hide(h, *s);
            s->pending = tool;
            SetTimer(h, kShowTimer, static_cast<UINT>(reshow ? s->delays[TTDT_RESHOW] : s->delays[TTDT_INITIAL]), nullptr);
            return;
        }
        case WM_MOUSELEAVE: {
            // Only the window of the tip's own tool: the leave of the window
            // the mouse came from may follow the move onto the next tool.
            const int tool = s->shown >= 0 ? s->shown : s->pending;
            if (tool < 0 || ToolWindow(s->tools[static_cast<std::size_t>(tool)]) != m.hwnd) return;
            Hide(h, *s);
            return;
        }
        // A button press or release also drops a pending tip. The next mouse move over the tool
        // starts the wait again.
        case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
        case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP:
            Hide(h, *s);
            return;
        default:
            return;
    }
}

LRESULT RelayProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    WNDPROC original = nullptr;
    std::vector<HWND> tips;
    {
        // The entry is copied and the lock released, because the calls below send messages and
        // UnsubclassTool takes this same non-recursive mutex.
        std::lock_guard<std::mutex> lock(g_subclassMutex);
        auto it = Subclassed().find(h);
        if (it != Subclassed().end()) {
            original = it->second.original;
            tips = it->second.tooltips;
        }
    }
    // WM_MOUSELEAVE lies outside the WM_MOUSEFIRST to WM_MOUSELAST range and needs its own test.
    if ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_MOUSELEAVE) {
        MSG m{h, msg, wp, lp, 0, {}};
        for (HWND t : tips) Relay(t, m);
    }
    // This is the window's last message, so its entry goes now, before the handle can be used
    // again. The local copy of original still receives the message.
    if (msg == WM_NCDESTROY) {
        for (HWND t : tips) UnsubclassTool(t, h);
    }
    return original ? CallWindowProcW(original, h, msg, wp, lp) : DefWindowProcW(h, msg, wp, lp);
}

// TTDT_AUTOMATIC derives the other three from one value: 200 gives initial 200, auto-pop 2000 and
// reshow 40. A negative value brings back the defaults, and an unknown index is ignored.
void SetDelay(TooltipState& s, WPARAM which, int ms) {
    if (which == TTDT_AUTOMATIC) {
        if (ms < 0) ms = 500;
        s.delays[TTDT_INITIAL] = ms;
        s.delays[TTDT_AUTOPOP] = ms * 10;
        s.delays[TTDT_RESHOW] = ms / 5;
        return;
    }
    // Indexed by TTDT_ value and equal to the starting values in TooltipState; change both
    // together.
    static constexpr int kDefaults[4] = {500, 100, 5000, 500};
    if (which < 4) s.delays[which] = ms < 0 ? kDefaults[which] : ms;
}

LRESULT TooltipProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        ui::controls::Attach<TooltipState>(h);
        // Tooltips are top-most popups whatever their creator asked for.
        Window* w = Peek(h);
        w->exStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
        return TRUE;
    }
    TooltipState* s = StateOf(h);
    // Messages that arrive before WM_NCCREATE has attached the state take the default path.
    if (!s) return DefWindowProcW(h, msg, wp, lp);
    // A plain cast made for every message; the pointer means something just in the tool messages
    // that use it below.
    const auto* ti = reinterpret_cast<const TTTOOLINFOW*>(lp);
    switch (msg) {
        case TTM_ACTIVATE:
            s->active = wp != 0;
            if (!s->active) Hide(h, *s);
            return 0;
        // The low word is read as signed, so -1 arrives as -1 and selects the defaults.
        case TTM_SETDELAYTIME: SetDelay(*s, wp, static_cast<int>(static_cast<short>(LOWORD(lp)))); return 0;
        case TTM_RELAYEVENT:
            if (const MSG* m = reinterpret_cast<const MSG*>(lp)) Relay(h, *m);
            return 0;
        case TTM_POP: Hide(h, *s); return 0;
        case TTM_UPDATE: return 0;
        case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(s->tools.size());
        case TTM_SETMAXTIPWIDTH: {
            const int old = s->maxWidth;
            s->maxWidth = static_cast<int>(lp);
            return old;
        }
        case TTM_GETMAXTIPWIDTH: return s->maxWidth;
        case TTM_ADDTOOLW: {
            if (!ti || ti->cbSize < sizeof(UINT) * 2 + sizeof(HWND) + sizeof(UINT_PTR) + sizeof(RECT)) return FALSE;
            auto it = FindTool(*s, ti);
            Tool t{ti->uFlags, ti->hwnd, ti->uId, ti->rect, ti->hinst, {}, false, ti->lParam};
            SetText(t, ti);
            // Adding a known hwnd and id replaces that tool in place, so pending and shown keep
            // pointing at the right entries.
            if (it != s->tools.end()) *it = t;
            else s->tools.push_back(t);
            if (t.flags & TTF_SUBCLASS) SubclassTool(h, (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd);
            return TRUE;
        }
        case TTM_DELTOOLW: {
            if (!ti) return 0;
            auto it = FindTool(*s, ti);
            if (it == s->tools.end()) return 0;
            // Has to precede the erase, which shifts the later tools and would leave shown or
            // pending naming the wrong one.
            Hide(h, *s);
            const Tool gone = *it;
            s->tools.erase(it);
            const HWND win = (gone.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(gone.id) : gone.hwnd;
            if ((gone.flags & TTF_SUBCLASS) && !StillSubclassed(h, *s, win)) UnsubclassTool(h, win);
            return 0;
        }
        case TTM_NEWTOOLRECTW: {
            if (!ti) return 0;
            auto it = FindTool(*s, ti);
            if (it != s->tools.end()) it->rect = ti->rect;
            return 0;
        }
        case TTM_UPDATETIPTEXTW: {
            if (!ti) return 0;
            auto it = FindTool(*s, ti);
            if (it == s->tools.end()) return 0;
            SetText(*it, ti);
            // A tip on screen takes the new text at once but keeps the size Show gave it. Callback
            // text waits for the next Show.
            if (s->shown == it - s->tools.begin() && !it->callback)
                DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(it->text.c_str()));
            return 0;
        }
        // Here wp is a position in the list, not a tool id. A null lpszText means the caller wants
        // no text.
        case TTM_ENUMTOOLSW: {
            auto* out = reinterpret_cast<TTTOOLINFOW*>(lp);
            if (!out || wp >= s->tools.size()) return FALSE;
            const Tool& t = s->tools[wp];
            out->uFlags = t.flags;
            out->hwnd = t.hwnd;
            out->uId = t.id;
            out->rect = t.rect;
            out->hinst = t.hinst;
            out->lParam = t.lParam;
            if (out->lpszText && out->lpszText != LPSTR_TEXTCALLBACKW) ui::controls::CopyBounded(t.text, out->lpszText, 80);
            return TRUE;
        }
        // The caller's hwnd and uId select the tool. TTM_GETTEXTW fills in just the text,
        // TTM_GETTOOLINFOW the other fields as well.
        case TTM_GETTOOLINFOW:
        case TTM_GETTEXTW: {
            auto* out = reinterpret_cast<TTTOOLINFOW*>(lp);
            if (!out) return FALSE;
            auto it = FindTool(*s, out);
            if (it == s->tools.end()) return FALSE;
            if (msg == TTM_GETTOOLINFOW) {
                out->uFlags = it->flags;
                out->rect = it->rect;
                out->hinst = it->hinst;
                out->lParam = it->lParam;
            }
            // The caller's buffer holds 80 units, as the message defines.
            if (out->lpszText && out->lpszText != LPSTR_TEXTCALLBACKW) ui::controls::CopyBounded(it->text, out->lpszText, 80);
            return TRUE;
        }
        case WM_TIMER:
            if (wp == kShowTimer) Show(h, *s);
            else if (wp == kPopTimer) Hide(h, *s);
            return 0;
        // Lets the mouse through to the window below, so a tip under the cursor does not cut the
        // tool off from its mouse messages.
        case WM_NCHITTEST: return HTTRANSPARENT;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            if (HDC dc = BeginPaint(h, &ps)) {
                RECT c;
                GetClientRect(h, &c);
                ui::controls::Fill(dc, c, COLOR_INFOBK);
                FrameRect(dc, &c, GetSysColorBrush(COLOR_INFOTEXT));
                ui::controls::PaintScope scope(dc, h, COLOR_INFOTEXT);
                // These margins match the 8 and 6 that Show adds to the text size; changing one
                // without the other cuts or shifts the text.
                RECT t{c.left + 4, c.top + 3, c.right - 4, c.bottom - 3};
                ui::controls::Text(dc, Peek(h)->text, t, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
            }
            EndPaint(h, &ps);
            return 0;
        }
        case WM_DESTROY:
            KillTimer(h, kShowTimer);
            KillTimer(h, kPopTimer);
            // Detaches from every tool window at once, so that RelayProc stops relaying to this
            // handle.
            UnsubclassTool(h, nullptr);
            return 0;
        default: return ui::controls::Unhandled(h, msg, wp, lp);
    }
}

// A short state text such as "tools=2 shown=0" or "tools=2 inactive". The two endings do not occur
// together, since deactivating hides the tip.
std::string DescribeTooltip(HWND h) {
    TooltipState* s = StateOf(h);
    if (!s) return {};
    std::string out = "tools=" + std::to_string(s->tools.size());
    if (s->shown >= 0) out += " shown=" + std::to_string(s->shown);
    if (!s->active) out += " inactive";
    return out;
}

}  // namespace

namespace ui::controls {
ClassEntry TooltipClass() { return {TOOLTIPS_CLASSW, &TooltipProc, CS_DBLCLKS | CS_SAVEBITS, &DescribeTooltip}; }
}  // namespace ui::controls

namespace ui::detail {

void RecordUnimplemented(const std::u16string& cls, UINT msg) {
    std::lock_guard<std::mutex> lock(g_unimplementedMutex);
    // The limit keeps the list from growing without end in a program that does not collect it;
    // further records are dropped.
    if (UnimplementedList().size() < 4096) UnimplementedList().push_back(ui::Unimplemented{cls, msg});
}

}  // namespace ui::detail

namespace ui {

// Hands over the records and leaves the list empty, so each is returned once. A test session calls
// this at its start to discard old ones and at its end to report new ones.
std::vector<Unimplemented> TakeUnimplemented() {
    std::lock_guard<std::mutex> lock(g_unimplementedMutex);
    std::vector<Unimplemented> out;
    out.swap(UnimplementedList());
    return out;
}

std::size_t ToolCount(HWND tooltip) {
    TooltipState* s = StateOf(tooltip);
    return s ? s->tools.size() : 0;
}

}  // namespace ui
