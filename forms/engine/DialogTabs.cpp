/*
 * Runs a subclassed tab control as the page switch of a dialog. Clicks and keys reach Proc, which
 * lets the control change its own selection first and then has Click compare that with current_
 * and run pageShown. The two can differ for a while: the control holds what the user chose,
 * current_ the page that is shown, and SetTabFocusToCurrent brings the control back to it.
 * ShowPageControls does the showing and hiding, apart from the strip's state.
 */
#include "forms/engine/DialogTabs.h"

#include "platform/forms/control.h"
#include "platform/ui/controls/common.h"
#include "platform/ui/input.h"
#include "platform/ui/controls/scrollbar.h"
#include "platform/ui/controls/tab.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/debug.h"

namespace forms {
namespace {

constexpr char16_t kSelf[] = u"FormDialogTabs";
// Key data of the page keys handed to the scroll bar: one stroke, the
// key's scan code, extended, already down.
constexpr UINT kDeferredClick = WM_APP + 0x2A1;
constexpr LPARAM kPageDownData = 0x41510001, kPageUpData = 0x41490001;

// Page Up and Page Down on the strip scroll the page: they go to the first
// shown vertical scroll bar beside the strip.
void PassPageKey(HWND strip, WPARAM key) {
    // The search covers the strip's siblings in window order. A bar hidden for want of anything to
    // scroll is passed over, and when no bar qualifies the key has no effect.
    for (HWND w = GetWindow(GetParent(strip), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        WCHAR name[64] = {};
        const int n = GetClassNameW(w, name, 63);
        std::u16string cls(reinterpret_cast<const char16_t*>(name), n > 0 ? static_cast<std::size_t>(n) : 0);
        // Only a to z are raised, enough to match the class name in whatever case it was
        // registered.
        for (char16_t& c : cls)
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        if (cls.find(u"SCROLLBAR") == std::u16string::npos || !IsWindowVisible(w) ||
            !(GetWindowLongW(w, GWL_STYLE) & SBS_VERT))
            continue;
        // A scroll bar control turns the page key into a WM_VSCROLL to its parent, so the
        // scrolling takes the same path as a click on the bar.
        PostMessageW(w, WM_KEYDOWN, key, key == VK_NEXT ? kPageDownData : kPageUpData);
        return;
    }
}

}  // namespace

void ShowPageControls(const std::vector<std::shared_ptr<clsVisibleCtrls>>& pages, std::int32_t page) {
    for (const auto& set : pages) {
        if (!set) continue;
        for (const auto& names : set->colNames) {
            if (!names) continue;
            for (const auto& record : names->colNames) {
                if (!record || !record->cVInfo_) continue;
                const clsVInfo& info = *record->cVInfo_;
                bool shown = false;
                // A record listing pages 1 and 3 is shown for page 3 and hidden for page 2; one
                // that lists no page is hidden on all of them. A control found in two records ends
                // up as the later one says.
                for (std::int32_t p : info.colGrpIndx) shown = shown || p == page;
                for (const auto& weak : info.colhWnd_)
                    if (const std::shared_ptr<Control> c = weak.lock(); c && c->Loaded()) c->SetVisible(shown);
            }
        }
    }
}

DialogTabs::~DialogTabs() { Destroy(); }

bool DialogTabs::Create(HWND parent, std::int32_t width, const std::vector<std::int32_t>& pages,
                        const std::vector<std::u16string>& captions) {
    Destroy();
    window_ = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0, 0, width,
                              kTabStripHeight, parent, nullptr, nullptr, nullptr);
    if (!window_) return false;
    pages_ = pages;
    for (std::size_t k = 0; k < pages.size(); ++k) {
        // A page without a caption still gets a tab, with empty text, because tab k must stand for
        // pages_[k]. The copy is needed since pszText is not const.
        std::u16string text = k < captions.size() ? captions[k] : std::u16string();
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text.data();
        SendMessageW(window_, TCM_INSERTITEMW, k, reinterpret_cast<LPARAM>(&item));
    }
    SetPropW(window_, kSelf, reinterpret_cast<HANDLE>(this));
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DialogTabs::Proc)));
    return true;
}

