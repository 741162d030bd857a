/*
 * Runs a strip of four owner-drawn controls and a position text, and turns presses into
 * kNavigatorRequest messages for the parent. The bar takes the mouse itself: HitTest finds the
 * control under the point, and pressed_ and hot_ hold control ids, with 0 for none. Holding
 * previous or next starts a timer whose steps change only the bar's own position_ and display. The
 * parent hears of the result once, on release or when an end is reached.
 */
#include "survey/explorer/bars/ObjectNavigatorBar.h"

#include <cstdio>
#include <string>

#include "platform/ui/controls/static.h"
#include "platform/ui/metrics.h"
#include "platform/win32/rect.h"
#include "platform/win32/resource_objects.h"
#include "survey/common/Module.h"
#include "survey/common/WindowHelpers.h"
#include "survey/explorer/bars/BarSupport.h"

namespace survey {

namespace {

// These tables, buttons_ and glyphs_ share one index, in the order first, previous, next, last.
// SetPosition's enable array and the layout in OnSize rely on the same order.
constexpr int kButtonIds[4] = {ObjectNavigatorBar::kFirst, ObjectNavigatorBar::kPrevious, ObjectNavigatorBar::kNext,
                               ObjectNavigatorBar::kLast};
constexpr UINT kGlyphIds[4] = {11095, 11097, 11101, 11103};
constexpr UINT kTipIds[4] = {11034, 11035, 11037, 11039};

// Decimal digits and the minus sign are ASCII, so widening character by character is enough.
std::u16string Number(long v) {
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

}  // namespace

void SetObjectPositionText(HWND window, long i, long n) {
    if (!IsWindow(window)) return;
    const std::u16string of = ResourceText(11002, 23), object = ResourceText(11016, 63);
    std::u16string text = object + u" " + Number(i) + u" " + of + u" " + Number(n) + u" ";
    // Long resource texts or numbers are cut off at 63 characters.
    if (text.size() > 63) text.resize(63);
    SetWindowTextW(window, text.c_str());
}

// A glyph that fails to load stays null; OnDrawItem then draws the button without a picture.
ObjectNavigatorBar::ObjectNavigatorBar(int layout) : layout_(layout) {
    for (int i = 0; i < 4; ++i) glyphs_[i] = LoadBitmapW(ResourceInstance(), MAKEINTRESOURCEW(kGlyphIds[i]));
}

// The window is destroyed before the glyphs, so nothing can still be drawn with a deleted bitmap.
ObjectNavigatorBar::~ObjectNavigatorBar() {
    if (m_hWnd) DestroyWindow();
    for (HBITMAP g : glyphs_)
        if (g) DeleteObject(g);
}

HWND ObjectNavigatorBar::Create(HWND parent) { return CDialogImpl::Create(parent, ResourceInstance()); }

LRESULT ObjectNavigatorBar::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    for (int i = 0; i < 4; ++i) {
        buttons_[i] = GetDlgItem(kButtonIds[i]);
        // The owner-draw style makes the control send WM_DRAWITEM to the bar, where OnDrawItem
        // paints it.
        ModifyWindowStyle(buttons_[i], 0, SS_OWNERDRAW);
    }
    text_ = GetDlgItem(kPositionText);
    ModifyWindowStyle(text_, WS_BORDER, 0);
    ModifyWindowExStyle(text_, WS_EX_CLIENTEDGE, 0);
    SetObjectPositionText(text_, position_, count_);
    tooltip_ = CreateBarTooltip();
    return TRUE;
}

void ObjectNavigatorBar::ShowControls(BOOL buttons, BOOL text) {
    buttonsShown_ = buttons != FALSE;
    for (HWND b : buttons_)
        if (::IsWindow(b)) ::ShowWindow(b, buttons ? SW_SHOW : SW_HIDE);
    if (::IsWindow(text_)) ::ShowWindow(text_, text ? SW_SHOW : SW_HIDE);
}

// Updates the display only and sends nothing to the parent. At 1 of 5 the two back buttons are
// disabled and the two forward ones enabled; at 1 of 1 or 0 of 0 all four are disabled.
void ObjectNavigatorBar::SetPosition(long position, long count) {
    position_ = position;
    count_ = count;
    SetObjectPositionText(text_, position, count);
    const bool back = position > 1, forward = position < count;
    const bool enable[4] = {back, back, forward, forward};
    for (int i = 0; i < 4; ++i)
        if (buttons_[i]) ::EnableWindow(buttons_[i], enable[i]);
    UpdateTooltips();
}

void ObjectNavigatorBar::UpdateTooltips() {
    if (!tooltip_) return;
    for (int i = 0; i < 4; ++i)
        if (buttons_[i])
            ResetBarTool(tooltip_, m_hWnd, kFirstToolId + static_cast<UINT_PTR>(i), buttons_[i],
                         ResourceText(kTipIds[i]), buttonsShown_);
}

// Measures the controls' current rectangles, so it stays right after OnSize has moved them.
int ObjectNavigatorBar::HitTest(POINT client) const {
    for (int i = 0; i < 4; ++i) {
        if (!buttons_[i]) continue;
        const RECT r = RectInParent(buttons_[i], m_hWnd);
        if (PtInRect(&r, client)) return kButtonIds[i];
    }
    return 0;
}

// Gives -1 for 0 and for foreign ids, so callers can pass pressed_ or hot_ without testing for
// "none" first.
int ObjectNavigatorBar::ButtonIndex(int id) const {
    for (int i = 0; i < 4; ++i)
        if (kButtonIds[i] == id) return i;
    return -1;
}

void ObjectNavigatorBar::InvalidateButton(int id) const {
    const int i = ButtonIndex(id);
    if (i >= 0 && buttons_[i]) ::InvalidateRect(buttons_[i], nullptr, TRUE);
}

LRESULT ObjectNavigatorBar::OnSize(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
    handled = FALSE;
    if (layout_ != 1 || !text_) return 0;
    const int w = static_cast<short>(LOWORD(lParam));
    ::MoveWindow(text_, 0, 1, w - 66, 15, TRUE);
    for (int i = 0; i < 4; ++i) ::MoveWindow(buttons_[i], w - 64 + 16 * i, 0, 16, 16, TRUE);
    ::InvalidateRect(text_, nullptr, TRUE);
    UpdateTooltips();
    return 0;
}

LRESULT ObjectNavigatorBar::OnDrawItem(UINT, WPARAM, LPARAM lParam, BOOL&) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    const int i = ButtonIndex(static_cast<int>(item->CtlID));
    if (i < 0) return FALSE;
    FaceBuffer buffer(item->hDC, item->rcItem);
    HDC mem = buffer.dc();
    RECT local = buffer.Local();
    // Disabled overrides pressed and hot. A held button can become disabled when stepping reaches
    // the end, while pressed_ still names it.
    const bool disabled = (item->itemState & ODS_DISABLED) != 0;
    const bool pressed = !disabled && pressed_ == kButtonIds[i];
    const bool hot = !disabled && hot_ == kButtonIds[i];
    if (pressed)
        DrawEdge(mem, &local, BDR_SUNKENOUTER, BF_RECT | BF_FLAT);
    else if (hot)
        DrawFrameControl(mem, &local, DFC_BUTTON, DFCS_BUTTONPUSH);
    if (glyphs_[i]) {
        BITMAP info{};
        GetObjectW(glyphs_[i], sizeof info, &info);
        // A pressed button's glyph moves one pixel right and down from the centre.
        const int p = pressed ? 1 : 0;
        DrawStateW(mem, nullptr, nullptr, reinterpret_cast<LPARAM>(glyphs_[i]), 0, (local.right - info.bmWidth) / 2 + p,
                   (local.bottom - info.bmHeight) / 2 + p, info.bmWidth, info.bmHeight,
                   DST_BITMAP | (disabled ? DSS_DISABLED : DSS_MONO));
    }
    return TRUE;
}

