/*
 * Moves values between the records of the settings object and the controls of a form window. When
 * loading, a control's tag gives the name, path and type code; the record text found with them is
 * turned into its shown form and put into the control in the way its kind needs. When storing, the
 * text is turned back, offered to the caller's check and only then written into the record.
 * Controls outside a group use the first entry of colNodes_, while group members are looked up in
 * colGrps_xml by entry number, counted from 1.
 */
#include "forms/modules/ValueStore.h"

#include "forms/modules/Caseless.h"
#include "forms/modules/Common.h"
#include "forms/modules/ListValues.h"
#include "forms/modules/Records.h"
#include "forms/modules/Tags.h"
#include "forms/modules/Text.h"
#include "forms/modules/TypedValues.h"
#include "platform/forms/form.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace forms {

namespace {

constexpr std::int16_t kLocaleDecimal = 14;
// A combo box with this marker picks the group entry: it shows the entry number as its selection
// and no record value.
constexpr std::int16_t kMarkerSelector = 10;

void Replace(std::u16string& text, char16_t from, char16_t to) {
    for (char16_t& c : text)
        if (c == from) c = to;
}

std::u16string UpperTypeName(const Control& control) {
    std::u16string name(control.TypeName());
    for (char16_t& c : name)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return name;
}

// Splits at the first colon: "/a/b:/c/d" returns "/a/b" and sets truePath to "/c/d". Without a
// colon the whole path is returned and truePath becomes empty.
std::u16string CutAtColon(const std::u16string& path, std::u16string& truePath) {
    const std::size_t colon = path.find(u':');
    truePath = colon == std::u16string::npos ? std::u16string() : path.substr(colon + 1);
    return path.substr(0, colon);
}

// Callers compare the result with a path that has "/" appended, so both sides must keep that
// trailing slash.
std::u16string ParentOf(const std::u16string& path) {
    std::u16string parent;
    GetXPathParent(parent, path);
    return parent;
}

void FillListBox(Control& list, std::u16string value, std::int16_t type, char16_t separator,
                 clssGlobals_& settings, ItemValueTable& items) {
    const std::int32_t count = list.ListCount();
    if (count == 0) return;
    HWND h = list.Window();
    for (std::int32_t i = 0; i < count; ++i) SendMessageW(h, LB_SETSEL, FALSE, i);
    // A single-selection list takes no LB_SETSEL: its selection is cleared
    // apart, so that a value no item shows selects nothing.
    if (!(GetWindowLongW(h, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)))
        SendMessageW(h, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    // The separator goes in before the mapping to list text, so the lookup works with the user's
    // notation. A separator of 0 means none is known, and the value keeps its ".".
    if (type == kTypeFloat && separator) Replace(value, u'.', separator);
    std::u16string texts;
    MapValuesToListText(list, value, texts, settings, items);
    std::size_t start = 0;
    // With "a;b" (size 3) start takes 0 and 2, and 4 ends the loop. The "<=" lets an empty text
    // through once, as one empty part.
    while (start <= texts.size()) {
        std::size_t end = texts.find(u';', start);
        if (end == std::u16string::npos) end = texts.size();
        const std::u16string one = texts.substr(start, end - start);
        const LRESULT i = SendMessageW(h, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(one.c_str()));
        if (i >= 0) SendMessageW(h, LB_SETSEL, TRUE, i);
        start = end + 1;
    }
}

void FillComboBox(Control& combo, std::u16string value, std::int16_t type, char16_t separator, std::int16_t n,
                  std::int16_t marker, clssGlobals_& settings, ItemValueTable& items, bool reloading) {
    HWND h = combo.Window();
    if (marker == kMarkerSelector) {
        // Entries count from 1 and list items from 0, so entry 3 selects item 2.
        SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(n - 1), 0);
        return;
    }
    if (type == kTypeFloat && separator) Replace(value, u'.', separator);
    std::u16string text;
    MapValuesToListText(combo, value, text, settings, items);
    std::u16string name, second, rest;
    // Tried only when the mapping left the value as it was, so a text already found for the value
    // is not overwritten.
    if (text == value && ParseQuotedLabel(value, name, second, rest)) {
        std::u16string shown;
        SelectSpatialReference(combo, value + u"\r\n", settings, shown, items);
        text = shown;
    }
    LRESULT index = SendMessageW(h, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    std::u16string id;
    // Outside a reload, a list with a jump script starts at item 0 whatever its record holds.
    if (!reloading && HasJumpScript(combo.Tag(), id, settings)) index = 0;
    SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // Must follow CB_SETCURSEL, because selecting -1 also clears the edit field. A value that no
    // item matches is thus still visible where the combo box has an edit field.
    if (index == CB_ERR && !IsDropDownList(combo)) SetWindowTextW(h, text.c_str());
}

}  // namespace

bool IsDropDownList(const Control& control) {
    if (control.Kind() != ControlKind::ComboBox) return false;
    // The two low style bits hold the combo box kind, so they are compared as a whole; testing
    // single bits would confuse the kinds.
    if ((GetWindowLongW(control.Window(), GWL_STYLE) & 3) == CBS_DROPDOWNLIST) return true;
    return EqualsAsciiCaseless(control.Name(), u"ctrl_cb");
}

void ShowGroupEntry(Form& window, std::int16_t n, bool skip, const std::u16string& groupPath,
                    clssGlobals_& settings, ItemValueTable& items, bool reloading) {
    std::u16string decimal;
    // Stays 0 unless the locale gives exactly one character, and 0 turns the decimal replacement
    // off.
    const char16_t separator = GetLocaleText(kLocaleDecimal, decimal) && decimal.size() == 1 ? decimal[0] : 0;
    const xmlInstance* plain =
        settings.colNodes_ && !settings.colNodes_->empty() ? settings.colNodes_->front().get() : nullptr;
    for (Control* c : window.Controls()) {
        const std::u16string upper = UpperTypeName(*c);
        if (upper != u"TEXTBOX" && upper != u"CHECKBOX" && upper != u"LISTBOX" && upper != u"COMBOBOX") continue;
        const std::u16string& tag = c->Tag();
        if (tag.empty() || ContainsAsciiCaseless(tag, u"USER_TYPE")) continue;
        const std::int16_t type = TagTypeCode(tag);
        if (type == kTypeNoValue || type == kTypeCommand) continue;
        const std::u16string name = GetTagField(tag, kTagName);
        std::u16string truePath;
        const std::u16string fullPath = GetTagField(tag, kTagPath);
        const std::u16string cut = CutAtColon(fullPath, truePath);
        std::u16string value;
        std::int16_t marker = 0;
        const bool inGroup = IsInGroup(*c, marker);
        // False for an empty groupPath, so every group member then reads entry 1. With n = 3,
        // direct members of groupPath read entry 3 and those of other groups entry 1.
        const bool ofThisGroup = !groupPath.empty() && groupPath + u"/" == ParentOf(cut);
        if (inGroup) {
            std::int16_t entry = ofThisGroup ? n : 1;
            std::u16string mode;
            FoundRecord record;
            if (settings.colGrps_xml &&
                FindDefinitionInfo(*settings.colGrps_xml, name, cut, truePath, entry, mode, settings, record))
                value = mode;
        } else if (plain) {
            FoundRecord record;
            // The record is either a node or an attribute; the attribute is read only when node is
            // null. If nothing is found, value stays empty and replaces what the control showed
            // before.
            if (FindNodeInfo(name, *plain, record, fullPath))
                value = record.node ? record.node->szValue : record.attribute->szValue;
        }
        // Must stand before the first write to the control, so that skipped controls keep their
        // present content.
        if (skip && inGroup && (marker == kMarkerSelector || groupPath + u"/" != ParentOf(cut))) continue;
        if (upper == u"TEXTBOX") {
            // A date such as "20240305" is shown as "05/03/2024". The result is not tested: text
            // that is no stored date is shown unchanged.
            if (type == kTypeDate || type == kTypeDateNR)
                DateToDisplay(value);
            else if (type == kTypeTime || type == kTypeTimeNR)
                TimeToDisplay(value);
            else if (type == kTypeFloat && separator)
                Replace(value, u'.', separator);
            c->SetText(value);
        } else if (upper == u"CHECKBOX") {
            c->SetValue(IsTrueString(value) ? 1 : 0);
        } else if (upper == u"LISTBOX") {
            FillListBox(*c, value, type, separator, settings, items);
        } else {
            FillComboBox(*c, value, type, separator, n, marker, settings, items, reloading);
        }
    }
}

bool SetValue(Form& window, Control& control, const std::u16string& name, std::u16string& value,
              const std::u16string& path, clssGlobals_& settings, const ValueCheck& check) {
    FoundRecord record;
    const xmlInstance* plain =
        settings.colNodes_ && !settings.colNodes_->empty() ? settings.colNodes_->front().get() : nullptr;
    if (plain && FindNodeInfo(name, *plain, record, path)) {
        const std::int16_t type = TagTypeCode(control.Tag());
        if (type == kTypeDate || type == kTypeDateNR) {
            // A date already in stored form is left alone, so callers may pass either form.
            if (!IsStoredDate(value)) DateToStored(value);
        } else if (type == kTypeTime || type == kTypeTimeNR) {
            TimeToStored(value);
        } else if (type == kTypeFloat) {
            std::u16string decimal;
            if (GetLocaleText(kLocaleDecimal, decimal) && decimal.size() == 1) Replace(value, decimal[0], u'.');
        }
        // Runs after the conversion, so the check sees the stored form. A refusal leaves the
        // record untouched, but the caller's value has already been converted.
        if (check && !check(name, value, path)) return false;
        // A hidden control still gets its value stored, but neither becomes g_ctrlAtPrompt nor
        // marks the settings as changed. shared_from_this needs the control to be owned by a
        // shared_ptr.
        if (control.Visible()) {
            settings.g_ctrlAtPrompt = control.shared_from_this();
            MarkDirty(settings);
        }
        (record.node ? record.node->szValue : record.attribute->szValue) = value;
        return true;
    }
    std::int16_t marker = 0;
    // Reached only when no plain record matched. Unlike above, a hidden control stores nothing
    // here.
    if (!control.Visible() || !IsInGroup(control, marker)) return false;
    if (check && !check(name, value, path)) return false;
    std::u16string truePath;
    const std::u16string parent = ParentOf(CutAtColon(path, truePath));
    bool stored = false;
    // The selector is the combo box whose own path is the parent of the member's path. The loop
    // does not stop at the first match, so each matching combo box can direct a write to its
    // entry.
    for (Control* combo : window.Controls(u"ComboBox")) {
        const std::u16string& tag = combo->Tag();
        if (tag.empty() || GetTagField(tag, kTagPath) + u"/" != parent) continue;
        // The list index counts from 0 and entries from 1: item 2 means entry 3.
        std::int16_t entry = static_cast<std::int16_t>(combo->ListIndex() + 1);
        std::u16string mode;
        FoundRecord found;
        if (settings.colGrps_xml && FindDefinitionInfo(*settings.colGrps_xml, GetTagField(control.Tag(), kTagName),
                                                       path, truePath, entry, mode, settings, found)) {
            (found.node ? found.node->szValue : found.attribute->szValue) = value;
            stored = true;
        }
    }
    MarkDirty(settings);
    return stored;
}

}  // namespace forms
