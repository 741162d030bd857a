// The navigator strip of the object view: "Object i of n " and the four
// step buttons First, Previous, Next and Last. A press asks the parent to
// move (kNavigatorRequest); holding Previous or Next repeats the step at
// the keyboard repeat rate, the bar stepping its own display until the
// button comes up.
#pragma once

#include "platform/atl/window.h"
#include "platform/gdi/gdi.h"
#include "survey/explorer/Messages.h"

namespace survey {

// Codes of kNavigatorRequest's wParam.
enum NavigatorRequest : WPARAM {
    kGoFirst = 1,
    kGoPrevious = 2,
    kGoNext = 3,
    kGoLast = 4,
    kGoTo = 5,  // lParam: the 0-based index
};

// "Object i of n " from the resource strings, cut to 63 characters; nothing
// for a window handle that is not a window.
void SetObjectPositionText(HWND window, long i, long n);

class ObjectNavigatorBar : public CDialogImpl<ObjectNavigatorBar> {
public:
    enum { IDD = 11087 };
    static constexpr int kFirst = 11105, kPrevious = 11107, kNext = 11111, kLast = 11113, kPositionText = 11115;
    static constexpr UINT_PTR kPreviousTimer = 11038, kNextTimer = 11040;
    static constexpr UINT_PTR kFirstToolId = 1313;

    explicit ObjectNavigatorBar(int layout = 1);
    ~ObjectNavigatorBar() override;

    // From template 11087, a child of parent.
    HWND Create(HWND parent);
    void ShowControls(BOOL buttons, BOOL text);
    void SetPosition(long position, long count);
    static int GetHeight() { return 16; }
    void UpdateTooltips();
    // The button (control id) at a client point; 0 when none.
    int HitTest(POINT client) const;

    long Position() const { return position_; }
    long Count() const { return count_; }
    HWND Tooltip() const { return tooltip_; }

    BEGIN_MSG_MAP(ObjectNavigatorBar)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
        MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
        MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
        MESSAGE_HANDLER(kNavigatorRequest, OnRepeatStep)
        MESSAGE_HANDLER(kOfferKey, OnOfferKey)
        MESSAGE_HANDLER(WM_MOUSELEAVE, OnMouseLeave)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_RANGE_HANDLER(WM_MOUSEFIRST, 0x0209, OnMouse)
    END_MSG_MAP()

private:
    static void CALLBACK RepeatTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnRepeatStep(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOfferKey(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    LRESULT OnMouse(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMouseLeave(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);

    void InvalidateButton(int id) const;
    void StartRepeat(UINT_PTR timer, UINT elapse);
    void StopRepeat();
    int ButtonIndex(int id) const;

    UINT_PTR repeatTimer_ = 0;
    bool repeating_ = false;
    HWND tooltip_ = nullptr;
    long position_ = 0, count_ = 0;
    HWND buttons_[4] = {};
    HWND text_ = nullptr;
    HBITMAP glyphs_[4] = {};
    bool buttonsShown_ = false;
    int pressed_ = 0, hot_ = 0;
    int layout_;
};

}  // namespace survey
