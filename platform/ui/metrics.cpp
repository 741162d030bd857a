#include "platform/ui/metrics.h"

#include <cstring>

#include "platform/win32/error.h"

namespace {

struct Metric {
    int index;
    int value;
};

// The classic scheme at 96 DPI.
constexpr Metric kMetrics[] = {
    {SM_CXSCREEN, ui::kScreenWidth}, {SM_CYSCREEN, ui::kScreenHeight}, {SM_CXVSCROLL, 16}, {SM_CYHSCROLL, 16},
    {SM_CYCAPTION, 19}, {SM_CXBORDER, 1}, {SM_CYBORDER, 1}, {SM_CXDLGFRAME, 3}, {SM_CYDLGFRAME, 3},
    {SM_CYVTHUMB, 16}, {SM_CXHTHUMB, 16}, {SM_CXICON, 32}, {SM_CYICON, 32}, {SM_CXCURSOR, 32}, {SM_CYCURSOR, 32},
    {SM_CYMENU, 19}, {SM_CXFULLSCREEN, ui::kScreenWidth}, {SM_CYFULLSCREEN, ui::kScreenHeight - 30 - 19},
    {SM_CYVSCROLL, 16}, {SM_CXHSCROLL, 16}, {SM_SWAPBUTTON, 0}, {SM_CXMIN, 112}, {SM_CYMIN, 27}, {SM_CXSIZE, 18},
    {SM_CYSIZE, 18}, {SM_CXFRAME, 4}, {SM_CYFRAME, 4}, {SM_CXDOUBLECLK, 4}, {SM_CYDOUBLECLK, 4},
    {SM_CXICONSPACING, 75}, {SM_CYICONSPACING, 75}, {SM_CXEDGE, 2}, {SM_CYEDGE, 2}, {SM_CXSMICON, 16},
    {SM_CYSMICON, 16}, {SM_CYSMCAPTION, 15}, {SM_CXMENUCHECK, 13}, {SM_CYMENUCHECK, 13},
    {SM_XVIRTUALSCREEN, 0}, {SM_YVIRTUALSCREEN, 0}, {SM_CXVIRTUALSCREEN, ui::kScreenWidth},
    {SM_CYVIRTUALSCREEN, ui::kScreenHeight}, {SM_CMONITORS, 1},
};

struct Parameter {
    UINT action;
    int value;  // the UINT or BOOL answered
};

// Keyboard delay 1 (500 ms) and speed 31 (the fastest repeat).
constexpr Parameter kParameters[] = {
    {SPI_GETBEEP, 0}, {SPI_GETBORDER, 1}, {SPI_GETKEYBOARDSPEED, 31}, {SPI_GETSCREENSAVETIMEOUT, 0},
    {SPI_GETKEYBOARDDELAY, 1}, {SPI_GETICONTITLEWRAP, 1}, {SPI_GETMENUDROPALIGNMENT, 0},
    {SPI_GETDRAGFULLWINDOWS, 1}, {SPI_GETKEYBOARDPREF, 0}, {SPI_GETSCREENREADER, 0},
    {SPI_GETMOUSEHOVERWIDTH, 4}, {SPI_GETMOUSEHOVERHEIGHT, 4}, {SPI_GETMOUSEHOVERTIME, 400},
    {SPI_GETWHEELSCROLLLINES, 3}, {SPI_GETMENUSHOWDELAY, 400}, {SPI_GETKEYBOARDCUES, 0}, {SPI_GETFLATMENU, 0},
};


}  // namespace

UINT GetDoubleClickTime() { return 500; }

int GetSystemMetrics(int index) {
    for (const Metric& m : kMetrics)
        if (m.index == index) return m.value;
    return 0;
}

BOOL SystemParametersInfoW(UINT action, UINT, LPVOID pv, UINT) {
    if (!pv) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (action == SPI_GETWORKAREA) {
        const RECT r = ui::WorkArea();
        std::memcpy(pv, &r, sizeof r);
        return TRUE;
    }
    for (const Parameter& p : kParameters)
        if (p.action == action) {
            const UINT v = static_cast<UINT>(p.value);
            std::memcpy(pv, &v, sizeof v);
            return TRUE;
        }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}


namespace ui {
RECT WorkArea() { return RECT{0, 0, kScreenWidth, kScreenHeight - 30}; }
}  // namespace ui
