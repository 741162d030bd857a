#include "platform/com/connection.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

constexpr IID IID_IEvents = {0x7C0E0001, 0x2222, 0x4333, {0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x01}};
constexpr IID IID_IDispEvents = {0x7C0E0002, 0x2222, 0x4333, {0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x02}};
constexpr IID IID_IOther = {0x7C0E0003, 0x2222, 0x4333, {0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x03}};

struct IEvents : IUnknown {
    static constexpr const IID& iid = IID_IEvents;
    virtual HRESULT Changed(LONG what) = 0;
};

// An event source with two outgoing interfaces.
class Source final : public com::Object<IConnectionPointContainer> {
public:
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** e) override { return points_.EnumConnectionPoints(e); }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** p) override {
        return points_.FindConnectionPoint(riid, p);
    }
    void Fire(LONG what) {
        points_.Point(IID_IEvents)->ForEachSink([&](IUnknown* s) { static_cast<IEvents*>(s)->Changed(what); });
    }
    com::ConnectionPoint& Events() { return *points_.Point(IID_IEvents); }
    com::ConnectionPoint& Disp() { return *points_.Point(IID_IDispEvents); }

private:
    com::ConnectionPoints points_{this, {IID_IEvents, IID_IDispEvents}};
};

// A sink that records its calls and may run an action during one.
class Sink final : public com::Object<IEvents> {
public:
    explicit Sink(std::vector<int>& log, int id) : log_(log), id_(id) {}
    HRESULT Changed(LONG what) override {
        log_.push_back(id_ * 100 + what);
        if (during) during();
        return S_OK;
    }
    std::function<void()> during;

private:
    std::vector<int>& log_;
    int id_;
};

// A dispatch sink: Invoke records the dispid and the first argument.
class DispSink final : public com::Object<IDispatch> {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IDispEvents) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        return Object::QueryInterface(riid, ppv);
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
        calls.push_back({id, flags, p->cArgs ? p->rgvarg[0].lVal : -1});
        return id == 99 ? DISP_E_MEMBERNOTFOUND : S_OK;
    }
    struct Call {
        DISPID id;
        WORD flags;
        LONG arg;
    };
    std::vector<Call> calls;
};

