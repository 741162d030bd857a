// The left-column menu of the explorer's object list: the host builds it
// as a command bar from its definition; it is shown as a popup menu whose
// entry ids are the bar's item indexes plus one, and the chosen entry is
// handed back to the owner while the menu is still tracked.
#pragma once

#include "platform/com/ptr.h"
#include "platform/host/HostAccelerators.h"
#include "platform/host/HostCommandBars.h"
#include "platform/ui/messages.h"

namespace survey {

// Makes the host instantiate the menu's command bar and its items' commands
// before the menu is first shown; stops silently at the first failure.
void UpdateListViewLColMenu(IHostDocument* document);
// The menu's command bar of the document; null when there is none.
_com_ptr_t<IHostCommandBar> FindListViewLColMenu(IHostDocument* document);

class ListMenuCallback {
public:
    virtual ~ListMenuCallback() = default;
    virtual void OnMenuCommand(int id) = 0;
};

class ListColumnMenu {
public:
    explicit ListColumnMenu(ListMenuCallback* owner) : owner_(owner) {}
    // 1 when the menu was shown at the screen point for the window.
    int Show(IHostCommandBar* bar, HWND window, int x, int y);
    // While tracking: the bar's item for menu id (1-based), one reference.
    int GetChosenItem(int id, IUnknown** item);
    bool IsTracking() const { return tracking_; }

private:
    int FillMenu(HMENU menu);

    ListMenuCallback* owner_;
    bool tracking_ = false;
    _com_ptr_t<IHostCommandBar> bar_;
};

}  // namespace survey
