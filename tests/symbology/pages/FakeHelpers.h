// The getters and setters of the host object fakes of the page tests.
#pragma once

#include "platform/com/ptr.h"
#include "platform/win32/types.h"

namespace symbology_test {

template <class T>
HRESULT Get(const T& field, T* out) {
    *out = field;
    return S_OK;
}
template <class T>
HRESULT Store(T& field, T value) {
    field = value;
    return S_OK;
}
// An interface handed out with a reference (null for none).
template <class I>
HRESULT Hand(const _com_ptr_t<I>& field, I** out) {
    *out = field;
    if (*out) (*out)->AddRef();
    return S_OK;
}
template <class I>
HRESULT Keep(_com_ptr_t<I>& field, I* value) {
    field = value;
    return S_OK;
}

}  // namespace symbology_test
