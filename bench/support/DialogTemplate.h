// The benchmarks' 60-control dialog of 400 x 300 dialog units: three
// columns of controls of one class, every third a push button (id 2000 +
// n, "&Apply") when asked, the others ids 1000 + n with the given text.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/dialogs/dialog.h"
#include "platform/win32/resource_layouts.h"

namespace bench {

inline constexpr int kDialogControls = 60;

inline std::vector<std::uint8_t> DialogTemplate(const char16_t* cls, const char16_t* text, bool buttons) {
    win32::DialogTemplate t;
    t.style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.title = u"Survey station";
    t.cx = 400, t.cy = 300;
    t.hasFont = true;
    t.pointSize = 8;
    t.face = u"MS Shell Dlg";
    for (int i = 0; i < kDialogControls; ++i) {
        win32::DialogItem item;
        const bool button = buttons && i % 3 == 2;
        item.windowClass = win32::ResourceId::Text(cls);
        item.title = win32::ResourceId::Text(button ? u"&Apply" : text);
        item.id = static_cast<std::uint32_t>(button ? 2000 + i : 1000 + i);
        item.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        item.x = static_cast<std::int16_t>(7 + (i % 3) * 130);
        item.y = static_cast<std::int16_t>(7 + (i / 3) * 14);
        item.cx = 120;
        item.cy = 12;
        t.items.push_back(item);
    }
    return win32::WriteDialogTemplate(t);
}

}  // namespace bench
