// The classes every process has (the file the code matches class names
// against) and what their procedures were sent but do not implement.
#pragma once

#pragma GCC visibility push(default)

#include <cstddef>
#include <string>
#include <vector>

#include "platform/ui/messages.h"

namespace ui {

std::vector<std::u16string> BuiltInClassNames();

struct Unimplemented {
    std::u16string className;
    UINT message;
};
// The messages since the last call (the driver fails a test that has any).
std::vector<Unimplemented> TakeUnimplemented();

// Tools of a tooltip window (0 for another window).
std::size_t ToolCount(HWND tooltip);
// A built-in control's state as the tree dump shows it ("" for others).
std::string DescribeControl(HWND hwnd);

}  // namespace ui

#pragma GCC visibility pop
