#include "survey/explorer/bars/ButtonImageDrawer.h"

#include "platform/win32/rect.h"

namespace survey {

namespace {

constexpr COLORREF kPaletteRelative = 0x02000000;
constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

int SizeOr16(int n) { return n <= 0 ? 16 : n; }

POINT Placement(const RECT& r, int cx, int cy) {
    return {r.left + (r.right - r.left) / 2 - cx / 2, r.top + (r.bottom - r.top) / 2 - cy / 2};
}

}  // namespace

ButtonImageDrawer::ButtonImageDrawer() {
    // Rows are word-aligned: 0x80 0x00, then 0x40 0x00 (the two diagonal pixels).
    const BYTE bits[4] = {0x80, 0x00, 0x40, 0x00};
    HBITMAP pattern = CreateBitmap(2, 2, 1, 1, bits);
    checker_ = CreatePatternBrush(pattern);
    DeleteObject(pattern);
}

ButtonImageDrawer::~ButtonImageDrawer() {
    ReleaseScratch();
    DeleteObject(checker_);
}

void ButtonImageDrawer::ReleaseScratch() {
    // The contexts go first: that unselects the scratch bitmaps (selecting
    // the default bitmap back can fail while other contexts hold it).
    for (HDC* dc : {&maskDc_, &imageDc_, &sourceDc_, &tempDc_}) {
        if (*dc) DeleteDC(*dc);
        *dc = nullptr;
    }
    for (HBITMAP* b : {&imageBitmap_, &maskBitmap_, &tempBitmap_}) {
        if (*b) DeleteObject(*b);
        *b = nullptr;
    }
    scratchCx_ = scratchCy_ = 0;
}

void ButtonImageDrawer::EnsureScratch(HDC target, int cx, int cy) {
    if (imageDc_ && cx == scratchCx_ && cy == scratchCy_) return;
    ReleaseScratch();
    ++scratchMade_;
    imageDc_ = CreateCompatibleDC(target);
    maskDc_ = CreateCompatibleDC(target);
    sourceDc_ = CreateCompatibleDC(target);
    tempDc_ = CreateCompatibleDC(target);
    imageBitmap_ = CreateCompatibleBitmap(target, cx, cy);
    maskBitmap_ = CreateBitmap(cx, cy, 1, 1, nullptr);
    tempBitmap_ = CreateCompatibleBitmap(target, cx, cy);
    SelectObject(imageDc_, imageBitmap_);
    SelectObject(maskDc_, maskBitmap_);
    SelectObject(tempDc_, tempBitmap_);
    scratchCx_ = cx;
    scratchCy_ = cy;
}

void ButtonImageDrawer::Prepare(HDC target, HBITMAP bitmap, int cx, int cy, Mode mode) {
    saved_ = SaveDC(target);
    shadow_ = GetSysColor(COLOR_BTNSHADOW) | kPaletteRelative;
    highlight_ = GetSysColor(COLOR_BTNHIGHLIGHT) | kPaletteRelative;
    EnsureScratch(target, cx, cy);

    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    HGDIOBJ oldSource = SelectObject(sourceDc_, bitmap);
    StretchBlt(imageDc_, 0, 0, cx, cy, sourceDc_, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    SelectObject(sourceDc_, oldSource);

    transparent_ = GetPixel(imageDc_, 0, 0) | kPaletteRelative;
    const COLORREF oldBk = GetBkColor(imageDc_);
    if ((transparent_ & 0xFFFFFF) == kWhite || mode == Mode::Transparent) {
        // 1 exactly where the image has the transparent colour.
        SetBkColor(imageDc_, transparent_);
        BitBlt(maskDc_, 0, 0, cx, cy, imageDc_, 0, 0, SRCCOPY);
    } else {
        // 1 exactly where the image is neither white nor transparent.
        SetBkColor(imageDc_, kWhite);
        BitBlt(maskDc_, 0, 0, cx, cy, imageDc_, 0, 0, SRCCOPY);
        SetBkColor(imageDc_, transparent_);
        BitBlt(maskDc_, 0, 0, cx, cy, imageDc_, 0, 0, SRCINVERT);
        BitBlt(maskDc_, 0, 0, cx, cy, maskDc_, 0, 0, NOTSRCCOPY);
    }
    SetBkColor(imageDc_, oldBk);
}

void ButtonImageDrawer::Finish(HDC target) { RestoreDC(target, saved_); }

void ButtonImageDrawer::DrawImage(HDC target, HBITMAP bitmap, const RECT& rect, UINT, int cx, int cy) {
    cx = SizeOr16(cx);
    cy = SizeOr16(cy);
    const POINT at = Placement(rect, cx, cy);
    Prepare(target, bitmap, cx, cy, Mode::Transparent);
    BitBlt(tempDc_, 0, 0, cx, cy, target, at.x, at.y, SRCCOPY);
    SetBkColor(tempDc_, kWhite);
    SetTextColor(tempDc_, kBlack);
    BitBlt(tempDc_, 0, 0, cx, cy, imageDc_, 0, 0, SRCINVERT);
    BitBlt(tempDc_, 0, 0, cx, cy, maskDc_, 0, 0, SRCAND);
    BitBlt(tempDc_, 0, 0, cx, cy, imageDc_, 0, 0, SRCINVERT);
    BitBlt(target, at.x, at.y, cx, cy, tempDc_, 0, 0, SRCCOPY);
    Finish(target);
}

void ButtonImageDrawer::DrawImageDisabled(HDC target, HBITMAP bitmap, const RECT& rect, UINT, int cx, int cy) {
    cx = SizeOr16(cx);
    cy = SizeOr16(cy);
    const POINT at = Placement(rect, cx, cy);
    Prepare(target, bitmap, cx, cy, Mode::Emboss);
    const struct {
        int dx;
        COLORREF colour;
    } passes[] = {{0, highlight_}, {-1, shadow_}};
    for (const auto& p : passes) {
        // Clear the mask's pixels, then paint them in the pass's colour.
        SetBkColor(target, kBlack);
        SetTextColor(target, kWhite);
        BitBlt(target, at.x + p.dx, at.y + p.dx, cx, cy, maskDc_, 0, 0, SRCAND);
        SetBkColor(target, p.colour);
        SetTextColor(target, kBlack);
        BitBlt(target, at.x + p.dx, at.y + p.dx, cx, cy, maskDc_, 0, 0, SRCPAINT);
    }
    Finish(target);
}

void ButtonImageDrawer::DrawFrame(HDC dc, const RECT& rect, UINT flags) {
    RECT r = rect;
    if (flags & kChecked) {
        HGDIOBJ brush = SelectObject(dc, checker_);
        const COLORREF text = SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        const COLORREF bk = SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        HGDIOBJ pen = SelectObject(dc, GetStockObject(NULL_PEN));
        Rectangle(dc, r.left, r.top, r.right - 1, r.bottom - 1);
        SetTextColor(dc, text);
        SetBkColor(dc, bk);
        SelectObject(dc, pen);
        SelectObject(dc, brush);
    }
    if (flags & kSunken)
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    else if (flags & kRaised)
        DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    if (flags & kLightFill) {
        HGDIOBJ brush = SelectObject(dc, GetSysColorBrush(COLOR_3DLIGHT));
        HGDIOBJ pen = SelectObject(dc, GetStockObject(NULL_PEN));
        Rectangle(dc, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
        SelectObject(dc, pen);
        SelectObject(dc, brush);
    }
}

ButtonImageDrawer& StateBarImageDrawer() {
    static ButtonImageDrawer drawer;
    return drawer;
}

ButtonImageDrawer& ToolbarImageDrawer() {
    static ButtonImageDrawer drawer;
    return drawer;
}

}  // namespace survey
