// Checks and brackets around a workspace's edit sessions: whether it can be
// edited at all (with a message box that says why not), an edit operation
// opened and closed again (starting and saving the session when it was not
// running), saving a versioned workspace with reconcile and retry, and
// whether two workspaces connect to one database.
#pragma once

#include <functional>

#include "platform/host/edit/operations.h"
#include "platform/host/edit/versions.h"

namespace survey {

// Codes the save loop ends with besides the host's own.
inline constexpr HRESULT kReconcileConflicts = HRESULT(0x80041103);
inline constexpr HRESULT kSaveGaveUp = HRESULT(0x8004110C);
// The longest random wait between two saves, and how many waits in a row
// the loop makes before it gives up.
inline constexpr LONG kSaveWaitMs = 10000;
inline constexpr int kMostSaveWaits = 200;

// Tries an edit session (without undo) and stops it again; with show, a
// refusal is explained in a box captioned by string captionId.
HRESULT CheckWorkspaceEditable(IUnknown* workspace, BOOL* editable, HINSTANCE instance, UINT captionId, BOOL show);

// Opens an edit operation, starting the edit session when it does not run;
// the two flags go to EndEditOperation.
HRESULT BeginEditOperation(IHostWorkspaceSession* ws, VARIANT_BOOL* wasEditing, VARIANT_BOOL* wasInOperation);
// Closes what BeginEditOperation opened after work with result hr: the
// operation is stopped when the work succeeded; a session it started is
// saved (with reconcile) on success and discarded on failure.
HRESULT EndEditOperation(IHostWorkspaceSession* ws, VARIANT_BOOL wasEditing, VARIANT_BOOL wasInOperation, HRESULT hr);

// Stops the session saving its edits. A save the host refuses because the
// version moved on is reconciled with the version the edits go into (the
// parent) and tried again, at once (0x80041105) or after a random wait
// (0x8004110F); conflicts end it with kReconcileConflicts; more than limit
// retries (limit > 0), more than kMostSaveWaits waits in a row or a cancel
// (asked before every wait) with kSaveGaveUp. A failure discards the edits.
HRESULT SaveEditsWithReconcile(IHostWorkspaceSession* ws, LONG limit, const std::function<bool()>& cancelled = {});

// Sleeps between 0 and ms milliseconds (negative: 1000) under the wait
// cursor; one generator for the process.
void RandomWait(LONG ms);

// True when the connection properties of the two workspaces are the same
// in number and, but for "PASSWORD", in value.
BOOL SameConnectionProperties(IUnknown* a, IUnknown* b);

}  // namespace survey
