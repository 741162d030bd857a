/*
 * Looks up a command bar in the host, copies its items into a popup menu and reports the chosen
 * entry to the owner. Show keeps bar_ and tracking_ set from the filling of the menu until the
 * owner's callback returns. GetChosenItem depends on both, so the owner must turn the id into an
 * item from inside OnMenuCommand.
 */
#include "survey/explorer/bars/ListColumnMenu.h"

#include "platform/host/HostCommand.h"
#include "platform/ui/menus.h"
#include "platform/ui/pump.h"
#include "platform/win32/resource_objects.h"
#include "survey/commands/CommandBars.h"
#include "survey/common/ComUtilities.h"
#include "survey/explorer/ModelessDialogHook.h"

namespace survey {

_com_ptr_t<IHostCommandBar> FindListViewLColMenu(IHostDocument* document) {
    if (!document) return nullptr;
    _com_ptr_t<IUID> id;
    if (FAILED(CoCreateInstance(CLSID_UID, nullptr, CLSCTX_ALL, IID_IUID, reinterpret_cast<void**>(&id))) || !id ||
        FAILED(PutGuidIntoUID(id, CLSID_ListViewLColMenu)))
        return nullptr;
    _com_ptr_t<IHostDocumentCommands> commands;
    if (FAILED(document->QueryInterface(IID_IHostDocumentCommands, reinterpret_cast<void**>(&commands))) || !commands)
        return nullptr;
    _com_ptr_t<IUnknown> unknown;
    _com_ptr_t<IHostCommandBars> bars;
    if (FAILED(commands->get_CommandBars(&unknown)) || !unknown ||
        FAILED(unknown->QueryInterface(IID_IHostCommandBars, reinterpret_cast<void**>(&bars))) || !bars)
        return nullptr;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    // The variant borrows the pointer that id owns. It must not be passed to VariantClear, which
    // would release the reference a second time.
    v.pdispVal = reinterpret_cast<IDispatch*>(id.GetInterfacePtr());
    _com_ptr_t<IHostCommandItem> item;
    if (FAILED(bars->Find(v, VARIANT_FALSE, VARIANT_FALSE, &item)) || !item) return nullptr;
    _com_ptr_t<IHostCommandBar> bar;
    if (FAILED(item->QueryInterface(IID_IHostCommandBar, reinterpret_cast<void**>(&bar)))) return nullptr;
    return bar;
}

void UpdateListViewLColMenu(IHostDocument* document) {
    _com_ptr_t<IHostCommandBar> bar = FindListViewLColMenu(document);
    LONG count = 0;
    if (!bar || FAILED(bar->get_Count(&count))) return;
    // The items are fetched only for the effect this has in the host; each reference is dropped at
    // the end of its pass.
    for (LONG i = 0; i < count; ++i) {
        _com_ptr_t<IHostCommandItem> item;
        bar->get_Item(i, &item);
    }
}

// A failed read returns 0, and Show then discards the half-filled menu. Skipped items still use up
// their number: if the second of three has no command, the entries get ids 1 and 3, and
// GetChosenItem(3) still finds index 2.
int ListColumnMenu::FillMenu(HMENU menu) {
    LONG count = 0;
    if (FAILED(bar_->get_Count(&count))) return 0;
    for (LONG i = 0; i < count; ++i) {
        _com_ptr_t<IHostCommandItem> item;
        if (FAILED(bar_->get_Item(i, &item))) return 0;
        if (!item) continue;
        BSTR caption = nullptr;
        VARIANT_BOOL group = VARIANT_FALSE, enabled = VARIANT_FALSE;
        _com_ptr_t<IHostCommand> command;
        const bool read = SUCCEEDED(item->get_Caption(&caption)) && SUCCEEDED(item->get_Group(&group)) &&
                          SUCCEEDED(item->get_Command(&command));
        if (!read || (command && FAILED(command->IsEnabled(&enabled)))) {
            SysFreeString(caption);
            return 0;
        }
        if (command) {
            if (group) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(menu, MF_STRING | (enabled ? 0u : MF_GRAYED), static_cast<UINT_PTR>(i + 1),
                        caption ? caption : u"");
        }
        SysFreeString(caption);
    }
    return 1;
}

int ListColumnMenu::Show(IHostCommandBar* bar, HWND window, int x, int y) {
    if (!bar) return 0;
    HMENU menu = CreatePopupMenu();
    if (!menu) return 0;
    bar_ = bar;
    if (!FillMenu(menu)) {
        bar_ = nullptr;
        DestroyMenu(menu);
        return 0;
    }
    tracking_ = true;
    ModelessDialogHook::Suspend(true);
    // TrackPopupMenu runs its own message loop until the menu closes, and the hook is suspended
    // for just that time. TPM_RETURNCMD makes it return the entry id, or 0 when nothing was
    // chosen, which is why ids start at 1.
    const int id = static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, window, nullptr));
    ModelessDialogHook::Suspend(false);
    DestroyMenu(menu);
    SendMessageW(window, WM_MENUSELECT, 0, 0);
    // Called before bar_ and tracking_ are reset, as GetChosenItem would otherwise refuse. A
    // cancelled menu skips the call, yet Show still returns 1.
    if (id && owner_) owner_->OnMenuCommand(id);
    bar_ = nullptr;
    tracking_ = false;
    return 1;
}

// The output is nulled before any check, so it is never left unset on failure. On success Detach
// hands the reference to the caller, who has to release it.
int ListColumnMenu::GetChosenItem(int id, IUnknown** item) {
    if (!item) return 0;
    *item = nullptr;
    if (!tracking_ || !bar_) return 0;
    LONG count = 0;
    if (FAILED(bar_->get_Count(&count)) || id < 1 || id > count) return 0;
    _com_ptr_t<IHostCommandItem> found;
    if (FAILED(bar_->get_Item(id - 1, &found)) || !found) return 0;
    *item = found.Detach();
    return 1;
}

}  // namespace survey
