// IDispatch and ITypeInfo from one member table per class.
//
// A class lists its members once, in interface order:
//
//   static const com::Member kMembers[] = {
//       {u"Add", 1, com::MemberKind::Method, {{u"a", VT_I4}, {u"b", VT_I4, com::kOptional}}, VT_I4,
//        [](void* self, VARIANT* args, VARIANT* result) { ... }},
//       {u"Name", 2, com::MemberKind::Get, {}, VT_BSTR, ...},
//       {u"Name", 2, com::MemberKind::Put, {{u"value", VT_BSTR}}, VT_EMPTY, ...},
//   };
//
// and derives from com::Dispatch<Self, I> with `static const
// com::DispatchTable& Table()`. A table is a static array, as above: the
// parameter lists live as long as it only in that form. Names ignore letter case. Invoke checks the
// argument count (DISP_E_BADPARAMCOUNT), gives each argument the
// parameter's kind with VariantChangeTypeEx under the caller's locale
// (VT_VARIANT takes it as it is), a missing optional as VT_ERROR
// DISP_E_PARAMNOTFOUND, and hands the invoker the arguments left to right;
// a put's new value is its last parameter. By-reference parameters are
// copied back to the caller's by-reference arguments after a successful
// call. An invoker that fails (or throws) makes Invoke answer
// DISP_E_EXCEPTION with the thread's error information in EXCEPINFO. The
// type information is generated from the same table: one function
// description per row, in table order.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "platform/com/idispatch.h"
#include "platform/com/typeinfo.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace com {

enum class MemberKind { Method, Get, Put, PutRef };

inline constexpr unsigned kOptional = 1;
inline constexpr unsigned kByRef = 2;

struct Param {
    const char16_t* name;
    VARTYPE vt;             // the kind the argument is coerced to; VT_VARIANT: none
    unsigned flags = 0;     // kOptional, kByRef
};

// The invoker of one member: self is the object, args the coerced
// arguments left to right (the invoker may change them; by-reference ones
// go back to the caller), result a VT_EMPTY variant to fill. It answers a
// failure with the thread's error information set (com::ReportError).
using Invoker = HRESULT (*)(void* self, VARIANT* args, VARIANT* result);

struct Member {
    const char16_t* name;
    DISPID dispid;
    MemberKind kind;
    std::initializer_list<Param> params;
    VARTYPE result;  // VT_EMPTY for none
    Invoker invoke;
};

// The dispatch logic over a member table (kept by the class, static).
class DispatchTable {
public:
    // members must outlive the table; typeName and iid describe the
    // interface in the type information.
    DispatchTable(std::span<const Member> members, const char16_t* typeName, REFIID iid);

    std::span<const Member> Members() const { return members_; }
    const char16_t* TypeName() const { return typeName_; }
    const IID& Iid() const { return iid_; }

    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const;
    HRESULT Invoke(void* self, DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, UINT* argErr) const;
    // A new type information object over this table (one reference).
    HRESULT TypeInfo(ITypeInfo** out) const;

    // The row serving a call of id with flags, or null.
    const Member* Find(DISPID id, WORD flags) const;

private:
    struct Row {
        DISPID id;
        unsigned row;
    };
    std::span<const Member> members_;
    const char16_t* typeName_;
    IID iid_;
    std::vector<Row> byId_;  // rows by dispid, table order within one id
    static constexpr DISPID kDenseLow = -16;
    std::vector<int> dense_;  // id - kDenseLow -> first index in byId_, or -1
};

// Fills excep (may be null) from the calling thread's error information
// (taken) for the failure hr; the description falls back to hr's text.
void FillExcepInfo(HRESULT hr, EXCEPINFO* excep);
// Frees the texts of excep and zeroes it.
void ClearExcepInfo(EXCEPINFO* excep);

// IDispatch (or the dual interface I on it) served from Derived::Table().
template <class Derived, class I = IDispatch, class... More>
class Dispatch : public Object<I, More...> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (!count) return E_INVALIDARG;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        return Derived::Table().TypeInfo(out);
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        return Derived::Table().GetIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, UINT* argErr) override {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        return Derived::Table().Invoke(static_cast<Derived*>(this), id, lcid, flags, params, result, excep, argErr);
    }
};

}  // namespace com

#pragma GCC visibility pop
