// Connection points: an object's outgoing interfaces and the sinks advised
// on them.
//
// A container object keeps a ConnectionPoints member (one point per
// outgoing interface) and answers IConnectionPointContainer through it. A
// point lives inside its container: its AddRef and Release go to the
// container. Cookies start at 1 and are never given twice while the point
// lives. Delivery runs over a snapshot of the sinks taken when it starts, in
// Advise order, each sink held for the call: a sink that unadvises itself or
// another sink during a call neither breaks the delivery nor loses a sink
// its call.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/com/idispatch.h"
#include "platform/com/unknown.h"

inline constexpr IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IEnumConnectionPoints = {
    0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IConnectionPoint = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IEnumConnections = {0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

#define CONNECT_E_NOCONNECTION ((HRESULT)0x80040200L)
#define CONNECT_E_ADVISELIMIT ((HRESULT)0x80040201L)
#define CONNECT_E_CANNOTCONNECT ((HRESULT)0x80040202L)

struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};

struct IConnectionPoint;
struct IConnectionPointContainer;

struct IEnumConnections : IUnknown {
    static constexpr const IID& iid = IID_IEnumConnections;
    // Up to cConnections entries, each pUnk with a reference; S_FALSE when fewer.
    virtual HRESULT Next(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** ppEnum) = 0;
};

struct IEnumConnectionPoints : IUnknown {
    static constexpr const IID& iid = IID_IEnumConnectionPoints;
    virtual HRESULT Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** ppEnum) = 0;
};

struct IConnectionPoint : IUnknown {
    static constexpr const IID& iid = IID_IConnectionPoint;
    virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    // The sink is asked for the point's interface (CONNECT_E_CANNOTCONNECT
    // when it has none) and kept with that reference until Unadvise.
    virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    // CONNECT_E_NOCONNECTION for a cookie not advised here.
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;
};

struct IConnectionPointContainer : IUnknown {
    static constexpr const IID& iid = IID_IConnectionPointContainer;
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    // CONNECT_E_NOCONNECTION for an interface without a point.
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;
};

namespace com {

// A held reference (released at destruction).
class SinkRef {
public:
    explicit SinkRef(IUnknown* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    SinkRef(SinkRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    SinkRef& operator=(SinkRef&& o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    SinkRef(const SinkRef&) = delete;
    SinkRef& operator=(const SinkRef&) = delete;
    ~SinkRef() {
        if (p_) p_->Release();
    }
    IUnknown* get() const { return p_; }

private:
    IUnknown* p_;
};

class ConnectionPoint final : public IConnectionPoint {
public:
    // container: the object the point lives in (not referenced: it owns the
    // point).
    ConnectionPoint(IConnectionPointContainer* container, REFIID iid) : container_(container), iid_(iid) {}
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;
    // Releases the sinks still advised.
    ~ConnectionPoint();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return container_->AddRef(); }
    ULONG Release() override { return container_->Release(); }
    HRESULT GetConnectionInterface(IID* pIID) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    HRESULT Unadvise(DWORD dwCookie) override;
    HRESULT EnumConnections(IEnumConnections** ppEnum) override;

    const IID& Interface() const { return iid_; }
    // The sinks advised now, in Advise order, each held.
    std::vector<SinkRef> Sinks() const;
    // Calls f(sink) for each sink of the snapshot (the pointer Advise got
    // for the point's interface).
    template <class F>
    void ForEachSink(F&& f) const {
        for (const SinkRef& s : Sinks()) f(s.get());
    }
    // Invoke(dispid, DISPATCH_METHOD, params) on each sink of the snapshot
    // through its IDispatch; every sink is called, the first failure is the
    // result (S_OK when all succeed or there is no sink).
    HRESULT FireDispatch(DISPID dispid, DISPPARAMS* params) const;

private:
    IConnectionPointContainer* container_;
    IID iid_;
    mutable std::mutex lock_;
    std::vector<CONNECTDATA> sinks_;  // pUnk with the reference Advise took
    DWORD next_ = 1;
};

// The points of a container object, one per outgoing interface.
class ConnectionPoints {
public:
    ConnectionPoints(IConnectionPointContainer* container, std::initializer_list<IID> interfaces);

    // The container's two operations.
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum);
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP);

    // The point of an interface of the list, or null.
    ConnectionPoint* Point(REFIID riid);

private:
    std::vector<std::unique_ptr<ConnectionPoint>> points_;
};

}  // namespace com

#pragma GCC visibility pop