TEST(ServerConnectionPoints, CookiesStartAtOneAndAreNeverReused) {
    Source* source = new Source;
    std::vector<int> log;
    Sink* a = new Sink(log, 1);
    IConnectionPoint* point = nullptr;
    ASSERT_EQ(source->FindConnectionPoint(IID_IEvents, &point), S_OK);
    EXPECT_EQ(source->FindConnectionPoint(IID_IOther, &point), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(source->FindConnectionPoint(IID_IEvents, &point), S_OK);
    point->Release();  // one of the two finds
    std::vector<DWORD> cookies;
    for (int i = 0; i < 3; ++i) {
        DWORD c = 0;
        ASSERT_EQ(point->Advise(a->Identity(), &c), S_OK);
        cookies.push_back(c);
    }
    EXPECT_EQ(cookies, (std::vector<DWORD>{1, 2, 3}));
    EXPECT_EQ(point->Unadvise(2), S_OK);
    EXPECT_EQ(point->Unadvise(2), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(0), CONNECT_E_NOCONNECTION);
    DWORD c = 0;
    ASSERT_EQ(point->Advise(a->Identity(), &c), S_OK);
    EXPECT_EQ(c, 4u);  // not 2 again
    // A sink without the interface cannot connect.
    class Mute final : public com::Object<IConnectionPointContainer> {
        HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
        HRESULT FindConnectionPoint(REFIID, IConnectionPoint**) override { return E_NOTIMPL; }
    };
    Mute* mute = new Mute;
    EXPECT_EQ(point->Advise(mute->Identity(), &c), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(c, 0u);
    mute->Release();
    // The connections, listed.
    IEnumConnections* e = nullptr;
    ASSERT_EQ(point->EnumConnections(&e), S_OK);
    CONNECTDATA d[4] = {};
    ULONG got = 0;
    EXPECT_EQ(e->Next(4, d, &got), S_FALSE);
    ASSERT_EQ(got, 3u);
    EXPECT_EQ(d[0].dwCookie, 1u);
    EXPECT_EQ(d[1].dwCookie, 3u);
    EXPECT_EQ(d[2].dwCookie, 4u);
    for (ULONG i = 0; i < got; ++i) d[i].pUnk->Release();
    e->Release();
    IConnectionPointContainer* back = nullptr;
    ASSERT_EQ(point->GetConnectionPointContainer(&back), S_OK);
    EXPECT_EQ(back, static_cast<IConnectionPointContainer*>(source));
    back->Release();
    point->Release();
    a->Release();
    source->Release();  // the sinks still advised go with it
}

// A sink that unadvises itself and the next sink during a delivery: every
// sink of the snapshot is called once, in Advise order, and the next
// delivery reaches only those still advised.
TEST(ServerConnectionPoints, ReentrantUnadviseDuringDelivery) {
    Source* source = new Source;
    std::vector<int> log;
    Sink* sinks[3] = {new Sink(log, 1), new Sink(log, 2), new Sink(log, 3)};
    DWORD cookies[3] = {};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(source->Events().Advise(sinks[i]->Identity(), &cookies[i]), S_OK);
    for (Sink* s : sinks) s->Release();  // the point holds them now
    sinks[0]->during = [&] {
        EXPECT_EQ(source->Events().Unadvise(cookies[0]), S_OK);  // itself: its last reference
        EXPECT_EQ(source->Events().Unadvise(cookies[1]), S_OK);  // the next one
    };
    source->Fire(5);
    EXPECT_EQ(log, (std::vector<int>{105, 205, 305}));
    log.clear();
    source->Fire(6);
    EXPECT_EQ(log, (std::vector<int>{306}));
    source->Release();
}

TEST(ServerConnectionPoints, DispatchSinksByDispid) {
    Source* source = new Source;
    DispSink* a = new DispSink;
    DispSink* b = new DispSink;
    DWORD ca = 0, cb = 0;
    ASSERT_EQ(source->Disp().Advise(a->Identity(), &ca), S_OK);
    ASSERT_EQ(source->Disp().Advise(b->Identity(), &cb), S_OK);
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_I4;
    arg.lVal = 42;
    DISPPARAMS params{&arg, nullptr, 1, 0};
    EXPECT_EQ(source->Disp().FireDispatch(7, &params), S_OK);
    EXPECT_EQ(source->Disp().FireDispatch(99, nullptr), DISP_E_MEMBERNOTFOUND);  // both still called
    for (DispSink* s : {a, b}) {
        ASSERT_EQ(s->calls.size(), 2u);
        EXPECT_EQ(s->calls[0].id, 7);
        EXPECT_EQ(s->calls[0].flags, DISPATCH_METHOD);
        EXPECT_EQ(s->calls[0].arg, 42);
        EXPECT_EQ(s->calls[1].id, 99);
        EXPECT_EQ(s->calls[1].arg, -1);
    }
    EXPECT_EQ(source->Disp().Unadvise(ca), S_OK);
    EXPECT_EQ(source->Disp().Unadvise(cb), S_OK);
    a->Release();
    b->Release();
    // The container lists both points.
    IEnumConnectionPoints* e = nullptr;
    ASSERT_EQ(source->EnumConnectionPoints(&e), S_OK);
    IConnectionPoint* p[3] = {};
    ULONG got = 0;
    EXPECT_EQ(e->Next(3, p, &got), S_FALSE);
    ASSERT_EQ(got, 2u);
    IID iid{};
    p[1]->GetConnectionInterface(&iid);
    EXPECT_TRUE(iid == IID_IDispEvents);
    p[0]->Release();
    p[1]->Release();
    e->Release();
    source->Release();
}

}  // namespace
