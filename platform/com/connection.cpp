#include "platform/com/connection.h"

#include "platform/win32/codepage.h"

#include <algorithm>
#include <new>

namespace com {

namespace {

IUnknown* Held(const CONNECTDATA& d) { return d.pUnk; }
IUnknown* Held(IConnectionPoint* p) { return p; }

// An enumerator over a snapshot of items, each held while it is listed.
template <class IEnum, class Item>
class Enumerator final : public Object<IEnum> {
public:
    explicit Enumerator(std::vector<Item> items, std::size_t at = 0) : items_(std::move(items)), at_(at) {
        for (const Item& i : items_) Held(i)->AddRef();
    }
    ~Enumerator() override {
        for (const Item& i : items_) Held(i)->Release();
    }

    HRESULT Next(ULONG n, Item* out, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        if (out == nullptr) return E_POINTER;
        if (n != 1 && fetched == nullptr) return E_INVALIDARG;
        ULONG done = 0;
        for (; done < n && at_ < items_.size(); ++done, ++at_) {
            out[done] = items_[at_];
            Held(out[done])->AddRef();
        }
        if (fetched) *fetched = done;
        return done == n ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG n) override {
        const std::size_t left = items_.size() - at_;
        at_ += std::min<std::size_t>(n, left);
        return n <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        at_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnum** out) override {
        if (out == nullptr) return E_POINTER;
        *out = new (std::nothrow) Enumerator(items_, at_);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::vector<Item> items_;
    std::size_t at_;
};

}  // namespace

ConnectionPoint::~ConnectionPoint() {
    for (const CONNECTDATA& d : sinks_) d.pUnk->Release();
}

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IConnectionPoint) return E_NOINTERFACE;
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* pIID) {
    if (pIID == nullptr) return E_POINTER;
    *pIID = iid_;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
    if (ppCPC == nullptr) return E_POINTER;
    *ppCPC = container_;
    container_->AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
    if (pdwCookie == nullptr) return E_POINTER;
    *pdwCookie = 0;
    if (pUnkSink == nullptr) return E_POINTER;
    IUnknown* sink = nullptr;
    if (FAILED(pUnkSink->QueryInterface(iid_, reinterpret_cast<void**>(&sink))) || sink == nullptr)
        return CONNECT_E_CANNOTCONNECT;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (next_ != 0) {  // 0 once every cookie has been given
            try {
                sinks_.push_back(CONNECTDATA{sink, next_});
            } catch (const std::bad_alloc&) {
                sink->Release();
                return E_OUTOFMEMORY;
            }
            *pdwCookie = next_++;
            return S_OK;
        }
    }
    sink->Release();
    return CONNECT_E_ADVISELIMIT;
}

HRESULT ConnectionPoint::Unadvise(DWORD dwCookie) {
    IUnknown* gone = nullptr;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = std::find_if(sinks_.begin(), sinks_.end(), [&](const CONNECTDATA& d) { return d.dwCookie == dwCookie; });
        if (dwCookie == 0 || it == sinks_.end()) return CONNECT_E_NOCONNECTION;
        gone = it->pUnk;
        sinks_.erase(it);
    }
    gone->Release();  // outside the lock: the sink's release may call back
    return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    *ppEnum = nullptr;
    std::vector<CONNECTDATA> copy;
    {
        std::lock_guard<std::mutex> g(lock_);
        copy = sinks_;
        for (const CONNECTDATA& d : copy) d.pUnk->AddRef();  // kept alive until the enumerator holds them
    }
    *ppEnum = new (std::nothrow) Enumerator<IEnumConnections, CONNECTDATA>(copy);
    for (const CONNECTDATA& d : copy) d.pUnk->Release();
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

std::vector<SinkRef> ConnectionPoint::Sinks() const {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<SinkRef> out;
    out.reserve(sinks_.size());
    for (const CONNECTDATA& d : sinks_) out.emplace_back(d.pUnk);
    return out;
}

HRESULT ConnectionPoint::FireDispatch(DISPID dispid, DISPPARAMS* params) const {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    HRESULT result = S_OK;
    ForEachSink([&](IUnknown* sink) {
        IDispatch* d = nullptr;
        HRESULT hr = sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d));
        if (SUCCEEDED(hr) && d) {
            hr = d->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params ? params : &none, nullptr,
                           nullptr, nullptr);
            d->Release();
        }
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    });
    return result;
}

ConnectionPoints::ConnectionPoints(IConnectionPointContainer* container, std::initializer_list<IID> interfaces) {
    for (const IID& iid : interfaces) points_.push_back(std::make_unique<ConnectionPoint>(container, iid));
}

HRESULT ConnectionPoints::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    std::vector<IConnectionPoint*> list;
    for (const auto& p : points_) list.push_back(p.get());
    *ppEnum = new (std::nothrow) Enumerator<IEnumConnectionPoints, IConnectionPoint*>(std::move(list));
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

HRESULT ConnectionPoints::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (ppCP == nullptr) return E_POINTER;
    *ppCP = nullptr;
    ConnectionPoint* p = Point(riid);
    if (p == nullptr) return CONNECT_E_NOCONNECTION;
    p->AddRef();
    *ppCP = p;
    return S_OK;
}

ConnectionPoint* ConnectionPoints::Point(REFIID riid) {
    for (const auto& p : points_)
        if (p->Interface() == riid) return p.get();
    return nullptr;
}

}  // namespace com
