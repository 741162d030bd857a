// Wildcard matching of the filter conditions: "*" stands for any run of
// characters, "?" for exactly one. Code units compare exactly (callers
// upper-case both sides first).
#pragma once

#include "platform/win32/types.h"

namespace expr {

bool HasWildcards(const WCHAR* text);
// Whole text against whole pattern; time linear in text × pattern at
// worst, no recursion.
bool WildcardMatch(const WCHAR* text, const WCHAR* pattern);
// As WildcardMatch, except that a text holding "**" is matched with its
// "*" read as "_" against the pattern with its "**" read as "_": a doubled
// asterisk in a pattern stands for a literal asterisk of the text.
bool WildcardMatchEscaped(const WCHAR* text, const WCHAR* pattern);

}  // namespace expr
