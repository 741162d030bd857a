/*
 * Subclasses a dialog's combo box and its drop-down list so that entries are painted as colour
 * bands instead of text. AddRamp stores the raw ramp pointer as the entry's item data, while
 * ramps_ holds the reference that keeps that pointer valid, so the two must be filled and emptied
 * together. The open list and the closed field read the pointer back from the control and hand it
 * to DrawRamp, whose false result makes the list fall back to the name. Attach has to succeed
 * before entries are added, since AddRamp without a window returns -1.
 */
#include "platform/pannery/ColorRampCombo.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/paint.h"
#include "platform/win32/syscolors.h"

namespace {

void FillColor(HDC dc, const RECT& r, COLORREF rgb) {
    HBRUSH brush = CreateSolidBrush(rgb);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// CB_ERR and LB_ERR are both -1, so this one check serves the item data of the combo and of its
// list.
IHostColorRamp* RampOf(LRESULT data) {
    return data == CB_ERR ? nullptr : reinterpret_cast<IHostColorRamp*>(data);
}

// An entry: its ramp, or its name when the ramp has no colours.
void DrawEntry(HDC dc, RECT r, IHostColorRamp* ramp, const std::u16string& name, bool selected, bool enabled) {
    FillColor(dc, r, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    InflateRect(&r, -2, -2);
    // DrawRamp reads the colours before it paints, so the name is never drawn over half a ramp.
    if (CColorRampCombo::DrawRamp(dc, r, ramp)) return;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(!enabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    DrawTextW(dc, name.c_str(), static_cast<int>(name.size()), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

std::u16string ListText(HWND list, int i) {
    // The length leaves out the terminator, hence the extra element below; an error (-1) and an
    // empty entry both give the empty text.
    const LRESULT n = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (n <= 0) return {};
    std::vector<char16_t> buf(static_cast<std::size_t>(n) + 1);
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf.data()));
    return std::u16string(buf.data());
}

}  // namespace

// The combo's drop-down list, painted as ramps.
class CColorRampCombo::DropList : public CWnd {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_PAINT) return CWnd::WindowProc(message, wParam, lParam);
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(m_hWnd, &ps);
        if (dc) {
            RECT client{};
            GetClientRect(m_hWnd, &client);
            FillColor(dc, client, GetSysColor(COLOR_WINDOW));
            const int count = static_cast<int>(SendMessage(LB_GETCOUNT));
            const int selected = static_cast<int>(SendMessage(LB_GETCURSEL));
            // Starts at the first scrolled-in entry and stops at the first one below the client
            // area, so a long list costs only its visible rows.
            for (int i = static_cast<int>(SendMessage(LB_GETTOPINDEX)); i >= 0 && i < count; ++i) {
                RECT r{};
                if (SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)) == LB_ERR) break;
                if (r.top >= client.bottom) break;
                DrawEntry(dc, r, RampOf(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(i))), ListText(m_hWnd, i),
                          i == selected, IsWindowEnabled());
            }
        }
        EndPaint(m_hWnd, &ps);
        return 0;
    }
};

CColorRampCombo::CColorRampCombo() : list_(new DropList) {}

// list_ has to let go of its window before it is deleted, or the list would send messages to a
// dead object.
CColorRampCombo::~CColorRampCombo() {
    if (list_->m_hWnd) list_->UnsubclassWindow();
    delete list_;
}

// May be called again: a combo already subclassed is kept, and its list is hooked if an earlier
// call found none. TRUE means the combo is attached, even without a list window.
BOOL CColorRampCombo::Attach(CWnd* parent, UINT id) {
    if (!parent) return FALSE;
    if (!m_hWnd && !SubclassDlgItem(id, parent)) return FALSE;
    HWND list = ui::ComboBoxList(m_hWnd);
    if (list && !list_->m_hWnd) list_->SubclassWindow(list);
    return TRUE;
}

