// The quadrant-bearing format: N45-30-00E° for a direction of 45.5 degrees,
// built on an inner simple format that holds the settings and a
// dash-separated angle format that writes and reads the angle.
#pragma once

#include "platform/com/unknown.h"

namespace survey {

// A new QuadBearingUOMFmt with one reference.
HRESULT CreateQuadBearingFormat(IUnknown** out);

}  // namespace survey
