#include "forms/windows/ContentWindow.h"

#include <algorithm>
#include <utility>

#include "forms/engine/DefaultXml.h"
#include "forms/engine/Dom.h"
#include "forms/engine/ScriptEvents.h"
#include "forms/engine/XFDef.h"
#include "forms/controls/ListView.h"
#include "forms/controls/Slider.h"
#include "forms/modules/Common.h"
#include "forms/modules/Tags.h"
#include "forms/modules/WriteEntries.h"
#include "forms/modules/Text.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/dialog.h"

namespace forms {

namespace {

struct ArrayDesc {
    const char16_t* name;
    ControlKind kind;
};
constexpr ArrayDesc kArrays[] = {
    {u"ctrl_txt", ControlKind::TextBox},      {u"ctrl_mtxt", ControlKind::TextBox},
    {u"ctrl_cb", ControlKind::ComboBox},      {u"ctrl_cb_ns", ControlKind::ComboBox},
    {u"ctrl_chk", ControlKind::CheckBox},     {u"ctrl_lst", ControlKind::ListBox},
    {u"ctrl_btn", ControlKind::CommandButton}, {u"ctrl_pic", ControlKind::PictureBox},
    {u"ctrl_frm", ControlKind::Frame},        {u"ctrl_lbl", ControlKind::Label},
};

// Slider hosts, made with the first one: a dialog without sliders keeps
// the windows it had.
constexpr ArrayDesc kSliderArray{u"ctrl_sldr", ControlKind::PictureBox};

ControlDesc DesignMember(const ArrayDesc& a) {
    ControlDesc d;
    d.kind = a.kind;
    d.name = a.name;
    d.array = true;
    d.visible = false;
    d.container = u"ctrls_f";
    return d;
}

bool IsTextArray(const Control& c) { return c.Name() == u"ctrl_txt" || c.Name() == u"ctrl_mtxt"; }

}  // namespace

xmlWin::xmlWin() : form_(std::make_unique<Form>(u"xmlWin", kContentCaption, 6000, 4000)) {
    ControlDesc container;
    container.kind = ControlKind::Frame;
    container.name = u"ctrls_f";
    container.width = 6000;
    container.height = 4000;
    form_->Add(container);
    for (const ArrayDesc& a : kArrays) form_->Add(DesignMember(a));
    ControlDesc focusTarget;
    focusTarget.kind = ControlKind::CommandButton;
    focusTarget.name = u"tmp_btn";
    focusTarget.visible = false;
    form_->Add(focusTarget);
    form_->SetEventSink([this](EventArgs& args) { OnEvent(args); });
    WatchKeys(true);
}

xmlWin::~xmlWin() {
    WatchKeys(false);
    form_->SetEventSink(nullptr);
    // The sliders let go of the thumb picture before it goes.
    sliders_.clear();
    if (sliderThumb_) DeleteObject(sliderThumb_);
}

void xmlWin::clsBase(XFDef& base) { settings_ = &base.Globals(); }

Control& xmlWin::AddControl(std::u16string_view array, std::int32_t index, const std::u16string& tag) {
    if (array == kSliderArray.name && !sliderArray_) {
        form_->Add(DesignMember(kSliderArray));
        sliderArray_ = true;
    }
    Control& c = form_->Load(array, index);
    c.SetTag(tag);
    c.SetVisible(true);
    return c;
}

bool xmlWin::IsValueControl(const Control& control) const {
    return control.Index() >= 1 && !control.Tag().empty() && TagTypeCode(control.Tag()) != kTypeNoValue &&
           TagTypeCode(control.Tag()) != kTypeCommand;
}

bool xmlWin::StoreText(Control& control, bool quiet) { return StoreValue(control, control.Text(), quiet); }

bool xmlWin::StoreValue(Control& control, std::u16string value, bool quiet) {
    if (!settings_ || !IsValueControl(control)) return true;
    const std::u16string name = GetTagField(control.Tag(), kTagName);
    const std::u16string path = GetTagField(control.Tag(), kTagPath);
    bool refused = false;
    const ValueCheck gate = [&](const std::u16string&, const std::u16string& stored, const std::u16string&) {
        if (!check || check(control, stored, quiet)) return true;
        refused = true;
        return false;
    };
    SetValue(*form_, control, name, value, path, *settings_, gate);
    if (refused)
        refused_ = control.weak_from_this();
    else if (refused_.lock().get() == &control)
        refused_.reset();
    return !refused;
}

void xmlWin::OnEvent(EventArgs& args) {
    // The window goes with its dialog, through the frame's commands, never
    // by a close of its own.
    if (args.event == Event::QueryUnload && args.unloadMode == static_cast<std::int32_t>(UnloadMode::ControlMenu)) {
        args.cancel = true;
        return;
    }
    if (!args.control || !settings_) return;
    if (args.event == Event::KeyDown) {
        // The control's own handling first: the window's may close the dialog.
        std::int16_t keyCode = static_cast<std::int16_t>(args.keyCode), shift = static_cast<std::int16_t>(args.shift);
        if (!OnValueEvent(args)) RaiseControlEvent(args);
        if (args.keyCode == 0) return;  // the control used the key
        // Enter and Escape are the window's only when the dialog navigation
        // would have taken them (TakeDialogKey); a control sent them itself.
        if ((keyCode == 13 || keyCode == 27) && !dialogKey_) return;
        WindowKeyDown(keyCode, shift);
        return;
    }
    if (OnValueEvent(args)) return;
    Control& c = *args.control;
    if (args.event == Event::Change && IsTextArray(c) && !settings_->g_IsIntrnChange) {
        StoreText(c, true);
    } else if (args.event == Event::LostFocus && IsTextArray(c) && refused_.lock().get() == &c) {
        StoreText(c, false);
    }
    RaiseControlEvent(args);
}

ScriptOutcome xmlWin::RaiseControlEvent(const EventArgs& args) {
    Control& c = *args.control;
    std::u16string id;
    if (!c.Loaded() || !settings_->gclsID || !settings_->gclsID->getIdOf(c.hWnd(), id)) return {};
    std::u16string procedure = ScriptEventProcedure(id, args.event);
    if (procedure.empty()) return {};
    const std::u16string name = procedure.substr(id.size() + 1);
    std::u16string value, argv;
    // A list's value is the stored one behind its picked line; the
    // registry keeps no pointer into this window.
    const ItemValueTable* items = std::exchange(settings_->gclsID->items, &items_);
    settings_->gclsID->getValueOf(id, value, false);
    settings_->gclsID->items = items;
    const WindowHandle hWnd = c.hWnd();
    std::int32_t status = 0, result = 0;
    if (events.doScriptEvent && scriptEventDepth_ < kMaxScriptEventDepth) {
        ++scriptEventDepth_;
        std::u16string scriptValue = value;
        events.doScriptEvent(procedure, scriptValue, argv, status, result);
        --scriptEventDepth_;
    }
    if (result == 0 && events.SetEvent) events.SetEvent(id, name, argv, value, hWnd);
    return {status, result};
}

void xmlWin::UpdateWithEvent(const clsIDInfo& info) {
    const char16_t* array = info.ctrlType_ == kIdComboBox         ? u"ctrl_cb"
                            : info.ctrlType_ == kIdComboBoxNoSort ? u"ctrl_cb_ns"
                                                                  : nullptr;
    if (array && form_->Loaded() && info.hCtrlWnd != 0)
        for (const std::int32_t index : form_->Indexes(array)) {
            Control& c = form_->Item(array, index);
            if (c.hWnd() != info.hCtrlWnd) continue;
            EventArgs click{*form_, &c, Event::Click};
            OnEvent(click);
            break;
        }
    if (settings_) MarkDirty(*settings_);
}

bool xmlWin::CheckFocused() {
    // Every change that passed its check is stored already; a refused one
    // is checked again, and while it is still refused nothing commits.
    const std::shared_ptr<Control> refused = refused_.lock();
    if (refused && refused->Loaded() && !StoreText(*refused, false)) {
        if (form_->ActiveControl() != refused.get()) refused->SetFocus();
        return false;
    }
    // A value its leave check refused is checked again, its entry error
    // shown again.
    const std::shared_ptr<Control> entry = entryRefused_.lock();
    return !entry || !entry->Loaded() || !CheckTextValue(*entry);
}

void xmlWin::CommitUpdates() {
    if (!settings_) return;
    bUpdated_ = true;
    settings_->g_bIsDirty = false;
    if (writeEntries)
        writeEntries(*settings_);
    else
        WriteEntriesToXml(*settings_);
    if (!settings_->xml) return;
    std::u16string out = dom::XmlOf(settings_->xml);
    std::u16string declaration;
    if (GetXmlDeclaration(settings_->xml, declaration)) {
        const std::u16string serialised = dom::XmlOf(dom::FirstChildOf(settings_->xml));
        const std::size_t at = out.find(serialised);
        if (!serialised.empty() && at != std::u16string::npos) out.replace(at, serialised.size(), declaration);
    }
    settings_->gszXMLOut = out;
}

std::int32_t xmlWin::AskSaveOnCancel() {
    const std::u16string* prompt = settings_ && settings_->colSP ? settings_->colSP->Find(u"PROMPTONCANCEL") : nullptr;
    if (!prompt || !IsTrueString(*prompt)) return kAnswerNo;
    if (!settings_->gbAllowUI) {
        // Recorded, never shown: the box's default button answers.
        settings_->gszMessagesNotShown.emplace_back(kSaveQuestion);
        return kAnswerYes;
    }
    const std::u16string title(kApplicationTitle);
    return MessageBoxW(form_->Window(), kSaveQuestion, title.c_str(), MB_YESNOCANCEL | MB_ICONEXCLAMATION);
}

bool xmlWin::CheckPromptCtrl() {
    // The values of the last changed control were stored once their check
    // passed; what can still be rejected is a refused one.
    return !CheckFocused();
}

void xmlWin::procEndPrompt(std::int32_t& msgResult) {
    const std::int32_t result = AskSaveOnCancel();
    msgResult = result;
    if (result != kAnswerYes) return;
    if (CheckPromptCtrl()) {
        msgResult = kAnswerCancel;
        return;
    }
    CommitUpdates();
}

void xmlWin::CloseWindow() {
    ReleaseControls();
    form_->Unload(UnloadMode::Code);
    if (closed_) return;
    closed_ = true;
    if (events.DialogClosed) events.DialogClosed();
}

void xmlWin::cmd_btn_Click(std::int16_t index) {
    bUpdated_ = false;
    if (!settings_ || !settings_->gclsCmdBtn || closed_) return;
    std::shared_ptr<clsCmdInfo> cmd;
    if (!settings_->gclsCmdBtn->GetCmdAtIndex(index, cmd)) return;
    const std::u16string command = UpperKey(cmd->isCmdID() ? cmd->cmdID : cmd->szCmd);
    if (events.doScriptEvent) {
        std::u16string proc = command + u"_OnClick", text, args;
        std::int32_t status = 0, result = 0;
        events.doScriptEvent(proc, text, args, status, result);
        if (result != 0) return;
    }
    if (command == u"OK" || command == u"SAVE_AND_EXIT") {
        if (!CheckFocused()) return;
        CommitUpdates();
        CloseWindow();
    } else if (command == u"SAVE") {
        if (!CheckFocused()) return;
        CommitUpdates();
        if (events.saveUpdates) events.saveUpdates();
        if (settings_->gWndSaveBtn) EnableWindow(HwndOf(settings_->gWndSaveBtn), FALSE);
        bUpdated_ = false;
    } else if (command == u"APPLY") {
        if (!CheckFocused()) return;
        CommitUpdates();
        if (events.Apply) events.Apply();
    } else if (command == u"CANCEL") {
        if (settings_->g_bIsDirty) {
            const std::int32_t answer = AskSaveOnCancel();
            if (answer == kAnswerCancel) return;
            if (answer == kAnswerYes) {
                if (CheckPromptCtrl()) return;
                CommitUpdates();
            } else {
                settings_->g_bIsDirty = false;
            }
        }
        CloseWindow();
    }
}

bool xmlWin::SetCtrlFocus(bool bCtrlFirst) {
    if (!form_->Loaded()) return false;
    // Coming in forwards, a tab strip with tabs is first.
    if (bCtrlFirst && StripHasTabs() && IsWindowVisible(tabStrip_) && IsWindowEnabled(tabStrip_)) {
        ::SetFocus(tabStrip_);
        return true;
    }
    const std::vector<Control*> order = TabOrder();
    Control* target = nullptr;
    if (bCtrlFirst) {
        for (auto it = order.begin(); it != order.end() && !target; ++it)
            if (CanTakeFocus(**it)) target = *it;
    } else {
        for (auto it = order.rbegin(); it != order.rend() && !target; ++it)
            if (CanTakeFocus(**it)) target = *it;
    }
    if (!target) return false;
    FocusControl(*target);
    return true;
}

void xmlWin::ReleaseControls() {
    sliders_.clear();
    mlv_.reset();
    if (sliderArray_ && form_->Loaded())
        for (const std::int32_t index : form_->Indexes(kSliderArray.name))
            if (index >= 1) form_->Unload(kSliderArray.name, index);
    for (const ArrayDesc& a : kArrays) {
        if (!form_->Loaded()) break;
        std::vector<std::int32_t> indexes = form_->Indexes(a.name);
        for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
            if (*it >= 1) form_->Unload(a.name, *it);
    }
    if (!settings_) return;
    settings_->colVisibleCtrls_.reset();
    settings_->gnStatusCode = 0;
    settings_->gxfdVisible = false;
    settings_->sz_dhr_xadName.clear();
    settings_->sz_dhr_xfdName.clear();
    settings_->sz_hdr_cmd_ok_caption.clear();
    settings_->sz_hdr_hlpName.clear();
    settings_->sz_hdr_xad_xPath.clear();
    settings_->sz_hdr_xfd_xPath.clear();
}

void xmlWin::extrnUnload() {
    ReleaseControls();
    form_->Unload(UnloadMode::Code);
}

}  // namespace forms
