// The survey add-on's unit formats for the fuzz targets: the environment
// and every built-in format.
#pragma once

#include <vector>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "survey/common/ComUtilities.h"
#include "survey/common/Module.h"
#include "survey/uom/Environment.h"
#include "survey/uom/Interfaces.h"

namespace fuzz {

inline _com_ptr_t<IUOMFmtEnvironment> UnitFormatEnvironment() {
    com::RegisterComClasses();
    survey::BramwickServer().AddToClassTable();
    _com_ptr_t<IUOMFmtEnvironment> environment;
    environment.CreateInstance(CLSID_UOMFmtEnvironment);
    return environment;
}

// The listed built-in formats of the eight categories (nothing stored: the
// registry is not read for built-in formats of an empty store).
inline std::vector<_com_ptr_t<IUOMFormat>> BuiltInFormats(IUOMFmtEnvironment* environment) {
    std::vector<_com_ptr_t<IUOMFormat>> formats;
    for (long type = 1; type <= 8; ++type) {
        _com_ptr_t<IUID> category;
        if (FAILED(category.CreateInstance(CLSID_UID))) continue;
        survey::PutGuidIntoUID(category, survey::BuiltInCategory(type));
        _com_ptr_t<IUOMFormatList> list;
        if (FAILED(environment->GetFormats(category, VARIANT_FALSE, &list)) || !list) continue;
        for (;;) {
            _com_ptr_t<IUOMFormat> f;
            if (list->Next(&f) != S_OK) break;
            formats.push_back(f);
        }
    }
    return formats;
}

}  // namespace fuzz