void ObjectNavigatorBar::StartRepeat(UINT_PTR timer, UINT elapse) {
    repeatTimer_ = ::SetTimer(m_hWnd, timer, elapse, RepeatTimerProc);
}

// Clearing the id makes repeated calls harmless, so each path that ends a press can call it.
void ObjectNavigatorBar::StopRepeat() {
    if (repeatTimer_) ::KillTimer(m_hWnd, repeatTimer_);
    repeatTimer_ = 0;
}

LRESULT ObjectNavigatorBar::OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
    handled = FALSE;
    const POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    pressed_ = HitTest(pt);
    if (pressed_ == 0) return 0;
    InvalidateButton(pressed_);
    ::SetCapture(m_hWnd);
    const HWND parent = GetParent();
    switch (pressed_) {
        case kFirst:
            ::SendMessageW(parent, kNavigatorRequest, kGoFirst, 0);
            break;
        case kLast:
            ::SendMessageW(parent, kNavigatorRequest, kGoLast, 0);
            break;
        case kPrevious:
        case kNext: {
            // The first step is left to the parent; position_ is not changed here. Clearing
            // repeating_ marks that no timer step has been taken for this press.
            const bool back = pressed_ == kPrevious;
            ::SendMessageW(parent, kNavigatorRequest, back ? kGoPrevious : kGoNext, 0);
            repeating_ = false;
            int delay = 0;
            SystemParametersInfoW(SPI_GETKEYBOARDDELAY, 0, &delay, 0);
            // The keyboard delay setting runs from 0 to 3, giving a wait of 250 to 1000 ms before
            // the repeat starts; a setting of 1 waits 500 ms.
            StartRepeat(back ? kPreviousTimer : kNextTimer, static_cast<UINT>((delay + 1) * 250));
            break;
        }
        default:
            break;
    }
    return 0;
}

