// The vertical scroll bar of a dialog's content window: shown while the
// shown page is taller than the room for it, its moves reported in lines.
#pragma once

#include <cstdint>
#include <functional>

#include "forms/engine/Scrolling.h"
#include "platform/ui/messages.h"

namespace forms {

// The bar's width in pixels.
inline constexpr std::int32_t kScrollBarWidth = 16;

class DialogScroll {
public:
    DialogScroll() = default;
    ~DialogScroll();
    DialogScroll(const DialogScroll&) = delete;
    DialogScroll& operator=(const DialogScroll&) = delete;

    // The bar, hidden, at (left, top) of `content`, `height` pixels high;
    // false when it could not be made.
    bool Create(HWND content, std::int32_t left, std::int32_t top, std::int32_t height);
    void Destroy();
    HWND Window() const { return bar_; }
    void Move(std::int32_t left, std::int32_t top, std::int32_t height);
    // At 0 with the range: shown when there is anything to scroll.
    void SetRange(const ScrollRange& range);
    std::int16_t Value() const { return value_; }
    std::int16_t Max() const { return range_.max; }
    bool Shown() const;

    // Runs with the bar's new value.
    std::function<void(std::int16_t value)> scrolled;

private:
    void Scroll(std::int32_t code, std::int32_t thumb);
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp);
    HWND content_ = nullptr, bar_ = nullptr;
    WNDPROC previous_ = nullptr;
    ScrollRange range_;
    std::int16_t value_ = 0;
};

}  // namespace forms
