// Entry points of the Quillon shared library. The extension factories are
// added here as their subsystems land.
#include "engine/core/Export.h"

extern "C" QUILLON_EXPORT const char* QuillonVersion() {
    return "0.1";
}
