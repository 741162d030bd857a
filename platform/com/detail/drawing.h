// The drawing library as the picture and font objects reach it: opened on
// the first call that draws, loads or makes a drawing object, so that a
// program that uses the object runtime without drawing never maps it (nor
// its image and font libraries).
#pragma once

#include "platform/gdi/calls.h"

namespace com::detail {

// The drawing library's table. The library already in the process if there
// is one, else the copy beside this library (the installed tree), else the
// build tree's. A library that does not open ends the process with status
// 127 and the loader's message, as a missing dependency does at start.
const gdi::Calls& Drawing();

// Whether Drawing() has opened the library (for tests).
bool DrawingLoaded() noexcept;

}  // namespace com::detail
