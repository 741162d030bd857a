#include "forms/engine/XFDefDispatch.h"

namespace forms {

namespace {

XFDef& Engine(void* self) { return static_cast<XFDefObject*>(self)->Engine(); }

std::u16string TextOf(const VARIANT& v) { return v.bstrVal ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : u""; }

HRESULT PutText(VARIANT* r, const std::u16string& s) {
    r->vt = VT_BSTR;
    r->bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return S_OK;
}
HRESULT PutBool(VARIANT* r, bool on) {
    r->vt = VT_BOOL;
    r->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
HRESULT PutLong(VARIANT* r, std::int32_t n) {
    r->vt = VT_I4;
    r->lVal = n;
    return S_OK;
}

template <auto Getter>
HRESULT GetText(void* s, VARIANT*, VARIANT* r) {
    return PutText(r, (Engine(s).*Getter)());
}
template <auto Setter>
HRESULT SetText(void* s, VARIANT* a, VARIANT*) {
    (Engine(s).*Setter)(TextOf(a[0]));
    return S_OK;
}
template <auto Getter>
HRESULT GetBool(void* s, VARIANT*, VARIANT* r) {
    return PutBool(r, (Engine(s).*Getter)());
}
template <auto Setter>
HRESULT SetBool(void* s, VARIANT* a, VARIANT*) {
    (Engine(s).*Setter)(a[0].boolVal != VARIANT_FALSE);
    return S_OK;
}
template <auto Getter>
HRESULT GetLong(void* s, VARIANT*, VARIANT* r) {
    return PutLong(r, static_cast<std::int32_t>((Engine(s).*Getter)()));
}
template <auto Setter>
HRESULT SetLong(void* s, VARIANT* a, VARIANT*) {
    (Engine(s).*Setter)(a[0].lVal);
    return S_OK;
}

using com::MemberKind;
constexpr com::Param kText{u"value", VT_BSTR}, kBool{u"value", VT_BOOL}, kLong{u"value", VT_I4};

const com::Member kMembers[] = {
    {u"Parent", kDispParent, MemberKind::Get, {}, VT_I4, GetLong<&XFDef::Parent>},
    {u"Parent", kDispParent, MemberKind::Put, {kLong}, VT_EMPTY,
     [](void* s, VARIANT* a, VARIANT*) {
         Engine(s).SetParent(static_cast<WindowHandle>(static_cast<std::uint32_t>(a[0].lVal)));
         return S_OK;
     }},
    {u"XMLXPath", kDispXMLXPath, MemberKind::Put, {kText}, VT_EMPTY, SetText<&XFDef::SetXMLXPath>},
    {u"Enabled", kDispEnabled, MemberKind::Get, {}, VT_BOOL, GetBool<&XFDef::Enabled>},
    {u"Enabled", kDispEnabled, MemberKind::Put, {kBool}, VT_EMPTY, SetBool<&XFDef::SetEnabled>},
    {u"Visible", kDispVisible, MemberKind::Put, {kBool}, VT_EMPTY, SetBool<&XFDef::SetVisible>},
    {u"Visible", kDispVisible, MemberKind::Get, {}, VT_BOOL, GetBool<&XFDef::Visible>},
    {u"Caption", kDispCaption, MemberKind::Put, {kText}, VT_EMPTY, SetText<&XFDef::SetCaption>},
    {u"Caption", kDispCaption, MemberKind::Get, {}, VT_BSTR, GetText<&XFDef::Caption>},
    {u"width", kDispWidth, MemberKind::Put, {kLong}, VT_EMPTY, SetLong<&XFDef::Setwidth>},
    {u"width", kDispWidth, MemberKind::Get, {}, VT_I4, GetLong<&XFDef::width>},
    {u"Height", kDispHeight, MemberKind::Put, {kLong}, VT_EMPTY, SetLong<&XFDef::SetHeight>},
    {u"Height", kDispHeight, MemberKind::Get, {}, VT_I4, GetLong<&XFDef::Height>},
    {u"Left", kDispLeft, MemberKind::Put, {kLong}, VT_EMPTY, SetLong<&XFDef::SetLeft>},
    {u"Left", kDispLeft, MemberKind::Get, {}, VT_I4, GetLong<&XFDef::Left>},
    {u"Top", kDispTop, MemberKind::Put, {kLong}, VT_EMPTY, SetLong<&XFDef::SetTop>},
    {u"Top", kDispTop, MemberKind::Get, {}, VT_I4, GetLong<&XFDef::Top>},
    {u"ApplyButton", kDispApplyButton, MemberKind::Put, {kBool}, VT_EMPTY, SetBool<&XFDef::SetApplyButton>},
    {u"ApplyButton", kDispApplyButton, MemberKind::Get, {}, VT_BOOL, GetBool<&XFDef::ApplyButton>},
    {u"OutputXml", kDispOutputXml, MemberKind::Put, {kText}, VT_EMPTY, SetText<&XFDef::SetOutputXml>},
    {u"OutputXml", kDispOutputXml, MemberKind::Get, {}, VT_BSTR, GetText<&XFDef::OutputXml>},
    {u"InputXml", kDispInputXml, MemberKind::Put, {kText}, VT_EMPTY, SetText<&XFDef::SetInputXml>},
    {u"InputXml", kDispInputXml, MemberKind::Get, {}, VT_BSTR, GetText<&XFDef::InputXml>},
    {u"XADef", kDispXADef, MemberKind::Put, {kText}, VT_EMPTY, SetText<&XFDef::SetXADef>},
    {u"XADef", kDispXADef, MemberKind::Get, {}, VT_BSTR, GetText<&XFDef::XADef>},
    {u"XFDef", kDispXFDef, MemberKind::Put, {kText}, VT_EMPTY, SetText<&XFDef::SetXFDef>},
    {u"XFDef", kDispXFDef, MemberKind::Get, {}, VT_BSTR, GetText<&XFDef::XFDefSource>},
    {u"OKButtonCaption", kDispOKButtonCaption, MemberKind::Put, {kText}, VT_EMPTY,
     SetText<&XFDef::SetOKButtonCaption>},
    {u"Modeless", kDispModeless, MemberKind::Put, {kBool}, VT_EMPTY, SetBool<&XFDef::SetModeless>},
    {u"Modeless", kDispModeless, MemberKind::Get, {}, VT_BOOL, GetBool<&XFDef::Modeless>},
    {u"SaveOnOK", kDispSaveOnOK, MemberKind::Put, {kBool}, VT_EMPTY, SetBool<&XFDef::SetSaveOnOK>},
    {u"SaveOnOK", kDispSaveOnOK, MemberKind::Get, {}, VT_BOOL, GetBool<&XFDef::SaveOnOK>},
    {u"AllowPopups", kDispAllowPopups, MemberKind::Put, {kBool}, VT_EMPTY, SetBool<&XFDef::SetAllowPopups>},
    {u"AllowPopups", kDispAllowPopups, MemberKind::Get, {}, VT_BOOL, GetBool<&XFDef::AllowPopups>},
    {u"StatusId", kDispStatusId, MemberKind::Get, {}, VT_I4, GetLong<&XFDef::StatusId>},
    {u"StatusString", kDispStatusString, MemberKind::Get, {}, VT_BSTR, GetText<&XFDef::StatusString>},
    {u"UpdatedXml", kDispUpdatedXml, MemberKind::Get, {}, VT_BSTR, GetText<&XFDef::UpdatedXml>},
    {u"SynchronizeUI", kDispSynchronizeUI, MemberKind::Method, {}, VT_BOOL, GetBool<&XFDef::SynchronizeUI>},
    {u"Validate", kDispValidate, MemberKind::Method, {}, VT_BOOL, GetBool<&XFDef::Validate>},
    {u"show", kDispShow, MemberKind::Method, {}, VT_BOOL, GetBool<&XFDef::show>},
    {u"Save", kDispSave, MemberKind::Method, {{u"Destination", VT_BSTR}}, VT_BOOL,
     [](void* s, VARIANT* a, VARIANT* r) { return PutBool(r, Engine(s).Save(TextOf(a[0]))); }},
    {u"CreateDefaultXml", kDispCreateDefaultXml, MemberKind::Method, {}, VT_BSTR, GetText<&XFDef::CreateDefaultXml>},
    {u"setProperty", kDispSetProperty, MemberKind::Method, {{u"aName", VT_BSTR}, {u"aVal", VT_BSTR}}, VT_BOOL,
     [](void* s, VARIANT* a, VARIANT* r) { return PutBool(r, Engine(s).setProperty(TextOf(a[0]), TextOf(a[1]))); }},
    {u"getProperty", kDispGetProperty, MemberKind::Method, {{u"aName", VT_BSTR}}, VT_BSTR,
     [](void* s, VARIANT* a, VARIANT* r) { return PutText(r, Engine(s).getProperty(TextOf(a[0]))); }},
    {u"GetControl", kDispXFDefGetControl, MemberKind::Method, {{u"szID", VT_BSTR}}, VT_DISPATCH,
     [](void* s, VARIANT* a, VARIANT* r) {
         r->vt = VT_DISPATCH;
         r->pdispVal = Engine(s).GetControl(TextOf(a[0]));
         return S_OK;
     }},
};
}  // namespace

HRESULT XFDefObject::QueryInterface(REFIID riid, void** ppv) {
    if (ppv && (riid == kIidXFDef || riid == kIidXFDefEarlier)) {
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    return Dispatch::QueryInterface(riid, ppv);
}

const com::DispatchTable& XFDefObject::Table() {
    static const com::DispatchTable t(kMembers, u"_XFDef", kIidXFDef);
    return t;
}

}  // namespace forms
