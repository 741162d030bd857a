// The host's command bars as the explorer's toolbar reads them: the
// document's bars, one bar found by its definition's identifier, its items
// and what an item tells about itself. Slots not used here are placeholders
// that keep the positions.
#pragma once

#pragma GCC visibility push(default)

#include "platform/com/variant.h"
#include "platform/host/HostAccelerators.h"
#include "platform/host/HostCommand.h"

inline constexpr GUID IID_IHostCommandBar = {0x32E9D003, 0xB867, 0x11D1, {0x94, 0x7B, 0x08, 0x00, 0x09, 0xEE, 0xBE, 0xCB}};
inline constexpr GUID IID_IHostCommandItem = {0x423B7723, 0xB858, 0x11D1, {0x94, 0x7B, 0x08, 0x00, 0x09, 0xEE, 0xBE, 0xCB}};
inline constexpr GUID IID_IHostTool = {0x2A6B0172, 0x4ED2, 0x11D0, {0x98, 0xBE, 0x00, 0x80, 0x5F, 0x7C, 0xED, 0x21}};
inline constexpr GUID IID_IHostNonButtonCommand = {0xE2287753, 0x940F, 0x11D0, {0x83, 0x5B, 0x08, 0x00, 0x09, 0xB9, 0x96, 0xCC}};
// The stand-in's own identifier for the document's bars (the document
// hands them out directly).
inline constexpr GUID IID_IHostCommandBars = {0x0F1C2A03, 0x5E7B, 0x4C39, {0x9A, 0x11, 0x3D, 0x70, 0x51, 0x6B, 0x20, 0x03}};

#define HOST_BARS_RESERVED(n) \
    virtual HRESULT Reserved##n() { return E_NOTIMPL; }

struct IHostCommandItem : IUnknown {
    static constexpr const IID& iid = IID_IHostCommandItem;
    HOST_BARS_RESERVED(3) HOST_BARS_RESERVED(4) HOST_BARS_RESERVED(5) HOST_BARS_RESERVED(6)
    virtual HRESULT get_Command(IHostCommand** command) = 0;  // 7
    HOST_BARS_RESERVED(8) HOST_BARS_RESERVED(9) HOST_BARS_RESERVED(10) HOST_BARS_RESERVED(11)
    virtual HRESULT get_Group(VARIANT_BOOL* startsGroup) = 0;  // 12
    HOST_BARS_RESERVED(13) HOST_BARS_RESERVED(14) HOST_BARS_RESERVED(15) HOST_BARS_RESERVED(16)
    HOST_BARS_RESERVED(17) HOST_BARS_RESERVED(18) HOST_BARS_RESERVED(19) HOST_BARS_RESERVED(20)
    HOST_BARS_RESERVED(21)
    virtual HRESULT get_Caption(BSTR* caption) = 0;  // 22
    HOST_BARS_RESERVED(23) HOST_BARS_RESERVED(24)
    // 1 and 2: the kinds drawn as buttons.
    virtual HRESULT get_Style(LONG* style) = 0;  // 25
    HOST_BARS_RESERVED(26) HOST_BARS_RESERVED(27) HOST_BARS_RESERVED(28)
    virtual HRESULT get_Tooltip(BSTR* tooltip) = 0;  // 29
    HOST_BARS_RESERVED(30)
    // Nonzero: the item is not drawn as a button.
    virtual HRESULT get_Flag(LONG* flag) = 0;  // 31
    virtual HRESULT get_Message(BSTR* message) = 0;  // 32
    HOST_BARS_RESERVED(33)
    virtual HRESULT Execute() = 0;  // 34
};

struct IHostCommandBar : IUnknown {
    static constexpr const IID& iid = IID_IHostCommandBar;
    HOST_BARS_RESERVED(3) HOST_BARS_RESERVED(4) HOST_BARS_RESERVED(5)
    virtual HRESULT get_Count(LONG* count) = 0;  // 6
    HOST_BARS_RESERVED(7)
    virtual HRESULT get_Item(LONG index, IHostCommandItem** item) = 0;  // 8
};

struct IHostCommandBars : IUnknown {
    static constexpr const IID& iid = IID_IHostCommandBars;
    HOST_BARS_RESERVED(3) HOST_BARS_RESERVED(4) HOST_BARS_RESERVED(5) HOST_BARS_RESERVED(6) HOST_BARS_RESERVED(7)
    // The item (a bar) built from the definition the identifier names.
    virtual HRESULT Find(VARIANT identifier, VARIANT_BOOL noRecurse, VARIANT_BOOL noCreate,
                         IHostCommandItem** item) = 0;  // 8
};

#undef HOST_BARS_RESERVED

#pragma GCC visibility pop
