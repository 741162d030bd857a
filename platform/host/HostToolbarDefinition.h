// A toolbar of the host's command bars: a list of command items.
#pragma once

#pragma GCC visibility push(default)

#include "platform/host/HostItemInfo.h"

// GetItemCount rebuilds the item list; DescribeItem reads the list of the
// last count, so the count comes first.
struct IHostToolbarDefinition : IUnknown {
    static constexpr const IID& iid = IID_IHostToolbarDefinition;
    virtual HRESULT GetItemCount(LONG* count) = 0;                   // 3
    virtual HRESULT DescribeItem(LONG index, IHostItemInfo* item) = 0;  // 4: index from 0
    virtual HRESULT GetName(BSTR* name) = 0;                         // 5
    virtual HRESULT GetCaption(BSTR* caption) = 0;                   // 6
};

#pragma GCC visibility pop
