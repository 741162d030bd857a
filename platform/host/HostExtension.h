// An extension of the host: started before use and stopped before its
// release.
#pragma once

#pragma GCC visibility push(default)

#include "platform/host/iids.h"

// Other spellings of the same slots: Startup (4) and Shutdown (5).
struct IHostExtension : IUnknown {
    static constexpr const IID& iid = IID_IHostExtension;
    virtual HRESULT GetName(BSTR* name) = 0;  // 3
    // The hosting object in the VARIANT's object member (VT_UNKNOWN).
    virtual HRESULT Start(VARIANT* initializationData) = 0;  // 4
    virtual HRESULT Stop() = 0;  // 5
};

#pragma GCC visibility pop
