/*
 * Converts between the text, flags and attribute lists of stored records and the COM types that
 * clients use. Dates and attribute values are kept as text, so the Give functions parse on
 * reading, and the Take functions convert first and replace the text only if that worked.
 * Attributes form a singly linked list searched by name, and a node's type picks the VARIANT kind
 * on reading. S_FALSE marks a missing or unusable value and counts as success, so callers compare
 * with S_OK.
 */
#include "cadastral/com/ObjectValues.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "cadastral/com/ObjectInterfaces.h"
#include "cadastral/com/Server.h"
#include "cadastral/store/Text.h"
#include "cadastral/store/Values.h"

namespace cadastral::objects {

namespace {

std::u16string Widened(const char* s) {
    std::u16string out;
    // Going through unsigned char stops sign extension: where char is signed, byte 0xE9 would
    // otherwise become 0xFFE9 instead of 0x00E9.
    for (; *s != 0; ++s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
    return out;
}

std::string Narrowed(const char16_t* s) {
    std::string out;
    // A character outside ASCII becomes '?', which ends number parsing at that place instead of
    // passing for a digit.
    for (; s != nullptr && *s != 0; ++s) out.push_back(*s < 128 ? static_cast<char>(*s) : '?');
    return out;
}

ExtAttribute* Find(ExtAttribute* list, BSTR name) {
    // A null BSTR is a valid empty string, so a null name looks for an attribute with an empty
    // name.
    const std::u16string n = name ? std::u16string(name, SysStringLen(name)) : std::u16string();
    for (ExtAttribute* a = list; a != nullptr; a = a->next)
        if (TextEqualsNoCase(a->name, n.c_str())) return a;
    return nullptr;
}

// The variant as the text an attribute stores; false for kinds it refuses.
bool TextOfVariant(const VARIANT& v, std::u16string& text) {
    char buf[64];
    switch (v.vt) {
        case VT_I2: std::snprintf(buf, sizeof buf, "%d", v.iVal); break;
        case VT_I4: std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v.lVal)); break;
        // Seven digits suit a float: 0.1f is stored as 0.1, where the 15 digits used for doubles
        // would give 0.100000001490116.
        case VT_R4: std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v.fltVal)); break;
        case VT_R8: std::snprintf(buf, sizeof buf, "%.15g", v.dblVal); break;
        case VT_DATE: return VariantDateToText(v.date, text) == 0;
        case VT_BSTR: text.assign(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)); return true;
        default: return false;
    }
    text = Widened(buf);
    return true;
}

class AttributeNames final : public com::Object<ITvAttributeNames, ITvAttributeNamesFill> {
public:
    HRESULT Next(BSTR* name) override {
        const EngineGuard guard;
        if (name == nullptr) return E_POINTER;
        if (cursor_ >= names_.size()) return S_FALSE;
        const std::u16string& n = names_[cursor_++];
        *name = SysAllocStringLen(n.data(), static_cast<UINT>(n.size()));
        return S_OK;
    }
    HRESULT Reset() override {
        const EngineGuard guard;
        cursor_ = 0;
        return S_OK;
    }
    // Copies the name, so the caller still frees its own string. The cursor stays put: after Next
    // has reported the end, a name added now is what the next call returns.
    HRESULT Add(BSTR name) override {
        const EngineGuard guard;
        names_.emplace_back(name ? name : u"", SysStringLen(name));
        return S_OK;
    }

private:
    ServerObjectCount count_;
    std::vector<std::u16string> names_;
    std::size_t cursor_ = 0;
};

}  // namespace

HRESULT GiveText(const char16_t* text, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = SysAllocString(text ? text : u"");
    return S_OK;
}

HRESULT TakeText(char16_t*& field, BSTR text) {
    // Null drops the field's text altogether, while an empty string is stored as text. GiveText
    // reads both back as an empty string.
    if (text == nullptr) {
        FreeText(field);
        return S_OK;
    }
    return ReplaceText(field, std::u16string(text, SysStringLen(text)).c_str()) ? S_OK : E_OUTOFMEMORY;
}

