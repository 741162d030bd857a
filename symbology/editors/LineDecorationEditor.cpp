/*
 * Runs a modal dialog over a clone of a line decoration and paints its element list and its
 * preview with the same drawing routine. The clone is read afresh at each paint, so no second
 * model needs updating: element i of the clone is row i of the list. The button handlers change
 * the clone first, then bring the rows, the property pages and the type combo into step. shownRow_
 * records the row whose pages are up and has to follow selections made from code.
 * EditLineDecoration sets up the clone before DoModal, because OnInitDialog fills the controls
 * from it.
 */
#include "symbology/editors/LineDecorationEditor.h"

#include <cmath>
#include <iterator>

#include "platform/kernfold/objects.h"
#include "platform/mfcui/module_state.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/controls/tab.h"
#include "platform/ui/paint.h"
#include "symbology/editors/EditorCopies.h"
#include "symbology/module/DisplayName.h"
#include "symbology/module/SelvaneModule.h"

namespace symbology {

namespace {

// The fallback covers both a null colour and one whose GetRGB fails, so callers can pass on
// whatever a getter left in their pointer.
COLORREF ColourOf(IHostColor* colour, COLORREF fallback) {
    LONG rgb = 0;
    return colour && SUCCEEDED(colour->GetRGB(&rgb)) ? static_cast<COLORREF>(rgb) : fallback;
}

// The point at `fraction` of the polyline's length and the unit direction
// there.
void PointAlong(const std::vector<POINT>& points, double fraction, double* x, double* y, double* dx, double* dy) {
    // Worked example: for (0,0), (10,0), (10,10) and fraction 0.75 the total is 20 and 15 is left
    // to walk. The first segment uses up 10, and the remaining 5 is half of the second, giving the
    // point (10,5) and the direction (0,1).
    double total = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        total += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    double left = std::clamp(fraction, 0.0, 1.0) * total;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const double sx = points[i].x - points[i - 1].x, sy = points[i].y - points[i - 1].y;
        const double len = std::hypot(sx, sy);
        // A repeated point gives a segment without direction; skipping it avoids a division by
        // zero below.
        if (len <= 0) continue;
        // The last segment is accepted even when rounding leaves slightly more than its length,
        // and the cap on t then keeps the point from passing its end.
        if (left <= len || i + 1 == points.size()) {
            const double t = std::min(left / len, 1.0);
            *x = points[i - 1].x + sx * t;
            *y = points[i - 1].y + sy * t;
            *dx = sx / len;
            *dy = sy / len;
            return;
        }
        left -= len;
    }
    *x = points.empty() ? 0 : points[0].x;
    *y = points.empty() ? 0 : points[0].y;
    *dx = 1;
    *dy = 0;
}

// The direction must be a unit vector, as the corners are offsets of half the size along it and
// across it. With size 8 at (100,50) and direction (1,0) the tip is (104,50) and the back corners
// are (96,54) and (96,46), so the position is the middle of the head, not its tip.
void DrawArrowHead(HDC dc, double x, double y, double dx, double dy, double size, COLORREF colour) {
    const double half = size / 2;
    const POINT head[3] = {
        {static_cast<LONG>(std::lround(x + dx * half)), static_cast<LONG>(std::lround(y + dy * half))},
        {static_cast<LONG>(std::lround(x - dx * half - dy * half)), static_cast<LONG>(std::lround(y - dy * half + dx * half))},
        {static_cast<LONG>(std::lround(x - dx * half + dy * half)), static_cast<LONG>(std::lround(y - dy * half - dx * half))},
    };
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
    Polygon(dc, head, 3);
    // The old objects go back into the device context first, because GDI does not delete a brush
    // or pen that is still selected.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

}  // namespace

void DrawDecoratedLine(HDC dc, const std::vector<POINT>& points, IHostLineSymbol* line,
                       const std::vector<_com_ptr_t<IHostLineDecorationElement>>& elements, double pixelsPerPoint) {
    if (points.size() < 2) return;
    COLORREF colour = RGB(0, 0, 0);
    double width = 0;
    if (line) {
        _com_ptr_t<IHostColor> c;
        line->GetColor(&c);
        colour = ColourOf(c, colour);
        line->GetWidth(&width);
    }
    // The pen never gets thinner than one pixel: a width of 2 points at 96/72 pixels per point is
    // 2.67 and rounds to 3, while a width of 0 still gives 1.
    HPEN pen = CreatePen(PS_SOLID, std::max(1, static_cast<int>(std::lround(width * pixelsPerPoint))), colour);
    HGDIOBJ old = SelectObject(dc, pen);
    Polyline(dc, points.data(), static_cast<int>(points.size()));
    SelectObject(dc, old);
    DeleteObject(pen);
    for (const auto& element : elements) {
        if (!element) continue;
        // These defaults stay in force for an element that is not a simple one or has no marker
        // symbol: a black head of 8 points, not flipped.
        double size = 8;
        COLORREF mark = RGB(0, 0, 0);
        VARIANT_BOOL flipFirst = VARIANT_FALSE, flipAll = VARIANT_FALSE;
        if (auto simple = AskFor<IHostSimpleLineDecorationElement>(element)) {
            simple->get_FlipFirst(&flipFirst);
            simple->get_FlipAll(&flipAll);
            _com_ptr_t<IHostMarkerSymbol> marker;
            if (SUCCEEDED(simple->get_MarkerSymbol(&marker)) && marker) {
                marker->GetSize(&size);
                _com_ptr_t<IHostColor> c;
                marker->GetColor(&c);
                mark = ColourOf(c, mark);
            }
        }
        LONG n = 0;
        element->get_PositionCount(&n);
        for (LONG i = 0; i < n; ++i) {
            double position = 0, x = 0, y = 0, dx = 1, dy = 0;
            // A position that cannot be read loses its own mark; the others are still drawn.
            if (FAILED(element->get_Position(i, &position))) continue;
            PointAlong(points, position, &x, &y, &dx, &dy);
            // The two flags combine as an exclusive or. With both set, the mark at index 0 is
            // turned twice and points forward again, while the later ones point back.
            const bool back = (flipAll != VARIANT_FALSE) != (i == 0 && flipFirst != VARIANT_FALSE);
            if (back) dx = -dx, dy = -dy;
            DrawArrowHead(dc, x, y, dx, dy, std::max(2.0, size * pixelsPerPoint), mark);
        }
    }
}

// The raw WM_DRAWITEM and WM_DESTROY entries are found before those of the base class map, so
// their handlers pass on what they do not deal with themselves.
BEGIN_MESSAGE_MAP(CLineDecorationEditor, CEditorFrame)
ON_BN_CLICKED(CLineDecorationEditor::kAdd, &CLineDecorationEditor::OnAdd)
ON_BN_CLICKED(CLineDecorationEditor::kDelete, &CLineDecorationEditor::OnDelete)
ON_BN_CLICKED(CLineDecorationEditor::kUp, &CLineDecorationEditor::OnUp)
ON_BN_CLICKED(CLineDecorationEditor::kDown, &CLineDecorationEditor::OnDown)
ON_BN_CLICKED(CLineDecorationEditor::kCopy, &CLineDecorationEditor::OnCopy)
ON_BN_CLICKED(CLineDecorationEditor::kPaste, &CLineDecorationEditor::OnPaste)
ON_BN_CLICKED(CLineDecorationEditor::kStraight, &CLineDecorationEditor::OnStraight)
ON_BN_CLICKED(CLineDecorationEditor::kZigZag, &CLineDecorationEditor::OnZigZag)
ON_CBN_SELCHANGE(CLineDecorationEditor::kType, &CLineDecorationEditor::OnTypeChange)
ON_CBN_SELCHANGE(CLineDecorationEditor::kUnits, &CLineDecorationEditor::OnUnitsChange)
ON_CONTROL(LBN_SELCHANGE, CLineDecorationEditor::kElements, &CLineDecorationEditor::OnElementChange)
ON_NOTIFY(TCN_SELCHANGE, CLineDecorationEditor::kTabs, &CLineDecorationEditor::OnTabChange)
ON_MESSAGE(WM_DRAWITEM, &CLineDecorationEditor::OnDrawItem)
ON_MESSAGE(WM_DESTROY, &CLineDecorationEditor::OnDestroyEditor)
END_MESSAGE_MAP()

CLineDecorationEditor::CLineDecorationEditor(CWnd* parent)
    : CEditorFrame(kDialog, parent, {kPreview, kUnits, kTabs, kPageArea}, kProfileSection),
      frameBrush_(CreateSolidBrush(RGB(0, 0, 0))) {}

// OnDestroyEditor clears the type list while the window goes down; the call here also covers an
// editor whose dialog was never shown. The frame brush is made in the constructor and belongs to
// this object.
CLineDecorationEditor::~CLineDecorationEditor() {
    types_.Clear();
    if (frameBrush_) DeleteObject(frameBrush_);
}

HRESULT CLineDecorationEditor::EditLineDecoration(IHostLineDecoration** decoration, IHostLineSymbol* line, HWND parent,
                                                  VARIANT_BOOL* edited, VARIANT_BOOL showUnits) {
    // The flag is cleared ahead of the other checks, so a caller who passed one reads false after
    // a failure as well. Cancel also returns S_OK, which leaves this flag as the sole sign that
    // the decoration was replaced.
    if (edited) *edited = VARIANT_FALSE;
    if (!edited || !decoration) return E_POINTER;
    if (!*decoration || !AskFor<IHostClone>(*decoration)) return E_INVALIDARG;
    // Switches the module state until the function returns, so that the dialog's resources are
    // looked up in this module.
    AFX_MANAGE_STATE(SelvaneModuleState());
    showUnits_ = showUnits;
    working_ = CloneAs<IHostLineDecoration>(*decoration);
    if (!working_) return E_INVALIDARG;
    if (line && AskFor<IHostLineProperties>(line)) previewLine_ = CloneAs<IHostLineSymbol>(line);
    if (!previewLine_ || !AskFor<IHostLineProperties>(previewLine_))
        previewLine_ = MakeAs<IHostLineSymbol>(CLSID_HostCartographicLineSymbol);
    // The line keeps the decoration object itself, so the element edits
    // show in the preview.
    if (auto properties = AskFor<IHostLineProperties>(previewLine_)) properties->put_LineDecoration(working_);
    // The list needs at least one row to select and show pages for. OnDelete keeps to the same
    // minimum by refusing to remove the last row.
    if (Count() == 0)
        if (auto element = MakeAs<IHostLineDecorationElement>(CLSID_SimpleLineDecorationElement))
            working_->AddElement(element);
    if (parent) m_hWndParent = parent;
    // On OK the caller's reference to the old decoration is released and the clone gets a
    // reference of its own for the caller, since working_ keeps holding one. On any other result
    // the caller's pointer is left untouched.
    if (DoModal() == IDOK) {
        (*decoration)->Release();
        *decoration = working_;
        (*decoration)->AddRef();
        *edited = VARIANT_TRUE;
    }
    return S_OK;
}

BOOL CLineDecorationEditor::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    BeginFrame();
    ShowPagesOf(Element(0));
    const HWND list = GetDlgItem(kElements);
    SendMessageW(list, LB_SETITEMHEIGHT, 0, kRowHeight);
    // One row for each element, added before row 0 can be selected. From here on each handler that
    // adds or removes an element does the same to the rows, because DrawRow uses the row index as
    // the element index.
    for (int i = 0; i < Count(); ++i) AddRow();
    SelectRow(0);
    // The combo has to be filled before the type of the first element can be selected in it.
    FillTypeList();
    SelectTypeOfObject(Element(0));
    const struct {
        int id, type;
    } images[] = {{kAdd, 11}, {kDelete, 8}, {kUp, 0}, {kDown, 1}, {kCopy, 9}, {kPaste, 10}, {2790, 27}, {2789, 28}};
    // Keeps the table and the member array the same length, as the loop below indexes both with
    // one counter.
    static_assert(std::size(images) == sizeof imageButtons_ / sizeof imageButtons_[0]);
    for (std::size_t i = 0; i < std::size(images); ++i)
        if (imageButtons_[i].Attach(this, static_cast<UINT>(images[i].id))) imageButtons_[i].SetButtonType(images[i].type);
    ::EnableWindow(GetDlgItem(2790), FALSE);
    ::EnableWindow(GetDlgItem(2789), FALSE);
    ::ShowWindow(GetDlgItem(kStraight), SW_SHOW);
    ::ShowWindow(GetDlgItem(kZigZag), SW_SHOW);
    // Matches the initial value of straight_; the paint code reads that member, not the button.
    CheckDlgButton(m_hWnd, kStraight, BST_CHECKED);
    EndFrame();
    return TRUE;
}

