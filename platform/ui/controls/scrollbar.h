// The scroll bar class (SBS_HORZ, SBS_VERT): a range, a page and a
// position the owner sets. The messages notify nothing; a press on an arrow
// sends SB_LINEUP / SB_LINEDOWN, on the shaft SB_PAGEUP / SB_PAGEDOWN, a
// thumb drag SB_THUMBTRACK at each move and SB_THUMBPOSITION at the
// release, each gesture ending with SB_ENDSCROLL (WM_HSCROLL or WM_VSCROLL
// to the parent). The owner moves the position.
#pragma once

#pragma GCC visibility push(default)

#include "platform/ui/controls/common.h"

#define SBS_HORZ 0x0000
#define SBS_VERT 0x0001

#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2

#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA

#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;
using LPCSCROLLINFO = const SCROLLINFO*;

// For scroll bar controls (SB_CTL); 0 or FALSE for the other bars.
int SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi);
int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw);
int GetScrollPos(HWND hWnd, int nBar);
BOOL SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw);
BOOL GetScrollRange(HWND hWnd, int nBar, int* lpMinPos, int* lpMaxPos);

#pragma GCC visibility pop
