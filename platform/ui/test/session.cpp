/*
 * Runs a test's windows in process under a clock, modal answers and input that the test controls,
 * then reports what is left behind. The constructor installs hooks that point at the session and
 * counts the live objects; Finish counts again and turns growth into failures, and the destructor
 * takes the hooks out. The input helpers inject events and pump them through RunUntilIdle. When a
 * modal loop runs inside that pump, Answer serves the prepared responses and Idle feeds it the
 * next script command. RunScript and Idle share script_ and next_, so a script goes on while one
 * of its own commands is still on the stack.
 */
#include "platform/ui/test/session.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/ui/builtin.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/imagelist.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/controls/listview.h"
#include "platform/ui/controls/tab.h"
#include "platform/ui/dde.h"
#include "platform/ui/detail/state.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/ui/test/script.h"
#include "platform/ui/window.h"
#include "platform/win32/global.h"
#include "platform/win32/paths.h"
#include "platform/win32/threads.h"

namespace ui::test {
namespace {

std::mutex g_reporterMutex;
// Allocated once and not freed, so a failure reported during static destruction still finds it.
// Callers hold g_reporterMutex.
FailureReporter& Reporter() {
    static auto* r = new FailureReporter;
    return *r;
}

std::string Utf8(std::u16string_view s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

struct Name {
    DWORD bit;
    const char* name;
};

// The table's order is the order of names in a dump, so moving an entry changes the expected text
// of tests. WS_GROUP and WS_TABSTOP are left out because their meaning depends on the window being
// a child; StyleNames adds them itself.
constexpr Name kStyles[] = {
    {WS_POPUP, "WS_POPUP"}, {WS_CHILD, "WS_CHILD"}, {WS_MINIMIZE, "WS_MINIMIZE"}, {WS_VISIBLE, "WS_VISIBLE"},
    {WS_DISABLED, "WS_DISABLED"}, {WS_CLIPSIBLINGS, "WS_CLIPSIBLINGS"}, {WS_CLIPCHILDREN, "WS_CLIPCHILDREN"},
    {WS_MAXIMIZE, "WS_MAXIMIZE"}, {WS_BORDER, "WS_BORDER"}, {WS_DLGFRAME, "WS_DLGFRAME"}, {WS_VSCROLL, "WS_VSCROLL"},
    {WS_HSCROLL, "WS_HSCROLL"}, {WS_SYSMENU, "WS_SYSMENU"}, {WS_THICKFRAME, "WS_THICKFRAME"},
};
constexpr Name kExStyles[] = {
    {WS_EX_DLGMODALFRAME, "WS_EX_DLGMODALFRAME"}, {WS_EX_NOPARENTNOTIFY, "WS_EX_NOPARENTNOTIFY"},
    {WS_EX_TOPMOST, "WS_EX_TOPMOST"}, {WS_EX_ACCEPTFILES, "WS_EX_ACCEPTFILES"},
    {WS_EX_TRANSPARENT, "WS_EX_TRANSPARENT"}, {WS_EX_TOOLWINDOW, "WS_EX_TOOLWINDOW"},
    {WS_EX_WINDOWEDGE, "WS_EX_WINDOWEDGE"}, {WS_EX_CLIENTEDGE, "WS_EX_CLIENTEDGE"},
    {WS_EX_CONTEXTHELP, "WS_EX_CONTEXTHELP"}, {WS_EX_RIGHT, "WS_EX_RIGHT"}, {WS_EX_RTLREADING, "WS_EX_RTLREADING"},
    {WS_EX_CONTROLPARENT, "WS_EX_CONTROLPARENT"}, {WS_EX_STATICEDGE, "WS_EX_STATICEDGE"},
    {WS_EX_APPWINDOW, "WS_EX_APPWINDOW"}, {WS_EX_LAYOUTRTL, "WS_EX_LAYOUTRTL"},
};

// Joins the names with '|' and gives "0" when nothing is set. WS_CAPTION is WS_BORDER and
// WS_DLGFRAME together, so with both bits set one WS_CAPTION takes their place: 0x00C80000 gives
// "WS_CAPTION|WS_SYSMENU".
std::string StyleNames(DWORD style, DWORD ex, bool child) {
    std::string s;
    auto add = [&](const char* n) {
        if (!s.empty()) s += '|';
        s += n;
    };
    const bool caption = (style & WS_CAPTION) == WS_CAPTION;
    for (const Name& n : kStyles) {
        if (caption && n.bit == WS_BORDER) add("WS_CAPTION");
        if (caption && (n.bit == WS_BORDER || n.bit == WS_DLGFRAME)) continue;
        if ((style & n.bit) == n.bit) add(n.name);
    }
    // The same two bits mean WS_GROUP and WS_TABSTOP on a child but the minimize and maximize
    // boxes on a top-level window.
    if (style & WS_GROUP) add(child ? "WS_GROUP" : "WS_MINIMIZEBOX");
    if (style & WS_TABSTOP) add(child ? "WS_TABSTOP" : "WS_MAXIMIZEBOX");
    // The low 16 bits belong to the window class, so they are printed as a number rather than
    // named.
    if (style & 0xFFFF) {
        char b[16];
        std::snprintf(b, sizeof b, "0x%04X", static_cast<unsigned>(style & 0xFFFF));
        add(b);
    }
    for (const Name& n : kExStyles)
        if (ex & n.bit) add(n.name);
    return s.empty() ? "0" : s;
}

// Writes one line for the window, then its children two spaces deeper. The caller holds the
// layer's lock, as Dump does. The id is printed signed, so a control created with -1 shows as
// id=-1.
void DumpWindow(const detail::Window* w, int depth, std::string& out) {
    using namespace detail;
    const HWND h = ToHwnd(w->handle);
    RECT r;
    GetWindowRect(h, &r);
    char line[256];
    std::snprintf(line, sizeof line, "%*s#%llu %s id=%lld %s (%d,%d)-(%d,%d)", depth * 2, "",
                  static_cast<unsigned long long>(w->ordinal), Utf8(w->cls->name).c_str(),
                  static_cast<long long>(static_cast<LONG_PTR>(w->id)),
                  StyleNames(w->style, w->exStyle, (w->style & WS_CHILD) != 0).c_str(), r.left, r.top, r.right,
                  r.bottom);
    out += line;
    // The text is appended outside the fixed line buffer, so a long caption is not cut to its
    // size.
    out += " \"" + Utf8(w->text) + "\"";
    std::string flags;
    const ThreadState& t = *w->thread;
    auto flag = [&](bool on, const char* n) {
        if (!on) return;
        flags += flags.empty() ? "" : " ";
        flags += n;
    };
    flag(t.active == h, "active");
    flag(t.focus == h, "focus");
    flag(t.capture == h, "capture");
    flag(!w->update.empty(), "update");
    flag(w->owner != nullptr, "owned");
    if (w->cls->builtIn) {
        const std::string state = DescribeControl(h);
        if (!state.empty()) flags += (flags.empty() ? "" : " ") + state;
    }
    if (!flags.empty()) out += " [" + flags + "]";
    out += '\n';
    for (const Window* c : w->children) DumpWindow(c, depth + 1, out);
}

// Visits windows in the order of the dump, parent before children, until f returns true. The stack
// hands back the last entry first, which is why siblings are pushed in reverse. Callers hold the
// layer's lock.
void Walk(const std::function<bool(const detail::Window*)>& f) {
    using namespace detail;
    std::vector<const Window*> stack;
    for (auto it = G().topLevel.rbegin(); it != G().topLevel.rend(); ++it) stack.push_back(*it);
    while (!stack.empty()) {
        const Window* w = stack.back();
        stack.pop_back();
        if (f(w)) return;
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(*it);
    }
}

// Turns a response into a button or command id, or -1 when it is other text such as a path. Names
// match by exact case: "OK" is IDOK, "ok" is -1.
int ButtonId(std::u16string_view a) {
    static const struct {
        const char16_t* name;
        int id;
    } kButtons[] = {{u"OK", IDOK}, {u"Cancel", IDCANCEL}, {u"Abort", IDABORT}, {u"Retry", IDRETRY},
                    {u"Ignore", IDIGNORE}, {u"Yes", IDYES}, {u"No", IDNO}};
    for (const auto& b : kButtons)
        if (a == b.name) return b.id;
    // At most nine digits are read, so the largest value, 999999999, still fits an int. A longer
    // number counts as text.
    if (!a.empty() && a.size() < 10) {
        int v = 0;
        for (char16_t c : a) {
            if (c < u'0' || c > u'9') return -1;
            v = v * 10 + (c - u'0');
        }
        return v;
    }
    return -1;
}

}  // namespace

void SetFailureReporter(FailureReporter reporter) {
    std::lock_guard<std::mutex> lock(g_reporterMutex);
    Reporter() = std::move(reporter);
}

Session::Session() {
    win32::testing::SetTickCountSource([this] { return now_.load(); });
    const DWORD me = GetCurrentThreadId();
    // A finite Sleep on the thread that built the session moves the test clock instead of waiting.
    // Other threads and INFINITE are declined.
    win32::testing::SetSleepHook([this, me](DWORD ms) {
        if (GetCurrentThreadId() != me || ms == INFINITE) return false;
        now_ += ms;
        return true;
    });
    previousResponder_ = SetResponder(this);
    testing::ResetCreationOrdinals();
    // Records left from before this session are thrown away here, so Finish does not blame this
    // test for them.
    TakeModalCalls();
    TakeUnimplemented();
    SetIdleHandler([this] { return Idle(); });
    // Counted before the test creates anything; objects that already exist are then not reported
    // as left over.
    baseline_ = CountObjects();
    baseMenus_ = win32::MenuCount();
    baseImageLists_ = ImageListCount();
    baseGlobals_ = win32::GlobalBlockCount();
    basePairs_ = DdePairCount();
    baseAtoms_ = win32::GlobalAtoms().Count() + win32::LocalAtoms().Count();
}

Session::~Session() {
    // The end checks come first, while the clock and responder are still the session's. The hooks
    // below capture this and must be gone before the object is.
    Finish();
    SetIdleHandler(nullptr);
    SetResponder(previousResponder_);
    win32::testing::SetSleepHook(nullptr);
    win32::testing::SetTickCountSource(nullptr);
    // Disarms a creation failure that the test may have left set.
    testing::FailNthCreateWindow(0);
}

ULONGLONG Session::Now() const { return now_.load(); }

// Inside Idle it returns 0 at once: the modal loop that called Idle is the pump for the queued
// input, and a second pump here would take its messages.
int Session::RunUntilIdle() {
    if (inIdle_) return 0;
    int n = 0;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        // WM_QUIT goes into the output as a line and pumping continues. It is not counted in n.
        if (m.message == WM_QUIT) {
            Note("WM_QUIT " + std::to_string(m.wParam));
            continue;
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);
        // Stops a window that keeps posting to itself from hanging the test run.
        if (++n == 1000000) {
            Fail("the pump never went idle (1000000 messages)");
            break;
        }
    }
    return n;
}

// Goes from one due timer to the next, so handlers see the time at which they were due. From
// 10000, Advance(500) with a timer due at 10200 and then 10400 pumps at both times and ends at
// 10500.
void Session::Advance(ULONGLONG ms) {
    if (inIdle_) {  // the modal loop takes the due timers
        now_ += ms;
        WakeAllThreads();
        return;
    }
    const ULONGLONG target = now_.load() + ms;
    RunUntilIdle();
    for (;;) {
        ULONGLONG due;
        if (!NextTimerDue(due) || due > target) break;
        if (due > now_.load()) now_ = due;
        WakeAllThreads();
        // Nothing was dispatched and a timer is still due at the present time, so another round
        // would change nothing. Leaving the loop here keeps it from spinning for ever.
        if (RunUntilIdle() == 0 && due <= now_.load()) {
            ULONGLONG again;
            if (NextTimerDue(again) && again <= now_.load()) break;  // a timer no pump takes
        }
    }
    now_ = target;
    WakeAllThreads();
    RunUntilIdle();
}

bool Session::Click(HWND hwnd, bool right) {
    RECT r;
    if (!GetWindowRect(hwnd, &r)) {
        Fail("Click: no such window");
        return false;
    }
    RECT c;
    GetClientRect(hwnd, &c);
    // A client rectangle starts at 0,0, so half of right and bottom is the middle: an 80 by 24
    // button is clicked at 40,12.
    return ClickAt(hwnd, POINT{c.right / 2, c.bottom / 2}, right);
}

// The click is injected at a screen point rather than sent to hwnd. True means the input went in,
// not that hwnd received it.
bool Session::ClickAt(HWND hwnd, POINT client, bool right) {
    if (!IsWindow(hwnd)) {
        Fail("Click: no such window");
        return false;
    }
    POINT p = client;
    ClientToScreen(hwnd, &p);
    const MouseButton b = right ? MouseButton::Right : MouseButton::Left;
    InputMouseMove(p);
    InputMouseButton(p, b, true);
    InputMouseButton(p, b, false);
    RunUntilIdle();
    return true;
}

void Session::Mouse(HWND hwnd, POINT client, const char* what, int button) {
    if (!IsWindow(hwnd)) return Fail(std::string(what) + ": no such window");
    POINT p = client;
    ClientToScreen(hwnd, &p);
    InputMouseMove(p);
    if (button >= 0) InputMouseButton(p, MouseButton::Left, button == 1);
    RunUntilIdle();
}

void Session::Press(HWND hwnd, POINT client) { Mouse(hwnd, client, "Press", 1); }
void Session::MoveTo(HWND hwnd, POINT client) { Mouse(hwnd, client, "Move", -1); }
void Session::Release(HWND hwnd, POINT client) { Mouse(hwnd, client, "Release", 0); }

// Finds the item's rectangle through the class's own messages and clicks there, so the control
// reacts as it does to a mouse. A class outside the four handled here gives false, without
// recording a failure.
bool Session::Select(HWND hwnd, int index) {
    detail::Window* w = detail::Peek(hwnd);
    if (!w || index < 0) return false;
    const std::u16string& cls = w->cls->name;
    RECT r{};
    auto middle = [&](const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; };
    if (cls == WC_LISTBOXW) {
        RECT c;
        GetClientRect(hwnd, &c);
        if (SendMessageW(hwnd, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)) < 1) return false;
        // Also scrolls to a partly visible item: with a client height of 40, an item from 32 to 48
        // counts as hidden. The rectangle is read again because near the end of the list the item
        // may not reach the top.
        if (r.top < 0 || r.bottom > c.bottom) {  // scrolled to it first
            SendMessageW(hwnd, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
            SendMessageW(hwnd, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        }
        return ClickAt(hwnd, middle(r));
    }
    if (cls == WC_COMBOBOXW) {
        if (index >= SendMessageW(hwnd, CB_GETCOUNT, 0, 0)) return false;
        HWND list = ComboBoxList(hwnd);
        if (!SendMessageW(hwnd, CB_GETDROPPEDSTATE, 0, 0)) Click(hwnd);
        SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
        if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)) < 1) return false;
        // The entry's point is in the drop-down list's coordinates. It is converted to the combo
        // box's because ClickAt maps from hwnd to the screen, which leads back to the same screen
        // point.
        POINT p = middle(r);
        ClientToScreen(list, &p);
        ScreenToClient(hwnd, &p);
        return ClickAt(hwnd, p);
    }
    if (cls == WC_LISTVIEWW) {
        SendMessageW(hwnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
        // LVM_GETITEMRECT takes the wanted part of the item in left on entry and overwrites it
        // with the result.
        r.left = LVIR_LABEL;
        if (!SendMessageW(hwnd, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r))) return false;
        return ClickAt(hwnd, POINT{r.left + 2, (r.top + r.bottom) / 2});
    }
    if (cls == WC_TABCONTROLW) {
        if (!SendMessageW(hwnd, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r))) return false;
        return ClickAt(hwnd, middle(r));
    }
    return false;
}

