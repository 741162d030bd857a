// The feature cursor that extractors read and the topological operator are
// DDA interfaces (engine/extensions/dda/DDA.h); this header brings them with
// the counting and holders the extractors use.
#pragma once

#include "extractor/dda/DDAObject.h"
