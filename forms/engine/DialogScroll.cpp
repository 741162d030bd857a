/*
 * Puts a scroll bar control into a content window and turns its messages into a clamped position.
 * Create subclasses the content window, so that Proc sees the WM_VSCROLL the bar sends to its
 * parent; Scroll then works out the position, moves the thumb and runs the callback. SetRange has
 * to follow Create, as the bar starts hidden and a range given without a bar is dropped.
 */
#include "forms/engine/DialogScroll.h"

#include <algorithm>

#include "platform/ui/controls/common.h"
#include "platform/ui/controls/scrollbar.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace forms {
namespace {

constexpr char16_t kSelf[] = u"FormDialogScroll";

}  // namespace

DialogScroll::~DialogScroll() { Destroy(); }

bool DialogScroll::Create(HWND content, std::int32_t left, std::int32_t top, std::int32_t height) {
    Destroy();
    bar_ = CreateWindowExW(0, u"SCROLLBAR", u"", WS_CHILD | SBS_VERT, left, top, kScrollBarWidth, std::max(0, height),
                           content, nullptr, nullptr, nullptr);
    if (!bar_) return false;
    // The bar tells its parent, the content window, of each move.
    content_ = content;
    // The property comes before the new window procedure, because Proc finds its object through
    // it. Until previous_ is stored, Proc answers with DefWindowProcW.
    SetPropW(content_, kSelf, reinterpret_cast<HANDLE>(this));
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(content_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DialogScroll::Proc)));
    return true;
}

void DialogScroll::Destroy() {
    // The content window may be gone already, and its child bar with it, so both handles are
    // tested. Otherwise the old procedure goes back before the bar is destroyed.
    if (content_ && IsWindow(content_)) {
        SetWindowLongPtrW(content_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
        RemovePropW(content_, kSelf);
    }
    if (bar_ && IsWindow(bar_)) DestroyWindow(bar_);
    content_ = bar_ = nullptr;
    previous_ = nullptr;
    range_ = {};
    value_ = 0;
}

void DialogScroll::Move(std::int32_t left, std::int32_t top, std::int32_t height) {
    if (bar_) SetWindowPos(bar_, nullptr, left, top, kScrollBarWidth, std::max(0, height), SWP_NOZORDER | SWP_NOACTIVATE);
}

void DialogScroll::SetRange(const ScrollRange& range) {
    if (!bar_) return;
    range_ = range;
    value_ = 0;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = range.max;
    // With a page size of 0 the thumb can travel as far as nMax itself.
    info.nPage = 0;
    info.nPos = 0;
    SendMessageW(bar_, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&info));
    ShowWindow(bar_, range.max > 0 ? SW_SHOWNA : SW_HIDE);
}

bool DialogScroll::Shown() const { return bar_ && IsWindowVisible(bar_); }

void DialogScroll::Scroll(std::int32_t code, std::int32_t thumb) {
    std::int32_t v = value_;
    const std::int32_t page = std::max<std::int32_t>(1, range_.largeChange);
    switch (code) {
        case SB_LINEUP: v -= 1; break;
        case SB_LINEDOWN: v += 1; break;
        case SB_PAGEUP: v -= page; break;
        case SB_PAGEDOWN: v += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: v = thumb; break;
        case SB_TOP: v = 0; break;
        case SB_BOTTOM: v = range_.max; break;
        default: return;
    }
    // The step is added in 32 bits and cut afterwards: at 7 of 12, a page of 10 gives 17, which
    // becomes 12. A step beyond either end changes nothing and runs no callback.
    v = std::clamp<std::int32_t>(v, 0, std::max<std::int16_t>(range_.max, 0));
    if (v == value_) return;
    // Stored before the callback, so that Value() read there is already the new one.
    value_ = static_cast<std::int16_t>(v);
    SendMessageW(bar_, SBM_SETPOS, static_cast<WPARAM>(v), TRUE);
    if (scrolled) scrolled(value_);
}

LRESULT CALLBACK DialogScroll::Proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<DialogScroll*>(GetPropW(hwnd, kSelf));
    if (!self || !self->previous_) return DefWindowProcW(hwnd, message, wp, lp);
    if (message == WM_VSCROLL && reinterpret_cast<HWND>(lp) == self->bar_) {
        self->Scroll(LOWORD(wp), static_cast<std::int16_t>(HIWORD(wp)));
        return 0;
    }
    return CallWindowProcW(self->previous_, hwnd, message, wp, lp);
}

}  // namespace forms
