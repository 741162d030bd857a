// The class library's windows: CWnd over an HWND (attach, detach, the
// per-thread permanent map, the window-procedure hookup by subclassing)
// and message maps, a static table per class chained to its base's.
//
//   class CMyDlg : public CDialog {
//       void OnApply();
//       DECLARE_MESSAGE_MAP()
//   };
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//       ON_BN_CLICKED(IDC_APPLY, &CMyDlg::OnApply)
//   END_MESSAGE_MAP()
#pragma once

#pragma GCC visibility push(default)

#include <string>

#include "platform/mfc/object.h"
#include "platform/ui/controls/common.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/messages.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

class CWnd;

// The handlers of the entry kinds, as members of CWnd (a derived class's
// member converts by static_cast).
using AFX_PMSG = void (CWnd::*)();
using AFX_PMSG_NOTIFY = void (CWnd::*)(NMHDR*, LRESULT*);
using AFX_PMSG_MESSAGE = LRESULT (CWnd::*)(WPARAM, LPARAM);

enum class AfxSig {
    Command,  // void(): WM_COMMAND by notification code and id range
    Notify,   // void(NMHDR*, LRESULT*): WM_NOTIFY by code and id
    Message,  // LRESULT(WPARAM, LPARAM): any other message
};

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // 0 ends the table
    UINT nCode;     // WM_COMMAND / WM_NOTIFY code
    UINT nID;       // first id
    UINT nLastID;   // last id
    AfxSig sig;
    AFX_PMSG pfn;
    AFX_PMSG_NOTIFY pfnNotify;
    AFX_PMSG_MESSAGE pfnMessage;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                                  \
protected:                                                     \
    static const AFX_MSGMAP* GetThisMessageMap();              \
    const AFX_MSGMAP* GetMessageMap() const override;          \
                                                               \
private:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }             \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                               \
        using ThisClass = theClass;                                                                 \
        using TheBaseClass = baseClass;                                                             \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                          \
    {0, 0, 0, 0, AfxSig::Message, nullptr, nullptr, nullptr}                                                         \
    }                                                                                              \
    ;                                                                                              \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]};  \
    return &messageMap;                                                                            \
    }

#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), AfxSig::Command, static_cast<AFX_PMSG>(static_cast<void (ThisClass::*)()>(memberFxn)), nullptr, nullptr},
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(idLast), AfxSig::Command, static_cast<AFX_PMSG>(static_cast<void (ThisClass::*)()>(memberFxn)), nullptr, nullptr},
#define ON_CONTROL(code, id, memberFxn) \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), AfxSig::Command, static_cast<AFX_PMSG>(static_cast<void (ThisClass::*)()>(memberFxn)), nullptr, nullptr},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(0x0300, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(1, id, memberFxn)
#define ON_NOTIFY(code, id, memberFxn) \
    {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), AfxSig::Notify, nullptr, static_cast<AFX_PMSG_NOTIFY>(static_cast<void (ThisClass::*)(NMHDR*, LRESULT*)>(memberFxn)), nullptr},
#define ON_MESSAGE(message, memberFxn) \
    {static_cast<UINT>(message), 0, 0, 0, AfxSig::Message, nullptr, nullptr, static_cast<AFX_PMSG_MESSAGE>(static_cast<LRESULT (ThisClass::*)(WPARAM, LPARAM)>(memberFxn))},

class CWnd : public CObject {
public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Joins the window to this object in the thread's permanent map (FALSE
    // when either is already joined).
    BOOL Attach(HWND hWndNew);
    HWND Detach();
    // The object joined to the window on this thread, or null.
    static CWnd* FromHandlePermanent(HWND hWnd);
    // Attaches and routes the window's messages through WindowProc.
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    HWND UnsubclassWindow();
    virtual BOOL DestroyWindow();

    HWND GetDlgItem(int nID) const { return ::GetDlgItem(m_hWnd, nID); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    void SetWindowText(const char16_t* text) { ::SetWindowTextW(m_hWnd, text); }
    std::u16string GetWindowText() const;
    void SetDlgItemText(int nID, const char16_t* text) { ::SetDlgItemTextW(m_hWnd, nID, text); }
    std::u16string GetDlgItemText(int nID) const;
    void SetDlgItemInt(int nID, UINT value, BOOL bSigned = TRUE) { ::SetDlgItemInt(m_hWnd, nID, value, bSigned); }
    UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const {
        return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
    }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendDlgItemMessageW(m_hWnd, nID, message, wParam, lParam);
    }
    BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    HWND GetParent() const { return ::GetParent(m_hWnd); }

    // The message map's answer, else DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The procedure the window had before it was subclassed, else the default.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default();
    // Looks the message up in the map chain; TRUE with *pResult when handled.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // After WM_NCDESTROY, the window detached (modeless objects delete themselves here).
    virtual void PostNcDestroy() {}

    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

    static LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    WNDPROC m_pfnSuper = nullptr;
    // The message being handled, for Default.
    UINT m_curMessage = 0;
    WPARAM m_curWParam = 0;
    LPARAM m_curLParam = 0;

private:
    // Finds an entry of the chain.
    const AFX_MSGMAP_ENTRY* FindEntry(UINT message, UINT code, UINT id) const;
};

#pragma GCC visibility pop
