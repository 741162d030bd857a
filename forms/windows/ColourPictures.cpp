// The content window's colour pictures, slider hosts and list view: a
// colour picture opens the colour dialog for the text box it serves, a
// slider's text box follows its position and its release applies the
// values at once, and the list view's clicks reach the engine unchanged.
#include <algorithm>
#include <cmath>
#include <string>

#include "forms/controls/ListView.h"
#include "forms/controls/Slider.h"
#include "forms/modules/Common.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "forms/windows/Frame.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

namespace forms {

namespace {

constexpr char16_t kColourAction[] = u"COLOR";

// The control a companion's tag field 0 names; null when it names none.
Control* ServedControl(const Form& form, const Control& companion) {
    double handle = 0;
    Control* target = nullptr;
    if (!LeadingNumber(GetTagField(companion.Tag(), kTagName), handle) || !(std::fabs(handle) <= 4294967295.0) ||
        !FindControlByHwnd(form, static_cast<WindowHandle>(handle), target))
        return nullptr;
    return target;
}

}  // namespace

void xmlWin::PictureClick(Control& picture) {
    Control* target = ServedControl(*form_, picture);
    if (!target || !target->Loaded()) return;
    if (GetTagField(picture.Tag(), kTagPath) == kColourAction) ChooseColourFor(*target);
    ClickWindow(target->hWnd());
}

bool xmlWin::PictureEvent(EventArgs& args) {
    Control& c = *args.control;
    switch (args.event) {
        case Event::Click: PictureClick(c); break;
        case Event::KeyDown:
            if (args.keyCode != 13 && args.keyCode != 32) break;
            PictureClick(c);
            args.keyCode = 0;  // used: Enter does not reach the frame's OK
            break;
        case Event::GotFocus: SharedFrameState().LastFocusHwnd = c.hWnd(); break;
        case Event::LostFocus: CheckPendingOnLeave(c); break;
        default: return false;
    }
    RaiseControlEvent(args);
    return true;
}

mSlider& xmlWin::HostSlider(Control& host) {
    RECT r{};
    GetClientRect(host.Window(), &r);
    if (mSlider* existing = SliderOf(host)) {
        // The host may have been moved and sized since: the slider fills it.
        MoveWindow(existing->Window(), 0, 0, r.right - r.left, r.bottom - r.top, TRUE);
        return *existing;
    }
    auto slider = std::make_unique<mSlider>(host.Window(), 0, 0, r.right - r.left, r.bottom - r.top);
    mSlider& s = *slider;
    s.SetBitmap(SliderThumb());
    const WindowHandle handle = host.hWnd();
    s.Scroll = [this, handle] {
        Control* hostCtl = nullptr;
        mSlider* moved = nullptr;
        if (!FindControlByHwnd(*form_, handle, hostCtl) || !(moved = SliderOf(*hostCtl))) return;
        Control* box = ServedControl(*form_, *hostCtl);
        if (!box) return;
        // A locked host (a read-only dialog) keeps the box's value.
        if (!hostCtl->Enabled()) {
            SliderFollowsText(*box);
            return;
        }
        const std::string n = std::to_string(moved->Value());
        box->SetText(std::u16string(n.begin(), n.end()));
    };
    s.MouseUp = [this, handle](std::int16_t, std::int16_t, float, float) {
        Control* hostCtl = nullptr;
        if (FindControlByHwnd(*form_, handle, hostCtl) && hostCtl->Enabled()) SliderMouseUp();
    };
    sliders_.emplace_back(handle, std::move(slider));
    if (Control* box = ServedControl(*form_, host)) SliderFollowsText(*box);
    return s;
}

void xmlWin::SliderFollowsText(const Control& textBox) {
    for (const auto& [handle, slider] : sliders_) {
        Control* host = nullptr;
        if (!FindControlByHwnd(*form_, handle, host) || ServedControl(*form_, *host) != &textBox) continue;
        double v = 0;
        if (!LeadingNumber(textBox.Text(), v) || !(v > 0)) v = 0;
        slider->SetValue(static_cast<std::int16_t>(std::min(v, 32767.0)));
    }
}

HBITMAP xmlWin::SliderThumb() {
    if (sliderThumb_) return sliderThumb_;
    // A raised button face of the thumb's size, shared by the window's sliders.
    HDC screen = GetDC(nullptr);
    sliderThumb_ = CreateCompatibleBitmap(screen, mSlider::kThumb, 8);
    HDC mem = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (mem && sliderThumb_) {
        HGDIOBJ old = SelectObject(mem, sliderThumb_);
        RECT r{0, 0, mSlider::kThumb, 8};
        FillRect(mem, &r, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(mem, &r, EDGE_RAISED, BF_RECT);
        SelectObject(mem, old);
    }
    if (mem) DeleteDC(mem);
    return sliderThumb_;
}

mSlider* xmlWin::SliderOf(const Control& host) const {
    for (const auto& [handle, slider] : sliders_)
        if (handle == host.hWnd()) return slider.get();
    return nullptr;
}

void xmlWin::SliderMouseUp() {
    CommitUpdates();
    if (events.Apply) events.Apply();
}

ListView& xmlWin::mlv() {
    if (mlv_) return *mlv_;
    RECT r{};
    GetClientRect(form_->Window(), &r);
    mlv_ = std::make_unique<ListView>(form_->Window(), 0, 0, r.right - r.left, r.bottom - r.top);
    // Above the generated controls' container.
    SetWindowPos(mlv_->Window(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    mlv_->events.Click = [this](const std::u16string& xpath, std::int16_t keyCode) {
        if (events.lvClick) events.lvClick(xpath, keyCode);
    };
    mlv_->events.DblClick = [this](const std::u16string& xpath, std::int16_t keyCode) {
        if (events.lvDblClick) events.lvDblClick(xpath, keyCode);
    };
    mlv_->events.PreDblClick = [this](const std::u16string& xpath, bool& cancel) {
        if (events.lvPreDblClick) events.lvPreDblClick(xpath, cancel);
    };
    return *mlv_;
}

}  // namespace forms
