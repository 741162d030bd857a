#include "forms/modules/Tags.h"

#include <charconv>

#include "forms/controls/Tooltips.h"
#include "forms/modules/Caseless.h"
#include "forms/modules/Common.h"
#include "platform/com/idispatch.h"
#include "platform/com/ptr.h"
#include "platform/forms/form.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace forms {
namespace {

std::u16string Decimal(std::int64_t v) {
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

// A whole decimal number with an optional sign, within 64 bits.
bool ReadNumber(std::u16string_view text, std::int64_t& out) {
    text = TrimBlanks(text);
    std::string narrow;
    for (char16_t c : text) {
        if (c > 0x7f) return false;
        narrow += static_cast<char>(c);
    }
    if (!narrow.empty() && narrow[0] == '+') narrow.erase(0, 1);
    if (narrow.empty()) return false;
    const auto [end, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), out);
    return ec == std::errc() && end == narrow.data() + narrow.size();
}

}  // namespace

std::u16string WriteTag(const std::vector<std::u16string>& fields) {
    std::u16string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out += u',';
        for (char16_t c : fields[i]) {
            if (c == u'\\' || c == u',') out += u'\\';
            out += c;
        }
    }
    return out;
}

std::vector<std::u16string> SplitTag(std::u16string_view tag) {
    std::vector<std::u16string> fields;
    if (tag.empty()) return fields;
    fields.emplace_back();
    for (std::size_t i = 0; i < tag.size(); ++i) {
        const char16_t c = tag[i];
        if (c == u'\\' && i + 1 < tag.size()) {
            fields.back() += tag[++i];
        } else if (c == u',') {
            fields.emplace_back();
        } else if (c != u'\\') {
            fields.back() += c;
        }
    }
    return fields;
}

std::u16string MakeValueTag(const ValueTag& t) {
    std::vector<std::u16string> f = {t.name,
                                     Decimal(t.type),
                                     t.trueParent.empty() ? t.path : t.path + u":" + t.trueParent,
                                     t.multiSelect ? u"M_NS" : u"",
                                     t.rule,
                                     t.help,
                                     Decimal(t.group),
                                     t.scriptId,
                                     Decimal(t.linked)};
    if (t.spatialReference) f.emplace_back(u"1");
    return WriteTag(f);
}

std::u16string MakeCompanionTag(WindowHandle served, std::u16string_view action, std::u16string_view option) {
    return WriteTag({Decimal(served), Decimal(kTypeNoValue), std::u16string(action), std::u16string(option)});
}

std::u16string MakeSrsInfoTag(std::u16string_view prjButtonTag) {
    std::vector<std::u16string> f = SplitTag(prjButtonTag);
    if (f.size() > 2 && f[2] == u"PRJ") f[2] = u"SRSINFO";
    return WriteTag(f);
}

std::u16string MakeGroupButtonTag(WindowHandle selector, std::int16_t marker, std::u16string_view key, bool add) {
    return WriteTag({Decimal(selector), Decimal(kTypeNoValue), u"GROUP", Decimal(marker), std::u16string(key),
                     add ? u"ADD" : u"REMOVE"});
}

std::u16string MakeCommandTag(WindowHandle own, std::u16string_view commandId) {
    return WriteTag({Decimal(own), Decimal(kTypeCommand), u"ID", std::u16string(commandId)});
}

std::u16string GetTagField(std::u16string_view tag, std::int16_t n, std::u16string& rest) {
    const std::vector<std::u16string> f = SplitTag(tag);
    if (n < 0 || static_cast<std::size_t>(n) >= f.size()) return {};
    if (n == kTagPath) {
        const std::size_t colon = f[2].find(u':');
        if (colon != std::u16string::npos) rest = f[2].substr(colon + 1);
        return f[2];
    }
    if (n == kTagFlags) {
        std::u16string tail = f[9];
        for (std::size_t i = 10; i < f.size(); ++i) tail += u"," + f[i];
        const std::size_t bracket = tail.find(u'[');
        if (bracket != std::u16string::npos && bracket >= 1) {
            rest = tail.substr(bracket);
            return tail.substr(0, bracket);
        }
        return f[9];
    }
    return f[static_cast<std::size_t>(n)];
}

std::u16string GetTagField(std::u16string_view tag, std::int16_t n) {
    std::u16string unused;
    return GetTagField(tag, n, unused);
}

std::u16string GetTagField(const Control& control, std::int16_t n, std::u16string& rest) {
    return GetTagField(control.Tag(), n, rest);
}

