#include "forms/scripting/SharedClass.h"

#include <utility>

#include "forms/engine/Dom.h"
#include "forms/modules/Common.h"
#include "forms/modules/Tags.h"
#include "forms/modules/Text.h"
#include "forms/modules/TypedValues.h"
#include "forms/windows/ContentWindow.h"
#include "platform/com/error.h"
#include "platform/forms/control.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/dialog.h"

namespace forms {

namespace {

constexpr char16_t kSource[] = u"ptq";

void PutText(VARIANT* r, const std::u16string& s) {
    r->vt = VT_BSTR;
    r->bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
}
std::u16string TextOf(const VARIANT& v) { return v.bstrVal ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : u""; }
void PutShort(VARIANT* r, LRESULT n) {
    r->vt = VT_I2;
    r->iVal = static_cast<SHORT>(n);
}

// A wrapper's Name: its kind word, a constant of the class.
constexpr char16_t kComboWord[] = u"COMBOBOX", kCheckWord[] = u"CHECKBOX", kTextWord[] = u"TEXTBOX";
template <const char16_t* Word>
HRESULT KindName(void*, VARIANT*, VARIANT* r) {
    PutText(r, Word);
    return S_OK;
}

// The dialog changed as if the user had changed it, without the
// internal-change test of the content window's own marking.
void MarkChangedByScript(clssGlobals_& settings) {
    settings.g_bIsDirty = true;
    if (settings.gWndSaveBtn) EnableWindow(HwndOf(settings.gWndSaveBtn), TRUE);
}

// The common part of the three wrappers: the site and the control's record.
class Wrapper {
public:
    Wrapper(const ScriptSite& site, std::shared_ptr<clsIDInfo> info) : site_(site), info_(std::move(info)) {}

protected:
    // The control's window; raises into the script when the record holds
    // none.
    HRESULT Window(HWND& hwnd) const {
        hwnd = info_ ? HwndOf(info_->hCtrlWnd) : nullptr;
        if (hwnd && IsWindow(hwnd)) return S_OK;
        return com::ReportError(E_HANDLE, IID_NULL, kSource, u"The control '" + (info_ ? info_->szID : u"") +
                                                                u"' has no window");
    }
    std::u16string ToUser(const std::u16string& text) const { return ConvertDecimal(info_->Ctrl(), text, true); }

    ScriptSite site_;
    std::shared_ptr<clsIDInfo> info_;
};

class ComboWrapper final : public com::Dispatch<ComboWrapper>, Wrapper {
public:
    using Wrapper::Wrapper;
    static const com::DispatchTable& Table();

