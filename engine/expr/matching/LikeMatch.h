// LIKE patterns: "%" matches any run of characters (the empty run too),
// "_" exactly one character, every other character a text character with
// the same first code unit (case-sensitive). No escape character.
#pragma once

#include "platform/win32/types.h"

namespace expr {

// True when the whole text matches the whole pattern. Linear in the
// text for each "%"-separated piece of the pattern (no exponential
// backtracking).
bool LikeMatch(const WCHAR* pattern, const WCHAR* text);

}  // namespace expr
