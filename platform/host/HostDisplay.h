// The host's display as its extensions call it: colour objects with an RGB
// value, the active view with its screen display and screen caches.
// Slots not used here are placeholders that keep the positions.
#pragma once

#pragma GCC visibility push(default)

#include "platform/com/uid.h"
#include "platform/host/iids.h"
#include "platform/win32/rect.h"

// The display colour: slot 3 sets, slot 4 reads the RGB value (0x00BBGGRR).
// No identifier is given for this base; this one is the stand-in's.
inline constexpr GUID IID_IHostDisplayColor = {0x0F1C2A05, 0x5E7B, 0x4C39, {0x9A, 0x11, 0x3D, 0x70, 0x51, 0x6B, 0x20, 0x05}};
inline constexpr GUID IID_IHostHsvColor = {0x20CD40B3, 0x8F3D, 0x11D0, {0x85, 0x90, 0x08, 0x00, 0x09, 0x1A, 0x2A, 0x72}};
inline constexpr GUID CLSID_HostHsvColor = {0x7EE9C492, 0xD123, 0x11D0, {0x83, 0x83, 0x08, 0x00, 0x09, 0xB9, 0x96, 0xCC}};
// No identifier is given for the screen display; this one is the stand-in's.
inline constexpr GUID IID_IHostScreenDisplay = {0x0F1C2A06, 0x5E7B, 0x4C39, {0x9A, 0x11, 0x3D, 0x70, 0x51, 0x6B, 0x20, 0x06}};

#define HOST_DISPLAY_RESERVED(n) \
    virtual HRESULT Reserved##n() { return E_NOTIMPL; }

struct IHostDisplayColor : IUnknown {
    static constexpr const IID& iid = IID_IHostDisplayColor;
    virtual HRESULT put_RGB(LONG rgb) = 0;   // 3
    virtual HRESULT get_RGB(LONG* rgb) = 0;  // 4
};

struct IHostHsvColor : IHostDisplayColor {
    static constexpr const IID& iid = IID_IHostHsvColor;
    using base = IHostDisplayColor;
};

struct IHostScreenDisplay : IUnknown {
    static constexpr const IID& iid = IID_IHostScreenDisplay;
    // Its transformation between device and map coordinates.
    virtual HRESULT get_DisplayTransformation(IUnknown** transformation) {  // 3
        if (transformation) *transformation = nullptr;
        return E_NOTIMPL;
    }
    HOST_DISPLAY_RESERVED(4) HOST_DISPLAY_RESERVED(5) HOST_DISPLAY_RESERVED(6)
    HOST_DISPLAY_RESERVED(7) HOST_DISPLAY_RESERVED(8) HOST_DISPLAY_RESERVED(9) HOST_DISPLAY_RESERVED(10)
    HOST_DISPLAY_RESERVED(11) HOST_DISPLAY_RESERVED(12) HOST_DISPLAY_RESERVED(13) HOST_DISPLAY_RESERVED(14)
    HOST_DISPLAY_RESERVED(15) HOST_DISPLAY_RESERVED(16) HOST_DISPLAY_RESERVED(17) HOST_DISPLAY_RESERVED(18)
    HOST_DISPLAY_RESERVED(19) HOST_DISPLAY_RESERVED(20) HOST_DISPLAY_RESERVED(21) HOST_DISPLAY_RESERVED(22)
    HOST_DISPLAY_RESERVED(23) HOST_DISPLAY_RESERVED(24) HOST_DISPLAY_RESERVED(25) HOST_DISPLAY_RESERVED(26)
    HOST_DISPLAY_RESERVED(27) HOST_DISPLAY_RESERVED(28) HOST_DISPLAY_RESERVED(29) HOST_DISPLAY_RESERVED(30)
    HOST_DISPLAY_RESERVED(31) HOST_DISPLAY_RESERVED(32) HOST_DISPLAY_RESERVED(33) HOST_DISPLAY_RESERVED(34)
    HOST_DISPLAY_RESERVED(35) HOST_DISPLAY_RESERVED(36) HOST_DISPLAY_RESERVED(37) HOST_DISPLAY_RESERVED(38)
    HOST_DISPLAY_RESERVED(39) HOST_DISPLAY_RESERVED(40) HOST_DISPLAY_RESERVED(41) HOST_DISPLAY_RESERVED(42)
    HOST_DISPLAY_RESERVED(43) HOST_DISPLAY_RESERVED(44) HOST_DISPLAY_RESERVED(45) HOST_DISPLAY_RESERVED(46)
    HOST_DISPLAY_RESERVED(47) HOST_DISPLAY_RESERVED(48) HOST_DISPLAY_RESERVED(49) HOST_DISPLAY_RESERVED(50)
    HOST_DISPLAY_RESERVED(51) HOST_DISPLAY_RESERVED(52)
    // The cache's area (null: the whole display) redrawn, erased first
    // when erase is set.
    virtual HRESULT Invalidate(const RECT* area, VARIANT_BOOL erase, SHORT cacheId) = 0;  // 53
};

