/*
 * Carries the behaviour common to the editor dialogs: units, zoom, page tabs and closing. A
 * derived dialog calls BeginFrame, then shows its pages, then calls EndFrame. After that, zoom and
 * page changes end in Redraw, which invalidates the preview, and unit changes are passed to the
 * pages. OK applies changed pages before closing, and OnDestroy takes the pages down and stores
 * the unit.
 */
#include "symbology/editors/EditorFrame.h"

#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/controls/tab.h"
#include "platform/ui/paint.h"
#include "symbology/module/PageClasses.h"

namespace symbology {

namespace {

// The unit list of the Units combo, points first.
const std::vector<LONG> kUnitList = {2, 1, 8, 7};

}  // namespace

BEGIN_MESSAGE_MAP(CEditorFrame, CHelpDialog)
ON_BN_CLICKED(CEditorFrame::kZoomIn, &CEditorFrame::OnZoomIn)
ON_BN_CLICKED(CEditorFrame::kZoomOut, &CEditorFrame::OnZoomOut)
ON_BN_CLICKED(CEditorFrame::kZoom100, &CEditorFrame::OnZoom100)
ON_CBN_SELCHANGE(CEditorFrame::kZoom, &CEditorFrame::OnZoomChange)
ON_MESSAGE(WM_DESTROY, &CEditorFrame::OnDestroy)
END_MESSAGE_MAP()

CEditorFrame::CEditorFrame(UINT dialog, CWnd* parent, Controls controls, const char16_t* section)
    : CHelpDialog(dialog, parent), controls_(controls), section_(section), ownSite_([this] { Redraw(); }) {
    SetHelpFile(u"vosk_csDisplayUI.hlp");
}

// site_ is null if BeginFrame never ran. Otherwise OnDestroy may have closed it already, so Close
// can run twice on one site.
CEditorFrame::~CEditorFrame() {
    if (site_) site_->Close();
}

void CEditorFrame::BeginFrame() {
    if (!title_.empty()) SetWindowTextW(m_hWnd, title_.c_str());
    units_.Init(this, static_cast<UINT>(controls_.units), kUnitList);
    LONG unit = 2;
    if (showUnits_ != VARIANT_FALSE) unit = static_cast<LONG>(KfGetProfileInt(section_, u"Units", 2));
    // A stored unit that the combo refuses falls back to 2, the default.
    if (!units_.SetUnits(unit)) units_.SetUnits(2);
    unit_ = units_.GetUnits();
    site_ = SymbolEditorPageSite::Create(GetDlgItem(controls_.pageArea));
}

void CEditorFrame::EndFrame() {
    const struct {
        int id, type;
    } images[] = {{kZoomIn, 29}, {kZoomOut, 30}, {kZoom100, 13}};
    for (std::size_t i = 0; i < std::size(images); ++i)
        if (zoomButtons_[i].Attach(this, static_cast<UINT>(images[i].id))) zoomButtons_[i].SetButtonType(images[i].type);
    if (showUnits_ == VARIANT_FALSE) ::ShowWindow(GetDlgItem(controls_.units), SW_HIDE);
    const HWND zoom = GetDlgItem(kZoom);
    // The order must match kZoomFactors, because zoom_ indexes both: item 0 is 400% and factor 4,
    // item 4 is 50% and factor 0.5.
    for (const char16_t* z : {u"400%", u"200%", u"100%", u"75%", u"50%"})
        SendMessageW(zoom, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(z));
    SetZoom(2);
    // The site gets the address of a member. ownSite_ is declared before site_, so it is destroyed
    // after it.
    site_->SetInnerSite(&ownSite_);
}

void CEditorFrame::ShowPagesOf(IUnknown* object) {
    PageListRequest request;
    request.category = CATID_SymbolPropertyPages;
    request.object = object;
    ShowPageList(BuildPageList(request));
}

void CEditorFrame::ShowPageList(PageList pages) {
    // The site is dereferenced here, so BeginFrame must have run.
    FillPageTabs(GetDlgItem(controls_.tabs), std::move(pages), unit_, *site_);
    Redraw();
}

void CEditorFrame::Redraw() {
    if (m_hWnd) InvalidateRect(GetDlgItem(controls_.preview), nullptr, TRUE);
}

void CEditorFrame::SetZoom(int index) {
    // CB_GETCURSEL gives -1 without a selection. Ignoring it keeps zoom_ a valid index into
    // kZoomFactors.
    if (index < 0 || index > 4) return;
    zoom_ = index;
    // CB_SETCURSEL sends no CBN_SELCHANGE, so this does not come back through OnZoomChange.
    SendMessageW(GetDlgItem(kZoom), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    Redraw();
}

// A lower index means a larger picture: from 2 (100%) zooming in goes to 1 (200%), and
// PreviewResolution rises from 96 to 192. At either end the index stays put.
void CEditorFrame::OnZoomIn() { SetZoom(zoom_ > 0 ? zoom_ - 1 : 0); }
void CEditorFrame::OnZoomOut() { SetZoom(zoom_ < 4 ? zoom_ + 1 : 4); }
void CEditorFrame::OnZoom100() { SetZoom(2); }
void CEditorFrame::OnZoomChange() { SetZoom(static_cast<int>(SendMessageW(GetDlgItem(kZoom), CB_GETCURSEL, 0, 0))); }

void CEditorFrame::OnUnitsChange() {
    unit_ = units_.GetUnits();
    TellPagesUnits(GetDlgItem(controls_.tabs), unit_);
}

void CEditorFrame::OnTabChange(NMHDR*, LRESULT* result) {
    const HWND tabs = GetDlgItem(controls_.tabs);
    // A tab without a page leaves the page now shown in place.
    if (IPropertyPage* page = PageOfTab(tabs, static_cast<int>(SendMessageW(tabs, TCM_GETCURSEL, 0, 0))))
        site_->ShowPage(page);
    if (result) *result = 0;
}

void CEditorFrame::OnOK() {
    // This has to come before EndDialog, since destroying the window clears the tabs and the pages
    // with them.
    ApplyDirtyPages(GetDlgItem(controls_.tabs));
    EndDialog(IDOK);
}

void CEditorFrame::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CEditorFrame::OnDestroy(WPARAM wp, LPARAM lp) {
    // WM_DESTROY arrives while the child windows still exist, so the tab control can still be
    // reached to clear its pages. The site is closed after that.
    ClearPageTabs(GetDlgItem(controls_.tabs));
    if (site_) site_->Close();
    // Only a unit the user could see and choose is kept: a hidden combo
    // holds the default and would reset the user's unit.
    if (showUnits_ != VARIANT_FALSE) KfWriteProfileInt(section_, u"Units", static_cast<int>(unit_));
    return CHelpDialog::OnDestroyMessage(wp, lp);
}

}  // namespace symbology
