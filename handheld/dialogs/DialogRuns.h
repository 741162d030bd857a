// The check-in and undo check-out dialogs as the commands open them, with
// the host's editor extension held as an object (no editor interface
// needed by the caller).
#pragma once

#include "platform/com/unknown.h"
#include "platform/mfcui/module_state.h"

namespace handheld {

// For callers holding the host's editor extension as an object: whether it
// is editing, and the edited workspace's check-outs in the log (any
// version, or only the edited version).
bool EditorIsEditing(IUnknown* editor);
bool LogHasCheckoutsOfEditedWorkspace(IUnknown* log, IUnknown* editor, bool sameVersionOnly);
// The dialogs run modally with no parent window (the library's module
// state selected): the dialog's end code.
// The check-in dialog redraws the document's map after a check-in with
// changes (document may be null).
INT_PTR RunCheckinDialog(IUnknown* log, IUnknown* editor, IUnknown* document = nullptr);
INT_PTR RunUndoCheckoutDialog(IUnknown* log, IUnknown* editor);

// The module state that selects the library's resources (AFX_MANAGE_STATE)
// while its windows are made and run, and the resource module itself.
AFX_MODULE_STATE* LindrelModuleState();
HINSTANCE DialogResources();

}  // namespace handheld
