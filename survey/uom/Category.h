// Unit format categories and the two list classes of the environment.
#pragma once

#include <string>

#include "platform/com/ptr.h"
#include "survey/uom/Interfaces.h"

namespace survey {

// A new UOMFormatCategory with one reference.
HRESULT CreateCategoryObject(IUnknown** out);
// A category with a new identifier object holding guid, and the name.
HRESULT CreateCategory(const GUID& guid, const std::u16string& name, IUOMFormatCategory** out);
HRESULT CreateCategoryList(IUOMFormatCategoryList** out);
HRESULT CreateFormatList(IUOMFormatList** out);

}  // namespace survey
