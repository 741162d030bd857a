/*
 * Keeps the window tree and the window classes, and carries out the calls that create, destroy,
 * show, move, query and search windows. Handles resolve through the table in G(), whose recursive
 * mutex guards the tree and the class and thread lists; the code here drops that mutex before it
 * sends a message or runs a callback. A window procedure can destroy its own window, so callers
 * look at IsWindow or the destroyed flag again after sending. Call counts the procedures running
 * on a window, and Release lets go of a destroyed window once that count is back at zero.
 */
#include "platform/ui/window.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/detail/state.h"
#include "platform/ui/input.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/win32/error.h"
#include "platform/win32/threads.h"

namespace ui::detail {

// The initializer of a function-local static runs once even when several threads arrive together,
// so they all get the same Global.
Global& G() {
    static Global* g = [] {
        auto* p = new Global;  // lives to the process's end: windows may outlive statics
        return p;
    }();
    return *g;
}

namespace {

// Takes over the holder that CurrentShared allocated. Senders still waiting in t.sends are
// answered with 0 and woken; without that they would wait for a thread that can no longer reply.
void ThreadEnded(void* p) {
    auto* holder = static_cast<std::shared_ptr<ThreadState>*>(p);
    {
        std::lock_guard<std::recursive_mutex> lock(G().mutex);
        ThreadState& t = **holder;
        t.alive = false;
        for (Sent* s : t.sends) {
            s->result = 0;
            s->done = true;
            Notify(*s->sender);
        }
        t.sends.clear();
        t.posted.clear();
        t.input.clear();
        G().threads.erase(t.id);
    }
    // Drops only this thread's own reference. Windows keep a shared_ptr to the state in w->thread,
    // so the ThreadState can outlive the thread with alive set to false.
    delete holder;
}

// Null until the thread first needs its state. A plain pointer has no destructor at thread exit,
// which leaves the deletion to ThreadEnded.
__attribute__((tls_model("initial-exec"))) thread_local std::shared_ptr<ThreadState>* t_state = nullptr;

}  // namespace

// Builds the state on a thread's first call and enters it in G().threads, where ThreadById finds
// it from other threads. CreateWindowExW stores the returned pointer in each window.
std::shared_ptr<ThreadState> CurrentShared() {
    if (!t_state) {
        auto s = std::make_shared<ThreadState>();
        s->id = GetCurrentThreadId();
        t_state = new std::shared_ptr<ThreadState>(s);
        {
            std::lock_guard<std::recursive_mutex> lock(G().mutex);
            G().threads[s->id] = s;
        }
        if (!win32::AtThreadExit(&ThreadEnded, t_state)) {
            // The thread is ending: the state stays until the process ends.
        }
    }
    return *t_state;
}

// Returns a reference rather than a shared_ptr, which saves the reference counting when the state
// already exists.
ThreadState& Current() {
    if (!t_state) CurrentShared();
    return **t_state;
}

// The map does not keep a state alive, so lock() can give null even for an id that is found. A
// non-null result keeps the state alive for the caller after the mutex is released.
std::shared_ptr<ThreadState> ThreadById(DWORD id) {
    std::lock_guard<std::recursive_mutex> lock(G().mutex);
    auto it = G().threads.find(id);
    return it == G().threads.end() ? nullptr : it->second.lock();
}

// Sets no last error itself, for callers to whom a missing window is an ordinary answer; Find is
// the variant that reports ERROR_INVALID_WINDOW_HANDLE.
Window* Peek(HWND h) {
    const std::uint32_t v = FromHwnd(h);
    if (v == 0) return nullptr;
    return G().windows.Find(v);
}

Window* Find(HWND h) {
    Window* w = Peek(h);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// Compares the id copied into the window at creation, so the ThreadState need not be touched.
bool OnOwnThread(const Window* w) { return w->ownerId == CurrentId(); }

namespace {
// The library is linked, not loaded later: its few thread variables take
// the fast model.
__attribute__((tls_model("initial-exec"))) thread_local DWORD t_id = 0;
}  // namespace

// Zero means the id has not been fetched on this thread yet; later calls read the cached value.
DWORD CurrentId() {
    if (!t_id) t_id = GetCurrentThreadId();
    return t_id;
}

// Does nothing until the window is both destroyed and out of all running calls. Call,
// SendSameThread and DestroyTree each try it after lowering the count, so the outermost of them
// does the work.
void Release(Window* w) {
    if (!w->destroyed || w->inMessage > 0) return;
    if (w->freeControlState) w->freeControlState(w->controlState);
    w->freeControlState = nullptr;
    if (w->surface) DeleteObject(w->surface);
    w->surface = nullptr;
    // Another thread may still be reading the window's owner (SendMessage's
    // first look): the memory waits among the last retired windows.
    std::lock_guard<std::recursive_mutex> lock(G().mutex);
    // With 256 windows waiting, the next one makes 257 and the oldest is deleted. A pointer to a
    // retired window thus stays readable until 256 more have been retired.
    G().retired.push_back(w);
    if (G().retired.size() > 256) {
        delete G().retired.front();
        G().retired.pop_front();
    }
}

namespace {
// The window whose procedure runs innermost on this thread: CallWindowProc
// from a subclass finds it without the table.
struct InCall {
    HWND hwnd;
    Window* window;
};
// Both fields are null while no procedure runs under Call on this thread.
__attribute__((tls_model("initial-exec"))) thread_local InCall t_inCall{nullptr, nullptr};
}  // namespace

// Runs a procedure with the window held: the raised count keeps Release from freeing w if the
// procedure destroys its own window. A null procedure answers 0.
LRESULT Call(Window* w, WNDPROC proc, UINT msg, WPARAM wp, LPARAM lp) {
    if (!proc) return 0;
    ++w->inMessage;
    const HWND h = ToHwnd(w->handle);
    // The outer value lives on the C++ stack, so nested calls unwind in order: when A's procedure
    // sends to B, t_inCall goes from A to B and back to A.
    const InCall outer = t_inCall;
    t_inCall = InCall{h, w};
    const LRESULT r = proc(h, msg, wp, lp);
    t_inCall = outer;
    --w->inMessage;
    if (w->destroyed) Release(w);
    return r;
}

// Knows the innermost window only: while B's procedure runs inside A's, asking for A gives null
// and the caller falls back to the table. It still finds a window whose table entry went during
// the call, so a subclass can finish by calling the previous procedure.
Window* InnermostCall(HWND h) { return t_inCall.hwnd == h ? t_inCall.window : nullptr; }

// Delivers directly, without a queue, so the caller must be on the window's own thread. The hook
// count is tested first to skip building the CWPSTRUCT when no hook is set.
LRESULT SendSameThread(Window* w, UINT msg, WPARAM wp, LPARAM lp) {
    if (G().callWndProcHooks.load(std::memory_order_relaxed) > 0) {
        CWPSTRUCT cwp{lp, wp, msg, ToHwnd(w->handle)};
        // A hook may destroy the window. The raised count keeps w valid until the check below,
        // which then gives 0 without calling the procedure.
        ++w->inMessage;
        RunHooks(WH_CALLWNDPROC, HC_ACTION, 0, reinterpret_cast<LPARAM>(&cwp));
        --w->inMessage;
        if (w->destroyed) {
            Release(w);
            return 0;
        }
    }
    return Call(w, w->proc, msg, wp, lp);
}

// Follows parents, not owners: an owned dialog is its own top-level window.
Window* TopLevelOf(Window* w) {
    while (w->parent) w = w->parent;
    return w;
}

// A window counts as visible only if each of its ancestors is too: a button with WS_VISIBLE inside
// a hidden dialog gives false.
bool IsVisibleChain(const Window* w) {
    for (; w; w = w->parent)
        if (!(w->style & WS_VISIBLE)) return false;
    return true;
}

// The client area relative to the window's own upper left corner. With SM_CXBORDER at 1, a 200 by
// 100 window that has only WS_BORDER gives {1, 1, 199, 99}.
RECT ClientInWindow(const Window* w) {
    RECT r{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    // One frame style is chosen, the sizing frame before the dialog frame before the thin border;
    // the extended edges are then added on top. WS_CAPTION contains the WS_DLGFRAME bit, so a
    // captioned window without WS_THICKFRAME gets the dialog frame.
    int edge = 0;
    if (w->style & WS_THICKFRAME) edge = GetSystemMetrics(SM_CXFRAME);
    else if ((w->style & WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) edge = GetSystemMetrics(SM_CXDLGFRAME);
    else if (w->style & WS_BORDER) edge = GetSystemMetrics(SM_CXBORDER);
    if (w->exStyle & WS_EX_CLIENTEDGE) edge += GetSystemMetrics(SM_CXEDGE);
    if (w->exStyle & WS_EX_STATICEDGE) edge += GetSystemMetrics(SM_CXBORDER);
    InflateRect(&r, -edge, -edge);
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. Comparing with the whole mask keeps a
    // window that has just one of them from getting a caption.
    if ((w->style & WS_CAPTION) == WS_CAPTION)
        r.top += (w->exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
    if (!(w->style & WS_CHILD) && w->menu) r.top += GetSystemMetrics(SM_CYMENU);
    if (w->style & WS_VSCROLL) r.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (w->style & WS_HSCROLL) r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    // A window smaller than its frame and bars ends up with an empty client area instead of an
    // inverted one.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// Works with ScreenOrigin by mutual recursion up the parent chain, because a child's rect is
// relative to its parent's client area. A top-level window at (100, 50) with its client area at
// (3, 22) puts a child at (10, 10) on screen at (113, 82).
POINT ClientOrigin(const Window* w) {
    const POINT o = ScreenOrigin(w);
    const RECT c = ClientInWindow(w);
    return POINT{o.x + c.left, o.y + c.top};
}

// The recursion ends at a window without a parent, whose rect is already in screen coordinates.
POINT ScreenOrigin(const Window* w) {
    POINT p{w->rect.left, w->rect.top};
    if (w->parent) {
        const POINT o = ClientOrigin(w->parent);
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

}  // namespace ui::detail

using namespace ui::detail;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Folds only A to Z; other letters must match exactly.
std::u16string Lower(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return s;
}

// A class may be given as an atom carried in the pointer's value instead of a string. FindClass
// treats an empty name as no class.
std::u16string ClassArgument(LPCWSTR name) {
    if (IS_INTRESOURCE_ATOM(name)) {
        std::u16string n;
        G().userAtoms.Name(static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name)), n);
        return n;
    }
    return name;
}

// Classes of the module first, then global and built-in ones.
Class* FindClass(LPCWSTR name, HINSTANCE module) {
    if (!name) return nullptr;
    const std::u16string key = Lower(ClassArgument(name));
    if (key.empty()) return nullptr;
    // The fallback when the module has no such class: the last built-in or CS_GLOBALCLASS match in
    // the list, or failing those the first match of some other module.
    Class* any = nullptr;
    for (auto& c : G().classes) {
        if (Lower(c->name) != key) continue;
        if (c->module == module) return c.get();
        if (c->builtIn || (c->style & CS_GLOBALCLASS) || !any) any = c.get();
    }
    return any;
}

// Threads that arrive during the first registration wait in call_once until it is done, so none of
// them sees a partly filled class list.
void EnsureBuiltIns() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterBuiltInClasses(); });
}

// The front of the vector is the top of the z-order. The choice depends on w->parent, so a window
// must be unlinked before its parent changes and linked again afterwards.
std::vector<Window*>& SiblingsOf(Window* w) { return w->parent ? w->parent->children : G().topLevel; }

// A window that is not in the list leaves it unchanged.
void Unlink(Window* w) {
    auto& s = SiblingsOf(w);
    s.erase(std::remove(s.begin(), s.end(), w), s.end());
}

// Top-level windows: above the others unless topmost ones are there; a
// child: at the bottom of its siblings.
void Link(Window* w, HWND after) {
    // The list is picked by w->parent, and the topmost rule further down reads w->exStyle, so both
    // must be set before the window is linked.
    auto& s = SiblingsOf(w);
    if (after == HWND_BOTTOM) {
        s.push_back(w);
        return;
    }
    // The special values are positions, not handles, and are not looked up. A real handle puts w
    // directly behind that window; one that is not a sibling falls through to the rule for the
    // top.
    if (Window* a = (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) ? nullptr : Peek(after)) {
        auto it = std::find(s.begin(), s.end(), a);
        if (it != s.end()) {
            s.insert(it + 1, w);
            return;
        }
    }
    // With topmost T1 and T2 in front of A, a normal window W gives T1, T2, W, A, while a topmost
    // one goes before T1. Children go straight to the front.
    auto it = s.begin();
    if (!w->parent && !(w->exStyle & WS_EX_TOPMOST))
        while (it != s.end() && ((*it)->exStyle & WS_EX_TOPMOST)) ++it;
    s.insert(it, w);
}

// Uses ok to tell a stored 0 from a failed read. When pointer is false, the slots that hold
// pointers break out of the switch and end in ERROR_INVALID_INDEX.
LONG_PTR ReadSlot(Window* w, int index, bool pointer, bool& ok) {
    ok = true;
    switch (index) {
        case GWL_STYLE: return static_cast<LONG>(w->style);
        case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
        case GWLP_ID: return static_cast<LONG_PTR>(w->id);
        case GWLP_USERDATA: if (pointer) return w->userData; break;
        case GWLP_WNDPROC: if (pointer) return reinterpret_cast<LONG_PTR>(w->proc); break;
        case GWLP_HINSTANCE: if (pointer) return reinterpret_cast<LONG_PTR>(w->instance); break;
        // A child reports its parent, any other window its owner.
        case GWLP_HWNDPARENT:
            if (pointer) return reinterpret_cast<LONG_PTR>(w->parent ? ToHwnd(w->parent->handle) : w->owner);
            break;
        default:
            if (index >= 0) {
                const std::size_t size = pointer ? sizeof(LONG_PTR) : sizeof(LONG);
                // The whole value must fit in the extra bytes. With 12 of them a LONG at index 8
                // fits, since 8 + 4 = 12, but an 8-byte LONG_PTR there does not.
                if (static_cast<std::size_t>(index) + size <= w->extra.size()) {
                    if (pointer) {
                        LONG_PTR v;
                        // Copied bytewise because the index need not be aligned for the type.
                        std::memcpy(&v, w->extra.data() + index, size);
                        return v;
                    }
                    LONG v;
                    std::memcpy(&v, w->extra.data() + index, size);
                    return v;
                }
            }
            break;
    }
    ok = false;
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

// Sent once before and once after the style is stored, with the slot index in wParam so that the
// procedure can tell GWL_STYLE from GWL_EXSTYLE.
void SendStyleChange(Window* w, int index, DWORD oldStyle, DWORD newStyle, bool after) {
    struct STYLESTRUCT {
        DWORD styleOld, styleNew;
    } ss{oldStyle, newStyle};
    SendSameThread(w, after ? WM_STYLECHANGED : WM_STYLECHANGING, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&ss));
}

// Reading the old value first also checks the index, so the write in the default case needs no
// bounds check of its own. The old value is the result.
LONG_PTR WriteSlot(Window* w, int index, LONG_PTR v, bool pointer) {
    bool ok;
    const LONG_PTR old = ReadSlot(w, index, pointer, ok);
    if (!ok) return 0;
    // The old value may itself be 0; a cleared last error lets the caller tell that from a
    // failure.
    SetLastError(ERROR_SUCCESS);
    switch (index) {
        case GWL_STYLE:
        case GWL_EXSTYLE: {
            const DWORD o = static_cast<DWORD>(old), n = static_cast<DWORD>(v);
            SendStyleChange(w, index, o, n, false);
            // The procedure may have destroyed the window while handling WM_STYLECHANGING; there
            // is then no style left to change.
            if (w->destroyed) return old;
            {
                Lock lock(G().mutex);
                (index == GWL_STYLE ? w->style : w->exStyle) = n;
            }
            SendStyleChange(w, index, o, n, true);
            return old;
        }
        case GWLP_ID: w->id = static_cast<UINT_PTR>(v); return old;
        case GWLP_USERDATA: w->userData = v; return old;
        case GWLP_WNDPROC:
            // Sending on the owning thread reads w->proc without the lock, so only that thread may
            // replace it.
            if (!OnOwnThread(w)) {
                SetLastError(ERROR_ACCESS_DENIED);
                return 0;
            }
            w->proc = reinterpret_cast<WNDPROC>(v);
            return old;
        case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(v); return old;
        case GWLP_HWNDPARENT: w->owner = reinterpret_cast<HWND>(v); return old;
        default: {
            Lock lock(G().mutex);
            if (pointer) std::memcpy(w->extra.data() + index, &v, sizeof v);
            else {
                const LONG l = static_cast<LONG>(v);
                std::memcpy(w->extra.data() + index, &l, sizeof l);
            }
            return old;
        }
    }
}

// The slots that GetWindowLongW and SetWindowLongW refuse, since a 32-bit LONG would cut a 64-bit
// pointer or handle in half.
bool IsPointerSlot(int index) {
    return index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT || index == GWLP_USERDATA;
}

// Goes through SendMessageW rather than SendSameThread because the parent may belong to another
// thread. The low word of wParam is the event, the high word the low 16 bits of the child's id.
void SendParentNotify(Window* w, UINT event) {
    if (!w->parent || (w->exStyle & WS_EX_NOPARENTNOTIFY)) return;
    SendMessageW(ToHwnd(w->parent->handle), WM_PARENTNOTIFY, MAKEWPARAM(event, w->id),
                 reinterpret_cast<LPARAM>(ToHwnd(w->handle)));
}

// WM_DESTROY top-down, then the table entry, then WM_NCDESTROY bottom-up.
void DestroyTree(Window* w) {
    const HWND h = ToHwnd(w->handle);
    ++w->inMessage;  // held until the window is unlinked
    ForgetInputWindow(w);
    SendSameThread(w, WM_DESTROY, 0, 0);
    std::vector<Window*> kids;
    {
        // The list is copied because each child's DestroyTree unlinks it from w->children, which
        // would upset a loop over the original.
        Lock lock(G().mutex);
        kids = w->children;
    }
    for (Window* c : kids) {
        // A handler may already have destroyed a later child of the copied list.
        if (!c->destroyed) DestroyTree(c);
    }
    // The children have had theirs by now, which makes the order bottom-up. The handle still
    // resolves during this message; its table entry goes in the block below.
    SendSameThread(w, WM_NCDESTROY, 0, 0);
    {
        // One lock covers the whole removal, so no other thread that takes the mutex can find the
        // window half taken apart.
        Lock lock(G().mutex);
        KillTimersOf(h);
        AnswerPendingSends(h);
        ClearUpdate(w);
        Unlink(w);
        for (Window* c : w->children) c->parent = nullptr;  // already destroyed
        w->children.clear();
        // UnregisterClassW refuses a class while this count is above zero, so it must match the
        // increment in CreateWindowExW.
        if (w->cls) --w->cls->windows;
        G().windows.Remove(w->handle);
        w->destroyed = true;
    }
    --w->inMessage;
    // When DestroyWindow was called from the window's own procedure the count is still above zero
    // here, and the enclosing Call does the release.
    Release(w);
}

}  // namespace

namespace ui {

// Built-in classes are left out, so a program that registered none of its own counts zero.
Census CountObjects() {
    Lock lock(G().mutex);
    Census c;
    c.windows = G().windows.Count();
    for (auto& k : G().classes)
        if (!k->builtIn) ++c.classes;
    c.timers = G().timers.size();
    c.hooks = G().hooks.size();
    return c;
}

namespace testing {
// Arms a failure and reports whether the previous one fired. With n = 3 two creations go through
// and the third fails; n = 0 disarms it.
bool FailNthCreateWindow(int n) {
    Lock lock(G().mutex);
    const bool fired = G().failFired;
    G().failCreateAt = n;
    G().failFired = false;
    return fired;
}
// Counts for the calling thread only.
std::size_t PendingSends() { return static_cast<std::size_t>(Current().sendCount.load()); }
// The next window created gets ordinal 1.
void ResetCreationOrdinals() {
    Lock lock(G().mutex);
    G().ordinal = 0;
}
}  // namespace testing

}  // namespace ui

// Copies the description into a Class owned by G(). The menu name is kept only when it is a
// string; a resource id is dropped.
ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    EnsureBuiltIns();
    if (!wc || !wc->lpszClassName || wc->cbClsExtra < 0 || wc->cbWndExtra < 0 || wc->cbClsExtra > 40 ||
        wc->cbWndExtra > 1024) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Lock lock(G().mutex);
    const std::u16string name = ClassArgument(wc->lpszClassName);
    for (auto& c : G().classes) {
        // Names must be unique only among one module's own classes. A program may therefore
        // register a built-in name again, and FindClass then prefers the module's class.
        if (Lower(c->name) == Lower(name) && !c->builtIn && c->module == wc->hInstance) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    auto c = std::make_unique<Class>();
    c->name = name;
    c->atom = G().userAtoms.Add(name);
    if (!c->atom) return 0;
    c->module = wc->hInstance;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->clsExtra = wc->cbClsExtra;
    c->wndExtra = wc->cbWndExtra;
    c->icon = wc->hIcon;
    c->iconSmall = wc->hIconSm;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) c->menuName = wc->lpszMenuName;
    c->extra.assign(static_cast<std::size_t>(wc->cbClsExtra), 0);
    // Read before the move below, which leaves c null.
    const ATOM a = c->atom;
    G().classes.push_back(std::move(c));
    return a;
}

