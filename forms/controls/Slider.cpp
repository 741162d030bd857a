/*
 * Draws a slider in a child window and turns mouse drags into a place along its track. The window
 * procedure finds the object for a window handle in a shared map and passes it the message. Drags
 * and SetValue both end in nPos_, the thumb's pixel offset from the left or top end, which Paint
 * draws and Value converts back. With nScaleMax_ at 0 values are pixels, else they run from 0 to
 * that maximum. On a vertical slider values count from the bottom, so both conversions mirror the
 * position.
 */
#include "forms/controls/Slider.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "forms/controls/ControlClass.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "platform/win32/module.h"
#include "platform/win32/syscolors.h"

namespace forms {
namespace {

std::map<HWND, mSlider*>& Sliders() {
    static std::map<HWND, mSlider*> sliders;
    return sliders;
}

// Halves to even.
std::int16_t Round16(double v) { return static_cast<std::int16_t>(std::clamp(std::nearbyint(v), -32768.0, 32767.0)); }

// GetKeyState sets the top bit for a held key, hence the tests for a negative result. Ctrl with
// Alt gives 6.
std::int16_t Shift() {
    return static_cast<std::int16_t>((GetKeyState(VK_SHIFT) < 0 ? 1 : 0) | (GetKeyState(VK_CONTROL) < 0 ? 2 : 0) |
                                     (GetKeyState(VK_MENU) < 0 ? 4 : 0));
}

}  // namespace

// The object enters the map at WM_NCCREATE, so later creation messages such as WM_SIZE already
// reach OnMessage. At WM_NCDESTROY the entry goes and hwnd_ turns null, which tells the destructor
// and PaintNow that no window is left.
LRESULT mSlider::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        auto* self = static_cast<mSlider*>(cs->lpCreateParams);
        self->hwnd_ = hwnd;
        Sliders()[hwnd] = self;
    }
    auto it = Sliders().find(hwnd);
    if (it == Sliders().end()) return DefWindowProcW(hwnd, msg, wp, lp);
    mSlider* self = it->second;
    if (msg == WM_NCDESTROY) {
        Sliders().erase(it);
        self->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    return self->OnMessage(msg, wp, lp);
}

ControlClass& mSlider::Class() {
    static ControlClass cls(u"Ptq.mSlider", &mSlider::Proc);
    return cls;
}

mSlider::mSlider(HWND parent, int x, int y, int width, int height, int id) {
    Class().Acquire();
    CreateWindowExW(0, Class().Name(), nullptr, WS_CHILD | WS_VISIBLE, x, y, width, height, parent,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), this);
    // Proc set hwnd_ during the call above; it is null when creation failed.
    if (hwnd_) Resize();
}

// The window goes before its class is released. The DC gets its first bitmap back before it is
// deleted, so it no longer holds the caller's.
mSlider::~mSlider() {
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    if (hThumbDC_) {
        SelectObject(hThumbDC_, thumbOld_);
        DeleteDC(hThumbDC_);
    }
    Class().Release();
}

// Window handles have 32 significant bits even in 64-bit processes, so the cast loses nothing.
std::int32_t mSlider::hWnd_() const { return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(hwnd_)); }

void mSlider::SetBitmap(HBITMAP bitmap) {
    if (hThumbDC_) {
        SelectObject(hThumbDC_, thumbOld_);
        DeleteDC(hThumbDC_);
        hThumbDC_ = nullptr;
    }
    hThumbBmp_ = bitmap;
    HDC dc = GetDC(hwnd_);
    hThumbDC_ = CreateCompatibleDC(dc);
    if (dc) ReleaseDC(hwnd_, dc);
    if (hThumbDC_) thumbOld_ = SelectObject(hThumbDC_, bitmap);
}

void mSlider::SetTop(std::int16_t value) {
    scaleTop_ = value;
    nOffAcross_ = value;
}

void mSlider::SetLeft(std::int16_t value) {
    scaleLeft_ = value;
    nOffAlong_ = value;
}

// The lower bound comes last, so a negative Max, from a track shorter than the thumb, makes v 0.
// Example: a track of 116 has Length 100; with scale 50, value 20 becomes 20 / 50 * 100 = 40
// pixels, or 100 - 40 = 60 when vertical. A disabled slider stores the position without painting
// it here.
void mSlider::SetValue(std::int16_t value) {
    std::int32_t v = value;
    if (v > Max()) v = Max();
    if (v < 0) v = 0;
    nPos_ = static_cast<std::int16_t>(v);
    if (nScaleMax_ != 0) nPos_ = Round16(static_cast<double>(v) / Max() * Length());
    if (bVertical_) nPos_ = static_cast<std::int16_t>(Length() - nPos_);
    if (bEnabled_) PaintNow();
}

// Reverses SetValue: position 60 on a vertical track of Length 100 is 40 from the bottom, and 40 /
// 100 * 50 = 20. Whole pixels cost detail: with scale 1000 the value 333 is kept as pixel 33 and
// read back as 330.
std::int16_t mSlider::Value() const {
    std::int32_t p = nPos_;
    if (bVertical_) p = Length() - p;
    if (nScaleMax_ != 0) {
        // A track no longer than the thumb stands for no value.
        if (Length() == 0) return 0;
        return Round16(static_cast<double>(p) / Length() * nScaleMax_);
    }
    return static_cast<std::int16_t>(p);
}

