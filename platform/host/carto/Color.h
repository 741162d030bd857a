// The host's colour object: one RGB value, red in the low byte.
#pragma once

#pragma GCC visibility push(default)

#include "platform/host/iids.h"

struct IHostColor : IUnknown {
    static constexpr const IID& iid = IID_IHostColor;
    virtual HRESULT GetRGB(LONG* rgb) = 0;
};

#pragma GCC visibility pop
