// The content window of a dialog: the window that holds the generated
// controls (arrays whose member 0 is the design-time member, never a
// value control), stores their values through the value store, performs
// the commands of the frame's command bar, asks before a changed dialog
// closes and reports to its engine through events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "forms/model/Settings.h"
#include "forms/modules/ListValues.h"
#include "forms/modules/ValueStore.h"
#include "platform/forms/form.h"

namespace forms {

class XFDef;
class ListView;
class mSlider;

// The one caption of the content window.
inline constexpr char16_t kContentCaption[] = u"CHS";
// The save question's answers.
inline constexpr std::int32_t kAnswerYes = 6, kAnswerNo = 7, kAnswerCancel = 2;
inline constexpr char16_t kSaveQuestion[] = u"Do you want to save changes?";

struct ContentEvents {
    std::function<void()> DialogClosed;
    std::function<void()> saveUpdates;
    std::function<void()> Apply;
    // procedure, text, arguments, status, result: a non-zero result of
    // "<command>_OnClick" cancels a command.
    std::function<void(std::u16string& proc, std::u16string& text, std::u16string& args, std::int32_t& status,
                       std::int32_t& result)>
        doScriptEvent;
    std::function<void(bool bCtrlFirst)> SetCtrlFocus;
    // A registered control's event the scripts let through: its id, the
    // event ("OnClick", "OnChange", "OnGotFocus", "OnLostFocus"), the
    // arguments, its value and its window.
    std::function<void(const std::u16string& id, const std::u16string& name, const std::u16string& args,
                       const std::u16string& value, WindowHandle hWnd)>
        SetEvent;
    // A value rule of the form language ":" procedure run on the control's
    // text: status 100 when the procedure ran, the result it returned; the
    // result is left as passed when no Script element has the language.
    std::function<void(std::u16string& command, std::u16string& text, std::u16string& args, std::int32_t& status,
                       std::int32_t& result)>
        doScript;
    // A pick in a list that jumps: its window, tag, text; a reply of 255
    // closes the dialog.
    std::function<void(WindowHandle hWnd, const std::u16string& tag, const std::u16string& text, std::int16_t& reply)>
        CmbClick;
    // Every key typed in the window's controls, after the window's own
    // handling: Escape arrives as Alt+C and Enter as Alt+O for the frame's
    // Cancel and OK (not in an embedded dialog).
    std::function<void(std::int16_t& keyCode, std::int16_t& shift)> KeyDown;
    // A USERINPUT button: the field's text in, the text to write out (an
    // empty one writes nothing).
    std::function<void(std::u16string& text)> doUserDlg;
    // The list view's clicks, unchanged: its path and key code (0 for the
    // mouse); before a double click, a cancel the list view obeys.
    std::function<void(const std::u16string& xpath, std::int16_t keyCode)> lvClick;
    std::function<void(const std::u16string& xpath, std::int16_t keyCode)> lvDblClick;
    std::function<void(const std::u16string& xpath, bool& cancel)> lvPreDblClick;
};

// What a control's script event came back with.
struct ScriptOutcome {
    std::int32_t status = 0;  // 100: a procedure ran
    std::int32_t result = 0;
};

// Control events raised from within a control event's script: deeper ones
// run no script (a script that changes what raises it would never end).
inline constexpr int kMaxScriptEventDepth = 8;

// The generated button (ctrl_btn) whose tag names the control's window
// first: its companion; null when none does.
Control* CompanionButtonOf(const Form& form, const Control& control);

// A text file such as a projection file, each line closed by CR LF. False,
// the text unchanged, when it cannot be read.
bool ReadSrsFile(const std::u16string& path, std::u16string& text);

class xmlWin {
public:
    xmlWin();
    ~xmlWin();
    xmlWin(const xmlWin&) = delete;
    xmlWin& operator=(const xmlWin&) = delete;

    Form& Window() { return *form_; }
    void clsBase(XFDef& base);
    void setSettings(clssGlobals_* settings) { settings_ = settings; }
    void Dispose() { settings_ = nullptr; }
    ItemValueTable& Items() { return items_; }
    ContentEvents events;

    // The check a value passes before the store takes it (the engine's
    // ValidateValue); quiet: no entry error is shown.
    std::function<bool(Control& control, const std::u16string& value, bool quiet)> check;
    // Writes the records into the working XML before it is serialised;
    // unset: WriteEntriesToXml (every record and group entry, LF line ends).
    std::function<void(clssGlobals_&)> writeEntries;

    // Loads the next member of a generated array (index from 1) with its
    // tag, shown. The slider hosts' array (ctrl_sldr) is made with its
    // first member.
    Control& AddControl(std::u16string_view array, std::int32_t index, const std::u16string& tag);

