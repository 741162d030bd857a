// The files a basemap run writes, as its task tree names them.
#pragma once

#include <vector>

#include "engine/core/text/str_t.h"
#include "extractor/dda/DDA.h"
#include "platform/host/gp/Text.h"

namespace vantorq {

struct BasemapOutput {
    enum Kind { kTable, kMapDocument } kind;
    decore::str_t path;  // Windows text
};

// Each extraction task's output table (its output path and ".kvo" when
// FORMAT is "KVO", ignoring case), and the output map document of the
// map-document writer task, in task order.
std::vector<BasemapOutput> ListOutputs(dda::IDDAProject* project, const hostgp::Text& outputMapName);

// The outputs of the last run that built its tasks (for front ends).
void SetLastRunOutputs(std::vector<BasemapOutput> outputs);
const std::vector<BasemapOutput>& LastRunOutputs();

// What became of a layer (or of the layers one extraction reads together).
struct LayerResult {
    enum State { kWritten, kIncomplete, kFailed, kCancelled, kSkipped };
    hostgp::Text layers;  // "Roads", or "Roads; Streets"
    State state = kSkipped;
    long read = -1;     // features of the layers' data; -1 unknown
    long written = -1;  // features written; -1 unknown
    hostgp::Text reason;  // why skipped or failed; what kept features out
    std::vector<decore::str_t> files;  // output files written (Windows text)
};

// The layers of the last run that built its tasks, in map order of the
// extracted ones, then the skipped ones (for front ends).
void SetLastRunLayers(std::vector<LayerResult> layers);
const std::vector<LayerResult>& LastRunLayers();

}  // namespace vantorq
