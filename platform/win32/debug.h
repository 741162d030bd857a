// The debugger's output channel. No debugger is attached here: the texts
// are kept in order in the process (the most recent 32,768 units), where
// tests read them.
#pragma once

#pragma GCC visibility push(default)

#include <string>

#include "platform/win32/types.h"

void OutputDebugStringW(LPCWSTR lpOutputString);

namespace win32 {

// Everything written to the channel so far (its kept tail).
std::u16string DebugOutput();

}  // namespace win32

#pragma GCC visibility pop
