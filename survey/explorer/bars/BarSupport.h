// What the explorer's small bars share: their tooltip window, tools over
// child windows, texts of the resource instance, and the face-coloured
// memory context an owner-drawn icon is drawn in.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"
#include "platform/ui/messages.h"

namespace survey {

// A tooltip window without parent or owner, activated; null on failure.
HWND CreateBarTooltip();
// Removes the tool `id` of owner, then adds it again over the child's
// window rectangle with the text, unless add is false.
void ResetBarTool(HWND tooltip, HWND owner, UINT_PTR id, HWND child, std::u16string text, bool add = true);
// A mouse message of owner relayed to the tooltip (none: nothing).
void RelayBarMouse(HWND tooltip, HWND owner, UINT msg, WPARAM wParam, LPARAM lParam);
// Asks for WM_MOUSELEAVE when the mouse leaves owner.
void TrackBarLeave(HWND owner);
// A string of the resource instance, at most max characters; empty when none.
std::u16string ResourceText(UINT id, int max = 255);
// The child's window rectangle in the parent's client coordinates.
RECT RectInParent(HWND child, HWND parent);

// A memory context of w x h filled with the button face (pen, brush and
// transparent background mode as owner-drawn icons want); copied to the
// target at `at` and freed by the destructor.
class FaceBuffer {
public:
    FaceBuffer(HDC target, const RECT& at);
    ~FaceBuffer();
    FaceBuffer(const FaceBuffer&) = delete;
    FaceBuffer& operator=(const FaceBuffer&) = delete;
    HDC dc() const { return dc_; }
    RECT Local() const { return RECT{0, 0, w_, h_}; }

private:
    HDC target_, dc_;
    RECT at_;
    int w_, h_;
    HBITMAP bitmap_;
    HPEN pen_;
    HBRUSH brush_;
    HGDIOBJ oldBitmap_, oldPen_, oldBrush_;
};

}  // namespace survey
