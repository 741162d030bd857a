// A cadastral job's owner for benchmarks: never modified, never cancelled,
// no progress shown; the spatial reference when one is set.
#pragma once

#include "cadastral/store/PacketCalls.h"
#include "platform/host/sr/interfaces.h"

namespace quillon_bench {

class QuietJobOwner : public cadastral::JobOwner {
public:
    HRESULT PutModified(VARIANT_BOOL) override { return S_OK; }
    HRESULT GetModified(VARIANT_BOOL* v) override { return *v = VARIANT_FALSE, S_OK; }
    HRESULT DeleteParcel(int32_t) override { return S_FALSE; }
    HRESULT SetLinkedObjectValues(int32_t, int32_t) override { return S_OK; }
    HRESULT SetLinkedObjectValue(int32_t) override { return S_OK; }
    HRESULT QueryContinue(VARIANT_BOOL*) override { return S_FALSE; }
    HRESULT GetSpatialReference(IUnknown** out) override {
        *out = nullptr;
        if (!reference) return S_FALSE;
        reference.GetInterfacePtr()->AddRef();
        *out = reference.GetInterfacePtr();
        return S_OK;
    }
    _com_ptr_t<IHostSpatialReference> reference;
};

}  // namespace quillon_bench
