/*
 * Finds the live control behind a script's id, and breaks long tool tip text into lines at blanks.
 */
#include "forms/engine/ControlLookup.h"

#include <vector>

#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "platform/forms/control.h"
#include "platform/win32/debug.h"

namespace forms {

namespace {

constexpr std::size_t kTipWidth = 77;

void Debug(const std::u16string& line) { OutputDebugStringW(line.c_str()); }

}  // namespace

// The key yields an id, the id table its window handle, and the content window the control with
// that handle. An unusable id or a type without a wrapper gives null silently; a missing window or
// control also writes a debug line.
Control* GetControl(const ScriptSite& site, const std::u16string& szID) {
    std::u16string id;
    if (!ControlKeyId(szID, id) || !site.settings || !site.settings->gclsID) return nullptr;
    const clsID& ids = *site.settings->gclsID;
    std::shared_ptr<clsIDInfo> info;
    if (!HasWrapper(ids.getType(id)) || !ids.getInfo(id, info)) return nullptr;
    if (!site.content) {
        Debug(u"xmlWin_ is null");
        return nullptr;
    }
    Control* control = nullptr;
    if (!site.content->Window().Loaded() || !FindControlByHwnd(site.content->Window(), info->hCtrlWnd, control)) {
        Debug(u"No match for control Id @" + szID);
        return nullptr;
    }
    return control;
}

bool WrapToolTipText(std::u16string& text, std::int16_t& lastLine) {
    // The marker is the two characters backslash and n, not a line feed. Text that already has one
    // keeps its own breaks, and `lastLine` is not set.
    if (text.find(u"\\n") != std::u16string::npos) return false;
    std::vector<std::u16string> lines;
    const std::size_t n = text.size();
    std::size_t pos = 0;  // from 0
    while (pos < n) {
        while (pos < n && text[pos] == u' ') ++pos;
        if (pos >= n) break;  // only blanks were left: no line of them
        const std::size_t next = pos + kTipWidth;
        std::u16string line;
        if (next + 1 >= n) {
            line = text.substr(pos);
            pos = n;
        } else {
            line = text.substr(pos, kTipWidth);
            if (text[next] == u' ') {
                pos = next;
            } else {
                // A word crossing the limit is kept whole, so lines can exceed kTipWidth. With 100
                // characters and the only blank at 80, the first line takes 0 to 79 and the second
                // 81 to 99.
                const std::size_t blank = text.find(u' ', next);
                line += text.substr(next, blank == std::u16string::npos ? std::u16string::npos : blank - next);
                pos += line.size();
            }
        }
        lines.push_back(std::move(line));
    }
    std::u16string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? u"\\n" : u"") + lines[i];
    text = joined;
    // Counted from 0, so one line and empty text both give 0.
    lastLine = static_cast<std::int16_t>(lines.empty() ? 0 : lines.size() - 1);
    return true;
}

}  // namespace forms
