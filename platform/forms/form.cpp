#include "platform/forms/form.h"

#include <algorithm>
#include <atomic>

#include "platform/forms/collection.h"
#include "platform/forms/detail/registry.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/controls/static.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace forms {

namespace {

std::atomic<std::size_t> g_forms{0};
std::atomic<std::size_t> g_controls{0};

constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

HWND HandleOf(std::int32_t value) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(value)));
}

}  // namespace

std::string_view EventName(Event event) {
    static constexpr std::string_view kNames[] = {"Click",   "Change",      "GotFocus", "LostFocus",
                                                  "KeyDown", "QueryUnload", "Unload"};
    return kNames[static_cast<std::size_t>(event)];
}

std::string Describe(const EventArgs& a) {
    std::string s = a.control ? detail::Ascii(a.control->Name()) : "Form";
    s += '_';
    s += EventName(a.event);
    if (a.control && a.control->Index() >= 0) s += "(" + std::to_string(a.control->Index()) + ")";
    if (a.event == Event::KeyDown) s += " " + std::to_string(a.keyCode) + " " + std::to_string(a.shift);
    if (a.event == Event::QueryUnload) s += " " + std::to_string(a.unloadMode);
    return s;
}

bool Form::NoCase::operator()(const std::u16string& a, const std::u16string& b) const {
    return ui::controls::CompareNoCase(a, b) < 0;
}

Form::Form(std::u16string_view name, std::u16string_view caption, float width, float height) : name_(name) {
    if (!detail::FormClassRegistered()) Raise(ErrorCode::OutOfMemory, name_, u"The form class is not registered");
    RECT r{0, 0, TwipsToPixels(width), TwipsToPixels(height)};
    AdjustWindowRectEx(&r, kFormStyle, FALSE, 0);
    const std::u16string text(caption);
    window_ = CreateWindowExW(0, detail::kFormClass, text.c_str(), kFormStyle, 0, 0, r.right - r.left,
                              r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    if (!window_) Raise(ErrorCode::OutOfMemory, name_);
    detail::MapForm(window_, this);
    detail::AddFormClassUser();
    ++g_forms;
}

Form::~Form() {
    Destroy();
    --g_forms;
}

std::int32_t Form::hWnd() const {
    if (!Loaded()) Raise(ErrorCode::ObjectUnloaded, name_);
    return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(window_));
}

std::u16string Form::Caption() const {
    if (!Loaded()) Raise(ErrorCode::ObjectUnloaded, name_);
    return detail::WindowText(window_);
}

void Form::SetCaption(std::u16string_view caption) {
    if (!Loaded()) Raise(ErrorCode::ObjectUnloaded, name_);
    const std::u16string t(caption);
    SetWindowTextW(window_, t.c_str());
}

const Form::Named& Form::Find(std::u16string_view name) const {
    auto it = names_.find(std::u16string(name));
    if (it == names_.end()) Raise(ErrorCode::NoSuchMember, name, u"No control of this name");
    return it->second;
}

Control& Form::Make(const ControlDesc& desc, std::int32_t index, const std::u16string& tag) {
    if (!Loaded()) Raise(ErrorCode::ObjectUnloaded, name_);
    std::shared_ptr<Control> c(new Control(*this, desc, index), [](Control* p) {
        delete p;
        --g_controls;
    });
    ++g_controls;
    c->tag_ = tag;
    if (!desc.container.empty()) {
        Control& holder = desc.containerIndex < 0 ? Item(desc.container) : Item(desc.container, desc.containerIndex);
        if (!holder.IsContainer()) Raise(ErrorCode::InvalidCall, desc.name, u"The container is no Frame or PictureBox");
        c->container_ = &holder;
    }
    // Last in the tab order: last among the windows, a group of its own
    // unless it continues a run of option buttons of its container.
    const Control* before = tabOrder_.empty() ? nullptr : tabOrder_.back();
    const bool continues = desc.kind == ControlKind::OptionButton && before && before->kind_ == desc.kind &&
                           before->container_ == c->container_;
    if (!c->CreateWindowOn(c->container_ ? c->container_->window_ : window_, NextId(), desc.text, desc.visible,
                           desc.enabled, !continues))
        Raise(ErrorCode::OutOfMemory, desc.name);
    controls_.push_back(c);
    tabOrder_.push_back(c.get());
    Named& n = names_[desc.name];
    n.array = desc.array;
    n.members[index] = c.get();
    return *c;
}

