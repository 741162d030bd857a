// A control of a form as an object: its properties read and write the
// window's own state, so that a property and the tree dump agree.
//
// Positions and sizes are single-precision twips; the window's rectangle
// is the twips divided by TwipsPerPixel, truncated toward zero, and a
// property reads back the twips last set. A property a kind does not have,
// or any property of an unloaded control, raises (errors.h).
#pragma once

#pragma GCC visibility push(default)

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/messages.h"

namespace forms {

class Form;

inline constexpr int kTwipsPerPixel = 15;
// Twips to pixels as every window of the run time places itself.
inline std::int32_t TwipsToPixels(float twips) { return static_cast<std::int32_t>(twips / kTwipsPerPixel); }

enum class ControlKind { TextBox, ComboBox, ListBox, CheckBox, OptionButton, CommandButton, PictureBox, Frame, Label };

// "TextBox", "ComboBox", "ListBox", "CheckBox", "OptionButton",
// "CommandButton", "PictureBox", "Frame", "Label".
std::u16string_view TypeName(ControlKind kind);
// The kind of a type name (compared without regard to case); false for none.
bool KindOfTypeName(std::u16string_view name, ControlKind& kind);

// What a design-time control starts with.
struct ControlDesc {
    ControlKind kind = ControlKind::TextBox;
    std::u16string name;
    bool array = false;  // member 0 of a control array of this name
    float left = 0, top = 0, width = 1215, height = 375;
    std::u16string text;  // Text or Caption
    bool visible = true;
    bool enabled = true;
    bool isDefault = false;  // CommandButton: Enter clicks it
    bool isCancel = false;   // CommandButton: Esc clicks it
    // The Frame or PictureBox holding the control (its place is in the
    // container's client area); empty for the form itself.
    std::u16string container{};
    std::int32_t containerIndex = -1;  // the container's array index, -1 for a single one
};

class Control : public std::enable_shared_from_this<Control> {
public:
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    ~Control();

    ControlKind Kind() const { return kind_; }
    std::u16string_view TypeName() const { return forms::TypeName(kind_); }
    const std::u16string& Name() const { return name_; }
    // The member's index in its control array; -1 for a single control.
    std::int32_t Index() const { return index_; }
    Form& Parent() const { return *form_; }
    // The Frame or PictureBox holding the control; null for the form.
    Control* Container() const { return container_; }
    bool IsContainer() const { return kind_ == ControlKind::Frame || kind_ == ControlKind::PictureBox; }
    bool Loaded() const { return window_ != nullptr && !unloading_; }
    // The window's handle as the 32-bit value programs keep.
    std::int32_t hWnd() const;
    HWND Window() const { return window_; }

    // TextBox and ComboBox: the text; setting raises Change. ListBox: the
    // selected item's text (read only).
    std::u16string Text() const;
    void SetText(std::u16string_view text);
    // CheckBox, OptionButton, CommandButton, Frame, Label.
    std::u16string Caption() const;
    void SetCaption(std::u16string_view caption);
    // CheckBox: 0, 1, 2 (grey); setting a new value raises Click.
    // OptionButton: -1 (true) or 0; setting true clears the other options
    // of the form and raises Click.
    std::int32_t Value() const;
    void SetValue(std::int32_t value);
    // ComboBox, ListBox: the selected item, -1 for none; setting raises Click.
    std::int32_t ListIndex() const;
    void SetListIndex(std::int32_t index);
    // ComboBox, ListBox items. index -1 appends.
    void AddItem(std::u16string_view item, std::int32_t index = -1);
    void RemoveItem(std::int32_t index);
    void Clear();
    std::int32_t ListCount() const;
    std::u16string List(std::int32_t index) const;

    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Visible() const;
    void SetVisible(bool visible);
    float Left() const { Check(); return left_; }
    float Top() const { Check(); return top_; }
    float Width() const { Check(); return width_; }
    float Height() const { Check(); return height_; }
    void SetLeft(float v) { Move(v, top_, width_, height_); }
    void SetTop(float v) { Move(left_, v, width_, height_); }
    void SetWidth(float v) { Move(left_, top_, v, height_); }
    void SetHeight(float v) { Move(left_, top_, width_, v); }
    // Negative sizes raise InvalidPropertyValue.
    void Move(float left, float top, float width, float height);
    // Place in the form's tab order, from 0; a value past the end makes it
    // last, a negative one raises InvalidPropertyValue.
    std::int32_t TabIndex() const;
    void SetTabIndex(std::int32_t index);
    const std::u16string& Tag() const { Check(); return tag_; }
    void SetTag(std::u16string_view tag) { Check(); tag_ = tag; }
    // Moves the control into a Frame or PictureBox of its form, its Left
    // and Top now in that container's client area. A container of another
    // form, a control that holds no others, the control itself or one it
    // holds raise InvalidPropertyValue.
    void SetContainer(Control& container);
    // CommandButton.
    bool Default() const;
    bool Cancel() const;
    void SetFocus();

private:
    friend class Form;
    Control(Form& form, const ControlDesc& desc, std::int32_t index);
    void Check() const;
    [[noreturn]] void NoSuchProperty(const char16_t* property) const;
    bool Is(ControlKind a) const { return kind_ == a; }
    bool IsList() const { return kind_ == ControlKind::ComboBox || kind_ == ControlKind::ListBox; }
    bool HasCaption() const;
    void ApplyPosition();
    // Makes the window (hidden when !visible) and subclasses it; false
    // when CreateWindowEx failed.
    bool CreateWindowOn(HWND parent, int id, const std::u16string& text, bool visible, bool enabled, bool group);
    void DestroyWindowNow();
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp);

    Form* form_;
    Control* container_ = nullptr;  // unloaded after the controls it holds
    ControlKind kind_;
    std::u16string name_;
    std::int32_t index_;
    HWND window_ = nullptr;
    WNDPROC previous_ = nullptr;  // the class procedure the subclass calls on
    HWND edit_ = nullptr;         // a combo box's edit field, subclassed for its keys
    WNDPROC editPrevious_ = nullptr;
    bool unloading_ = false;
    bool isDefault_ = false, isCancel_ = false;
    float left_, top_, width_, height_;
    std::u16string tag_;
};

}  // namespace forms

#pragma GCC visibility pop
