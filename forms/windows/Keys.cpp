// The content window's keys: Escape and Enter become the frame's Cancel and
// OK accelerators, Ctrl+F1 opens the help; every key then goes to the
// engine. Tab moves through the form's own tab order.
#include <algorithm>
#include <utility>
#include <vector>

#include "forms/modules/Caseless.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/tab.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/threads.h"

namespace forms {

namespace {

constexpr std::int16_t kKeyTab = 9, kKeyEnter = 13, kKeyEscape = 27, kKeyF1 = 112, kKeyC = 67, kKeyO = 79;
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
        if (target) {
            msg->message = WM_NULL;  // spent unless the window leaves it to the navigation
            bool taken = false;
            if (keyCode == kKeyTab) {
                // A control that keeps Tab for itself (a memo box) has it.
                const auto wants =
                    SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
                taken = (shift & (kShiftCtrl | kShiftAlt)) == 0 && !(wants & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) &&
                        target->TabKey((shift & kShift) != 0);
            } else {
                taken = target->TakeDialogKey(keyCode, shift);
            }
            if (!taken) msg->message = WM_KEYDOWN;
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

std::vector<Control*> xmlWin::TabOrder() const {
    std::vector<Control*> order;
    if (!form_->Loaded()) return order;
    for (Control* c : form_->TabOrder())
        if (c->Index() >= 1 && c->Kind() != ControlKind::Label && c->Kind() != ControlKind::Frame) order.push_back(c);
    return order;
}

bool xmlWin::CanTakeFocus(const Control& control) {
    return control.Loaded() && control.Visible() && IsWindowVisible(control.Window()) &&
           IsWindowEnabled(control.Window());
}

void xmlWin::FocusControl(Control& control) {
    control.SetFocus();
    if (control.Kind() == ControlKind::TextBox) {
        const auto n = static_cast<std::int32_t>(control.Text().size());
        SendMessageW(control.Window(), EM_SETSEL, static_cast<WPARAM>(n), n);
    }
}

bool xmlWin::StripHasTabs() const {
    return tabStrip_ && IsWindow(tabStrip_) && SendMessageW(tabStrip_, TCM_GETITEMCOUNT, 0, 0) > 0;
}

Control* xmlWin::FindTabNeighbour(const std::vector<Control*>& order, std::ptrdiff_t at, bool forward,
                                  bool& toStrip) {
    toStrip = false;
    const auto n = static_cast<std::ptrdiff_t>(order.size());
    for (;;) {
        if (forward && at >= n - 1) {
            if (events.SetCtrlFocus) events.SetCtrlFocus(true);
            return nullptr;
        }
        if (!forward && at <= 0) {
            // Before the first control: the tab strip, else out of the window.
            if (at == 0 && StripHasTabs()) {
                toStrip = IsWindowVisible(tabStrip_) && IsWindowEnabled(tabStrip_);
                return nullptr;
            }
            if (events.SetCtrlFocus) events.SetCtrlFocus(false);
            return nullptr;
        }
        at += forward ? 1 : -1;
        if (CanTakeFocus(*order[static_cast<std::size_t>(at)])) return order[static_cast<std::size_t>(at)];
    }
}

bool xmlWin::TabKey(bool backwards) {
    if (!settings_ || !form_->Loaded()) return false;
    HWND focus = GetFocus();
    const std::vector<Control*> order = TabOrder();
    std::ptrdiff_t at = -2;
    if (focus && focus == tabStrip_) {
        at = -1;
    } else {
        for (std::size_t i = 0; i < order.size() && at < -1; ++i)
            if (focus && (order[i]->Window() == focus || IsChild(order[i]->Window(), focus)))
                at = static_cast<std::ptrdiff_t>(i);
    }
    if (at == -2) return false;
    bool toStrip = false;
    Control* target = nullptr;
    if (at == -1 && backwards) {
        // Back from the strip: out of the window.
        if (events.SetCtrlFocus) events.SetCtrlFocus(false);
    } else {
        target = FindTabNeighbour(order, at, !backwards, toStrip);
    }
    if (target) FocusControl(*target);
    else if (toStrip) ::SetFocus(tabStrip_);
    std::int16_t keyCode = kKeyTab, shift = backwards ? kShift : 0;
    if (events.KeyDown) events.KeyDown(keyCode, shift);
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
