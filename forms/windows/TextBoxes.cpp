// The content window's text and memo boxes: a change is stored at once
// (a free-entry box's with its list box's selection, a colour box's also
// shown on its swatch), and the value is checked when the focus leaves
// for anything but the box's own companion.
#include <cmath>

#include "forms/modules/Caseless.h"
#include "forms/modules/Common.h"
#include "forms/modules/ListValues.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "forms/windows/Frame.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"
#include "platform/win32/syscolors.h"

namespace forms {

namespace {

constexpr std::int32_t kScriptRan = 100;

bool HandleField(const std::u16string& field, WindowHandle& handle) {
    double v = 0;
    if (!LeadingNumber(field, v) || v == 0 || std::fabs(v) > 2147483647.0) return false;
    handle = static_cast<WindowHandle>(v);
    return true;
}

// The list box a free-entry text box serves.
Control* ServedListBox(const Form& form, const Control& textBox) {
    WindowHandle handle = 0;
    Control* list = nullptr;
    if (!ContainsAsciiCaseless(textBox.Tag(), u"USER_TYPE") || !HandleField(GetTagField(textBox.Tag(), kTagPath), handle) ||
        !FindControlByHwnd(form, handle, list) || list->Kind() != ControlKind::ListBox)
        return nullptr;
    return list;
}

bool IsCommandButtonWindow(HWND w) {
    char16_t name[64] = {};
    GetClassNameW(w, name, 64);
    if (!EqualsAsciiCaseless(name, u"Button")) return false;
    const LONG kind = GetWindowLongW(w, GWL_STYLE) & BS_TYPEMASK;
    return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
}

// The leading number of a colour text as a 32-bit value; 0 for none or
// one past 32 bits.
std::uint32_t ColourOfText(const std::u16string& text) {
    double v = 0;
    if (!LeadingNumber(text, v)) return 0;
    v = std::nearbyint(v);
    if (v < -2147483648.0 || v > 2147483647.0) return 0;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) & 0xFFFFFFu;
}

// A swatch picture paints its background in the colour its text box
// gave it: the colour rides on the window as a property, and a procedure
// put in front of the picture's own fills the background with it.
constexpr char16_t kSwatchColour[] = u"Quillon.SwatchColour";
constexpr char16_t kSwatchProc[] = u"Quillon.SwatchProc";
constexpr std::uintptr_t kColourSet = 0x1000000u;  // the property holds a colour

LRESULT CALLBACK SwatchProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    const auto previous = reinterpret_cast<WNDPROC>(GetPropW(h, kSwatchProc));
    if (!previous) return DefWindowProcW(h, msg, wp, lp);
    if (msg == WM_ERASEBKGND && wp) {
        const auto held = reinterpret_cast<std::uintptr_t>(GetPropW(h, kSwatchColour));
        if (held & kColourSet) {
            RECT r{};
            GetClientRect(h, &r);
            HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(held & 0xFFFFFFu));
            FillRect(reinterpret_cast<HDC>(wp), &r, brush);
            DeleteObject(brush);
            return 1;
        }
    }
    if (msg == WM_NCDESTROY) {
        if (GetWindowLongPtrW(h, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&SwatchProc))
            SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        RemovePropW(h, kSwatchProc);
        RemovePropW(h, kSwatchColour);
    }
    return CallWindowProcW(previous, h, msg, wp, lp);
}

void PaintSwatch(HWND picture, std::uint32_t colour) {
    SetPropW(picture, kSwatchColour, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(colour & 0xFFFFFFu) | kColourSet));
    if (!GetPropW(picture, kSwatchProc)) {
        const auto previous = SetWindowLongPtrW(picture, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SwatchProc));
        SetPropW(picture, kSwatchProc, reinterpret_cast<HANDLE>(previous));
    }
    InvalidateRect(picture, nullptr, TRUE);
}

}  // namespace