struct IHostActiveView : IUnknown {
    static constexpr const IID& iid = IID_IHostActiveView;
    HOST_DISPLAY_RESERVED(3) HOST_DISPLAY_RESERVED(4) HOST_DISPLAY_RESERVED(5) HOST_DISPLAY_RESERVED(6)
    virtual HRESULT get_ScreenDisplay(IHostScreenDisplay** display) = 0;  // 7
    HOST_DISPLAY_RESERVED(8)
    // The map the view shows; null when it shows none.
    virtual HRESULT get_FocusMap(IUnknown** map) {  // 9
        if (map) *map = nullptr;
        return E_NOTIMPL;
    }
    HOST_DISPLAY_RESERVED(10) HOST_DISPLAY_RESERVED(11)
    HOST_DISPLAY_RESERVED(12) HOST_DISPLAY_RESERVED(13) HOST_DISPLAY_RESERVED(14) HOST_DISPLAY_RESERVED(15)
    HOST_DISPLAY_RESERVED(16) HOST_DISPLAY_RESERVED(17) HOST_DISPLAY_RESERVED(18) HOST_DISPLAY_RESERVED(19)
    HOST_DISPLAY_RESERVED(20) HOST_DISPLAY_RESERVED(21) HOST_DISPLAY_RESERVED(22) HOST_DISPLAY_RESERVED(23)
    // The id of the screen cache that the drawing phase draws into.
    virtual HRESULT get_ScreenCacheID(LONG phase, LONG index, SHORT* cacheId) = 0;  // 24
};

// An area of a display to redraw: slot 4 the display, 5 an envelope added
// to the area, 6 the area invalidated in a screen cache (-2: every cache).
// {A802BA72-D947-11D1-8484-0000F875B9C6}
inline constexpr GUID CLSID_HostInvalidArea = {0xA802BA72, 0xD947, 0x11D1, {0x84, 0x84, 0x00, 0x00, 0xF8, 0x75, 0xB9, 0xC6}};
// No identifier is given for the area's interface; this one is the stand-in's.
inline constexpr GUID IID_IHostInvalidArea = {0x7C2E5B1C, 0x40A9, 0x4F3D, {0x8E, 0x26, 0x91, 0xB0, 0x4D, 0x6A, 0x3C, 0x57}};
inline constexpr SHORT kHostAllScreenCaches = -2;

struct IHostInvalidArea : IUnknown {
    static constexpr const IID& iid = IID_IHostInvalidArea;
    HOST_DISPLAY_RESERVED(3)
    virtual HRESULT putref_Display(IUnknown* display) = 0;  // 4
    virtual HRESULT Add(IUnknown* geometry) = 0;            // 5
    virtual HRESULT Invalidate(SHORT cacheId) = 0;          // 6
};

// The application as a map application: slot 6 the display of its data view.
// No identifier is given for it; this one is the stand-in's.
inline constexpr GUID IID_IHostMapApplication = {0x7C2E5B1D, 0x40A9, 0x4F3D, {0x8E, 0x26, 0x91, 0xB0, 0x4D, 0x6A, 0x3C, 0x57}};

struct IHostMapApplication : IUnknown {
    static constexpr const IID& iid = IID_IHostMapApplication;
    HOST_DISPLAY_RESERVED(3) HOST_DISPLAY_RESERVED(4) HOST_DISPLAY_RESERVED(5)
    virtual HRESULT get_Display(IHostScreenDisplay** display) = 0;  // 6
};

// Drawing phases of the active view's events.
inline constexpr LONG kHostPhaseGeography = 2, kHostPhaseSelection = 4;

#undef HOST_DISPLAY_RESERVED

#pragma GCC visibility pop
