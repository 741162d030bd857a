#include "platform/wendrow/wendrow.h"

#include <filesystem>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/host/HostApplication.h"
#include "platform/host/carto/interfaces.h"
#include "platform/host/carto/map_events.h"
#include "platform/win32/paths.h"

namespace wendrow {

namespace {

namespace fs = std::filesystem;

// One spelling of a file: absolute and normalised, links of existing
// folders resolved.
fs::path Spelling(const std::string& file) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(file, ec), ec);
    return ec ? fs::path(file).lexically_normal() : p;
}

bool Reads(const hostcarto::ILayer& layer, const fs::path& target) {
    if (const auto* raster = dynamic_cast<const hostcarto::IRasterLayer*>(&layer))
        return Spelling(win32::HostPath(raster->GetFile())) == target;
    if (const auto* feature = dynamic_cast<const hostcarto::IFeatureLayer*>(&layer))
        return Spelling(win32::HostPath(feature->GetSource().FilePath())) == target;
    if (const auto* group = dynamic_cast<const hostcarto::IGroupLayer*>(&layer)) {
        for (const auto& child : group->GetChildren())
            if (child && Reads(*child, target)) return true;
    }
    return false;
}

}  // namespace

bool OpenRasterWorkspace(const std::u16string& folder, std::string& workspace) {
    const std::string place = win32::HostPath(folder);
    std::error_code ec;
    if (place.empty() || !fs::is_directory(place, ec)) return false;
    workspace = place;
    return true;
}

bool IsDatasetInTOC(const std::u16string& path) {
    _com_ptr_t<IApplication> application;
    if (FAILED(CoCreateInstance(CLSID_AppRef, nullptr, CLSCTX_INPROC_SERVER, IID_IApplication,
                                reinterpret_cast<void**>(&application))) ||
        !application)
        return false;
    _com_ptr_t<IHostDocument> document;
    if (FAILED(application->get_Document(&document)) || !document) return false;
    _com_ptr_t<IHostDocumentMaps> maps;
    if (FAILED(document->QueryInterface(IID_IHostDocumentMaps, reinterpret_cast<void**>(&maps))) || !maps)
        return false;
    _com_ptr_t<IUnknown> view;
    if (FAILED(maps->get_ActiveView(&view)) || !view) return false;
    const auto* map = dynamic_cast<const hostcarto::IMap*>(static_cast<IUnknown*>(view));
    if (!map) return false;
    const fs::path target = Spelling(win32::HostPath(path));
    for (const auto& layer : map->GetLayers())
        if (layer && Reads(*layer, target)) return true;
    return false;
}

void InsertFeatureFilters(hostcatalog::ICatalogDialog* dialog) {
    if (!dialog) return;
    dialog->AddFilter(hostcatalog::CLSID_ShapefileFilter, false);
    dialog->AddFilter(hostcatalog::CLSID_FeatureClassFilter, false);
}

}  // namespace wendrow
