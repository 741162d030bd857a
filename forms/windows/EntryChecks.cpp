// The content window's check of a value as the focus leaves its control:
// the value type and the rule of the control's tag, and the entry error of
// a refused value.
#include <limits>

#include "forms/engine/Dom.h"
#include "forms/modules/Caseless.h"
#include "forms/modules/Common.h"
#include "forms/modules/Tags.h"
#include "forms/modules/Text.h"
#include "forms/modules/TypedValues.h"
#include "forms/windows/ContentWindow.h"
#include "forms/windows/Frame.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"
#include "platform/win32/debug.h"

namespace forms {

namespace {

// Decides whether the value in a control may stand when the focus leaves it, and reports a
// refusal. CheckTextValue runs either the script rule named in the tag or the built-in tests for
// type, percent, list, range and file. For a refused value ReportInvalidValue picks the message,
// looking for the control's own text through GetXadAttrText, and ShowEntryError displays it. The
// control is remembered in entryRefused_ until it passes, and in focusReturn_ while the focus
// travels back to it.
constexpr std::int32_t kEntryErrorStatus = 100;
constexpr std::int32_t kRuleWithoutScript = 413;
// kReasonKeepFile never reaches ReportInvalidValue: that refusal shows no entry error.
constexpr std::int32_t kReasonRule = 0, kReasonRange = 1, kReasonKeepFile = 2;
// Message codes chosen by the tag's rule keyword, which replace the plain type code in
// ReportInvalidValue.
constexpr std::int32_t kCodePercent = 14, kCodeOptionalPercent = 15, kCodeList = 16;
constexpr std::uint32_t kInformationOk = 64;
// A script rule's result no script engine answered.
constexpr std::int32_t kNoAnswer = std::numeric_limits<std::int32_t>::min();
constexpr std::size_t kDocumentPrefix = 10;  // "/#document"

struct TypeMessage {
    std::int32_t code;
    const char16_t* message;
    const char16_t* format;
};
// A code without a row here shows only the general lead-in text.
constexpr TypeMessage kMessages[] = {
    {2, u"expecting a number", nullptr},
    {3, u"expecting an integer number", nullptr},
    {4, u"expecting a valid date", u"Format: DD/MM/YYYY"},
    {5, u"expecting a valid date or N/R", u"Format: DD/MM/YYYY / N/R"},
    {6, u"expecting a valid time", u"Format: HH:MM:SSSS"},
    {7, u"expecting a valid time or N/R", u"Format: HH:MM:SSSS / N/R"},
    {8, u"expecting a valid date and time", u"Format: YYYYMMDDTHHMMSS"},
    {kCodePercent, u"expecting a number with '%' at the end", nullptr},
    {kCodeOptionalPercent, u"expecting a number with or without '%' at the end", nullptr},
    {kCodeList, u"expecting a number/comma delimited list of numbers", nullptr},
};

// Inner blanks go too: "[ 1 - 10 ]" becomes "[1-10]".
std::u16string WithoutBlanks(std::u16string_view text) {
    std::u16string out;
    for (char16_t c : text)
        if (c != u' ' && c != u'\t') out += c;
    return out;
}

// The element path of a definition path: "/" and the path after
// "/#document", up to its true parent part.
bool ElementPath(const std::u16string& field, std::u16string& path) {
    if (field.empty() || field.find(u"/#document") == std::u16string::npos || field.size() < kDocumentPrefix)
        return false;
    path = u"/" + field.substr(kDocumentPrefix, field.find(u':') == std::u16string::npos
                                                    ? std::u16string::npos
                                                    : field.find(u':') - kDocumentPrefix);
    return true;
}

}  // namespace

bool xmlWin::CheckTextValue(Control& ctl) {
    if (!settings_ || !ctl.Loaded()) return false;
    clssGlobals_& g = *settings_;
    // Nothing is tested while the user is on Cancel.
    if (g.gWndCancelBtn != 0 && GetFocus() == HwndOf(g.gWndCancelBtn)) return false;
    const std::shared_ptr<Control> returning = focusReturn_.lock();
    // While another refused control is waiting for the focus, this one is let through unchecked.
    // Once the awaited control arrives, or is gone or unloaded, the wait ends.
    if (returning && returning.get() != &ctl && returning->Loaded()) return false;
    focusReturn_.reset();
    const std::u16string& tag = ctl.Tag();
    // A tag that mentions USER_TYPE anywhere exempts the control from every check below.
    if (ContainsAsciiCaseless(tag, u"USER_TYPE")) return false;
    const std::u16string keyword = GetTagField(tag, kTagRule);
    std::u16string text = ctl.Text();
    bool refused = false;
    std::int32_t reason = kReasonRule;
    std::u16string rangeText;
    // A colon marks a script rule, "language:procedure". This branch always returns, so a control
    // with such a rule gets no type, range or file check.
    if (keyword.find(u':') != std::u16string::npos) {
        std::u16string command = keyword, value = text, args;
        std::int32_t status = 0, result = kNoAnswer;
        // The script works on copies; what it writes to them does not reach the control. Without a
        // handler the result stays kNoAnswer.
        if (events.doScript) events.doScript(command, value, args, status, result);
        if (result == kNoAnswer) {
            // No script has the rule's language: the value cannot pass;
            // say so, and which rule, rather than refusing in silence.
            g.gnStatusCode = kRuleWithoutScript;
            g.gszStatusString = u"Validation rule '" + keyword + u"' failed: no script of the language '" +
                                keyword.substr(0, keyword.find(u':')) + u"'";
            std::u16string title = LoadResText(113);
            // A non-zero result accepts the value and zero refuses it.
            ShowMessage(g.gszStatusString, kInformationOk, g, title);
        } else if (result != 0) {
            if (entryRefused_.lock().get() == &ctl) entryRefused_.reset();
            return false;
        }
        entryRefused_ = ctl.weak_from_this();
        // A zero result with status 0 refuses the value but leaves the focus where it went.
        if (status != 0 || result == kNoAnswer) {
            focusReturn_ = ctl.weak_from_this();
            ClickWindow(ctl.hWnd());
        }
        return true;
    }
    const std::int16_t type = TagTypeCode(tag);
    if (type >= kTypeDate && type <= kTypeDateTime) {
        // An empty date or time passes.
        if (!text.empty()) {
            const bool visible = g.gxfdVisible;
            // The flag is down only during the type test; its former value is put back, whatever
            // it was.
            g.gxfdVisible = false;
            const bool typed = CheckTypedValue(text, type);
            g.gxfdVisible = visible;
            // The length test refuses short forms even if the type test takes them: "1/2/2024" has
            // 8 characters where a date needs 10. The N/R types skip it, since "N/R" itself has
            // three.
            const std::size_t least = type == kTypeTime ? 8 : 10;
            if (type == kTypeDateNR || type == kTypeTimeNR)
                refused = !typed;
            else
                refused = !typed || text.size() < least;
        }
    } else if (type == kTypeFloat || type == kTypeInt) {
        // For a picked line the value behind the item is tested, not its caption.
        if (ctl.Kind() == ControlKind::ComboBox && ctl.ListIndex() >= 0)
            items_.Find(GetItemValueId(ctl, ctl.ListIndex()), text);
        const bool percent = keyword == u"_%_", optionalPercent = keyword == u"_N%_", list = keyword == u"_CD_";
        bool removed = false, listFailed = false;
        // The sign must be the only one and stand last: "50%" is tested as "50", while "5%%" keeps
        // both signs and goes to the number test as it is.
        if ((percent || optionalPercent) && !text.empty() && text.find(u'%') == text.size() - 1) {
            text.pop_back();
            removed = true;
        }
        if (list)
            for (const std::u16string& piece : SplitAll(text, u","))
                if (!CheckTypedValue(piece, type)) {
                    listFailed = true;
                    break;
                }
        // The order of these cases matters. Under "_%_", "50%" passes because its sign was
        // removed, while "50" reaches the percent case and is refused. Under "_N%_" both pass. For
        // a list the test of the whole text does not count, only that of its pieces.
        if (!CheckTypedValue(text, type) && !list) {
            refused = true;
        } else if (removed) {
            text += u'%';
        } else if (percent) {
            refused = !text.empty();
        } else if (list) {
            refused = listFailed;
        }
        std::u16string element;
        if (!refused && keyword.find(u"_RANGE_") != std::u16string::npos && !TrimBlanks(text).empty() &&
            ElementPath(GetTagField(tag, kTagPath), element)) {
            // The range is kept in an attribute named after the element itself: for "//a/b" the
            // query is "//a/b/@b_LIST_". Without that attribute no limit applies.
            const std::u16string attribute = element.substr(element.rfind(u'/') + 1);
            std::vector<_com_ptr_t<IXMLDOMNode>> found;
            std::u16string range;
            if (g.xad_ && dom::Select(g.xad_, element + u"/@" + attribute + u"_LIST_", found) && !found.empty()) {
                range = WithoutBlanks(dom::ValueOf(found.front()));
                std::u16string bare;
                for (char16_t c : range)
                    if (c != u'[' && c != u']') bare += c;
                const std::vector<std::u16string> ends = SplitAll(bare, u"-");
                double low = 0, high = 0, v = 0;
                // "[1-10]" splits into 1 and 10. Both ends are allowed, so 10 passes and 12 is
                // refused. Fewer than two parts means no range test.
                if (ends.size() >= 2) {
                    LeadingNumber(ends[0], low);
                    LeadingNumber(ends[1], high);
                    LeadingNumber(text, v);
                    if (v < low || v > high) {
                        refused = true;
                        reason = kReasonRange;
                        rangeText = range;
                    }
                }
            }
        }
    }
    // Runs last, so the user is not asked about a file when the value has already failed. Number
    // and date boxes are left out.
    if (!refused && ctl.Kind() == ControlKind::TextBox && (type < kTypeFloat || type > kTypeDateTime)) {
        // A box of a save-file button whose file the user would not replace.
        bool cancel = false;
        if (CheckFileOverwrite(ctl, cancel) && cancel) {
            refused = true;
            reason = kReasonKeepFile;
        }
    }
    if (!refused) {
        // Passing clears only this control's own refusal; one recorded for another control stays.
        if (entryRefused_.lock().get() == &ctl) entryRefused_.reset();
        return false;
    }
    if (reason != kReasonKeepFile) ReportInvalidValue(ctl, reason, rangeText);
    entryRefused_ = ctl.weak_from_this();
    SharedFrameState().LastFocusHwnd = 0;
    // The tab strip gets the first chance to restore the focus, and its failure is recorded for
    // the frame. With no tab strip, LastFocusHwnd stays 0.
    if (tabFocus && !tabFocus()) SharedFrameState().LastFocusHwnd = -666;
    // Must be set before the click below: moving the focus makes another control lose it, and that
    // control's check has to see that a return is under way.
    focusReturn_ = ctl.weak_from_this();
    ClickWindow(ctl.hWnd());
    return true;
}

// Two answers: the return value tells whether the tag opens with the handle of an existing window,
// and isBuddy whether that window is the text box. On false isBuddy keeps the caller's value.
bool xmlWin::IsBuddy(const Control& activeCtl, const Control& textBox, bool& isBuddy) const {
    const std::u16string& tag = activeCtl.Tag();
    const std::size_t comma = tag.find(u',');
    if (comma == std::u16string::npos) return false;
    double handle = 0;
    if (!LeadingNumber(std::u16string_view(tag).substr(0, comma), handle)) return false;
    const WindowHandle served = static_cast<WindowHandle>(handle);
    // Turns down a handle whose window has since been destroyed.
    if (served == 0 || !IsWindow(HwndOf(served))) return false;
    isBuddy = served == textBox.hWnd();
    return true;
}

void xmlWin::ReportInvalidValue(const Control& ctl, std::int32_t reason, const std::u16string& rangeText) {
    const std::u16string& tag = ctl.Tag();
    std::int32_t code = TagTypeCode(tag);
    const std::u16string keyword = GetTagField(tag, kTagRule);
    if (keyword == u"_%_") code = kCodePercent;
    if (keyword == u"_N%_") code = kCodeOptionalPercent;
    if (keyword == u"_CD_") code = kCodeList;
    std::u16string message;
    // The control's own validation text takes precedence, even over the range message.
    bool found = GetXadAttrText(ctl, LocalizedKey(GetTagField(tag, kTagName), u"_VALIDATIONTEXT_"), message);
    if (reason == kReasonRange && !found) {
        message = u"Value out of range, please enter a value between " + rangeText;
        found = true;
    }
    // With no text found, the code selects the standard message.
    ShowEntryError(code, found, message);
}

// Reads from the first element that matches the control's path. An absent attribute also leaves a
// debug note; a path that cannot be used or matches nothing fails without one.
bool xmlWin::GetXadAttrText(const Control& ctl, const std::u16string& attrName, std::u16string& text) const {
    std::u16string element;
    if (!settings_ || !settings_->xad_ || !ElementPath(GetTagField(ctl.Tag(), kTagPath), element)) return false;
    std::vector<_com_ptr_t<IXMLDOMNode>> found;
    if (!dom::Select(settings_->xad_, element, found) || found.empty()) return false;
    if (dom::AttributeOf(found.front(), attrName, text)) return true;
    const std::u16string note = u"*Attribute {" + attrName + u"} not found!";
    OutputDebugStringW(note.c_str());
    return false;
}

// With hasText the text is shown as given, even when empty. Otherwise code 4 yields the lead-in,
// "expecting a valid date" and, on a second line, the format.
void xmlWin::ShowEntryError(std::int32_t typeCode, bool hasText, const std::u16string& text) {
    if (!settings_) return;
    std::u16string status = text;
    if (!hasText) {
        status = LoadResText(108) + u" ";
        for (const TypeMessage& m : kMessages)
            if (m.code == typeCode) {
                status += m.message;
                if (m.format) status += u"\r\n" + std::u16string(m.format);
            }
    }
    // Status text and code are set before the message appears, so they are already current while
    // it is open.
    settings_->gszStatusString = status;
    settings_->gnStatusCode = kEntryErrorStatus;
    std::u16string title = LoadResText(113);
    ShowMessage(settings_->gszStatusString, kInformationOk, *settings_, title);
}

}  // namespace forms
