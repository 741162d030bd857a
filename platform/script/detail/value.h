// An owning VARIANT for the interpreter: copies are deep, moves steal.
#pragma once

#include <new>
#include <string>
#include <string_view>

#include "platform/com/idispatch.h"
#include "platform/com/variant.h"

namespace script::detail {

class Value {
public:
    Value() { Empty(v); }
    Value(const Value& o) {
        if (Plain(o.v.vt)) {
            v = o.v;
            return;
        }
        VariantInit(&v);
        if (FAILED(VariantCopy(&v, &o.v))) throw std::bad_alloc();
    }
    Value(Value&& o) noexcept : v(o.v) { Empty(o.v); }
    Value& operator=(const Value& o) {
        if (Plain(o.v.vt) && Plain(v.vt)) {
            v = o.v;
            return *this;
        }
        if (this != &o) {
            VARIANT t;
            VariantInit(&t);
            if (FAILED(VariantCopy(&t, &o.v))) throw std::bad_alloc();
            VariantClear(&v);
            v = t;
        }
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            if (!Plain(v.vt)) VariantClear(&v);
            v = o.v;
            Empty(o.v);
        }
        return *this;
    }
    ~Value() {
        if (!Plain(v.vt)) VariantClear(&v);
    }

    // VariantInit, inline: values are made and moved all the time.
    static void Empty(VARIANT& x) {
        x.vt = VT_EMPTY;
        x.wReserved1 = x.wReserved2 = x.wReserved3 = 0;
        x.llVal = 0;
    }

    // Kinds held by value alone: copied bit for bit, nothing to free.
    static bool Plain(VARTYPE t) {
        return t <= VT_DATE || t == VT_BOOL || t == VT_ERROR || (t >= VT_I1 && t <= VT_UINT);
    }

    // Takes over what var holds (var becomes VT_EMPTY).
    static Value Adopt(VARIANT& var) {
        Value r;
        r.v = var;
        VariantInit(&var);
        return r;
    }
    static Value I2(SHORT x) {
        Value r;
        r.v.vt = VT_I2;
        r.v.iVal = x;
        return r;
    }
    static Value I4(LONG x) {
        Value r;
        r.v.vt = VT_I4;
        r.v.lVal = x;
        return r;
    }
    static Value R8(double x) {
        Value r;
        r.v.vt = VT_R8;
        r.v.dblVal = x;
        return r;
    }
    static Value Bool(bool x) {
        Value r;
        r.v.vt = VT_BOOL;
        r.v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE;
        return r;
    }
    static Value Null() {
        Value r;
        r.v.vt = VT_NULL;
        return r;
    }
    static Value Error(SCODE s) {
        Value r;
        r.v.vt = VT_ERROR;
        r.v.scode = s;
        return r;
    }
    // The object with a reference added (null: Nothing).
    static Value Object(IDispatch* d) {
        Value r;
        r.v.vt = VT_DISPATCH;
        r.v.pdispVal = d;
        if (d) d->AddRef();
        return r;
    }
    static Value Str(std::u16string_view s) {
        Value r;
        r.v.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
        if (!r.v.bstrVal) throw std::bad_alloc();
        r.v.vt = VT_BSTR;
        return r;
    }

    VARTYPE vt() const { return v.vt; }
    bool IsArray() const { return (v.vt & VT_ARRAY) != 0; }
    bool IsObject() const { return v.vt == VT_DISPATCH; }
    std::u16string_view Text() const {
        return v.bstrVal ? std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)) : std::u16string_view();
    }

    VARIANT v;
};

}  // namespace script::detail
