// Lists read from a tabular data file through the outside recordset
// component: the field names of the file, or the values of one field over
// its records.
#pragma once

#include <cstdint>
#include <string>

#include "forms/model/Settings.h"
#include "platform/com/idispatch.h"
#include "platform/com/ptr.h"

namespace forms {

// A data source that gave no list: no component, a file it cannot open, a
// field it rejects or a member that failed. The status text names the file
// and, for a field, the field.
inline constexpr std::int32_t kStatusListSourceFailed = 416;

// The recordset component: "MATgridDAO" + digit + ".mgRecordset" for the
// digits 3 to 9 in turn, made through the class table. A class that is not
// there lets the next digit be tried; any other failure ends the tries.
// True with `recordset` set when the object made reports a MajorVER above 0.
bool CreateTPDRecordset(_com_ptr_t<IDispatch>& recordset);

// The list text of the data file: with a definition whose item 1 is
// FIELDVALUES (any case) and whose item 2 is not blank, that field's value
// in each record; otherwise the field names. Entries are separated by ";".
// False, `text` empty, with status 416 when no component is installed, the
// file cannot be opened, the field is rejected or any call fails.
bool GetTPDValues(clssGlobals_& settings, const std::u16string& tpdPath, const std::u16string& listDefinition,
                  std::u16string& text);

}  // namespace forms
