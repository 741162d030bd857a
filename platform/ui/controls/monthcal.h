// The month calendar class: one month of days under a title with arrows to
// the previous and next month, the selected day highlighted and today
// framed. A click on a day selects it (a day of the neighbouring months
// shows that month) and sends MCN_SELCHANGE, then MCN_SELECT; a click on an
// arrow shows the neighbouring month. The selection starts at today.
#pragma once

#pragma GCC visibility push(default)

#include "platform/ui/controls/common.h"
#include "platform/win32/time.h"

#define MONTHCAL_CLASSW u"SysMonthCal32"

#define MCM_FIRST 0x1000
#define MCM_GETCURSEL (MCM_FIRST + 1)
#define MCM_SETCURSEL (MCM_FIRST + 2)
#define MCM_GETMINREQRECT (MCM_FIRST + 9)
#define MCM_SETTODAY (MCM_FIRST + 12)
#define MCM_GETTODAY (MCM_FIRST + 13)

#define MCN_FIRST (0u - 746u)
#define MCN_SELCHANGE (MCN_FIRST - 3)
#define MCN_SELECT MCN_FIRST

struct NMSELCHANGE {
    NMHDR nmhdr;
    SYSTEMTIME stSelStart;
    SYSTEMTIME stSelEnd;
};
using LPNMSELCHANGE = NMSELCHANGE*;

#pragma GCC visibility pop
