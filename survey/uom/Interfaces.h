// The unit-of-measure format interfaces: formats, their edit side and
// renderer information, categories, lists and the format environment.
#pragma once

#include "platform/com/uid.h"
#include "survey/editor/Tessaly.h"

// Declares the COM contract for formats, categories, lists and the environment as pure virtual
// interfaces, each paired with the GUID that QueryInterface matches. The environment hands out
// category and format lists or single formats, and a format leads on to its category and
// identifier object. The order of the methods is the binary contract: IUnknown fills slots 0 to 2,
// so the first method here is slot 3. Inserting or reordering one shifts the later slots and
// breaks callers built against the old layout.
inline constexpr IID IID_IUOMFormat = TessalyGuid(0xFA7C83E1, 0x4199, 0x11D5, 0xBB16483FCD000000ull);
inline constexpr IID IID_IUOMFormatEdit = TessalyGuid(0xAE2E1C71, 0x4943, 0x11D5, 0xBB21061EE5000000ull);
inline constexpr IID IID_IUOMFormatRendererInfo = TessalyGuid(0x35FD6742, 0x3A81, 0x11D6, 0x927100508B48AE82ull);
inline constexpr IID IID_IUOMFormatCategory = TessalyGuid(0xC3B24355, 0x263D, 0x4379, 0xAD4D1FC1CC674420ull);
inline constexpr IID IID_IUOMFormatCategoryList = TessalyGuid(0x4BB2A34F, 0x0D0B, 0x4972, 0x955996DE9FE4302Eull);
inline constexpr IID IID_IUOMFormatList = TessalyGuid(0xFDCABB52, 0x7A7E, 0x11D5, 0x923400508B48AE82ull);
inline constexpr IID IID_IUOMFmtEnvironment = TessalyGuid(0x0FD019F9, 0x947D, 0x4CCA, 0xB92AA1EEA67443B3ull);

// CLSID and IID are both GUID typedefs, so the compiler does not catch a class identifier passed
// where an interface identifier belongs.
inline constexpr CLSID CLSID_SimpleUOMFormat = TessalyGuid(0x3299D4B5, 0x491C, 0x11D5, 0xBB21061EE5000000ull);
inline constexpr CLSID CLSID_QuadBearingUOMFmt = TessalyGuid(0x238FAC14, 0x9DD7, 0x11D5, 0x994300105A904F94ull);
inline constexpr CLSID CLSID_UOMFmtEnvironment = TessalyGuid(0xE585486E, 0xA890, 0x4044, 0xB2AF8AAAE286761Bull);
inline constexpr CLSID CLSID_UOMFormatCategory = TessalyGuid(0xADB8F32C, 0xBC9D, 0x404D, 0x98DF8B9CBCF93D38ull);
// The unit-format category that both format classes implement.
inline constexpr CATID CATID_UOMFormats = TessalyGuid(0xD1FEE051, 0x492E, 0x11D5, 0xBB21061EE5000000ull);

struct IUOMFormatCategory : IUnknown {
    // Lets templates find the identifier from the interface type. The inline constant it refers to
    // is one object across all translation units.
    static constexpr const IID& iid = IID_IUOMFormatCategory;
    virtual HRESULT get_Name(BSTR* name) = 0;         // 3
    virtual HRESULT put_Name(BSTR name) = 0;          // 4
    // Identity travels as an IUID object, not a raw GUID. By COM rules the pointer returned
    // carries a reference that the caller releases.
    virtual HRESULT get_ID(IUID** id) = 0;            // 5
    virtual HRESULT putref_ID(IUID* id) = 0;          // 6
};

struct IUOMFormat : IUnknown {
    static constexpr const IID& iid = IID_IUOMFormat;
    virtual HRESULT get_Name(BSTR* name) = 0;                                  // 3
    virtual HRESULT get_UOMType(LONG* type) = 0;                               // 4
    virtual HRESULT get_ID(IUID** id) = 0;                                     // 5
    virtual HRESULT get_Category(IUOMFormatCategory** category) = 0;           // 6
    virtual HRESULT get_ScalarReference(IScalarReference** reference) = 0;     // 7
    virtual HRESULT get_FieldCount(LONG* count) = 0;                           // 8
    virtual HRESULT get_Abbreviation(LONG index, BSTR* abbreviation) = 0;      // 9
    virtual HRESULT get_Precision(LONG* precision) = 0;                        // 10
    virtual HRESULT get_UnitsPerMasterUnit(LONG index, double* units) = 0;     // 11
    virtual HRESULT Format(double value, LONG precision, BSTR* text) = 0;      // 12
    // Success has two channels, the HRESULT and the ok flag, so test both before using value.
    // VARIANT_TRUE is -1, so compare ok with VARIANT_FALSE, not with 1.
    virtual HRESULT Parse(BSTR text, VARIANT_BOOL* ok, double* value) = 0;     // 13
    // Has to stay declared even though it does nothing: without it Clone and IsEqual would move
    // from 15 and 16 to 14 and 15.
    virtual HRESULT Reserved(VARIANT a, VARIANT b, VARIANT c) = 0;             // 14: E_NOTIMPL
    virtual HRESULT Clone(IUOMFormat** copy) = 0;                              // 15
    virtual HRESULT IsEqual(IUOMFormat* other, VARIANT_BOOL* equal) = 0;       // 16
};

