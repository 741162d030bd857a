// The class library's dialogs: modal on the window layer's modal loop
// (DoModal), modeless (Create), from a template resource or template
// bytes. The dialog's procedure joins the window to the object before
// WM_INITDIALOG and routes later messages through its message map;
// IDOK and IDCANCEL reach OnOK and OnCancel. UpdateData runs
// DoDataExchange; a failed exchange answers FALSE and leaves the dialog open.
#pragma once

#pragma GCC visibility push(default)

#include <cstdint>
#include <vector>

#include "platform/mfcui/module_state.h"
#include "platform/mfcui/window.h"

class CDataExchange;

class CDialog : public CWnd {
public:
    CDialog() = default;
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    // The template as bytes (DLGTEMPLATEEX), with its DLGINIT records or none.
    BOOL InitModalIndirect(std::vector<std::uint8_t> dialogTemplate, CWnd* pParentWnd = nullptr,
                           std::vector<std::uint8_t> dialogInit = {});

    // The EndDialog result, or -1 when the dialog could not be made or its
    // loop was abandoned.
    virtual INT_PTR DoModal();
    // Modeless; FALSE when the dialog could not be made.
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    BOOL CreateIndirect(const std::vector<std::uint8_t>& dialogTemplate, CWnd* pParentWnd = nullptr);
    void EndDialog(int nResult);

    // Loads (FALSE) or saves and validates (TRUE); FALSE when the exchange failed.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    static INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    virtual void DoDataExchange(CDataExchange* pDX);

    UINT m_nIDHelp = 0;
    UINT m_nIDTemplate = 0;
    HWND m_hWndParent = nullptr;
    std::vector<std::uint8_t> m_template;
    std::vector<std::uint8_t> m_init;

    DECLARE_MESSAGE_MAP()
};

#pragma GCC visibility pop
