/*
 * Turns the host's command bar into a row of drawn buttons and passes clicks back to the bar's
 * items. RebuildItems is what fills buttons_; painting, hit testing, tooltips and clicks all work
 * from the rectangles and item pointers it stores. hot_ and pressed_ are positions in that vector,
 * with -1 for none, and the mouse handlers change them and invalidate the window. The timer keeps
 * no state of its own: it forces a paint, and DrawButton then asks each command for its current
 * bitmap, enabled and checked state.
 */
#include "survey/explorer/bars/ExplorerToolbarWnd.h"

#include <cstdint>
#include <string>

#include "platform/com/classes.h"
#include "platform/ui/tooltips.h"
#include "platform/win32/rect.h"
#include "survey/commands/CommandBars.h"
#include "survey/common/ComUtilities.h"
#include "survey/common/Module.h"
#include "survey/editor/ResultSets.h"
#include "survey/explorer/bars/BarSupport.h"
#include "survey/explorer/bars/ButtonImageDrawer.h"

namespace survey {

namespace {

// The member pointer lets one helper read either the tooltip or the caption. A failed call gives
// an empty string, which the caller takes as "no text".
std::u16string ItemText(IHostCommandItem* item, HRESULT (IHostCommandItem::*get)(BSTR*)) {
    BSTR text = nullptr;
    if (FAILED((item->*get)(&text))) return {};
    std::u16string s = BstrText(text);
    SysFreeString(text);
    return s;
}

}  // namespace

ExplorerToolbarWnd::ExplorerToolbarWnd(ApplicationSource application) : application_(std::move(application)) {}

// The window goes first, because OnDestroy still uses the button list and the tooltip handle.
ExplorerToolbarWnd::~ExplorerToolbarWnd() {
    if (m_hWnd) DestroyWindow();
    ReleasePaintObjects();
}

// A second call returns the existing window. WM_CREATE is handled inside the base Create, so the
// buttons and the tooltip have been set up by the time this returns.
HWND ExplorerToolbarWnd::Create(HWND parent, UINT id) {
    if (!parent) return nullptr;
    if (m_hWnd) return m_hWnd;
    RECT r;
    ::GetClientRect(parent, &r);
    r.bottom = GetHeight();
    return CWindowImpl::Create(parent, r, nullptr, WS_CHILD | WS_VISIBLE, 0, id);
}

int ExplorerToolbarWnd::GetCurrentHeight() const {
    RECT r;
    if (!m_hWnd || !::GetWindowRect(m_hWnd, &r)) return 0;
    return r.bottom - r.top;
}

void ExplorerToolbarWnd::Update() {
    RebuildItems();
    if (m_hWnd) Invalidate(TRUE);
}

// Must run before buttons_ is cleared, since the tool ids are worked out from the stored bar
// indexes. An item with bar index 3 has tool id 1316, whatever its position in buttons_.
void ExplorerToolbarWnd::RemoveTools() {
    if (!tooltip_) return;
    for (const Button& b : buttons_) {
        TOOLINFOW ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = m_hWnd;
        ti.uId = kFirstToolId + static_cast<UINT_PTR>(b.index);
        ::SendMessageW(tooltip_, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
    }
}

// The old buttons are dropped first, so a failure anywhere before the loop leaves an empty strip
// rather than stale items. Inside the loop a failing item is skipped and the others are still laid
// out.
void ExplorerToolbarWnd::RebuildItems() {
    RemoveTools();
    buttons_.clear();
    IApplication* app = application_ ? application_() : nullptr;
    if (!app) return;
    _com_ptr_t<IHostDocument> document;
    if (FAILED(app->get_Document(&document)) || !document) return;
    _com_ptr_t<IHostDocumentCommands> commands;
    if (FAILED(document->QueryInterface(IID_IHostDocumentCommands, reinterpret_cast<void**>(&commands)))) return;
    _com_ptr_t<IUnknown> barsObject;
    if (FAILED(commands->get_CommandBars(&barsObject)) || !barsObject) return;
    _com_ptr_t<IHostCommandBars> bars;
    if (FAILED(barsObject->QueryInterface(IID_IHostCommandBars, reinterpret_cast<void**>(&bars)))) return;
    IUID* uid = nullptr;
    if (FAILED(CoCreateInstance(CLSID_UID, nullptr, CLSCTX_ALL, IID_IUID, reinterpret_cast<void**>(&uid)))) return;
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_DISPATCH;
    id.pdispVal = reinterpret_cast<IDispatch*>(uid);  // the identifier object, as the host takes it
    _com_ptr_t<IHostCommandItem> found;
    // The outcome is kept in a flag instead of returning at once, because uid is a raw pointer and
    // has to be released on success and failure alike.
    const bool ok = SUCCEEDED(PutGuidIntoUID(uid, CLSID_SurveyExplorerTbr)) &&
                    SUCCEEDED(bars->Find(id, VARIANT_FALSE, VARIANT_FALSE, &found)) && found;
    uid->Release();
    if (!ok) return;
    _com_ptr_t<IHostCommandBar> bar;
    LONG count = 0;
    if (FAILED(found->QueryInterface(IID_IHostCommandBar, reinterpret_cast<void**>(&bar))) ||
        FAILED(bar->get_Count(&count)))
        return;
    // Without a window the fixed height is used: buttons run from y = 2 to y = 26, which is 24
    // pixels. With a window the real client height decides.
    RECT client{0, 0, 0, GetHeight()};
    if (m_hWnd) GetClientRect(&client);
    int x = client.left;
    for (LONG i = 0; i < count; ++i) {
        _com_ptr_t<IHostCommandItem> item;
        if (FAILED(bar->get_Item(i, &item)) || !item) continue;
        LONG flag = 0, style = 0;
        if (FAILED(item->get_Flag(&flag)) || flag != 0) continue;
        if (FAILED(item->get_Style(&style)) || (style != 1 && style != 2)) continue;
        _com_ptr_t<IHostCommand> command;
        if (FAILED(item->get_Command(&command))) continue;
        // An item that has no command is kept and takes up a slot, but DrawButton draws nothing
        // for it.
        if (command) {
            _com_ptr_t<IUnknown> other;
            if (SUCCEEDED(command->QueryInterface(IID_IHostTool, reinterpret_cast<void**>(&other))) ||
                SUCCEEDED(command->QueryInterface(IID_IHostNonButtonCommand, reinterpret_cast<void**>(&other))))
                continue;
        }
        VARIANT_BOOL startsGroup = VARIANT_FALSE;
        if (FAILED(item->get_Group(&startsGroup))) continue;
        // The bar's first item never gets a gap. For three shown items of which the second starts
        // a group, the buttons span x = 0 to 24, 30 to 54 and 54 to 78.
        const bool group = startsGroup != VARIANT_FALSE && i > 0;
        if (group) x += kGroupGap;
        Button b{item, RECT{x, client.top + 2, x + kButtonSize, client.bottom - 2}, group, i};
        // If the vector cannot grow, the strip ends with the buttons already placed. Leaving
        // before the tool is added keeps the tooltip's tools matched to buttons_.
        try {
            buttons_.push_back(b);
        } catch (...) {
            break;
        }
        x += kButtonSize;
        if (tooltip_) {
            std::u16string tip = ItemText(item, &IHostCommandItem::get_Tooltip);
            if (tip.empty()) tip = ItemText(item, &IHostCommandItem::get_Caption);
            TOOLINFOW ti{};
            ti.cbSize = sizeof ti;
            ti.hwnd = m_hWnd;
            ti.uId = kFirstToolId + static_cast<UINT_PTR>(i);
            ti.rect = b.rect;
            ti.hinst = ResourceInstance();
            ti.lpszText = tip.data();
            ::SendMessageW(tooltip_, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
        }
    }
}

// The tooltip has to exist before RebuildItems, which registers tools only when tooltip_ is set.
LRESULT ExplorerToolbarWnd::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    tooltip_ = CreateBarTooltip();
    RebuildItems();
    timer_ = ::SetTimer(m_hWnd, kRefreshTimer, 1000, RefreshTimerProc);
    return 0;
}

// A static callback has no instance, but the window handle is enough: the paint that follows reads
// the commands' state afresh.
void CALLBACK ExplorerToolbarWnd::RefreshTimerProc(HWND window, UINT, UINT_PTR, DWORD) {
    ::InvalidateRect(window, nullptr, TRUE);
}

// No Invalidate is needed: the class styles CS_HREDRAW and CS_VREDRAW repaint the whole window
// when its size changes.
LRESULT ExplorerToolbarWnd::OnSize(UINT, WPARAM, LPARAM, BOOL&) {
    RebuildItems();
    return 0;
}

// Gives the position in buttons_, not the bar index. PtInRect leaves out the right and bottom
// edges, so where two buttons meet at x = 24 the point belongs to the second one only.
int ExplorerToolbarWnd::HitTest(POINT p) const {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (PtInRect(&buttons_[i].rect, p)) return static_cast<int>(i);
    return -1;
}

// The context is deleted first because GDI will not delete a pen or brush that is still selected.
// Clearing the handles makes a second call harmless and forces EnsurePaintObjects to build new
// ones.
void ExplorerToolbarWnd::ReleasePaintObjects() {
    if (memDc_) DeleteDC(memDc_);  // unselects the bitmap, pen and brush
    if (memBitmap_) DeleteObject(memBitmap_);
    if (facePen_) DeleteObject(facePen_);
    if (faceBrush_) DeleteObject(faceBrush_);
    memDc_ = nullptr;
    memBitmap_ = nullptr;
    facePen_ = nullptr;
    faceBrush_ = nullptr;
    memW_ = memH_ = 0;
}

void ExplorerToolbarWnd::EnsurePaintObjects(HDC dc, int w, int h) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The face colour is compared on every paint, so a colour change is noticed even if
    // WM_SYSCOLORCHANGE did not reach this window.
    if (memDc_ && w == memW_ && h == memH_ && face == face_) return;
    ReleasePaintObjects();
    ++paintObjectsMade_;
    memDc_ = CreateCompatibleDC(dc);
    // Made from the paint's context, not from memDc_: a new memory context holds a monochrome
    // bitmap, and a bitmap compatible with it would have no colours.
    memBitmap_ = CreateCompatibleBitmap(dc, w, h);
    facePen_ = CreatePen(PS_SOLID, 1, face);
    faceBrush_ = CreateSolidBrush(face);
    SelectObject(memDc_, memBitmap_);
    SelectObject(memDc_, facePen_);
    SelectObject(memDc_, faceBrush_);
    SetBkMode(memDc_, TRANSPARENT);
    memW_ = w;
    memH_ = h;
    face_ = face;
}

void ExplorerToolbarWnd::DrawButton(HDC dc, std::size_t i) {
    const Button& b = buttons_[i];
    _com_ptr_t<IHostCommand> command;
    if (FAILED(b.item->get_Command(&command)) || !command) return;
    DWORD bitmap = 0;
    if (FAILED(command->GetBitmap(&bitmap))) return;
    VARIANT_BOOL enabled = VARIANT_FALSE, checked = VARIANT_FALSE;
    // When the toolbar window itself is disabled the commands are not asked, and enabled stays
    // false, so the buttons take the disabled look.
    if (IsWindowEnabled() && FAILED(command->IsEnabled(&enabled))) return;
    if (enabled && FAILED(command->IsChecked(&checked))) return;
    if (b.group) {
        RECT line = b.rect;
        // Puts the etched line inside the 6 pixel gap: for a button at x = 30 the gap starts at 24
        // and the line is at 26.
        line.left -= 4;
        DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
    }
    const int index = static_cast<int>(i);
    // The values combine ButtonImageDrawer's flags: 5 is sunken with light fill, 2 is raised, 9 is
    // sunken and checked. Pressed takes precedence over hot, and a disabled button gets no flags.
    UINT flags = 0;
    if (!enabled)
        flags = 0;
    else if (index == pressed_)
        flags = 5;
    else if (index == hot_)
        flags = checked ? 5 : 2;
    else
        flags = checked ? 9 : 0;
    ButtonImageDrawer& drawer = ToolbarImageDrawer();
    drawer.DrawFrame(dc, b.rect, flags);
    HBITMAP image = reinterpret_cast<HBITMAP>(static_cast<std::uintptr_t>(bitmap));
    if (!image) return;
    if (enabled)
        drawer.DrawImage(dc, image, b.rect, 0, 0, 0);
    else
        drawer.DrawImageDisabled(dc, image, b.rect, 0, 0, 0);
}

LRESULT ExplorerToolbarWnd::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    RECT client;
    GetClientRect(&client);
    EnsurePaintObjects(dc, client.right, client.bottom);
    // The bitmap still holds the previous picture. Rectangle covers it with the selected pen and
    // brush, both in the face colour, before the buttons are drawn over it.
    Rectangle(memDc_, 0, 0, client.right, client.bottom);
    for (std::size_t i = 0; i < buttons_.size(); ++i) DrawButton(memDc_, i);
    BitBlt(dc, 0, 0, client.right, client.bottom, memDc_, 0, 0, SRCCOPY);
    EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT ExplorerToolbarWnd::OnColoursChanged(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    ReleasePaintObjects();
    return 0;
}

LRESULT ExplorerToolbarWnd::OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
    // Leaving the message unhandled lets the message map go on to the range entry for OnMouse,
    // which relays it to the tooltip.
    handled = FALSE;  // the tooltip sees it too
    pressed_ = HitTest(POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
    if (pressed_ >= 0) {
        Invalidate(TRUE);
        ::SetCapture(m_hWnd);
    }
    return 0;
}

LRESULT ExplorerToolbarWnd::OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
    handled = FALSE;
    if (::GetCapture() != m_hWnd) return 0;
    // While the mouse is captured the point can lie outside the window, so the coordinates are
    // read as signed: 0xFFFB is -5, not 65531.
    const int index = HitTest(POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
    // Only a release over the button that was pressed counts; moving off it before letting go
    // cancels the click.
    const bool clicked = index == pressed_ && pressed_ >= 0;
    ::ReleaseCapture();
    pressed_ = -1;
    Invalidate(TRUE);
    // Execute comes last, after the capture and pressed_ are cleared, so the command does not run
    // with the toolbar still holding the mouse.
    if (clicked && buttons_[static_cast<std::size_t>(index)].item)
        buttons_[static_cast<std::size_t>(index)].item->Execute();
    return 0;
}

LRESULT ExplorerToolbarWnd::OnMouse(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    handled = FALSE;
    if (msg == WM_MOUSEMOVE) {
        const int index = HitTest(POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        // Acts only when the hot button changes, so moving within one button causes no repaint and
        // no call to the status bar.
        if (index != hot_) {
            ShowStatusText(index);
            hot_ = index;
            Invalidate(TRUE);
        }
        TrackBarLeave(m_hWnd);
    }
    RelayBarMouse(tooltip_, m_hWnd, msg, wParam, lParam);
    return 0;
}

void ExplorerToolbarWnd::ShowStatusText(int index) {
    IApplication* app = application_ ? application_() : nullptr;
    _com_ptr_t<IHostStatusBar> status;
    if (!app || FAILED(app->get_StatusBar(&status)) || !status) return;
    BSTR text = nullptr;
    // A failed read is treated like index -1: the host gets a null message. SysFreeString accepts
    // null, so one call covers every case.
    if (index >= 0 && FAILED(buttons_[static_cast<std::size_t>(index)].item->get_Message(&text))) text = nullptr;
    status->put_Message(0, text);
    SysFreeString(text);
}

LRESULT ExplorerToolbarWnd::OnMouseLeave(UINT, WPARAM, LPARAM, BOOL&) {
    if (hot_ >= 0) {
        hot_ = -1;
        Invalidate(TRUE);
    }
    return 0;
}

// The tools are removed while the tooltip and buttons_ still exist. pressed_ and hot_ are reset
// because they index the list just cleared; the paint objects stay until the destructor.
LRESULT ExplorerToolbarWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    if (timer_) ::KillTimer(m_hWnd, timer_);
    timer_ = 0;
    RemoveTools();
    buttons_.clear();
    // The tooltip has no owner: it goes with the toolbar.
    if (tooltip_) ::DestroyWindow(tooltip_);
    tooltip_ = nullptr;
    pressed_ = hot_ = -1;
    return 0;
}

}  // namespace survey
