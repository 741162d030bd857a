// Task memory: blocks one side allocates and the other frees (texts handed
// across an interface, as GetPageInfo's).
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <cstddef>
#include <string_view>

#include "platform/win32/types.h"

// Null when memory runs out.
LPVOID CoTaskMemAlloc(SIZE_T cb);
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
// Null is allowed.
void CoTaskMemFree(LPVOID pv);

namespace com {

// A task-memory copy of the text with its terminator, or null when memory
// runs out.
LPOLESTR TaskString(std::u16string_view text);
// Task-memory blocks alive now (a test's leftovers).
std::size_t LiveTaskBlocks();

}  // namespace com

#pragma GCC visibility pop
