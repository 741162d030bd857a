/*
 * Turns page objects into the records PropertySheetW takes and ties the windows it makes back to
 * those objects. Run builds the records and leaves the sheet in a thread-local pointer; the
 * frame's callback picks it up there and subclasses the frame, while a page finds its object
 * through the lParam of its own record. After that the frame's notifications reach
 * CPropertyPage::OnNotify, which turns the answers of the virtual functions into result codes.
 */
#include "platform/mfcui/sheet.h"

namespace {
// The sheet being made on this thread, until its frame calls back.
thread_local CPropertySheet* t_creating = nullptr;
}  // namespace

CPropertyPage::CPropertyPage(UINT nIDTemplate, const char16_t* caption)
    : CDialog(nIDTemplate), m_caption(caption ? caption : u"") {
    m_psp.dwSize = sizeof(PROPSHEETPAGEW);
    m_psp.dwFlags = caption ? PSP_USETITLE : PSP_DEFAULT;
    m_psp.hInstance = AfxGetResourceHandle();
    m_psp.pszTemplate = MAKEINTRESOURCEW(nIDTemplate);
    m_psp.pfnDlgProc = &CPropertyPage::AfxPageProc;
    m_psp.lParam = reinterpret_cast<LPARAM>(this);
}

INT_PTR CALLBACK CPropertyPage::AfxPageProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE;  // the subclassed procedure has had it
    const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    auto* page = psp ? reinterpret_cast<CPropertyPage*>(psp->lParam) : nullptr;
    // TRUE leaves the initial focus to the dialog manager; the page then runs without its object.
    if (!page || !page->SubclassWindow(hWnd)) return TRUE;
    // Set again here because a page object can be shown in a second sheet, where its new window
    // has not been activated yet.
    page->m_bFirstSetActive = true;
    return page->OnInitDialog();
}

void CPropertyPage::SetModified(BOOL bChanged) {
    if (m_hWnd) ::SendMessageW(::GetParent(m_hWnd), bChanged ? PSM_CHANGED : PSM_UNCHANGED,
                               reinterpret_cast<WPARAM>(m_hWnd), 0);
}

CPropertySheet* CPropertyPage::GetSheet() const {
    return m_hWnd ? dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd))) : nullptr;
}

BOOL CPropertyPage::OnSetActive() {
    // The first activation of a new window skips the load. Later ones refill the controls, so
    // members changed meanwhile by another page show up.
    if (m_bFirstSetActive) m_bFirstSetActive = false;
    else UpdateData(FALSE);
    return TRUE;
}

BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL CPropertyPage::OnApply() {
    OnOK();
    return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }
BOOL CPropertyPage::OnQueryCancel() { return TRUE; }
LRESULT CPropertyPage::OnWizardBack() { return 0; }
LRESULT CPropertyPage::OnWizardNext() { return 0; }
BOOL CPropertyPage::OnWizardFinish() { return TRUE; }

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
    // Only the frame's own notifications are handled below; those of the page's controls go on to
    // the message map.
    if (!nm || nm->hwndFrom != ::GetParent(m_hWnd)) return CDialog::OnNotify(wParam, lParam, pResult);
    switch (nm->code) {
        case PSN_SETACTIVE: *pResult = OnSetActive() ? 0 : -1; return TRUE;
        // A nonzero result means refusal, so the BOOL is inverted: OnKillActive answering FALSE
        // gives 1 and the page stays.
        case PSN_KILLACTIVE: *pResult = !OnKillActive(); return TRUE;
        case PSN_APPLY: *pResult = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE; return TRUE;
        case PSN_RESET: OnReset(); *pResult = 0; return TRUE;
        case PSN_QUERYCANCEL: *pResult = !OnQueryCancel(); return TRUE;
        case PSN_WIZBACK: *pResult = OnWizardBack(); return TRUE;
        case PSN_WIZNEXT: *pResult = OnWizardNext(); return TRUE;
        case PSN_WIZFINISH: *pResult = !OnWizardFinish(); return TRUE;
        default: return CDialog::OnNotify(wParam, lParam, pResult);
    }
}

CPropertySheet::CPropertySheet(const char16_t* caption, CWnd* pParentWnd, UINT iSelectPage)
    : m_caption(caption ? caption : u""), m_hWndParent(pParentWnd ? pParentWnd->m_hWnd : nullptr) {
    m_psh.dwSize = sizeof(PROPSHEETHEADERW);
    m_psh.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK;
    m_psh.nStartPage = iSelectPage;
}

