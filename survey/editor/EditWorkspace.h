// Whether a survey dataset's workspace is the workspace being edited.
#pragma once

#include "platform/com/unknown.h"

namespace survey {

// Remote databases (type 2) by database name, or by connection properties
// but the password when neither has a name; other workspaces by path name,
// case ignored (Windows paths). False when either is missing.
bool SameEditWorkspace(IUnknown* workspace, IUnknown* editWorkspace);

}  // namespace survey
