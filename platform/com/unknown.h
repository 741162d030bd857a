// IUnknown, interface identities and the counted-object base.
//
// An interface is an abstract class on IUnknown with its operations in slot
// order (slots 0..2 are QueryInterface, AddRef, Release). Each interface
// names its identifier as `static constexpr const IID& iid` and, when it
// extends another interface than IUnknown, that interface as `using base`,
// so a query for any interface of the chain finds the object.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <atomic>
#include <tuple>
#include <type_traits>

#include "platform/win32/types.h"

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
    static constexpr const IID& iid = IID_IUnknown;
    // S_OK and *ppv with one reference, or E_NOINTERFACE and *ppv null;
    // E_POINTER for a null ppv.
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

#define E_NOTINITIALIZED ((HRESULT)0x80070015L)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3L)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008L)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000AL)
#define DISP_E_BADINDEX ((HRESULT)0x8002000BL)
#define DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000DL)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005L)
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004L)

namespace com {

namespace detail {
template <class I, class = void>
struct BaseOf {
    using type = void;
};
template <class I>
struct BaseOf<I, std::void_t<typename I::base>> {
    using type = typename I::base;
};

// The pointer to the interface of p's chain that riid names (riid must be
// one of them or IUnknown).
template <class I>
void* CastChain(I* p, REFIID riid) {
    if (riid == I::iid) return p;
    using B = typename BaseOf<I>::type;
    if constexpr (!std::is_void_v<B>)
        return CastChain<B>(p, riid);
    else
        return static_cast<IUnknown*>(p);
}
}  // namespace detail

// True when riid names I or an interface that I extends (IUnknown included).
template <class I>
constexpr bool Implements(REFIID riid) {
    if (riid == I::iid) return true;
    using B = typename detail::BaseOf<I>::type;
    if constexpr (!std::is_void_v<B>)
        return Implements<B>(riid);
    else
        return riid == IID_IUnknown;
}

// A counted object implementing the interfaces Is (and every interface they
// extend). It is made with one reference, which the creator hands over, and
// deletes itself when the count drops to zero. The IUnknown of its identity
// is that of the first interface. A derived class that answers further
// interfaces overrides QueryInterface and calls Object::QueryInterface last.
template <class... Is>
class Object : public Is... {
    using First = std::tuple_element_t<0, std::tuple<Is...>>;

public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown) {
            *ppv = Identity();
        } else {
            (void)((Implements<Is>(riid) ? (*ppv = detail::CastChain<Is>(this, riid), true) : false) || ...);
        }
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    IUnknown* Identity() { return static_cast<First*>(this); }

protected:
    virtual ~Object() = default;

private:
    std::atomic<ULONG> refs_{1};
};

// A counted object that can live inside an outer object (aggregation). The
// IUnknown calls of its interfaces go to the controlling unknown: the outer
// object when there is one, else its own. Inner() is its own,
// non-delegating IUnknown: the creator hands that out (one reference) to
// the outer object, which forwards its queries for the inner interfaces
// there. The object deletes itself when the inner count drops to zero.
template <class... Is>
class Aggregable : public Is... {
public:
    explicit Aggregable(IUnknown* outer) : inner_(*this), outer_(outer ? outer : &inner_) {}
    Aggregable(const Aggregable&) = delete;
    Aggregable& operator=(const Aggregable&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return outer_->QueryInterface(riid, ppv); }
    ULONG AddRef() override { return outer_->AddRef(); }
    ULONG Release() override { return outer_->Release(); }

    IUnknown* Inner() { return &inner_; }
    IUnknown* Outer() { return outer_; }

protected:
    virtual ~Aggregable() = default;
    // The interface riid names, or null; a derived class that answers
    // further interfaces overrides it and calls Aggregable::Find last.
    virtual void* Find(REFIID riid) {
        void* p = nullptr;
        (void)((Implements<Is>(riid) ? (p = detail::CastChain<Is>(this, riid), true) : false) || ...);
        return p;
    }

private:
    class NonDelegating final : public IUnknown {
    public:
        explicit NonDelegating(Aggregable& self) : self_(self) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override {
            if (!ppv) return E_POINTER;
            *ppv = nullptr;
            if (riid == IID_IUnknown) {
                *ppv = this;
                AddRef();
                return S_OK;
            }
            void* p = self_.Find(riid);
            if (!p) return E_NOINTERFACE;
            static_cast<IUnknown*>(self_.Identity())->AddRef();  // the controlling unknown's count
            *ppv = p;
            return S_OK;
        }
        ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
        ULONG Release() override {
            const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
            if (left == 0) delete &self_;
            return left;
        }

    private:
        Aggregable& self_;
        std::atomic<ULONG> refs_{1};
    };
    using First = std::tuple_element_t<0, std::tuple<Is...>>;
    First* Identity() { return static_cast<First*>(this); }

    NonDelegating inner_;
    IUnknown* outer_;
};

}  // namespace com

#pragma GCC visibility pop
