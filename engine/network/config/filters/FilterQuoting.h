// Text constants of road-group filters: quoting with escapes, and turning a
// filter's constants from one quote character to the other.
//
// Inside a constant, the quote and the backslash are escaped by a
// backslash; everything outside constants is copied as it stands.
#pragma once

#include <string>

namespace netcfg {

// quote + text (quote and backslash escaped) + quote.
std::u16string QuoteConstant(const std::u16string& text, char16_t quote);

// The expression with each doubled apostrophe inside an apostrophe-quoted
// constant ('O''Brien') written as the escaped apostrophe that the
// expression tokenizer reads ('O\'Brien'); names in double quotes and
// escapes are copied as they stand.
std::u16string EscapeDoubledApostrophes(const std::u16string& expression);

// `filter` with every constant quoted by `from` re-quoted by `to`; false
// when a constant is not closed.
bool RequoteConstants(const std::u16string& filter, char16_t from, char16_t to, std::u16string& out);

}  // namespace netcfg
