/*
 * Paints symbols as flat GDI shapes and runs a list box whose rows show and flip the visibility
 * and lock of a symbol's layers. SetSymbol stores the interfaces that hold those flags, and the
 * rest of the class works through them. The visible state lives twice: in the symbol, and in each
 * row's item data, which the check box is drawn from. Refresh copies symbol to rows; WindowProc
 * copies a changed row back to the symbol after the base list has handled the click. The lock has
 * no such copy and is read from the symbol at each paint.
 */
#include "symbology/editors/SymbolLayerList.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/gdi.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/paint.h"

namespace symbology {

namespace {

constexpr double kPixelsPerPoint = 96.0 / 72.0;

// The low byte is red, as in a COLORREF, and the top byte is dropped: 0x00336699 gives red 0x99,
// green 0x66 and blue 0x33.
COLORREF ColorOf(const hostcarto::Color& c) {
    const std::uint32_t rgb = c.rgb;
    return RGB(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

void FillSolid(HDC dc, const RECT& r, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void DrawOne(HDC dc, const RECT& r, const hostcarto::Ref<hostcarto::ISymbol>& s, double zoom) {
    if (!s) return;
    // The kind is tested as well as the count so that a multi-layer symbol with no layers draws
    // nothing instead of reaching the single-symbol drawing below.
    if (s->LayerCount() > 0 || s->Kind() == hostcarto::SymbolKind::MultiLayerMarker ||
        s->Kind() == hostcarto::SymbolKind::MultiLayerLine || s->Kind() == hostcarto::SymbolKind::MultiLayerFill) {
        _com_ptr_t<IHostLayerVisible> flags;
        hostcarto::NewSymbolObject(s)->QueryInterface(IID_IHostLayerVisible, reinterpret_cast<void**>(&flags));
        // Layer 0 is drawn on top: bottom layers first.
        for (int i = s->LayerCount() - 1; i >= 0; --i) {
            // Stays true when the symbol has no visibility interface, so its layers are all drawn.
            VARIANT_BOOL shown = VARIANT_TRUE;
            if (flags) flags->get_LayerVisible(i, &shown);
            if (shown != VARIANT_FALSE) DrawOne(dc, r, s->LayerAt(i), zoom);
        }
        return;
    }
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // At least one pixel, so a size of 0 still shows; 3 points at zoom 1 give 4 pixels.
    const int px = std::max(1, static_cast<int>(std::lround(s->GetSize() * kPixelsPerPoint * zoom)));
    const COLORREF color = ColorOf(s->GetColor());
    if (s->IsMarker()) {
        // Adding px to the left edge, not px / 2 to the centre, keeps odd sizes exact: px 5 at cx
        // 20 spans 18 to 23.
        FillSolid(dc, RECT{cx - px / 2, cy - px / 2, cx - px / 2 + px, cy - px / 2 + px}, color);
    } else if (s->IsLine()) {
        FillSolid(dc, RECT{r.left + 4, cy - px / 2, r.right - 4, cy - px / 2 + px}, color);
    } else if (s->IsFill()) {
        const RECT inner{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
        FillSolid(dc, inner, color);
        if (hostcarto::Ref<hostcarto::ISymbol> outline = s->GetOutline()) {
            // Only the outline's colour is used; FrameRect draws it one pixel wide whatever its
            // size.
            HBRUSH brush = CreateSolidBrush(ColorOf(outline->GetColor()));
            FrameRect(dc, &inner, brush);
            DeleteObject(brush);
        }
    }
}

// A padlock of 16 x 16 pixels at (x, y): the body, and the shackle closed
// over it or open to the right.
void DrawPadlock(HDC dc, int x, int y, bool closed) {
    FillSolid(dc, RECT{x + 3, y + 7, x + 13, y + 15}, RGB(160, 120, 0));
    HBRUSH frame = CreateSolidBrush(RGB(0, 0, 0));
    const RECT body{x + 3, y + 7, x + 13, y + 15};
    FrameRect(dc, &body, frame);
    const RECT shackle = closed ? RECT{x + 5, y + 1, x + 11, y + 8} : RECT{x + 9, y + 0, x + 15, y + 7};
    FrameRect(dc, &shackle, frame);
    DeleteObject(frame);
}

}  // namespace

void DrawSymbolSwatch(HDC dc, const RECT& r, IUnknown* symbol, double zoom) {
    DrawOne(dc, r, hostcarto::SymbolOfObject(symbol), zoom);
}

CSymbolLayerList::~CSymbolLayerList() = default;

BOOL CSymbolLayerList::Attach(CWnd* parent, UINT id) { return SubclassDlgItem(id, parent); }

bool CSymbolLayerList::SetSymbol(IUnknown* symbol, HWND preview) {
    // Dropped first, so a symbol without a multi-layer interface leaves nothing of the previous
    // one behind.
    symbol_ = nullptr;
    visible_ = nullptr;
    lock_ = nullptr;
    preview_ = preview;
    const IID* kinds[] = {&IID_IHostMultiLayerMarkerSymbol, &IID_IHostMultiLayerLineSymbol,
                          &IID_IHostMultiLayerFillSymbol};
    for (const IID* kind : kinds) {
        IUnknown* multi = nullptr;
        if (symbol && SUCCEEDED(symbol->QueryInterface(*kind, reinterpret_cast<void**>(&multi))) && multi) {
            symbol_.Attach(multi);
            break;
        }
    }
    if (!symbol_) return false;
    symbol_->QueryInterface(IID_IHostLayerVisible, reinterpret_cast<void**>(&visible_));
    symbol_->QueryInterface(IID_IHostLayerLock, reinterpret_cast<void**>(&lock_));
    // Reaches only the rows already in the list; rows added later need another Refresh.
    Refresh();
    return true;
}

int CSymbolLayerList::Rows() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }

bool CSymbolLayerList::Flag(bool lock, int row) const {
    // Without the interface a layer counts as unlocked and visible.
    VARIANT_BOOL v = lock ? VARIANT_FALSE : VARIANT_TRUE;
    if (lock && lock_) lock_->get_LayerLock(row, &v);
    if (!lock && visible_) visible_->get_LayerVisible(row, &v);
    return v != VARIANT_FALSE;
}

void CSymbolLayerList::Toggle(bool lock, int row) {
    const VARIANT_BOOL v = Flag(lock, row) ? VARIANT_FALSE : VARIANT_TRUE;
    if (lock && lock_) lock_->put_LayerLock(row, v);
    if (!lock && visible_) visible_->put_LayerVisible(row, v);
}

void CSymbolLayerList::Refresh() {
    if (!visible_) return;
    const int rows = Rows();
    for (int i = 0; i < rows; ++i) SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(i), Flag(false, i) ? 1 : 0);
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

bool CSymbolLayerList::Checked(int row) const {
    const LRESULT data = SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(row));
    // LB_ERR is -1 and would otherwise pass as checked.
    return data != LB_ERR && data != 0;
}

_com_ptr_t<IHostSymbol> CSymbolLayerList::LayerAt(int row) const {
    hostcarto::Ref<hostcarto::ISymbol> s = hostcarto::SymbolOfObject(symbol_);
    if (!s || row < 0 || row >= s->LayerCount()) return nullptr;
    return hostcarto::NewSymbolObject(s->LayerAt(row));
}

LRESULT CSymbolLayerList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The second press of a quick pair arrives as this message and is dropped, so it toggles
    // nothing.
    if (message == WM_LBUTTONDBLCLK) return 0;
    if (message != WM_LBUTTONDOWN) return CWnd::WindowProc(message, wParam, lParam);
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const int height = static_cast<int>(SendMessage(LB_GETITEMHEIGHT));
    const int top = static_cast<int>(SendMessage(LB_GETTOPINDEX));
    const int rows = Rows();
    int row = -1;
    // Excludes the empty space below the last row: with height 20, top 3 and 5 rows, y must be
    // below 40, and y 25 is row 4.
    if (symbol_ && height > 0 && PtInRect(&client, p) && p.y < height * (rows - top)) {
        row = top + p.y / height;
        if (p.x > client.right - kLockWidth) {
            Toggle(true, row);
            InvalidateRect(m_hWnd, nullptr, FALSE);
        } else if (p.x < kCheckWidth) {
            // The check box of the row, as the base list toggles it.
            SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(row), Checked(row) ? 0 : 1);
            InvalidateRect(m_hWnd, nullptr, FALSE);
        }
    }
    // The base list moves the selection to the clicked row, which the comparison below relies on.
    const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
    const int selected = static_cast<int>(SendMessage(LB_GETCURSEL));
    // A difference means the row's check state was changed, here or by the base list, and the
    // symbol has yet to follow. LB_ERR, being negative, means no selection and is ruled out first.
    if (symbol_ && selected >= 0 && selected < rows && Checked(selected) != Flag(false, selected)) {
        Toggle(false, selected);
        if (preview_) InvalidateRect(preview_, nullptr, TRUE);
    }
    return result;
}

void CSymbolLayerList::DrawCheck(HDC dc, const RECT& row, int index) const {
    // A box of 13 pixels centred in the row: a height of 20 puts it 3 pixels down.
    RECT box{row.left + 1, row.top + (row.bottom - row.top - 13) / 2, row.left + 14, 0};
    box.bottom = box.top + 13;
    DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (Checked(index) ? DFCS_CHECKED : 0));
}

