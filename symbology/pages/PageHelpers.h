// Small steps the symbol pages share.
#pragma once

#include <initializer_list>

#include "platform/com/ptr.h"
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

// A drop-down list emptied and filled with the names, entry `selected`
// chosen (none for an index outside the list).
void FillList(HWND list, std::initializer_list<const char16_t*> names, LONG selected);

// The radio of index `value` among the group checked, the others cleared
// (none checked for a value outside the group); an id of -1 holds the
// place of an index no radio stands for.
void CheckRadios(HWND dialog, std::initializer_list<int> radios, LONG value);

}  // namespace symbology
