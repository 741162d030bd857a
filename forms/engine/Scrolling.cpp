#include "forms/engine/Scrolling.h"

#include <algorithm>
#include <limits>

#include "forms/engine/Dialog.h"
#include "forms/engine/DialogLayout.h"
#include "forms/engine/XFDef.h"
#include "forms/modules/Common.h"
#include "forms/windows/ContentWindow.h"

namespace forms {
namespace {

std::int16_t Narrow(std::int64_t v) {
    return static_cast<std::int16_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

std::int32_t LineOf(std::int32_t line) { return line < 1 ? kTestFontLineHeight : line; }

}  // namespace

std::int16_t GetRequiredHeight(const std::vector<std::int16_t>& tabTops, std::int16_t nTopPos) {
    if (tabTops.empty()) return Narrow(std::int64_t{nTopPos} + 80);
    std::int16_t top = -1;
    for (std::int16_t t : tabTops) top = std::max(top, t);
    return Narrow(std::int64_t{top} + 80);
}

bool TabScrollRange(const std::vector<std::int16_t>& tabTops, std::int16_t tabNumber, std::int32_t clientHeight,
                    std::int32_t line, std::int32_t listViewExtra, ScrollRange& range) {
    const std::int32_t i = tabNumber - 1;
    if (i < 0 || i >= static_cast<std::int32_t>(tabTops.size())) return false;
    const std::int32_t step = LineOf(line);
    const std::int64_t content = std::int64_t{tabTops[static_cast<std::size_t>(i)]} + 80;
    std::int64_t page = clientHeight;
    std::int64_t max = (content - page + step) / step - 1;
    if (listViewExtra > 0) {
        max += listViewExtra / step;
        page -= listViewExtra;
    }
    range.value = 0;
    range.max = Narrow(std::max<std::int64_t>(max, 0));
    range.largeChange = Narrow(page / step);
    return true;
}

bool DialogScrollRange(std::int32_t height, std::int32_t clientHeight, std::int32_t line, ScrollRange& range) {
    const std::int32_t step = LineOf(line);
    const std::int64_t max = (std::int64_t{height} - clientHeight + step) / step - 1;
    range.value = 0;
    range.max = Narrow(std::max<std::int64_t>(max, 0));
    range.largeChange = Narrow(clientHeight / step);
    return height >= clientHeight && max >= 0;
}

bool TabScrollRange(XFDef& x, std::int16_t tabNumber, std::int32_t listViewHeight, ScrollRange& range) {
    const std::int32_t line = x.Globals().g_nTextExtY;
    const std::int32_t extra = x.ListViewShown() ? listViewHeight + 15 : 0;
    return TabScrollRange(x.anTabTop, tabNumber, x.nClientHeight, line, extra, range);
}

bool ScrollContent(XFDef& x, std::int16_t value) {
    xmlWin* content = x.ContentWindow();
    if (!content || !content->Window().Loaded()) return false;
    Control& pane = content->Window().Item(u"ctrls_f");
    const std::int32_t line = LineOf(x.HasGlobals() ? x.Globals().g_nTextExtY : 0);
    // The pages of a dialog with a tab strip scroll under it.
    FormDialog* dialog = x.Dialog();
    const std::int32_t strip = dialog && dialog->Tabs().Window() ? kTabStripHeight : 0;
    pane.Move(0, static_cast<float>(PixelsToTwips(strip - line * value, true)), pane.Width(), pane.Height());
    return true;
}

}  // namespace forms
