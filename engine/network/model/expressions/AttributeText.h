// The text side of network attribute expressions ("Length / speeds.SPEED
// WHERE speeds.CLASS = streets.CLASS * 60"): operators spaced apart, then
// the words reordered into postfix entries, consecutive words joined into
// one operand entry (a field, a number, a lookup with its condition).
//
// Operators: "(" ")" "+" "-" "/" "*"; everything else is operand text.
// Operators of equal priority group to the left (settled: C3, see
// design/routing.md): "8 - 3 + 1" gives 8 3 - 1 +.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace netexpr {

// Names of shape measures whose parenthesised argument is an entry of its
// own: "ShapeLen", "FirstPointX", "FirstPointY", "LastPointX", "LastPointY",
// "FromAzimuth", "ToAzimuth" (any case).
bool IsSpecialName(std::u16string_view word);

// Puts blanks around the operator characters (texts of two characters or
// fewer stay as they are; blanks already there stay).
std::u16string PadOperators(std::u16string_view text);

// Appends the postfix entries of `text` (split at blanks) to `postfix`. A
// ")" without its "(" raises the archive exception with cause 5.
void ToPostfix(std::u16string_view text, std::vector<std::u16string>& postfix);

}  // namespace netexpr
