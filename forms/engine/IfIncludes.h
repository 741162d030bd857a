// If includes: an attribute definition's "//X_DEF/If" elements let the
// choice in a combo box switch the dialog to another pair of definition
// files. The combo box's click finds the matching include and starts the
// switch.
#pragma once

#include <cstdint>
#include <string>

#include "platform/xmldom/dom.h"
#include "forms/model/IDs.h"

namespace forms {

class XFDef;
struct SwitchWindow;

// The reply of a click that repeats the last switch: kept between the
// engine and the window, never a status.
inline constexpr std::int16_t kIfChoiceRepeated = 243;

// The files of a matching include (trimmed texts).
struct IfInclude {
    std::u16string xadPath, xfdPath, xfdXPath;
};

// The include that the choice `value` in the combo box `id` selects: the
// includes in document order whose ID (upper-cased, compared exactly) is
// `id` and whose VALUE is `value` (or, with a leading "!", differs from it
// without the "!"s); their paths accumulate, a later child of the same name
// overriding, until one brings an XAD_PATH. False when none does.
bool FindIfInclude(IXMLDOMDocument* xad, const std::u16string& id, const std::u16string& value, IfInclude& found);

// The click of a participating combo box: its window, tag (the id is field
// 8, counted from 1) and chosen text. The same choice as the last switch
// sets `retCode` to kIfChoiceRepeated and does nothing else; a matching
// include goes to ApplyIfInclude with the box's current selection.
void IfComboClick(XFDef& x, WindowHandle combo, const std::u16string& tag, const std::u16string& value,
                  std::int16_t& retCode, SwitchWindow& window);

}  // namespace forms
