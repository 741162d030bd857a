/*
 * Creates a COM object from its class identifier and puts it in the running state, returning null
 * on failure.
 */
#include "symbology/editors/EditorCopies.h"

#include "platform/kernfold/objects.h"

namespace symbology {

_com_ptr_t<IUnknown> MakeObject(REFCLSID clsid) {
    IUnknown* made = nullptr;
    if (FAILED(kf::KfCreateInstance(clsid, nullptr, 23, IID_IUnknown, reinterpret_cast<void**>(&made))) || !made)
        return nullptr;
    OleRun(made);
    _com_ptr_t<IUnknown> object;
    // Attach takes over the creation reference without adding another.
    object.Attach(made);
    return object;
}

}  // namespace symbology
