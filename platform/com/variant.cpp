/*
 * Manages what VARIANT values and one-dimensional arrays own, and compares strings. Clearing
 * releases the content and copying duplicates it: strings and arrays are cloned, objects gain a
 * reference, by-reference values go on sharing their storage. An array carries its element kind in
 * a block around the SAFEARRAY, and that kind decides how elements are freed and copied. The two
 * halves call each other, since a variant may hold an array and an array may hold variants. A
 * locked array cannot be destroyed, so a variant holding one can be neither cleared nor
 * overwritten by VariantCopy until it is unlocked.
 */
#include "platform/com/variant.h"

#include "platform/com/idispatch.h"

#include "platform/win32/time.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// An array and its element kind, allocated together.
struct ArrayBlock {
    // Must stay the first member: BlockOf casts a SAFEARRAY pointer straight back to its block, so
    // the functions here accept only arrays made by SafeArrayCreateVector.
    SAFEARRAY sa;
    VARTYPE vt;
};

ArrayBlock* BlockOf(SAFEARRAY* psa) { return reinterpret_cast<ArrayBlock*>(psa); }

// Element size of a kind arrays hold; 0 for any other kind.
ULONG ElementSize(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_DATE:
        case VT_CY:
            return 8;
        case VT_BSTR:
            return sizeof(BSTR);
        case VT_UNKNOWN:
            return sizeof(IUnknown*);
        case VT_VARIANT:
            return sizeof(VARIANT);
        default:
            // Zero also serves as a refusal: SafeArrayCreateVector makes no array of such a kind
            // and VariantClear rejects one. VT_DISPATCH ends here, although a VARIANT may hold a
            // single one.
            return 0;
    }
}

// Kinds a VARIANT holds by value.
bool ScalarKind(VARTYPE vt) {
    // Strings and objects are left out because a bitwise copy is not enough for them; VariantClear
    // and VariantCopy give them branches of their own.
    return vt <= VT_UINT && vt != VT_BSTR && vt != VT_UNKNOWN && vt != VT_VARIANT && ElementSize(vt) != 0;
}

// Copies by byte length, not up to a terminator, so embedded zero units and an odd byte count
// survive.
BSTR CopyBstr(BSTR s) { return s ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s)) : nullptr; }

// Releases element i's resources.
void FreeElement(VARTYPE vt, void* at) {
    // A string or object slot keeps its stale pointer, so the caller must overwrite the slot or
    // free the storage next.
    if (vt == VT_BSTR) {
        SysFreeString(*static_cast<BSTR*>(at));
    } else if (vt == VT_UNKNOWN) {
        if (IUnknown* u = *static_cast<IUnknown**>(at)) u->Release();
    } else if (vt == VT_VARIANT) {
        VariantClear(static_cast<VARIANT*>(at));
    }
}

// Copies an element into uninitialised storage.
HRESULT CopyElement(VARTYPE vt, void* to, const void* from, ULONG size) {
    if (vt == VT_BSTR) {
        BSTR s = *static_cast<const BSTR*>(from);
        BSTR c = CopyBstr(s);
        if (s && !c) return E_OUTOFMEMORY;
        *static_cast<BSTR*>(to) = c;
    } else if (vt == VT_UNKNOWN) {
        IUnknown* u = *static_cast<IUnknown* const*>(from);
        if (u) u->AddRef();
        *static_cast<IUnknown**>(to) = u;
    } else if (vt == VT_VARIANT) {
        // VariantCopy clears its destination, so raw storage has to become a valid empty variant
        // first.
        VariantInit(static_cast<VARIANT*>(to));
        return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
    } else {
        std::memcpy(to, from, size);
    }
    return S_OK;
}

HRESULT ElementAt(SAFEARRAY* psa, LONG* idx, void** at) {
    if (!psa || !idx) return E_INVALIDARG;
    const LONG lb = psa->rgsabound[0].lLbound;
    // With lower bound 5 and 3 elements, indices 5 to 7 pass; 8 gives 8 - 5 = 3, which is not
    // below the count. An empty array refuses every index.
    if (*idx < lb || static_cast<LONGLONG>(*idx) - lb >= psa->rgsabound[0].cElements) return DISP_E_BADINDEX;
    *at = static_cast<char*>(psa->pvData) + static_cast<std::size_t>(*idx - lb) * psa->cbElements;
    return S_OK;
}


}  // namespace

