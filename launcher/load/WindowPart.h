// The launcher's window part: the status window with its DDE server and
// the hand-over, and the registrar of the layer document rows. It is a
// library of the program's own, opened when a run serves or registers, so
// that --version, the help and a request handed to the running launcher
// map neither it nor the window and drawing libraries it links.
#pragma once

#include <string>
#include <vector>

#include "launcher/register/LayerDocument.h"
#include "platform/win32/types.h"

namespace launcher {

class RequestServer;

struct WindowPart {
    // Serves as the launcher of this user on the listening `server`: the
    // status window, its DDE server and the queue, the run's own commands
    // first, until the queue has run empty. `own` is the program's module
    // with its resources registered. The exit code.
    int (*serve)(RequestServer& server, const std::vector<std::u16string>& commands, bool waitForRequests,
                 HINSTANCE own);
    // WriteLayerDocumentRows.
    HRESULT (*writeLayerDocumentRows)(const LayerDocumentTexts& texts, bool doRegister, std::u16string* error);
};

// The part, opened on the first call; a run that cannot open it ends with
// the loader's message and exit code 127.
const WindowPart& TheWindowPart();

}  // namespace launcher

extern "C" __attribute__((visibility("default"))) const launcher::WindowPart* quillon_startwell_window_part();
