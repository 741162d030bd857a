// Property sheets and wizards: a dialog frame holding pages, each a child
// dialog from its own template (DS_CONTROL: the pages join the frame's
// navigation), made when first shown.
//
// A tabbed sheet has a tab per page and OK, Cancel, Apply (unless
// PSH_NOAPPLYNOW) and Help (PSH_HASHELP); a wizard (PSH_WIZARD) has Back,
// Next or Finish in one place, and Cancel. Pages answer WM_NOTIFY (PSHNOTIFY,
// idFrom 0, from the frame) through DWLP_MSGRESULT:
//   PSN_SETACTIVE   0 shows the page; in a wizard -1 skips it (on in the
//                   direction of travel) and a template id goes to that page
//   PSN_KILLACTIVE  TRUE keeps the page (sent on leaving by tab, Next, OK, Apply)
//   PSN_APPLY       to every page made, lParam TRUE for OK; PSNRET_INVALID
//                   shows that page, PSNRET_INVALID_NOCHANGEPAGE stays; either stops
//   PSN_RESET       to every page made, on Cancel
//   PSN_WIZBACK, PSN_WIZNEXT   0 the page before or after, -1 stays, a template id goes there
//   PSN_WIZFINISH   nonzero refuses
//   PSN_QUERYCANCEL TRUE refuses
// PSM_SETWIZBUTTONS is usually posted (PropSheet_SetWizButtons): the buttons
// change when the frame's pump turn reaches it. A modal sheet answers 1
// after OK or Finish, 0 after Cancel, -1 when it could not be made; a
// modeless one (PSH_MODELESS) answers its window, and once ended answers
// PSM_GETCURRENTPAGEHWND with null and PSM_GETRESULT with that result.
#pragma once

#pragma GCC visibility push(default)

#include "platform/ui/controls/common.h"
#include "platform/ui/dialogs/dialog.h"

#define PSP_DEFAULT 0x00000000
#define PSP_DLGINDIRECT 0x00000001
#define PSP_USETITLE 0x00000008
#define PSP_HASHELP 0x00000020
#define PSP_USECALLBACK 0x00000080

#define PSH_DEFAULT 0x00000000
#define PSH_PROPTITLE 0x00000001
#define PSH_PROPSHEETPAGE 0x00000008
#define PSH_WIZARD 0x00000020
#define PSH_USEPSTARTPAGE 0x00000040
#define PSH_NOAPPLYNOW 0x00000080
#define PSH_USECALLBACK 0x00000100
#define PSH_HASHELP 0x00000200
#define PSH_MODELESS 0x00000400

#define PSCB_PRECREATE 1
#define PSCB_INITIALIZED 2

#define PSN_FIRST (0u - 200u)
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_HELP (PSN_FIRST - 5)
#define PSN_WIZBACK (PSN_FIRST - 6)
#define PSN_WIZNEXT (PSN_FIRST - 7)
#define PSN_WIZFINISH (PSN_FIRST - 8)
#define PSN_QUERYCANCEL (PSN_FIRST - 9)

#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2

#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_CANCELTOCLOSE (WM_USER + 107)
#define PSM_UNCHANGED (WM_USER + 109)
#define PSM_APPLY (WM_USER + 110)
#define PSM_SETWIZBUTTONS (WM_USER + 112)
#define PSM_PRESSBUTTON (WM_USER + 113)
#define PSM_SETCURSELID (WM_USER + 114)
#define PSM_GETTABCONTROL (WM_USER + 116)
#define PSM_ISDIALOGMESSAGE (WM_USER + 117)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)
#define PSM_SETTITLEW (WM_USER + 120)
#define PSM_SETFINISHTEXTW (WM_USER + 121)
#define PSM_HWNDTOINDEX (WM_USER + 129)
#define PSM_INDEXTOHWND (WM_USER + 130)
#define PSM_IDTOINDEX (WM_USER + 133)
#define PSM_INDEXTOID (WM_USER + 134)
#define PSM_GETRESULT (WM_USER + 135)

#define PSWIZB_BACK 0x00000001
#define PSWIZB_NEXT 0x00000002
#define PSWIZB_FINISH 0x00000004
#define PSWIZB_DISABLEDFINISH 0x00000008

#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6

// The frame's own control ids.
#define IDHELP 9
#define ID_APPLY_NOW 0x3021
#define ID_WIZBACK 0x3023
#define ID_WIZNEXT 0x3024
#define ID_WIZFINISH 0x3025
#define IDC_SHEET_TAB 0x3020

struct PROPSHEETPAGEW;
typedef UINT(CALLBACK* LPFNPSPCALLBACKW)(HWND hwnd, UINT uMsg, PROPSHEETPAGEW* ppsp);
typedef int(CALLBACK* PFNPROPSHEETCALLBACK)(HWND hwnd, UINT uMsg, LPARAM lParam);

struct PROPSHEETPAGEW {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    LPCWSTR pszTemplate;        // a template resource's name or id
    LPCDLGTEMPLATEW pResource;  // PSP_DLGINDIRECT: an extended template in memory
    LPCWSTR pszTitle;           // PSP_USETITLE: the tab's text (else the template's caption)
    DLGPROC pfnDlgProc;         // its WM_INITDIALOG's lParam is the sheet's copy of this structure
    LPARAM lParam;
    LPFNPSPCALLBACKW pfnCallback;
};

struct PROPSHEETHEADERW {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    LPCWSTR pszCaption;  // PSH_PROPTITLE: "Properties for " before it
    UINT nPages;
    UINT nStartPage;      // the page shown first
    LPCWSTR pStartPage;   // PSH_USEPSTARTPAGE: that page's title instead
    const PROPSHEETPAGEW* ppsp;  // PSH_PROPSHEETPAGE: nPages pages, copied
    PFNPROPSHEETCALLBACK pfnCallback;  // PSH_USECALLBACK: PSCB_INITIALIZED with the frame, before a page is made
};

struct PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam;
};

// Modal: the result as above (the owner disabled meanwhile, then enabled
// and active again); modeless: the frame. -1 when the header is refused
// (size, no pages, not PSH_PROPSHEETPAGE), a page's template is missing or
// refused, or the first page cannot be shown; the responder records why.
INT_PTR PropertySheetW(const PROPSHEETHEADERW* header);

#pragma GCC visibility pop
