// The tab strip over a dialog's pages: one tab per page that holds
// controls, the page's number in its tag; choosing a tab (click, keys or
// Select) shows the controls registered for that page and hides the rest.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/model/VisibleCtrls.h"
#include "platform/ui/messages.h"

namespace forms {

// The strip's height in pixels (its row of tabs and the edge below).
inline constexpr std::int32_t kTabStripHeight = 22;

// Shows the controls of every visibility record that lists `page` and
// hides those of the others.
void ShowPageControls(const std::vector<std::shared_ptr<clsVisibleCtrls>>& pages, std::int32_t page);

class DialogTabs {
public:
    DialogTabs() = default;
    ~DialogTabs();
    DialogTabs(const DialogTabs&) = delete;
    DialogTabs& operator=(const DialogTabs&) = delete;

    // The strip at the top of `parent`, `width` pixels wide, with a tab per
    // page (captions in the same order). False when the window could not
    // be made.
    bool Create(HWND parent, std::int32_t width, const std::vector<std::int32_t>& pages,
                const std::vector<std::u16string>& captions);
    void Destroy();
    HWND Window() const { return window_; }
    std::int32_t Count() const { return static_cast<std::int32_t>(pages_.size()); }
    // The shown tab (1-based), -1 before the first is shown.
    std::int32_t Current() const { return current_; }
    // The page number a tab (1-based) stands for; 0 out of range.
    std::int32_t PageOf(std::int32_t tab) const;
    std::u16string Caption(std::int32_t tab) const;
    void SetWidth(std::int32_t width);
    // Selects the tab (1-based) and switches to its page; false out of range.
    bool Select(std::int32_t tab);
    // The page switch to the selected tab: nothing when it is shown already.
    void Click();
    // Selects the shown tab again when the user selected another (a value
    // refused on the shown page keeps it): true when it did. False, with a
    // debugger note, before a tab is shown.
    bool SetTabFocusToCurrent();

    // Runs after a switch with the page now shown.
    std::function<void(std::int32_t page)> pageShown;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp);
    HWND window_ = nullptr;
    WNDPROC previous_ = nullptr;
    std::vector<std::int32_t> pages_;
    std::int32_t current_ = -1;
};

}  // namespace forms
