// Focus, activation, capture, key state and the mouse position, per thread.
#pragma once

#pragma GCC visibility push(default)

#include "platform/ui/messages.h"

// The old focus window gets WM_KILLFOCUS before the new one gets
// WM_SETFOCUS; null (ERROR_WINDOW_OF_OTHER_THREAD) for another thread's window.
HWND SetFocus(HWND hWnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hWnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hWnd);
HWND GetForegroundWindow();
HWND SetCapture(HWND hWnd);
BOOL ReleaseCapture();
HWND GetCapture();
// Negative while the key is down (as of the messages taken so far); bit 0
// toggles.
SHORT GetKeyState(int nVirtKey);
SHORT GetAsyncKeyState(int vKey);
BOOL GetKeyboardState(BYTE* lpKeyState);
BOOL GetCursorPos(LPPOINT lpPoint);
BOOL SetCursorPos(int X, int Y);
BOOL TrackMouseEvent(TRACKMOUSEEVENT* lpEventTrack);
HCURSOR SetCursor(HCURSOR hCursor);
HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);

#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_HAND MAKEINTRESOURCEW(32649)

namespace ui {

// Scripted input, queued for the thread of the window it reaches and taken
// by its pump after the posted messages. Points are screen coordinates.
enum class MouseButton { Left, Right, Middle };
void InputMouseMove(POINT screen);
void InputMouseButton(POINT screen, MouseButton button, bool down);
// A key going down or up (VK_MENU held makes the system key messages).
void InputKey(UINT vk, bool down);
// One character unit as WM_CHAR to the focus window.
void InputChar(char16_t c);
// Modifier bits of InputKeyStroke.
constexpr unsigned kShift = 1, kCtrl = 2, kAlt = 4;
// Modifiers down, the key down and up, modifiers up.
void InputKeyStroke(UINT vk, unsigned modifiers);

}  // namespace ui

#pragma GCC visibility pop
