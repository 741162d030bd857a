// A test object that answers a list of interface identifiers with the one
// interface I it implements, counting its references and the objects alive.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/com/unknown.h"

namespace symbology_test {

inline int gAlive = 0;

template <class I>
class CountedFake : public I {
public:
    explicit CountedFake(std::vector<IID> iids) : iids_(std::move(iids)) { ++gAlive; }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && std::find(iids_.begin(), iids_.end(), riid) == iids_.end()) return E_NOINTERFACE;
        *ppv = static_cast<I*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        const ULONG left = --refs;
        if (left == 0) {
            --gAlive;
            delete this;
        }
        return left;
    }
    ULONG refs = 1;

protected:
    virtual ~CountedFake() = default;

private:
    std::vector<IID> iids_;
};

}  // namespace symbology_test
