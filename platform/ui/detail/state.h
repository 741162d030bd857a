// Internals of the window layer: windows, classes, thread queues, timers
// and hooks, under one lock.
//
// Locking: g.mutex guards the tree, classes, timers, hooks, update regions
// and every thread's queues. A window's procedure is called without it.
// A window's own thread may read the window's fields without the lock
// (only that thread frees a window); other threads read them under it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/win32/atom.h"
#include "platform/win32/handles.h"

namespace ui::detail {

struct ThreadState;

struct Class {
    std::u16string name;
    ATOM atom = 0;
    HINSTANCE module = nullptr;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtra = 0, wndExtra = 0;
    HICON icon = nullptr, iconSmall = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::u16string menuName;
    bool builtIn = false;
    std::string (*describe)(HWND) = nullptr;  // a built-in class's state for the tree dump
    std::size_t windows = 0;
    std::vector<std::uint8_t> extra;
};

struct Window {
    std::uint32_t handle = 0;
    std::uint64_t ordinal = 0;
    Class* cls = nullptr;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    Window* parent = nullptr;  // null: top level
    HWND owner = nullptr;
    std::vector<Window*> children;  // z-order, top first
    DWORD style = 0, exStyle = 0;
    RECT rect{};  // in the parent's client coordinates (top level: screen)
    std::u16string text;
    UINT_PTR id = 0;
    HMENU menu = nullptr;
    LONG_PTR userData = 0;
    std::vector<std::uint8_t> extra;
    std::vector<std::pair<std::u16string, HANDLE>> props;
    std::vector<RECT> update;  // client coordinates
    bool erase = false;
    bool internalPaint = false;
    bool painting = false;
    std::shared_ptr<ThreadState> thread;
    DWORD ownerId = 0;       // set before the handle is published, never changed
    int inMessage = 0;       // messages of this window on the stack
    bool destroyed = false;  // gone from the table; freed when inMessage drops to 0
    HBITMAP surface = nullptr;     // a top-level window's pixels, made on the first DC
    void* controlState = nullptr;  // a built-in class's own data
    void (*freeControlState)(void*) = nullptr;
};

struct Posted {
    MSG msg;
};

struct Sent {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
    std::shared_ptr<ThreadState> sender;
};

enum class InputKind { MouseMove, MouseButton, Key, Char };
struct Input {
    InputKind kind;
    POINT pt{};
    UINT button = 0;  // message of the client form (WM_LBUTTONDOWN...)
    UINT vk = 0;
    bool down = false;
    char16_t ch = 0;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    ULONGLONG due;
    std::uint32_t handle;  // of the timer table, for thread timers' ids and counts
    std::shared_ptr<ThreadState> thread;
};

struct ThreadState {
    DWORD id = 0;
    std::condition_variable_any wake;
    std::deque<Posted> posted;  // from other threads, until the thread drains them into local
    std::deque<Posted> local;   // the thread's queue in arrival order, read without the lock
    std::atomic<int> postedCount{0};
    std::atomic<int> sendCount{0};
    std::deque<Sent*> sends;
    std::deque<Input> input;
    bool quit = false;
    int quitCode = 0;
    HWND focus = nullptr, active = nullptr, capture = nullptr;
    HWND mouseTracked = nullptr;
    BYTE keys[256] = {};
    POINT cursor{0, 0};
    DWORD lastTime = 0;
    POINT lastPos{0, 0};
    // The last button press, for double-clicks.
    HWND clickWindow = nullptr;
    UINT clickMessage = 0;
    ULONGLONG clickTime = 0;
    POINT clickPoint{0, 0};
    int sendDepth = 0;  // sends from other threads being served
    int doEventsDepth = 0;
    std::function<bool()> idle;
    // The hooks being called, innermost last; `last`: none comes after it
    // (and none can: later hooks get later seqs).
    struct HookCall {
        std::uint64_t seq;
        int type;
        bool last;
    };
    std::vector<HookCall> hookStack;
    // The first hook of each type (by type + 1) as it stood at hookGen `gen`
    // (0: not looked up).
    struct FirstHook {
        std::uint64_t gen = 0;
        HOOKPROC proc = nullptr;  // nullptr: none for this thread
        HookCall call{0, 0, false};
    };
    FirstHook firstHooks[16];
    std::atomic<int> paintPending{0};
    bool alive = true;
};

struct Hook {
    std::uint32_t handle = 0;
    int type = 0;
    HOOKPROC proc = nullptr;
    DWORD thread = 0;  // 0: all
    std::uint64_t seq = 0;
};

struct Global {
    std::recursive_mutex mutex;
    win32::HandleTable<Window> windows;
    win32::HandleTable<Timer> timerIds;
    win32::HandleTable<Hook> hookTable;
    std::vector<Window*> topLevel;  // z-order, top first
    std::vector<std::unique_ptr<Class>> classes;
    std::vector<std::unique_ptr<Timer>> timers;
    std::vector<std::unique_ptr<Hook>> hooks;  // install order
    std::uint64_t hookSeq = 0;
    std::atomic<std::uint64_t> hookGen{1};  // moved on by every install and removal
    std::atomic<int> callWndProcHooks{0};
    std::atomic<int> hookCount[16] = {};  // by type + 1: a pump without hooks takes no lock for them
    std::uint64_t ordinal = 0;
    int failCreateAt = 0;  // counts down; the call that brings it to 0 fails
    bool failFired = false;
    std::map<DWORD, std::weak_ptr<ThreadState>> threads;
    win32::AtomTable userAtoms;  // class names and registered messages
    std::deque<Window*> retired;
};

Global& G();
ThreadState& Current();
std::shared_ptr<ThreadState> CurrentShared();
std::shared_ptr<ThreadState> ThreadById(DWORD id);

inline HWND ToHwnd(std::uint32_t h) { return win32::HandleFromValue<HWND>(h); }
inline std::uint32_t FromHwnd(HWND h) { return win32::HandleValue(h); }
// The window, or null (ERROR_INVALID_WINDOW_HANDLE set).
Window* Find(HWND h);
// Without touching the last error.
Window* Peek(HWND h);
bool OnOwnThread(const Window* w);
DWORD CurrentId();

// Calls the window's procedure (hooks of WH_CALLWNDPROC first), keeping the
// window alive while it runs.
LRESULT Call(Window* w, WNDPROC proc, UINT msg, WPARAM wp, LPARAM lp);
LRESULT SendSameThread(Window* w, UINT msg, WPARAM wp, LPARAM lp);
// The window whose procedure runs innermost on this thread, when it is h.
Window* InnermostCall(HWND h);
// Frees a destroyed window once no message of it runs.
void Release(Window* w);

// Window geometry.
RECT ClientInWindow(const Window* w);  // the client area in window coordinates
POINT ScreenOrigin(const Window* w);   // the window's top-left on screen
POINT ClientOrigin(const Window* w);   // the client area's top-left on screen
Window* TopLevelOf(Window* w);
bool IsVisibleChain(const Window* w);

// Timers and queues (queued messages of a gone window fail the handle
// check when taken, so nothing needs dropping).
void KillTimersOf(HWND hwnd);
void AnswerPendingSends(HWND hwnd);
void Notify(ThreadState& t);
// Update regions.
void AddUpdate(Window* w, const RECT* rc, bool erase, bool children);
void ClearUpdate(Window* w);
// The frame, edges and caption a window's style gives it.
void PaintNonClient(HWND hwnd);
// Input state when a window goes.
void ForgetInputWindow(Window* w);

// Built-in classes.
void RegisterBuiltInClasses();
void RecordUnimplemented(const std::u16string& cls, UINT msg);

// Hooks: runs the chain of a type for the calling thread; the result of
// the first hook (0 without hooks).
LRESULT RunHooks(int type, int code, WPARAM wp, LPARAM lp);
bool HasHooks(int type);

}  // namespace ui::detail