    HRESULT SetListIndex(SHORT index) {
        HWND w;
        if (HRESULT hr = Window(w); FAILED(hr)) return hr;
        SendMessageW(w, CB_SETCURSEL, static_cast<WPARAM>(static_cast<int>(index)), 0);
        if (site_.updateWithEvent)
            site_.updateWithEvent(*info_);
        else
            MarkDirty(*site_.settings);
        return S_OK;
    }
    HRESULT Send(UINT message, VARIANT* r) {
        HWND w;
        if (HRESULT hr = Window(w); FAILED(hr)) return hr;
        PutShort(r, SendMessageW(w, message, 0, 0));
        return S_OK;
    }
    HRESULT Find(UINT message, const std::u16string& text, VARIANT* r) {
        HWND w;
        if (HRESULT hr = Window(w); FAILED(hr)) return hr;
        const std::u16string user = info_->Ctrl() ? ToUser(text) : text;
        PutShort(r, SendMessageW(w, message, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(user.c_str())));
        return S_OK;
    }
};

const com::Member kComboMembers[] = {
    {u"Name", 1, com::MemberKind::Get, {}, VT_BSTR, KindName<kComboWord>},
    {u"ListIndex", 2, com::MemberKind::Put, {{u"nIndex", VT_I2}}, VT_EMPTY,
     [](void* s, VARIANT* a, VARIANT*) { return static_cast<ComboWrapper*>(s)->SetListIndex(a[0].iVal); }},
    {u"ListIndex", 2, com::MemberKind::Get, {}, VT_I2,
     [](void* s, VARIANT*, VARIANT* r) { return static_cast<ComboWrapper*>(s)->Send(CB_GETCURSEL, r); }},
    {u"ListCount", 3, com::MemberKind::Get, {}, VT_I2,
     [](void* s, VARIANT*, VARIANT* r) { return static_cast<ComboWrapper*>(s)->Send(CB_GETCOUNT, r); }},
    {u"FindString", 4, com::MemberKind::Method, {{u"szVal", VT_BSTR}}, VT_I2,
     [](void* s, VARIANT* a, VARIANT* r) {
         return static_cast<ComboWrapper*>(s)->Find(CB_FINDSTRING, TextOf(a[0]), r);
     }},
    {u"FindStringExact", 5, com::MemberKind::Method, {{u"szVal", VT_BSTR}}, VT_I2,
     [](void* s, VARIANT* a, VARIANT* r) {
         return static_cast<ComboWrapper*>(s)->Find(CB_FINDSTRINGEXACT, TextOf(a[0]), r);
     }},
};
constexpr IID kIidCombo = {0x6A3D2E10, 0x51C4, 0x4B7A, {0x9E, 0x21, 0x0C, 0x5D, 0x7F, 0x13, 0xA2, 0x01}};
const com::DispatchTable& ComboWrapper::Table() {
    static const com::DispatchTable t(kComboMembers, u"clsEvntComboBox", kIidCombo);
    return t;
}

class CheckWrapper final : public com::Dispatch<CheckWrapper>, Wrapper {
public:
    using Wrapper::Wrapper;
    static const com::DispatchTable& Table();

    HRESULT SetValue(SHORT value) {
        HWND w;
        if (HRESULT hr = Window(w); FAILED(hr)) return hr;
        SendMessageW(w, BM_SETCHECK, static_cast<WPARAM>(static_cast<int>(value)), 0);
        MarkChangedByScript(*site_.settings);
        return S_OK;
    }
};

const com::Member kCheckMembers[] = {
    {u"Name", 1, com::MemberKind::Get, {}, VT_BSTR, KindName<kCheckWord>},
    {u"Value", 2, com::MemberKind::Put, {{u"nValue", VT_I2}}, VT_EMPTY,
     [](void* s, VARIANT* a, VARIANT*) { return static_cast<CheckWrapper*>(s)->SetValue(a[0].iVal); }},
};
constexpr IID kIidCheck = {0x6A3D2E11, 0x51C4, 0x4B7A, {0x9E, 0x21, 0x0C, 0x5D, 0x7F, 0x13, 0xA2, 0x02}};
const com::DispatchTable& CheckWrapper::Table() {
    static const com::DispatchTable t(kCheckMembers, u"clsEvntCheckBox", kIidCheck);
    return t;
}

class TextWrapper final : public com::Dispatch<TextWrapper>, Wrapper {
public:
    using Wrapper::Wrapper;
    static const com::DispatchTable& Table();

