// The explorer's pane factory: the object list for view kind 1 and the
// object view host for view kind 2, both over the extension's history.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "survey/editor/BramwickEditing.h"
#include "survey/explorer/SurveyExplorerWnd.h"
#include "survey/explorer/panes/ObjectListPane.h"
#include "survey/explorer/panes/ObjectViewHost.h"

namespace survey {

// The list's unit questions answered by the extension's unit interface
// (not held: the extension owns this).
class ExtensionListUnits final : public ListUnits {
public:
    explicit ExtensionListUnits(IBramwickUnits* units) : units_(units) {}
    HRESULT GetScalarReference(IUnknown* spatialReference, VARIANT_BOOL height,
                               IScalarReference** reference) override {
        return units_->GetScalarReference(spatialReference, height, reference);
    }
    HRESULT GetType(IUID* category, LONG* type) override { return units_->GetType(category, type); }
    HRESULT GetDefaultFormat(LONG type, IUOMFormat** format) override {
        return units_->GetDefaultFormat(type, format);
    }

private:
    IBramwickUnits* units_;
};

struct ExplorerPanesContext {
    // Made by CreateBramwick: the list reads its current history entry.
    IBramwick* bramwick = nullptr;
    std::function<void()> refreshHighlight;
    // The active tool's site, and the return of a view window to its site.
    std::function<CObjectViewHost*()> activeSite;
    std::function<void(HWND)> takeBack;
    ListUnits* units = nullptr;
    // The list row renderers of the category, in the explorer's order.
    std::vector<std::pair<CLSID, _com_ptr_t<IListRowRenderer>>> renderers;
};

// For ExplorerOwner::makePane; null for other kinds.
std::function<std::unique_ptr<ExplorerPane>(LONG kind)> MakeExplorerPaneFactory(ExplorerPanesContext context);

}  // namespace survey
