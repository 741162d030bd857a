// The class library's property sheets and pages over the window layer's
// sheets (platform/ui/dialogs/sheet.h). Pages are shown in the order they
// were added; each page's template is found by id in the resource handle
// current when the page was constructed. A page's notifications reach
// its virtual functions:
//   OnSetActive    FALSE skips the page in a wizard
//   OnKillActive   FALSE keeps the page (the default validates by UpdateData)
//   OnApply        FALSE keeps the sheet open (the default calls OnOK)
//   OnReset        on Cancel (the default calls OnCancel)
//   OnQueryCancel  FALSE refuses Cancel
//   OnWizardBack, OnWizardNext   0 the page before or after, -1 stays, a
//                  page's template id goes there (Next is asked before
//                  OnKillActive, Back without it)
//   OnWizardFinish FALSE refuses Finish
#pragma once

#pragma GCC visibility push(default)

#include <string>
#include <vector>

#include "platform/mfcui/dialog.h"
#include "platform/ui/dialogs/sheet.h"

class CPropertySheet;

class CPropertyPage : public CDialog {
public:
    // caption: the tab's text (null: the template's caption).
    explicit CPropertyPage(UINT nIDTemplate, const char16_t* caption = nullptr);

    PROPSHEETPAGEW m_psp{};

    // Enables the sheet's Apply (TRUE) or, once no page is modified, disables it.
    void SetModified(BOOL bChanged = TRUE);
    // The sheet object the page is shown in, or null.
    CPropertySheet* GetSheet() const;

    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();
    virtual BOOL OnApply();
    virtual void OnReset();
    virtual BOOL OnQueryCancel();
    virtual LRESULT OnWizardBack();
    virtual LRESULT OnWizardNext();
    virtual BOOL OnWizardFinish();
    // A page neither ends nor closes its sheet.
    void OnOK() override {}
    void OnCancel() override {}

    static INT_PTR CALLBACK AfxPageProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    std::u16string m_caption;
    bool m_bFirstSetActive = true;
};

class CPropertySheet : public CWnd {
public:
    explicit CPropertySheet(const char16_t* caption = u"", CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);

    PROPSHEETHEADERW m_psh{};

    // Added before the sheet is shown; the page outlives the sheet.
    void AddPage(CPropertyPage* pPage);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int nPage) const;
    // The page shown, or null when the sheet is not open.
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    BOOL SetActivePage(int nPage);

    void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
    BOOL IsWizard() const { return (m_psh.dwFlags & PSH_WIZARD) != 0; }
    // Posted: the buttons change at the sheet's next pump turn.
    void SetWizardButtons(DWORD dwFlags);
    void SetFinishText(const char16_t* text);
    BOOL PressButton(int nButton);

    // IDOK after OK, ID_WIZFINISH after a wizard's Finish, IDCANCEL after
    // Cancel, -1 when the sheet could not be made.
    virtual INT_PTR DoModal();
    // Modeless; FALSE when the sheet could not be made.
    BOOL Create(CWnd* pParentWnd = nullptr);
    // Once the frame and its buttons exist, before the first page is made.
    virtual BOOL OnInitDialog() { return TRUE; }

private:
    void Build();
    INT_PTR Run();
    static int CALLBACK AfxSheetCallback(HWND hWnd, UINT message, LPARAM lParam);

    std::u16string m_caption;
    HWND m_hWndParent = nullptr;
    std::vector<CPropertyPage*> m_pages;
    std::vector<PROPSHEETPAGEW> m_built;
};

#pragma GCC visibility pop
