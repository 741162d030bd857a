// The content window's keys: Escape and Enter become the frame's Cancel and
// OK accelerators, Ctrl+F1 opens the help; every key then goes to the
// engine. Tab moves through the form's own tab order.
#include <algorithm>
#include <utility>
#include <vector>

#include "forms/modules/Caseless.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/threads.h"

namespace forms {

namespace {

constexpr std::int16_t kKeyEnter = 13, kKeyEscape = 27, kKeyF1 = 112, kKeyC = 67, kKeyO = 79;
constexpr std::int16_t kShift = 1, kShiftCtrl = 2, kShiftAlt = 4;

// The content windows of the thread, and the hook that hands them Enter and
// Escape before the dialog navigation turns those into button commands.
struct KeyWindows {
    std::vector<std::pair<HWND, xmlWin*>> windows;
    HHOOK hook = nullptr;
};
KeyWindows& ThreadKeyWindows() {
    thread_local KeyWindows list;
    return list;
}

LRESULT CALLBACK DialogKeyHook(int code, WPARAM wp, LPARAM lp) {
    auto* msg = reinterpret_cast<MSG*>(lp);
    KeyWindows& list = ThreadKeyWindows();
    const HHOOK hook = list.hook;
    if (code == HC_ACTION && wp == PM_REMOVE && msg && msg->hwnd && msg->message == WM_KEYDOWN &&
        (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_TAB)) {
        xmlWin* target = nullptr;
        for (const auto& [window, w] : list.windows)
            if (IsChild(window, msg->hwnd)) target = w;
        const std::int16_t shift = static_cast<std::int16_t>((GetKeyState(VK_SHIFT) < 0 ? kShift : 0) |
                                                             (GetKeyState(VK_CONTROL) < 0 ? kShiftCtrl : 0) |
                                                             (GetKeyState(VK_MENU) < 0 ? kShiftAlt : 0));
        const auto keyCode = static_cast<std::int16_t>(msg->wParam);
        if (target && keyCode == VK_TAB) {
            // Tab off either end of the window is the engine's to place,
            // unless the control keeps Tab for itself (a memo box).
            const auto code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
            if (!(shift & (kShiftCtrl | kShiftAlt)) && !(code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) &&
                target->TabOut((shift & kShift) != 0))
                msg->message = WM_NULL;
        } else if (target) {
            msg->message = WM_NULL;  // spent unless the window leaves it to the navigation
            if (!target->TakeDialogKey(keyCode, shift)) msg->message = WM_KEYDOWN;
        }
    }
    return CallNextHookEx(hook, code, wp, lp);
}

}  // namespace

void xmlWin::WatchKeys(bool on) {
    KeyWindows& list = ThreadKeyWindows();
    const HWND window = form_->Window();
    if (on) {
        if (list.windows.empty()) list.hook = SetWindowsHookExW(WH_GETMESSAGE, &DialogKeyHook, nullptr, GetCurrentThreadId());
        list.windows.emplace_back(window, this);
        return;
    }
    std::erase_if(list.windows, [this](const auto& entry) { return entry.second == this; });
    if (list.windows.empty() && list.hook) {
        UnhookWindowsHookEx(list.hook);
        list.hook = nullptr;
    }
}

bool xmlWin::TakeDialogKey(std::int16_t keyCode, std::int16_t shift) {
    Control* active = form_->ActiveControl();
    if (!settings_ || settings_->mb_Parent || !active) return false;
    if (keyCode == kKeyEnter && ((shift & kShiftCtrl) || ContainsAsciiCaseless(active->TypeName(), u"LISTVIEW")))
        return false;
    // An open drop-down list closes on the key itself.
    if (active->Kind() == ControlKind::ComboBox && SendMessageW(active->Window(), CB_GETDROPPEDSTATE, 0, 0))
        return false;
    const std::shared_ptr<Control> keep = active->shared_from_this();  // the key may close the dialog
    EventArgs args{*form_, active, Event::KeyDown};
    args.keyCode = keyCode;
    args.shift = shift;
    const bool was = std::exchange(dialogKey_, true);
    OnEvent(args);
    dialogKey_ = was;
    return true;
}

void xmlWin::WindowKeyDown(std::int16_t& keyCode, std::int16_t& shift) {
    if (!settings_) return;
    if (keyCode == kKeyF1 && shift == kShiftCtrl) {
        procHandleHelp();
    } else if (keyCode == kKeyEscape) {
        if (settings_->mb_Parent) return;
        keyCode = kKeyC;
        shift = kShiftAlt;
    } else if (keyCode == kKeyEnter) {
        if (settings_->mb_Parent || (shift & kShiftCtrl)) return;
        Control* active = form_->ActiveControl();
        // A list view uses Enter itself.
        if (active && ContainsAsciiCaseless(active->TypeName(), u"LISTVIEW")) return;
        if (active && EqualsAsciiCaseless(active->Name(), u"ctrl_cb_ns")) TakeTypedFolder(*active);
        // OK runs the leave check of the text box being left: a refused
        // value keeps the dialog open with the focus in the box.
        if (active && (EqualsAsciiCaseless(active->Name(), u"ctrl_txt") ||
                       EqualsAsciiCaseless(active->Name(), u"ctrl_mtxt")) &&
            CheckTextValue(*active))
            return;
        keyCode = kKeyO;
        shift = kShiftAlt;
    }
    if (events.KeyDown) events.KeyDown(keyCode, shift);
}

}  // namespace forms
