/*
 * Hosts survey object tools as COM objects, each behind a site of its own. Create fills the map
 * through Add, Choose asks the mapped tools which can handle an object and activates that one's
 * site, and Release empties the map. The active site is a plain pointer that owns nothing: the
 * map's reference keeps it alive, so it is cleared before the map lets go.
 */
#include "survey/editor/ToolSites.h"

#include <iterator>
#include <new>

#include "platform/com/classes.h"
#include "platform/win32/crt.h"
#include "survey/common/ComUtilities.h"

namespace survey {

void ToolSites::Create(IBramwick* extension, IUnknown* editor, const GUID& defaultTool) {
    ForEachCategoryClass<ISurveyObjectTool>(CATID_BramwickTools, [&](const CLSID& clsid, ISurveyObjectTool* tool) {
        Add(clsid, tool, extension, editor);
    });
    // A default tool of the category keeps its site: no second object is
    // made for it.
    if (defaultTool == GUID_NULL || sites_.count(defaultTool)) return;
    _com_ptr_t<ISurveyObjectTool> tool;
    if (SUCCEEDED(CoCreateInstance(defaultTool, nullptr,
                                   CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                   IID_ISurveyObjectTool, reinterpret_cast<void**>(&tool))) &&
        tool)
        Add(defaultTool, tool, extension, editor);
}

void ToolSites::Add(const CLSID& clsid, ISurveyObjectTool* tool, IBramwick* extension, IUnknown* editor) {
    _com_ptr_t<CObjectViewHost> site;
    site.Attach(new (std::nothrow) CObjectViewHost());
    if (!site) return;
    _com_ptr_t<ISurveyToolSite> asSite(site.GetInterfacePtr());
    // A tool that refuses the site is not kept; the local pointers release the site on return.
    if (!asSite || FAILED(tool->SetSite(asSite, extension))) return;
    try {
        if (!sites_.emplace(clsid, site).second) return;
    } catch (...) {
        _fpreset();
        return;
    }
    site->Init(tool, extension, editor);
}

void ToolSites::Choose(ISurveyObject* object, const GUID& defaultTool) {
    if (!object) {
        Deactivate();
        return;
    }
    CObjectViewHost* chosen = nullptr;
    for (const auto& [clsid, site] : sites_) {
        ISurveyObjectTool* tool = site->Tool();
        VARIANT_BOOL can = VARIANT_FALSE;
        if (!tool || FAILED(tool->CanHandle(object, &can)) || can == VARIANT_FALSE) continue;
        // A match on the default tool is provisional and the search goes on. With classes A, B, C
        // and default A, where A and C can handle the object, A is noted first, then C replaces it
        // and ends the loop.
        chosen = site;
        if (clsid != defaultTool) break;
    }
    Deactivate();
    if (!chosen) return;
    active_ = chosen;
    active_->SetActive(TRUE);
}

void ToolSites::Deactivate() {
    if (!active_) return;
    // The field is cleared before the calls, so code they reach already finds no active site.
    CObjectViewHost* site = active_;
    active_ = nullptr;
    site->ResetSketchState();
    site->SetActive(FALSE);
}

void ToolSites::Release() {
    active_ = nullptr;
    // The sites are moved to a local map first: during Detach this object already shows none, and
    // the loop cannot be upset by changes to sites_.
    Map sites;
    sites.swap(sites_);
    for (auto& [clsid, site] : sites) site->Detach();
}

void ToolSites::CloseToolWindow(HWND window) {
    for (const auto& [clsid, site] : sites_)
        if (site->TakeBackViewWindow(window)) return;
    ::DestroyWindow(window);
}

ISurveyObjectTool* ToolSites::ToolAt(LONG position) const {
    if (position < 0 || position >= Count()) return nullptr;
    // The map has no random access, so this walks from the start; the range check above keeps it
    // off the end.
    return std::next(sites_.begin(), position)->second->Tool();
}

HRESULT ToolReadOnlyState(bool surveyEditing, IUnknown* editWorkspace, ISurveyObject* object, BOOL* readOnly) {
    if (!readOnly) return E_POINTER;
    *readOnly = TRUE;
    // The answer is already TRUE here, so each early S_OK below means read-only.
    if (!surveyEditing || !editWorkspace || !object) return S_OK;
    _com_ptr_t<ISurveyClass> cls;
    _com_ptr_t<ISurveyDataset> dataset;
    _com_ptr_t<IUnknown> workspace;
    // One COM object can hand out different interface pointers, so the workspaces are compared by
    // identity and not by pointer value.
    if (FAILED(object->get_Class(&cls)) || !cls || FAILED(cls->get_Dataset(&dataset)) || !dataset ||
        FAILED(dataset->get_Workspace(&workspace)) || !workspace ||
        com::IdentityOf(workspace.GetInterfacePtr()) != com::IdentityOf(editWorkspace))
        return S_OK;
    VARIANT_BOOL own = VARIANT_TRUE;
    const HRESULT hr = object->get_IsReadOnly(&own);
    if (FAILED(hr)) return hr;
    *readOnly = own != VARIANT_FALSE ? TRUE : FALSE;
    return S_OK;
}

}  // namespace survey
