/*
 * Wraps one window per control and keeps object and window in step. CreateWindowOn makes the
 * window from the kind's table row, enters it in the handle map and puts SubclassProc in front of
 * its class procedure, where keys and focus changes become events of the form. Property calls run
 * Check first, refuse kinds that lack the property, then mostly ask or change the window itself;
 * positions in twips are an exception and live in the object. Handlers run inside these calls and
 * may unload the control, so a shared_ptr must own the object.
 */
#include "platform/forms/control.h"

#include <iterator>

#include "platform/forms/detail/registry.h"
#include "platform/forms/form.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/controls/static.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace forms {

namespace {

struct KindRow {
    ControlKind kind;
    std::u16string_view typeName;
    const char16_t* windowClass;
    DWORD style;
};

// One row per kind, in ControlKind order.
constexpr KindRow kKinds[] = {
    {ControlKind::TextBox, u"TextBox", WC_EDITW, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
    {ControlKind::ComboBox, u"ComboBox", WC_COMBOBOXW, WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL},
    {ControlKind::ListBox, u"ListBox", WC_LISTBOXW, WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY},
    // Three states for Value 2; a click toggles between 0 and 1 (form.cpp).
    {ControlKind::CheckBox, u"CheckBox", WC_BUTTONW, WS_TABSTOP | BS_3STATE},
    {ControlKind::OptionButton, u"OptionButton", WC_BUTTONW, WS_TABSTOP | BS_AUTORADIOBUTTON},
    {ControlKind::CommandButton, u"CommandButton", WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON},
    {ControlKind::PictureBox, u"PictureBox", WC_STATICW, WS_TABSTOP | WS_BORDER | SS_NOTIFY},
    {ControlKind::Frame, u"Frame", WC_BUTTONW, BS_GROUPBOX},
    {ControlKind::Label, u"Label", WC_STATICW, SS_LEFT | SS_NOTIFY},
};

// Indexes by the enum's value without a search, so a row out of place would give a kind another's
// class and style.
const KindRow& RowOf(ControlKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

LRESULT Send(HWND h, UINT m, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageW(h, m, wp, lp); }

// A setter's messages may raise an event whose handler unloads the control:
// the object lives on until the setter returns.
struct Keep {
    explicit Keep(Control* c) : ref(c->shared_from_this()) {}
    std::shared_ptr<Control> ref;
};

}  // namespace

std::u16string_view TypeName(ControlKind kind) { return RowOf(kind).typeName; }

// Leaves kind untouched when no name matches.
bool KindOfTypeName(std::u16string_view name, ControlKind& kind) {
    for (const KindRow& r : kKinds) {
        if (ui::controls::CompareNoCase(r.typeName, name) == 0) {
            kind = r.kind;
            return true;
        }
    }
    return false;
}

// The default and cancel marks are dropped for other kinds, because the default style set in
// CreateWindowOn would overwrite their own button type or style bits.
Control::Control(Form& form, const ControlDesc& desc, std::int32_t index)
    : form_(&form),
      kind_(desc.kind),
      name_(desc.name),
      index_(index),
      isDefault_(desc.isDefault && desc.kind == ControlKind::CommandButton),
      isCancel_(desc.isCancel && desc.kind == ControlKind::CommandButton),
      left_(desc.left),
      top_(desc.top),
      width_(desc.width),
      height_(desc.height) {}

Control::~Control() { DestroyWindowNow(); }

bool Control::CreateWindowOn(HWND parent, int id, const std::u16string& text, bool visible, bool enabled,
                             bool group) {
    const KindRow& row = RowOf(kind_);
    DWORD style = WS_CHILD | row.style;
    if (group) style |= WS_GROUP;
    if (visible) style |= WS_VISIBLE;
    if (!enabled) style |= WS_DISABLED;
    if (isDefault_) style = (style & ~static_cast<DWORD>(BS_TYPEMASK)) | BS_DEFPUSHBUTTON;
    // A container's controls join the form's tab order and navigation.
    const DWORD ex = IsContainer() ? WS_EX_CONTROLPARENT : 0;
    // Twips become pixels only here and in ApplyPosition: the default size of 1215 by 375 gives 81
    // by 25 pixels.
    window_ = CreateWindowExW(ex, row.windowClass, text.c_str(), style, TwipsToPixels(left_), TwipsToPixels(top_),
                              TwipsToPixels(width_), TwipsToPixels(height_), parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (!window_) return false;
    // The map entry must stand before the procedure is replaced, because SubclassProc finds its
    // control by handle and falls back to DefWindowProcW without one.
    detail::MapControl(window_, this);
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Control::SubclassProc)));
    // Typing in a combo box goes to its edit field, a child window with a class procedure of its
    // own. Both handles map to this one control, and each keeps its own previous procedure.
    if (kind_ == ControlKind::ComboBox) {
        edit_ = GetWindow(window_, GW_CHILD);
        if (edit_) {
            detail::MapControl(edit_, this);
            editPrevious_ = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Control::SubclassProc)));
        }
    }
    return true;
}

