// Vertical scrolling of a dialog's content: the height its layout needs,
// the scroll range of a tab page and the move of the content pane.
#pragma once

#include <cstdint>
#include <vector>

namespace forms {

class XFDef;

// The largest running top of the tab pages, else nTopPos, plus 80.
std::int16_t GetRequiredHeight(const std::vector<std::int16_t>& tabTops, std::int16_t nTopPos);

struct ScrollRange {
    std::int16_t value = 0, max = 0, largeChange = 0;
};

// The range of the tab carrying `tabNumber` (from 1) in a client area of
// `clientHeight` pixels scrolled in lines of `line` pixels (below 1: the
// test font's line); `listViewExtra` (pixels, 0 for none) is the room a
// list view under the content takes. False, `range` unchanged, for a tab
// outside `tabTops`.
bool TabScrollRange(const std::vector<std::int16_t>& tabTops, std::int16_t tabNumber, std::int32_t clientHeight,
                    std::int32_t line, std::int32_t listViewExtra, ScrollRange& range);

// The range of a dialog without tabs whose content is `height` pixels high
// in a client area of `clientHeight`: false (range 0, the scroll bar
// hidden) when the content fits.
bool DialogScrollRange(std::int32_t height, std::int32_t clientHeight, std::int32_t line, ScrollRange& range);

// The range of the object's tab `tabNumber` after it became current: its
// running tops, its frame's client height and line, and the room of the
// list view (`listViewHeight` pixels; 15 more kept under it) while the
// object shows one.
bool TabScrollRange(XFDef& x, std::int16_t tabNumber, std::int32_t listViewHeight, ScrollRange& range);

// The scroll bar of the object's dialog at `value`: the controls pane of
// the content window the object holds moves to y = -(line * value); false
// when it holds none.
bool ScrollContent(XFDef& x, std::int16_t value);

}  // namespace forms
