#include "forms/modules/ListValues.h"

#include <algorithm>
#include <cstdlib>

#include "forms/modules/Caseless.h"
#include "forms/modules/Common.h"
#include "forms/modules/Tags.h"
#include "forms/modules/TypedValues.h"
#include "platform/forms/control.h"
#include "platform/ui/controls/combobox.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"

namespace forms {
namespace {

constexpr std::u16string_view kSrsKey = u"SRS";
constexpr std::u16string_view kSrsPrefix = u"{SRS}";
constexpr LONG kDropMargin = 8;  // pixels beside the widest text

bool IsList(const Control& c) { return c.Kind() == ControlKind::ListBox || c.Kind() == ControlKind::ComboBox; }

std::vector<std::u16string_view> Split(std::u16string_view text, std::u16string_view separator) {
    std::vector<std::u16string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        out.push_back(text.substr(start, end == std::u16string_view::npos ? end : end - start));
        if (end == std::u16string_view::npos) return out;
        start = end + separator.size();
    }
}

std::u16string WithoutPercent(std::u16string_view s) {
    std::u16string out;
    for (char16_t c : s)
        if (c != u'%') out += c;
    return out;
}

std::string Narrow(std::u16string_view s) {
    std::string out;
    for (char16_t c : TrimBlanks(s)) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

bool ReadInteger(std::u16string_view s, long long& v) {
    const std::string n = Narrow(s);
    if (n.empty()) return false;
    char* end = nullptr;
    v = std::strtoll(n.c_str(), &end, 10);
    return *end == '\0';
}

bool ReadDouble(std::u16string_view s, double& v) {
    const std::string n = Narrow(s);
    if (n.empty()) return false;
    char* end = nullptr;
    v = std::strtod(n.c_str(), &end);
    return *end == '\0';
}

std::int32_t FindExact(const Control& combo, std::u16string_view text) {
    std::u16string t(text);
    return static_cast<std::int32_t>(
        SendMessageW(combo.Window(), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(t.c_str())));
}

// Widens the combo box's drop-down list to its widest item (never
// narrower than it was).
void FitDropWidth(const Control& combo) {
    HWND h = combo.Window();
    HDC dc = GetDC(h);
    if (dc == nullptr) return;
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(h, WM_GETFONT, 0, 0)));
    LONG widest = 0;
    for (std::int32_t i = 0; i < combo.ListCount(); ++i) {
        const std::u16string text = combo.List(i);
        SIZE ext{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &ext);
        widest = std::max(widest, ext.cx);
    }
    if (old) SelectObject(dc, old);
    ReleaseDC(h, dc);
    const LRESULT now = SendMessageW(h, CB_GETDROPPEDWIDTH, 0, 0);
    if (widest + kDropMargin > now) SendMessageW(h, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest + kDropMargin), 0);
}

}  // namespace

std::uint32_t ItemValueTable::Add(std::u16string_view value) {
    values_.emplace_back(value);
    return static_cast<std::uint32_t>(values_.size());
}

bool ItemValueTable::Find(std::uint32_t id, std::u16string& value) const {
    if (id == 0 || id > values_.size()) return false;
    value = values_[id - 1];
    return true;
}

std::uint32_t GetItemValueId(const Control& control, std::int32_t index) {
    const UINT message = control.Kind() == ControlKind::ComboBox ? CB_GETITEMDATA : LB_GETITEMDATA;
    const LRESULT d = SendMessageW(control.Window(), message, static_cast<WPARAM>(index), 0);
    return d <= 0 ? 0 : static_cast<std::uint32_t>(d);
}

void SetItemValueId(Control& control, std::int32_t index, std::uint32_t id) {
    const UINT message = control.Kind() == ControlKind::ComboBox ? CB_SETITEMDATA : LB_SETITEMDATA;
    SendMessageW(control.Window(), message, static_cast<WPARAM>(index), static_cast<LPARAM>(id));
}

bool MapListValues(const Control& control, std::u16string_view texts, std::u16string& values,
                   const ItemValueTable& items) {
    if (!IsList(control)) {
        values.clear();
        return true;
    }
    std::u16string out;
    const std::int32_t count = control.ListCount();
    for (std::u16string_view t : Split(texts, u";")) {
        std::u16string value(t);
        for (std::int32_t i = 0; i < count; ++i) {
            if (control.List(i) != t) continue;
            if (!items.Find(GetItemValueId(control, i), value)) value = control.List(i);
            break;
        }
        out += value + u";";
    }
    out.pop_back();
    values = std::move(out);
    return true;
}