// Slots 3 to 11 mirror the getters of IUOMFormat one for one, so a pointer cast between the two
// would call a setter where a getter was meant. Switch sides with QueryInterface only.
struct IUOMFormatEdit : IUnknown {
    static constexpr const IID& iid = IID_IUOMFormatEdit;
    virtual HRESULT put_Name(BSTR name) = 0;                                   // 3
    virtual HRESULT put_UOMType(LONG type) = 0;                                // 4
    // The putref methods receive a borrowed pointer; an implementation that keeps it must take its
    // own reference.
    virtual HRESULT putref_ID(IUID* id) = 0;                                   // 5
    virtual HRESULT putref_Category(IUOMFormatCategory* category) = 0;         // 6
    virtual HRESULT putref_ScalarReference(IScalarReference* reference) = 0;   // 7
    virtual HRESULT put_FieldCount(LONG count) = 0;                            // 8
    virtual HRESULT put_Abbreviation(LONG index, BSTR abbreviation) = 0;       // 9
    virtual HRESULT put_Precision(LONG precision) = 0;                         // 10
    virtual HRESULT put_UnitsPerMasterUnit(LONG index, double units) = 0;      // 11
};

struct IUOMFormatRendererInfo : IUnknown {
    static constexpr const IID& iid = IID_IUOMFormatRendererInfo;
    virtual HRESULT get_Name(BSTR* name) = 0;                 // 3
    // Shares slot 4 with IUOMFormat::get_UOMType, which writes a LONG, while this one writes a
    // string pointer that the caller frees with SysFreeString.
    virtual HRESULT get_Description(BSTR* description) = 0;   // 4
};

struct IUOMFormatCategoryList : IUnknown {
    static constexpr const IID& iid = IID_IUOMFormatCategoryList;
    // S_FALSE is 1 and passes SUCCEEDED, so a loop has to run while the result equals S_OK or it
    // will not stop at the end.
    virtual HRESULT Next(IUOMFormatCategory** item) = 0;   // 3: S_FALSE at the end
    virtual HRESULT Reset() = 0;                           // 4
    virtual HRESULT Add(IUOMFormatCategory* item) = 0;     // 5
};

struct IUOMFormatList : IUnknown {
    static constexpr const IID& iid = IID_IUOMFormatList;
    // No index is passed, so the position belongs to the list and is shared by everyone holding
    // the same pointer. Call Reset before a fresh pass.
    virtual HRESULT Next(IUOMFormat** item) = 0;   // 3: S_FALSE at the end
    virtual HRESULT Reset() = 0;                   // 4
    virtual HRESULT Add(IUOMFormat* item) = 0;     // 5
};

struct IUOMFmtEnvironment : IUnknown {
    static constexpr const IID& iid = IID_IUOMFmtEnvironment;
    virtual HRESULT GetCategories(IUOMFormatCategoryList** list) = 0;                              // 3
    virtual HRESULT GetFormats(IUID* category, VARIANT_BOOL excludeDefault, IUOMFormatList** list) = 0;  // 4
    virtual HRESULT GetFormat(IUID* category, IUID* format, IUOMFormat** out) = 0;                  // 5
    virtual HRESULT GetDefaultFormat(IUID* category, IUOMFormat** out) = 0;                         // 6
    // Takes no category, unlike GetDefaultFormat; the format is the only argument that can tell
    // which category is meant.
    virtual HRESULT SetDefaultFormat(IUOMFormat* format) = 0;                                       // 7
    virtual HRESULT StoreCustomFormat(IUOMFormat* format) = 0;                                      // 8
    virtual HRESULT DeleteCustomFormat(IUOMFormat* format) = 0;                                     // 9
    virtual HRESULT SaveFormatToFile(BSTR path, IUOMFormat* format) = 0;                            // 10
    virtual HRESULT LoadFormatFromFile(BSTR path, IUOMFormat** out) = 0;                            // 11
    virtual HRESULT IsPredefinedFormat(IUOMFormat* format, VARIANT_BOOL* predefined) = 0;           // 12
};