Control& Form::Add(const ControlDesc& desc) {
    if (desc.name.empty() || names_.count(desc.name)) Raise(ErrorCode::InvalidCall, desc.name, u"The name is empty or taken");
    return Make(desc, desc.array ? 0 : -1, {});
}

Control& Form::Load(std::u16string_view name, std::int32_t index) {
    const Named& n = Find(name);
    if (!n.array) Raise(ErrorCode::NotAnArray, name);
    if (index < 0 || index > 32767) Raise(ErrorCode::InvalidCall, name, u"A control array index runs from 0 to 32767");
    if (n.members.count(index)) Raise(ErrorCode::AlreadyLoaded, name);
    auto first = n.members.find(0);
    if (first == n.members.end()) Raise(ErrorCode::NoSuchMember, name);
    const Control& m0 = *first->second;
    ControlDesc desc;
    desc.kind = m0.kind_;
    desc.name = m0.name_;
    desc.array = true;
    desc.left = m0.left_;
    desc.top = m0.top_;
    desc.width = m0.width_;
    desc.height = m0.height_;
    desc.text = m0.Is(ControlKind::ListBox) || m0.Is(ControlKind::PictureBox) ? std::u16string() : detail::WindowText(m0.window_);
    desc.visible = false;
    desc.enabled = IsWindowEnabled(m0.window_) != FALSE;
    desc.isCancel = false;
    desc.isDefault = false;
    if (m0.container_) {
        desc.container = m0.container_->name_;
        desc.containerIndex = m0.container_->index_;
    }
    return Make(desc, index, m0.tag_);
}

void Form::Unload(std::u16string_view name, std::int32_t index) {
    const Named& n = Find(name);
    if (!n.array) Raise(ErrorCode::NotAnArray, name);
    auto it = n.members.find(index);
    if (it == n.members.end()) Raise(ErrorCode::NoSuchMember, name);
    if (index == 0) Raise(ErrorCode::DesignTimeMember, name);
    UnloadControl(*it->second);
}

void Form::UnloadControl(Control& c) {
    std::shared_ptr<Control> keep = c.shared_from_this();
    if (c.IsContainer()) {  // the controls it holds go first, last made first
        for (std::size_t i = controls_.size(); i-- > 0;) {
            if (i < controls_.size() && controls_[i]->container_ == &c) UnloadControl(*controls_[i]);
        }
    }
    // Searched from the end: the members loaded last go first most often.
    tabOrder_.erase(std::find(tabOrder_.rbegin(), tabOrder_.rend(), &c).base() - 1);
    names_[c.name_].members.erase(c.index_);
    c.DestroyWindowNow();
    controls_.erase(std::find(controls_.rbegin(), controls_.rend(), keep).base() - 1);
}

Control& Form::Item(std::u16string_view name) const {
    const Named& n = Find(name);
    auto it = n.members.find(-1);
    if (n.array || it == n.members.end()) Raise(ErrorCode::NoSuchMember, name, u"The control is an array");
    return *it->second;
}

Control& Form::Item(std::u16string_view name, std::int32_t index) const {
    const Named& n = Find(name);
    if (!n.array) Raise(ErrorCode::NotAnArray, name);
    auto it = n.members.find(index);
    if (it == n.members.end()) Raise(ErrorCode::NoSuchMember, name);
    return *it->second;
}

std::vector<std::int32_t> Form::Indexes(std::u16string_view name) const {
    const Named& n = Find(name);
    std::vector<std::int32_t> out;
    if (n.array)
        for (const auto& [i, c] : n.members) out.push_back(i);
    return out;
}

std::vector<Control*> Form::Controls() const {
    std::vector<Control*> out;
    out.reserve(controls_.size());
    for (const auto& c : controls_) out.push_back(c.get());
    return out;
}

std::vector<Control*> Form::Controls(std::u16string_view typeName) const {
    std::vector<Control*> out;
    ControlKind kind;
    if (!KindOfTypeName(typeName, kind)) return out;
    for (const auto& c : controls_)
        if (c->kind_ == kind) out.push_back(c.get());
    return out;
}

Control* Form::ActiveControl() const {
    for (HWND h = GetFocus(); h && h != window_; h = GetParent(h)) {
        Control* c = detail::ControlOf(h);
        if (c && c->form_ == this && c->Loaded()) return c;
    }
    return nullptr;
}

