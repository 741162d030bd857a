/*
 * Ties combo box items to class identifiers by storing a pointer to a heap copy in each item's
 * data. Add makes the copies and entries_ owns them, while the static lookups read them back from
 * the combo alone.
 */
#include "symbology/editors/ClassCombo.h"

#include "platform/com/stream.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/pump.h"

namespace symbology {

namespace {

const CLSID* EntryAt(HWND combo, int index) {
    // CB_GETITEMDATA answers CB_ERR for a bad index. That becomes null, so callers need a single
    // test.
    auto* entry = reinterpret_cast<CLSID*>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    return entry == reinterpret_cast<CLSID*>(CB_ERR) ? nullptr : entry;
}

}  // namespace

void ClassCombo::Add(HWND combo, REFCLSID clsid, const std::u16string& name) {
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    // CB_ERR and CB_ERRSPACE are both negative, so a failed insertion allocates nothing.
    if (at < 0) return;
    auto* entry = new CLSID(clsid);
    entries_.push_back(entry);
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(entry));
}

void ClassCombo::Select(HWND combo, REFCLSID clsid) {
    const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
        if (const CLSID* entry = EntryAt(combo, i); entry && *entry == clsid)
            SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
}

void ClassCombo::SelectClassOf(HWND combo, IUnknown* object) {
    IPersistStream* persist = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist))) || !persist)
        return;
    CLSID clsid{};
    const HRESULT hr = persist->GetClassID(&clsid);
    persist->Release();
    if (SUCCEEDED(hr)) Select(combo, clsid);
}

const CLSID* ClassCombo::Selected(HWND combo) {
    const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    return at < 0 ? nullptr : EntryAt(combo, static_cast<int>(at));
}

// After this, Select and Selected must not be used on a combo that still has its items, as they
// would read deleted identifiers.
void ClassCombo::Clear() {
    for (CLSID* entry : entries_) delete entry;
    entries_.clear();
}

}  // namespace symbology
