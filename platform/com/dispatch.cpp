/*
 * Serves late-bound calls from a static member table: names become ids, an id and its call flags
 * pick a row, and the row's invoker runs on arguments already put in order and coerced. The
 * constructor builds the id index once and Find reads it for each call, so the table must not
 * change afterwards. Invoke owns its coerced copies until the call ends and writes to the caller's
 * by-reference targets after the invoker has succeeded. Failures and exceptions travel through the
 * thread's error information, which FillExcepInfo takes and turns into EXCEPINFO. The type
 * information object reads the same rows and keeps a reference to the table.
 */
#include "platform/com/dispatch.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "platform/com/error.h"

namespace com {

namespace {

// Folds ASCII letters alone, without a locale: u'a' (97) becomes u'A' (65), while an accented
// letter matches just its own case.
char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool SameName(const char16_t* a, const char16_t* b) {
    for (; *a && *b; ++a, ++b)
        if (Fold(*a) != Fold(*b)) return false;
    // The loop ends when either name does, so this holds only if both ended together: "Add"
    // against "AddX" compares 0 with u'X' and fails.
    return *a == *b;
}

bool KindServes(MemberKind k, WORD flags) {
    switch (k) {
        case MemberKind::Method:
        case MemberKind::Get: return (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) != 0;
        case MemberKind::Put: return (flags & DISPATCH_PROPERTYPUT) != 0;
        case MemberKind::PutRef: return (flags & DISPATCH_PROPERTYPUTREF) != 0;
    }
    return false;
}

BSTR Alloc(const std::u16string& s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

// Storage of n values, inline for the common small counts.
template <class T, std::size_t N = 8>
class SmallArray {
public:
    // p_ points at whichever store is in use, so the accessors need no test. With the default N, 8
    // values stay inline and 9 go to the heap.
    SmallArray(std::size_t n, const T& init) : n_(n) {
        if (n > N) {
            heap_.assign(n, init);
            p_ = heap_.data();
        } else {
            for (std::size_t i = 0; i < n; ++i) inline_[i] = init;
            p_ = inline_;
        }
    }
    // A member-wise copy would leave p_ pointing into the source object's inline_, so copying is
    // ruled out.
    SmallArray(const SmallArray&) = delete;
    SmallArray& operator=(const SmallArray&) = delete;
    T& operator[](std::size_t i) { return p_[i]; }
    T* data() { return p_; }
    std::size_t size() const { return n_; }

private:
    T inline_[N];
    std::vector<T> heap_;
    T* p_;
    std::size_t n_;
};

// The arguments of one call, owned.
struct Args {
    SmallArray<VARIANT> v;
    explicit Args(std::size_t n) : v(n, VARIANT{}) {
        for (std::size_t i = 0; i < n; ++i) VariantInit(&v[i]);
    }
    // Runs on every way out of Invoke, early returns included, so coerced strings and references
    // are freed even when a later argument fails.
    ~Args() {
        for (std::size_t i = 0; i < v.size(); ++i) VariantClear(&v[i]);
    }
};

// Writes a by-reference parameter's final value into the caller's target.
void CopyBack(const VARIANT& value, VARIANT& target) {
    // The kind the caller's reference points at: VT_BYREF | VT_I4 gives VT_I4. An argument passed
    // by value has no target and is left alone, even when the parameter is marked kByRef.
    const VARTYPE base = static_cast<VARTYPE>(target.vt & ~VT_BYREF);
    if (!(target.vt & VT_BYREF) || !target.byref) return;
    if (base == VT_VARIANT) {
        VariantCopy(target.pvarVal, &value);
        return;
    }
    VARIANT c;
    VariantInit(&c);
    // The invoker may have left another kind in its argument, so the value is converted to the
    // target's own kind first. When that fails, the target keeps its old value and the call still
    // counts as a success.
    if (FAILED(VariantChangeType(&c, &value, 0, base))) return;
    switch (base) {
        case VT_I2: *target.piVal = c.iVal; break;
        case VT_I4: *target.plVal = c.lVal; break;
        case VT_R8: *target.pdblVal = c.dblVal; break;
        case VT_BOOL: *target.pboolVal = c.boolVal; break;
        case VT_BSTR:
            // The target owns its old string, which is freed before the new one replaces it.
            // Setting c.vt to VT_EMPTY hands the new string over; otherwise the VariantClear below
            // would free what the caller now holds.
            SysFreeString(*target.pbstrVal);
            *target.pbstrVal = c.bstrVal;
            c.vt = VT_EMPTY;
            break;
        default: break;
    }
    VariantClear(&c);
}

// ---- Type information over a table -----------------------------------------

// One function description with the storage it points into.
struct FuncBlock : FUNCDESC {
    std::vector<ELEMDESC> params;
    std::vector<TYPEDESC> pointees;
};

class TypeInfoObject final : public Object<ITypeInfo> {
public:
    explicit TypeInfoObject(const DispatchTable& table) : table_(table) {}

    HRESULT GetTypeAttr(TYPEATTR** out) override {
        if (!out) return E_INVALIDARG;
        // Allocated with new to match the delete in ReleaseTypeAttr, so the caller has to give it
        // back there.
        auto* a = new TYPEATTR{};
        a->guid = table_.Iid();
        a->memidConstructor = MEMBERID_NIL;
        a->memidDestructor = MEMBERID_NIL;
        a->typekind = TKIND_DISPATCH;
        a->cFuncs = static_cast<WORD>(table_.Members().size());
        // Seven slots: three of IUnknown and four of IDispatch. The members are counted in cFuncs,
        // not here.
        a->cbSizeVft = 7 * sizeof(void*);
        a->cbAlignment = alignof(void*);
        a->wTypeFlags = TYPEFLAG_FDISPATCHABLE;
        a->wMajorVerNum = 1;
        *out = a;
        return S_OK;
    }
    HRESULT GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
    HRESULT GetFuncDesc(UINT index, FUNCDESC** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        if (index >= table_.Members().size()) return TYPE_E_ELEMENTNOTFOUND;
        const Member& m = table_.Members()[index];
        auto b = std::make_unique<FuncBlock>();
        // Both arrays get their full size before any address is taken. Growing them later would
        // move the elements and leave lptdesc and lprgelemdescParam dangling.
        b->params.resize(m.params.size());
        b->pointees.resize(m.params.size());
        std::size_t i = 0;
        SHORT optional = 0;
        for (const Param& p : m.params) {
            ELEMDESC& e = b->params[i];
            e = {};
            // A by-reference parameter is described as a pointer to its kind, with the pointee
            // held in the parallel array at the same index, and flagged as both in and out.
            if (p.flags & kByRef) {
                b->pointees[i].vt = p.vt;
                e.tdesc.vt = VT_PTR;
                e.tdesc.lptdesc = &b->pointees[i];
                e.paramdesc.wParamFlags = PARAMFLAG_FIN | PARAMFLAG_FOUT;
            } else {
                e.tdesc.vt = p.vt;
                e.paramdesc.wParamFlags = PARAMFLAG_FIN;
            }
            if (p.flags & kOptional) {
                e.paramdesc.wParamFlags |= PARAMFLAG_FOPT;
                ++optional;
            }
            ++i;
        }
        FUNCDESC& d = *b;
        // Assigning through the base reference resets the FUNCDESC fields and leaves the two
        // vectors of the block untouched.
        d = {};
        d.memid = m.dispid;
        d.lprgelemdescParam = b->params.empty() ? nullptr : b->params.data();
        d.funckind = FUNC_DISPATCH;
        d.invkind = m.kind == MemberKind::Method ? INVOKE_FUNC
                    : m.kind == MemberKind::Get  ? INVOKE_PROPERTYGET
                    : m.kind == MemberKind::Put  ? INVOKE_PROPERTYPUT
                                                 : INVOKE_PROPERTYPUTREF;
        d.callconv = CC_STDCALL;
        d.cParams = static_cast<SHORT>(m.params.size());
        d.cParamsOpt = optional;
        // Rows are numbered as if they followed the seven IDispatch slots in table order: with
        // 8-byte pointers, row 2 gets (7 + 2) * 8 = 72.
        d.oVft = static_cast<SHORT>((7 + index) * sizeof(void*));
        d.elemdescFunc.tdesc.vt = m.result == VT_EMPTY ? static_cast<VARTYPE>(VT_VOID) : m.result;
        *out = b.release();
        return S_OK;
    }
    HRESULT GetVarDesc(UINT, VARDESC**) override { return TYPE_E_ELEMENTNOTFOUND; }
    HRESULT GetNames(MEMBERID memid, BSTR* names, UINT max, UINT* count) override {
        if (!names || !count) return E_INVALIDARG;
        *count = 0;
        // The first row with the id supplies the names, so a property with separate read and write
        // rows is described by whichever comes first in the table. The member's name goes first,
        // then its parameters, up to max; the caller frees the strings.
        for (const Member& m : table_.Members()) {
            if (m.dispid != memid) continue;
            if (max == 0) return S_OK;
            names[(*count)++] = SysAllocString(m.name);
            for (const Param& p : m.params) {
                // A put's value has no name of its own to callers.
                if (*count >= max || (m.kind != MemberKind::Method && m.kind != MemberKind::Get && &p == m.params.end() - 1))
                    break;
                names[(*count)++] = SysAllocString(p.name);
            }
            return S_OK;
        }
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetRefTypeOfImplType(UINT, HREFTYPE*) override { return TYPE_E_ELEMENTNOTFOUND; }
    HRESULT GetImplTypeFlags(UINT, INT*) override { return TYPE_E_ELEMENTNOTFOUND; }
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
        return table_.GetIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                   UINT* argErr) override {
        if (!instance) return E_INVALIDARG;
        // The cast from void* adjusts nothing, so instance must have been an IDispatch pointer
        // when it was converted. The call then passes through the object's own Invoke.
        return static_cast<IDispatch*>(instance)->Invoke(memid, IID_NULL, 0, flags, params, result, excep, argErr);
    }
    HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* context, BSTR* file) override {
        const char16_t* found = nullptr;
        // MEMBERID_NIL asks about the type itself rather than a member. Each output below is
        // optional, and the name is a new string for the caller to free.
        if (memid == MEMBERID_NIL) {
            found = table_.TypeName();
        } else {
            for (const Member& m : table_.Members())
                if (m.dispid == memid) {
                    found = m.name;
                    break;
                }
        }
        if (!found) return TYPE_E_ELEMENTNOTFOUND;
        if (name) *name = SysAllocString(found);
        if (doc) *doc = nullptr;
        if (context) *context = 0;
        if (file) *file = nullptr;
        return S_OK;
    }
    HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return TYPE_E_ELEMENTNOTFOUND; }
    HRESULT GetRefTypeInfo(HREFTYPE, ITypeInfo**) override { return TYPE_E_ELEMENTNOTFOUND; }
    HRESULT AddressOfMember(MEMBERID, INVOKEKIND, void**) override { return E_NOTIMPL; }
    HRESULT CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT GetMops(MEMBERID, BSTR* mops) override {
        if (mops) *mops = nullptr;
        return S_OK;
    }
    HRESULT GetContainingTypeLib(ITypeLib**, UINT*) override { return E_NOTIMPL; }
    void ReleaseTypeAttr(TYPEATTR* a) override { delete a; }
    void ReleaseFuncDesc(FUNCDESC* d) override {
        // The cast back to FuncBlock is needed to free the vectors too. It is valid just for
        // descriptions made by GetFuncDesc.
        delete static_cast<FuncBlock*>(d);
    }
    void ReleaseVarDesc(VARDESC*) override {}

private:
    const DispatchTable& table_;
};

// The answer to an invoker that threw: DISP_E_EXCEPTION with what it said.
HRESULT Failed(std::exception_ptr thrown, EXCEPINFO* excep, REFIID iid, const char16_t* source) {
    HRESULT hr;
    try {
        std::rethrow_exception(thrown);
    } catch (const _com_error& e) {
        // Puts the exception's own error information back on the thread, where FillExcepInfo below
        // picks it up.
        if (IErrorInfo* info = e.ErrorInfo()) {
            SetErrorInfo(0, info);
            info->Release();
        }
        // An exception carrying a success code must still be reported as a failure, hence E_FAIL.
        hr = FAILED(e.Error()) ? e.Error() : E_FAIL;
    } catch (const std::exception& e) {
        std::u16string text;
        // Each byte becomes one unit. Going through unsigned char keeps byte 0xE9 at U+00E9, where
        // a signed char would extend it to 0xFFE9.
        for (const char* p = e.what(); *p; ++p) text.push_back(static_cast<unsigned char>(*p));
        hr = ReportError(E_FAIL, iid, source, text);
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    FillExcepInfo(hr, excep);
    return DISP_E_EXCEPTION;
}

}  // namespace

DispatchTable::DispatchTable(std::span<const Member> members, const char16_t* typeName, REFIID iid)
    : members_(members), typeName_(typeName), iid_(iid) {
    for (std::size_t i = 0; i < members.size(); ++i) byId_.push_back({members[i].dispid, static_cast<unsigned>(i)});
    // The sort must be stable: Find takes the first row that fits, so rows sharing an id have to
    // keep their table order.
    std::stable_sort(byId_.begin(), byId_.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
    // Small ids, the usual case, index their first row directly.
    if (!byId_.empty() && byId_.front().id >= kDenseLow && byId_.back().id < kDenseLow + 4096) {
        dense_.assign(static_cast<std::size_t>(byId_.back().id - kDenseLow + 1), -1);
        // Walks backwards so that the lowest index of an id is written last and stays. With ids 1,
        // 2, 2 the table has 2 + 16 + 1 = 19 cells; cell 18 gets 2 and then 1, and cell 17 gets 0.
        // Ids in a gap keep -1.
        for (std::size_t i = byId_.size(); i-- > 0;) dense_[static_cast<std::size_t>(byId_[i].id - kDenseLow)] = static_cast<int>(i);
    }
}

HRESULT DispatchTable::GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const {
    if (!names || !ids) return E_INVALIDARG;
    if (count == 0) return S_OK;
    // Everything starts as unknown, so on DISP_E_UNKNOWNNAME the caller can see which names failed
    // and still use the others.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    const Member* found = nullptr;
    if (names[0])
        for (const Member& m : members_)
            if (SameName(m.name, names[0])) {
                found = &m;
                break;
            }
    if (!found) return DISP_E_UNKNOWNNAME;
    ids[0] = found->dispid;
    HRESULT hr = S_OK;
    // The remaining names are parameters of the member just found, and their ids are positions
    // from 0, left to right. Invoke reads the same numbers from rgdispidNamedArgs. Where rows
    // share a name, the first row's parameters are the ones searched.
    for (UINT i = 1; i < count; ++i) {
        DISPID k = 0;
        for (const Param& p : found->params) {
            if (names[i] && SameName(p.name, names[i])) {
                ids[i] = k;
                break;
            }
            ++k;
        }
        if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

const Member* DispatchTable::Find(DISPID id, WORD flags) const {
    const Member* any = nullptr;
    auto it = byId_.end();
    if (!dense_.empty()) {
        // Widened before the subtraction because id comes from the caller, and adding 16 to one
        // near the top of its range would overflow.
        const long long k = static_cast<long long>(id) - kDenseLow;
        if (k < 0 || k >= static_cast<long long>(dense_.size()) || dense_[static_cast<std::size_t>(k)] < 0) return nullptr;
        it = byId_.begin() + dense_[static_cast<std::size_t>(k)];
    } else {
        it = std::lower_bound(byId_.begin(), byId_.end(), id, [](const Row& r, DISPID d) { return r.id < d; });
    }
    // Both lookups give the first row of the id, and rows with the same id lie side by side. An
    // exact match returns at once, so the fallback is used only after all of them have been tried.
    for (; it != byId_.end() && it->id == id; ++it) {
        const Member& m = members_[it->row];
        if (KindServes(m.kind, flags)) return &m;
        // A put serves a put by reference and the other way round when
        // the class has only one of them.
        if (!any && (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) &&
            (m.kind == MemberKind::Put || m.kind == MemberKind::PutRef))
            any = &m;
    }
    return any;
}

HRESULT DispatchTable::Invoke(void* self, DISPID id, LCID lcid, WORD flags, DISPPARAMS* dp, VARIANT* result,
                              EXCEPINFO* excep, UINT* argErr) const {
    if (!dp) return E_INVALIDARG;
    if (dp->cArgs && !dp->rgvarg) return E_INVALIDARG;
    if (dp->cNamedArgs > dp->cArgs || (dp->cNamedArgs && !dp->rgdispidNamedArgs)) return E_INVALIDARG;
    const Member* m = Find(id, flags);
    if (!m) return DISP_E_MEMBERNOTFOUND;
    // A put without arguments is kept out so that the checks below reject it. A member with
    // optional parameters also takes the long way, since its invoker expects a filled slot for
    // each of them.
    if (dp->cArgs == 0 && m->params.size() == 0 && m->kind != MemberKind::Put && m->kind != MemberKind::PutRef) {
        // No arguments: the invoker alone, writing the caller's result in
        // place (plain numbers there hold nothing to free).
        VARIANT scratch;
        VARIANT* out = result ? result : &scratch;
        // Strings, objects, arrays and the like are released before being overwritten. Kinds up to
        // VT_DATE, and VT_BOOL, own nothing, so the call is saved. Unlike on the long path, the
        // caller's old result is gone even if the invoker then fails.
        if (result && result->vt > VT_DATE && result->vt != VT_BOOL) VariantClear(result);
        out->vt = VT_EMPTY;
        HRESULT hr;
        try {
            hr = m->invoke(self, nullptr, out);
        } catch (...) {
            VariantClear(out);
            return Failed(std::current_exception(), excep, iid_, typeName_);
        }
        if (FAILED(hr)) {
            VariantClear(out);
            FillExcepInfo(hr, excep);
            return DISP_E_EXCEPTION;
        }
        if (!result) VariantClear(&scratch);
        return S_OK;
    }
    const bool put = m->kind == MemberKind::Put || m->kind == MemberKind::PutRef;
    const std::size_t total = m->params.size();
    const Param* params = m->params.begin();

    // Slot of each argument of rgvarg among the parameters (-1: none yet).
    SmallArray<long> slotOf(dp->cArgs, -1);
    // Named arguments occupy the front of rgvarg and positional ones follow in reverse order. With
    // three arguments, one of them named for parameter 2, rgvarg[0] goes to slot 2, rgvarg[2] to
    // slot 0 and rgvarg[1] to slot 1.
    const UINT named = dp->cNamedArgs;
    const UINT positional = dp->cArgs - named;
    SmallArray<int> filled(total, 0);
    if (put) {
        // A put carries exactly one named argument, DISPID_PROPERTYPUT, which is the new value at
        // rgvarg[0]. It fills the last parameter; any index arguments before it are positional.
        if (named != 1 || dp->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT || total == 0) return DISP_E_PARAMNOTFOUND;
        slotOf[0] = static_cast<long>(total - 1);
        filled[total - 1] = 1;
    } else {
        for (UINT i = 0; i < named; ++i) {
            const DISPID k = dp->rgdispidNamedArgs[i];
            // Rejects an id outside the parameter list and one given twice. argErr is an index
            // into rgvarg, not a parameter number.
            if (k < 0 || static_cast<std::size_t>(k) >= total || filled[static_cast<std::size_t>(k)]) {
                if (argErr) *argErr = i;
                return DISP_E_PARAMNOTFOUND;
            }
            slotOf[i] = k;
            filled[static_cast<std::size_t>(k)] = 1;
        }
    }
    const std::size_t slots = put ? total - 1 : total;
    if (positional > slots) return DISP_E_BADPARAMCOUNT;
    for (UINT j = 0; j < positional; ++j) {
        const UINT at = dp->cArgs - 1 - j;  // left to right
        // A positional argument may not land on a parameter already given by name.
        if (filled[j]) return DISP_E_PARAMNOTFOUND;
        slotOf[at] = static_cast<long>(j);
        filled[j] = 1;
    }
    // From here on each argument has a slot in range, so the casts of slotOf below are sound, and
    // each empty slot belongs to an optional parameter.
    for (std::size_t k = 0; k < total; ++k)
        if (!filled[k] && !(params[k].flags & kOptional)) return DISP_E_BADPARAMCOUNT;

    Args args(total);
    for (std::size_t k = 0; k < total; ++k)
        if (!filled[k]) {
            args.v[k].vt = VT_ERROR;
            args.v[k].scode = DISP_E_PARAMNOTFOUND;
        }
    for (UINT i = 0; i < dp->cArgs; ++i) {
        const auto k = static_cast<std::size_t>(slotOf[i]);
        const VARIANT& src = dp->rgvarg[i];
        const VARIANT* value = &src;
        // Looks through a reference to a variant, so that the checks and the coercion see the
        // value inside it.
        if (src.vt == (VT_BYREF | VT_VARIANT) && src.pvarVal) value = src.pvarVal;
        // An omitted optional passed explicitly stays omitted.
        HRESULT hr;
        if (value->vt == VT_ERROR && value->scode == DISP_E_PARAMNOTFOUND && (params[k].flags & kOptional)) {
            hr = VariantCopy(&args.v[k], value);
        } else if (params[k].vt == VT_VARIANT) {
            // Even an uncoerced parameter is handed over by value: a VT_BYREF | VT_I4 argument
            // arrives as a VT_I4 copy, and changes reach the caller through CopyBack alone.
            hr = (value->vt & VT_BYREF)
                     ? VariantChangeTypeEx(&args.v[k], value, lcid, 0, static_cast<VARTYPE>(value->vt & ~VT_BYREF))
                     : VariantCopy(&args.v[k], value);
        } else {
            hr = VariantChangeTypeEx(&args.v[k], value, lcid, 0, params[k].vt);
        }
        if (FAILED(hr)) {
            if (argErr) *argErr = i;
            // Overflow keeps its own code; any other failed conversion is reported as a type
            // mismatch.
            return hr == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
        }
    }

    VARIANT out;
    VariantInit(&out);
    HRESULT hr;
    try {
        hr = m->invoke(self, args.v.data(), &out);
    } catch (...) {
        VariantClear(&out);
        return Failed(std::current_exception(), excep, iid_, typeName_);
    }
    if (FAILED(hr)) {
        VariantClear(&out);
        FillExcepInfo(hr, excep);
        return DISP_E_EXCEPTION;
    }
    // Reached only after success, so a failed call leaves the caller's variables as they were.
    // Omitted parameters have no entry in rgvarg and are not visited.
    for (UINT i = 0; i < dp->cArgs; ++i) {
        const auto k = static_cast<std::size_t>(slotOf[i]);
        if (params[k].flags & kByRef) CopyBack(args.v[k], dp->rgvarg[i]);
    }
    if (result) {
        // The old result is released, then out is moved in bit by bit. The caller owns the
        // contents from then on, so out must not be cleared on this branch.
        VariantClear(result);
        *result = out;
    } else {
        VariantClear(&out);
    }
    return S_OK;
}

HRESULT DispatchTable::TypeInfo(ITypeInfo** out) const {
    if (!out) return E_POINTER;
    *out = new TypeInfoObject(*this);
    return S_OK;
}

void FillExcepInfo(HRESULT hr, EXCEPINFO* excep) {
    IErrorInfo* info = nullptr;
    // Fetching the error information also removes it from the thread. It is done before the null
    // test on excep so that an old error cannot be attached to a later failure.
    if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
    const _com_error e(hr, info);
    if (!excep) return;
    // Overwrites without freeing, so excep must not hold live strings on entry. Fields not set
    // below, such as wCode and the deferred fill-in, stay zero.
    std::memset(excep, 0, sizeof *excep);
    std::u16string description = e.Description();
    if (description.empty()) description = e.ErrorMessage();
    excep->bstrSource = Alloc(e.Source());
    excep->bstrDescription = Alloc(description);
    const std::u16string file = e.HelpFile();
    if (!file.empty()) excep->bstrHelpFile = Alloc(file);
    excep->dwHelpContext = e.HelpContext();
    excep->scode = hr;
}

void ClearExcepInfo(EXCEPINFO* excep) {
    if (!excep) return;
    SysFreeString(excep->bstrSource);
    SysFreeString(excep->bstrDescription);
    SysFreeString(excep->bstrHelpFile);
    // Zeroing the freed pointers makes a second call harmless, as SysFreeString accepts null.
    std::memset(excep, 0, sizeof *excep);
}

}  // namespace com