int CLineDecorationEditor::Count() const {
    LONG n = 0;
    if (working_) working_->get_ElementCount(&n);
    return static_cast<int>(n);
}

// Gives null for a negative index, so the -1 that SelectedRow returns without a selection can be
// passed in. DrawDecoratedLine skips such null entries.
_com_ptr_t<IHostLineDecorationElement> CLineDecorationEditor::Element(int index) const {
    _com_ptr_t<IHostLineDecorationElement> element;
    if (working_ && index >= 0) working_->get_Element(index, &element);
    return element;
}

std::vector<_com_ptr_t<IHostLineDecorationElement>> CLineDecorationEditor::Elements() const {
    std::vector<_com_ptr_t<IHostLineDecorationElement>> out;
    for (int i = 0; i < Count(); ++i) out.push_back(Element(i));
    return out;
}

void CLineDecorationEditor::FillTypeList() {
    kf::CategoryMgr classes(CATID_LineDecorationElements);
    CLSID clsid{};
    // An instance is made of each class merely to see that it can be created and is a decoration
    // element; it is dropped at once, and a class that fails the test is not offered.
    while (classes.CreateNext(&clsid))
        if (MakeAs<IHostLineDecorationElement>(clsid)) types_.Add(GetDlgItem(kType), clsid, ClassDisplayName(clsid));
}

