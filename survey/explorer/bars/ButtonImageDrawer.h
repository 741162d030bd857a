// Small button images drawn with one transparent colour (the top-left
// pixel's) or embossed for the disabled look, and flat button frames.
//
// Scratch contexts and bitmaps are kept from one drawing to the next and
// made again only when the drawing size changes, so a bar that repaints
// often allocates nothing after its first paint. One drawing at a time per
// instance; user-interface thread only.
#pragma once

#include "platform/gdi/gdi.h"

namespace survey {

class ButtonImageDrawer {
public:
    // Frame flags.
    static constexpr UINT kSunken = 1, kRaised = 2, kLightFill = 4, kChecked = 8;

    ButtonImageDrawer();
    ~ButtonImageDrawer();
    ButtonImageDrawer(const ButtonImageDrawer&) = delete;
    ButtonImageDrawer& operator=(const ButtonImageDrawer&) = delete;

    // The bitmap scaled to cx x cy (0 or less: 16), centred in rect, its
    // transparent colour left out. flags is not used.
    void DrawImage(HDC target, HBITMAP bitmap, const RECT& rect, UINT flags, int cx, int cy);
    // The bitmap's shape embossed in the highlight and shadow colours.
    void DrawImageDisabled(HDC target, HBITMAP bitmap, const RECT& rect, UINT flags, int cx, int cy);
    void DrawFrame(HDC target, const RECT& rect, UINT flags);

    // Frees the scratch objects (the next drawing makes them again).
    void ReleaseScratch();
    // How many times the scratch objects were made.
    int ScratchMade() const { return scratchMade_; }

    // The transparent colour of the last image prepared (palette-relative).
    COLORREF TransparentColour() const { return transparent_; }
    // A bit of the last image's 1-bit mask (valid until the next one).
    bool MaskBit(int x, int y) const { return maskDc_ && (GetPixel(maskDc_, x, y) & 0xFFFFFF) != 0; }

private:
    enum class Mode { Transparent, Emboss };
    // Saves the target's state, scales the bitmap into the image context
    // and builds the mask.
    void Prepare(HDC target, HBITMAP bitmap, int cx, int cy, Mode mode);
    void Finish(HDC target);
    void EnsureScratch(HDC target, int cx, int cy);

    COLORREF shadow_ = 0, highlight_ = 0, transparent_ = 0;
    HDC maskDc_ = nullptr, imageDc_ = nullptr, sourceDc_ = nullptr, tempDc_ = nullptr;
    HBITMAP imageBitmap_ = nullptr, maskBitmap_ = nullptr, tempBitmap_ = nullptr;
    int scratchCx_ = 0, scratchCy_ = 0;
    HBRUSH checker_ = nullptr;
    int saved_ = 0;
    int scratchMade_ = 0;
};

// The process's two drawers: the state bar's and the toolbar window's.
ButtonImageDrawer& StateBarImageDrawer();
ButtonImageDrawer& ToolbarImageDrawer();

}  // namespace survey
