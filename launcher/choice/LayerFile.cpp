#include "launcher/choice/LayerFile.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/host/carto/interfaces.h"
#include "platform/win32/paths.h"

#if !defined(QUILLON_HOST_CARTO_SONAME) || !defined(QUILLON_BUILD_HOST_CARTO)
#error "QUILLON_HOST_CARTO_SONAME and QUILLON_BUILD_HOST_CARTO (the host map library's name and build path) must be set"
#endif

namespace launcher {

namespace {

// The host map library's folder is the base platform library's, which the
// program links.
std::string BesideThePlatformLibrary() {
    Dl_info self{};
    const auto anchor = static_cast<std::u16string (*)(const std::string&)>(&win32::FromHostPath);
    if (!dladdr(reinterpret_cast<void*>(anchor), &self) || !self.dli_fname) return {};
    const std::string library = self.dli_fname;
    const std::size_t slash = library.rfind('/');
    return slash == std::string::npos ? std::string() : library.substr(0, slash + 1) + QUILLON_HOST_CARTO_SONAME;
}

// The host map library is opened on the first layer file, not linked, so
// that a run that reads none (and --version) maps neither it nor the data,
// raster and database libraries behind it. Opened once, never closed; a
// broken installation ends the run as the loader would.
hostcarto::LoadLayerFileFunction LoadLayerFileCall() {
    static const hostcarto::LoadLayerFileFunction call = [] {
        void* library = dlopen(QUILLON_HOST_CARTO_SONAME, RTLD_NOW | RTLD_NOLOAD);
        for (const std::string& path : {BesideThePlatformLibrary(), std::string(QUILLON_BUILD_HOST_CARTO)}) {
            if (library) break;
            if (!path.empty()) library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        }
        void* entry = library ? dlsym(library, "quillon_host_carto_load_layer_file") : nullptr;
        const hostcarto::LoadLayerFileFunction found =
            entry ? reinterpret_cast<decltype(&quillon_host_carto_load_layer_file)>(entry)() : nullptr;
        if (!found) {
            const char* why = dlerror();
            std::fprintf(stderr, "error while loading shared libraries: %s\n", why ? why : QUILLON_HOST_CARTO_SONAME);
            std::fflush(stderr);
            std::_Exit(127);
        }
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