// Overwrites without releasing anything, so it suits only fresh storage or a value whose content
// is already released.
void VariantInit(VARIANT* pvarg) {
    if (!pvarg) return;
    std::memset(pvarg, 0, sizeof *pvarg);
    pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    const VARTYPE vt = pvarg->vt;
    if (vt & VT_BYREF) {
        // Points at storage the variant does not own.
    } else if (vt & VT_ARRAY) {
        if (!ElementSize(static_cast<VARTYPE>(vt & ~VT_ARRAY))) return DISP_E_BADVARTYPE;
        if (pvarg->parray) {
            const HRESULT hr = SafeArrayDestroy(pvarg->parray);
            // The variant keeps its type and pointer, so it still owns the locked array and can be
            // cleared later.
            if (FAILED(hr)) return hr;
        }
    } else if (vt == VT_BSTR) {
        SysFreeString(pvarg->bstrVal);
    } else if (vt == VT_UNKNOWN) {
        if (pvarg->punkVal) pvarg->punkVal->Release();
    } else if (vt == VT_DISPATCH) {
        if (pvarg->pdispVal) pvarg->pdispVal->Release();
    } else if (vt != VT_EMPTY && vt != VT_NULL && !ScalarKind(vt)) {
        return DISP_E_BADVARTYPE;
    }
    VariantInit(pvarg);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (pvargDest == pvargSrc) return S_OK;
    // Starts as a bitwise copy whose owned content is then duplicated or counted below. The
    // destination is untouched until that succeeds, so a failed duplication leaves it intact.
    VARIANT copy = *pvargSrc;
    const VARTYPE vt = pvargSrc->vt;
    if (vt & VT_BYREF) {
        // The copy points at the same storage.
    } else if (vt & VT_ARRAY) {
        copy.parray = nullptr;
        if (pvargSrc->parray) {
            const HRESULT hr = SafeArrayCopy(pvargSrc->parray, &copy.parray);
            if (FAILED(hr)) return hr;
        }
    } else if (vt == VT_BSTR) {
        copy.bstrVal = CopyBstr(pvargSrc->bstrVal);
        if (pvargSrc->bstrVal && !copy.bstrVal) return E_OUTOFMEMORY;
    } else if (vt == VT_UNKNOWN) {
        if (copy.punkVal) copy.punkVal->AddRef();
    } else if (vt == VT_DISPATCH) {
        if (copy.pdispVal) copy.pdispVal->AddRef();
    } else if (vt != VT_EMPTY && vt != VT_NULL && !ScalarKind(vt)) {
        return DISP_E_BADVARTYPE;
    }
    const HRESULT hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        // The destination could not be cleared, so the duplicate made above is released here or it
        // would leak.
        VariantClear(&copy);
        return hr;
    }
    *pvargDest = copy;
    return S_OK;
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
    if (cDims != 1 || !rgsabound) return nullptr;
    return SafeArrayCreateVector(vt, rgsabound[0].lLbound, rgsabound[0].cElements);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    const ULONG size = ElementSize(vt);
    if (!size) return nullptr;
    auto* b = new (std::nothrow) ArrayBlock{};
    if (!b) return nullptr;
    b->vt = vt;
    b->sa.cDims = 1;
    b->sa.cbElements = size;
    b->sa.rgsabound[0] = {cElements, lLbound};
    if (cElements) {
        // Zeroed storage makes string and object elements null from the start, so the array can be
        // destroyed before it is filled.
        b->sa.pvData = std::calloc(cElements, size);
        if (!b->sa.pvData) {
            delete b;
            return nullptr;
        }
        if (vt == VT_VARIANT)
            for (ULONG i = 0; i < cElements; ++i) VariantInit(static_cast<VARIANT*>(b->sa.pvData) + i);
    }
    return &b->sa;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa) return S_OK;
    if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
    ArrayBlock* b = BlockOf(psa);
    const bool holdsResources = b->vt == VT_BSTR || b->vt == VT_UNKNOWN || b->vt == VT_VARIANT;
    for (ULONG i = 0; holdsResources && i < psa->rgsabound[0].cElements; ++i)
        FreeElement(b->vt, static_cast<char*>(psa->pvData) + static_cast<std::size_t>(i) * psa->cbElements);
    std::free(psa->pvData);
    delete b;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (!psa || !pvt) return E_INVALIDARG;
    *pvt = BlockOf(psa)->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    if (!psa || !plLbound) return E_INVALIDARG;
    if (nDim != 1) return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[0].lLbound;
    return S_OK;
}

