// Feature datasets of the host object model: a container's classes and the
// names of its subsets, both in position order.
#pragma once

#pragma GCC visibility push(default)

#include "platform/host/data/interfaces.h"

// Identifiers of this stand-in's own (the host publishes none for them).
inline constexpr GUID IID_IHostEnumDataset = {0x0FD04A94, 0xAD10, 0x4D4D, {0x88, 0x60, 0x6F, 0x15, 0x97, 0x2E, 0x61, 0xD6}};
inline constexpr GUID IID_IHostDatasetSubsets = {0x37C9CBFC, 0xBDE4, 0x4CB4, {0xB4, 0x98, 0x5D, 0xF0, 0x7B, 0x4B, 0xC2, 0x02}};

struct IHostEnumDataset : IUnknown {
    static constexpr const IID& iid = IID_IHostEnumDataset;
    virtual HRESULT Reset() = 0;
    // The next item (IHostDataset, and IHostFeatureClass for a class), or
    // S_OK with null at the end.
    virtual HRESULT Next(IHostDataset** dataset) = 0;
};

struct IHostEnumDatasetName : IUnknown {
    static constexpr const IID& iid = IID_IHostEnumDatasetName;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Next(IHostDatasetName** name) = 0;
};

struct IHostFeatureDataset : IUnknown {
    static constexpr const IID& iid = IID_IHostFeatureDataset;
    virtual HRESULT GetClasses(IHostEnumDataset** classes) = 0;
};

// On the name of a feature dataset: the names of its classes.
struct IHostDatasetSubsets : IUnknown {
    static constexpr const IID& iid = IID_IHostDatasetSubsets;
    virtual HRESULT GetSubsetNames(IHostEnumDatasetName** names) = 0;
};

#pragma GCC visibility pop
