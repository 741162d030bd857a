// The window side of menus: a window's menu bar, WM_COMMAND from a chosen
// item, and popup menus, tracked through the responder.
#pragma once

#pragma GCC visibility push(default)

#include "platform/ui/messages.h"

#define TPM_LEFTBUTTON 0x0000u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_LEFTALIGN 0x0000u
#define TPM_CENTERALIGN 0x0004u
#define TPM_RIGHTALIGN 0x0008u
#define TPM_TOPALIGN 0x0000u
#define TPM_VCENTERALIGN 0x0010u
#define TPM_BOTTOMALIGN 0x0020u
#define TPM_NONOTIFY 0x0080u
#define TPM_RETURNCMD 0x0100u

BOOL SetMenu(HWND hWnd, HMENU hMenu);
HMENU GetMenu(HWND hWnd);
BOOL DrawMenuBar(HWND hWnd);
// Sends WM_ENTERMENULOOP, WM_INITMENUPOPUP, asks the responder (kind
// PopupMenu, choices: the enabled command ids of the menu and its popups),
// sends WM_UNINITMENUPOPUP and WM_EXITMENULOOP; then with TPM_RETURNCMD
// answers the chosen id (0: none), else posts WM_COMMAND for it (unless
// TPM_NONOTIFY) and answers TRUE. FALSE for a bad menu or window.
BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect);
BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hWnd, const void* lptpm);

#pragma GCC visibility pop
