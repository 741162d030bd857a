// Values between the generated controls of a content window and the value
// records of the settings object: the loader fills the controls from the
// records in their shown form, the store puts one control's value back in
// its stored form once the value's check has passed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "forms/model/Settings.h"

namespace forms {

class Control;
class Form;
class ItemValueTable;

// Fills every value control of the window (text box, check box, list box,
// combo box, by their tags) from entry 1 of colNodes_, or for members of a
// repeated group from entry n of the group whose path is groupPath (entry
// 1 of any other group). skip: members of other groups and the entry
// selectors are left alone. reloading: a dialog being rebuilt, when a list
// with a jump script shows its stored value instead of item 0. Changes no
// record and marks nothing changed.
void ShowGroupEntry(Form& window, std::int16_t n, bool skip, const std::u16string& groupPath,
                    clssGlobals_& settings, ItemValueTable& items, bool reloading);

// The check a value passes before it is stored: the element or attribute
// name, the value in its stored form, the control's definition path. True
// lets it in.
using ValueCheck = std::function<bool(const std::u16string& name, const std::u16string& value,
                                      const std::u16string& path)>;

// Stores the control's value (converted to its stored form by the value
// type; `value` receives the converted text) into the record of name and
// path in entry 1 of colNodes_, or for a group member into the entry its
// group's selector shows. A value the check refuses is not stored and
// marks nothing: false. True when a record took the value.
bool SetValue(Form& window, Control& control, const std::u16string& name, std::u16string& value,
              const std::u16string& path, clssGlobals_& settings, const ValueCheck& check);

// A combo box without an edit field: the content window's "ctrl_cb" lists
// or a window of the drop-down list style.
bool IsDropDownList(const Control& control);

}  // namespace forms
