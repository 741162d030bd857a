// The DDA interfaces (engine/extensions/dda/DDA.h) and what the extraction
// application adds to them.
#pragma once

#include "engine/extensions/dda/DDA.h"

namespace dda {

// Host field type code (0 small integer .. 7 geometry) to DDA field type.
int ToDDAFieldType(int hostType);

}  // namespace dda