void mSlider::Resize() {
    RECT r{};
    GetClientRect(hwnd_, &r);
    nOffAlong_ = scaleLeft_;
    nOffAcross_ = scaleTop_;
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The longer side gives the track length, replacing one set through SetWidth.
    if (w < h) {
        bVertical_ = true;
        nTrack_ = static_cast<std::int16_t>(h);
    } else {
        nTrack_ = static_cast<std::int16_t>(w);
    }
}

void mSlider::MouseMove(std::int16_t button, float x, float y) {
    // The button mask must be exactly 1, so a drag with left and right held (3) is ignored.
    if (button != 1 || !bEnabled_) return;
    const auto c = static_cast<std::int32_t>(std::nearbyint(bVertical_ ? y : x));
    // Taking off 8, half the thumb, centres it on the pointer: with offset 0, pointer 58 gives
    // position 50 and pointer 3 gives 0. The inner max keeps the upper bound from falling below
    // the lower one, which std::clamp does not allow.
    nPos_ = static_cast<std::int16_t>(std::clamp<std::int32_t>(c - 8 - nOffAlong_, 0, std::max<std::int32_t>(Length(), 0)));
    PaintNow();
    // Called after the position is stored, so a handler that reads Value gets the new one.
    if (Scroll) Scroll();
}

void mSlider::PaintNow() {
    if (!hwnd_) return;
    if (HDC dc = GetDC(hwnd_)) {
        Paint(dc);
        ReleaseDC(hwnd_, dc);
    }
}

void mSlider::Paint(HDC target) {
    const int w = bVertical_ ? nThick_ : nTrack_;
    const int h = bVertical_ ? nTrack_ : nThick_;
    const int x = bVertical_ ? nOffAcross_ : nOffAlong_;
    const int y = bVertical_ ? nOffAlong_ : nOffAcross_;
    if (w <= 0 || h <= 0) return;
    // Drawing goes to a memory bitmap and reaches the window in one copy, so no half-drawn state
    // shows.
    HDC mem = CreateCompatibleDC(target);
    if (!mem) return;
    // Made from target, because a new memory DC holds a monochrome bitmap and would yield another.
    HBITMAP bitmap = CreateCompatibleBitmap(target, bVertical_ ? w + 1 : w, bVertical_ ? h : h + 1);
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(mem, pen);
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    const RECT all{0, 0, w, h};
    FillRect(mem, &all, face);
    if (!bVertical_) {
        MoveToEx(mem, 7, 0, nullptr);
        LineTo(mem, w - 7, 0);
        if (hThumbDC_) BitBlt(mem, nPos_, 1, kThumb, nThick_, hThumbDC_, 0, 0, SRCCOPY);
    } else {
        if (hThumbDC_) BitBlt(mem, 0, nPos_, nThick_, kThumb, hThumbDC_, 0, 0, SRCCOPY);
        MoveToEx(mem, 7, 7, nullptr);
        LineTo(mem, 7, h - 7);
    }
    BitBlt(target, x, y, w, h, mem, 0, 0, SRCCOPY);
    // GDI objects must be deselected before they are deleted.
    SelectObject(mem, oldPen);
    SelectObject(mem, oldBitmap);
    DeleteObject(pen);
    DeleteObject(face);
    DeleteObject(bitmap);
    DeleteDC(mem);
}

LRESULT mSlider::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
    // The casts to short keep the sign: during a captured drag the pointer can be left of or above
    // the window.
    const float x = static_cast<float>(static_cast<short>(LOWORD(lp)) + scaleLeft_);
    const float y = static_cast<float>(static_cast<short>(HIWORD(lp)) + scaleTop_);
    switch (msg) {
        case WM_SIZE: Resize(); return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            HDC dc = BeginPaint(hwnd_, &ps);
            if (dc) Paint(dc);
            EndPaint(hwnd_, &ps);
            return 0;
        }
        // A press is a move with the pressed button.
        // The control keeps the mouse while a button is down, so a drag
        // past its ends still moves the thumb.
        case WM_LBUTTONDOWN:
            SetCapture(hwnd_);
            MouseMove(1, x, y);
            return 0;
        case WM_RBUTTONDOWN: MouseMove(2, x, y); return 0;
        case WM_MBUTTONDOWN: MouseMove(4, x, y); return 0;
        case WM_MOUSEMOVE: {
            const auto buttons = static_cast<std::int16_t>(((wp & MK_LBUTTON) ? 1 : 0) | ((wp & MK_RBUTTON) ? 2 : 0) |
                                                           ((wp & MK_MBUTTON) ? 4 : 0));
            MouseMove(buttons, x, y);
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            if (msg == WM_LBUTTONUP && GetCapture() == hwnd_) ReleaseCapture();
            if (bEnabled_ && MouseUp) {
                const std::int16_t button = msg == WM_LBUTTONUP ? 1 : msg == WM_RBUTTONUP ? 2 : 4;
                MouseUp(button, Shift(), x, y);
            }
            return 0;
        default: return DefWindowProcW(hwnd_, msg, wp, lp);
    }
}

}  // namespace forms