// Being static it has no instance, so it sends the step as a message to the bar's own window, not
// to the parent.
void CALLBACK ObjectNavigatorBar::RepeatTimerProc(HWND window, UINT, UINT_PTR id, DWORD) {
    if (id == kPreviousTimer)
        ::SendMessageW(window, kNavigatorRequest, kGoPrevious, 0);
    else if (id == kNextTimer)
        ::SendMessageW(window, kNavigatorRequest, kGoNext, 0);
}

LRESULT ObjectNavigatorBar::OnRepeatStep(UINT, WPARAM code, LPARAM, BOOL&) {
    if (code != kGoPrevious && code != kGoNext) return 0;
    const bool back = code == kGoPrevious;
    const bool room = back ? position_ > 1 : position_ < count_;
    if (room) {
        // The first tick ends the long initial wait and restarts the timer at the repeat rate.
        // Keyboard speed runs from 0 to 31, so the interval goes from 400 ms down to 400 - 12 * 31
        // = 28 ms.
        if (!repeating_) {
            repeating_ = true;
            StopRepeat();
            int speed = 0;
            SystemParametersInfoW(SPI_GETKEYBOARDSPEED, 0, &speed, 0);
            StartRepeat(back ? kPreviousTimer : kNextTimer, static_cast<UINT>(400 - 12 * speed));
        }
        SetPosition(back ? position_ - 1 : position_ + 1, count_);
    } else if (repeating_) {
        // With no room left the repeat ends and the parent is sent to the first or last object.
        // Clearing repeating_ keeps the later release from sending kGoTo as well.
        repeating_ = false;
        StopRepeat();
        ::SendMessageW(GetParent(), kNavigatorRequest, back ? kGoFirst : kGoLast, 0);
    }
    return 0;
}

LRESULT ObjectNavigatorBar::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&) {
    // Comes before the capture check, so the timer stops even if the capture was lost in the
    // meantime.
    StopRepeat();
    if (::GetCapture() != m_hWnd) return 0;
    ::ReleaseCapture();
    // After a repeat the parent learns the final place in one message. position_ counts from 1 and
    // the request from 0, so position 5 goes out as 4.
    if (repeating_) {
        repeating_ = false;
        ::SendMessageW(GetParent(), kNavigatorRequest, kGoTo, position_ - 1);
    }
    if (ButtonIndex(pressed_) >= 0) {
        const int was = pressed_;
        pressed_ = 0;
        InvalidateButton(was);
    }
    return 0;
}

LRESULT ObjectNavigatorBar::OnMouse(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    if (msg == WM_MOUSEMOVE) {
        const POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        const int hit = HitTest(pt);
        // Only the button left and the button entered are redrawn, and nothing is while the mouse
        // stays on one.
        if (hit != hot_) {
            if (hot_) InvalidateButton(hot_);
            hot_ = hit;
            if (hot_) InvalidateButton(hot_);
        }
        TrackBarLeave(m_hWnd);
    }
    RelayBarMouse(tooltip_, m_hWnd, msg, wParam, lParam);
    handled = FALSE;
    return 0;
}

LRESULT ObjectNavigatorBar::OnMouseLeave(UINT, WPARAM, LPARAM, BOOL&) {
    if (hot_) {
        const int was = hot_;
        hot_ = 0;
        InvalidateButton(was);
    }
    return 0;
}

// The timer is stopped while m_hWnd is still valid. Other methods test the handles cleared here,
// so a later SetPosition just stores its numbers.
LRESULT ObjectNavigatorBar::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    StopRepeat();
    for (HWND& b : buttons_) b = nullptr;
    text_ = nullptr;
    // The tooltip has no owner: it goes with the bar.
    if (tooltip_) ::DestroyWindow(tooltip_);
    tooltip_ = nullptr;
    return 0;
}

}  // namespace survey
