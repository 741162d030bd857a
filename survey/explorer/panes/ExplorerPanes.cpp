#include "survey/explorer/panes/ExplorerPanes.h"

namespace survey {

std::function<std::unique_ptr<ExplorerPane>(LONG kind)> MakeExplorerPaneFactory(ExplorerPanesContext context) {
    return [c = std::move(context)](LONG kind) -> std::unique_ptr<ExplorerPane> {
        if (kind == 1) {
            ListPaneOwner owner;
            IBramwick* bramwick = c.bramwick;
            owner.currentItem = [bramwick] { return CurrentExplorerItem(bramwick); };
            owner.objectIndex = [bramwick](LONG* index) {
                return bramwick ? bramwick->GetObjectIndex(index) : E_FAIL;
            };
            owner.refreshHighlight = c.refreshHighlight;
            owner.renderers = c.renderers;
            _com_ptr_t<IUnknown> simple;
            if (SUCCEEDED(CreateSimpleListRow(&simple))) owner.defaultRenderer = _com_ptr_t<IListRowRenderer>(simple);
            owner.units = c.units;
            return std::make_unique<ObjectListPane>(std::move(owner), bramwick);
        }
        if (kind == 2) {
            ViewHostOwner owner;
            owner.bramwick = c.bramwick;
            owner.activeSite = c.activeSite;
            owner.takeBack = c.takeBack;
            return std::make_unique<ObjectViewHostWnd>(std::move(owner));
        }
        return nullptr;
    };
}

}  // namespace survey
