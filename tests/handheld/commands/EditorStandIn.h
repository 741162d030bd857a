// An editor extension for the dialog and command tests, made where the
// editor's own interface is declared (the application header declares
// another view of it): editing a workspace of a path and version, or not
// editing; the edit operations started and aborted are counted.
#pragma once

#include <string>

#include "platform/com/unknown.h"

namespace commandtest {

// One reference; version null: no edit session.
IUnknown* NewEditorStandIn(const std::u16string& path, const char16_t* version);

struct OperationCounts {
    int started = 0;
    int aborted = 0;
};
OperationCounts CountsOf(IUnknown* editor);

}  // namespace commandtest
