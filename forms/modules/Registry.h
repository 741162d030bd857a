// Registry reading and text sorting of the form engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/registry.h"

namespace forms {

// The value's text: REG_SZ up to its first NUL, REG_DWORD as signed decimal;
// any other type, a key that does not open or a missing value gives
// `defaultText`.
std::u16string ReadRegistryValue(HKEY root, const std::u16string& keyPath, const std::u16string& valueName,
                                 const std::u16string& defaultText = {});

// -1, 0 or 1: the texts compared without regard to letter case (Unicode case
// folding, the same under every locale).
int CompareTextCaseless(const std::u16string& a, const std::u16string& b);

// Sorts the texts caselessly, ascending, or descending for order 2; equal
// texts keep their order. Order 0 sorts nothing and gives false, and so
// does an empty array.
bool SortStringArray(std::vector<std::u16string>& texts, std::int16_t order);

}  // namespace forms
