// The texts shown with an element: its description label (the
// "_DESCRIPTION_" keyword, else its name with a capital first letter, ": "
// after a non-empty caption), its unit of measure ("_UOM_") and its
// tooltip ("_LONGDESCRIPTION_"). A German, Arabic or French user's own
// keyword (name + keyword + "DEU_", "ARA_", "FRA_") is tried first.
// Backslash-n marks a line break; a backslash before it keeps it as text
// in labels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace forms {

// The value of the element's keyword attribute `key` (e.g.
// "depth_DESCRIPTION_"); false when the element has none.
using KeywordLookup = std::function<bool(const std::u16string& key, std::u16string& value)>;

struct ElementTexts {
    std::u16string label;          // the description label's caption
    std::u16string buttonCaption;  // a command button's own caption: the lines without ": "
    bool hasUnit = false;
    std::u16string unit;  // as written
    bool hasTooltip = false;
    std::u16string tooltip;  // wrapped at 77 characters unless it has breaks, breaks as CR LF
};

// The label lines of a text joined with CR LF (an empty last line dropped).
std::u16string JoinLabelLines(std::u16string_view text);

ElementTexts GetElementTexts(const std::u16string& name, const KeywordLookup& find);

// The width in twips of the caption drawn in the device context, as one
// string.
std::int32_t LabelWidthTwips(HDC dc, const std::u16string& caption);

class Control;
class Form;
struct clssGlobals_;

// The element's labels in the window: its description label (the next
// ctrl_lbl, caption and measured width) and, with a unit, a unit label;
// both shown on the first tab.
struct ElementLabelControls {
    Control* label = nullptr;
    Control* unit = nullptr;
};
ElementLabelControls AddElementLabels(Form& window, clssGlobals_& settings, const ElementTexts& texts, bool firstTab);

// A check box shows its element's label caption itself: when its caption
// differs from the trimmed label caption it takes the caption and the
// width label width + |its window's width - leftPos| + 37 pixels.
void FitCheckBoxCaption(Control& check, const std::u16string& caption, std::int32_t labelWidthTwips,
                        std::int16_t leftPos);

}  // namespace forms
