// Road-group filters: the fields a road-class expression references, the
// expression converted into the stored filter over numbered fields
// rg_fld1, rg_fld2, ..., its check by the condition parser, and the
// generalizer condition of a level.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace netcfg {

// Appends the fields the expression references, in order of first use;
// false for an empty text, one that does not parse or one that uses a "$"
// variable (the list is then unchanged).
bool CollectExpressionFields(const std::u16string& expression, std::vector<std::u16string>& fields);

// Keeps the first of names equal without regard to case and upper-cases
// every kept name.
void UniqueUpperNames(std::vector<std::u16string>& names);

// The stored filter of an expression: fields as " rg_fld<k>" (k their
// 1-based position in `fields`), constants quoted by the apostrophe
// (quoteApostrophe) or the double quote with the quote and the backslash
// escaped, consecutive constants in one pair of quotes, a minus glued to
// its number, other tokens upper-cased, each after a blank; one blank at
// the end. False when the expression does not parse, holds a refused token
// (arithmetic, bit operators, commas, NOT LIKE) or names a field that is
// not in the list.
bool ConvertRoadGroupFilter(const std::u16string& expression, std::u16string& out,
                            const std::vector<std::u16string>& fields, bool quoteApostrophe);

// A level filter in the route builder's form: converted as above with the
// double quote, but each field keeps its own name.
bool ConvertLevelFilter(const std::u16string& expression, std::u16string& out);

// True when the converted filter (double quotes) parses as a condition over
// rg_fld1 .. rg_fldN.
bool CheckRoadGroupFilter(const std::u16string& converted, const std::vector<std::u16string>& fields);

// 'F' == "F" for each name, joined by " && ", with a blank at the end;
// empty for an empty list.
std::u16string BuildGeneralizerCondition(const std::vector<std::u16string>& fields);

}  // namespace netcfg
