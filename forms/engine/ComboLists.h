// Filling the item list of a combo box or list box from an element's list
// definition: a plain list of "value:text" items (";"-separated, a
// backslash makes the next character literal), a range "[lo-hi]", a file
// list "[FILE_LIST=folder\pattern]", a data source "[TPDef=file,...]",
// spatial references ("SRS" then one entry a line) or recent folders
// ("DIR_CACHE" then one folder a line).
//
// A list holds at most `limit` items; an item whose shown text the list
// already holds (letter case ignored) is left out. A file list names the
// files of the one folder named, never its subfolders, sorted by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "forms/model/Settings.h"
#include "forms/modules/ListValues.h"

namespace forms {

class Control;

// The most items one list takes.
inline constexpr std::size_t kListItemLimit = 10000;
// A list definition that gave more items than a list takes; the status
// text names the element.
inline constexpr std::int32_t kStatusListTooLong = 417;

struct ListFill {
    clssGlobals_& settings;
    ItemValueTable& items;
    // The element whose list this is, named in a status.
    std::u16string element;
    std::size_t limit = kListItemLimit;
};

// Appends the definition's items to the control (a combo box or a list
// box; its items stay) and selects the first item; a combo box's drop-down
// is widened to its widest item. Each item whose value differs from nothing
// keeps it as an item value of `fill.items`; a spatial reference's value is
// "{SRS}" + its name, and its whole entry goes to the setting of its name
// followed by "{SRS}". valueType 2 (decimal numbers) shows "." as the
// user's decimal symbol. False when the list stopped at the limit (status
// 417) or the data source failed (status 416).
bool FillComboList(Control& control, const std::u16string& definition, std::int16_t valueType, ListFill& fill);

}  // namespace forms