void CPropertySheet::AddPage(CPropertyPage* pPage) {
    if (pPage) m_pages.push_back(pPage);
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const {
    return nPage >= 0 && nPage < GetPageCount() ? m_pages[static_cast<std::size_t>(nPage)] : nullptr;
}

CPropertyPage* CPropertySheet::GetActivePage() const {
    if (!m_hWnd) return nullptr;
    auto page = reinterpret_cast<HWND>(SendMessage(PSM_GETCURRENTPAGEHWND));
    return dynamic_cast<CPropertyPage*>(CWnd::FromHandlePermanent(page));
}

// Before the window exists this is the start page, the same field SetActivePage writes then.
int CPropertySheet::GetActiveIndex() const {
    if (!m_hWnd) return static_cast<int>(m_psh.nStartPage);
    return static_cast<int>(SendMessage(PSM_HWNDTOINDEX, SendMessage(PSM_GETCURRENTPAGEHWND)));
}

BOOL CPropertySheet::SetActivePage(int nPage) {
    if (!m_hWnd) {
        m_psh.nStartPage = static_cast<UINT>(nPage);
        return TRUE;
    }
    return static_cast<BOOL>(SendMessage(PSM_SETCURSEL, static_cast<WPARAM>(nPage)));
}

void CPropertySheet::SetWizardButtons(DWORD dwFlags) { PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(dwFlags)); }

void CPropertySheet::SetFinishText(const char16_t* text) {
    SendMessage(PSM_SETFINISHTEXTW, 0, reinterpret_cast<LPARAM>(text));
}

BOOL CPropertySheet::PressButton(int nButton) {
    return static_cast<BOOL>(SendMessage(PSM_PRESSBUTTON, static_cast<WPARAM>(nButton)));
}

int CALLBACK CPropertySheet::AfxSheetCallback(HWND hWnd, UINT message, LPARAM) {
    if (message != PSCB_INITIALIZED || !t_creating) return 0;
    CPropertySheet* sheet = t_creating;
    // Emptied before OnInitDialog runs, so nothing started from there finds this sheet still
    // waiting for its frame.
    t_creating = nullptr;
    if (sheet->SubclassWindow(hWnd)) sheet->OnInitDialog();
    return 0;
}

// Copies the page records afresh at each run, so changes to a page's m_psp count up to this
// moment. The header then points into m_built, which must not be resized while PropertySheetW
// reads it.
void CPropertySheet::Build() {
    m_built.clear();
    for (CPropertyPage* p : m_pages) m_built.push_back(p->m_psp);
    m_psh.hwndParent = m_hWndParent;
    m_psh.hInstance = AfxGetResourceHandle();
    m_psh.pszCaption = m_caption.c_str();
    m_psh.nPages = static_cast<UINT>(m_built.size());
    m_psh.ppsp = m_built.data();
    // The header is public and its flags may have been overwritten; without the callback bit the
    // frame would not be subclassed.
    m_psh.dwFlags |= PSH_PROPSHEETPAGE | PSH_USECALLBACK;
    m_psh.pfnCallback = &CPropertySheet::AfxSheetCallback;
}

INT_PTR CPropertySheet::Run() {
    Build();
    // Saved so that a sheet run while another waits for its frame gives the pointer back.
    // Restoring it also drops this sheet when creation failed before the callback came.
    CPropertySheet* outer = t_creating;
    t_creating = this;
    const INT_PTR r = PropertySheetW(&m_psh);
    t_creating = outer;
    return r;
}

INT_PTR CPropertySheet::DoModal() {
    // An earlier Create leaves the modeless bit set.
    m_psh.dwFlags &= ~static_cast<DWORD>(PSH_MODELESS);
    const INT_PTR r = Run();
    if (r < 0) return -1;
    if (r == 0) return IDCANCEL;
    return IsWizard() ? ID_WIZFINISH : IDOK;
}

BOOL CPropertySheet::Create(CWnd* pParentWnd) {
    if (pParentWnd) m_hWndParent = pParentWnd->m_hWnd;
    m_psh.dwFlags |= PSH_MODELESS;
    // The result alone shows only that a sheet was made; m_hWnd is set by the callback, so testing
    // it also proves that the frame was joined to this object.
    return Run() != -1 && m_hWnd != nullptr;
}
