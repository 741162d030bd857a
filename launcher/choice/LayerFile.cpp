#include "launcher/choice/LayerFile.h"

#include <vector>

#include "launcher/load/OwnLibrary.h"
#include "platform/host/carto/interfaces.h"
#include "platform/win32/paths.h"

#if !defined(QUILLON_HOST_CARTO_SONAME) || !defined(QUILLON_BUILD_HOST_CARTO)
#error "QUILLON_HOST_CARTO_SONAME and QUILLON_BUILD_HOST_CARTO (the host map library's name and build path) must be set"
#endif

namespace launcher {

namespace {

// The host map library is opened on the first layer file, not linked, so
// that a run that reads none (and --version) maps neither it nor the data,
// raster and database libraries behind it. Opened once, never closed; a
// broken installation ends the run as the loader would.
hostcarto::LoadLayerFileFunction LoadLayerFileCall() {
    static const hostcarto::LoadLayerFileFunction call = [] {
        const auto entry = reinterpret_cast<decltype(&quillon_host_carto_load_layer_file)>(
            OwnLibraryEntry(QUILLON_HOST_CARTO_SONAME, QUILLON_BUILD_HOST_CARTO, "quillon_host_carto_load_layer_file"));
        const hostcarto::LoadLayerFileFunction found = entry();
        if (!found) LoaderFailure(QUILLON_HOST_CARTO_SONAME);
        return found;
    }();
    return call;
}

}  // namespace

bool AnalyzeLayerFile(const std::string& path, LayerVerdicts& verdicts, std::string* error) {
    verdicts = LayerVerdicts{};
    hostcarto::Ref<hostcarto::ILayer> layer;
    hostcarto::Text why;
    if (LoadLayerFileCall()(win32::FromHostPath(path), layer, &why) != S_OK || !layer) {
        if (error) win32::Utf8FromUtf16(why, *error);
        return false;
    }
    using Layer = hostcarto::Ref<hostcarto::ILayer>;
    const bool ok = CheckLayerKinds(
        layer,
        [](const Layer& l, std::vector<Layer>& out) {
            const hostcarto::Ref<hostcarto::IGroupLayer> g = l.As<hostcarto::IGroupLayer>();
            if (!g) return false;
            for (const auto& c : g->GetChildren()) out.push_back(c);
            return true;
        },
        [](const Layer&) { return LayerFacts{}; }, verdicts);
    if (!ok && error) *error = path + ": layers nested more than " + std::to_string(kMaxGroupDepth) + " deep";
    return ok;
}

}  // namespace launcher
