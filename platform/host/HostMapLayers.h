// The focus map as its extensions call it: its layers (by index, or those
// answering an interface, as an enumeration), its spatial reference, and a
// layer's visibility. Slots not used here are placeholders.
#pragma once

#pragma GCC visibility push(default)

#include "platform/com/uid.h"
#include "platform/host/iids.h"

// No identifier is given for the layer enumeration; this one is the stand-in's.
inline constexpr GUID IID_IHostEnumLayer = {0x0F1C2A07, 0x5E7B, 0x4C39, {0x9A, 0x11, 0x3D, 0x70, 0x51, 0x6B, 0x20, 0x07}};

#define HOST_MAP_RESERVED(n) \
    virtual HRESULT Reserved##n() { return E_NOTIMPL; }

struct IHostEnumLayer : IUnknown {
    static constexpr const IID& iid = IID_IHostEnumLayer;
    // S_OK and a layer while layers remain.
    virtual HRESULT Next(IUnknown** layer) = 0;  // 3
    virtual HRESULT Reset() = 0;                 // 4
};

struct IHostMap : IUnknown {
    static constexpr const IID& iid = IID_IHostMap;
    HOST_MAP_RESERVED(3) HOST_MAP_RESERVED(4) HOST_MAP_RESERVED(5) HOST_MAP_RESERVED(6) HOST_MAP_RESERVED(7)
    virtual HRESULT get_LayerCount(LONG* count) = 0;                  // 8
    virtual HRESULT get_Layer(LONG index, IUnknown** layer) = 0;      // 9
    // The layers answering the interface the identifier names.
    virtual HRESULT get_Layers(IUID* kind, VARIANT_BOOL recursive, IHostEnumLayer** layers) = 0;  // 10
    HOST_MAP_RESERVED(11) HOST_MAP_RESERVED(12) HOST_MAP_RESERVED(13) HOST_MAP_RESERVED(14)
    HOST_MAP_RESERVED(15) HOST_MAP_RESERVED(16)
    // Null (S_OK) when the map has none.
    virtual HRESULT get_SpatialReference(IUnknown** reference) = 0;  // 17
};

// A layer: whether its data could be opened, and whether it is drawn.
// Callers implement the slots they are asked for.
struct IHostLayer : IUnknown {
    static constexpr const IID& iid = IID_ILayer;
    HOST_MAP_RESERVED(3) HOST_MAP_RESERVED(4)
    virtual HRESULT get_Valid(VARIANT_BOOL* valid) {  // 5
        if (valid) *valid = VARIANT_FALSE;
        return E_NOTIMPL;
    }
    HOST_MAP_RESERVED(6) HOST_MAP_RESERVED(7) HOST_MAP_RESERVED(8) HOST_MAP_RESERVED(9) HOST_MAP_RESERVED(10)
    virtual HRESULT get_Visible(VARIANT_BOOL* visible) {  // 11
        if (visible) *visible = VARIANT_FALSE;
        return E_NOTIMPL;
    }
};

#undef HOST_MAP_RESERVED

#pragma GCC visibility pop
