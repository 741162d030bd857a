// The host's description of one item of a menu or toolbar definition.
#pragma once

#pragma GCC visibility push(default)

#include "platform/host/iids.h"

// The host hands it to DescribeItem; it has no identifier of its own.
struct IHostItemInfo : IUnknown {
    // The item's command class as a braced GUID text.
    virtual HRESULT SetCommandClass(BSTR clsidText) = 0;  // 3
    // A per-item flag whose meaning is the host's.
    virtual HRESULT SetFlag(VARIANT_BOOL flag) = 0;  // 4
};

#pragma GCC visibility pop