bool Session::Click(int id) {
    HWND h = WindowById(id);
    if (!h) {
        Fail("Click: no window with id " + std::to_string(id));
        return false;
    }
    return Click(h);
}

void Session::Key(UINT vk, unsigned modifiers) {
    InputKeyStroke(vk, modifiers);
    RunUntilIdle();
}

void Session::Type(std::u16string_view text) {
    for (char16_t c : text) InputChar(c);
    RunUntilIdle();
}

void Session::Respond(std::u16string_view caption, std::u16string_view action) {
    rules_.push_back(Rule{std::u16string(caption), std::u16string(action)});
}

// Records the call before looking for a rule, so unanswered calls are listed in ModalCalls too.
// The first matching rule in the order of the Respond calls is used up: two rules for one caption
// answer two calls in turn.
bool Session::Answer(const ModalCall& call, ModalAnswer& answer) {
    calls_.push_back(call);
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        if (it->caption != u"*" && it->caption != call.caption) continue;
        const int id = ButtonId(it->action);
        const std::u16string& a = it->action;
        // "#ff8000" parses to 0xFF8000 and gives RGB(255, 128, 0). For another kind of call the
        // same string is passed on as text.
        if (call.kind == ModalKind::Colour && a.size() == 7 && a[0] == u'#') {  // "#rrggbb"
            const std::string hex = Utf8(a.substr(1));
            const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
            answer.id = IDOK;
            answer.colour = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        } else if (id >= 0) {
            answer.id = id;
        } else {
            answer.id = IDOK;
            answer.text = a;
        }
        // Must stay last, since a refers to the text inside the rule being erased.
        rules_.erase(it);
        return true;
    }
    Fail(std::string("unanswered ") + ModalKindName(call.kind) + " \"" + Utf8(call.caption) + "\": \"" +
         Utf8(call.text) + "\"");
    return false;
}