std::u16string xmlWin::GetSelectedListText(const Control& listBox) {
    std::u16string text;
    HWND h = listBox.Window();
    const std::int32_t count = listBox.ListCount();
    for (std::int32_t i = 0; i < count; ++i)
        if (SendMessageW(h, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) text += listBox.List(i) + u";";
    if (!text.empty()) text.pop_back();
    return text;
}

bool xmlWin::PictureColour(const Control& picture, std::uint32_t& colour) const {
    for (const auto& [handle, c] : pictureColours_)
        if (handle == picture.hWnd()) {
            colour = c;
            return true;
        }
    return false;
}

void xmlWin::ColourFollowsText(Control& textBox) {
    WindowHandle handle = 0;
    Control* picture = nullptr;
    if (!HandleField(GetTagField(textBox.Tag(), kTagLinked), handle) || !FindControlByHwnd(*form_, handle, picture) ||
        !EqualsAsciiCaseless(picture->TypeName(), u"PictureBox"))
        return;
    const std::u16string text = textBox.Text();
    const std::uint32_t colour = TrimBlanks(text).empty() ? GetSysColor(COLOR_WINDOW) : ColourOfText(text);
    PaintSwatch(picture->Window(), colour);
    for (auto& entry : pictureColours_)
        if (entry.first == handle) {
            entry.second = colour;
            return;
        }
    pictureColours_.emplace_back(handle, colour);
}

void xmlWin::TextChange(EventArgs& args) {
    Control& c = *args.control;
    if (Control* list = ServedListBox(*form_, c)) {
        // The list's selection with the typed text last; nothing else.
        if (settings_->g_IsIntrnChange) return;
        std::u16string values;
        MapListValues(*list, GetSelectedListText(*list), values, items_);
        const std::u16string typed = c.Text();
        if (!typed.empty()) values += (values.empty() ? u"" : u";") + typed;
        StoreValue(*list, values, true);
        return;
    }
    ColourFollowsText(c);
    SliderFollowsText(c);
    if (!settings_->g_IsIntrnChange) StoreText(c, true);
    RaiseControlEvent(args);
}

void xmlWin::TextLostFocus(EventArgs& args) {
    Control& c = *args.control;
    // A value the store refused is checked again, with its entry error.
    if (refused_.lock().get() == &c && !StoreText(c, false)) {
        RaiseControlEvent(args);
        return;
    }
    // The focus has moved by the time the window hears of it.
    HWND focus = GetFocus();
    Control* active = form_->ActiveControl();
    // The script runs unless the focus went to a window of the frame that
    // has no command button from it on (a scroll bar, a tab strip).
    bool runScript = true;
    HWND target = focus;
    if (focus && GetParent(focus) != nullptr && GetParent(focus) == GetParent(form_->Window())) {
        runScript = false;
        for (HWND w = focus; w; w = GetWindow(w, GW_HWNDNEXT))
            if (IsCommandButtonWindow(w)) {
                runScript = true;
                target = w;
                break;
            }
    }
    ScriptOutcome outcome;
    if (runScript) outcome = RaiseControlEvent(args);
    if (outcome.status == kScriptRan) {
        if (outcome.result == -1) {
            ClickWindow(c.hWnd());
            if (tabFocus) tabFocus();
            return;
        }
        if (outcome.result == 1) {
            SharedFrameState().LastFocusHwnd = HandleOf(target);
            if (active && active->Window() == target)
                active->SetFocus();
            else if (target)
                ClickWindow(HandleOf(target));
            return;
        }
        if (outcome.result == 2) {
            Control* last = nullptr;
            if (FindControlByHwnd(*form_, SharedFrameState().LastFocusHwnd, last)) {
                ReportInvalidValue(*last, 0, u"");
                if (tabFocus) tabFocus();
                ClickWindow(SharedFrameState().LastFocusHwnd);
            }
            return;
        }
    }
    const bool companionKind =
        active && (EqualsAsciiCaseless(active->Name(), u"CTRL_BTN") || EqualsAsciiCaseless(active->Name(), u"CTRL_PIC"));
    if (!companionKind) {
        if (outcome.result == 0) CheckTextValue(c);
        return;
    }
    // Leaving for a generated button or picture: the check waits while it
    // is the box's own companion.
    ctrlPending_ = c.weak_from_this();
    bool buddy = false;
    if (IsBuddy(*active, c, buddy) && !buddy && outcome.result == 0) CheckTextValue(c);
}

bool xmlWin::OnValueEvent(EventArgs& args) {
    Control& c = *args.control;
    if (c.Index() < 1) return false;
    if (args.event == Event::GotFocus && focusReturn_.lock().get() == &c) focusReturn_.reset();
    if (EqualsAsciiCaseless(c.Name(), u"ctrl_pic")) return PictureEvent(args);
    const std::u16string& array = c.Name();
    const bool text = EqualsAsciiCaseless(array, u"ctrl_txt"), memo = EqualsAsciiCaseless(array, u"ctrl_mtxt");
    if (text && args.event == Event::Change) {
        TextChange(args);
    } else if (text && args.event == Event::LostFocus) {
        TextLostFocus(args);
    } else if (text && args.event == Event::GotFocus) {
        // The caret after the last character, nothing selected.
        const auto end = static_cast<WPARAM>(c.Text().size());
        SendMessageW(c.Window(), EM_SETSEL, end, static_cast<LPARAM>(end));
        RaiseControlEvent(args);
    } else if ((memo || EqualsAsciiCaseless(array, u"ctrl_chk") || EqualsAsciiCaseless(array, u"ctrl_lst") ||
                EqualsAsciiCaseless(array, u"ctrl_cb") || EqualsAsciiCaseless(array, u"ctrl_cb_ns")) &&
               args.event == Event::GotFocus) {
        SharedFrameState().LastFocusHwnd = c.hWnd();
        RaiseControlEvent(args);
    } else if (EqualsAsciiCaseless(array, u"ctrl_btn") && args.event == Event::Click && CompanionClick(c)) {
        RaiseControlEvent(args);
    } else if (EqualsAsciiCaseless(array, u"ctrl_btn") && args.event == Event::GotFocus) {
        SharedFrameState().LastFocusHwnd = c.hWnd();
        RaiseControlEvent(args);
    } else if (EqualsAsciiCaseless(array, u"ctrl_btn") && args.event == Event::LostFocus) {
        CheckPendingOnLeave(c);
        RaiseControlEvent(args);
    } else if (EqualsAsciiCaseless(array, u"ctrl_chk") && args.event == Event::Click) {
        CheckBoxClick(args);
    } else if (EqualsAsciiCaseless(array, u"ctrl_lst") && args.event == Event::Click) {
        ListBoxClick(args);
    } else if (EqualsAsciiCaseless(array, u"ctrl_cb") && args.event == Event::Click) {
        ListClick(args);
    } else if (EqualsAsciiCaseless(array, u"ctrl_cb") && args.event == Event::LostFocus) {
        ListLostFocus(args);
    } else if (EqualsAsciiCaseless(array, u"ctrl_cb_ns") && args.event == Event::Change) {
        if (!settings_->g_IsIntrnChange && !inPick_) StoreText(c, true);
        RaiseControlEvent(args);
    } else if (EqualsAsciiCaseless(array, u"ctrl_cb_ns") && args.event == Event::Click) {
        EditableListClick(args);
    } else if (EqualsAsciiCaseless(array, u"ctrl_cb_ns") && args.event == Event::KeyDown) {
        EditableListKey(args);
        RaiseControlEvent(args);
    } else if (EqualsAsciiCaseless(array, u"ctrl_cb_ns") && args.event == Event::LostFocus) {
        EditableListLostFocus(args);
    } else {
        return false;
    }
    return true;
}

}  // namespace forms
