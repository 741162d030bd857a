// The map document's maps and layers as COM objects, and the events of a
// map's contents, as the survey editor follows them.
#pragma once

#include "platform/com/variant.h"
#include "platform/host/HostMapLayers.h"
#include "platform/host/edit/operations.h"
#include "platform/host/iids.h"

// {E79C5940-52DD-11D0-98BE-00805F7CED21}
inline constexpr GUID IID_IHostActiveViewEvents = {0xE79C5940, 0x52DD, 0x11D0, {0x98, 0xBE, 0x00, 0x80, 0x5F, 0x7C, 0xED, 0x21}};
// {0522A5F1-487C-11D0-98BD-00805F7CED21}
inline constexpr GUID IID_IHostDocumentMaps = {0x0522A5F1, 0x487C, 0x11D0, {0x98, 0xBD, 0x00, 0x80, 0x5F, 0x7C, 0xED, 0x21}};
// {7C2E5B1A-40A9-4F3D-8E26-91B04D6A3C57}
inline constexpr GUID IID_IHostMaps = {0x7C2E5B1A, 0x40A9, 0x4F3D, {0x8E, 0x26, 0x91, 0xB0, 0x4D, 0x6A, 0x3C, 0x57}};

#define HOST_MAP_RESERVED(n) \
    virtual HRESULT Reserved##n() { return E_NOTIMPL; }

struct IHostMaps : IUnknown {
    static constexpr const IID& iid = IID_IHostMaps;
    virtual HRESULT get_Count(LONG* count) = 0;               // 3
    virtual HRESULT get_Item(LONG i, IUnknown** map) = 0;     // 4
};

// The document as a map document: its active view and its maps.
struct IHostDocumentMaps : IUnknown {
    static constexpr const IID& iid = IID_IHostDocumentMaps;
    HOST_MAP_RESERVED(3) HOST_MAP_RESERVED(4)
    virtual HRESULT get_ActiveView(IUnknown** view) = 0;  // 5
    HOST_MAP_RESERVED(6) HOST_MAP_RESERVED(7) HOST_MAP_RESERVED(8) HOST_MAP_RESERVED(9) HOST_MAP_RESERVED(10)
    HOST_MAP_RESERVED(11) HOST_MAP_RESERVED(12) HOST_MAP_RESERVED(13) HOST_MAP_RESERVED(14) HOST_MAP_RESERVED(15)
    HOST_MAP_RESERVED(16) HOST_MAP_RESERVED(17) HOST_MAP_RESERVED(18) HOST_MAP_RESERVED(19) HOST_MAP_RESERVED(20)
    HOST_MAP_RESERVED(21)
    virtual HRESULT get_Maps(IHostMaps** maps) = 0;  // 22
    // The undo stack of the document's operations; null when it has none.
    virtual HRESULT get_OperationStack(IHostOperationStack** stack) {  // 23
        if (stack) *stack = nullptr;
        return E_NOTIMPL;
    }
};

// A map as its view: its top-level layers and a redraw.
struct IHostMapView : IUnknown {
    static constexpr const IID& iid = IID_IHostActiveView;
    HOST_MAP_RESERVED(3) HOST_MAP_RESERVED(4) HOST_MAP_RESERVED(5) HOST_MAP_RESERVED(6) HOST_MAP_RESERVED(7)
    virtual HRESULT get_LayerCount(LONG* count) = 0;             // 8
    virtual HRESULT get_Layer(LONG i, IUnknown** layer) = 0;     // 9
    HOST_MAP_RESERVED(10) HOST_MAP_RESERVED(11) HOST_MAP_RESERVED(12) HOST_MAP_RESERVED(13) HOST_MAP_RESERVED(14)
    HOST_MAP_RESERVED(15) HOST_MAP_RESERVED(16) HOST_MAP_RESERVED(17) HOST_MAP_RESERVED(18) HOST_MAP_RESERVED(19)
    HOST_MAP_RESERVED(20) HOST_MAP_RESERVED(21) HOST_MAP_RESERVED(22) HOST_MAP_RESERVED(23) HOST_MAP_RESERVED(24)
    HOST_MAP_RESERVED(25) HOST_MAP_RESERVED(26) HOST_MAP_RESERVED(27) HOST_MAP_RESERVED(28) HOST_MAP_RESERVED(29)
    HOST_MAP_RESERVED(30) HOST_MAP_RESERVED(31) HOST_MAP_RESERVED(32) HOST_MAP_RESERVED(33) HOST_MAP_RESERVED(34)
    virtual HRESULT Refresh() = 0;  // 35
};

// Answered by group layers; no methods used.
struct IHostGroupLayer : IUnknown {
    static constexpr const IID& iid = IID_IHostGroupLayerEdit;
};

struct IHostCompositeLayer : IUnknown {
    static constexpr const IID& iid = IID_IHostCompositeLayer;
    virtual HRESULT get_Count(LONG* count) = 0;             // 3
    virtual HRESULT get_Layer(LONG i, IUnknown** layer) = 0;  // 4
};

// A map's contents: slot 5 an item (in a VARIANT) was added, 6 one was
// deleted; the others are notifications without arguments used here.
struct IHostActiveViewEvents : IUnknown {
    static constexpr const IID& iid = IID_IHostActiveViewEvents;
    virtual HRESULT ContentsChanged() = 0;            // 3
    virtual HRESULT ContentsCleared() = 0;            // 4
    virtual HRESULT ItemAdded(VARIANT item) = 0;      // 5
    virtual HRESULT ItemDeleted(VARIANT item) = 0;    // 6
    virtual HRESULT ItemReordered() = 0;              // 7
    virtual HRESULT SelectionChanged() = 0;           // 8
    virtual HRESULT ViewRefreshed() = 0;              // 9
    // The end of drawing phase `phase` on the display.
    virtual HRESULT AfterDraw(IUnknown* display, LONG phase) = 0;  // 10
    virtual HRESULT AfterItemDraw() = 0;              // 11
    virtual HRESULT FocusMapChanged() = 0;            // 12
    virtual HRESULT SpatialReferenceChanged() = 0;    // 13
};

#undef HOST_MAP_RESERVED