void CSymbolLayerList::DrawLockColumn(HDC dc, const RECT& row, bool selected, int index) const {
    const RECT column{row.right - kLockWidth, row.top, row.right, row.bottom};
    const bool highlight = selected && ::IsWindowEnabled(m_hWnd);
    FillSolid(dc, column, GetSysColor(highlight ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    DrawPadlock(dc, column.left + 4, row.top + (row.bottom - row.top) / 2 - 8, Flag(true, index));
}

void CSymbolLayerList::DrawItem(const DRAWITEMSTRUCT& item) {
    // The list box sends -1 when it is empty and only the focus is to be drawn.
    if (item.itemID == static_cast<UINT>(-1)) return;
    const int index = static_cast<int>(item.itemID);
    const RECT& row = item.rcItem;
    const RECT symbolRect{row.left + kCheckWidth, row.top, row.right - kLockWidth, row.bottom};
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const bool entire = (item.itemAction & ODA_DRAWENTIRE) != 0;
    if (entire || (item.itemAction & ODA_SELECT)) {
        // Repainting the whole row also wipes the frame of a row that has lost the selection.
        FillSolid(item.hDC, row, GetSysColor(COLOR_WINDOW));
        DrawCheck(item.hDC, row, index);
        DrawLockColumn(item.hDC, row, selected, index);
        DrawSymbolSwatch(item.hDC, symbolRect, LayerAt(index), 1.0);
    }
    if (selected) {
        HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
        FrameRect(item.hDC, &symbolRect, black);
        DeleteObject(black);
        DrawLockColumn(item.hDC, row, true, index);
    }
}

}  // namespace symbology
