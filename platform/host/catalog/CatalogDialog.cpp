#include "platform/host/catalog/CatalogDialog.h"

#include <mutex>
#include <vector>

#include "platform/com/classes.h"
#include "platform/ui/common_dialogs.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"

namespace hostcatalog {

namespace {

struct FilterKind {
    const CLSID* clsid;
    const char16_t* text;
    const char16_t* patterns;
};

const FilterKind kFilters[] = {
    {&CLSID_RasterFilter, u"Rasters (*.tif)", u"*.tif;*.tiff"},
    {&CLSID_DatabaseFilter, u"Terrastores (*.trs, *.mdb)", u"*.trs;*.mdb"},
    {&CLSID_DatasetFilter, u"Feature classes and tables (*.shp, *.dbf, *.kvo)", u"*.shp;*.dbf;*.kvo"},
    {&CLSID_ShapefileFilter, u"Shapefiles (*.shp)", u"*.shp"},
    {&CLSID_FeatureClassFilter, u"Terrastore feature classes", u"*"},
};


void KeepLocation(const std::u16string& location) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Vosk\\Lentory\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(key, u"LastBrowseLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(location.c_str()),
                   static_cast<DWORD>((location.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
}

class CatalogDialog final : public com::Object<ICatalogDialog> {
public:
    HRESULT SetTitle(const std::u16string& title) override {
        title_ = title;
        return S_OK;
    }
    // The common file dialogs have their own button and one selection.
    HRESULT SetButtonCaption(const std::u16string&) override { return S_OK; }
    HRESULT SetAllowMultiSelect(bool) override { return S_OK; }
    HRESULT AddFilter(REFCLSID filter, bool isDefault) override {
        for (const FilterKind& kind : kFilters) {
            if (*kind.clsid != filter) continue;
            if (isDefault)
                filters_.insert(filters_.begin(), &kind);
            else
                filters_.push_back(&kind);
            return S_OK;
        }
        return E_INVALIDARG;
    }
    HRESULT DoModalOpen(HWND owner) override { return Run(owner, false); }
    HRESULT DoModalSave(HWND owner) override { return Run(owner, true); }
    std::u16string FinalLocation() override { return location_; }
    std::u16string Name() override { return name_; }

private:
    HRESULT Run(HWND owner, bool save) {
        std::u16string filter;
        for (const FilterKind* kind : filters_) {
            filter += kind->text;
            filter += u'\0';
            filter += kind->patterns;
            filter += u'\0';
        }
        filter += u'\0';
        std::vector<char16_t> file(32768, u'\0');
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = owner;
        ofn.lpstrFilter = filters_.empty() ? nullptr : filter.c_str();
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = static_cast<DWORD>(file.size());
        ofn.lpstrTitle = title_.empty() ? nullptr : title_.c_str();
        ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | (save ? 0 : OFN_FILEMUSTEXIST);
        const BOOL chosen = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
        if (!chosen) return S_FALSE;
        const std::u16string path(file.data());
        const std::size_t cut = path.find_last_of(u"\\/");
        if (cut == std::u16string::npos || cut + 1 >= path.size()) return S_FALSE;
        location_ = path.substr(0, cut);
        name_ = path.substr(cut + 1);
        KeepLocation(location_);
        return S_OK;
    }

    std::u16string title_, location_, name_;
    std::vector<const FilterKind*> filters_;
};

}  // namespace

void RegisterCatalogClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        com::RegisterClass(CLSID_CatalogDialog, u"", [](IUnknown** out) {
            *out = (new CatalogDialog)->Identity();
            return S_OK;
        });
    });
}

}  // namespace hostcatalog
