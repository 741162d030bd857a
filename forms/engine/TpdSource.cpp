#include "forms/engine/TpdSource.h"

#include <string>
#include <vector>

#include "forms/engine/Dom.h"
#include "forms/modules/Common.h"
#include "platform/com/classes.h"
#include "platform/com/variant.h"

namespace forms {
namespace {

// One variant owned for the length of a call.
struct Var {
    VARIANT v;
    Var() { VariantInit(&v); }
    explicit Var(std::u16string_view text) {
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    explicit Var(std::int32_t n) {
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = n;
    }
    ~Var() { VariantClear(&v); }
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
};

// A late-bound call by name; args left to right.
HRESULT Call(IDispatch* object, const char16_t* name, WORD flags, std::vector<Var*> args, Var& result) {
    std::u16string n(name);
    LPOLESTR names[] = {reinterpret_cast<LPOLESTR>(n.data())};
    DISPID id = 0;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) return hr;
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back((*it)->v);
    DISPPARAMS params{};
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = static_cast<UINT>(reversed.size());
    VariantClear(&result.v);
    hr = object->Invoke(id, IID_NULL, 0, flags, &params, &result.v, nullptr, nullptr);
    return hr;
}

HRESULT GetNumber(IDispatch* object, const char16_t* name, std::int32_t& n) {
    Var r;
    HRESULT hr = Call(object, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, r);
    if (FAILED(hr)) return hr;
    Var i4;
    hr = VariantChangeType(&i4.v, &r.v, 0, VT_I4);
    if (SUCCEEDED(hr)) n = i4.v.lVal;
    return hr;
}

HRESULT AsText(const Var& value, std::u16string& text) {
    if (value.v.vt == VT_NULL || value.v.vt == VT_EMPTY) {
        text.clear();
        return S_OK;
    }
    Var b;
    const HRESULT hr = VariantChangeType(&b.v, &value.v, 0, VT_BSTR);
    if (SUCCEEDED(hr)) text.assign(b.v.bstrVal, SysStringLen(b.v.bstrVal));
    return hr;
}

HRESULT FieldName(IDispatch* recordset, std::int32_t index, std::u16string& name) {
    Var i(index), field;
    HRESULT hr = Call(recordset, u"Field", DISPATCH_PROPERTYGET | DISPATCH_METHOD, {&i}, field);
    if (FAILED(hr)) return hr;
    if (field.v.vt != VT_DISPATCH || field.v.pdispVal == nullptr) return DISP_E_TYPEMISMATCH;
    Var n;
    hr = Call(field.v.pdispVal, u"Name", DISPATCH_PROPERTYGET, {}, n);
    return FAILED(hr) ? hr : AsText(n, name);
}

HRESULT FieldValue(IDispatch* recordset, const std::u16string& field, std::u16string& value) {
    Var f(field), r;
    const HRESULT hr = Call(recordset, u"GetFieldValue", DISPATCH_METHOD, {&f}, r);
    return FAILED(hr) ? hr : AsText(r, value);
}

std::u16string Number(std::int32_t n) {
    std::u16string out;
    for (char c : std::to_string(n)) out += static_cast<char16_t>(c);
    return out;
}

bool Fail(clssGlobals_& settings, std::u16string& text, std::u16string message) {
    text.clear();
    settings.gnStatusCode = kStatusListSourceFailed;
    settings.gszStatusString = std::move(message);
    return false;
}

}  // namespace

bool CreateTPDRecordset(_com_ptr_t<IDispatch>& recordset) {
    for (char16_t digit = u'3'; digit <= u'9'; ++digit) {
        const std::u16string progId = std::u16string(u"MATgridDAO") + digit + u".mgRecordset";
        _com_ptr_t<IDispatch> made;
        const HRESULT hr = made.CreateInstance(reinterpret_cast<LPCOLESTR>(progId.c_str()));
        if (hr == REGDB_E_CLASSNOTREG || hr == CO_E_CLASSSTRING) continue;
        if (FAILED(hr) || !made) return false;
        std::int32_t major = 0;
        if (FAILED(GetNumber(made.GetInterfacePtr(), u"MajorVER", major)) || major <= 0) return false;
        recordset = made;
        return true;
    }
    return false;
}

bool GetTPDValues(clssGlobals_& settings, const std::u16string& tpdPath, const std::u16string& listDefinition,
                  std::u16string& text) {
    const std::u16string source = u"The data source \"" + tpdPath + u"\"";
    _com_ptr_t<IDispatch> rs;
    if (!CreateTPDRecordset(rs)) return Fail(settings, text, source + u" cannot be read: no recordset component is installed.");
    IDispatch* r = rs.GetInterfacePtr();
    Var path(tpdPath), none(std::u16string_view{}), ignored;
    if (FAILED(Call(r, u"OpenTPD", DISPATCH_METHOD, {&path, &none}, ignored)))
        return Fail(settings, text, source + u" cannot be opened.");
    Var initialised;
    Var flag;
    if (FAILED(Call(r, u"IsInitialised", DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, initialised)) ||
        FAILED(VariantChangeType(&flag.v, &initialised.v, 0, VT_BOOL)) || flag.v.boolVal == VARIANT_FALSE)
        return Fail(settings, text, source + u" cannot be opened.");

    const std::vector<std::u16string> items = SplitAll(listDefinition, u",");
    std::int32_t fieldCount = 0;
    if (FAILED(GetNumber(r, u"fieldcount", fieldCount)))
        return Fail(settings, text, source + u" gives no field count.");
    const std::int32_t lastField = fieldCount - 1;
    std::int32_t lastRecord = 0;
    bool allFields = true;
    std::u16string fieldName;
    if (items.size() > 2 && dom::UpperAscii(std::u16string(TrimBlanks(items[1]))) == u"FIELDVALUES" &&
        !TrimBlanks(items[2]).empty()) {
        fieldName = items[2];
        allFields = false;
        std::u16string probe;
        if (FAILED(FieldValue(r, fieldName, probe)))
            return Fail(settings, text, source + u" has no field \"" + fieldName + u"\".");
        std::int32_t records = 0;
        if (FAILED(GetNumber(r, u"RecordCount", records)))
            return Fail(settings, text, source + u" gives no record count.");
        lastRecord = records - 1;
    }
    if (FAILED(Call(r, u"MoveFirst", DISPATCH_METHOD, {}, ignored)))
        return Fail(settings, text, source + u" cannot be read.");
    std::u16string out;
    for (std::int32_t record = 0; record <= lastRecord; ++record) {
        if (allFields) {
            for (std::int32_t f = 0; f <= lastField; ++f) {
                std::u16string name;
                if (FAILED(FieldName(r, f, name)))
                    return Fail(settings, text, source + u" gives no name for field " + Number(f) + u".");
                out += name;
                if (f < lastField) out += u';';
            }
        } else {
            std::u16string value;
            if (FAILED(FieldValue(r, fieldName, value)))
                return Fail(settings, text, source + u": the field \"" + fieldName + u"\" cannot be read.");
            out += value;
            if (record < lastRecord) out += u';';
        }
        if (FAILED(Call(r, u"MoveNext", DISPATCH_METHOD, {}, ignored)))
            return Fail(settings, text, source + u" cannot be read.");
    }
    text = std::move(out);
    return true;
}

}  // namespace forms