std::string Session::Dump() const {
    std::lock_guard<std::recursive_mutex> lock(detail::G().mutex);
    std::string out;
    for (const detail::Window* w : detail::G().topLevel) DumpWindow(w, 0, out);
    return out;
}

void Session::Note(const std::string& line) { output_ += line + '\n'; }

void Session::Fail(const std::string& why) {
    const std::string text = why + "\nwindows:\n" + Dump();
    failures_.push_back(text);
    FailureReporter r;
    {
        std::lock_guard<std::mutex> lock(g_reporterMutex);
        // The reporter is copied and then called without the lock, so it may itself call
        // SetFailureReporter.
        r = Reporter();
    }
    if (r) r(text);
    else std::fprintf(stderr, "ui::test::Session: %s\n", text.c_str());
}

// Called when a modal loop has nothing queued; runs one command, whose input that loop then pumps.
// If "Click 5" opens a dialog, the next line "Key RETURN" runs from here while the Click is still
// unfinished, and RunScript later resumes after both.
bool Session::Idle() {
    if (script_ && next_ < script_->size()) {
        const bool outer = inIdle_;
        inIdle_ = true;
        RunCommand(*this, (*script_)[next_++]);
        inIdle_ = outer;
        return true;
    }
    Fail("a modal loop went idle without input");
    return false;
}

