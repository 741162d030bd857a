// The tooltips of a dialog's generated controls: one tooltip window, one
// tool per control, identified by the control's window, which the tooltip
// window subclasses to see the mouse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "forms/model/Settings.h"

namespace forms {

class clsTT {
public:
    clsTT() = default;
    // Destroys the tooltip window when it is still a window.
    ~clsTT();
    clsTT(const clsTT&) = delete;
    clsTT& operator=(const clsTT&) = delete;

    // Clamp the time to 0..32767 ms (the caller's variable too) and set the
    // auto-pop time or the initial delay.
    void VisibleTime(std::int32_t& lngTime);
    void DelayTime(std::int32_t& lngTime);
    // Creates the tooltip window owned by the parent (always shown, tips at
    // most 400 pixels wide) and returns its handle.
    WindowHandle CreateTool(WindowHandle hParent);
    // The text of the tool for the window; nothing without such a tool.
    void changeText(WindowHandle hWnd, std::u16string_view szText);
    // A tool for the window, with the text when it is not empty. False
    // without a tooltip window or when the window has a tool already.
    bool AddTool(WindowHandle hWnd, std::u16string_view sText);
    std::int16_t ToolCount() const;
    WindowHandle Window() const { return hTT_; }

private:
    bool FindTool(WindowHandle hWnd) const;
    void SetTime(std::int32_t& time, std::uint32_t which);
    WindowHandle hTT_ = 0;
};

}  // namespace forms
