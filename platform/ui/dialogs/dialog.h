// Dialogs from extended templates (DLGTEMPLATEEX, platform/win32/
// resource_layouts.h): creation, the default dialog procedure, keyboard
// navigation, modal loops and the item helpers.
//
// Dialog units turn into pixels by fixed base units, 6 x 13 for every face
// a template names: x * 6 / 4 and y * 13 / 8, rounded as MulDiv rounds
// (a rectangle's size scaled apart from its place), so rectangles are the
// same on every machine. The controls are created in template order (each below the
// ones before it, so the tab order is the template's), then the template's
// DLGINIT records are sent, then WM_INITDIALOG: a nonzero answer gives the
// focus to the first tab stop, zero leaves it where the code put it. A
// DS_CONTROL dialog is a child whose controls join its parent's tab order
// and navigation (WS_EX_CONTROLPARENT). A template naming a window class
// nobody registered fails the whole dialog, the class named in the message
// the responder records (a DialogFailure call); no dialog with a hole is
// ever shown.
#pragma once

#pragma GCC visibility push(default)

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ui/controls/common.h"  // the WM_GETDLGCODE answers
#include "platform/ui/messages.h"
#include "platform/win32/dialog.h"

#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

#define WC_DIALOGW u"#32770"
#define DLGWINDOWEXTRA 30
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16

#define WM_NEXTDLGCTL 0x0028
#define WM_CTLCOLORDLG 0x0136
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// Modeless: the dialog, or null (the template missing or refused, a class
// not registered, WM_INITDIALOG's window gone).
HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam);
inline HWND CreateDialogW(HINSTANCE hInstance, LPCWSTR lpName, HWND hWndParent, DLGPROC lpDialogFunc) {
    return CreateDialogParamW(hInstance, lpName, hWndParent, lpDialogFunc, 0);
}
// Modal: disables the owner (a child's top-level window), pumps until
// EndDialog, re-enables and activates the owner, destroys the dialog; the
// first EndDialog's result, or -1 when the dialog could not be made or the
// loop was abandoned (WM_QUIT, the driver idle without input).
INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParamParam);
inline INT_PTR DialogBoxW(HINSTANCE hInstance, LPCWSTR lpTemplate, HWND hWndParent, DLGPROC lpDialogFunc) {
    return DialogBoxParamW(hInstance, lpTemplate, hWndParent, lpDialogFunc, 0);
}
// The in-memory forms take an extended template (as LockResource gives
// it); its extent is walked from its own fields, at most 1 MiB.
struct DLGTEMPLATE;
using LPCDLGTEMPLATEW = const DLGTEMPLATE*;
HWND CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam);
INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam);

// Ends a modal dialog's loop with the result (a later call changes
// nothing); hides a modeless dialog.
BOOL EndDialog(HWND hDlg, INT_PTR nResult);
LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);

// Tab, Shift+Tab, the arrows inside a group, Enter (the focused push
// button, else the default id, else IDOK), Esc (IDCANCEL), "&" mnemonics
// (Alt+key, or the key alone when the focused control takes no
// characters). TRUE when the message was the dialog's, handled or
// dispatched; FALSE for another window's.
BOOL IsDialogMessageW(HWND hDlg, LPMSG lpMsg);
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);

BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
// The item's text as a decimal number (spaces around it allowed); 0 with
// *lpTranslated FALSE for no number or one out of range.
UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
// Dialog units to pixels by the fixed base units.
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect);
// 6 in the low word, 13 in the high word.
LONG GetDialogBaseUnits();

namespace ui {

inline constexpr int kDialogBaseX = 6;
inline constexpr int kDialogBaseY = 13;

// A dialog from template bytes; its DLGINIT records (RT_DLGINIT bytes, or
// null) are sent before WM_INITDIALOG. Null with `why` ("dialog <name>:
// ...") when the template is refused or a control cannot be made.
HWND CreateDialogFromTemplate(HINSTANCE instance, const std::uint8_t* data, std::size_t size,
                              const std::uint8_t* init, std::size_t initSize, HWND parent, DLGPROC proc,
                              LPARAM param, std::string* why = nullptr);
INT_PTR DialogBoxFromTemplate(HINSTANCE instance, const std::uint8_t* data, std::size_t size,
                              const std::uint8_t* init, std::size_t initSize, HWND owner, DLGPROC proc,
                              LPARAM param);

// Whether the window was made as a dialog.
bool IsDialog(HWND hwnd);

// The bytes an extended template in memory spans, walked from its own
// fields (at most 1 MiB); 0 for another form or past the cap.
std::size_t DialogTemplateSize(const void* dialogTemplate);

}  // namespace ui

#pragma GCC visibility pop