void CLineDecorationEditor::SelectTypeOfObject(IUnknown* element) { types_.SelectClassOf(GetDlgItem(kType), element); }

// Null when no type is selected or the class cannot be created; OnAdd and OnTypeChange test for it
// before they touch the decoration.
_com_ptr_t<IHostLineDecorationElement> CLineDecorationEditor::NewOfSelectedType() const {
    const CLSID* clsid = types_.Selected(GetDlgItem(kType));
    return clsid ? MakeAs<IHostLineDecorationElement>(*clsid) : nullptr;
}

void CLineDecorationEditor::Redraw() {
    if (!m_hWnd) return;
    CEditorFrame::Redraw();
    // The rows are painted from the elements too, so a changed element makes the list as stale as
    // the preview.
    InvalidateRect(GetDlgItem(kElements), nullptr, TRUE);
}

int CLineDecorationEditor::SelectedRow() const {
    return static_cast<int>(SendMessageW(GetDlgItem(kElements), LB_GETCURSEL, 0, 0));
}

int CLineDecorationEditor::Rows() const {
    return static_cast<int>(SendMessageW(GetDlgItem(kElements), LB_GETCOUNT, 0, 0));
}

void CLineDecorationEditor::AddRow() {
    SendMessageW(GetDlgItem(kElements), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u""));
}

