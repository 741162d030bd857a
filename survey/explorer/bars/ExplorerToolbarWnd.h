// The explorer's button strip: one flat 24 x 24 button per button-type
// item of the host's command bar built from the toolbar definition, with
// tooltips, repainted every second so each command's enabled and checked
// look stays current, and executing an item when its button is clicked.
//
// The pen, brush and memory bitmap of the paint are kept between paints:
// made again only when the size or the face colour changes.
#pragma once

#include <functional>
#include <vector>

#include "platform/atl/window.h"
#include "platform/com/ptr.h"
#include "platform/host/HostCommandBars.h"

namespace survey {

class ExplorerToolbarWnd : public CWindowImpl<ExplorerToolbarWnd> {
public:
    DECLARE_WND_CLASS_EX(nullptr, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)

    static constexpr UINT_PTR kRefreshTimer = 11021;
    static constexpr UINT_PTR kFirstToolId = 1313;
    static constexpr int kButtonSize = 24, kGroupGap = 6;

    // Where the host application comes from (the explorer's extension); null
    // when there is none.
    using ApplicationSource = std::function<IApplication*()>;
    explicit ExplorerToolbarWnd(ApplicationSource application);
    ~ExplorerToolbarWnd() override;

    // A child of parent over its client area's top 28 pixels.
    HWND Create(HWND parent, UINT id);
    static int GetHeight() { return 28; }
    int GetCurrentHeight() const;
    void Update();
    void RebuildItems();
    // The button at a client point; -1 when none.
    int HitTest(POINT client) const;

    std::size_t ButtonCount() const { return buttons_.size(); }
    RECT ButtonRect(std::size_t i) const { return buttons_[i].rect; }
    bool StartsGroup(std::size_t i) const { return buttons_[i].group; }
    HWND Tooltip() const { return tooltip_; }
    // How many times the paint's pen, brush and memory bitmap were made.
    int PaintObjectsMade() const { return paintObjectsMade_; }

    BEGIN_MSG_MAP(ExplorerToolbarWnd)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
        MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
        MESSAGE_HANDLER(WM_MOUSELEAVE, OnMouseLeave)
        MESSAGE_HANDLER(WM_SYSCOLORCHANGE, OnColoursChanged)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_RANGE_HANDLER(WM_MOUSEFIRST, 0x0209, OnMouse)
    END_MSG_MAP()

private:
    struct Button {
        _com_ptr_t<IHostCommandItem> item;
        RECT rect;
        bool group;
        LONG index;  // in the command bar: the tool id is 1313 + index
    };

    static void CALLBACK RefreshTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMouse(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMouseLeave(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnColoursChanged(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);

    void RemoveTools();
    // The message of the button (none: empty) in the host's status bar.
    void ShowStatusText(int index);
    void DrawButton(HDC dc, std::size_t i);
    // The paint's objects for a client of w x h in the current face colour.
    void EnsurePaintObjects(HDC dc, int w, int h);
    void ReleasePaintObjects();

    ApplicationSource application_;
    std::vector<Button> buttons_;
    HWND tooltip_ = nullptr;
    UINT_PTR timer_ = 0;
    int pressed_ = -1, hot_ = -1;
    HDC memDc_ = nullptr;
    HBITMAP memBitmap_ = nullptr;
    HPEN facePen_ = nullptr;
    HBRUSH faceBrush_ = nullptr;
    int memW_ = 0, memH_ = 0;
    COLORREF face_ = 0;
    int paintObjectsMade_ = 0;
};

}  // namespace survey
