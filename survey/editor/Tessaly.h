// The survey product's object model, as the add-on calls it: identifiers of
// its extension, data and object-set interfaces, and the unit interfaces
// (scalar references) with the slots the add-on relies on. The product
// itself is outside; ScalarReferences.h stands in for its unit objects.
#pragma once

#include "platform/com/server.h"
#include "platform/com/uid.h"

inline constexpr GUID GUID_NULL = {};

constexpr GUID TessalyGuid(uint32_t a, uint16_t b, uint16_t c, uint64_t d) {
    return GUID{a, b, c,
                {static_cast<uint8_t>(d >> 56), static_cast<uint8_t>(d >> 48), static_cast<uint8_t>(d >> 40),
                 static_cast<uint8_t>(d >> 32), static_cast<uint8_t>(d >> 24), static_cast<uint8_t>(d >> 16),
                 static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d)}};
}

// The product's extension of the map application and the category whose
// classes it creates and starts (the editing extension among them).
inline constexpr CLSID CLSID_SurveyExtension = TessalyGuid(0xB679B84A, 0x13FC, 0x11D6, 0x926900508B48AE82ull);
inline constexpr IID IID_ISurveyExtension = TessalyGuid(0xB679B849, 0x13FC, 0x11D6, 0x926900508B48AE82ull);
inline constexpr CATID CATID_SurveyExtensions = TessalyGuid(0x19A8A221, 0x140A, 0x11D6, 0x926900508B48AE82ull);
// Survey data and object sets.
inline constexpr IID IID_ISurveyObject = TessalyGuid(0x2EC8657D, 0xAEFE, 0x11D3, 0xBBA7204C4F4F5020ull);
inline constexpr IID IID_ISurveyClass = TessalyGuid(0x2EC86572, 0xAEFE, 0x11D3, 0xBBA7204C4F4F5020ull);
inline constexpr IID IID_IIDSet = TessalyGuid(0xD9C04C61, 0x314E, 0x11D4, 0xBC20204C4F4F5020ull);
// The product's type library, named by the registry scripts.
inline constexpr GUID LIBID_Tessaly = TessalyGuid(0xB7BD1FF7, 0xF9B2, 0x11D3, 0xBBDF204C4F4F5020ull);

// Units.
inline constexpr CLSID CLSID_ScalarReferenceEnvironment = TessalyGuid(0xFFA0F32B, 0x42F1, 0x11D4, 0xBA178C0219000000ull);
inline constexpr IID IID_IScalarReferenceEnvironment = TessalyGuid(0x38006281, 0x455A, 0x11D4, 0xBA178C0219000000ull);
inline constexpr IID IID_IScalarReference = TessalyGuid(0x38006282, 0x455A, 0x11D4, 0xBA178C0219000000ull);
inline constexpr IID IID_IScalarReferenceBase = TessalyGuid(0x38006283, 0x455A, 0x11D4, 0xBA178C0219000000ull);
inline constexpr CLSID CLSID_ScalarReference = TessalyGuid(0x38006284, 0x455A, 0x11D4, 0xBA178C0219000000ull);

struct IScalarReferenceBase;

// A unit: values in it are scalar values of its kind.
struct IScalarReference : IUnknown {
    static constexpr const IID& iid = IID_IScalarReference;
    virtual HRESULT get_Identifier(BSTR* text) = 0;                    // 3
    virtual HRESULT get_Name(BSTR* name) = 0;                          // 4
    virtual HRESULT get_Base(IScalarReferenceBase** base) = 0;         // 5
    virtual HRESULT get_BaseUnitsPerUnit(double* units) = 0;           // 6
    virtual HRESULT get_UnitCode(LONG* code) = 0;                      // 7
    virtual HRESULT IsEqual(IScalarReference* other, VARIANT_BOOL* equal) = 0;  // 8
};

// The base unit of a kind, with its cycle when the kind is cyclic.
struct IScalarReferenceBase : IUnknown {
    static constexpr const IID& iid = IID_IScalarReferenceBase;
    virtual HRESULT get_Identifier(BSTR* text) = 0;       // 3
    virtual HRESULT get_Name(BSTR* name) = 0;             // 4
    virtual HRESULT get_HasCycles(VARIANT_BOOL* cycles) = 0;  // 5
    virtual HRESULT get_CycleLength(double* length) = 0;  // 6: in base units
};

// The registered units of the process.
struct IScalarReferenceEnvironment : IUnknown {
    static constexpr const IID& iid = IID_IScalarReferenceEnvironment;
    virtual HRESULT get_Count(LONG* count) = 0;                           // 3
    virtual HRESULT get_Item(LONG index, IScalarReference** reference) = 0;  // 4
    virtual HRESULT Reserved5() = 0;                                      // 5
    virtual HRESULT Reserved6() = 0;                                      // 6
    virtual HRESULT Reserved7() = 0;                                      // 7
    // The registered reference with that identifier text; null when none.
    virtual HRESULT FindByIdentifier(BSTR text, IScalarReference** reference) = 0;  // 8
    virtual HRESULT Reserved9() = 0;                                      // 9
    virtual HRESULT Reserved10() = 0;                                     // 10
    virtual HRESULT Reserved11() = 0;                                     // 11
    virtual HRESULT Register(LONG flags, IScalarReference* reference) = 0;  // 12
    virtual HRESULT ReferenceForUnit(LONG unitCode, IScalarReference** reference) = 0;  // 13
};