void CLineDecorationEditor::SelectRow(int row) {
    SendMessageW(GetDlgItem(kElements), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

// LB_SETCURSEL sends no LBN_SELCHANGE, so code that selects a row itself calls this to bring the
// pages, the type combo and shownRow_ along.
void CLineDecorationEditor::SetShownRow(int row) {
    ShowPagesOf(Element(row));
    SelectTypeOfObject(Element(row));
    shownRow_ = row;
}

void CLineDecorationEditor::OnAdd() {
    _com_ptr_t<IHostLineDecorationElement> element = NewOfSelectedType();
    if (!element || FAILED(working_->AddElement(element))) return;
    AddRow();
    SelectRow(0);
    // The type combo needs no update here, since the new element was made from its current
    // selection.
    ShowPagesOf(Element(0));
    shownRow_ = 0;
}

void CLineDecorationEditor::OnDelete() {
    const int row = SelectedRow();
    // The conditions run from left to right, so the element is deleted only once the row is known
    // to be valid and not the last one left.
    if (Rows() <= 1 || row < 0 || FAILED(working_->DeleteElement(row))) return;
    SendMessageW(GetDlgItem(kElements), LB_DELETESTRING, static_cast<WPARAM>(row), 0);
    // The row above takes over: deleting row 2 selects row 1, and deleting row 0 selects the new
    // row 0.
    const int next = row > 0 ? row - 1 : 0;
    SelectRow(next);
    SetShownRow(next);
}

// Only the element moves; the rows stay and are repainted. The pages already show the moved
// element, so just shownRow_ is updated, and a move past either end is ignored.
void CLineDecorationEditor::OnMove(int by) {
    const int row = SelectedRow(), to = row + by;
    if (row < 0 || to < 0 || to >= Rows() || FAILED(working_->MoveElement(Element(row), to))) return;
    SelectRow(to);
    Redraw();
    shownRow_ = to;
}

void CLineDecorationEditor::OnUp() { OnMove(-1); }
void CLineDecorationEditor::OnDown() { OnMove(1); }

void CLineDecorationEditor::OnCopy() {
    const int row = SelectedRow();
    if (row < 0) return;
    // Copies a snapshot, so later edits to the element do not reach it. If cloning fails, the
    // earlier copy stays available.
    if (auto copy = CloneAs<IHostLineDecorationElement>(Element(row))) copied_ = copy;
}

void CLineDecorationEditor::OnPaste() {
    const int row = SelectedRow();
    if (!copied_ || row < 0) return;
    // Cloned again for each paste, so that pasting twice gives two independent elements instead of
    // one object listed twice.
    _com_ptr_t<IHostLineDecorationElement> clone = CloneAs<IHostLineDecorationElement>(copied_);
    if (!clone || FAILED(working_->AddElement(clone))) return;
    // Moves the new element to the selected row, wherever AddElement put it. The row added next
    // can go at the end, because rows are drawn by index.
    working_->MoveElement(clone, row);
    AddRow();
    SelectRow(row);
    SetShownRow(row);
}

void CLineDecorationEditor::OnTypeChange() {
    const int row = SelectedRow();
    if (row < 0) return;
    _com_ptr_t<IHostLineDecorationElement> element = NewOfSelectedType();
    // The replacement is made before the old element is deleted, so a type that cannot be created
    // leaves the decoration as it was.
    if (!element || FAILED(working_->DeleteElement(row))) return;
    SendMessageW(GetDlgItem(kElements), LB_DELETESTRING, static_cast<WPARAM>(row), 0);
    working_->AddElement(element);
    working_->MoveElement(element, row);
    AddRow();
    SelectRow(row);
    ShowPagesOf(Element(row));
    shownRow_ = row;
}

void CLineDecorationEditor::OnElementChange() {
    const int row = SelectedRow();
    // Choosing the row already shown does not rebuild its pages.
    if (row >= 0 && row != shownRow_) SetShownRow(row);
}

void CLineDecorationEditor::OnStraight() {
    straight_ = true;
    Redraw();
}

void CLineDecorationEditor::OnZigZag() {
    straight_ = false;
    Redraw();
}

void CLineDecorationEditor::DrawRow(const DRAWITEMSTRUCT& item) const {
    // An item ID of -1 means that there is no row to draw, as in an empty list box.
    if (static_cast<int>(item.itemID) < 0) return;
    const RECT& r = item.rcItem;
    const bool whole = (item.itemAction & ODA_DRAWENTIRE) != 0;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    // A row that has just been selected already has its contents on screen, so the frame alone is
    // added. Losing the selection takes the longer way below: the row is filled with the window
    // colour to remove the frame, then its line is drawn again.
    if ((item.itemAction & ODA_SELECT) && selected) {
        FrameRect(item.hDC, &r, frameBrush_);
        return;
    }
    if (!whole && !(item.itemAction & ODA_SELECT)) return;
    if (item.itemAction & ODA_SELECT) FillRect(item.hDC, &r, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    const LONG middle = r.top + (r.bottom - r.top) / 2;
    DrawDecoratedLine(item.hDC, {{r.left + 3, middle}, {r.right - 3, middle}}, nullptr,
                      {Element(static_cast<int>(item.itemID))}, 96.0 / 72.0);
    if (whole && selected) FrameRect(item.hDC, &r, frameBrush_);
}

LRESULT CLineDecorationEditor::OnDrawItem(WPARAM, LPARAM lp) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
    if (item && item->CtlID == static_cast<UINT>(kElements)) {
        DrawRow(*item);
        return TRUE;
    }
    if (!item || item->CtlID != static_cast<UINT>(kPreview)) return Default();
    const RECT& r = item->rcItem;
    FillRect(item->hDC, &r, GetSysColorBrush(COLOR_WINDOW));
    const LONG middle = r.top + (r.bottom - r.top) / 2, inset = 12;
    std::vector<POINT> points;
    if (straight_) {
        points = {{r.left + inset, middle}, {r.right - inset, middle}};
    } else {
        // In an area 424 wide and 80 high with its corner at (0,0), step is 100 and rise is 20, so
        // the points run (12,60), (112,20), (212,60), (312,20), (412,60).
        const LONG step = (r.right - r.left - 2 * inset) / 4, rise = (r.bottom - r.top) / 4;
        for (int i = 0; i <= 4; ++i) points.push_back({r.left + inset + i * step, middle + (i % 2 ? -rise : rise)});
    }
    DrawDecoratedLine(item->hDC, points, previewLine_, Elements(), PreviewResolution() / 72.0);
    return TRUE;
}

LRESULT CLineDecorationEditor::OnDestroyEditor(WPARAM wp, LPARAM lp) {
    types_.Clear();
    return OnDestroy(wp, lp);
}

}  // namespace symbology
