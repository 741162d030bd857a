// The host document's accelerator table as its extensions call it: slot 10
// of the document, the table's add and find, and one accelerator's fields
// and delete. Slots not used here are placeholders that keep the positions.
#pragma once

#pragma GCC visibility push(default)

#include "platform/com/variant.h"
#include "platform/host/HostApplication.h"

#define HOST_ACCEL_RESERVED(n) \
    virtual HRESULT Reserved##n() { return E_NOTIMPL; }

// The stand-in's own identifiers for the two interfaces the document hands
// out directly (nobody asks for them by identifier).
inline constexpr GUID IID_IHostAccelerator = {0x0F1C2A01, 0x5E7B, 0x4C39, {0x9A, 0x11, 0x3D, 0x70, 0x51, 0x6B, 0x20, 0x01}};
inline constexpr GUID IID_IHostAcceleratorTable = {0x0F1C2A02, 0x5E7B, 0x4C39, {0x9A, 0x11, 0x3D, 0x70, 0x51, 0x6B, 0x20, 0x02}};
// The document's side with slots 9 and 10, asked for by this identifier so
// that a document without them answers E_NOINTERFACE.
inline constexpr GUID IID_IHostDocumentCommands = {0x0F1C2A04, 0x5E7B, 0x4C39, {0x9A, 0x11, 0x3D, 0x70, 0x51, 0x6B, 0x20, 0x04}};

struct IHostAccelerator : IUnknown {
    static constexpr const IID& iid = IID_IHostAccelerator;
    HOST_ACCEL_RESERVED(3)
    virtual HRESULT get_IsShift(VARIANT_BOOL* shift) = 0;  // 4
    HOST_ACCEL_RESERVED(5)
    virtual HRESULT get_IsAlt(VARIANT_BOOL* alt) = 0;  // 6
    HOST_ACCEL_RESERVED(7)
    virtual HRESULT get_IsCtrl(VARIANT_BOOL* ctrl) = 0;  // 8
    HOST_ACCEL_RESERVED(9)
    virtual HRESULT get_Key(LONG* key) = 0;  // 10
    HOST_ACCEL_RESERVED(11)
    virtual HRESULT get_CommandID(VARIANT* id) = 0;  // 12
    // Removes the accelerator from its table.
    virtual HRESULT Delete() = 0;  // 13
};

struct IHostAcceleratorTable : IUnknown {
    static constexpr const IID& iid = IID_IHostAcceleratorTable;
    HOST_ACCEL_RESERVED(3) HOST_ACCEL_RESERVED(4)
    // succeeded VARIANT_FALSE when the table refuses it (a key it holds).
    virtual HRESULT Add(VARIANT id, LONG key, VARIANT_BOOL ctrl, VARIANT_BOOL alt, VARIANT_BOOL shift,
                        VARIANT_BOOL* succeeded) = 0;  // 5
    HOST_ACCEL_RESERVED(6)
    // Null (S_OK) when no accelerator has that key and modifiers.
    virtual HRESULT FindByKey(LONG key, VARIANT_BOOL ctrl, VARIANT_BOOL alt, VARIANT_BOOL shift,
                              IHostAccelerator** accelerator) = 0;  // 7
};

// The document with its command bars (slot 9) and accelerator table (slot 10).
struct IHostDocumentCommands : IHostDocument {
    static constexpr const IID& iid = IID_IHostDocumentCommands;
    virtual HRESULT get_CommandBars(IUnknown** bars) = 0;  // 9
    virtual HRESULT get_AcceleratorTable(IHostAcceleratorTable** table) = 0;  // 10
};

#undef HOST_ACCEL_RESERVED

#pragma GCC visibility pop
