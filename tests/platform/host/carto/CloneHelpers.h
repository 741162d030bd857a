// Helpers of the host object tests: an interface of an object, and two
// objects compared through their clone interface.
#pragma once

#include "platform/com/ptr.h"
#include "platform/host/carto/SymbolObjects.h"

namespace carto_test {

template <class I>
_com_ptr_t<I> As(IUnknown* object) {
    _com_ptr_t<I> p;
    if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(&p));
    return p;
}

inline bool Equal(IUnknown* a, IUnknown* b) {
    VARIANT_BOOL eq = VARIANT_FALSE;
    return SUCCEEDED(As<IHostClone>(a)->IsEqual(As<IHostClone>(b), &eq)) && eq != VARIANT_FALSE;
}

}  // namespace carto_test