    bool Update() const { return bUpdated_; }
    std::int16_t VisibleTabIndex() const { return nVisibleTabIndex_; }
    void setUpdates() { CommitUpdates(); }
    // A command of the frame's command bar by its button index.
    void cmd_btn_Click(std::int16_t index);
    // The save question of a closing frame: 6 (saved), 7 or 2 (stays open).
    void procEndPrompt(std::int32_t& msgResult);
    // The focus to the first (true) or last usable value control; false
    // when none took it.
    bool SetCtrlFocus(bool bCtrlFirst);
    // Releases the generated controls and unloads the window.
    void extrnUnload();
    // A list whose line a script picked: its click handling runs as if the
    // user had picked it (combo boxes of kinds 3 and 4), then the dialog
    // is marked changed.
    void UpdateWithEvent(const clsIDInfo& info);

    // Value checks as the focus leaves a control (EntryChecks.cpp): true,
    // with the entry error reported and the focus sent back, when the
    // control's value is refused.
    bool CheckTextValue(Control& ctl);
    // activeCtl is the companion button or picture of textBox; false when
    // activeCtl's tag names no window.
    bool IsBuddy(const Control& activeCtl, const Control& textBox, bool& isBuddy) const;
    // The entry error of a control: reason 0 type or rule, 1 out of range.
    void ReportInvalidValue(const Control& ctl, std::int32_t reason, const std::u16string& rangeText);
    bool GetXadAttrText(const Control& ctl, const std::u16string& attrName, std::u16string& text) const;
    void ShowEntryError(std::int32_t typeCode, bool hasText, const std::u16string& text);
    // Marks the dialog changed unless the program is filling controls;
    // false while it is.
    bool MarkChanged();
    // A list box's selected entries in list order joined with ";".
    static std::u16string GetSelectedListText(const Control& listBox);
    // The value a list's shown text stands for: the items' values, a
    // cached spatial reference's full text. False when the list is none.
    bool ResolveComboValue(Control& list, std::u16string& shown, std::u16string& value);
    // The background colour (0x00BBGGRR) a colour text box gave its
    // swatch picture; false while none did.
    bool PictureColour(const Control& picture, std::uint32_t& colour) const;
    // The text box whose check waits while the focus is on its companion.
    Control* PendingControl() const { return ctrlPending_.lock().get(); }
    // A key typed in a control, seen before the control (Keys.cpp).
    void WindowKeyDown(std::int16_t& keyCode, std::int16_t& shift);
    // Enter or Escape in one of the window's controls, which the dialog
    // navigation would take: false when the window leaves the key to it
    // (an embedded dialog, Ctrl+Enter, a list view, an open drop-down list).
    bool TakeDialogKey(std::int16_t keyCode, std::int16_t shift);
    // Ctrl+F1: the help viewer at the focused control's topic (Help.cpp).
    void procHandleHelp();
    // The help viewer for a control (null: none has the focus).
    void OpenHelp(const Control* active);
    // Key entry of repeated groups (GroupKeys.cpp). CheckGroupKeyNew: the
    // selector's typed text as a new key of the current entry; for a keyed
    // group the rename is asked (Yes renames the entry and its line, No
    // puts the old key back); a key another entry holds in any letter case
    // is refused. False when the text is no new key.
    bool CheckGroupKeyNew(Control& keyCombo);
    // The key value of a group member list in the selected entry; false
    // when the list's group or its selector is unknown.
    bool CheckGroupKeyNS(Control& keyCombo, std::u16string& keyValue);
    // A companion button's colour, font or folder choice for its target
    // (CompanionButtons.cpp); false for other buttons and actions.
    bool CompanionClick(Control& button);
    // Leaving a text box of a save-file button (CompanionFiles.cpp): true
    // when it is one; cancel when the user would not replace the existing
    // file it names. A consent holds for the file as it was (name, size,
    // last write time): a changed file is asked about again.
    bool CheckFileOverwrite(Control& textBox, bool& cancel);
    // The file dialog of a FILE button; true when a choice was confirmed.
    // srsMode: projection files are chosen and their contents go to `text`.
    bool ChooseFileForButton(Control& button, bool srsMode, std::u16string& text);
    // The spatial-reference menu of a combo box's companion button
    // (SrsMenu.cpp): choice 1 shows the description of the shown reference,
    // 0 and 2 add the references chosen in the file chooser (0: projection
    // files) to the combo box; other choices do nothing.
    void SRSSMnu(Control& button, std::int32_t choice);
    // Colour pictures, slider hosts and the list view (ColourPictures.cpp).
    // A colour picture's click: the colour dialog for the text box it
    // serves (a cancel leaves the text), then the focus to that box.
    void PictureClick(Control& picture);
    // The slider in a loaded ctrl_sldr member, filling it: its text box
    // (tag field 0) follows the position, its release applies the values.
    mSlider& HostSlider(Control& host);
    mSlider* SliderOf(const Control& host) const;
    // A slider's mouse release: the values are committed and Apply raised,
    // moved or not.
    void SliderMouseUp();
    // The window's list view, made on first use; its clicks raise lvClick,
    // lvDblClick and lvPreDblClick.
    ListView& mlv();
    bool HasListView() const { return static_cast<bool>(mlv_); }
    // The list line of the entry being edited in the entry selector.
    void SetCurrentEntryLine(std::int32_t line) { nCbNsIndex_ = line; }
    // The tab strip takes the focus back to the current page's control;
    // unset (no tab strip): true.
    std::function<bool()> tabFocus;
    // The tab strip the engine made in this window (null: none); Tab and
    // Shift+Tab count it as the place before the first control.
    void SetTabStrip(HWND strip) { tabStrip_ = strip; }
    // Tab (forwards) or Shift+Tab from the focused window through the
    // window's own tab order; false when the focus is on no window of it.
    bool TabKey(bool backwards);

private:
    void OnEvent(EventArgs& args);
    void WatchKeys(bool on);
    void ChooseColourFor(Control& target);
    void ChooseFontFor(Control& target, const std::u16string& part);
    void ChooseFolderFor(Control& target, const std::u16string& startFolder);
    void ChooseDateFor(Control& button, Control& target);
    // PRJ and SRSINFO buttons: the menu's choice, then the focus to the
    // combo box.
    void SpatialReferenceClick(Control& button, Control& target);
    // A script command button: its procedure, then the host's OnClick.
    void RunCommandButton(Control& button, WindowHandle own);
    // A group ADD or REMOVE on the entry selector; false: no click after.
    bool GroupClick(Control& button, Control& selector);
    // A click, change or focus move of a registered control: its script
    // event, then SetEvent unless the script returned non-zero.
    ScriptOutcome RaiseControlEvent(const EventArgs& args);
    // Stores the control's text through its check; false when refused.
    bool StoreText(Control& control, bool quiet);
    // Stores a value under the control's name and path through its check.
    bool StoreValue(Control& control, std::u16string value, bool quiet);
    // The value controls' own handling of an event; false for events they
    // leave to the common path.
    bool OnValueEvent(EventArgs& args);
    void TextChange(EventArgs& args);
    void TextLostFocus(EventArgs& args);
    void CheckBoxClick(EventArgs& args);
    void ListBoxClick(EventArgs& args);
    void ListClick(EventArgs& args);
    void ListLostFocus(EventArgs& args);
    void EditableListClick(EventArgs& args);
    void EditableListKey(EventArgs& args);
    void EditableListLostFocus(EventArgs& args);
    // Enter in an editable list with a folder companion takes the typed
    // folder over as leaving the list does.
    void TakeTypedFolder(Control& list);
    void ColourFollowsText(Control& textBox);
    // The sliders serving the text box show its leading number.
    void SliderFollowsText(const Control& textBox);
    // The sliders' thumb picture, made on first use.
    HBITMAP SliderThumb();
    bool PictureEvent(EventArgs& args);
    // Leaving a companion: the text box whose check waited is checked now
    // unless the focus went back to it.
    void CheckPendingOnLeave(Control& companion);
    // Ahead of a commit: the text control whose value was refused is
    // checked again (the focused control's leave check, which Enter and
    // Alt keys do not run).
    bool CheckFocused();
    void CommitUpdates();
    std::int32_t AskSaveOnCancel();
    bool CheckPromptCtrl();
    void ReleaseControls();
    void CloseWindow();
    bool IsValueControl(const Control& control) const;
    // The generated controls that can take the focus, by TabIndex.
    std::vector<Control*> TabOrder() const;
    static bool CanTakeFocus(const Control& control);
    // The focus to a control; a text box gets the caret after its text.
    static void FocusControl(Control& control);
    bool StripHasTabs() const;
    // From position `at` of the tab order (-1: the tab strip) the next
    // usable control in the direction; null, with the focus handed out of
    // the window (SetCtrlFocus), past the ends.
    Control* FindTabNeighbour(const std::vector<Control*>& order, std::ptrdiff_t at, bool forward, bool& toStrip);

