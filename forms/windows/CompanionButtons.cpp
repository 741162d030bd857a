// The "..." companion buttons of value fields: a colour, a font or a
// folder chosen in its dialog is written into the field the button serves
// (its target); a cancelled dialog leaves the target as it was. The focus
// goes back to the target either way.
#include <cmath>
#include <string>

#include "forms/controls/Windows.h"
#include "forms/engine/Dom.h"
#include "forms/modules/Caseless.h"
#include "forms/modules/Common.h"
#include "forms/modules/Shell.h"
#include "forms/modules/Tags.h"
#include "forms/modules/Text.h"
#include "forms/modules/TypedValues.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"

namespace forms {

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
// Start colour given, full dialog open, any colour.
constexpr DWORD kColourFlags = 0x103;
// Screen fonts, no style and no script choice.
constexpr DWORD kFontFlags = 0x00000001 | 0x00100000 | 0x00800000;
constexpr LONG kBoldWeight = 700;
constexpr std::int16_t kTagOption = 3;
constexpr char16_t kFolderCacheKey[] = u"DIR_CACHE";
constexpr char16_t kFolderStartKey[] = u"DEFAULTFOLDEROPENSTARTUP";

std::u16string Decimal(std::uint64_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// The colour a field's text starts the dialog at: a number up to white
// unchanged, a larger one white, anything else black.
COLORREF StartColour(const std::u16string& text) {
    double v = 0;
    if (!LeadingNumber(TrimBlanks(text), v) || !(v > 0)) return 0;
    return v >= kWhite ? kWhite : static_cast<COLORREF>(v);
}

std::u16string PointSizeText(INT tenths) {
    const std::u16string whole = Decimal(static_cast<std::uint64_t>(tenths / 10));
    return tenths % 10 ? whole + u"." + Decimal(static_cast<std::uint64_t>(tenths % 10)) : whole;
}

std::u16string WindowClassName(HWND w) {
    WCHAR name[261] = {};
    const int n = GetClassNameW(w, name, 260);
    return std::u16string(reinterpret_cast<const char16_t*>(name), n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace

void xmlWin::ChooseColourFor(Control& target) {
    COLORREF custom[16] = {};
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = form_->Window();
    cc.rgbResult = StartColour(target.Text());
    cc.lpCustColors = custom;
    cc.Flags = kColourFlags;
    // Only a chosen colour is written, and always as a colour number.
    if (ChooseColorW(&cc)) target.SetText(Decimal(cc.rgbResult & kWhite));
}

void xmlWin::ChooseFontFor(Control& target, const std::u16string& part) {
    LOGFONTW font{};
    CHOOSEFONTW cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = form_->Window();
    cf.lpLogFont = &font;
    cf.Flags = kFontFlags;
    if (!ChooseFontW(&cf)) return;
    const std::u16string which = dom::UpperAscii(part);
    if (which == u"NAME") {
        target.SetText(reinterpret_cast<const char16_t*>(font.lfFaceName));
    } else if (which == u"SIZE") {
        target.SetText(PointSizeText(cf.iPointSize));
    } else if (which == u"STYLE") {
        const bool bold = font.lfWeight >= kBoldWeight, italic = font.lfItalic != 0;
        target.SetText(bold && italic ? u"Bold Italic" : bold ? u"Bold" : italic ? u"Italic" : u"Regular");
    }
}

void xmlWin::ChooseFolderFor(Control& target, const std::u16string& startFolder) {
    std::u16string start = startFolder;
    const std::u16string current = target.Text();
    if (!current.empty()) start = current;
    std::u16string fixed;
    if (settings_->colSP && GetCacheItem(kFolderStartKey, settings_->colSP.get(), fixed) && !fixed.empty())
        start = fixed;
    std::u16string folder = BrowseForFolder(form_->Window(), start);
    if (folder.empty()) return;
    if (folder.back() != u'\\') folder += u'\\';
    for (std::int32_t i = 0; i < target.ListCount(); ++i)
        if (SameKey(target.List(i), folder)) {
            target.SetListIndex(i);
            return;
        }
    target.AddItem(folder, 0);
    target.SetListIndex(0);
    if (!settings_->colSP) settings_->colSP = std::make_shared<TextCollection>();
    std::u16string former;
    const bool had = GetCacheItem(kFolderCacheKey, settings_->colSP.get(), former) && !former.empty();
    settings_->colSP->Remove(kFolderCacheKey);
    settings_->colSP->Add(kFolderCacheKey, folder + u"\r\n" + (had ? former : u""));
    FitComboDropWidth(target.Window());
}

void xmlWin::ChooseDateFor(Control& button, Control& target) {
    date_frm picker;
    RECT at{};
    GetWindowRect(button.Window(), &at);
    SetWindowPos(picker.Window().Window(), nullptr, at.left, at.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    picker.ShowModal(form_.get());
    std::u16string date = picker.dateSelected();
    // Only a whole date (yyyymmdd) is written.
    if (date.size() == 8 && DateToDisplay(date)) target.SetText(date);
}

void xmlWin::RunCommandButton(Control& button, WindowHandle own) {
    std::u16string language = u"VBScript", procedure = GetTagField(button.Tag(), kTagOption);
    if (const std::size_t colon = procedure.find(u':'); colon != std::u16string::npos) {
        language = procedure.substr(0, colon);
        procedure = procedure.substr(colon + 1);
    }
    if (procedure.empty()) procedure = GetTagField(button.Tag(), kTagPath);
    std::u16string command = language + u":" + procedure + u":CMDBTN", text, args;
    std::int32_t status = 0, result = 0;
    if (events.doScript) events.doScript(command, text, args, status, result);
    // No script took the click (or it returned 1): the host hears of it.
    if (result == 1 && events.SetEvent) events.SetEvent(procedure, u"OnClick", u"", language, own);
}

void xmlWin::CheckPendingOnLeave(Control& companion) {
    const std::shared_ptr<Control> pending = ctrlPending_.lock();
    if (!pending || !pending->Loaded() || pending.get() == &companion) {
        ctrlPending_.reset();
        return;
    }
    // The focus in a list's edit field stands for the list.
    HWND focus = GetFocus();
    if (focus && GetParent(focus) && ContainsAsciiCaseless(WindowClassName(GetParent(focus)), u"COMBOBOX"))
        focus = GetParent(focus);
    Control* focused = nullptr;
    const bool generated = focus && FindControlByHwnd(*form_, HandleOf(focus), focused) && focused;
    std::int16_t group = 0;
    if (pending->Kind() == ControlKind::ComboBox && IsInGroup(*pending, group) && group >= 1 && generated &&
        EqualsAsciiCaseless(companion.Name(), u"ctrl_btn") && GetTagField(companion.Tag(), kTagPath) == u"GROUP") {
        double served = 0;
        // On to another button of the same selector: that one checks.
        if (LeadingNumber(GetTagField(focused->Tag(), kTagName), served) &&
            static_cast<WindowHandle>(served) == pending->hWnd())
            return;
        ctrlPending_.reset();
        const std::u16string key(TrimBlanks(pending->Text()));
        for (std::int32_t i = 0; i < pending->ListCount(); ++i)
            if (pending->List(i) == key) return;
        CheckGroupKeyNew(*pending);
        return;
    }
    ctrlPending_.reset();
    // Back in the box itself: its own leave checks it.
    if (!focus || focus == pending->Window() || GetParent(focus) != GetParent(companion.Window())) return;
    bool buddy = false;
    if (IsBuddy(companion, *pending, buddy) && buddy) CheckTextValue(*pending);
}

bool xmlWin::CompanionClick(Control& button) {
    double handle = 0;
    Control* target = nullptr;
    if (!settings_ || !LeadingNumber(GetTagField(button.Tag(), kTagName), handle) ||
        !FindControlByHwnd(*form_, static_cast<WindowHandle>(handle), target) || !target)
        return false;
    const std::u16string action = GetTagField(button.Tag(), kTagPath);
    const std::u16string option = GetTagField(button.Tag(), kTagOption);
    if (TagTypeCode(button.Tag()) == kTypeCommand) {
        RunCommandButton(button, static_cast<WindowHandle>(handle));
        return true;
    }
    if (action == u"COLOR") {
        ChooseColourFor(*target);
    } else if (action == u"FONT") {
        ChooseFontFor(*target, option);
    } else if (action == u"DIR") {
        ChooseFolderFor(*target, option);
    } else if (action == u"FILE") {
        std::u16string none;
        ChooseFileForButton(button, false, none);
    } else if (action == u"USERINPUT") {
        std::u16string text = target->Text();
        if (events.doUserDlg) events.doUserDlg(text);
        if (!text.empty() && events.doUserDlg) target->SetText(text);
    } else if (action == u"DATE") {
        ChooseDateFor(button, *target);
    } else if (action == u"PRJ" || action == u"SRSINFO") {
        SpatialReferenceClick(button, *target);
        return true;
    } else if (action == u"GROUP") {
        if (!GroupClick(button, *target)) return true;
    } else {
        return false;  // the other actions have handlers of their own
    }
    ClickWindow(target->hWnd());
    return true;
}

}  // namespace forms
