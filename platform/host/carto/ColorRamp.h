// The host's colour ramp: a named run of colours made on request in the
// number of colours set.
#pragma once

#pragma GCC visibility push(default)

#include "platform/host/carto/Color.h"
#include "platform/host/iids.h"

struct IHostColorRamp : IUnknown {
    static constexpr const IID& iid = IID_IHostColorRamp;
    virtual HRESULT GetName(BSTR* name) = 0;
    // The number of colours the next CreateRamp makes.
    virtual HRESULT GetSize(LONG* size) = 0;
    virtual HRESULT PutSize(LONG size) = 0;
    // Makes the colours; *ok false (S_OK) when the ramp cannot make that
    // many, and the colours made before stay.
    virtual HRESULT CreateRamp(VARIANT_BOOL* ok) = 0;
    // The colours made by the last CreateRamp that succeeded: their count,
    // and one of them (a new reference; E_INVALIDARG out of range).
    virtual HRESULT GetColorCount(LONG* count) = 0;
    virtual HRESULT GetColor(LONG index, IHostColor** color) = 0;
};

#pragma GCC visibility pop
