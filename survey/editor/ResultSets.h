// Result-set definitions: a set of survey objects described by entries
// (class, filter, IDSet, exclude), or one survey object with a name.
#pragma once

#include <string>
#include <vector>

#include "platform/com/ptr.h"
#include "survey/editor/Tessaly.h"

inline constexpr CLSID CLSID_MultiObjResSetDef = TessalyGuid(0xF2F0D024, 0xD5EF, 0x11D4, 0xBAAAD6DC01000000ull);
inline constexpr CLSID CLSID_SingleObjResSetDef = TessalyGuid(0xF2F0D026, 0xD5EF, 0x11D4, 0xBAAAD6DC01000000ull);
inline constexpr IID IID_IResultSetDef = TessalyGuid(0xDD901101, 0xD64B, 0x11D4, 0xBAAAD6DC01000000ull);
inline constexpr IID IID_IMultiObjResSetDef = TessalyGuid(0xF2F0D023, 0xD5EF, 0x11D4, 0xBAAAD6DC01000000ull);
inline constexpr IID IID_ISingleObjResSetDef = TessalyGuid(0xF2F0D025, 0xD5EF, 0x11D4, 0xBAAAD6DC01000000ull);
// Answered by MultiObjResSetDef with its other interfaces; asked for by no one here.
inline constexpr IID IID_MultiObjResSetDefMarker = TessalyGuid(0x661096C3, 0x6732, 0x4B3A, 0xA05A3546DC85A302ull);

struct IResultSetDef : IUnknown {
    static constexpr const IID& iid = IID_IResultSetDef;
    // 1 multi, 0 single.
    virtual HRESULT GetKind(LONG* kind) = 0;  // 3
};

struct IMultiObjResSetDef : IResultSetDef {
    static constexpr const IID& iid = IID_IMultiObjResSetDef;
    using base = IResultSetDef;
    virtual HRESULT PutMergeByClass(VARIANT_BOOL merge) = 0;    // 4
    virtual HRESULT GetMergeByClass(VARIANT_BOOL* merge) = 0;   // 5
    virtual HRESULT GetCount(LONG* count) = 0;                  // 6
    virtual HRESULT Add(BSTR name, ISurveyClass* cls, ISOFilter* filter, IIDSet* ids, VARIANT_BOOL exclude) = 0;  // 7
    virtual HRESULT GetEntry(LONG index, BSTR* name, ISurveyClass** cls, ISOFilter** filter, IIDSet** ids,
                             VARIANT_BOOL* exclude) = 0;  // 8
    virtual HRESULT Remove(LONG index) = 0;               // 9
    virtual HRESULT AddMerged(BSTR name, ISurveyClass* cls, ISOFilter* filter, IIDSet* ids, VARIANT_BOOL exclude,
                              VARIANT_BOOL merge) = 0;  // 10
};

struct ISingleObjResSetDef : IResultSetDef {
    static constexpr const IID& iid = IID_ISingleObjResSetDef;
    using base = IResultSetDef;
    virtual HRESULT Set(BSTR name, ISurveyObject* object) = 0;  // 4
    virtual HRESULT get_Object(ISurveyObject** object) = 0;     // 5
    virtual HRESULT GetName(BSTR* name) = 0;                     // 6
};

namespace survey {

// One entry of a multi-object definition; copies add references.
struct ResultSetDefEntry {
    std::u16string name;
    _com_ptr_t<ISurveyClass> cls;
    _com_ptr_t<ISOFilter> filter;
    _com_ptr_t<IIDSet> ids;
    VARIANT_BOOL exclude = VARIANT_FALSE;
};

// A BSTR's text (empty for null), and a new BSTR of a text.
inline std::u16string BstrText(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); }
inline BSTR NewBstr(const std::u16string& s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

HRESULT CreateMultiObjResSetDef(IUnknown** out);
HRESULT CreateSingleObjResSetDef(IUnknown** out);

// A new, empty IDSet of the class's dataset.
HRESULT NewIDSetOf(ISurveyClass* cls, IIDSet** out);
// Every id the set enumerates, in its order (E_UNEXPECTED: no enumerator).
HRESULT EnumerateIDs(IIDSet* set, std::vector<LONG>& ids);

}  // namespace survey
