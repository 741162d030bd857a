// A form: a top-level window holding controls (control.h), its control
// arrays, its Controls and its events. A Frame or PictureBox may hold
// controls of its own; they join the form's tab order, and option buttons
// form one group per container. Names of controls ignore case.
//
// Events reach the sink in the order the windows make them: LostFocus of
// the old control before GotFocus of the new one and before a button's
// Click; Text set or WM_SETTEXT on a text box raises Change; ListIndex or a
// check box's Value set raises Click, while CB_SETCURSEL and BM_SETCHECK
// sent directly raise nothing; QueryUnload (cancellable) before Unload.
// Keys reach the form's navigation (Tab, arrows in an option group, Enter
// for the default button, Esc for the cancel button, Alt+mnemonic) from any
// pump of the thread; a key goes down as KeyDown before the Change its
// character makes. An event of a control being unloaded is dropped; a
// control unloaded inside its own event, or inside an event its own setter
// raised, stays a valid object until that returns (its properties then
// raise ObjectUnloaded).
#pragma once

#pragma GCC visibility push(default)

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/control.h"
#include "platform/forms/errors.h"

namespace forms {

enum class Event { Click, Change, GotFocus, LostFocus, KeyDown, QueryUnload, Unload };
std::string_view EventName(Event event);

// Why a form unloads (QueryUnload's UnloadMode).
enum class UnloadMode : std::int32_t { ControlMenu = 0, Code = 1 };

struct EventArgs {
    Form& form;
    Control* control;  // null for the form's own events
    Event event;
    std::int32_t keyCode = 0;  // KeyDown
    std::int32_t shift = 0;    // KeyDown: 1 Shift, 2 Ctrl, 4 Alt
    std::int32_t unloadMode = 0;  // QueryUnload
    bool cancel = false;          // QueryUnload, Unload: set to keep the form
};

// One log line: "txtName_Change", "optSize_Click(2)", "txtName_KeyDown 65 0",
// "Form_QueryUnload 1".
std::string Describe(const EventArgs& args);

using EventSink = std::function<void(EventArgs&)>;

class Form {
public:
    // The form's window, hidden, its client area width x height twips.
    Form(std::u16string_view name, std::u16string_view caption, float width, float height);
    // Unloads without events if still loaded.
    ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::u16string& Name() const { return name_; }
    bool Loaded() const { return window_ != nullptr && !unloading_; }
    std::int32_t hWnd() const;
    HWND Window() const { return window_; }
    std::u16string Caption() const;
    void SetCaption(std::u16string_view caption);
    void SetEventSink(EventSink sink) { sink_ = std::move(sink); }

    // A design-time control (member 0 when desc.array); a name already used
    // raises InvalidCall.
    Control& Add(const ControlDesc& desc);
    // Load name(index): a member with member 0's properties but Visible
    // (false) and its TabIndex last. Raises NotAnArray, AlreadyLoaded or
    // InvalidCall (index negative).
    Control& Load(std::u16string_view name, std::int32_t index);
    // Unload name(index): destroys the window and takes the member out of
    // Controls at once. Raises NotAnArray, DesignTimeMember (member 0) or
    // NoSuchMember.
    void Unload(std::u16string_view name, std::int32_t index);
    // A single control or member by name; raises NoSuchMember.
    Control& Item(std::u16string_view name) const;
    Control& Item(std::u16string_view name, std::int32_t index) const;
    // The loaded indexes of an array, ascending.
    std::vector<std::int32_t> Indexes(std::u16string_view name) const;

    // Every loaded control in creation order.
    std::vector<Control*> Controls() const;
    // The loaded controls of a type name ("TextBox", ...), creation order;
    // an unknown name gives none.
    std::vector<Control*> Controls(std::u16string_view typeName) const;
    // The control with the focus, or null.
    Control* ActiveControl() const;
    // The controls in TabIndex order.
    const std::vector<Control*>& TabOrder() const { return tabOrder_; }
    // The loaded control whose window has this 32-bit handle; null for a
    // stale or foreign one.
    Control* ControlFromHandle(std::int32_t hwnd) const;

    // Shows and activates the form, the focus on the first tab stop.
    void Show();
    void Hide();
    // Shows the form modally: the owner (when given and loaded) disabled,
    // this thread pumped until the form unloads, then the owner enabled and
    // active again. False when the loop was abandoned (WM_QUIT, or a test
    // driver idle without input) with the form still loaded.
    bool ShowModal(Form* owner = nullptr);
    // QueryUnload, then Unload, then the windows go. False when an event
    // cancelled (the form stays loaded).
    bool Unload(UnloadMode mode = UnloadMode::Code);
    // The run-time errors event handlers left unhandled since the last
    // call (each ended its handler; Err holds the last).
    std::vector<RuntimeError> TakeUnhandledErrors();

private:
    friend class Control;
    friend struct FormAccess;
    void RaiseEvent(EventArgs& args);
    void Fire(Control* control, Event event);
    void Destroy();
    void UnloadControl(Control& control);
    void ApplyTabOrder();
    LRESULT Proc(UINT message, WPARAM wp, LPARAM lp);
    void Notify(Control& control, UINT code);
    int NextId() { return nextId_++; }

    std::u16string name_;
    HWND window_ = nullptr;
    bool unloading_ = false;
    EventSink sink_;
    std::vector<std::shared_ptr<Control>> controls_;  // creation order
    std::vector<Control*> tabOrder_;
    struct Named {
        bool array = false;
        std::map<std::int32_t, Control*> members;  // a single control at -1
    };
    struct NoCase {
        bool operator()(const std::u16string& a, const std::u16string& b) const;
    };
    const Named& Find(std::u16string_view name) const;
    Control& Make(const ControlDesc& desc, std::int32_t index, const std::u16string& tag);
    std::map<std::u16string, Named, NoCase> names_;
    int nextId_ = 100;
    std::vector<RuntimeError> unhandled_;
    HWND lastFocus_ = nullptr;  // the focus when the form last went inactive
};

// DoEvents for code running in events: the messages dispatched; nested
// past ui::kMaxDoEventsDepth it raises OutOfStack instead.
int DoEvents();

// Live objects of the run time, for leftover checks.
struct Census {
    std::size_t forms = 0;
    std::size_t controls = 0;
    std::size_t collectionEntries = 0;
};
Census CountObjects();

}  // namespace forms

#pragma GCC visibility pop