// Computed in 64 bits as bound plus count less one: bound 5 and 3 elements give 7. An empty array
// at bound 0 gives -1, so a loop from lower to upper bound runs zero times.
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    if (!psa || !plUbound) return E_INVALIDARG;
    if (nDim != 1) return DISP_E_BADINDEX;
    *plUbound = static_cast<LONG>(psa->rgsabound[0].lLbound + static_cast<LONGLONG>(psa->rgsabound[0].cElements) - 1);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    ++psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    // An unmatched unlock is refused, so the count never drops below zero.
    if (!psa->cLocks) return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (!psa || !ppvData) return E_INVALIDARG;
    // Holds a lock for as long as the caller uses the raw pointer; without the matching
    // SafeArrayUnaccessData, SafeArrayDestroy keeps refusing the array.
    ++psa->cLocks;
    *ppvData = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    void* at = nullptr;
    HRESULT hr = ElementAt(psa, rgIndices, &at);
    if (FAILED(hr)) return hr;
    if (!pv) return E_INVALIDARG;
    // The caller receives a copy of its own to release. pv is treated as raw storage: whatever it
    // held before is not freed.
    return CopyElement(BlockOf(psa)->vt, pv, at, psa->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    void* at = nullptr;
    HRESULT hr = ElementAt(psa, rgIndices, &at);
    if (FAILED(hr)) return hr;
    const VARTYPE vt = BlockOf(psa)->vt;
    // A BSTR or object element is passed as itself, not by address.
    alignas(VARIANT) unsigned char fresh[sizeof(VARIANT)];
    const void* from = pv;
    // For these kinds pv is the string or interface pointer itself, so the address of the
    // parameter stands in for the element's storage. A null pv therefore stores a null element,
    // while other kinds reject it.
    if (vt == VT_BSTR || vt == VT_UNKNOWN) from = &pv;
    else if (!pv) return E_INVALIDARG;
    hr = CopyElement(vt, fresh, from, psa->cbElements);
    if (FAILED(hr)) return hr;
    // The old element goes only after the new copy exists, so a failed copy leaves the slot
    // unchanged, and storing the string or object already there works.
    FreeElement(vt, at);
    // Ownership moves with the bytes, so fresh must not be released afterwards.
    std::memcpy(at, fresh, psa->cbElements);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (!ppsaOut) return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!psa) return S_OK;
    const VARTYPE vt = BlockOf(psa)->vt;
    SAFEARRAY* out = SafeArrayCreateVector(vt, psa->rgsabound[0].lLbound, psa->rgsabound[0].cElements);
    if (!out) return E_OUTOFMEMORY;
    for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i) {
        const std::size_t off = static_cast<std::size_t>(i) * psa->cbElements;
        char* to = static_cast<char*>(out->pvData) + off;
        if (vt == VT_VARIANT) std::memset(to, 0, sizeof(VARIANT));
        const HRESULT hr = CopyElement(vt, to, static_cast<char*>(psa->pvData) + off, psa->cbElements);
        if (FAILED(hr)) {
            // Elements not reached yet are still zero, so destroying the partial array releases
            // only what was copied.
            SafeArrayDestroy(out);
            return hr;
        }
    }
    *ppsaOut = out;
    return S_OK;
}

HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID, ULONG dwFlags) {
    // A null string has length 0 and so compares equal to an empty one.
    const UINT a = SysStringLen(bstrLeft), b = SysStringLen(bstrRight);
    static const OLECHAR kEmpty[] = u"";
    const OLECHAR* l = bstrLeft ? bstrLeft : kEmpty;
    const OLECHAR* r = bstrRight ? bstrRight : kEmpty;
    int c;
    if (dwFlags & NORM_IGNORECASE) {
        UErrorCode status = U_ZERO_ERROR;
        c = u_strCaseCompare(l, static_cast<int32_t>(a), r, static_cast<int32_t>(b), U_FOLD_CASE_DEFAULT, &status);
        if (U_FAILURE(status)) return E_INVALIDARG;
    } else {
        c = 0;
        for (UINT i = 0; i < a && i < b && c == 0; ++i) c = l[i] < r[i] ? -1 : (l[i] > r[i] ? 1 : 0);
        // When the shared part is equal, the shorter string sorts first: "ab" against "abc" gives
        // VARCMP_LT.
        if (c == 0 && a != b) c = a < b ? -1 : 1;
    }
    return c < 0 ? VARCMP_LT : (c > 0 ? VARCMP_GT : VARCMP_EQ);
}