void Control::DestroyWindowNow() {
    if (!window_) return;
    unloading_ = true;  // what the window still sends on its way out is dropped
    HWND h = window_;
    DestroyWindow(h);
    // The entries leave the map only after the window is gone; otherwise its last messages would
    // go to DefWindowProcW instead of the class procedure.
    detail::UnmapControl(h);
    if (edit_) detail::UnmapControl(edit_);
    edit_ = nullptr;
    window_ = nullptr;
}

// Serves both the control's window and a combo box's edit field. Keys raise their event before the
// class procedure acts, focus changes after it, and other messages pass straight through.
LRESULT CALLBACK Control::SubclassProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
    Control* c = detail::ControlOf(hwnd);
    if (!c) return DefWindowProcW(hwnd, message, wp, lp);
    std::shared_ptr<Control> keep = c->shared_from_this();  // an Unload inside the event frees nothing
    const WNDPROC previous = hwnd == c->edit_ ? c->editPrevious_ : c->previous_;
    // Focus moves between a combo box and its edit field, so raising events from the messages of
    // both windows would report one visit several times.
    const bool focusByNotification = c->kind_ == ControlKind::ComboBox;
    switch (message) {
        case WM_KEYDOWN: {
            EventArgs a{*c->form_, c, Event::KeyDown};
            a.keyCode = static_cast<std::int32_t>(wp);
            // A negative key state means the key is down; the bits add up, so Shift with Alt gives
            // 1 + 4 = 5.
            a.shift = (GetKeyState(VK_SHIFT) < 0 ? 1 : 0) | (GetKeyState(VK_CONTROL) < 0 ? 2 : 0) |
                      (GetKeyState(VK_MENU) < 0 ? 4 : 0);
            c->form_->RaiseEvent(a);
            // The handler may have destroyed the window, and then the class procedure must not see
            // the key.
            if (!IsWindow(hwnd)) return 0;
            break;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            // The class procedure runs first, so the handler finds the control's own focus work
            // done.
            const LRESULT r = CallWindowProcW(previous, hwnd, message, wp, lp);
            if (!focusByNotification) c->form_->Fire(c, message == WM_SETFOCUS ? Event::GotFocus : Event::LostFocus);
            return r;
        }
        // lp holds the sending control's window; commands from menus and accelerators have 0 there
        // and take the ordinary way.
        case WM_COMMAND:
            // A container passes its controls' notifications to the form.
            if (c->IsContainer() && lp) return SendMessageW(c->form_->window_, message, wp, lp);
            break;
        default: break;
    }
    return CallWindowProcW(previous, hwnd, message, wp, lp);
}

// An object kept after its unload still answers Kind and Name, but calls that need the window
// raise here. Loaded turns false as soon as destruction begins, before window_ is cleared.
void Control::Check() const {
    if (!Loaded()) Raise(ErrorCode::ObjectUnloaded, name_);
}

void Control::NoSuchProperty(const char16_t* property) const {
    // Gives texts such as "Label has no property Text".
    Raise(ErrorCode::NoSuchProperty, name_, std::u16string(TypeName()) + u" has no property " + property);
}

bool Control::HasCaption() const {
    switch (kind_) {
        case ControlKind::CheckBox:
        case ControlKind::OptionButton:
        case ControlKind::CommandButton:
        case ControlKind::Frame:
        case ControlKind::Label: return true;
        default: return false;
    }
}

std::int32_t Control::hWnd() const {
    Check();
    return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(window_));
}

std::u16string Control::Text() const {
    Check();
    if (Is(ControlKind::ListBox)) {
        // With nothing selected List would raise for -1, so the text is empty instead.
        const std::int32_t i = ListIndex();
        return i < 0 ? std::u16string() : List(i);
    }
    if (!Is(ControlKind::TextBox) && !Is(ControlKind::ComboBox)) NoSuchProperty(u"Text");
    return detail::WindowText(window_);
}

void Control::SetText(std::u16string_view text) {
    const Keep keep(this);
    Check();
    if (!Is(ControlKind::TextBox) && !Is(ControlKind::ComboBox)) NoSuchProperty(u"Text");
    // A view need not end in a zero, which the window call needs, hence the copy.
    const std::u16string t(text);
    SetWindowTextW(window_, t.c_str());  // a text box's EN_CHANGE raises Change
    // A combo box does not notify its parent of text set by program, so Change is raised by hand,
    // even when the text is the same.
    if (Is(ControlKind::ComboBox)) form_->Fire(this, Event::Change);
}

