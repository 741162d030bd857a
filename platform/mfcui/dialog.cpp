#include "platform/mfcui/dialog.h"

#include "platform/mfc/exceptions.h"
#include "platform/mfcui/exchange.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/window.h"

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_nIDTemplate(nIDTemplate), m_hWndParent(pParentWnd ? pParentWnd->m_hWnd : nullptr) {}

BOOL CDialog::InitModalIndirect(std::vector<std::uint8_t> dialogTemplate, CWnd* pParentWnd,
                                std::vector<std::uint8_t> dialogInit) {
    m_template = std::move(dialogTemplate);
    m_init = std::move(dialogInit);
    m_hWndParent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    return !m_template.empty();
}

INT_PTR CALLBACK CDialog::AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE;  // the subclassed procedure has had it
    CDialog* dlg = reinterpret_cast<CDialog*>(lParam);
    if (!dlg || !dlg->SubclassWindow(hWnd)) return TRUE;
    return dlg->OnInitDialog();
}

INT_PTR CDialog::DoModal() {
    const LPARAM self = reinterpret_cast<LPARAM>(this);
    if (!m_template.empty())
        return ui::DialogBoxFromTemplate(AfxGetResourceHandle(), m_template.data(), m_template.size(),
                                         m_init.empty() ? nullptr : m_init.data(), m_init.size(), m_hWndParent,
                                         &CDialog::AfxDlgProc, self);
    if (!m_nIDTemplate) return -1;
    return ::DialogBoxParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(m_nIDTemplate), m_hWndParent,
                             &CDialog::AfxDlgProc, self);
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    m_nIDTemplate = nIDTemplate;
    m_hWndParent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    HWND h = ::CreateDialogParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDTemplate), m_hWndParent,
                                  &CDialog::AfxDlgProc, reinterpret_cast<LPARAM>(this));
    return h != nullptr;
}

BOOL CDialog::CreateIndirect(const std::vector<std::uint8_t>& dialogTemplate, CWnd* pParentWnd) {
    m_hWndParent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    HWND h = ui::CreateDialogFromTemplate(AfxGetResourceHandle(), dialogTemplate.data(), dialogTemplate.size(),
                                          nullptr, 0, m_hWndParent, &CDialog::AfxDlgProc,
                                          reinterpret_cast<LPARAM>(this));
    return h != nullptr;
}

void CDialog::EndDialog(int nResult) { ::EndDialog(m_hWnd, nResult); }

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (CUserException* e) {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }
