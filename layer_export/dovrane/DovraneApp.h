// The library's application object: at load, the resource module of the
// user's language and the maker's own controls registered on it; at
// unload, both undone. The deliverable starts it when it is loaded and ends
// it when it is unloaded.
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace dovrane {

class DovraneApp {
public:
    // Writes "Dovrane.DLL Initializing!\n" to the debugger output; takes
    // "ResDovrane.dll" as the resource module where the user's language
    // asks for it (the library's own resources when it cannot be loaded);
    // registers the own control classes there. Again while started: TRUE,
    // nothing done.
    BOOL InitInstance(LANGID language);
    // Writes "Dovrane.DLL Terminating!\n", removes the control classes and
    // frees the language library. 0.
    int ExitInstance();

    bool Started() const { return started_; }
    // The module the dialogs and texts come from.
    HINSTANCE Resources() const { return resources_; }

private:
    bool started_ = false;
    bool controls_ = false;
    HINSTANCE resources_ = nullptr;
    HMODULE language_ = nullptr;
};

// The one application object of the library.
DovraneApp& TheDovraneApp();

// The started application's resource module, else the library's own.
HINSTANCE DovraneResources();
// A text of that module's string table; empty when it has none.
std::u16string DovraneText(UINT id);

}  // namespace dovrane
