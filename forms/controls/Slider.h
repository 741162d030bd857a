// The public owner-drawn slider: a thin track with a 16-pixel thumb picture
// given by the user of the control, dragged with the left mouse button,
// horizontal or vertical after the control's shape, with an optional value
// scale. Coordinates are pixels.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/ui/messages.h"

namespace forms {

class ControlClass;

class mSlider {
public:
    // The control window (class "Ptq.mSlider") as a child of parent.
    mSlider(HWND parent, int x, int y, int width, int height, int id = 0);
    // Deletes the thumb's device context (the bitmap is the caller's).
    ~mSlider();
    mSlider(const mSlider&) = delete;
    mSlider& operator=(const mSlider&) = delete;

    std::function<void(std::int16_t button, std::int16_t shift, float x, float y)> MouseUp;
    std::function<void()> Scroll;

    HWND Window() const { return hwnd_; }
    std::int32_t hWnd_() const;
    void SetWidth(std::int16_t nWidth) { nTrack_ = nWidth; }
    // Keeps the handle and selects it into a memory DC of its own (an
    // earlier call's DC is deleted).
    void SetBitmap(HBITMAP bitmap);
    void SetEnabled(bool on) { bEnabled_ = on; }
    bool Enabled() const { return bEnabled_; }
    std::int16_t Orientation() const { return bVertical_ ? 1 : 0; }
    void SetTop(std::int16_t value);
    void SetLeft(std::int16_t value);
    // Clamped to 0..Max; the caller's value is never changed.
    void SetValue(std::int16_t value);
    std::int16_t Value() const;
    void SetScale(std::int16_t scale) { nScaleMax_ = scale; }
    std::int16_t Max() const { return nScaleMax_ != 0 ? nScaleMax_ : Length(); }
    std::int16_t Length() const { return static_cast<std::int16_t>(nTrack_ - kThumb); }
    std::int16_t CurrValue() const { return 0; }
    // The thumb's place along the track in pixels.
    std::int16_t Position() const { return nPos_; }

    static constexpr int kThumb = 16;

private:
    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static ControlClass& Class();
    LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp);
    void Resize();
    void Paint(HDC target);
    void PaintNow();
    void MouseMove(std::int16_t button, float x, float y);

    HWND hwnd_ = nullptr;
    HBITMAP hThumbBmp_ = nullptr;
    HDC hThumbDC_ = nullptr;
    HGDIOBJ thumbOld_ = nullptr;
    std::int16_t nOffAlong_ = 0;
    std::int16_t nOffAcross_ = 0;
    std::int16_t nTrack_ = 0;
    std::int16_t nThick_ = 8;
    std::int16_t nPos_ = 0;
    bool bVertical_ = false;
    bool bEnabled_ = true;
    std::int16_t nScaleMax_ = 0;
    // The control's scale origin: client pixel (0, 0) in scale units.
    std::int16_t scaleLeft_ = 0;
    std::int16_t scaleTop_ = 0;
};

}  // namespace forms
