// The tools' path helpers are the extraction application's (built into the
// tools' deliverable as well): '\' separates folders, ':' ends a drive, '/'
// is an ordinary character; comparisons ignore case.
#pragma once

#include "extractor/dda/PathHelpers.h"

namespace gputils {
namespace path = dda;
}  // namespace gputils
