// Host text: UTF-16, as the host object model passes it.
#pragma once

#pragma GCC visibility push(default)

#include <string>
#include <string_view>
#include <vector>

namespace hostgp {

using Text = std::u16string;

Text FromUtf8(std::string_view s);
std::string ToUtf8(std::u16string_view s);

// Replaces the directives of a vetted message text, in order, by the given
// argument texts: "%s" and "%d" take the next argument (the empty text once
// they run out), "%%" gives '%'; any other '%' stays as it stands. The text
// is never handed to printf, so a text from outside cannot read memory.
Text FormatMessage(std::u16string_view text, const std::vector<Text>& args);

// Number of "%s"/"%d" directives in a text.
int CountPlaceholders(std::u16string_view text);

// Case-insensitive equality over ASCII letters (the host's keywords).
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

// "%f" of a double: six decimals.
Text FormatFixed(double value);

}  // namespace hostgp

#pragma GCC visibility pop