HRESULT GiveFlag(uint32_t flags, uint32_t bit, VARIANT_BOOL* out) {
    if (out == nullptr) return E_POINTER;
    *out = (flags & bit) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

void TakeFlag(uint32_t& flags, uint32_t bit, VARIANT_BOOL value) {
    // Only VARIANT_TRUE (-1) sets the bit; any other value, 1 included, clears it.
    if (value == VARIANT_TRUE) flags |= bit;
    else flags &= ~bit;
}

HRESULT GiveDate(const char16_t* text, VARIANT* out) {
    if (out == nullptr) return E_POINTER;
    if (text == nullptr || *text == 0) return S_FALSE;
    const double date = DateTextToVariantDate(text);
    if (!IsSet(date)) return S_FALSE;
    // Releases what the caller's VARIANT held, so it must be initialised. This runs after the
    // checks, so an S_FALSE return leaves it untouched.
    VariantClear(out);
    out->vt = VT_DATE;
    out->date = date;
    return S_OK;
}

bool DateOfVariant(const VARIANT& value, double& date) {
    switch (value.vt) {
        case VT_DATE: date = value.date; return true;
        case VT_R8: date = value.dblVal; return true;
        case VT_R4: date = value.fltVal; return true;
        // Numbers count as days from 30 December 1899, so 2 means 1 January 1900.
        case VT_I4: date = value.lVal; return true;
        case VT_I2: date = value.iVal; return true;
        case VT_BSTR: {
            const std::u16string t(value.bstrVal ? value.bstrVal : u"", SysStringLen(value.bstrVal));
            date = DateTextToVariantDate(t.c_str());
            return IsSet(date);
        }
        default: return false;
    }
}

HRESULT TakeDate(char16_t*& field, const VARIANT& value) {
    // Empty and null erase the date, after which GiveDate returns S_FALSE. A value that is no date
    // leaves the old text in place.
    if (value.vt == VT_EMPTY || value.vt == VT_NULL) return ReplaceText(field, u"") ? S_OK : E_OUTOFMEMORY;
    double date = 0.0;
    std::u16string text;
    if (!DateOfVariant(value, date) || VariantDateToText(date, text) != 0) return S_FALSE;
    return ReplaceText(field, text.c_str()) ? S_OK : E_OUTOFMEMORY;
}

HRESULT GetAttribute(ExtAttribute* list, BSTR name, VARIANT* value) {
    if (value == nullptr) return E_POINTER;
    // Overwrites without freeing, unlike GiveDate, so a VARIANT that still owns a string must be
    // cleared by the caller first.
    VariantInit(value);
    const ExtAttribute* a = Find(list, name);
    if (a == nullptr || a->value == nullptr) return S_FALSE;
    // Empty text in a number or date attribute means null, not zero. In a text attribute it is a
    // real value and comes back as an empty string.
    if (a->type != kExtText && *a->value == 0) {
        value->vt = VT_NULL;
        return S_OK;
    }
    const std::string text = Narrowed(a->value);
    switch (a->type) {
        case kExtI2:
            value->vt = VT_I2;
            value->iVal = static_cast<SHORT>(std::strtol(text.c_str(), nullptr, 10));
            return S_OK;
        case kExtI4:
            value->vt = VT_I4;
            value->lVal = static_cast<LONG>(std::strtol(text.c_str(), nullptr, 10));
            return S_OK;
        case kExtR4:
            value->vt = VT_R4;
            value->fltVal = std::strtof(text.c_str(), nullptr);
            return S_OK;
        case kExtR8:
            value->vt = VT_R8;
            value->dblVal = std::strtod(text.c_str(), nullptr);
            return S_OK;
        case kExtDate: {
            const double date = DateTextToVariantDate(a->value);
            if (!IsSet(date)) return S_FALSE;
            value->vt = VT_DATE;
            value->date = date;
            return S_OK;
        }
        case kExtText:
            value->vt = VT_BSTR;
            value->bstrVal = SysAllocString(a->value);
            return S_OK;
        default: return S_FALSE;
    }
}

HRESULT SetAttribute(ExtAttribute* list, BSTR name, const VARIANT& value) {
    ExtAttribute* a = Find(list, name);
    if (a == nullptr) return S_FALSE;
    if (value.vt == VT_NULL) return ReplaceText(a->value, u"") ? S_OK : E_OUTOFMEMORY;
    // VT_BSTR is 8, so this turns away objects, booleans, arrays and by-reference values, whose
    // type codes are higher.
    if (value.vt == VT_EMPTY || value.vt == VT_CY || value.vt > VT_BSTR) return S_FALSE;
    std::u16string text;
    if (a->type == kExtDate) {
        double date = 0.0;
        if (!DateOfVariant(value, date) || VariantDateToText(date, text) != 0) return S_FALSE;
    } else if (!TextOfVariant(value, text)) {
        return S_FALSE;
    }
    return ReplaceText(a->value, text.c_str()) ? S_OK : E_OUTOFMEMORY;
}

HRESULT AddAttribute(ExtAttribute*& list, BSTR name, LONG type) {
    if (Find(list, name) != nullptr) return S_OK;
    if (type != kExtI2 && type != kExtI4 && type != kExtR4 && type != kExtR8 && type != kExtDate && type != kExtText)
        return S_FALSE;
    ExtAttribute* a = new (std::nothrow) ExtAttribute;
    if (a == nullptr) return E_OUTOFMEMORY;
    a->name = DupText(std::u16string_view(name ? name : u"", SysStringLen(name)));
    a->type = type;
    const bool numeric = type != kExtDate && type != kExtText;
    // A new number reads as VT_NULL through its empty text, while a new date or text has no value
    // yet and gives S_FALSE.
    a->value = numeric ? DupText(u"") : nullptr;
    if (a->name == nullptr || (numeric && a->value == nullptr)) {
        FreeText(a->name);
        FreeText(a->value);
        delete a;
        return E_OUTOFMEMORY;
    }
    // Walking the links themselves makes an empty list no special case. The node is attached only
    // once complete, so a failed allocation leaves the list unchanged.
    ExtAttribute** tail = &list;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = a;
    return S_OK;
}

// The names are a copy taken now, so attributes added later do not show up in it.
HRESULT GetAttributeNames(const ExtAttribute* list, IUnknown** names) {
    if (names == nullptr) return E_POINTER;
    *names = nullptr;
    AttributeNames* made = new (std::nothrow) AttributeNames;
    if (made == nullptr) return E_OUTOFMEMORY;
    for (const ExtAttribute* a = list; a != nullptr; a = a->next) {
        BSTR n = SysAllocString(a->name ? a->name : u"");
        made->Add(n);
        SysFreeString(n);
    }
    *names = static_cast<ITvAttributeNames*>(made);
    return S_OK;
}

}  // namespace cadastral::objects

namespace cadastral {

HRESULT CreateTvAttributeNames(IUnknown** out) {
    if (out == nullptr) return E_POINTER;
    *out = static_cast<ITvAttributeNames*>(new (std::nothrow) objects::AttributeNames);
    // Casting a null pointer to a base keeps it null, so this test still catches a failed
    // allocation.
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace cadastral
