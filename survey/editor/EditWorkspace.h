// Whether a survey dataset's workspace is the workspace being edited.
#pragma once

#include "platform/com/unknown.h"

namespace survey {

// Remote databases (type 2) by database name, or by connection properties
// but the password when neither has a name; other workspaces by path name,
// case ignored (Windows paths). False when either is missing.
bool SameEditWorkspace(IUnknown* workspace, IUnknown* editWorkspace);

// The messages of an edit session on a version with a parent: one at its
// start while survey layers of it are in the map, one when the first such
// layer is added during it. Caption "Bramwick"; information icon, OK.
inline constexpr unsigned kVersionedEditingCaption = 11050;
inline constexpr unsigned kNonDefaultVersionText = 11051;
inline constexpr unsigned kVersionedLayerAddedText = 11052;
void ShowVersionedEditingMessage(unsigned textId);

}  // namespace survey
