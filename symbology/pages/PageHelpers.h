// Small steps the symbol pages share.
#pragma once

#include <initializer_list>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/kernfold/kernfold.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/types.h"

namespace symbology {

// The object's interface I in the holder (emptied first); false when the
// object is null or lacks it.
template <class I>
bool TakeInterface(IUnknown* object, _com_ptr_t<I>& holder) {
    holder = nullptr;
    return object && SUCCEEDED(object->QueryInterface(I::iid, reinterpret_cast<void**>(&holder))) && holder;
}

// A new object of the class (made in every context, run) asked for its
// interface I; null when it cannot be made.
template <class I>
_com_ptr_t<I> NewObject(const CLSID& clsid) {
    constexpr DWORD kAllContexts = 23;
    _com_ptr_t<IUnknown> object;
    if (FAILED(kf::KfCreateInstance(clsid, nullptr, kAllContexts, IID_IUnknown, reinterpret_cast<void**>(&object))) ||
        !object)
        return nullptr;
    OleRun(object);
    _com_ptr_t<I> out;
    TakeInterface(object, out);
    return out;
}

// VARIANT_BOOL and 0/1 flags: true exactly for -1.
inline int Flag(VARIANT_BOOL v) { return v == VARIANT_TRUE ? 1 : 0; }
inline VARIANT_BOOL Bool(int flag) { return flag ? VARIANT_TRUE : VARIANT_FALSE; }

// A drop-down list emptied and filled with the names, entry `selected`
// chosen (none for an index outside the list).
void FillList(HWND list, std::initializer_list<const char16_t*> names, LONG selected);

// The radio of index `value` among the group checked, the others cleared
// (none checked for a value outside the group); an id of -1 holds the
// place of an index no radio stands for.
void CheckRadios(HWND dialog, std::initializer_list<int> radios, LONG value);

}  // namespace symbology
