// The verdicts of a layer file (".lyr") read with the host's reader.
#pragma once

#include <string>

#include "launcher/choice/Choice.h"

namespace launcher {

// Reads the file and walks its layers. The host's layer model names no
// globe-only layer classes and no globe properties, so its layers keep the
// map-compatible verdicts; a file that does not open or nests too deep gives
// false with the starting verdicts and *error saying why.
bool AnalyzeLayerFile(const std::string& path, LayerVerdicts& verdicts, std::string* error = nullptr);

}  // namespace launcher
