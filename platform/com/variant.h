// VARIANT, one-dimensional SAFEARRAY and the variant date.
//
// A VARIANT owns what it holds: a BSTR (freed), an object (released) or an
// array (destroyed) goes with VariantClear. A VT_BYREF variant owns nothing;
// VariantClear only empties it and VariantCopy copies the pointer. Booleans are VARIANT_BOOL, -1
// true. VT_ERROR with DISP_E_PARAMNOTFOUND is the omitted argument.
//
// Arrays have one dimension (SafeArrayCreate refuses more). Their elements
// are fixed-size values, BSTRs (copied in and out), objects (references
// added) or VARIANTs (deep copies).
//
// The variant date (DATE) and its calendar fields: platform/win32/time.h.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include "platform/com/unknown.h"
#include "platform/win32/bstr.h"
#include "platform/win32/time.h"

using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
using SCODE = LONG;
using FLOAT = float;
using DOUBLE = double;

#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// Currency and font sizes: a 64-bit integer scaled by 10000.
struct IDispatch;

union CY {
    struct {
        ULONG Lo;
        LONG Hi;
    } s;
    LONGLONG int64;
};

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};
using LPSAFEARRAY = SAFEARRAY*;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        // VT_BYREF forms: the variant points at storage it does not own.
        SHORT* piVal;
        LONG* plVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        BSTR* pbstrVal;
        VARIANT* pvarVal;
        void* byref;
    };
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;

// VT_EMPTY.
void VariantInit(VARIANT* pvarg);
// Frees what the variant holds and makes it VT_EMPTY; DISP_E_BADVARTYPE
// (variant unchanged) for a kind outside the list above, E_INVALIDARG for
// null.
HRESULT VariantClear(VARIANT* pvarg);
// Clears dest, then makes it a deep copy of src (dest == src is a no-op).
HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc);

// A new array of cDims == 1 (null otherwise, or for an element kind the
// arrays do not hold), elements zeroed.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
// Frees the elements and the array; DISP_E_ARRAYISLOCKED while locked.
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
// Bounds of dimension 1; DISP_E_BADINDEX for another dimension.
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
// Locks the array and gives its element storage.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
// Copies element *rgIndices out (BSTRs and VARIANTs copied, objects with a
// reference added) or in; DISP_E_BADINDEX outside the bounds.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
// A deep copy.
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);

#define VARCMP_LT 0
#define VARCMP_EQ 1
#define VARCMP_GT 2
#define VARCMP_NULL 3
#define NORM_IGNORECASE 0x00000001

// Compares two strings by UTF-16 code units (a null BSTR is the empty
// string): VARCMP_LT, VARCMP_EQ or VARCMP_GT. Equality is exact unless
// dwFlags holds NORM_IGNORECASE (Unicode case folding). The locale does not
// change the result.
HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags);

#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_LOCALBOOL 0x10

// Converts pvarSrc to the kind vt into pvargDest (which may be pvarSrc; on
// failure it is unchanged). Numbers round to the nearest integer, halves to
// even; True is -1. Texts are read and written with the decimal and
// thousands separators, date order and time form of lcid: leading and
// trailing blanks, a sign, grouping in the whole part, an exponent, &H and
// &O numbers (that fit 16 or 32 bits read as signed); "True" and "False" in
// any case for booleans. Numbers become texts with up to 15 significant
// digits (7 for VT_R4); booleans "-1" and "0", or "True" and "False" with
// VARIANT_ALPHABOOL. An object gives its value property (DISPID_VALUE)
// unless VARIANT_NOVALUEPROP. By-reference sources are read through.
// Failures: DISP_E_OVERFLOW (the value does not fit the kind),
// DISP_E_TYPEMISMATCH (no conversion, or a text that is not one),
// DISP_E_BADVARTYPE (a kind not converted to), E_INVALIDARG (null, or a
// text conversion under an unknown lcid).
HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags, VARTYPE vt);
// VariantChangeTypeEx under LOCALE_USER_DEFAULT.
HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt);


#pragma GCC visibility pop