bool MapValuesToListText(Control& control, std::u16string_view values, std::u16string& texts,
                         clssGlobals_& settings, ItemValueTable& items) {
    if (!IsList(control)) {
        texts.clear();
        return true;
    }
    const std::int16_t type = TagTypeCode(control.Tag());
    char16_t separator = 0;
    const bool haveSeparator = UserDecimalSeparator(separator);
    const std::int32_t count = control.ListCount();
    std::u16string out;
    bool lastFound = false;
    for (std::u16string_view v : Split(values, u";")) {
        std::u16string shown(v);
        lastFound = false;
        for (std::int32_t i = 0; i < count; ++i) {
            std::u16string a;
            if (!items.Find(GetItemValueId(control, i), a)) continue;
            if (type == kTypeInt) {
                long long x = 0, y = 0;
                if (ReadInteger(WithoutPercent(a), x) && ReadInteger(WithoutPercent(v), y) && x == y) {
                    shown = control.List(i);
                    lastFound = true;
                }
            } else if (type == kTypeFloat) {
                if (haveSeparator)
                    for (char16_t& c : a)
                        if (c == separator) c = u'.';
                double x = 0, y = 0;
                if (ReadDouble(WithoutPercent(a), x) && ReadDouble(WithoutPercent(v), y) && x == y) {
                    shown = control.List(i);
                    lastFound = true;
                }
            } else {
                const std::vector<std::u16string_view> parts = Split(a, u",");
                if (EqualsAsciiCaseless(parts[0], v)) {
                    shown = control.List(i);
                    lastFound = true;
                    break;
                }
                if (ContainsAsciiCaseless(parts[0], kSrsPrefix)) {
                    const std::u16string_view cached = parts[0].substr(std::min<std::size_t>(5, parts[0].size()));
                    std::u16string name, second, rest;
                    if (ParseQuotedLabel(v, name, second, rest) && EqualsAsciiCaseless(name, cached)) {
                        shown = std::u16string(cached);
                        if (parts.size() > 1) shown += u"," + std::u16string(parts[1]);
                        lastFound = true;
                        break;
                    }
                }
            }
        }
        out += shown + u";";
    }
    out.pop_back();
    std::u16string name, second, rest;
    if (!lastFound && control.Kind() == ControlKind::ComboBox && ParseQuotedLabel(out, name, second, rest)) {
        std::u16string picked;
        if (SelectSpatialReference(control, out + u"\r\n", settings, picked, items)) out = picked;
    }
    texts = std::move(out);
    return true;
}

bool HasJumpScript(std::u16string_view tag, std::u16string& id, const clssGlobals_& settings) {
    if (SplitTag(tag).size() <= kTagScriptId) return false;
    id = GetTagField(tag, kTagScriptId);
    if (!settings.colJmpID) return false;
    const std::u16string* entry = settings.colJmpID->Find(id);
    return entry != nullptr && !entry->empty();
}

bool ParseQuotedLabel(std::u16string_view entry, std::u16string& name, std::u16string& second, std::u16string& rest) {
    name.clear();
    rest.clear();
    const std::size_t open = entry.find(u'"');
    if (open == std::u16string_view::npos || open == 0) return false;
    const std::size_t close = entry.find(u'"', open + 1);
    const std::size_t bracket = entry.find(u'[');
    if (close != std::u16string_view::npos) {
        name = entry.substr(open + 1, close - open - 1);
    } else {
        if (bracket == std::u16string_view::npos) return false;
        name = entry.substr(0, bracket);
    }
    rest = bracket == std::u16string_view::npos ? entry : entry.substr(bracket);
    second.clear();
    name = std::u16string(TrimBlanks(name));
    return true;
}

bool SelectSpatialReference(Control& combo, std::u16string_view entry, clssGlobals_& settings, std::u16string& name,
                            ItemValueTable& items) {
    std::u16string parsed, second, rest;
    if (combo.Kind() != ControlKind::ComboBox || !ParseQuotedLabel(entry, parsed, second, rest)) return false;
    const std::u16string key = std::u16string(kSrsPrefix) + parsed;
    std::int32_t index = FindExact(combo, parsed);
    if (index < 0) {
        const std::u16string* cached = settings.colSP ? settings.colSP->Find(key) : nullptr;
        combo.AddItem(parsed);
        index = FindExact(combo, parsed);
        SetItemValueId(combo, index, items.Add(key));
        if (cached == nullptr || cached->empty()) {
            FitDropWidth(combo);
            if (!settings.colSP) settings.colSP = std::make_shared<TextCollection>();
            const std::u16string* old = settings.colSP->Find(std::u16string(kSrsKey));
            settings.colSP->Set(std::u16string(kSrsKey), std::u16string(entry) + (old ? *old : std::u16string()));
            settings.colSP->Add(key, std::u16string(entry));
        }
    }
    combo.SetListIndex(index);
    name = std::move(parsed);
    return true;
}

bool MoveCacheLineToTop(const clssGlobals_& settings, std::int16_t n, std::u16string& text) {
    text.clear();
    const std::u16string* cache = settings.colSP ? settings.colSP->Find(std::u16string(kSrsKey)) : nullptr;
    if (cache == nullptr) return false;
    std::vector<std::u16string_view> lines = Split(*cache, u"\r\n");
    if (n <= 0 || static_cast<std::size_t>(n) >= lines.size()) return false;
    std::vector<std::u16string> out;
    out.emplace_back(TrimBlanks(lines[static_cast<std::size_t>(n)]));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == static_cast<std::size_t>(n)) continue;
        out.emplace_back(i < static_cast<std::size_t>(n) ? TrimBlanks(lines[i]) : lines[i]);
    }
    for (std::size_t i = 0; i < out.size(); ++i) text += (i ? u"\r\n" : u"") + out[i];
    return true;
}

}  // namespace forms
