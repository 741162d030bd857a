/*
 * Opens the window library on the first call and keeps the reference to the table its entry
 * function returns, so later calls neither look it up nor open it again.
 */
#include "launcher/load/WindowPart.h"

#include "launcher/load/OwnLibrary.h"

#if !defined(QUILLON_STARTWELL_WINDOW) || !defined(QUILLON_BUILD_STARTWELL_WINDOW)
#error "QUILLON_STARTWELL_WINDOW and QUILLON_BUILD_STARTWELL_WINDOW (the window part's file name and build path) must be set"
#endif

namespace launcher {

const WindowPart& TheWindowPart() {
    static const WindowPart& part = []() -> const WindowPart& {
        const auto entry = reinterpret_cast<decltype(&quillon_startwell_window_part)>(
            OwnLibraryEntry(QUILLON_STARTWELL_WINDOW, QUILLON_BUILD_STARTWELL_WINDOW, "quillon_startwell_window_part"));
        const WindowPart* found = entry();
        // LoaderFailure does not return, so the dereference below never meets null.
        if (!found) LoaderFailure(QUILLON_STARTWELL_WINDOW);
        return *found;
    }();
    return part;
}

}  // namespace launcher