// Widens the structure to the extended form with no small icon and leaves the other checks to
// RegisterClassExW.
ATOM RegisterClassW(const WNDCLASSW* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASSEXW x{sizeof(WNDCLASSEXW), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                  wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
    return RegisterClassExW(&x);
}

BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) {
    Lock lock(G().mutex);
    Class* c = FindClass(lpClassName, hInstance);
    // FindClass may fall back to a class of another module; comparing the module keeps a caller
    // from removing that one.
    if (!c || c->builtIn || c->module != hInstance) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // Windows point to their class with a raw pointer, which erasing the class would leave
    // dangling.
    if (c->windows) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    // The atom is taken from c before the erase below destroys it.
    G().userAtoms.Delete(c->atom);
    auto& v = G().classes;
    v.erase(std::remove_if(v.begin(), v.end(), [&](auto& p) { return p.get() == c; }), v.end());
    return TRUE;
}

// A found class returns its atom, which is nonzero and so serves as TRUE. The menu name comes back
// null, and lpszClassName is the caller's own pointer.
BOOL GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, WNDCLASSEXW* wc) {
    EnsureBuiltIns();
    Lock lock(G().mutex);
    Class* c = FindClass(lpszClass, hInstance);
    if (!c || !wc) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *wc = WNDCLASSEXW{sizeof(WNDCLASSEXW), c->style, c->proc, c->clsExtra, c->wndExtra, c->module, c->icon,
                      c->cursor, c->background, nullptr, lpszClass, c->iconSmall};
    return c->atom;
}

