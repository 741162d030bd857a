// Copies and interface requests of the objects the editors work on.
#pragma once

#include "platform/com/ptr.h"
#include "platform/host/carto/SymbolObjects.h"

namespace symbology {

template <class I>
_com_ptr_t<I> AskFor(IUnknown* object) {
    _com_ptr_t<I> p;
    if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(&p));
    return p;
}

// The object's clone through IHostClone as I; null when it has no clone.
template <class I>
_com_ptr_t<I> CloneAs(IUnknown* object) {
    _com_ptr_t<IHostClone> clone = AskFor<IHostClone>(object);
    _com_ptr_t<IHostClone> copy;
    if (!clone || FAILED(clone->Clone(&copy)) || !copy) return nullptr;
    return AskFor<I>(copy);
}

// A new object of the class (KfCreateInstance, then OleRun) as I; null
// when it cannot be made or does not answer I.
_com_ptr_t<IUnknown> MakeObject(REFCLSID clsid);

template <class I>
_com_ptr_t<I> MakeAs(REFCLSID clsid) {
    return AskFor<I>(MakeObject(clsid));
}

}  // namespace symbology
