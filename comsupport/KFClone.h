// The host's clone interface for any persistable class, through a memory
// stream and the object records of Kernfold: copy, assign, equality of the
// saved forms and identity.
#pragma once

#include "platform/com/stream.h"
#include "platform/host/sr/interfaces.h"

namespace comsupport {

// A new object of self's class loaded from self's saved form, asked for the
// clone interface. E_INVALIDARG for a null out, E_FAIL without stream
// persistence; a failed save, load or creation is returned (out null).
// Only the classes of `allowed` are made.
HRESULT CloneCopy(IUnknown* self, const com::AllowedClasses& allowed, IHostClone** out);
// Self loaded from the source's saved form. E_INVALIDARG for no source,
// E_FAIL when the source is of another class. The form is first loaded
// into a new object of the class (of `allowed`): when that fails, its
// failure is returned and self is unchanged; else self's own load result.
HRESULT CloneAssign(IUnknown* self, IUnknown* source, const com::AllowedClasses& allowed);
// *equal: the two saved forms have the same bytes (false when either
// cannot be saved). S_OK.
HRESULT CloneIsEqual(IUnknown* self, IUnknown* other, VARIANT_BOOL* equal);
// The same object (IUnknown identity): VARIANT_TRUE and S_OK, else
// VARIANT_FALSE and S_FALSE; E_POINTER for a null out.
HRESULT CloneIsIdentical(IUnknown* self, IUnknown* other, VARIANT_BOOL* identical);

}  // namespace comsupport