int GetClassNameW(HWND hWnd, LPWSTR buf, int n) {
    Lock lock(G().mutex);
    Window* w = Find(hWnd);
    if (!w || !buf || n <= 0) return 0;
    // n includes the terminator: a buffer of 4 for "Button" receives "But", and the result is 3.
    const std::size_t k = std::min<std::size_t>(w->cls->name.size(), static_cast<std::size_t>(n) - 1);
    w->cls->name.copy(buf, k);
    buf[k] = 0;
    return static_cast<int>(k);
}

ULONG_PTR GetClassLongPtrW(HWND hWnd, int index) {
    Lock lock(G().mutex);
    Window* w = Find(hWnd);
    if (!w) return 0;
    const Class* c = w->cls;
    switch (index) {
        case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c->proc);
        case GCL_STYLE: return c->style;
        case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c->background);
        case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c->cursor);
        case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c->icon);
        case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c->wndExtra);
        case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(c->clsExtra);
        default: SetLastError(ERROR_INVALID_INDEX); return 0;
    }
}

// Checks the arguments and enters the window in the table and the tree under one lock, then sends
// WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE without it. The window can already be found by its
// handle when the first message arrives, and each later step first makes sure that it still
// exists.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parentHandle, HMENU menu, HINSTANCE instance, LPVOID param) {
    EnsureBuiltIns();
    ThreadState& t = Current();
    Window* w = nullptr;
    Window* parent = nullptr;
    {
        Lock lock(G().mutex);
        // The countdown armed by FailNthCreateWindow. It runs before the class lookup, so calls
        // that would fail for other reasons count too.
        if (G().failCreateAt > 0 && --G().failCreateAt == 0) {
            G().failFired = true;
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        Class* cls = FindClass(className, instance);
        if (!cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // A message-only window is treated as an ordinary window without a parent.
        if (parentHandle == HWND_MESSAGE) parentHandle = nullptr;
        if (parentHandle && parentHandle != GetDesktopWindow()) {
            parent = Find(parentHandle);
            if (!parent) return nullptr;
        }
        if ((style & WS_CHILD) && !parent) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);  // a child needs a parent
            return nullptr;
        }
        w = new Window;
        w->cls = cls;
        w->proc = cls->proc;
        w->instance = instance;
        w->style = style;
        w->exStyle = exStyle;
        // The menu argument has two meanings: for a child it is the control id, otherwise a menu
        // handle.
        if (style & WS_CHILD) {
            w->parent = parent;
            w->id = reinterpret_cast<UINT_PTR>(menu);
        } else {
            // Owners are top-level windows: a button passed as the parent of a dialog makes the
            // window around the button the owner.
            w->owner = parent ? ToHwnd(TopLevelOf(parent)->handle) : nullptr;
            w->menu = menu;
            if (!(style & WS_POPUP)) w->style |= WS_CLIPSIBLINGS | WS_CAPTION;
        }
        // CW_USEDEFAULT in x alone decides; whatever was passed as y is replaced by 0 too.
        if (x == CW_USEDEFAULT) x = y = 0;
        // Here too the first value decides for both, so the height argument is ignored. Overlapped
        // windows get three quarters of the screen, children and popups a size of zero.
        if (width == CW_USEDEFAULT) {
            width = (style & (WS_CHILD | WS_POPUP)) ? 0 : ui::kScreenWidth * 3 / 4;
            height = (style & (WS_CHILD | WS_POPUP)) ? 0 : ui::kScreenHeight * 3 / 4;
        }
        w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        if (windowName) w->text = windowName;
        w->extra.assign(static_cast<std::size_t>(cls->wndExtra), 0);
        w->thread = CurrentShared();
        w->ownerId = w->thread->id;
        w->handle = G().windows.Add(w);
        // The window is not linked or counted in its class yet, so deleting it undoes everything.
        if (!w->handle) {
            delete w;
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        w->ordinal = ++G().ordinal;
        ++cls->windows;
        // Children are added at the bottom, so they stand in z-order as they were created, the
        // first on top.
        Link(w, (style & WS_CHILD) ? HWND_BOTTOM : HWND_TOP);
    }
    (void)t;
    const HWND h = ToHwnd(w->handle);
    const DWORD visible = w->style & WS_VISIBLE;
    // The window stays hidden while the creation messages run. ShowWindow at the end then sees a
    // real change and sends WM_SHOWWINDOW, asks for painting and activates.
    w->style &= ~WS_VISIBLE;
    CREATESTRUCTW cs{param, instance, menu, parentHandle, height, width, y, x, static_cast<LONG>(style), windowName,
                     className, exStyle};
    // The procedure can refuse with 0 from WM_NCCREATE or -1 from WM_CREATE. The IsWindow in
    // between skips WM_CREATE when the first message already destroyed the window.
    if (!SendMessageW(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) || !IsWindow(h) ||
        SendMessageW(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (IsWindow(h)) DestroyWindow(h);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (!IsWindow(h)) return nullptr;
    SendParentNotify(w, WM_CREATE);
    if (!IsWindow(h)) return nullptr;
    const RECT c = ClientInWindow(w);
    SendMessageW(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top));
    if (!IsWindow(h)) return nullptr;
    // The position sent is that of the client area, in the parent's client coordinates or, for a
    // top-level window, in screen coordinates.
    SendMessageW(h, WM_MOVE, 0, MAKELPARAM(w->rect.left + c.left, w->rect.top + c.top));
    if (!IsWindow(h)) return nullptr;
    if (visible) ShowWindow(h, SW_SHOW);
    return IsWindow(h) ? h : nullptr;
}

// Destroys owned windows, hides the window, tells the parent, takes the tree apart and passes
// activation on, in that order. Only the owning thread may do it.
BOOL DestroyWindow(HWND hWnd) {
    Window* w;
    {
        Lock lock(G().mutex);
        w = Find(hWnd);
        if (!w) return FALSE;
        if (!OnOwnThread(w)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    // Owned windows go first.
    for (;;) {
        // The search starts again after each one, because destroying a window runs procedures that
        // can change the top-level list.
        HWND owned = nullptr;
        {
            Lock lock(G().mutex);
            for (Window* o : G().topLevel)
                if (o->owner == hWnd && OnOwnThread(o)) {
                    owned = ToHwnd(o->handle);
                    break;
                }
        }
        if (!owned) break;
        DestroyWindow(owned);
    }
    if (w->style & WS_VISIBLE) {
        SendSameThread(w, WM_SHOWWINDOW, FALSE, 0);
        if (w->destroyed || !IsWindow(hWnd)) return TRUE;
        Lock lock(G().mutex);
        w->style &= ~WS_VISIBLE;
        if (w->parent) AddUpdate(w->parent, nullptr, true, false);
    }
    SendParentNotify(w, WM_DESTROY);
    if (!IsWindow(hWnd)) return TRUE;
    // Read now, as w may be released by DestroyTree.
    const bool wasActive = w->thread->active == hWnd;
    const HWND owner = w->owner;
    DestroyTree(w);
    // If a handler has already activated another window during the destruction, that choice
    // stands.
    if (wasActive && !Current().active) {
        // Activation passes to the owner, else to the thread's next visible top-level window.
        HWND next = IsWindowVisible(owner) && IsWindowEnabled(owner) ? owner : nullptr;
        if (!next) {
            Lock lock(G().mutex);
            for (Window* o : G().topLevel)
                if ((o->style & WS_VISIBLE) && !(o->style & WS_DISABLED) && OnOwnThread(o)) {
                    next = ToHwnd(o->handle);
                    break;
                }
        }
        if (next) SetActiveWindow(next);
    }
    return TRUE;
}

// The desktop handle has no table entry but counts as a window.
BOOL IsWindow(HWND hWnd) { return Peek(hWnd) != nullptr || (hWnd && hWnd == GetDesktopWindow()); }

BOOL IsChild(HWND hWndParent, HWND hWnd) {
    Lock lock(G().mutex);
    Window* p = Peek(hWndParent);
    Window* w = Peek(hWnd);
    if (!p || !w) return FALSE;
    // Starts at the parent, so a window is not its own child; indirect descendants do count.
    for (Window* a = w->parent; a; a = a->parent)
        if (a == p) return TRUE;
    return FALSE;
}

BOOL IsWindowVisible(HWND hWnd) {
    Lock lock(G().mutex);
    Window* w = Peek(hWnd);
    return w && IsVisibleChain(w);
}

BOOL IsWindowEnabled(HWND hWnd) {
    Lock lock(G().mutex);
    Window* w = Peek(hWnd);
    return w && !(w->style & WS_DISABLED);
}

// Returns whether the window was disabled before, not whether the call succeeded.
BOOL EnableWindow(HWND hWnd, BOOL enable) {
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    const BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
    // Already in the wanted state: no message is sent.
    if (wasDisabled == !enable) return wasDisabled;
    {
        Lock lock(G().mutex);
        if (enable) w->style &= ~WS_DISABLED;
        else w->style |= WS_DISABLED;
    }
    // A disabled window takes no input, so it gives up focus and capture before WM_ENABLE tells
    // it.
    if (!enable) {
        ThreadState& t = *w->thread;
        if (t.focus == hWnd) SetFocus(nullptr);
        if (t.capture == hWnd) ReleaseCapture();
    }
    SendMessageW(hWnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

// Returns whether the window was visible before, so FALSE is the normal answer when a hidden
// window is shown.
BOOL ShowWindow(HWND hWnd, int cmd) {
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    const bool was = (w->style & WS_VISIBLE) != 0;
    const bool show = cmd != SW_HIDE;
    if (show != was) {
        // Sent while the visible bit still has its old value; the procedure may destroy the window
        // here.
        SendMessageW(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        if (!IsWindow(hWnd)) return was;
        {
            Lock lock(G().mutex);
            if (show) w->style |= WS_VISIBLE;
            else w->style &= ~WS_VISIBLE;
            // Showing asks for painting of the window itself, hiding for painting of the parent it
            // had covered.
            if (show) AddUpdate(w, nullptr, true, true);
            else if (w->parent) AddUpdate(w->parent, nullptr, true, false);
        }
    }
    {
        Lock lock(G().mutex);
        if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE)
            w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
        else if (cmd == SW_MAXIMIZE)
            w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
        else if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL)
            w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    }
    // Commands such as SW_SHOWNA show the window without activating it and are left out of this
    // list.
    const bool activate = show && !(w->style & WS_CHILD) &&
                          (cmd == SW_SHOW || cmd == SW_SHOWNORMAL || cmd == SW_SHOWMAXIMIZED || cmd == SW_RESTORE);
    if (activate && OnOwnThread(w)) SetActiveWindow(hWnd);
    else if (!show && OnOwnThread(w) && w->thread->active == hWnd) {
        // The next visible top-level window of the thread takes over.
        HWND next = nullptr;
        {
            // The list runs from the top of the z-order, so the frontmost candidate is taken;
            // without one, activation is cleared.
            Lock lock(G().mutex);
            for (Window* o : G().topLevel)
                if (o != w && (o->style & WS_VISIBLE) && OnOwnThread(o)) {
                    next = ToHwnd(o->handle);
                    break;
                }
        }
        SetActiveWindow(next);
    }
    return was;
}

BOOL IsIconic(HWND hWnd) {
    Window* w = Peek(hWnd);
    return w && (w->style & WS_MINIMIZE);
}
BOOL IsZoomed(HWND hWnd) {
    Window* w = Peek(hWnd);
    return w && (w->style & WS_MAXIMIZE);
}

HWND GetParent(HWND hWnd) {
    Lock lock(G().mutex);
    Window* w = Find(hWnd);
    if (!w) return nullptr;
    if (w->style & WS_CHILD) return w->parent ? ToHwnd(w->parent->handle) : nullptr;
    // An overlapped window with an owner gives null here; GetWindow with GW_OWNER reports it.
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND SetParent(HWND child, HWND newParent) {
    Lock lock(G().mutex);
    Window* w = Find(child);
    if (!w) return nullptr;
    Window* p = nullptr;
    if (newParent && newParent != GetDesktopWindow()) {
        p = Find(newParent);
        if (!p) return nullptr;
        // Putting a window under itself or one of its descendants would close a loop, and walks up
        // the parents such as TopLevelOf would never end.
        for (Window* a = p; a; a = a->parent)
            if (a == w) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
    }
    const HWND old = w->parent ? ToHwnd(w->parent->handle) : GetDesktopWindow();
    // The order matters: both steps choose the sibling list by w->parent, the old one to leave and
    // the new one to enter.
    Unlink(w);
    w->parent = p;
    Link(w, HWND_TOP);
    return old;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    Lock lock(G().mutex);
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    if (flags == GA_PARENT) return w->parent ? ToHwnd(w->parent->handle) : GetDesktopWindow();
    // Flags other than GA_PARENT and GA_ROOTOWNER get the plain root. For GA_ROOTOWNER the climb
    // alternates between owner and top-level window until no live owner is left.
    Window* top = TopLevelOf(w);
    if (flags == GA_ROOTOWNER)
        while (Window* o = Peek(top->owner)) top = TopLevelOf(o);
    return ToHwnd(top->handle);
}

HWND GetWindow(HWND hWnd, UINT cmd) {
    Lock lock(G().mutex);
    // The desktop is not in the table; its children are the top-level windows, the frontmost
    // first.
    if (cmd == GW_CHILD && hWnd == GetDesktopWindow())
        return G().topLevel.empty() ? nullptr : ToHwnd(G().topLevel.front()->handle);
    Window* w = Find(hWnd);
    if (!w) return nullptr;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : ToHwnd(w->children.front()->handle);
    if (cmd == GW_OWNER) return w->owner;
    auto& s = SiblingsOf(w);
    auto it = std::find(s.begin(), s.end(), w);
    // First and previous lead towards the top of the z-order, next and last towards the bottom;
    // null marks either end.
    switch (cmd) {
        case GW_HWNDFIRST: return ToHwnd(s.front()->handle);
        case GW_HWNDLAST: return ToHwnd(s.back()->handle);
        case GW_HWNDNEXT: return it + 1 == s.end() ? nullptr : ToHwnd((*(it + 1))->handle);
        case GW_HWNDPREV: return it == s.begin() ? nullptr : ToHwnd((*(it - 1))->handle);
        default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

HWND GetTopWindow(HWND hWnd) { return GetWindow(hWnd ? hWnd : GetDesktopWindow(), GW_CHILD); }

HWND GetDesktopWindow() { return ToHwnd(0x10001u); }  // low bits set: never a table handle

// Looks at direct children only; if several share an id, the one highest in the z-order wins.
HWND GetDlgItem(HWND hDlg, int id) {
    Lock lock(G().mutex);
    Window* w = Find(hDlg);
    if (!w) return nullptr;
    for (Window* c : w->children)
        if (c->id == static_cast<UINT_PTR>(static_cast<UINT>(id))) return ToHwnd(c->handle);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd) {
    Window* w = Find(hWnd);
    return w && (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

namespace {
// Lists each child before its own descendants, in z-order.
void CollectDescendants(Window* w, std::vector<HWND>& out) {
    for (Window* c : w->children) {
        out.push_back(ToHwnd(c->handle));
        CollectDescendants(c, out);
    }
}
}  // namespace

// Works on a list of handles taken under the lock, so the callback runs without it and may create
// or destroy windows. The result is TRUE even when the callback ends the enumeration early.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC fn, LPARAM lp) {
    std::vector<HWND> list;
    {
        Lock lock(G().mutex);
        if (!parent || parent == GetDesktopWindow()) {
            for (Window* t : G().topLevel) {
                list.push_back(ToHwnd(t->handle));
                CollectDescendants(t, list);
            }
        } else if (Window* w = Find(parent)) {
            CollectDescendants(w, list);
        } else {
            return FALSE;
        }
    }
    // A handle from the list may have died in an earlier callback, so each is checked just before
    // use.
    for (HWND h : list)
        if (IsWindow(h) && !fn(h, lp)) break;
    return TRUE;
}

// Unlike EnumChildWindows, returns FALSE when the callback stops it.
BOOL EnumWindows(WNDENUMPROC fn, LPARAM lp) {
    std::vector<HWND> list;
    {
        Lock lock(G().mutex);
        for (Window* t : G().topLevel) list.push_back(ToHwnd(t->handle));
    }
    for (HWND h : list)
        if (IsWindow(h) && !fn(h, lp)) return FALSE;
    return TRUE;
}

// A null argument matches anything. Class names are compared without regard to case, titles
// exactly, and the frontmost match is returned.
HWND FindWindowW(LPCWSTR cls, LPCWSTR name) {
    Lock lock(G().mutex);
    for (Window* t : G().topLevel) {
        if (cls && Lower(t->cls->name) != Lower(ClassArgument(cls))) continue;
        if (name && t->text != name) continue;
        return ToHwnd(t->handle);
    }
    return nullptr;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD pid) {
    Lock lock(G().mutex);
    Window* w = Find(hWnd);
    if (!w) return 0;
    if (pid) *pid = GetCurrentProcessId();
    return w->thread->id;
}

LONG GetWindowLongW(HWND hWnd, int index) {
    Lock lock(G().mutex);
    Window* w = Find(hWnd);
    if (!w) return 0;
    if (IsPointerSlot(index)) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    bool ok;
    return static_cast<LONG>(ReadSlot(w, index, false, ok));
}

LONG SetWindowLongW(HWND hWnd, int index, LONG v) {
    // The mutex is not held here, since WriteSlot may send messages; it takes the lock itself
    // around the style and extra-byte writes.
    Window* w = Find(hWnd);
    if (!w) return 0;
    if (IsPointerSlot(index)) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return static_cast<LONG>(WriteSlot(w, index, v, false));
}

LONG_PTR GetWindowLongPtrW(HWND hWnd, int index) {
    Lock lock(G().mutex);
    Window* w = Find(hWnd);
    if (!w) return 0;
    bool ok;
    return ReadSlot(w, index, true, ok);
}

LONG_PTR SetWindowLongPtrW(HWND hWnd, int index, LONG_PTR v) {
    Window* w = Find(hWnd);
    if (!w) return 0;
    return WriteSlot(w, index, v, true);
}

// Goes through Call for a window of this thread, so that the window stays held while the procedure
// runs. An unknown handle or another thread's window gets the bare call.
LRESULT CallWindowProcW(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (!proc) return 0;
    if (Window* inner = InnermostCall(hWnd)) return Call(inner, proc, msg, wp, lp);  // held by the running call
    Window* w = Peek(hWnd);
    if (!w || !OnOwnThread(w)) return proc(hWnd, msg, wp, lp);
    return Call(w, proc, msg, wp, lp);
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR text) {
    return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

int GetWindowTextW(HWND hWnd, LPWSTR buf, int n) {
    if (!buf || n <= 0) return 0;
    Window* w = Find(hWnd);
    if (!w) {
        buf[0] = 0;
        return 0;
    }
    // Sending could block until the other thread handles its messages.
    if (!OnOwnThread(w)) {  // another thread's window: its text as stored, no message
        Lock lock(G().mutex);
        const std::size_t k = std::min<std::size_t>(w->text.size(), static_cast<std::size_t>(n) - 1);
        w->text.copy(buf, k);
        buf[k] = 0;
        return static_cast<int>(k);
    }
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(buf)));
}

int GetWindowTextLengthW(HWND hWnd) { return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0)); }

namespace {

// The window's property of that name, or null.
std::pair<std::u16string, HANDLE>* FindProp(Window* w, LPCWSTR name) {
    // The key is an atom or a string and is compared without regard to case. The pointer returned
    // is valid only until the list changes, so callers hold the lock while using it.
    const std::u16string key = Lower(win32::AtomArgument(name));
    for (auto& p : w->props)
        if (Lower(p.first) == key) return &p;
    return nullptr;
}

// The desktop's rectangle, or rect(w) under the lock.
template <class F>
BOOL RectOf(HWND hWnd, LPRECT rc, F rect) {
    // Shared by GetWindowRect and GetClientRect. The desktop is answered first because Find would
    // reject its handle.
    if (!rc) return FALSE;
    if (hWnd == GetDesktopWindow()) {
        *rc = RECT{0, 0, ui::kScreenWidth, ui::kScreenHeight};
        return TRUE;
    }
    Lock lock(G().mutex);
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    *rc = rect(w);
    return TRUE;
}

// Moves the point by the client origin, times sign.
BOOL ByClientOrigin(HWND hWnd, LPPOINT p, int sign) {
    // Client coordinates become screen coordinates with sign 1, and the reverse with -1.
    Lock lock(G().mutex);
    Window* w = Find(hWnd);
    if (!w || !p) return FALSE;
    const POINT o = ClientOrigin(w);
    p->x += sign * o.x;
    p->y += sign * o.y;
    return TRUE;
}

}  // namespace

BOOL SetPropW(HWND hWnd, LPCWSTR name, HANDLE data) {
    Lock lock(G().mutex);
    Window* w = Find(hWnd);
    if (!w || !name) return FALSE;
    // A name that is already there keeps its entry and gets the new value, so names stay unique in
    // the list.
    if (auto* p = FindProp(w, name)) p->second = data;
    else w->props.emplace_back(win32::AtomArgument(name), data);
    return TRUE;
}

HANDLE GetPropW(HWND hWnd, LPCWSTR name) {
    Lock lock(G().mutex);
    Window* w = Peek(hWnd);
    if (!w || !name) return nullptr;
    auto* p = FindProp(w, name);
    return p ? p->second : nullptr;
}

HANDLE RemovePropW(HWND hWnd, LPCWSTR name) {
    Lock lock(G().mutex);
    Window* w = Peek(hWnd);
    if (!w || !name) return nullptr;
    auto* p = FindProp(w, name);
    if (!p) return nullptr;
    HANDLE h = p->second;
    // FindProp gives a pointer into the vector; its distance from data() is the index to erase.
    w->props.erase(w->props.begin() + (p - w->props.data()));
    return h;
}

BOOL GetWindowRect(HWND hWnd, LPRECT rc) {
    return RectOf(hWnd, rc, [](Window* w) {
        const POINT o = ScreenOrigin(w);
        return RECT{o.x, o.y, o.x + w->rect.right - w->rect.left, o.y + w->rect.bottom - w->rect.top};
    });
}

BOOL GetClientRect(HWND hWnd, LPRECT rc) {
    return RectOf(hWnd, rc, [](Window* w) {
        const RECT c = ClientInWindow(w);
        return RECT{0, 0, c.right - c.left, c.bottom - c.top};
    });
}

// Lets the procedure adjust the request, applies it under the lock, then shows or hides the window
// and reports the outcome.
BOOL SetWindowPos(HWND hWnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    WINDOWPOS wp{hWnd, after, x, y, cx, cy, flags};
    // The current values replace the ignored ones, so the steps below need not look at SWP_NOMOVE
    // or SWP_NOSIZE again.
    if (flags & SWP_NOMOVE) {
        wp.x = w->rect.left;
        wp.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        wp.cx = w->rect.right - w->rect.left;
        wp.cy = w->rect.bottom - w->rect.top;
    }
    if (!(flags & SWP_NOSENDCHANGING)) SendMessageW(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (!IsWindow(hWnd)) return FALSE;
    const RECT old = w->rect;
    // Built from wp after WM_WINDOWPOSCHANGING, so position and size changes made by the procedure
    // count. Negative sizes become 0.
    const RECT next{wp.x, wp.y, wp.x + std::max(wp.cx, 0), wp.y + std::max(wp.cy, 0)};
    const bool moved = old.left != next.left || old.top != next.top;
    const bool sized = (old.right - old.left) != (next.right - next.left) || (old.bottom - old.top) != (next.bottom - next.top);
    {
        Lock lock(G().mutex);
        w->rect = next;
        if (!(wp.flags & SWP_NOZORDER)) {
            // Set before the window is linked again, because Link reads this bit to find its
            // place.
            if (after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
            if (after == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
            Unlink(w);
            Link(w, after);
        }
        if ((moved || sized) && !(wp.flags & SWP_NOREDRAW) && (w->style & WS_VISIBLE)) {
            AddUpdate(w, nullptr, true, true);
            // The parent must repaint what the window covered at its old place.
            if (w->parent) AddUpdate(w->parent, nullptr, true, false);
        }
    }
    if (wp.flags & SWP_SHOWWINDOW) ShowWindow(hWnd, (wp.flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (wp.flags & SWP_HIDEWINDOW) ShowWindow(hWnd, SW_HIDE);
    // ShowWindow sends messages too, and the window may be gone after them.
    if (!IsWindow(hWnd)) return TRUE;
    SendMessageW(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int w, int h, BOOL repaint) {
    return SetWindowPos(hWnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hWnd) { return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// Measures the frame on a stand-alone 1000 by 1000 probe and grows the rectangle by it. If the
// probe's client area is {3, 22, 997, 997}, then {0, 0, 200, 100} becomes {-3, -22, 203, 103}.
BOOL AdjustWindowRectEx(LPRECT rc, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rc) return FALSE;
    Window probe;
    probe.style = style;
    probe.exStyle = exStyle;
    // Any non-null value will do, since ClientInWindow only tests whether there is a menu.
    probe.menu = menu ? reinterpret_cast<HMENU>(1) : nullptr;
    probe.rect = RECT{0, 0, 1000, 1000};
    const RECT c = ClientInWindow(&probe);
    rc->left -= c.left;
    rc->top -= c.top;
    rc->right += 1000 - c.right;
    rc->bottom += 1000 - c.bottom;
    return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT p) { return ByClientOrigin(hWnd, p, 1); }
BOOL ScreenToClient(HWND hWnd, LPPOINT p) { return ByClientOrigin(hWnd, p, -1); }

// A null window stands for the screen, with origin (0, 0). From a client origin of (100, 50) to
// one of (30, 20), each point moves by (70, 30).
int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT n) {
    Lock lock(G().mutex);
    POINT a{0, 0}, b{0, 0};
    if (from && from != GetDesktopWindow()) {
        Window* w = Find(from);
        if (!w) return 0;
        a = ClientOrigin(w);
    }
    if (to && to != GetDesktopWindow()) {
        Window* w = Find(to);
        if (!w) return 0;
        b = ClientOrigin(w);
    }
    const int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; i < n; ++i) {
        pts[i].x += dx;
        pts[i].y += dy;
    }
    // An offset of zero is a valid result, so the cleared last error tells it from a failure.
    SetLastError(ERROR_SUCCESS);
    return MAKELONG(dx, dy);
}

namespace {
// The right and bottom edges are outside: a window 10 wide at x = 0 contains 9 but not 10.
bool Contains(Window* w, POINT screen) {
    const POINT o = ScreenOrigin(w);
    const RECT r{o.x, o.y, o.x + w->rect.right - w->rect.left, o.y + w->rect.bottom - w->rect.top};
    return PtInRect(&r, screen) != 0;
}

// The deepest visible, enabled window at the point, passing over those in
// `passed` (they answered HTTRANSPARENT there).
Window* Deepest(Window* w, POINT screen, const std::vector<HWND>& passed) {
    const POINT co = ClientOrigin(w);
    const RECT cr = ClientInWindow(w);
    const RECT client{co.x, co.y, co.x + cr.right - cr.left, co.y + cr.bottom - cr.top};
    // A point on the frame, caption or bars belongs to the window itself, not to a child.
    if (!PtInRect(&client, screen)) return w;
    for (Window* c : w->children)
        if ((c->style & WS_VISIBLE) && !(c->style & WS_DISABLED) && Contains(c, screen) &&
            std::find(passed.begin(), passed.end(), ToHwnd(c->handle)) == passed.end())
            return Deepest(c, screen, passed);
    return w;
}
}  // namespace

HWND WindowFromPoint(POINT pt) {
    // A window that answers HTTRANSPARENT passes the point on to the windows
    // below it (its later siblings, then its parent), as a group box passes
    // it to the controls it frames.
    std::vector<HWND> passed;
    // Each round searches under the lock and then asks the window without it. Each transparent
    // answer adds a handle to passed, so the next round finds another window or none.
    for (;;) {
        Window* found = nullptr;
        {
            Lock lock(G().mutex);
            for (Window* t : G().topLevel)
                if ((t->style & WS_VISIBLE) && Contains(t, pt)) {
                    // A disabled window's children are disabled with it: the
                    // point stays with the window (an owner under a modal loop).
                    found = (t->style & WS_DISABLED) ? t : Deepest(t, pt, passed);
                    break;
                }
            if (found && std::find(passed.begin(), passed.end(), ToHwnd(found->handle)) != passed.end())
                found = nullptr;  // the top-level window itself passed the point on
        }
        if (!found) return nullptr;
        const HWND h = ToHwnd(found->handle);
        Window* w = Peek(h);
        // Another thread's window is returned without being asked, which avoids waiting for that
        // thread.
        if (!w || !OnOwnThread(w)) return h;
        if (SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)) != HTTRANSPARENT) return h;
        passed.push_back(h);
    }
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) {
    Lock lock(G().mutex);
    Window* w = Find(parent);
    if (!w) return nullptr;
    // The point is in the parent's client coordinates, while Contains expects screen coordinates.
    const POINT o = ClientOrigin(w);
    const POINT s{pt.x + o.x, pt.y + o.y};
    // Only direct children are tried, and hidden or disabled ones count as well, unlike in
    // WindowFromPoint.
    for (Window* c : w->children)
        if (Contains(c, s)) return ToHwnd(c->handle);
    const RECT cr = ClientInWindow(w);
    const RECT client{0, 0, cr.right - cr.left, cr.bottom - cr.top};
    return PtInRect(&client, pt) ? parent : nullptr;
}