Control* Form::ControlFromHandle(std::int32_t hwnd) const {
    HWND h = HandleOf(hwnd);
    if (!h || !IsWindow(h)) return nullptr;
    Control* c = detail::ControlOf(h);
    return c && c->form_ == this && c->window_ == h && c->Loaded() ? c : nullptr;
}

void Form::ApplyTabOrder() {
    // Each window last among its siblings in turn; a run of option buttons
    // of one container is one group.
    const Control* previous = nullptr;
    for (Control* c : tabOrder_) {
        SetWindowPos(c->window_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        const bool continues = c->kind_ == ControlKind::OptionButton && previous &&
                               previous->kind_ == ControlKind::OptionButton && previous->container_ == c->container_;
        const LONG style = GetWindowLongW(c->window_, GWL_STYLE);
        SetWindowLongW(c->window_, GWL_STYLE, continues ? style & ~static_cast<LONG>(WS_GROUP) : style | WS_GROUP);
        previous = c;
    }
}

void Form::Show() {
    if (!Loaded()) Raise(ErrorCode::ObjectUnloaded, name_);
    ShowWindow(window_, SW_SHOW);
    SetActiveWindow(window_);
    if (ActiveControl()) return;
    for (Control* c : tabOrder_) {
        const LONG style = GetWindowLongW(c->window_, GWL_STYLE);
        if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) {
            ::SetFocus(c->window_);
            return;
        }
    }
}

bool Form::ShowModal(Form* owner) {
    if (!Loaded()) Raise(ErrorCode::ObjectUnloaded, name_);
    HWND ownerWindow = owner && owner->Loaded() ? owner->window_ : nullptr;
    const bool reEnable = ownerWindow && IsWindowEnabled(ownerWindow);
    if (reEnable) EnableWindow(ownerWindow, FALSE);
    Show();
    bool abandoned = false;
    MSG m;
    while (Loaded()) {
        if (GetMessageW(&m, nullptr, 0, 0) <= 0) {
            abandoned = true;
            break;
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);  // keys went through the form's navigation in the hook
    }
    if (reEnable && IsWindow(ownerWindow)) {
        EnableWindow(ownerWindow, TRUE);
        SetActiveWindow(ownerWindow);
    }
    return !abandoned;
}

void Form::Hide() {
    if (!Loaded()) Raise(ErrorCode::ObjectUnloaded, name_);
    ShowWindow(window_, SW_HIDE);
}

bool Form::Unload(UnloadMode mode) {
    if (!Loaded()) return true;
    EventArgs query{*this, nullptr, Event::QueryUnload};
    query.unloadMode = static_cast<std::int32_t>(mode);
    RaiseEvent(query);
    if (query.cancel || !Loaded()) return !Loaded();
    EventArgs unload{*this, nullptr, Event::Unload};
    RaiseEvent(unload);
    if (unload.cancel || !Loaded()) return !Loaded();
    Destroy();
    return true;
}

void Form::Destroy() {
    if (!window_) return;
    unloading_ = true;
    std::vector<std::shared_ptr<Control>> gone;
    gone.swap(controls_);
    tabOrder_.clear();
    names_.clear();
    // What a container holds goes before it, also a control moved into a
    // container made after it.
    const auto destroy = [&gone](const auto& self, Control& c) -> void {
        if (c.IsContainer())
            for (auto it = gone.rbegin(); it != gone.rend(); ++it)
                if ((*it)->container_ == &c && (*it)->window_) self(self, **it);
        c.DestroyWindowNow();
    };
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) destroy(destroy, **it);
    HWND h = window_;
    DestroyWindow(h);
    detail::UnmapForm(h);
    detail::ReleaseFormClassUser();
    window_ = nullptr;
    unloading_ = false;
}

void Form::Fire(Control* control, Event event) {
    EventArgs a{*this, control, event};
    RaiseEvent(a);
}

void Form::RaiseEvent(EventArgs& a) {
    if (!sink_) return;
    if (a.control && !a.control->Loaded()) return;  // being unloaded or gone: dropped
    if (unloading_) return;
    std::shared_ptr<Control> keep = a.control ? a.control->shared_from_this() : nullptr;
    EventSink sink = sink_;  // the handler may replace the sink
    // An error the handler leaves unhandled ends the handler, not the
    // window layer's message it runs in; Err keeps it.
    try {
        sink(a);
    } catch (const RuntimeError& e) {
        unhandled_.push_back(e);
    }
}

