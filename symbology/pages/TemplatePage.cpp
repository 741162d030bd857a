/*
 * Edits a line template's mark and gap pattern as a row of squares. Loading turns the template's
 * elements into a list of 0s and 1s; the mouse and Clear change that list, and each change is
 * pushed, which turns the list back into elements in the page's own template, and then repainted.
 * The squares' area, brushes and pen are made on first activation, and painting does nothing
 * before that. Applying to a target pushes once more and clones the page's template into it.
 */
#include "symbology/pages/TemplatePage.h"

#include <algorithm>

#include "platform/ui/controls/button.h"
#include "platform/ui/paint.h"
#include "symbology/pages/PageHelpers.h"

namespace symbology {

// (3, 1) then (1, 2) gives 1 1 1 0 1 0 0. A negative length adds no squares, like 0.
std::vector<int> SquaresOfElements(const std::vector<std::pair<double, double>>& elements) {
    std::vector<int> squares;
    for (const auto& [mark, gap] : elements) {
        for (double step = 0; step < mark; ++step) squares.push_back(1);
        for (double step = 0; step < gap; ++step) squares.push_back(0);
    }
    return squares;
}

// The values must be 0 or 1: any other would stop both inner loops, and the outer loop would not
// advance. 1 1 0 1 gives (2, 1) and (1, 0).
std::vector<std::pair<double, double>> ElementsOfSquares(const std::vector<int>& squares) {
    std::vector<std::pair<double, double>> elements;
    std::size_t i = 0;
    while (i < squares.size()) {
        double marks = 0, gaps = 0;
        for (; i < squares.size() && squares[i] == 1; ++i) ++marks;
        for (; i < squares.size() && squares[i] == 0; ++i) ++gaps;
        elements.emplace_back(marks, gaps);
    }
    return elements;
}

CTemplatePage::CTemplatePage() : CSymbolPageBase(2075, false) {}

CTemplatePage::~CTemplatePage() {
    if (gap_) DeleteObject(gap_);
    if (mark_) DeleteObject(mark_);
    if (handle_) DeleteObject(handle_);
    if (rulerPen_) DeleteObject(rulerPen_);
}

bool CTemplatePage::TakesObject(IUnknown* object) {
    _com_ptr_t<IHostTemplate> t;
    _com_ptr_t<IHostLineProperties> line;
    return TakeInterface(object, t) || TakeInterface(object, line);
}

void CTemplatePage::LoadFromObject(IUnknown* object) {
    template_ = nullptr;
    if (!TakeInterface(object, template_)) {
        _com_ptr_t<IHostLineProperties> line;
        if (TakeInterface(object, line)) {
            _com_ptr_t<IUnknown> held;
            line->get_Template(&held);
            TakeInterface(held, template_);
        }
        // A line without a template gets a new one put into it, so that what the page writes
        // reaches the line.
        if (!template_) {
            template_ = NewObject<IHostTemplate>(CLSID_HostTemplate);
            if (line && template_) line->put_Template(template_);
        }
    }
    squares_.clear();
    interval_ = 0;
    if (!template_) return;
    template_->get_Interval(&interval_);
    LONG count = 0;
    template_->get_PatternElementCount(&count);
    std::vector<std::pair<double, double>> elements;
    for (LONG i = 0; i < count; ++i) {
        double mark = 0, gap = 0;
        if (SUCCEEDED(template_->QueryPatternElement(i, &mark, &gap))) elements.emplace_back(mark, gap);
    }
    squares_ = SquaresOfElements(elements);
}

std::vector<PageField> CTemplatePage::Fields() {
    // kCustom keeps the interval out of the unit conversion: it is shown as held, whatever the
    // page's unit.
    return {{kInterval, kIntervalSpin, FieldKind::kCustom, &interval_, nullptr, 0, 32767, 0, 32767}};
}

void CTemplatePage::InitControls() {
    RECT r{};
    ::GetWindowRect(GetDlgItem(kSquares), &r);
    // Screen to client coordinates, the RECT taken as two points; the mouse positions tested
    // against it are client ones too.
    MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    squaresRect_ = r;
    gap_ = CreateSolidBrush(RGB(255, 255, 255));
    mark_ = CreateSolidBrush(RGB(0, 0, 0));
    handle_ = CreateSolidBrush(RGB(100, 100, 100));
    rulerPen_ = CreatePen(PS_SOLID, 1, RGB(100, 100, 100));
    // Writes the pattern back in whole squares at once: a mark of 1.5, loaded as two squares, is
    // held as 2 from here on.
    Push();
    InvalidateRect(m_hWnd, &squaresRect_, TRUE);
}

void CTemplatePage::WriteMembers() {
    if (!template_) return;
    template_->put_Interval(interval_);
    // The old elements go first, since the row is the whole pattern. Neighbouring runs are merged:
    // (2, 0) and (1, 1) come back as (3, 1).
    template_->ClearPatternElements();
    for (const auto& [mark, gap] : ElementsOfSquares(squares_)) template_->AddPatternElement(mark, gap);
}

// A change made with the mouse or Clear: written, redrawn at once, marked.
void CTemplatePage::Changed() {
    if (!m_ready) return;
    Push();
    InvalidateRect(m_hWnd, &squaresRect_, TRUE);
    UpdateWindow(m_hWnd);
    SetModified();
}

void CTemplatePage::OnControl(int id, int code) {
    if (id != kClear || code != BN_CLICKED) return;
    squares_.clear();
    squares_.shrink_to_fit();
    Changed();
}

void CTemplatePage::OnButtonDown(POINT at) {
    if (!PtInRect(&squaresRect_, at)) return;
    // With the area's left at 20, a press at x 47 gives index 2. The index one past the last
    // square is the handle; a press beyond it does nothing.
    const std::size_t index = static_cast<std::size_t>((at.x - squaresRect_.left) / kSquareWidth);
    if (index < squares_.size()) {
        squares_[index] = squares_[index] ? 0 : 1;
        Changed();
    } else if (index == squares_.size()) {
        dragging_ = true;
        // The capture keeps the moves and the release coming when the mouse leaves the window.
        SetCapture(m_hWnd);
    }
}

void CTemplatePage::OnDrag(POINT at) {
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires.
    // For an area from 20 to 520, x ends at 511, so n is at most 49 and the handle, drawn from 511
    // to 520, still fits.
    const LONG x = std::clamp(at.x, squaresRect_.left, std::max(squaresRect_.left, squaresRect_.right - 9));
    const std::size_t n = static_cast<std::size_t>((x - squaresRect_.left) / kSquareWidth);
    // The handle's index equals the number of squares, so a move within the same step writes and
    // redraws nothing.
    if (n == squares_.size()) return;
    squares_.resize(n, 0);
    Changed();
}

void CTemplatePage::Paint(HDC dc) const {
    if (!gap_) return;
    const LONG top = squaresRect_.top + 1, bottom = squaresRect_.bottom - 1;
    for (std::size_t i = 0; i < squares_.size(); ++i) {
        const LONG left = squaresRect_.left + kSquareWidth * static_cast<LONG>(i);
        // Nine pixels of each ten are filled, which leaves a line of background between squares.
        const RECT r{left + 1, top, left + 10, bottom};
        FillRect(dc, &r, squares_[i] ? mark_ : gap_);
    }
    const LONG left = squaresRect_.left + kSquareWidth * static_cast<LONG>(squares_.size());
    const RECT r{left + 1, top, left + 10, bottom};
    FillRect(dc, &r, handle_);
}

void CTemplatePage::DrawRuler(const DRAWITEMSTRUCT& item) const {
    if (!rulerPen_) return;
    const HGDIOBJ old = SelectObject(item.hDC, rulerPen_);
    for (int i = 0; i <= 50; ++i) {
        const int x = item.rcItem.left + kSquareWidth * i;
        // Every fifth tick starts three pixels higher and so stands out as longer.
        MoveToEx(item.hDC, x, item.rcItem.top + (i % 5 == 0 ? 2 : 5), nullptr);
        LineTo(item.hDC, x, item.rcItem.bottom);
    }
    // The old pen goes back because a pen still selected into a device context cannot be deleted.
    SelectObject(item.hDC, old);
}

BOOL CTemplatePage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:  // a quick second press is a press too
            OnButtonDown(at);
            return TRUE;
        case WM_MOUSEMOVE:
            // A drag whose capture another window has taken no longer changes the row.
            if (dragging_ && GetCapture() == m_hWnd) OnDrag(at);
            return TRUE;
        case WM_LBUTTONUP:
            if (dragging_ && GetCapture() == m_hWnd) ReleaseCapture();
            dragging_ = false;
            return TRUE;
        case WM_DRAWITEM:
            if (wParam == static_cast<WPARAM>(kRuler)) {
                DrawRuler(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
                if (result) *result = TRUE;
                return TRUE;
            }
            break;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(m_hWnd, &ps);
            Paint(dc);
            EndPaint(m_hWnd, &ps);
            if (result) *result = 0;
            return TRUE;
        }
        default: break;
    }
    return CSymbolPageBase::OnWndMsg(message, wParam, lParam, result);
}

bool CTemplatePage::ApplyToObject(IUnknown* target) {
    if (!target || !TakesObject(target) || !template_) return false;
    // Takes in what the controls show now, so the clone below carries it.
    Push();
    _com_ptr_t<IHostTemplate> asTemplate;
    if (TakeInterface(target, asTemplate)) {
        CloneAssign(template_, target);
        return true;
    }
    _com_ptr_t<IHostLineProperties> line;
    TakeInterface(target, line);
    _com_ptr_t<IUnknown> held;
    line->get_Template(&held);
    if (held) {
        CloneAssign(template_, held);
    } else if (_com_ptr_t<IHostTemplate> fresh = NewObject<IHostTemplate>(CLSID_HostTemplate)) {
        // The line gets a template of its own with the values copied in, so it does not share the
        // page's working one.
        CloneAssign(template_, fresh);
        line->put_Template(fresh);
    }
    return true;
}

}  // namespace symbology