void Session::Finish() {
    if (finished_) return;
    // Set before the checks, so the destructor's call does nothing after an explicit Finish.
    finished_ = true;
    for (const Unimplemented& u : TakeUnimplemented())
        Fail("message 0x" + [&] {
            char b[16];
            std::snprintf(b, sizeof b, "%04X", u.message);
            return std::string(b);
        }() + " to " + Utf8(u.className) + " is not implemented");
    const Census now = CountObjects();
    auto check = [&](std::size_t then, std::size_t left, const char* what) {
        // Growth alone is a failure: from 2 windows to 5 reports "3 window(s) left at the end",
        // while fewer than at the start passes.
        if (left > then) Fail(std::to_string(left - then) + " " + what + " left at the end");
    };
    check(baseline_.windows, now.windows, "window(s)");
    check(baseline_.timers, now.timers, "timer(s)");
    check(baseline_.hooks, now.hooks, "hook(s)");
    check(baseline_.classes, now.classes, "registered class(es)");
    check(baseMenus_, win32::MenuCount(), "menu(s)");
    check(baseImageLists_, ImageListCount(), "image list(s)");
    check(baseGlobals_, win32::GlobalBlockCount(), "global memory block(s)");
    check(basePairs_, DdePairCount(), "DDE lParam pair(s)");
    check(baseAtoms_, win32::GlobalAtoms().Count() + win32::LocalAtoms().Count(), "atom(s)");
    for (const Rule& r : rules_) Fail("a Respond for \"" + Utf8(r.caption) + "\" was never used");
}