void DialogTabs::Destroy() {
    if (!window_) return;
    const HWND window = window_;
    // Cleared before the window goes, so that a call arriving during the destruction finds no
    // strip and returns.
    window_ = nullptr;
    if (IsWindow(window)) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
        RemovePropW(window, kSelf);
        DestroyWindow(window);
    }
    pages_.clear();
    current_ = -1;
}

std::int32_t DialogTabs::PageOf(std::int32_t tab) const {
    return tab >= 1 && tab <= Count() ? pages_[static_cast<std::size_t>(tab - 1)] : 0;
}

std::u16string DialogTabs::Caption(std::int32_t tab) const {
    if (!window_ || tab < 1 || tab > Count()) return {};
    char16_t buffer[256] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    // One unit less than the zeroed buffer, so the last stays a terminator; a longer caption comes
    // back cut.
    item.cchTextMax = 255;
    SendMessageW(window_, TCM_GETITEMW, static_cast<WPARAM>(tab - 1), reinterpret_cast<LPARAM>(&item));
    return buffer;
}

void DialogTabs::SetWidth(std::int32_t width) {
    if (window_) SetWindowPos(window_, nullptr, 0, 0, width, kTabStripHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool DialogTabs::Select(std::int32_t tab) {
    if (!window_ || tab < 1 || tab > Count()) return false;
    SendMessageW(window_, TCM_SETCURSEL, static_cast<WPARAM>(tab - 1), 0);
    // TCM_SETCURSEL sends the parent no notification, so the page switch has to be made here.
    Click();
    return true;
}

void DialogTabs::Click() {
    if (!window_ || Count() == 0) return;
    // The control counts from 0 and answers -1 without a selection, which becomes 0 here and is
    // turned away below.
    const auto n = static_cast<std::int32_t>(SendMessageW(window_, TCM_GETCURSEL, 0, 0)) + 1;
    if (n < 1 || n == current_) return;
    // Set before the callback, so that selecting the same tab again from inside it does not switch
    // twice.
    current_ = n;
    if (pageShown) pageShown(PageOf(n));
}

bool DialogTabs::SetTabFocusToCurrent() {
    if (current_ < 1 || current_ > Count()) {
        OutputDebugStringW(reinterpret_cast<LPCWSTR>(u"Invalid TabIndex set at 'SetTabFocusToCurrent'"));
        return false;
    }
    if (SendMessageW(window_, TCM_GETCURSEL, 0, 0) + 1 == current_) return false;
    SendMessageW(window_, TCM_SETCURSEL, static_cast<WPARAM>(current_ - 1), 0);
    return true;
}

LRESULT CALLBACK DialogTabs::Proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<DialogTabs*>(GetPropW(hwnd, kSelf));
    if (!self || !self->previous_) return DefWindowProcW(hwnd, message, wp, lp);
    if (message == WM_KEYDOWN && (wp == VK_NEXT || wp == VK_PRIOR)) {
        PassPageKey(hwnd, wp);
        return 0;
    }
    // Example: tab 1 is shown and a click selects tab 3. If a control of the page has the focus
    // again by now, the selection returns to tab 1; otherwise Click makes 3 the current tab.
    if (message == kDeferredClick) {
        // A refused value took the focus back: the shown tab stays.
        const HWND focus = GetFocus();
        if (focus && focus != hwnd && IsChild(GetParent(hwnd), focus)) self->SetTabFocusToCurrent();
        else self->Click();
        return 0;
    }
    // Taken before the control handles the message, as that may move the focus; the comparison
    // below needs the old holder.
    const HWND before = GetFocus();
    const LRESULT r = CallWindowProcW(self->previous_, hwnd, message, wp, lp);
    // The strip changes its selection on a click or an arrow key and tells
    // its parent, which is no listener: the switch follows here. A click
    // that takes the focus from a control of the page switches after that
    // control's leave check, which may select the shown tab again.
    if (message == WM_LBUTTONDOWN && before && before != GetFocus() && IsChild(GetParent(hwnd), before))
        PostMessageW(hwnd, kDeferredClick, 0, 0);
    else if (message == WM_LBUTTONDOWN || message == WM_KEYDOWN)
        self->Click();
    return r;
}

}  // namespace forms