std::int16_t TagTypeCode(std::u16string_view tag) {
    std::int64_t v = 0;
    if (!ReadNumber(GetTagField(tag, kTagType), v) || v < INT16_MIN || v > INT16_MAX) return 0;
    return static_cast<std::int16_t>(v);
}

bool IsInGroup(const Control& control, std::int16_t& marker) {
    std::int64_t v = 0;
    marker = ReadNumber(GetTagField(control.Tag(), kTagGroup), v) && v >= INT16_MIN && v <= INT16_MAX
                 ? static_cast<std::int16_t>(v)
                 : 0;
    return marker >= 1;
}

bool HasTagFlag(const Control& control, std::int32_t mask) {
    std::int64_t v = 0;
    if (!ReadNumber(GetTagField(control.Tag(), kTagFlags), v)) return false;
    return (static_cast<std::uint32_t>(v) & static_cast<std::uint32_t>(mask)) != 0;
}

bool FindControlByHwnd(const Form& form, WindowHandle handle, Control*& control) {
    for (Control* c : form.Controls()) {
        switch (c->Kind()) {
            case ControlKind::ListBox:
            case ControlKind::TextBox:
            case ControlKind::ComboBox:
            case ControlKind::PictureBox:
            case ControlKind::CommandButton:
            case ControlKind::CheckBox:
                if (c->hWnd() == handle) {
                    control = c;
                    return true;
                }
                break;
            default:
                break;
        }
    }
    return false;
}

bool FindGroupSelector(const Control& control, const Form& form, Control*& selector) {
    std::int16_t marker = 0;
    if (!control.Loaded() || !control.Visible() || !IsInGroup(control, marker)) return false;
    const std::u16string path = GetTagField(control.Tag(), kTagPath);
    const std::size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos || slash + 1 == path.size()) return false;
    const std::u16string parent = path.substr(0, slash + 1);
    for (Control* c : form.Controls(u"ComboBox")) {
        if (c->Tag().empty()) continue;
        if (GetTagField(c->Tag(), kTagPath) + u"/" == parent) {
            selector = c;
            return true;
        }
    }
    return false;
}

bool FindComboParent(WindowHandle& handle, std::u16string_view text1, std::u16string_view text2, std::int32_t id) {
    HWND w = HwndOf(handle);
    while (w != nullptr) {
        bool match;
        if (id == -1) {
            WCHAR name[261] = {};
            const int n = GetClassNameW(w, name, 260);
            const std::u16string_view cls(reinterpret_cast<const char16_t*>(name), n > 0 ? static_cast<std::size_t>(n) : 0);
            match = ContainsAsciiCaseless(cls, text1) && ContainsAsciiCaseless(cls, text2);
        } else {
            match = GetWindowLongW(w, GWL_ID) == id;
        }
        if (match) {
            handle = HandleOf(w);
            return true;
        }
        w = GetWindow(w, GW_HWNDNEXT);
    }
    handle = 0;
    return false;
}

void ClickWindow(WindowHandle handle) {
    HWND w = HwndOf(handle);
    PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    PostMessageW(w, WM_LBUTTONUP, 0, 0);
}

bool SetLocked(Control& control, bool locked, bool /*shade*/) {
    if (control.Kind() == ControlKind::TextBox) {
        SendMessageW(control.Window(), EM_SETREADONLY, locked ? TRUE : FALSE, 0);
        return true;
    }
    control.SetEnabled(!locked);
    return false;
}

bool CanCreateControl(std::u16string_view progId) {
    const std::u16string id(progId);
    _com_ptr_t<IDispatch> object;
    if (FAILED(object.CreateInstance(reinterpret_cast<LPCOLESTR>(id.c_str())))) return false;
    std::u16string name = u"hWnd";
    LPOLESTR names[] = {reinterpret_cast<LPOLESTR>(name.data())};
    DISPID member = 0;
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &member))) return false;
    DISPPARAMS none{};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = object->Invoke(member, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    VariantClear(&result);
    return SUCCEEDED(hr);
}

void MarkDirty(clssGlobals_& settings) {
    if (settings.g_IsIntrnChange) return;
    settings.g_bIsDirty = true;
    if (settings.gWndSaveBtn != 0) EnableWindow(HwndOf(settings.gWndSaveBtn), TRUE);
}

void ChangeTipText(clsTT& tooltips, WindowHandle handle, std::u16string_view text) {
    std::u16string expanded;
    ExpandNewlines(text, expanded);
    tooltips.changeText(handle, expanded);
}

}  // namespace forms
