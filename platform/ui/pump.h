// Messages and the per-thread pump, timers and hooks.
//
// A thread's GetMessage / PeekMessage take, in this order: sends from other
// threads (served inside the call, never returned), posted messages (FIFO;
// WM_QUIT once the posted ones are gone), scripted input, WM_PAINT for the
// first window in z-order with an update region, and the due WM_TIMER
// earliest first, then by id. WH_GETMESSAGE hooks see the message, last
// installed first, and may change it. A thread sending to another thread's
// window serves the sends made to itself while it waits.
//
// An empty queue does not block a thread that a test driver runs (the
// driver's idle handler decides); other threads wait for a message.
#pragma once

#pragma GCC visibility push(default)

#include <functional>

#include "platform/ui/messages.h"

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);
// 0 for WM_QUIT, -1 with an error for a bad window filter.
BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL TranslateMessage(const MSG* lpMsg);
LRESULT DispatchMessageW(const MSG* lpMsg);
BOOL InSendMessage();
DWORD GetMessageTime();
DWORD GetMessagePos();
// Registered messages: 0xC000..0xFFFF, one per name ignoring case.
UINT RegisterWindowMessageW(LPCWSTR lpString);

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// WH_GETMESSAGE, WH_CALLWNDPROC, WH_KEYBOARD and WH_MOUSE, for one thread
// (dwThreadId 0: every thread of the process).
HHOOK SetWindowsHookExW(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId);
BOOL UnhookWindowsHookEx(HHOOK hhk);
LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam);

namespace ui {

// Drains the calling thread's queue as a program's DoEvents does: the
// messages dispatched, or -1 (ERROR_STACK_OVERFLOW) when called 64 deep
// already.
int DoEvents();
constexpr int kMaxDoEventsDepth = 64;

// Pumps the calling thread until done() or, when nothing is queued, until
// wait milliseconds of real time pass without a message from another
// thread; whether done() came true. For tests of cross-thread messages.
bool PumpUntil(const std::function<bool()>& done, DWORD waitMs = 5000);

// The calling thread's idle handler, called by GetMessage with an empty
// queue: true when it made more messages (the pump looks again), false to
// end the wait with WM_QUIT. Null: the thread waits.
void SetIdleHandler(std::function<bool()> handler);

// Earliest due time (tick count) of the calling thread's timers; false
// when it has none.
bool NextTimerDue(ULONGLONG& due);

// Wakes every thread waiting for messages (the test clock moved).
void WakeAllThreads();

}  // namespace ui

#pragma GCC visibility pop
