/*
 * Tells whether two workspaces are the same by comparing texts read from them through COM, and
 * shows information boxes whose texts come from string resources.
 */
#include "survey/editor/EditWorkspace.h"

#include "platform/com/ptr.h"
#include "platform/ui/input.h"
#include "platform/win32/dialog.h"
#include "platform/win32/module.h"
#include "platform/host/edit/versions.h"
#include "survey/common/Module.h"
#include "survey/common/WorkspaceEditChecks.h"

namespace survey {

namespace {

// A text of the workspace; empty when it has none.
template <class I>
BSTR TextOf(IUnknown* workspace, HRESULT (I::*get)(BSTR*)) {
    _com_ptr_t<I> p(workspace);
    // A failed getter and a missing interface both end as a null BSTR, which SysStringLen and
    // VarBstrCmp treat as an empty string, so callers need no null check. The caller frees the
    // result.
    BSTR text = nullptr;
    if (p && FAILED((p.GetInterfacePtr()->*get)(&text))) {
        SysFreeString(text);
        text = nullptr;
    }
    return text;
}

}  // namespace

bool SameEditWorkspace(IUnknown* workspace, IUnknown* editWorkspace) {
    if (!workspace || !editWorkspace) return false;
    _com_ptr_t<IHostWorkspaceInfo> info(workspace);
    LONG type = 0;
    if (!info || FAILED(info->get_Type(&type))) return false;
    bool same = false;
    // Only the first workspace's type picks the rule; a second one without the interface for that
    // rule just yields an empty text.
    if (type == kRemoteDatabaseWorkspace) {
        BSTR a = TextOf(workspace, &IHostDatabaseConnection::get_DatabaseName);
        BSTR b = TextOf(editWorkspace, &IHostDatabaseConnection::get_DatabaseName);
        // Two empty names would compare as equal, so the connection properties decide then.
        if (!SysStringLen(a) && !SysStringLen(b))
            same = SameConnectionProperties(workspace, editWorkspace);
        else
            same = VarBstrCmp(a, b, 0, 0) == VARCMP_EQ;
        SysFreeString(a);
        SysFreeString(b);
    } else {
        BSTR a = TextOf(workspace, &IHostWorkspaceInfo::get_PathName);
        BSTR b = TextOf(editWorkspace, &IHostWorkspaceInfo::get_PathName);
        same = VarBstrCmp(a, b, 0, NORM_IGNORECASE) == VARCMP_EQ;
        SysFreeString(a);
        SysFreeString(b);
    }
    return same;
}

void ShowVersionedEditingMessage(unsigned textId) {
    char16_t caption[64] = {};
    char16_t text[512] = {};
    const HINSTANCE instance = ResourceInstance();
    // Without a caption the box still appears; without a text there is nothing to show.
    if (LoadStringW(instance, kVersionedEditingCaption, caption, 64) <= 0) caption[0] = 0;
    if (LoadStringW(instance, textId, text, 512) <= 0) return;
    MessageBoxW(GetActiveWindow(), text, caption, MB_OK | MB_ICONINFORMATION);
}

}  // namespace survey
