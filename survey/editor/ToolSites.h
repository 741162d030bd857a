// The survey object tools the extension hosts: one site for every tool of
// the Tools category and for the configured default tool, kept in class
// identifier order, and the one site whose tool shows the current object.
#pragma once

#include <map>

#include "platform/com/ptr.h"
#include "survey/editor/Bramwick.h"
#include "survey/explorer/panes/ObjectViewHost.h"

// "Vosk Tessaly Bramwick Tools".
inline constexpr CATID CATID_BramwickTools = TessalyGuid(0x5BCE3B12, 0xDB2E, 0x11D4, 0xBAAC705471000000ull);

namespace survey {

class ToolSites {
public:
    using Map = std::map<CLSID, _com_ptr_t<CObjectViewHost>, GuidTextLess>;

    ToolSites() = default;
    ToolSites(const ToolSites&) = delete;
    ToolSites& operator=(const ToolSites&) = delete;
    ~ToolSites() { Release(); }

    // A site for every tool of the category that takes one, then for the
    // default tool class (GUID_NULL: none) unless the category gave it one.
    void Create(IBramwick* extension, IUnknown* editor, const GUID& defaultTool);
    // The site of the first tool in class order that can handle the object;
    // the default tool only when no other can. No object: none.
    void Choose(ISurveyObject* object, const GUID& defaultTool);
    void Deactivate();
    // Every site detached and released.
    void Release();
    // Offers the window to the sites in order; destroyed when none takes it.
    void CloseToolWindow(HWND window);

    CObjectViewHost* Active() const { return active_; }
    LONG Count() const { return static_cast<LONG>(sites_.size()); }
    // The tool at the position in class order; null outside the map.
    ISurveyObjectTool* ToolAt(LONG position) const;
    const Map& Sites() const { return sites_; }

private:
    void Add(const CLSID& clsid, ISurveyObjectTool* tool, IBramwick* extension, IUnknown* editor);

    Map sites_;
    CObjectViewHost* active_ = nullptr;
};

// Whether the active tool must treat the current object as read-only:
// TRUE outside survey editing, without an edit workspace or object, or
// when the object's dataset lies in another workspace; else the object's
// own answer. A failure of that answer is returned (the tool is left as it
// was).
HRESULT ToolReadOnlyState(bool surveyEditing, IUnknown* editWorkspace, ISurveyObject* object, BOOL* readOnly);

}  // namespace survey