HWND Session::WindowByOrdinal(std::uint64_t ordinal) const {
    std::lock_guard<std::recursive_mutex> lock(detail::G().mutex);
    HWND found = nullptr;
    Walk([&](const detail::Window* w) {
        if (w->ordinal != ordinal) return false;
        found = detail::ToHwnd(w->handle);
        return true;
    });
    return found;
}

HWND Session::WindowById(int id) const {
    std::lock_guard<std::recursive_mutex> lock(detail::G().mutex);
    HWND found = nullptr;
    Walk([&](const detail::Window* w) {
        // Restricted to child windows, because for others CreateWindowEx takes a menu handle in
        // the parameter that holds a child's id.
        if (!(w->style & WS_CHILD) || w->id != static_cast<UINT_PTR>(id)) return false;
        found = detail::ToHwnd(w->handle);
        return true;
    });
    return found;
}

// Fails the first creation, then the second, and so on, until a run ends with the armed failure
// not reached. If fn creates two windows it runs three times and the result is 2.
int Session::ForEachCreateFailure(const std::function<void()>& fn) {
    int failed = 0;
    for (int n = 1;; ++n) {
        testing::FailNthCreateWindow(n);
        fn();
        if (!testing::FailNthCreateWindow(0)) break;
        ++failed;
        RunUntilIdle();
    }
    return failed;
}

bool Session::RunScript(std::string_view text, std::vector<std::string>& errors) {
    std::vector<Command> commands;
    // The whole text is parsed first, so a script with a bad line runs none of its commands.
    if (!ParseScript(text, commands, errors)) return false;
    std::vector<Command>* outer = script_;
    const std::size_t outerNext = next_;
    // commands is local to this call. The outer script and its position are put back before
    // returning, which lets a script run inside another.
    script_ = &commands;
    next_ = 0;
    while (next_ < commands.size()) RunCommand(*this, commands[next_++]);
    script_ = outer;
    next_ = outerNext;
    return true;
}

std::size_t WindowRecordBytes() { return sizeof(ui::detail::Window); }

}  // namespace ui::test
