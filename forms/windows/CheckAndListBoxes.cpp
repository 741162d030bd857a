// The content window's check boxes and list boxes: a click writes the new
// state in the word pair the stored value already uses, or the selection
// in stored values.
#include "forms/modules/Caseless.h"
#include "forms/modules/Common.h"
#include "forms/modules/ListValues.h"
#include "forms/modules/Records.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"

namespace forms {

namespace {

struct WordPair {
    const char16_t* on;
    const char16_t* off;
};

// The words a check box writes, chosen by the value its node holds.
WordPair PairFor(const std::u16string& stored) {
    std::u16string bare;
    for (char16_t c : stored)
        if (c != u'"') bare += c;
    if (EqualsAsciiCaseless(bare, u"YES") || EqualsAsciiCaseless(bare, u"NO")) return {u"yes", u"no"};
    if (EqualsAsciiCaseless(bare, u"ON") || EqualsAsciiCaseless(bare, u"OFF")) return {u"ON", u"OFF"};
    if (bare == u"1" || bare == u"0") return {u"1", u"0"};
    return {u"true", u"false"};
}

// The free-entry text box attached to a list box, if any.
Control* FreeEntryBox(const Form& form, const Control& listBox) {
    for (Control* c : form.Controls(u"TextBox")) {
        if (c->Index() < 1 || !ContainsAsciiCaseless(c->Tag(), u"USER_TYPE")) continue;
        double handle = 0;
        if (LeadingNumber(GetTagField(c->Tag(), kTagPath), handle) && static_cast<WindowHandle>(handle) == listBox.hWnd())
            return c;
    }
    return nullptr;
}

}  // namespace

bool xmlWin::MarkChanged() {
    if (!settings_) return false;
    MarkDirty(*settings_);
    return !settings_->g_IsIntrnChange;
}

void xmlWin::CheckBoxClick(EventArgs& args) {
    Control& c = *args.control;
    // The loader's own fill writes nothing back.
    if (!settings_->g_IsIntrnChange && IsValueControl(c)) {
        std::int16_t marker = 0;
        const bool inGroup = IsInGroup(c, marker);
        const std::u16string name = GetTagField(c.Tag(), kTagName);
        const std::u16string path = GetTagField(c.Tag(), kTagPath);
        const std::size_t n = static_cast<std::size_t>(nVisibleTabIndex_);
        const xmlInstance* entry =
            settings_->colNodes_ && n >= 1 && n <= settings_->colNodes_->size() ? (*settings_->colNodes_)[n - 1].get()
                                                                               : nullptr;
        FoundRecord record;
        if (entry && FindNodeInfo(name, *entry, record, path)) {
            std::u16string& value = record.node ? record.node->szValue : record.attribute->szValue;
            const WordPair pair = PairFor(value);
            value = c.Value() == 1 ? pair.on : pair.off;
            if (c.Visible()) MarkChanged();
        } else if (inGroup) {
            StoreValue(c, c.Value() == 1 ? u"true" : u"false", true);
        }
    }
    RaiseControlEvent(args);
}

void xmlWin::ListBoxClick(EventArgs& args) {
    Control& c = *args.control;
    if (c.ListCount() == 0) return;
    if (!settings_->g_IsIntrnChange) {
        const std::u16string text = GetSelectedListText(c);
        std::u16string values;
        MapListValues(c, text, values, items_);
        if (values.empty()) values = text;
        // A free-entry box's text stays the last part.
        if (Control* typed = FreeEntryBox(*form_, c); typed && !typed->Text().empty())
            values += (values.empty() ? u"" : u";") + typed->Text();
        StoreValue(c, values, true);
    }
    RaiseControlEvent(args);
}

}  // namespace forms
