// Owning pointer of an engine object counted through AddRef / Release.
#pragma once

#include <memory>

namespace dda {

struct Released {
    template <class T>
    void operator()(T* p) const {
        if (p) p->Release();
    }
};
template <class T>
using Ref = std::unique_ptr<T, Released>;

}  // namespace dda
