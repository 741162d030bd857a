// Internals the control classes share: their state slot, notifications to
// the parent, bounded text copies and the class table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/controls/common.h"
#include "platform/ui/detail/state.h"
#include "platform/ui/paint.h"
#include "platform/win32/syscolors.h"

namespace ui::controls {

// The control's state, made on WM_NCCREATE and freed with the window; a
// window's state is found only as the type it was made with.
template <class S>
void FreeState(void* p) {
    delete static_cast<S*>(p);
}
template <class S>
S* Attach(HWND h) {
    detail::Window* w = detail::Peek(h);
    if (!w) return nullptr;
    auto* s = new S;
    if (w->freeControlState && w->controlState) w->freeControlState(w->controlState);
    w->controlState = s;
    w->freeControlState = &FreeState<S>;
    return s;
}
template <class S>
S* StateOf(HWND h) {
    detail::Window* w = detail::Peek(h);
    return w && w->freeControlState == &FreeState<S> ? static_cast<S*>(w->controlState) : nullptr;
}

DWORD StyleOf(HWND h);
UINT_PTR IdOf(HWND h);
HWND ParentOf(HWND h);

// WM_COMMAND (id, code) to the parent.
void Command(HWND h, UINT code);
// WM_NOTIFY to the parent with the header filled in; the parent's answer.
LRESULT Notify(HWND h, NMHDR& nm, UINT code);
template <class T>
LRESULT Notify(HWND h, T& nm, UINT code) {
    return Notify(h, reinterpret_cast<NMHDR&>(nm), code);
}

// Copies text into buf of `size` units: at most size - 1 and a terminator;
// the units copied (0 with nothing written when size < 1).
int CopyBounded(std::u16string_view text, LPWSTR buf, int size);
// The text at p (null: empty).
std::u16string TextOf(LPCWSTR p);
bool StartsNoCase(std::u16string_view text, std::u16string_view prefix);

// The message is not one of the class's: one of the control ranges is
// recorded (a test fails on it) and answered 0; others go to the default
// procedure. WM_SETFONT and WM_GETFONT keep the control's font.
LRESULT Unhandled(HWND h, UINT msg, WPARAM wp, LPARAM lp);

// Drawing: the control's font (WM_SETFONT's, else the GUI font) selected
// with transparent text in the colour given; the old font back on Restore.
struct PaintScope {
    HDC dc;
    HGDIOBJ oldFont = nullptr;
    PaintScope(HDC dc, HWND h, int textColour);
    ~PaintScope();
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
};
void Fill(HDC dc, const RECT& r, int colour);
// A filled triangle pointing up (0), down (1), left (2) or right (3) in r.
void Arrow(HDC dc, const RECT& r, int dir, bool enabled);
void Text(HDC dc, std::u16string_view text, RECT r, UINT format);
// Text in the colour given (COLOR_GRAYTEXT when disabled).
void Label(HDC dc, std::u16string_view text, RECT r, UINT format, bool enabled, int colour = COLOR_BTNTEXT);

// WM_PAINT: draw(h, dc, state) between BeginPaint and EndPaint when there
// is a DC.
template <class S, class Draw>
LRESULT PaintWith(HWND h, S& state, Draw draw) {
    PAINTSTRUCT ps;
    if (HDC dc = BeginPaint(h, &ps)) draw(h, dc, state);
    EndPaint(h, &ps);
    return 0;
}

// Mouse position of a client message.
inline POINT PointOf(LPARAM lp) { return POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}; }
bool KeyDown(int vk);

// One built-in class: its name, procedure, class style and the text the
// tree dump shows for a window's state (may be null).
struct ClassEntry {
    const char16_t* name;
    WNDPROC proc;
    UINT style;
    std::string (*describe)(HWND);
};
const std::vector<ClassEntry>& ClassTable();

// Each control's entry (one per file pair).
ClassEntry ButtonClass();
ClassEntry StaticClass();
ClassEntry EditClass();
ClassEntry ListBoxClass();
ClassEntry ComboLBoxClass();
ClassEntry ComboBoxClass();
ClassEntry ScrollBarClass();
ClassEntry UpDownClass();
ClassEntry MonthCalClass();
ClassEntry TrackbarClass();
ClassEntry TabClass();
ClassEntry ListViewClass();
ClassEntry TreeViewClass();
ClassEntry TooltipClass();

std::string Utf8(std::u16string_view s);

// A combo box's list learns its combo box (owner-draw messages carry the
// combo box's id and go to its parent).
void ListSetCombo(HWND list, HWND combo);
// The window is a scroll bar control.
bool IsBar(HWND h);

}  // namespace ui::controls
