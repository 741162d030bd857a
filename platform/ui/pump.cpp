/*
 * Keeps one message queue per thread, along with timers, hooks and sends between threads.
 * GetMessageW and PeekMessageW both go through Take, which first serves waiting sends and then
 * tries posted messages, the quit flag, input, painting and timers in that order; paint and timer
 * messages are made on demand rather than queued. DispatchMessageW then calls the window procedure
 * or timer callback. State shared between threads sits behind the recursive G().mutex, with atomic
 * counters letting common paths skip it, while a thread's local queue and key table are used
 * without it. Callbacks run after the lock taken here is released, since they may send, pump or
 * change hooks themselves.
 */
#include "platform/ui/pump.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/ui/detail/state.h"
#include "platform/ui/input.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "platform/win32/error.h"
#include "platform/win32/threads.h"

namespace ui::detail {

// One condition serves both a thread idling for messages and a thread waiting in SendMessageW for
// its answer, and each rechecks its own state after waking. Changing that state and notifying
// under G().mutex keeps a wake from falling between a waiter's check and its sleep.
void Notify(ThreadState& t) { t.wake.notify_all(); }

// Ends the queued sends to a window with result 0, so their senders stop waiting in SendMessageW.
// It takes no lock itself: the caller must hold G().mutex. A send that ServeSends has already
// taken off the list is not touched and gets its answer there.
void AnswerPendingSends(HWND hwnd) {
    for (auto& [id, weak] : G().threads) {
        auto t = weak.lock();
        if (!t) continue;
        for (auto it = t->sends.begin(); it != t->sends.end();) {
            if ((*it)->hwnd == hwnd) {
                (*it)->result = 0;
                (*it)->done = true;
                // The Sent lives on the sender's stack. The sender cannot see done and return
                // until the mutex is released, so the entry can still be read here and erased from
                // the list afterwards.
                Notify(*(*it)->sender);
                it = t->sends.erase(it);
                t->sendCount.fetch_sub(1, std::memory_order_relaxed);
            } else {
                ++it;
            }
        }
    }
}

// The caller must hold G().mutex here too. The id goes back to the table before the erase, because
// erasing destroys the Timer that holds it. A null hwnd would match the windowless timers of every
// thread.
void KillTimersOf(HWND hwnd) {
    auto& v = G().timers;
    for (auto it = v.begin(); it != v.end();) {
        if ((*it)->hwnd == hwnd) {
            if ((*it)->handle) G().timerIds.Remove((*it)->handle);
            it = v.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {

// No hook of the type anywhere: the common case, answered without the lock.
bool NoneOfType(int type) {
    // Types run from -1 to 14 and are stored one slot up, so -1 uses slot 0 and 14 uses slot 15.
    // The range test has to come first, as it guards the index.
    return type < -1 || type > 14 || G().hookCount[type + 1].load(std::memory_order_acquire) == 0;
}

}  // namespace

// The count covers hooks of all threads, so a nonzero count only means the list is worth
// searching. A hook with thread 0 applies to every thread.
bool HasHooks(int type) {
    if (NoneOfType(type)) return false;
    std::lock_guard<std::recursive_mutex> lock(G().mutex);
    const DWORD me = CurrentId();
    for (auto& h : G().hooks)
        if (h->type == type && (h->thread == 0 || h->thread == me)) return true;
    return false;
}

namespace {

// The live hook of the type for this thread installed last before seq.
bool NextHook(int type, std::uint64_t before, HOOKPROC& proc, std::uint64_t& seq) {
    // Hooks are appended with rising seq, so walking backwards meets the newest first. With live
    // hooks 3, 5 and 8, before = ~0 finds 8 and before = 8 finds 5, which works even if 8 has been
    // removed meanwhile. The caller holds the mutex.
    const DWORD me = CurrentId();
    for (auto it = G().hooks.rbegin(); it != G().hooks.rend(); ++it) {
        Hook* h = it->get();
        if (h->seq < before && h->type == type && (h->thread == 0 || h->thread == me)) {
            proc = h->proc;
            seq = h->seq;
            return true;
        }
    }
    return false;
}

// The hook to call and whether one comes after it, looked up together.
bool Find(int type, std::uint64_t before, HOOKPROC& proc, ThreadState::HookCall& call) {
    call = ThreadState::HookCall{0, type, false};
    if (!NextHook(type, before, proc, call.seq)) return false;
    HOOKPROC after = nullptr;
    std::uint64_t afterSeq = 0;
    // Looking one hook further now is what later lets CallNextHookEx answer 0 for the last hook
    // without taking the lock.
    call.last = !NextHook(type, call.seq, after, afterSeq);
    return true;
}

// The entry on hookStack tells CallNextHookEx which hook is running on this thread. It is a stack
// because a hook may send messages that run further hooks before it returns.
LRESULT Call(ThreadState& t, HOOKPROC proc, const ThreadState::HookCall& call, int code, WPARAM wp, LPARAM lp) {
    t.hookStack.push_back(call);
    const LRESULT r = proc(code, wp, lp);
    t.hookStack.pop_back();
    return r;
}

// The last hook's CallNextHookEx takes no lock: hooks installed meanwhile
// come earlier in the order and removals only shorten the chain.
LRESULT CallFrom(int type, std::uint64_t before, int code, WPARAM wp, LPARAM lp) {
    HOOKPROC proc = nullptr;
    ThreadState::HookCall call;
    {
        // The lock covers only the lookup. The procedure and its position are copied out, so the
        // Hook object may be destroyed once the lock is gone.
        std::lock_guard<std::recursive_mutex> lock(G().mutex);
        if (!Find(type, before, proc, call)) return 0;
    }
    return Call(Current(), proc, call, code, wp, lp);
}

// The first hook of a chain; each thread keeps it while no hook comes or
// goes, so the common pass takes no lock.
LRESULT CallFirst(int type, int code, WPARAM wp, LPARAM lp) {
    ThreadState& t = Current();
    // The index is not checked here; RunHooks has already turned away types outside -1 to 14
    // through NoneOfType.
    ThreadState::FirstHook& first = t.firstHooks[type + 1];
    // Installing or removing a hook of any type bumps hookGen, which makes the cached entry stale.
    // An empty result is cached as well, as a null proc, so hooks meant for other threads do not
    // cost a lock on each message.
    if (first.gen != G().hookGen.load(std::memory_order_acquire)) {
        std::lock_guard<std::recursive_mutex> lock(G().mutex);
        first.gen = G().hookGen.load(std::memory_order_relaxed);
        first.proc = nullptr;
        if (!Find(type, ~0ull, first.proc, first.call)) first.proc = nullptr;
    }
    if (!first.proc) return 0;
    // Local copies, because a nested message inside the hook can refill this cache entry while the
    // call is still running.
    const HOOKPROC proc = first.proc;
    const ThreadState::HookCall call = first.call;
    return Call(t, proc, call, code, wp, lp);
}

}  // namespace

// Answers 0 when no hook of the type is live for this thread, so callers
// need not ask HasHooks first.
LRESULT RunHooks(int type, int code, WPARAM wp, LPARAM lp) {
    return NoneOfType(type) ? 0 : CallFirst(type, code, wp, lp);
}

}  // namespace ui::detail

using namespace ui::detail;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
using ULock = std::unique_lock<std::recursive_mutex>;

// A range of 0 to 0 means no filter, so it accepts every message; otherwise both ends are
// included.
bool InRange(UINT msg, UINT min, UINT max) { return (min == 0 && max == 0) || (msg >= min && msg <= max); }

// A null filter takes everything, -1 takes only messages without a window, and a window takes its
// own messages and those of its descendants.
bool MatchesWindow(HWND msgHwnd, HWND filter) {
    if (!filter) return true;
    if (filter == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) return msgHwnd == nullptr;
    return msgHwnd == filter || IsChild(filter, msgHwnd);
}

// Serves the sends other threads made to this thread's windows.
void ServeSends(ThreadState& t) {
    // The counter is a cheap hint that avoids the lock on each pass. The list is checked again
    // under the lock, since AnswerPendingSends may have emptied it in between.
    while (t.sendCount.load(std::memory_order_acquire) > 0) {
        Sent* s;
        {
            Lock lock(G().mutex);
            if (t.sends.empty()) return;
            s = t.sends.front();
            // The send leaves the list before its procedure runs, so a nested pump inside that
            // procedure cannot run it twice. From here on only this function can answer it, which
            // keeps the waiting sender's Sent alive.
            t.sends.pop_front();
            t.sendCount.fetch_sub(1, std::memory_order_relaxed);
        }
        LRESULT r = 0;
        // A window that has gone is answered with 0 rather than skipped, otherwise the sender
        // would wait forever. sendDepth marks the call as coming from another thread for
        // InSendMessage.
        if (Window* w = Peek(s->hwnd)) {
            ++t.sendDepth;
            r = SendSameThread(w, s->msg, s->wParam, s->lParam);
            --t.sendDepth;
        }
        Lock lock(G().mutex);
        s->result = r;
        s->done = true;
        // The notify must stay under the lock: once the sender can see done, it returns and its
        // Sent is gone.
        Notify(*s->sender);
    }
}

ULONGLONG Now() { return GetTickCount64(); }

// Posts from other threads join the thread's own queue in arrival order
// whenever the thread posts or takes: one FIFO without a global counter.
void DrainRemote(ThreadState& t) {
    if (t.postedCount.load(std::memory_order_acquire) == 0) return;
    Lock lock(G().mutex);
    for (Posted& p : t.posted) t.local.push_back(p);
    t.posted.clear();
    t.postedCount.store(0, std::memory_order_relaxed);
}

// Takes the first posted message that matches.
bool TakePosted(ThreadState& t, MSG& m, HWND filter, UINT min, UINT max, bool remove) {
    DrainRemote(t);
    auto& q = t.local;
    for (auto it = q.begin(); it != q.end();) {
        if (it->msg.hwnd && !Peek(it->msg.hwnd)) {  // the window went: dropped
            it = q.erase(it);
            continue;
        }
        if (MatchesWindow(it->msg.hwnd, filter) && InRange(it->msg.message, min, max)) {
            m = it->msg;
            // Without remove the message stays in place, and a later call with the same filter
            // finds it again.
            if (remove) q.erase(it);
            return true;
        }
        ++it;
    }
    return false;
}

// Builds the key message's lParam: repeat count 1, bit 29 for Alt, bit 30 for the key having been
// down, bits 30 and 31 for a release. A first press gives 1, a repeat 0x40000001 and a release
// 0xC0000001. It reads the state before the event, so it must run before SetKey. The cast through
// LONG carries the sign into a 64-bit LPARAM.
LPARAM KeyLParam(const ThreadState& t, UINT vk, bool down, bool alt) {
    const bool wasDown = (t.keys[vk & 0xFF] & 0x80) != 0;
    DWORD lp = 1;
    if (alt) lp |= 1u << 29;
    if (wasDown) lp |= 1u << 30;
    if (!down) lp |= 3u << 30;
    return static_cast<LPARAM>(static_cast<LONG>(lp));
}

// Bit 0x80 is "down" and bit 1 is the toggle, which flips only when the key was up, so auto-repeat
// leaves it alone. The generic Shift, Control and Alt entries follow their left and right keys:
// releasing left Shift while right Shift is held keeps VK_SHIFT down.
void SetKey(ThreadState& t, UINT vk, bool down) {
    BYTE& k = t.keys[vk & 0xFF];
    if (down && !(k & 0x80)) k ^= 1;  // toggle on each press
    k = static_cast<BYTE>(down ? (k | 0x80) : (k & ~0x80));
    auto mirror = [&](UINT generic, UINT left) {
        if (vk == left || vk == left + 1) t.keys[generic] = static_cast<BYTE>((t.keys[left] | t.keys[left + 1]) & 0x80);
    };
    mirror(VK_SHIFT, VK_LSHIFT);
    mirror(VK_CONTROL, VK_LCONTROL);
    mirror(VK_MENU, VK_LMENU);
}

WPARAM MouseKeys(const ThreadState& t) {
    WPARAM k = 0;
    if (t.keys[VK_LBUTTON] & 0x80) k |= MK_LBUTTON;
    if (t.keys[VK_RBUTTON] & 0x80) k |= MK_RBUTTON;
    if (t.keys[VK_MBUTTON] & 0x80) k |= MK_MBUTTON;
    if (t.keys[VK_SHIFT] & 0x80) k |= MK_SHIFT;
    if (t.keys[VK_CONTROL] & 0x80) k |= MK_CONTROL;
    return k;
}

UINT ButtonVk(UINT clientMsg) {
    switch (clientMsg) {
        case WM_LBUTTONDOWN: case WM_LBUTTONUP: return VK_LBUTTON;
        case WM_RBUTTONDOWN: case WM_RBUTTONUP: return VK_RBUTTON;
        default: return VK_MBUTTON;
    }
}

// The message an input event makes, with its state applied when taken.
bool TakeInput(ThreadState& t, MSG& m, HWND filter, UINT min, UINT max, bool remove) {
    // The event is copied and stays queued until the filter has passed and remove is set. The lock
    // is dropped first, because the hit test below calls into window code.
    Input in;
    {
        Lock lock(G().mutex);
        if (t.input.empty()) return false;
        in = t.input.front();
    }
    m = MSG{};
    m.pt = in.pt;
    if (in.kind == InputKind::Key || in.kind == InputKind::Char) {
        HWND target = t.focus ? t.focus : t.active;
        // Alt counts as held for its own press. On its release the table still shows it down,
        // since SetKey has not run yet, so that also becomes WM_SYSKEYUP. With no focus window,
        // keys go to the active window as system keys unless Control is down.
        const bool alt = (t.keys[VK_MENU] & 0x80) || (in.kind == InputKind::Key && in.vk == VK_MENU && in.down);
        const bool sys = in.kind == InputKind::Key && (alt || !t.focus) && !(t.keys[VK_CONTROL] & 0x80);
        m.hwnd = target;
        if (in.kind == InputKind::Char) {
            m.message = WM_CHAR;
            m.wParam = in.ch;
            m.lParam = 1;
        } else {
            m.message = in.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
            m.wParam = in.vk;
            m.lParam = KeyLParam(t, in.vk, in.down, alt);
        }
        m.pt = t.cursor;
    } else {
        // While a window has the capture it gets the mouse wherever the pointer is, with no hit
        // test and in its own client coordinates, which may then be negative.
        HWND target = t.capture ? t.capture : WindowFromPoint(in.pt);
        LRESULT hit = HTCLIENT;
        if (!t.capture && target) hit = SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(in.pt.x, in.pt.y));
        UINT msg = in.kind == InputKind::MouseMove ? WM_MOUSEMOVE : in.button;
        // in.button holds the press message, and the release is the next number: WM_LBUTTONDOWN
        // 0x201 gives WM_LBUTTONUP 0x202.
        if (in.kind == InputKind::MouseButton && !in.down) msg = in.button + 1;
        if (t.mouseTracked && t.mouseTracked != target && remove) {
            PostMessageW(t.mouseTracked, WM_MOUSELEAVE, 0, 0);
            t.mouseTracked = nullptr;
        }
        m.hwnd = target;
        if (target && !t.capture && !IsWindowEnabled(target)) {
            m.message = WM_NULL;  // a disabled window takes no mouse input
            m.wParam = 0;
            m.lParam = 0;
        } else if (hit == HTCLIENT || t.capture) {
            POINT c = in.pt;
            if (target) ScreenToClient(target, &c);
            m.message = msg;
            m.wParam = MouseKeys(t);
            m.lParam = MAKELPARAM(c.x, c.y);
        } else {
            // Nonclient mouse messages lie 0x160 below the client ones, so WM_LBUTTONDOWN 0x201
            // becomes WM_NCLBUTTONDOWN 0xA1. They carry the hit code in wParam and keep screen
            // coordinates.
            m.message = msg - (WM_MOUSEMOVE - WM_NCMOUSEMOVE);
            m.wParam = static_cast<WPARAM>(hit);
            m.lParam = MAKELPARAM(in.pt.x, in.pt.y);
        }
    }
    if (!MatchesWindow(m.hwnd, filter) || !InRange(m.message, min, max)) return false;
    if (!remove) return true;
    {
        Lock lock(G().mutex);
        if (!t.input.empty()) t.input.pop_front();
    }
    if (in.kind == InputKind::Key) {
        // The hook runs while the key table still shows the state before this key. The table is
        // updated even when the hook eats the message, so the key does not end up stuck down or
        // up.
        if (RunHooks(WH_KEYBOARD, HC_ACTION, in.vk, m.lParam)) {
            m.message = WM_NULL;  // a keyboard hook ate it
        }
        SetKey(t, in.vk, in.down);
    } else if (in.kind != InputKind::Char) {
        t.cursor = in.pt;
        if (in.kind == InputKind::MouseButton) {
            SetKey(t, ButtonVk(in.button), in.down);
            // Computed again now that SetKey has run, so a left press includes MK_LBUTTON and its
            // release does not. Messages below WM_MOUSEFIRST are nonclient or WM_NULL, and keep
            // their wParam.
            m.wParam = (m.message >= WM_MOUSEFIRST) ? MouseKeys(t) : m.wParam;
        }
        if (HasHooks(WH_MOUSE)) {
            MOUSEHOOKSTRUCT mh{in.pt, m.hwnd, static_cast<UINT>(m.message >= WM_MOUSEFIRST ? HTCLIENT : m.wParam), 0};
            if (RunHooks(WH_MOUSE, HC_ACTION, m.message, reinterpret_cast<LPARAM>(&mh))) m.message = WM_NULL;
        }
        // A second press of the button soon and near on a window of a
        // CS_DBLCLKS class is a double-click.
        if (in.kind == InputKind::MouseButton && in.down && m.hwnd &&
            (m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN || m.message == WM_MBUTTONDOWN)) {
            const ULONGLONG now = Now();
            // The metrics give the full width and height of the area, so half is allowed on each
            // side: a width of 4 permits 2 pixels left or right. Nonclient presses and presses a
            // hook has eaten do not reach this test.
            const bool dbl = t.clickWindow == m.hwnd && t.clickMessage == m.message &&
                             now - t.clickTime <= static_cast<ULONGLONG>(GetDoubleClickTime()) &&
                             std::abs(in.pt.x - t.clickPoint.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                             std::abs(in.pt.y - t.clickPoint.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2 &&
                             (GetClassLongPtrW(m.hwnd, GCL_STYLE) & CS_DBLCLKS);
            if (dbl) {
                // The step is 2 for each button, for example WM_RBUTTONDOWN 0x204 to
                // WM_RBUTTONDBLCLK 0x206. Clearing clickWindow makes a third quick press start a
                // new pair instead of a second double-click.
                m.message += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
                t.clickWindow = nullptr;
            } else {
                t.clickWindow = m.hwnd;
                t.clickMessage = m.message;
                t.clickTime = now;
                t.clickPoint = in.pt;
            }
        }
        // A click on another top-level window activates it; a disabled one
        // (an owner under a modal loop) stays as it is.
        if (in.kind == InputKind::MouseButton && in.down && m.hwnd && IsWindowEnabled(m.hwnd)) {
            HWND top = GetAncestor(m.hwnd, GA_ROOT);
            if (top && top != t.active) {
                // The clicked window decides before it gets the press: it can refuse activation,
                // or accept it and have the click itself turned into WM_NULL.
                const LRESULT ma = SendMessageW(m.hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                                MAKELPARAM(HTCLIENT, m.message));
                if (ma != MA_NOACTIVATE) SetActiveWindow(top);
                if (ma == MA_ACTIVATEANDEAT) m.message = WM_NULL;
            }
        }
    }
    return true;
}

// Searches a window before its children, in list order. An invisible window hides its whole
// subtree. A window of another thread is passed over, but its children are still searched. The
// caller holds the mutex, as the tree is shared.
Window* FirstToPaint(Window* w, ThreadState& t) {
    if (!(w->style & WS_VISIBLE)) return nullptr;
    if (w->ownerId == t.id && (!w->update.empty() || w->internalPaint) && !w->painting) return w;
    for (Window* c : w->children)
        if (Window* p = FirstToPaint(c, t)) return p;
    return nullptr;
}

// Nothing is cleared here, so remove makes no difference: WM_PAINT comes back on each call until
// the window's update region is emptied and its internalPaint flag dropped. A window procedure
// that never does this keeps getting it.
bool TakePaint(ThreadState& t, MSG& m, HWND filter, UINT min, UINT max) {
    if (t.paintPending.load(std::memory_order_acquire) <= 0 || !InRange(WM_PAINT, min, max)) return false;
    Lock lock(G().mutex);
    for (Window* top : G().topLevel) {
        Window* w = FirstToPaint(top, t);
        if (w && MatchesWindow(ToHwnd(w->handle), filter)) {
            m = MSG{ToHwnd(w->handle), WM_PAINT, 0, 0, 0, t.cursor};
            return true;
        }
    }
    return false;
}

bool TakeTimer(ThreadState& t, MSG& m, HWND filter, UINT min, UINT max, bool remove) {
    if (!InRange(WM_TIMER, min, max)) return false;
    Lock lock(G().mutex);
    if (G().timers.empty()) return false;
    const ULONGLONG now = Now();
    Timer* best = nullptr;
    for (auto& p : G().timers) {
        Timer* x = p.get();
        if (x->thread.get() != &t || x->due > now || !MatchesWindow(x->hwnd, filter)) continue;
        // The timer longest overdue goes first, and the smaller id wins a tie, so a short timer
        // cannot starve the others.
        if (!best || x->due < best->due || (x->due == best->due && x->id < best->id)) best = x;
    }
    if (!best) return false;
    m = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), 0, t.cursor};
    // The next tick counts from now and not from the missed due time, so late ticks merge into
    // one. With elapse 100 and due 1000, a message taken at 1350 sets the next to 1450. A peek
    // without remove leaves the timer due.
    if (remove) best->due = now + best->elapse;
    return true;
}

bool Take(ThreadState& t, MSG& m, HWND filter, UINT min, UINT max, UINT flags) {
    const bool remove = (flags & PM_REMOVE) != 0;
    ServeSends(t);
    bool got = TakePosted(t, m, filter, min, max, remove);
    // Quit is a flag looked at only after posted messages, so messages posted before or after
    // PostQuitMessage are still delivered ahead of WM_QUIT.
    if (!got && t.quit && InRange(WM_QUIT, min, max)) {
        m = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(t.quitCode), 0, 0, t.cursor};
        if (remove) t.quit = false;
        got = true;
    }
    if (!got) got = TakeInput(t, m, filter, min, max, remove);
    if (!got) got = TakePaint(t, m, filter, min, max);
    if (!got) got = TakeTimer(t, m, filter, min, max, remove);
    if (!got) return false;
    m.time = static_cast<DWORD>(win32::CoarseTickCount64());
    t.lastTime = m.time;
    t.lastPos = m.pt;
    // The hook gets a pointer to the message and may change it. GetMessageW tests for WM_QUIT
    // after this, so it sees the changed message.
    RunHooks(WH_GETMESSAGE, HC_ACTION, remove ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(&m));
    return true;
}

// Must be called with G().mutex held, since other threads add to the sends, posts and input read
// here. A timer counts only once it is due.
bool AnythingFor(ThreadState& t) {
    if (!t.sends.empty() || !t.posted.empty() || !t.local.empty() || t.quit || !t.input.empty() ||
        t.paintPending.load() > 0)
        return true;
    const ULONGLONG now = Now();
    for (auto& p : G().timers)
        if (p->thread.get() == &t && p->due <= now) return true;
    return false;
}

// Waits for something to arrive, at most ms of real time; false on timeout.
bool WaitForAnything(ThreadState& t, DWORD ms) {
    // Waiting releases one level of the recursive mutex. A caller that already held it would sleep
    // with it locked and shut out the threads meant to wake it.
    ULock lock(G().mutex);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms == INFINITE ? 3600000u : ms);
    while (!AnythingFor(t)) {
        ULONGLONG due;
        auto step = until;
        if (ui::NextTimerDue(due)) {
            const ULONGLONG now = Now();
            const auto d = std::chrono::steady_clock::now() + std::chrono::milliseconds(due > now ? due - now : 0);
            // Sleeps no longer than the thread's next timer, plus a millisecond so the tick count
            // has reached the due time on waking. A timer 20 ms away gives a sleep of at most 21
            // ms. Waking for a timer is not a timeout; only passing until is.
            step = std::min(step, d + std::chrono::milliseconds(1));
        }
        if (t.wake.wait_until(lock, step) == std::cv_status::timeout && std::chrono::steady_clock::now() >= until)
            return AnythingFor(t);
    }
    return true;
}

