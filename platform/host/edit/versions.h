// The version tree of a versioned workspace, as the survey editor asks it:
// whether the version edited has a parent (so is not the default version).
#pragma once

#include "platform/com/variant.h"

// {1A945841-B381-11D1-9CE6-0000F8780619}
inline constexpr GUID IID_IHostVersionTree = {0x1A945841, 0xB381, 0x11D1, {0x9C, 0xE6, 0x00, 0x00, 0xF8, 0x78, 0x06, 0x19}};

struct IHostVersionTree : IUnknown {
    static constexpr const IID& iid = IID_IHostVersionTree;
#define HOST_VERSION_RESERVED(n) \
    virtual HRESULT Reserved##n() { return E_NOTIMPL; }
    HOST_VERSION_RESERVED(3) HOST_VERSION_RESERVED(4) HOST_VERSION_RESERVED(5) HOST_VERSION_RESERVED(6)
    HOST_VERSION_RESERVED(7) HOST_VERSION_RESERVED(8) HOST_VERSION_RESERVED(9) HOST_VERSION_RESERVED(10)
#undef HOST_VERSION_RESERVED
    virtual HRESULT get_HasParent(VARIANT_BOOL* hasParent) = 0;  // 11
};
