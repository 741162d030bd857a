// The field helpers of the stand-in's COM objects: getters and setters of
// plain fields and of held sub-objects, deep copies and comparisons of
// sub-objects through their clone interface.
#pragma once

#include "platform/com/ptr.h"
#include "platform/host/carto/SymbolObjects.h"

namespace hostcarto::objectfields {

template <class I>
_com_ptr_t<I> Ask(IUnknown* object) {
    _com_ptr_t<I> p;
    if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(&p));
    return p;
}

// A deep copy of a sub-object through its clone interface, as I; null for
// null or an object that cannot be copied.
template <class I>
_com_ptr_t<I> CopyOf(IUnknown* object) {
    _com_ptr_t<IHostClone> clone = Ask<IHostClone>(object);
    _com_ptr_t<IHostClone> copy;
    if (!clone || FAILED(clone->Clone(&copy)) || !copy) return nullptr;
    return Ask<I>(copy);
}

// Two sub-objects are equal when both are absent or the first says so.
inline bool SameObject(IUnknown* a, IUnknown* b) {
    if (!a || !b) return !a && !b;
    _com_ptr_t<IHostClone> ca = Ask<IHostClone>(a), cb = Ask<IHostClone>(b);
    VARIANT_BOOL equal = VARIANT_FALSE;
    return ca && cb && SUCCEEDED(ca->IsEqual(cb, &equal)) && equal != VARIANT_FALSE;
}

template <class T>
HRESULT Get(const T& field, T* out) {
    if (!out) return E_POINTER;
    *out = field;
    return S_OK;
}

template <class T>
HRESULT Put(T& field, T value) {
    field = value;
    return S_OK;
}

inline VARIANT_BOOL Bool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// A held sub-object handed out with one reference (null for none).
template <class I>
HRESULT Hand(const _com_ptr_t<I>& held, I** out) {
    if (!out) return E_POINTER;
    *out = held.GetInterfacePtr();
    if (*out) (*out)->AddRef();
    return S_OK;
}

template <class I>
HRESULT Keep(_com_ptr_t<I>& held, I* given) {
    held = given;
    return S_OK;
}

}  // namespace hostcarto::objectfields
