// Message texts of the run: ids looked up through a message map, filled
// with their arguments. A message text is never used as a printf format:
// each "%s" takes the next argument, "%%" is a percent sign, anything else
// is copied as it stands.
#pragma once

#include <initializer_list>

#include "engine/core/text/str_t.h"
#include "extractor/dda/DDA.h"

namespace dda {

decore::str_t FormatMessageText(const WCHAR* format, std::initializer_list<const WCHAR*> args);

// The text of message id from the map, filled with args; empty when the map
// is null or has no text for the id.
decore::str_t MessageText(IDDAMessageMap* map, int id, std::initializer_list<const WCHAR*> args = {});

// Decimal text of a number ("%d").
decore::str_t FormatInteger(int value);

}  // namespace dda
