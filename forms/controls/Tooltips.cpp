/*
 * Manages one tooltip window and the tools registered in it. CreateTool has to come first: before
 * it, adding or changing a tool does nothing and times are only clamped. Each tool is identified
 * by its control's window handle, and FindTool's search for that handle guards both AddTool and
 * changeText.
 */
#include "forms/controls/Tooltips.h"

#include <algorithm>

#include "forms/modules/Tags.h"
#include "platform/ui/pump.h"
#include "platform/ui/tooltips.h"
#include "platform/ui/window.h"
#include "platform/win32/module.h"

namespace forms {
namespace {

constexpr int kMaxTipWidth = 400;

// Adding a tool and changing its text both use this record, so the same hwnd and uId pair names
// the tool each time.
TOOLINFOW ToolRecord(WindowHandle hWnd) {
    TOOLINFOW ti{};
    ti.cbSize = sizeof(TOOLINFOW);
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = HwndOf(hWnd);
    ti.uId = reinterpret_cast<UINT_PTR>(HwndOf(hWnd));
    return ti;
}

}  // namespace

clsTT::~clsTT() {
    // An owned window is destroyed along with its owner, so it may be gone already.
    if (hTT_ != 0 && IsWindow(HwndOf(hTT_))) DestroyWindow(HwndOf(hTT_));
}

// The clamped time is written back, so 50000 comes back as 32767 and -5 as 0.
void clsTT::SetTime(std::int32_t& time, std::uint32_t which) {
    time = std::clamp<std::int32_t>(time, 0, 32767);
    if (hTT_ != 0) SendMessageW(HwndOf(hTT_), TTM_SETDELAYTIME, which, time);
}

void clsTT::VisibleTime(std::int32_t& lngTime) { SetTime(lngTime, TTDT_AUTOPOP); }
void clsTT::DelayTime(std::int32_t& lngTime) { SetTime(lngTime, TTDT_INITIAL); }

WindowHandle clsTT::CreateTool(WindowHandle hParent) {
    HWND w = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(TOOLTIPS_CLASSW), nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0,
                             HwndOf(hParent), nullptr, GetModuleHandleW(nullptr), nullptr);
    hTT_ = HandleOf(w);
    // Setting a maximum width also lets long tips wrap onto several lines.
    if (w != nullptr) SendMessageW(w, TTM_SETMAXTIPWIDTH, 0, kMaxTipWidth);
    return hTT_;
}

std::int16_t clsTT::ToolCount() const {
    if (hTT_ == 0) return 0;
    return static_cast<std::int16_t>(SendMessageW(HwndOf(hTT_), TTM_GETTOOLCOUNT, 0, 0));
}

bool clsTT::FindTool(WindowHandle hWnd) const {
    const std::int16_t n = ToolCount();
    for (std::int16_t i = 0; i < n; ++i) {
        TOOLINFOW ti{};
        ti.cbSize = sizeof(TOOLINFOW);
        if (SendMessageW(HwndOf(hTT_), TTM_ENUMTOOLSW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&ti)) &&
            ti.uId == reinterpret_cast<UINT_PTR>(HwndOf(hWnd)))
            return true;
    }
    return false;
}

void clsTT::changeText(WindowHandle hWnd, std::u16string_view szText) {
    if (hTT_ == 0 || !FindTool(hWnd)) return;
    // The copy adds the closing NUL that a view need not have.
    std::u16string text(szText);
    TOOLINFOW ti = ToolRecord(hWnd);
    ti.lpszText = reinterpret_cast<LPWSTR>(text.data());
    SendMessageW(HwndOf(hTT_), TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
}

bool clsTT::AddTool(WindowHandle hWnd, std::u16string_view sText) {
    if (hTT_ == 0 || FindTool(hWnd)) return false;
    std::u16string text(sText);
    TOOLINFOW ti = ToolRecord(hWnd);
    // With an empty text the tool is registered without one; changeText can supply it later.
    ti.lpszText = text.empty() ? nullptr : reinterpret_cast<LPWSTR>(text.data());
    return SendMessageW(HwndOf(hTT_), TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
}

}  // namespace forms
