// Which application shows a layer file: the verdicts of its layers, and the
// choice between the map application and the globe application.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace launcher {

struct LayerVerdicts {
    bool usesGlobe = false;     // a layer holds a property of the globe application
    bool mapCompatible = true;  // no layer is of a class only the globe shows
};

// What one non-group layer tells.
struct LayerFacts {
    bool globeOnlyClass = false;
    bool globeProperty = false;
};

// Deepest group nesting walked; a deeper file counts as unreadable.
inline constexpr int kMaxGroupDepth = 256;

// Walks the layer tree in order (a group's layers one after the other) with
// an explicit stack. children(layer, out) fills a group's layers and answers
// whether the layer is a group; facts(layer) classifies any other layer. The
// walk stops once both verdicts are settled (usesGlobe and not
// mapCompatible). False, with the starting verdicts, when a group lies
// deeper than kMaxGroupDepth.
template <class Layer, class Children, class Facts>
bool CheckLayerKinds(const Layer& root, Children children, Facts facts, LayerVerdicts& verdicts) {
    verdicts = LayerVerdicts{};
    std::vector<std::pair<Layer, int>> stack;  // layer, depth
    stack.emplace_back(root, 0);
    std::vector<Layer> kids;
    while (!stack.empty() && !(verdicts.usesGlobe && !verdicts.mapCompatible)) {
        auto [layer, depth] = std::move(stack.back());
        stack.pop_back();
        if (!layer) continue;
        kids.clear();
        if (children(layer, kids)) {
            if (depth >= kMaxGroupDepth && !kids.empty()) {
                verdicts = LayerVerdicts{};
                return false;
            }
            for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.emplace_back(std::move(*it), depth + 1);
            continue;
        }
        const LayerFacts f = facts(layer);
        if (verdicts.mapCompatible && f.globeOnlyClass) verdicts.mapCompatible = false;
        if (!verdicts.usesGlobe && f.globeProperty) verdicts.usesGlobe = true;
    }
    return true;
}

enum class Target { Map, Globe };

struct Situation {
    bool mapRunning = false;
    bool globeRunning = false;
    bool globeInstalled = false;  // "Orbisk.exe" found
    // The verdicts of the file (used only when the globe is installed).
    LayerVerdicts verdicts;
};

// The globe when the file is not map-compatible; otherwise the one running
// application when exactly one runs; otherwise the globe when the file uses
// it. Without the globe application: the map application.
Target ChooseApplication(const Situation& s);

// The service name of a target: "Dorvane" or "Orbisk".
const char16_t* ServiceName(Target t);

}  // namespace launcher
