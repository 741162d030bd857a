// Controls on a logging parent: the parent records every notification it
// gets (WM_COMMAND, WM_NOTIFY, scrolls, owner-draw calls) as a line of
// Notes(), and can answer WM_NOTIFY codes as a test sets.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/builtin.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/controls/listview.h"
#include "platform/ui/controls/scrollbar.h"
#include "platform/ui/controls/static.h"
#include "platform/ui/controls/tab.h"
#include "platform/ui/controls/trackbar.h"
#include "platform/ui/controls/treeview.h"
#include "platform/ui/controls/updown.h"
#include "platform/ui/tooltips.h"
#include "tests/platform/ui/fixture.h"

namespace ctltest {

// Turns the messages that child controls send their parent into lines of text, so a test can
// compare a whole run of notifications as strings. SetUp installs the recording handler, Make()
// creates controls on that parent, and Take() hands over the lines gathered so far. For WM_NOTIFY
// a test may add detail through describe and choose the result through answers. Code() prints
// codes as signed because the common ones are small negative numbers held in an unsigned field:
// NM_CLICK appears as -2.
inline std::string Code(UINT code) { return std::to_string(static_cast<int>(code)); }

class ControlsTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        parent = Top(u"parent", 100, 100, 600, 400);
        uitest::Handlers()[parent] = [this](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT& r) {
            switch (m) {
                case WM_COMMAND:
                    notes.push_back("cmd " + std::to_string(LOWORD(wp)) + " " + std::to_string(HIWORD(wp)));
                    return false;
                case WM_NOTIFY: {
                    const auto* nm = reinterpret_cast<const NMHDR*>(lp);
                    std::string line = "notify " + std::to_string(nm->idFrom) + " " + Code(nm->code);
                    // Empty unless a test sets it, and calling an empty std::function would throw.
                    if (describe) line += describe(nm);
                    notes.push_back(line);
                    // Looked up by the raw unsigned code, not the signed number printed in the
                    // line. The line is already stored, so notifications caused by the answer
                    // itself come after it in the log.
                    auto it = answers.find(nm->code);
                    r = it == answers.end() ? 0 : it->second(nm);
                    return true;
                }
                case WM_HSCROLL:
                case WM_VSCROLL:
                    // The position is read as a signed 16-bit value, so 0xFFFF is logged as -1.
                    notes.push_back(std::string(m == WM_HSCROLL ? "hscroll " : "vscroll ") + std::to_string(LOWORD(wp)) +
                                    " " + std::to_string(static_cast<short>(HIWORD(wp))));
                    return false;
                case WM_DRAWITEM: {
                    const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
                    notes.push_back("draw " + std::to_string(di->CtlID) + " type=" + std::to_string(di->CtlType) +
                                    " item=" + std::to_string(static_cast<int>(di->itemID)) +
                                    " state=" + std::to_string(di->itemState));
                    r = TRUE;
                    return true;
                }
                case WM_MEASUREITEM: {
                    auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
                    notes.push_back("measure " + std::to_string(mi->CtlID) + " item=" + std::to_string(mi->itemID));
                    mi->itemHeight = measureHeight;
                    r = TRUE;
                    return true;
                }
                default: return false;
            }
        };
    }
    void TearDown() override {
        // Callbacks may refer to locals of the test body, which has ended by now. They are dropped
        // first so that a notification sent during the base TearDown cannot call them.
        answers.clear();
        describe = nullptr;
        UiTest::TearDown();
    }
    HWND Make(const char16_t* cls, DWORD style, int id, int x = 10, int y = 10, int w = 120, int h = 24,
              const char16_t* text = u"") {
        // For a child window the menu argument carries the control id; INT_PTR widens the int to
        // pointer size before the cast.
        return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }
    LRESULT Send(HWND h, UINT m, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageW(h, m, wp, lp); }
    LRESULT SendText(HWND h, UINT m, WPARAM wp, const char16_t* text) {
        return SendMessageW(h, m, wp, reinterpret_cast<LPARAM>(text));
    }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        // The swap leaves notes empty, so each line is returned once.
        out.swap(notes);
        return out;
    }
    static std::string Text(HWND h) {
        const int n = GetWindowTextLengthW(h);
        // One unit more than the length, for the NUL that GetWindowTextW writes; the resize below
        // cuts it off again.
        std::u16string s(static_cast<std::size_t>(n) + 1, u'\0');
        GetWindowTextW(h, s.data(), n + 1);
        s.resize(static_cast<std::size_t>(n));
        std::string out;
        // Keeps only the low byte, so this suits ASCII text: U+0142 would come out as "B".
        for (char16_t c : s) out += static_cast<char>(c);
        return out;
    }

    HWND parent = nullptr;
    std::vector<std::string> notes;
    std::map<UINT, std::function<LRESULT(const NMHDR*)>> answers;
    std::function<std::string(const NMHDR*)> describe;
    // The height given to every WM_MEASUREITEM; a test that needs another sets it before the
    // control asks.
    UINT measureHeight = 18;
};

using Notes = std::vector<std::string>;

}  // namespace ctltest