std::u16string Control::Caption() const {
    Check();
    if (!HasCaption()) NoSuchProperty(u"Caption");
    return detail::WindowText(window_);
}

void Control::SetCaption(std::u16string_view caption) {
    const Keep keep(this);
    Check();
    if (!HasCaption()) NoSuchProperty(u"Caption");
    const std::u16string t(caption);
    SetWindowTextW(window_, t.c_str());
}

std::int32_t Control::Value() const {
    Check();
    if (!Is(ControlKind::CheckBox) && !Is(ControlKind::OptionButton)) NoSuchProperty(u"Value");
    const LRESULT state = Send(window_, BM_GETCHECK);
    if (Is(ControlKind::CheckBox)) return static_cast<std::int32_t>(state);
    // True is -1 for an option, while a check box returns the window's state 0, 1 or 2 as it is.
    return state == BST_CHECKED ? -1 : 0;
}

void Control::SetValue(std::int32_t value) {
    const Keep keep(this);
    Check();
    if (Is(ControlKind::CheckBox)) {
        if (value < 0 || value > 2) Raise(ErrorCode::InvalidPropertyValue, name_);
        // Setting the state it already has raises no Click, so a handler that sets the same value
        // again does not loop.
        if (Send(window_, BM_GETCHECK) == value) return;
        // BM_SETCHECK sends no click notification, so the event is fired separately, after the new
        // state can be read.
        Send(window_, BM_SETCHECK, static_cast<WPARAM>(value));
        form_->Fire(this, Event::Click);
        return;
    }
    if (!Is(ControlKind::OptionButton)) NoSuchProperty(u"Value");
    // Clearing an option raises nothing and marks no other, so a group may end with none chosen.
    if (value == 0) {
        Send(window_, BM_SETCHECK, BST_UNCHECKED);
        return;
    }
    if (Send(window_, BM_GETCHECK) == BST_CHECKED) return;
    for (Control* other : form_->Controls(u"OptionButton")) {  // the options of the same container
        // BM_SETCHECK does not clear the rest of a group as a user's click does. Groups go by
        // container pointer, null for the form itself, so an option in another frame keeps its
        // mark.
        if (other != this && other->container_ == container_) Send(other->window_, BM_SETCHECK, BST_UNCHECKED);
    }
    Send(window_, BM_SETCHECK, BST_CHECKED);
    form_->Fire(this, Event::Click);
}

std::int32_t Control::ListIndex() const {
    Check();
    if (!IsList()) NoSuchProperty(u"ListIndex");
    return static_cast<std::int32_t>(Send(window_, Is(ControlKind::ComboBox) ? CB_GETCURSEL : LB_GETCURSEL));
}

void Control::SetListIndex(std::int32_t index) {
    const Keep keep(this);
    Check();
    if (!IsList()) NoSuchProperty(u"ListIndex");
    // With 3 items, -1 to 2 pass; -1 takes the selection away.
    if (index < -1 || index >= ListCount()) Raise(ErrorCode::InvalidPropertyValue, name_);
    if (ListIndex() == index) return;
    // Selecting by message sends the parent no notification, so Click is fired here once the new
    // index can be read.
    Send(window_, Is(ControlKind::ComboBox) ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index));
    form_->Fire(this, Event::Click);
}

void Control::AddItem(std::u16string_view item, std::int32_t index) {
    const Keep keep(this);
    Check();
    if (!IsList()) NoSuchProperty(u"AddItem");
    // An index equal to the count is allowed and appends, as -1 does: with 3 items, -1 to 3 pass.
    // RemoveItem takes 0 to 2 only.
    if (index < -1 || index > ListCount()) Raise(ErrorCode::InvalidCall, name_);
    const std::u16string t(item);
    Send(window_, Is(ControlKind::ComboBox) ? CB_INSERTSTRING : LB_INSERTSTRING, static_cast<WPARAM>(index),
         reinterpret_cast<LPARAM>(t.c_str()));
}

void Control::RemoveItem(std::int32_t index) {
    const Keep keep(this);
    Check();
    if (!IsList()) NoSuchProperty(u"RemoveItem");
    if (index < 0 || index >= ListCount()) Raise(ErrorCode::InvalidCall, name_);
    Send(window_, Is(ControlKind::ComboBox) ? CB_DELETESTRING : LB_DELETESTRING, static_cast<WPARAM>(index));
}

void Control::Clear() {
    const Keep keep(this);
    Check();
    if (!IsList()) NoSuchProperty(u"Clear");
    Send(window_, Is(ControlKind::ComboBox) ? CB_RESETCONTENT : LB_RESETCONTENT);
}