    HRESULT GetValue(VARIANT* r) {
        HWND w;
        if (HRESULT hr = Window(w); FAILED(hr)) return hr;
        // The whole text: no cut at a fixed buffer size.
        const LRESULT n = SendMessageW(w, WM_GETTEXTLENGTH, 0, 0);
        std::u16string text(static_cast<std::size_t>(n > 0 ? n : 0) + 1, u'\0');
        SendMessageW(w, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
        text.resize(text.find(u'\0'));
        PutText(r, info_->Ctrl() ? ConvertDecimal(info_->Ctrl(), text, false) : text);
        return S_OK;
    }
    HRESULT SetValue(const std::u16string& value) {
        HWND w;
        if (HRESULT hr = Window(w); FAILED(hr)) return hr;
        const std::u16string user = info_->Ctrl() ? ToUser(value) : value;
        SendMessageW(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(user.c_str()));
        MarkChangedByScript(*site_.settings);
        return S_OK;
    }
};

const com::Member kTextMembers[] = {
    {u"Name", 1, com::MemberKind::Get, {}, VT_BSTR, KindName<kTextWord>},
    {u"Value", 2, com::MemberKind::Get, {}, VT_BSTR,
     [](void* s, VARIANT*, VARIANT* r) { return static_cast<TextWrapper*>(s)->GetValue(r); }},
    {u"Value", 2, com::MemberKind::Put, {{u"szValue", VT_BSTR}}, VT_EMPTY,
     [](void* s, VARIANT* a, VARIANT*) { return static_cast<TextWrapper*>(s)->SetValue(TextOf(a[0])); }},
};
constexpr IID kIidText = {0x6A3D2E12, 0x51C4, 0x4B7A, {0x9E, 0x21, 0x0C, 0x5D, 0x7F, 0x13, 0xA2, 0x03}};
const com::DispatchTable& TextWrapper::Table() {
    static const com::DispatchTable t(kTextMembers, u"clsEnvtTextBox", kIidText);
    return t;
}

SharedClass* Self(void* s) { return static_cast<SharedClass*>(s); }

const com::Member kSharedMembers[] = {
    {u"result", kDispResult, com::MemberKind::Get, {}, VT_BOOL,
     [](void* s, VARIANT*, VARIANT* r) {
         r->vt = VT_BOOL;
         r->boolVal = Self(s)->result ? VARIANT_TRUE : VARIANT_FALSE;
         return S_OK;
     }},
    {u"result", kDispResult, com::MemberKind::Put, {{u"value", VT_BOOL}}, VT_EMPTY,
     [](void* s, VARIANT* a, VARIANT*) {
         Self(s)->result = a[0].boolVal != VARIANT_FALSE;
         return S_OK;
     }},
    {u"GetControl", kDispGetControl, com::MemberKind::Method, {{u"szInKey", VT_BSTR}}, VT_DISPATCH,
     [](void* s, VARIANT* a, VARIANT* r) {
         r->vt = VT_DISPATCH;
         r->pdispVal = Self(s)->GetControl(TextOf(a[0]));
         return S_OK;
     }},
    {u"MessageBox", kDispMessageBox, com::MemberKind::Method, {{u"szMsg_", VT_BSTR}, {u"szTitle_", VT_BSTR}},
     VT_EMPTY,
     [](void* s, VARIANT* a, VARIANT*) {
         Self(s)->MessageBox(TextOf(a[0]), TextOf(a[1]));
         return S_OK;
     }},
    {u"getType", kDispGetType, com::MemberKind::Get, {{u"szInKey", VT_BSTR}}, VT_BSTR,
     [](void* s, VARIANT* a, VARIANT* r) {
         PutText(r, Self(s)->getType(TextOf(a[0])));
         return S_OK;
     }},
    {u"Disabled", kDispDisabled, com::MemberKind::Put, {{u"szInKey", VT_BSTR}, {u"bDisabled", VT_BOOL}}, VT_EMPTY,
     [](void* s, VARIANT* a, VARIANT*) {
         Self(s)->Disabled(TextOf(a[0]), a[1].boolVal != VARIANT_FALSE);
         return S_OK;
     }},
    {u"getValueOf", kDispGetValueOf, com::MemberKind::Method,
     {{u"szInKey", VT_BSTR}, {u"bAlias", VT_BOOL, com::kOptional}}, VT_BSTR,
     [](void* s, VARIANT* a, VARIANT* r) {
         const bool alias = a[1].vt == VT_BOOL && a[1].boolVal != VARIANT_FALSE;
         std::u16string value, error;
         if (!Self(s)->getValueOf(TextOf(a[0]), alias, value, error))
             return com::ReportError(E_INVALIDARG, IID_NULL, kSource, error);
         PutText(r, value);
         return S_OK;
     }},
};
constexpr IID kIidShared = {0x6A3D2E13, 0x51C4, 0x4B7A, {0x9E, 0x21, 0x0C, 0x5D, 0x7F, 0x13, 0xA2, 0x04}};

}  // namespace

const com::DispatchTable& SharedClass::Table() {
    static const com::DispatchTable t(kSharedMembers, u"SharedClass", kIidShared);
    return t;
}

bool ControlKeyId(const std::u16string& key, std::u16string& id) {
    if (key.size() < 2 || key[0] != u'@') return false;
    id = key.substr(1);
    return true;
}

bool HasWrapper(const std::u16string& kindWord) {
    const std::u16string kind = dom::UpperAscii(kindWord);
    return kind == u"COMBOBOX" || kind == u"COMBOBOX_NS" || kind == u"CHECKBOX" || kind == u"TEXTBOX" ||
           kind == u"COMMAND";
}

IDispatch* SharedClass::GetControl(const std::u16string& key) {
    std::u16string id;
    if (!ControlKeyId(key, id) || !site_.settings || !site_.settings->gclsID) return nullptr;
    const std::u16string kind = dom::UpperAscii(getType(key));
    std::shared_ptr<clsIDInfo> info;
    if (!site_.settings->gclsID->getInfo(id, info)) return nullptr;
    IDispatch* wrapper = nullptr;
    if (kind == u"COMBOBOX" || kind == u"COMBOBOX_NS")
        wrapper = new ComboWrapper(site_, info);
    else if (kind == u"CHECKBOX")
        wrapper = new CheckWrapper(site_, info);
    else if (kind == u"TEXTBOX" || kind == u"COMMAND")
        wrapper = new TextWrapper(site_, info);
    return wrapper;
}

void SharedClass::MessageBox(const std::u16string& text, const std::u16string& title) {
    if (!site_.settings) return;
    std::u16string shown = title.empty() ? LoadResText(111) + u": XADef" : title;
    ShowMessage(text, MB_OK | MB_ICONINFORMATION, *site_.settings, shown);
}

std::u16string SharedClass::getType(const std::u16string& key) const {
    std::u16string id;
    if (!ControlKeyId(key, id) || !site_.settings || !site_.settings->gclsID) return {};
    return site_.settings->gclsID->getType(id);
}

void SharedClass::Disabled(const std::u16string& key, bool disabled) {
    std::u16string id;
    if (!ControlKeyId(key, id) || !site_.settings || !site_.settings->gclsID) return;
    clsID& ids = *site_.settings->gclsID;
    ids.WndxmlWin_ = site_.content ? &site_.content->Window() : nullptr;
    ids.Disabled(id, disabled);
}

bool SharedClass::getValueOf(const std::u16string& key, bool alias, std::u16string& value,
                             std::u16string& error) const {
    value.clear();
    if (!site_.settings) return true;
    std::u16string id;
    if (ControlKeyId(key, id)) {
        if (!site_.settings->gclsID) return true;
        clsID& ids = *site_.settings->gclsID;
        // The window's item table for this read only: the registry may
        // outlive the window.
        const ItemValueTable* items = std::exchange(ids.items, site_.content ? &site_.content->Items() : nullptr);
        std::u16string v;
        if (ids.getValueOf(id, v, alias)) value = v;
        ids.items = items;
        return true;
    }
    if (!site_.settings->xml) return true;
    _com_ptr_t<IXMLDOMNode> node;
    const HRESULT hr = site_.settings->xml->selectSingleNode(dom::Bstr(key), &node);
    if (FAILED(hr)) {
        error = u"The path '" + key + u"' is not a valid XPath expression";
        return false;
    }
    if (!node) return true;
    VARIANT typed, text;
    VariantInit(&typed);
    VariantInit(&text);
    if (SUCCEEDED(node->get_nodeTypedValue(&typed)) && SUCCEEDED(VariantChangeType(&text, &typed, 0, VT_BSTR)))
        value = TextOf(text);
    VariantClear(&typed);
    VariantClear(&text);
    return true;
}

}  // namespace forms
