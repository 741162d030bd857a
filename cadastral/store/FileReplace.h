// Writing a whole file so that a failure leaves the old one.
#pragma once

#include <string>
#include <string_view>

namespace cadastral {

// Writes bytes to a temporary file beside path, checking every write, and
// renames it over path: 0, or 1 with the cause as the system gives it,
// without the path, which the caller names (the old file is then untouched
// and no temporary is left).
int WriteFileReplacing(const std::u16string& path, std::string_view bytes, std::u16string* error);

}  // namespace cadastral
