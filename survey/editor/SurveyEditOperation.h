// The undoable record of one survey edit on the host's operation stack.
// Undo and redo go through the extension's edit workspace, then take the
// navigation history back to the survey object that was current when the
// edit was recorded and give the focus back to the window that had it.
#pragma once

#include "platform/host/edit/operations.h"
#include "survey/editor/Bramwick.h"
#include "survey/editor/BramwickEditing.h"

// Answered with IHostOperation's methods besides it.
inline constexpr IID IID_SurveyEditOperation = {0xB8C3FB3B, 0xE855, 0x40DD, {0xA8, 0xF7, 0x66, 0x78, 0x43, 0x09, 0xCF, 0xC1}};

namespace survey {

// Where a result-set definition puts an object: its class and object
// identifiers and its position among the definition's objects (-1 each
// when not found; position -1 for a single-object definition).
struct LocatedObject {
    LONG classId = -1;
    LONG objectId = -1;
    LONG position = -1;
};

// A new operation for the extension (which answers IBramwickToolHost),
// remembering its current survey object and the focus window; an empty
// name records the operation as "Edit".
HRESULT CreateSurveyEditOperation(IBramwick* extension, BSTR name, IHostOperation** out);

// The position of the object (classId, objectId) among the objects the
// definition gives, evaluated as a history item evaluates it: filters,
// exclusion and the group order of merging by class hold. A single-object
// definition answers its own object.
HRESULT LocateObject(IResultSetDef* definition, LONG classId, LONG objectId, LocatedObject& found);

}  // namespace survey
