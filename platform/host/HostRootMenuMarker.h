// Marks a menu definition as a root menu; it has no methods of its own.
#pragma once

#pragma GCC visibility push(default)

#include "platform/host/iids.h"

struct IHostRootMenuMarker : IUnknown {
    static constexpr const IID& iid = IID_IHostRootMenuMarker;
};

#pragma GCC visibility pop
