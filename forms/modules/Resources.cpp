/*
 * Registers the resource module once, on the first call, and returns that same handle afterwards.
 */
#include "forms/modules/Resources.h"

bool RegisterPtqResources(HMODULE module);

namespace forms {

HMODULE ResourceModule() {
    static const HMODULE module = [] {
        HMODULE m = win32::RegisterModule(kPtqModuleName);
        RegisterPtqResources(m);
        return m;
    }();
    return module;
}

}  // namespace forms