bool PostTo(ThreadState& t, const MSG& m) {
    // The owning thread needs no lock for its local queue, but first pulls in what others have
    // posted, so that earlier posts stay ahead of this one.
    if (&t == &Current()) {
        DrainRemote(t);
        t.local.push_back(Posted{m});
        return true;
    }
    Lock lock(G().mutex);
    // Under the same lock as the push, so nothing is queued for a thread already marked as ended.
    if (!t.alive) return false;
    t.posted.push_back(Posted{m});
    t.postedCount.store(static_cast<int>(t.posted.size()), std::memory_order_release);
    Notify(t);
    return true;
}

// A snapshot of handles rather than Window pointers: a broadcast runs window procedures that may
// destroy windows, and a handle can be checked again before use.
std::vector<HWND> TopLevelWindows() {
    Lock lock(G().mutex);
    std::vector<HWND> v;
    for (Window* w : G().topLevel) v.push_back(ToHwnd(w->handle));
    return v;
}

}  // namespace

LRESULT SendMessageW(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (hWnd == HWND_BROADCAST) {
        for (HWND h : TopLevelWindows())
            if (IsWindow(h)) SendMessageW(h, msg, wp, lp);
        return 0;
    }
    Window* w = Peek(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (w->ownerId == CurrentId()) return SendSameThread(w, msg, wp, lp);
    // Another thread's window: queue the send and serve our own while waiting.
    ThreadState& me = Current();
    // This lives on the stack while the target's list points to it, so the function must not
    // return before done is set.
    Sent s{hWnd, msg, wp, lp, 0, false, CurrentShared()};
    {
        Lock lock(G().mutex);
        // Looked up again under the lock, because another thread may have destroyed the window
        // since the first check.
        w = Find(hWnd);
        if (!w) return 0;
        ThreadState& target = *w->thread;
        if (!target.alive) return 0;
        target.sends.push_back(&s);
        target.sendCount.fetch_add(1, std::memory_order_release);
        Notify(target);
    }
    for (;;) {
        {
            ULock lock(G().mutex);
            while (!s.done && me.sends.empty()) me.wake.wait(lock);
            if (s.done) return s.result;
        }
        // Serving our own sends while waiting prevents a deadlock when two threads send to each
        // other, or when the target sends back while handling this message.
        ServeSends(me);
    }
}

BOOL PostMessageW(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (hWnd == HWND_BROADCAST) {
        for (HWND h : TopLevelWindows()) PostMessageW(h, msg, wp, lp);
        return TRUE;
    }
    if (!hWnd) return PostThreadMessageW(GetCurrentThreadId(), msg, wp, lp);
    std::shared_ptr<ThreadState> t;
    {
        Window* w = Peek(hWnd);
        if (w && w->ownerId == CurrentId()) {
            PostTo(Current(), MSG{hWnd, msg, wp, lp, 0, {0, 0}});
            return TRUE;
        }
        Lock lock(G().mutex);
        w = Find(hWnd);
        if (!w) return FALSE;  // no window of this process: other processes are not reached here
        // The shared pointer keeps the thread's state alive after the lock is released, even if
        // the thread ends before PostTo runs.
        t = w->thread;
    }
    if (!PostTo(*t, MSG{hWnd, msg, wp, lp, 0, {0, 0}})) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL PostThreadMessageW(DWORD id, UINT msg, WPARAM wp, LPARAM lp) {
    std::shared_ptr<ThreadState> t = id == GetCurrentThreadId() ? CurrentShared() : ThreadById(id);
    if (!t || !PostTo(*t, MSG{nullptr, msg, wp, lp, 0, {0, 0}})) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

// Sets a flag instead of queuing a message, so a second call before WM_QUIT is taken only replaces
// the exit code.
void PostQuitMessage(int code) {
    ThreadState& t = Current();
    t.quit = true;
    t.quitCode = code;
}

BOOL GetMessageW(LPMSG m, HWND hWnd, UINT min, UINT max) {
    if (!m) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (hWnd && hWnd != reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)) && !IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    ThreadState& t = Current();
    for (;;) {
        if (Take(t, *m, hWnd, min, max, PM_REMOVE)) return m->message != WM_QUIT;
        if (t.idle) {
            // An idle handler replaces the blocking wait. False ends the loop with a WM_QUIT of
            // code 0; true tries again at once, so a handler that neither waits nor produces work
            // keeps the thread spinning.
            if (!t.idle()) {
                *m = MSG{nullptr, WM_QUIT, 0, 0, GetTickCount(), t.cursor};
                return FALSE;
            }
            continue;
        }
        WaitForAnything(t, INFINITE);
    }
}

BOOL PeekMessageW(LPMSG m, HWND hWnd, UINT min, UINT max, UINT flags) {
    if (!m) return FALSE;
    return Take(Current(), *m, hWnd, min, max, flags) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* m) {
    if (!m || (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN)) return FALSE;
    const ThreadState& t = Current();
    const UINT vk = static_cast<UINT>(m->wParam);
    const bool shift = (t.keys[VK_SHIFT] & 0x80) != 0;
    const bool ctrl = (t.keys[VK_CONTROL] & 0x80) != 0;
    char16_t c = 0;
    // Control with a letter gives control codes 1 to 26, so Ctrl+C is 3. Otherwise the key code is
    // already the capital letter, and adding 32 gives the small one: 65 becomes 97.
    if (vk >= 'A' && vk <= 'Z') c = ctrl ? static_cast<char16_t>(vk - 'A' + 1) : static_cast<char16_t>(shift ? vk : vk + 32);
    else if (vk >= '0' && vk <= '9' && !shift) c = static_cast<char16_t>(vk);
    else if (vk == VK_SPACE) c = u' ';
    else if (vk == VK_RETURN) c = u'\r';
    else if (vk == VK_TAB) c = u'\t';
    else if (vk == VK_BACK) c = u'\b';
    else if (vk == VK_ESCAPE) c = 0x1B;
    if (!c) return FALSE;
    // The character joins the posted queue, which Take tries before input, so it arrives ahead of
    // the next keystroke.
    PostMessageW(m->hwnd, m->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, c, m->lParam);
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* m) {
    if (!m) return 0;
    // A timer with a callback carries it in lParam and is called directly, so it works without a
    // window and bypasses the window procedure.
    if (m->message == WM_TIMER && m->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(m->lParam);
        proc(m->hwnd, WM_TIMER, m->wParam, GetTickCount());
        return 0;
    }
    Window* w = Peek(m->hwnd);
    if (!w) {
        if (m->hwnd) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!OnOwnThread(w)) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return 0;
    }
    return Call(w, w->proc, m->message, m->wParam, m->lParam);
}

// Only ServeSends raises sendDepth, so a plain send within the same thread does not count.
BOOL InSendMessage() { return Current().sendDepth > 0; }
DWORD GetMessageTime() { return Current().lastTime; }
// Packs x into the low and y into the high 16 bits: (10, 20) gives 0x0014000A. Negative
// coordinates need each half read back as a signed 16-bit value.
DWORD GetMessagePos() {
    const POINT p = Current().lastPos;
    return static_cast<DWORD>(MAKELONG(p.x, p.y));
}

UINT RegisterWindowMessageW(LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Atoms below MAXINTATOM (0xC000) count as failure, so a number returned lies in the range of
    // registered messages and cannot collide with WM_USER or WM_APP ones.
    const ATOM a = G().userAtoms.Add(name);
    // Each registration keeps its reference: a registered message lives as
    // long as the process.
    return a >= MAXINTATOM ? a : 0;
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    std::shared_ptr<ThreadState> thread;
    if (hWnd) {
        Lock lock(G().mutex);
        Window* w = Find(hWnd);
        if (!w) return 0;
        if (!OnOwnThread(w)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
        thread = w->thread;
    } else {
        thread = CurrentShared();
    }
    // Very short periods are raised to the minimum, so elapse 0 means 10 ms and a timer cannot be
    // due continuously.
    elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    Lock lock(G().mutex);
    // The same id on the same window restarts the existing timer with the new period and callback
    // instead of adding a second one. Windowless timers are matched only for a nonzero id and the
    // calling thread.
    for (auto& t : G().timers) {
        if (t->hwnd == hWnd && hWnd && t->id == id) {
            t->elapse = elapse;
            t->proc = proc;
            t->due = Now() + elapse;
            return id ? id : 1;
        }
        if (!hWnd && id && t->hwnd == nullptr && t->id == id && t->thread == thread) {
            t->elapse = elapse;
            t->proc = proc;
            t->due = Now() + elapse;
            return id;
        }
    }
    auto t = std::make_unique<Timer>();
    t->hwnd = hWnd;
    t->elapse = elapse;
    t->proc = proc;
    t->due = Now() + elapse;
    t->thread = thread;
    t->handle = G().timerIds.Add(t.get());
    if (!t->handle) {
        SetLastError(ERROR_NO_TIMER);
        return 0;
    }
    // A new windowless timer takes its table handle as id, whatever id was passed, so the caller
    // must keep the returned value for KillTimer.
    t->id = hWnd ? id : t->handle;
    const UINT_PTR result = hWnd ? (id ? id : 1) : t->id;
    G().timers.push_back(std::move(t));
    Notify(*thread);
    return result;
}

// WM_TIMER is never queued, so once the entry is gone no further message is made for it. A
// windowless timer can be removed only by the thread that owns it.
BOOL KillTimer(HWND hWnd, UINT_PTR id) {
    Lock lock(G().mutex);
    auto& v = G().timers;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if ((*it)->hwnd == hWnd && (*it)->id == id && (hWnd || (*it)->thread.get() == &Current())) {
            G().timerIds.Remove((*it)->handle);
            v.erase(it);
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

HHOOK SetWindowsHookExW(int type, HOOKPROC proc, HINSTANCE, DWORD thread) {
    if (type != WH_GETMESSAGE && type != WH_CALLWNDPROC && type != WH_KEYBOARD && type != WH_MOUSE) {
        SetLastError(ERROR_INVALID_HOOK_FILTER);
        return nullptr;
    }
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Lock lock(G().mutex);
    auto h = std::make_unique<Hook>();
    h->type = type;
    h->proc = proc;
    h->thread = thread;
    // The rising number fixes the calling order, newest first, and serves as the position from
    // which NextHook continues.
    h->seq = ++G().hookSeq;
    h->handle = G().hookTable.Add(h.get());
    if (!h->handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (type == WH_CALLWNDPROC) G().callWndProcHooks.fetch_add(1);
    G().hookCount[type + 1].fetch_add(1, std::memory_order_release);
    const HHOOK r = win32::HandleFromValue<HHOOK>(h->handle);
    G().hooks.push_back(std::move(h));
    // Bumped after the hook is in the list, so a thread that notices the new generation finds the
    // finished list once it has the lock. Without the bump, threads would go on using their cached
    // first hook.
    G().hookGen.fetch_add(1, std::memory_order_release);
    return r;
}

BOOL UnhookWindowsHookEx(HHOOK hhk) {
    Lock lock(G().mutex);
    // Remove only takes the handle out of the table; G().hooks still owns the object. Its type
    // must be read for the counters before the erase below destroys it.
    Hook* h = G().hookTable.Remove(win32::HandleValue(hhk));
    if (!h) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return FALSE;
    }
    if (h->type == WH_CALLWNDPROC) G().callWndProcHooks.fetch_sub(1);
    G().hookCount[h->type + 1].fetch_sub(1, std::memory_order_release);
    auto& v = G().hooks;
    v.erase(std::remove_if(v.begin(), v.end(), [&](auto& p) { return p.get() == h; }), v.end());
    G().hookGen.fetch_add(1, std::memory_order_release);
    return TRUE;
}

// The next hook is found from the one being called, even when that one has
// unhooked itself meanwhile; hooks installed during the call come earlier
// in the order and are not called for this message.
LRESULT CallNextHookEx(HHOOK, int code, WPARAM wp, LPARAM lp) {
    ThreadState& t = Current();
    // The handle argument is ignored, since the thread's stack knows the running hook. With hooks
    // 5 and 8, CallFirst runs 8, this then runs 5 through CallFrom, and a further call from 5
    // answers 0. Outside a hook the answer is also 0.
    if (t.hookStack.empty()) return 0;
    const ThreadState::HookCall top = t.hookStack.back();
    if (top.last) return 0;
    return CallFrom(top.type, top.seq, code, wp, lp);
}

namespace ui {

int DoEvents() {
    ThreadState& t = Current();
    // Handlers may call DoEvents again while being dispatched here, so the depth is limited before
    // the real stack runs out. The -1 tells this apart from 0, which means no messages.
    if (t.doEventsDepth >= kMaxDoEventsDepth) {
        SetLastError(ERROR_STACK_OVERFLOW);
        return -1;
    }
    ++t.doEventsDepth;
    int n = 0;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // Taking WM_QUIT cleared the flag, so it is set again for the outer message loop to
            // see.
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);
        ++n;
    }
    --t.doEventsDepth;
    return n;
}

// Dispatches messages until done() holds, asking it before each one. waitMs limits the quiet time
// and not the total, because any activity resets the count. It is measured in slices of 5 ms: with
// waitMs 12 the limit is reached after three slices, at 15, and done() is asked one last time.
bool PumpUntil(const std::function<bool()>& done, DWORD waitMs) {
    ThreadState& t = Current();
    MSG m;
    DWORD waited = 0;  // real milliseconds without a message
    for (;;) {
        if (done()) return true;
        if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
            waited = 0;
            continue;
        }
        // In slices, since done() may turn true on another thread's doing.
        if (WaitForAnything(t, 5)) waited = 0;
        else if ((waited += 5) >= waitMs) return done();
    }
}

// The handler belongs to the calling thread alone, and an empty one returns GetMessageW to
// blocking.
void SetIdleHandler(std::function<bool()> handler) { Current().idle = std::move(handler); }

// Looks only at the calling thread's timers, and leaves due untouched when it returns false.
// WaitForAnything calls it with the mutex already held, which works because the mutex is
// recursive.
bool NextTimerDue(ULONGLONG& due) {
    Lock lock(G().mutex);
    ThreadState& t = Current();
    bool any = false;
    for (auto& p : G().timers)
        if (p->thread.get() == &t && (!any || p->due < due)) {
            due = p->due;
            any = true;
        }
    return any;
}

// A wake does not end a wait by itself: each thread checks again for work and recomputes how long
// to sleep until its next timer.
void WakeAllThreads() {
    Lock lock(G().mutex);
    for (auto& [id, weak] : G().threads)
        if (auto t = weak.lock()) Notify(*t);
}

}  // namespace ui
