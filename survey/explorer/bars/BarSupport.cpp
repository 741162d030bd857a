#include "survey/explorer/bars/BarSupport.h"

#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/ui/tooltips.h"
#include "platform/ui/window.h"
#include "platform/win32/module.h"
#include "survey/common/Module.h"

namespace survey {

HWND CreateBarTooltip() {
    HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0, 0,
                               nullptr, nullptr, ResourceInstance(), nullptr);
    if (tip) SendMessageW(tip, TTM_ACTIVATE, TRUE, 0);
    return tip;
}

RECT RectInParent(HWND child, HWND parent) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void ResetBarTool(HWND tooltip, HWND owner, UINT_PTR id, HWND child, std::u16string text, bool add) {
    if (!tooltip) return;
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = owner;
    ti.uId = id;
    ti.rect = RectInParent(child, owner);
    ti.hinst = ResourceInstance();
    ti.lpszText = text.data();
    SendMessageW(tooltip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
    if (add) SendMessageW(tooltip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
}

void RelayBarMouse(HWND tooltip, HWND owner, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!tooltip) return;
    MSG m{owner, msg, wParam, lParam, 0, {0, 0}};
    SendMessageW(tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
}

void TrackBarLeave(HWND owner) {
    TRACKMOUSEEVENT tme{};
    tme.cbSize = sizeof tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = owner;
    TrackMouseEvent(&tme);
}

std::u16string ResourceText(UINT id, int max) {
    std::u16string t(static_cast<std::size_t>(max) + 1, u'\0');
    const int n = LoadStringW(ResourceInstance(), id, t.data(), max + 1);
    t.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return t;
}

FaceBuffer::FaceBuffer(HDC target, const RECT& at)
    : target_(target), at_(at), w_(at.right - at.left), h_(at.bottom - at.top) {
    dc_ = CreateCompatibleDC(target);
    bitmap_ = CreateCompatibleBitmap(target, w_, h_);
    pen_ = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
    brush_ = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    oldBitmap_ = SelectObject(dc_, bitmap_);
    oldPen_ = SelectObject(dc_, pen_);
    oldBrush_ = SelectObject(dc_, brush_);
    SetBkMode(dc_, TRANSPARENT);
    Rectangle(dc_, 0, 0, w_, h_);
}

FaceBuffer::~FaceBuffer() {
    BitBlt(target_, at_.left, at_.top, w_, h_, dc_, 0, 0, SRCCOPY);
    SelectObject(dc_, oldPen_);
    SelectObject(dc_, oldBrush_);
    SelectObject(dc_, oldBitmap_);
    DeleteObject(pen_);
    DeleteObject(brush_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}

}  // namespace survey
