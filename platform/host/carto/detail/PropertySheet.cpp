#include "platform/host/carto/PropertySheet.h"

#include <vector>

#include "platform/com/classes.h"

namespace hostcarto {

namespace {

class SetObject final : public com::Object<IHostSet> {
public:
    HRESULT Add(IUnknown* object) override {
        if (!object) return E_POINTER;
        if (IndexOf(object) == objects_.size()) objects_.emplace_back(object);
        return S_OK;
    }
    HRESULT Remove(IUnknown* object) override {
        const std::size_t at = IndexOf(object);
        if (at == objects_.size()) return S_FALSE;
        objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(at));
        if (next_ > at) --next_;
        return S_OK;
    }
    HRESULT RemoveAll() override {
        objects_.clear();
        next_ = 0;
        return S_OK;
    }
    HRESULT Find(IUnknown* object, VARIANT_BOOL* found) override {
        if (!found) return E_POINTER;
        *found = IndexOf(object) < objects_.size() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT Next(IUnknown** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (next_ >= objects_.size()) return S_FALSE;
        *object = objects_[next_++];
        (*object)->AddRef();
        return S_OK;
    }
    HRESULT Reset() override {
        next_ = 0;
        return S_OK;
    }
    HRESULT get_Count(long* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<long>(objects_.size());
        return S_OK;
    }

private:
    // By identity (the objects' IUnknown).
    std::size_t IndexOf(IUnknown* object) const {
        _com_ptr_t<IUnknown> key;
        if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&key));
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            _com_ptr_t<IUnknown> held;
            objects_[i]->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&held));
            if (held == key) return i;
        }
        return objects_.size();
    }

    std::vector<_com_ptr_t<IUnknown>> objects_;
    std::size_t next_ = 0;
};

}  // namespace

_com_ptr_t<IHostSet> NewSet() { return _com_ptr_t<IHostSet>(static_cast<IHostSet*>(new SetObject), false); }

void RegisterSetClass() {
    com::RegisterClass(CLSID_HostSet, u"", [](IUnknown** out) {
        *out = static_cast<IHostSet*>(new SetObject);
        return S_OK;
    });
}

void UnregisterSetClass() { com::UnregisterClass(CLSID_HostSet); }

}  // namespace hostcarto
