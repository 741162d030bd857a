#include "launcher/choice/LayerFile.h"

#include <vector>

#include "platform/host/carto/interfaces.h"
#include "platform/win32/paths.h"

namespace launcher {

bool AnalyzeLayerFile(const std::string& path, LayerVerdicts& verdicts, std::string* error) {
    verdicts = LayerVerdicts{};
    hostcarto::Ref<hostcarto::ILayer> layer;
    hostcarto::Text why;
    if (hostcarto::LoadLayerFile(win32::FromHostPath(path), layer, &why) != S_OK || !layer) {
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
