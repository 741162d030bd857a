// The up-down class: a position in a range, stepped by its arrows (mouse or
// Up/Down keys). Each step sends UDN_DELTAPOS with the position and the
// delta (the owner may change iDelta or refuse the step), then, unless
// refused, sets the position (wrapping with UDS_WRAP, else held at the
// range's ends), writes it into the buddy with UDS_SETBUDDYINT and sends
// WM_VSCROLL (WM_HSCROLL with UDS_HORZ) SB_THUMBPOSITION; the release sends
// SB_ENDSCROLL. The messages notify nothing.
#pragma once

#pragma GCC visibility push(default)

#include "platform/ui/controls/common.h"

#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_ALIGNLEFT 0x0008
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
#define UDS_NOTHOUSANDS 0x0080

#define UD_MAXVAL 0x7fff
#define UD_MINVAL (-UD_MAXVAL)

#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETACCEL (WM_USER + 107)
#define UDM_GETACCEL (WM_USER + 108)
#define UDM_SETBASE (WM_USER + 109)
#define UDM_GETBASE (WM_USER + 110)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)

#define UDN_FIRST (0u - 721u)
#define UDN_DELTAPOS (UDN_FIRST - 1)

struct NMUPDOWN {
    NMHDR hdr;
    int iPos;
    int iDelta;
};
using LPNMUPDOWN = NMUPDOWN*;

struct UDACCEL {
    UINT nSec;
    UINT nInc;
};

#pragma GCC visibility pop