    std::unique_ptr<Form> form_;
    // The text control whose value its check refused last, until it holds
    // a value that passes: no commit while it does.
    std::weak_ptr<Control> refused_;
    clssGlobals_* settings_ = nullptr;
    ItemValueTable items_;
    bool bUpdated_ = false;
    bool closed_ = false;
    std::int16_t nVisibleTabIndex_ = 1;
    int scriptEventDepth_ = 0;
    std::weak_ptr<Control> ctrlPending_;
    // The text control the leave check refused last, until it passes.
    std::weak_ptr<Control> entryRefused_;
    // The refused control the focus is on its way back to: until it has
    // it, leaving other controls checks nothing (two refused controls
    // would hand the focus back and forth for ever).
    std::weak_ptr<Control> focusReturn_;
    std::int32_t nCbNsIndex_ = -1;
    bool inPick_ = false;
    bool dialogKey_ = false;  // TakeDialogKey is handing a key to OnEvent
    std::vector<std::pair<WindowHandle, std::uint32_t>> pictureColours_;
    std::vector<std::pair<WindowHandle, std::unique_ptr<mSlider>>> sliders_;
    std::unique_ptr<ListView> mlv_;
    bool sliderArray_ = false;
    HBITMAP sliderThumb_ = nullptr;
    HWND tabStrip_ = nullptr;
};

}  // namespace forms
