/*
 * Runs the catalog dialog for a browse button and builds paths from its answer. BrowseCatalog sets
 * the dialog up, shows it modally and reads back the location and name; a caller then passes both
 * to JoinLocation. Titles and captions come from the string table that DovraneText reads.
 */
#include "layer_export/dovrane/Browse.h"

#include "layer_export/dovrane/DovraneApp.h"
#include "layer_export/dovrane/DovraneModule.h"
#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/host/catalog/CatalogDialog.h"
#include "platform/wendrow/wendrow.h"

namespace dovrane {

bool BrowseCatalog(HWND owner, UINT titleId, UINT buttonId, std::initializer_list<CLSID> filters, bool featureFilters,
                   BrowseMode mode, std::u16string& location, std::u16string& name) {
    hostcatalog::RegisterCatalogClasses();
    _com_ptr_t<hostcatalog::ICatalogDialog> dialog;
    if (FAILED(CoCreateInstance(hostcatalog::CLSID_CatalogDialog, nullptr, CLSCTX_INPROC_SERVER,
                                hostcatalog::IID_ICatalogDialog, reinterpret_cast<void**>(&dialog))) ||
        !dialog)
        return false;
    dialog->SetTitle(DovraneText(titleId));
    if (buttonId) dialog->SetButtonCaption(DovraneText(buttonId));
    dialog->SetAllowMultiSelect(false);
    bool first = true;
    for (const CLSID& filter : filters) {
        dialog->AddFilter(filter, first);
        first = false;
    }
    if (featureFilters) wendrow::InsertFeatureFilters(dialog);
    const HRESULT hr = mode == BrowseMode::Save ? dialog->DoModalSave(owner) : dialog->DoModalOpen(owner);
    // Other success codes count as no choice too, and both output strings then keep their old
    // contents.
    if (hr != S_OK) return false;
    location = dialog->FinalLocation();
    name = dialog->Name();
    return !location.empty() && !name.empty();
}

std::u16string JoinLocation(const std::u16string& location, const std::u16string& name) {
    if (!location.empty() && (location.back() == u'\\' || location.back() == u'/')) return location + name;
    // The location's own separator: a host path's '/', else '\'.
    const bool slashes = location.find(u'\\') == std::u16string::npos && location.find(u'/') != std::u16string::npos;
    // A location without a separator, or with both kinds, gets '\': "C:" and "out" give "C:\out",
    // while "/srv/data" and "out" give "/srv/data/out".
    return location + (slashes ? u"/" : u"\\") + name;
}

}  // namespace dovrane