std::int32_t Control::ListCount() const {
    Check();
    if (!IsList()) NoSuchProperty(u"ListCount");
    return static_cast<std::int32_t>(Send(window_, Is(ControlKind::ComboBox) ? CB_GETCOUNT : LB_GETCOUNT));
}

std::u16string Control::List(std::int32_t index) const {
    Check();
    if (!IsList()) NoSuchProperty(u"List");
    if (index < 0 || index >= ListCount()) Raise(ErrorCode::InvalidCall, name_);
    const bool combo = Is(ControlKind::ComboBox);
    const LRESULT n = Send(window_, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(index));
    // The length leaves out the closing zero that the window also writes, so a text of 5 units
    // needs room for 6 and is cut back to 5 afterwards.
    std::u16string s(static_cast<std::size_t>(n) + 1, u'\0');
    Send(window_, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<std::size_t>(n));
    return s;
}

bool Control::Enabled() const {
    Check();
    return IsWindowEnabled(window_) != FALSE;
}

void Control::SetEnabled(bool enabled) {
    const Keep keep(this);
    Check();
    EnableWindow(window_, enabled ? TRUE : FALSE);
}

bool Control::Visible() const {
    Check();
    // Reads the control's own style bit, not IsWindowVisible, so a control on a hidden form still
    // reports that it is visible.
    return (GetWindowLongW(window_, GWL_STYLE) & WS_VISIBLE) != 0;
}

void Control::SetVisible(bool visible) {
    const Keep keep(this);
    Check();
    // SW_SHOWNA shows the window without activating it, so the focus stays where it is.
    ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE);
}

void Control::Move(float left, float top, float width, float height) {
    const Keep keep(this);
    Check();
    // Tested before the fields change, so a refused size leaves the old position whole.
    if (width < 0 || height < 0) Raise(ErrorCode::InvalidPropertyValue, name_);
    // The exact twips are kept because pixels lose the fraction: a left of 100 places the window
    // at 6 pixels but still reads back as 100.
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    ApplyPosition();
}

void Control::ApplyPosition() {
    MoveWindow(window_, TwipsToPixels(left_), TwipsToPixels(top_), TwipsToPixels(width_), TwipsToPixels(height_), TRUE);
}

std::int32_t Control::TabIndex() const {
    Check();
    const auto& order = form_->tabOrder_;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == this) return static_cast<std::int32_t>(i);
    }
    return -1;
}

void Control::SetContainer(Control& container) {
    const Keep keep(this);
    Check();
    container.Check();
    if (container.form_ != form_ || !container.IsContainer()) Raise(ErrorCode::InvalidPropertyValue, name_);
    // Walks outward from the new container. If outer holds inner, putting outer into inner meets
    // outer on the second step and raises; otherwise the chain would become a ring and this walk
    // would not end.
    for (const Control* c = &container; c; c = c->container_)
        if (c == this) Raise(ErrorCode::InvalidPropertyValue, name_);
    container_ = &container;
    SetParent(window_, container.window_);
    // Last in the container's order, as when made there.
    SetWindowPos(window_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The twips are unchanged but now count from the new container's client area, so the window
    // has to be placed again.
    ApplyPosition();
}

void Control::SetTabIndex(std::int32_t index) {
    Check();
    if (index < 0) Raise(ErrorCode::InvalidPropertyValue, name_);
    auto& order = form_->tabOrder_;
    // The control leaves the order first, so the index counts among the others: in A, B, C, D,
    // moving A to 2 gives B, C, A, D. It must be in the order already, as TabIndex answers -1
    // otherwise.
    order.erase(order.begin() + TabIndex());
    // Taken after the removal, so a large index lands at the end: 9 becomes 3 when three others
    // remain.
    const std::size_t at = std::min(static_cast<std::size_t>(index), order.size());
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), this);
    form_->ApplyTabOrder();
}

bool Control::Default() const {
    Check();
    if (!Is(ControlKind::CommandButton)) NoSuchProperty(u"Default");
    return isDefault_;
}

bool Control::Cancel() const {
    Check();
    if (!Is(ControlKind::CommandButton)) NoSuchProperty(u"Cancel");
    return isCancel_;
}

void Control::SetFocus() {
    // Moving the focus can run LostFocus and GotFocus handlers before the call returns, and one of
    // them may unload this control.
    const Keep keep(this);
    Check();
    // Unlike Visible, IsWindowVisible also asks the parents, so a control on a hidden form or in a
    // hidden frame raises here.
    if (!IsWindowVisible(window_) || !IsWindowEnabled(window_))
        Raise(ErrorCode::InvalidCall, name_, u"The control cannot take the focus");
    ::SetFocus(window_);
}

}  // namespace forms