std::vector<RuntimeError> Form::TakeUnhandledErrors() {
    std::vector<RuntimeError> out;
    out.swap(unhandled_);
    return out;
}

void Form::Notify(Control& c, UINT code) {
    switch (c.kind_) {
        case ControlKind::TextBox:
            if (code == EN_CHANGE) Fire(&c, Event::Change);
            break;
        case ControlKind::ComboBox:
            if (code == CBN_SELCHANGE) Fire(&c, Event::Click);
            else if (code == CBN_EDITCHANGE) Fire(&c, Event::Change);
            else if (code == CBN_SETFOCUS) Fire(&c, Event::GotFocus);
            else if (code == CBN_KILLFOCUS) Fire(&c, Event::LostFocus);
            break;
        case ControlKind::ListBox:
            if (code == LBN_SELCHANGE) Fire(&c, Event::Click);
            break;
        case ControlKind::CheckBox:
            if (code == BN_CLICKED) {  // a user's click: checked to clear, clear or grey to checked
                const LRESULT state = SendMessageW(c.window_, BM_GETCHECK, 0, 0);
                SendMessageW(c.window_, BM_SETCHECK, state == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
                Fire(&c, Event::Click);
            }
            break;
        case ControlKind::OptionButton:
        case ControlKind::CommandButton:
            if (code == BN_CLICKED) Fire(&c, Event::Click);
            break;
        case ControlKind::PictureBox:
        case ControlKind::Label:
            if (code == STN_CLICKED) Fire(&c, Event::Click);
            break;
        case ControlKind::Frame: break;
    }
}

LRESULT Form::Proc(UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
        case WM_COMMAND: {
            HWND from = reinterpret_cast<HWND>(lp);
            Control* c = from ? detail::ControlOf(from) : nullptr;
            if (c && c->form_ == this) {
                Notify(*c, HIWORD(wp));
                return 0;
            }
            if (from) return 0;
            // Enter and Esc name a button by id only: the default button's
            // (which may sit in a container), or IDCANCEL for the cancel one.
            for (Control* b : Controls(u"CommandButton")) {
                const bool named = LOWORD(wp) == IDCANCEL ? b->isCancel_ : GetDlgCtrlID(b->window_) == LOWORD(wp);
                if (named && IsWindowEnabled(b->window_) && IsWindowVisible(b->window_)) {
                    Fire(b, Event::Click);
                    break;
                }
            }
            return 0;
        }
        case DM_GETDEFID:
            for (Control* b : Controls(u"CommandButton")) {
                if (b->isDefault_ && IsWindowEnabled(b->window_) && IsWindowVisible(b->window_))
                    return MAKELRESULT(GetDlgCtrlID(b->window_), DC_HASDEFID);
            }
            return 0;
        case WM_ACTIVATE:
            // The focus goes back where it was when the form went inactive.
            if (LOWORD(wp) == WA_INACTIVE) {
                HWND f = GetFocus();
                lastFocus_ = f && IsChild(window_, f) ? f : nullptr;
                return 0;
            }
            if (lastFocus_ && IsWindow(lastFocus_) && IsChild(window_, lastFocus_) && IsWindowVisible(lastFocus_) &&
                IsWindowEnabled(lastFocus_)) {
                ::SetFocus(lastFocus_);
                return 0;
            }
            return DefDlgProcW(window_, message, wp, lp);
        case WM_CLOSE: Unload(UnloadMode::ControlMenu); return 0;
        default: return DefDlgProcW(window_, message, wp, lp);
    }
}

struct FormAccess {
    static LRESULT Proc(Form& f, UINT m, WPARAM wp, LPARAM lp) { return f.Proc(m, wp, lp); }
};

namespace detail {

LRESULT CALLBACK FormWindowProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
    Form* f = FormOf(hwnd);
    if (!f) return DefDlgProcW(hwnd, message, wp, lp);
    return FormAccess::Proc(*f, message, wp, lp);
}

}  // namespace detail

int DoEvents() {
    const int n = ui::DoEvents();
    if (n < 0) Raise(ErrorCode::OutOfStack, u"DoEvents");
    return n;
}

Census CountObjects() { return Census{g_forms.load(), g_controls.load(), LiveCollectionEntries()}; }

}  // namespace forms
