// Small readers the layout shares: a definition setting, the dialog's
// caption, whether a control is read-only, and position values of the
// definition ("120", or "@id", "@id:Right+10", "@id:Bottom-5", "@id:5":
// an edge of another control plus an offset, in pixels).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "forms/engine/Lookups.h"
#include "forms/model/Settings.h"

namespace forms {

class Control;

// The setting stored under the name (letter case ignored); empty for none.
std::u16string GetDefSetting(const clssGlobals_& settings, const std::u16string& name);

// The Caption property when set, else the setting "Caption", which then
// becomes the property.
std::u16string GetDialogCaption(std::u16string& szCaption, const clssGlobals_& settings);

// A text box's read-only state; another control's disabled state.
bool IsControlLocked(const Control& control);

// Edge codes of ResolvePosition.
inline constexpr std::int16_t kEdgeLeft = 0, kEdgeTop = 1, kEdgeWidth = 2, kEdgeBottom = 3, kEdgeRight = 4;
// The kinds ResolvePosition gives.
inline constexpr std::int32_t kPositionNone = 0, kPositionRelative = 1, kPositionAbsolute = 2;

// A position value: kind 2 with the number's absolute value (rounded to 16
// bits, halves to even); kind 1 with the edge of the control registered
// under the id in pixels plus the offset; kind 0 for an empty or malformed
// text and for an id not registered, with `unknownId` (may be null) set to
// that id so that the caller can report it. position is written only for
// kinds 1 and 2.
std::int32_t ResolvePosition(const clssGlobals_& settings, const std::u16string& text, std::int16_t defaultEdge,
                             std::int32_t& position, std::u16string* unknownId = nullptr);

// ResolvePosition for the display keywords of one element the build
// places: a reference to an id no control is registered under (yet) keeps
// the element's default position and is noted once per element and id.
PositionResolver ElementPositions(const clssGlobals_& settings, const std::u16string& elementName,
                                  std::vector<std::u16string>& notes);

}  // namespace forms