int CColorRampCombo::AddRamp(const std::u16string& name, IHostColorRamp* ramp) {
    if (!m_hWnd) return -1;
    // Index -1 with CB_INSERTSTRING appends without sorting, even in a combo with the sort style,
    // which keeps ramps_ in list order.
    const LRESULT at = SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str()));
    if (at < 0) return -1;
    ramps_.emplace_back(ramp);
    SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(ramp));
    return static_cast<int>(at);
}

IHostColorRamp* CColorRampCombo::GetRamp(int index) const {
    if (!m_hWnd || index < 0) return nullptr;
    return RampOf(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
}

IHostColorRamp* CColorRampCombo::GetSelectedRamp() const {
    return m_hWnd ? GetRamp(static_cast<int>(SendMessage(CB_GETCURSEL))) : nullptr;
}

void CColorRampCombo::ResetRamps() {
    // The entries go first, so the control never holds a pointer whose reference has been
    // released.
    if (m_hWnd) SendMessage(CB_RESETCONTENT);
    ramps_.clear();
}

bool CColorRampCombo::DrawRamp(HDC dc, const RECT& r, IHostColorRamp* ramp) {
    LONG count = 0;
    if (!ramp || FAILED(ramp->GetColorCount(&count)) || count < 1 || r.right - r.left < 3 || r.bottom - r.top < 3)
        return false;
    // Collected up front so that one unreadable colour gives false with nothing drawn.
    std::vector<COLORREF> colors;
    colors.reserve(static_cast<std::size_t>(count));
    for (LONG i = 0; i < count; ++i) {
        _com_ptr_t<IHostColor> c;
        LONG rgb = 0;
        if (FAILED(ramp->GetColor(i, &c)) || !c || FAILED(c->GetRGB(&rgb))) return false;
        colors.push_back(static_cast<COLORREF>(rgb) & 0xFFFFFF);
    }
    // The bands inside a one-pixel frame; band i spans [w*i/n, w*(i+1)/n).
    const RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    const long width = inner.right - inner.left;
    for (LONG i = 0; i < count; ++i) {
        // Taking both edges from i spreads the rounding without gaps: 10 pixels and 3 colours give
        // 0-3, 3-6 and 6-10. With more colours than pixels some bands are empty and are skipped.
        const RECT band{inner.left + static_cast<LONG>(width * i / count), inner.top,
                        inner.left + static_cast<LONG>(width * (i + 1) / count), inner.bottom};
        if (band.right > band.left) FillColor(dc, band, colors[static_cast<std::size_t>(i)]);
    }
    HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT));
    FrameRect(dc, &r, frame);
    DeleteObject(frame);
    return true;
}

// Runs after the combo's own painting and covers its text; a ramp without colours leaves that text
// visible.
void CColorRampCombo::PaintField() {
    IHostColorRamp* ramp = GetSelectedRamp();
    if (!ramp) return;
    // The field of a drop-down list: inside the sunken edge, left of the
    // arrow button (the combo's own layout).
    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    // A client area of 120 by 24 gives a field from 3 to 100 across and 3 to 21 down.
    const RECT field{rc.left + 3, rc.top + 3, rc.right - 2 - 17 - 1, rc.bottom - 3};
    HDC dc = GetDC(m_hWnd);
    if (!dc) return;
    const bool focus = GetFocus() == m_hWnd && !SendMessage(CB_GETDROPPEDSTATE);
    RECT inner = field;
    InflateRect(&inner, -2, -2);
    LONG count = 0;
    if (SUCCEEDED(ramp->GetColorCount(&count)) && count > 0) {
        FillColor(dc, field, GetSysColor(focus ? COLOR_HIGHLIGHT : IsWindowEnabled() ? COLOR_WINDOW : COLOR_BTNFACE));
        DrawRamp(dc, inner, ramp);
    }
    ReleaseDC(m_hWnd, dc);
}

LRESULT CColorRampCombo::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
        PaintField();
        return result;
    }
    if (message == WM_DESTROY) {
        // Released while the list window still exists; the ramps are dropped after the default
        // handling.
        if (list_->m_hWnd) list_->UnsubclassWindow();
        const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
        ramps_.clear();
        return result;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
