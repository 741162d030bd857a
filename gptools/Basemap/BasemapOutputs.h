// The files a basemap run writes, as its task tree names them.
#pragma once

#include <vector>

#include "engine/core/str_t.h"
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

}  // namespace vantorq
