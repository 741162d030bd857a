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
inline constexpr IID IID_ISurveyObjects = TessalyGuid(0x2EC8657E, 0xAEFE, 0x11D3, 0xBBA7204C4F4F5020ull);
inline constexpr IID IID_ISurveyDataset = TessalyGuid(0x2EC86570, 0xAEFE, 0x11D3, 0xBBA7204C4F4F5020ull);
inline constexpr IID IID_ISurveyClassSchema = TessalyGuid(0x2EC86573, 0xAEFE, 0x11D3, 0xBBA7204C4F4F5020ull);
inline constexpr IID IID_ISurveyFields = TessalyGuid(0x2EC86574, 0xAEFE, 0x11D3, 0xBBA7204C4F4F5020ull);
inline constexpr IID IID_ISurveyField = TessalyGuid(0x2EC86575, 0xAEFE, 0x11D3, 0xBBA7204C4F4F5020ull);
inline constexpr IID IID_IEnumIDs = TessalyGuid(0xD9C04C62, 0x314E, 0x11D4, 0xBC20204C4F4F5020ull);
inline constexpr IID IID_ISOFilter = TessalyGuid(0xD9C04C63, 0x314E, 0x11D4, 0xBC20204C4F4F5020ull);
inline constexpr IID IID_IGOFilter = TessalyGuid(0xD9C04C64, 0x314E, 0x11D4, 0xBC20204C4F4F5020ull);
inline constexpr CLSID CLSID_SOFilter = TessalyGuid(0xD9C04C65, 0x314E, 0x11D4, 0xBC20204C4F4F5020ull);
inline constexpr CLSID CLSID_GOFilter = TessalyGuid(0xD9C04C66, 0x314E, 0x11D4, 0xBC20204C4F4F5020ull);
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

// Survey data and object sets, with the slots the editor calls; the others
// are placeholders that keep the positions (E_NOTIMPL).
#define TESSALY_RESERVED(n) \
    virtual HRESULT Reserved##n() { return E_NOTIMPL; }

struct ISurveyClass;
struct ISurveyObject;
struct IEnumSurveys;
struct IIDSet;
struct ISOFilter;

// The product's extension that starts its sub-extensions (the editing
// extension among them); slot 3 gives the host application.
struct ISurveyExtension : IUnknown {
    static constexpr const IID& iid = IID_ISurveyExtension;
    virtual HRESULT get_Application(IUnknown** application) = 0;  // 3
};

struct IEnumIDs : IUnknown {
    static constexpr const IID& iid = IID_IEnumIDs;
    // S_OK with an id >= 0 while ids remain, S_FALSE (id -1) at the end.
    virtual HRESULT Next(LONG* id) = 0;  // 3
};

struct IIDSet : IUnknown {
    static constexpr const IID& iid = IID_IIDSet;
    virtual HRESULT SetOption(LONG option) = 0;                       // 3
    TESSALY_RESERVED(4)
    // The ids separated by commas, at most maxChars characters of them.
    virtual HRESULT get_IDText(LONG maxChars, BSTR* text) = 0;         // 5
    virtual HRESULT get_Enumerator(IEnumIDs** ids) = 0;                // 6
    virtual HRESULT get_Count(LONG* count) = 0;                        // 7
    virtual HRESULT AddID(LONG id, LONG* result) = 0;                  // 8
    TESSALY_RESERVED(9)
    // Adds the ids of the class's objects that the filter (null: all) selects.
    virtual HRESULT AddFromClass(ISurveyClass* cls, ISOFilter* filter) = 0;  // 10
};

struct ISOFilter : IUnknown {
    static constexpr const IID& iid = IID_ISOFilter;
    TESSALY_RESERVED(3)
    TESSALY_RESERVED(4)
    virtual HRESULT put_WhereClause(BSTR clause) = 0;   // 5
    virtual HRESULT get_WhereClause(BSTR* clause) = 0;  // 6
    TESSALY_RESERVED(7)
    TESSALY_RESERVED(8)
    virtual HRESULT putref_SpatialReference(IUnknown* reference) {  // 9
        (void)reference;
        return E_NOTIMPL;
    }
    TESSALY_RESERVED(10)
    virtual HRESULT put_IncludeReferenced(VARIANT_BOOL include) {  // 11
        (void)include;
        return E_NOTIMPL;
    }
    TESSALY_RESERVED(12)
    TESSALY_RESERVED(13)
    TESSALY_RESERVED(14)
    virtual HRESULT CopyFrom(ISOFilter* other) = 0;     // 15
};

// A spatial filter answers this besides ISOFilter.
struct IGOFilter : IUnknown {
    static constexpr const IID& iid = IID_IGOFilter;
    TESSALY_RESERVED(3)
};

struct ISurveyObjects : IUnknown {
    static constexpr const IID& iid = IID_ISurveyObjects;
    // S_OK and an object while objects remain.
    virtual HRESULT Next(ISurveyObject** object) = 0;  // 3
};

struct ISurveyDataset : IUnknown {
    static constexpr const IID& iid = IID_ISurveyDataset;
    // The dataset's (or survey's) name.
    virtual HRESULT get_Name(BSTR* name) {  // 3
        if (name) *name = nullptr;
        return E_NOTIMPL;
    }
    TESSALY_RESERVED(4) TESSALY_RESERVED(5) TESSALY_RESERVED(6) TESSALY_RESERVED(7)
    TESSALY_RESERVED(8) TESSALY_RESERVED(9)
    // The host workspace the dataset is stored in.
    virtual HRESULT get_Workspace(IUnknown** workspace) { return NotGiven(workspace); }  // 10
    TESSALY_RESERVED(11) TESSALY_RESERVED(12)
    TESSALY_RESERVED(13) TESSALY_RESERVED(14) TESSALY_RESERVED(15) TESSALY_RESERVED(16) TESSALY_RESERVED(17)
    // Two parts of the dataset its events sink keeps (18, 19), the edit
    // target (20, argument -1) and the change tracker (25).
    virtual HRESULT get_PartA(IUnknown** part) { return NotGiven(part); }                // 18
    virtual HRESULT get_PartB(IUnknown** part) { return NotGiven(part); }                // 19
    virtual HRESULT get_EditTarget(LONG which, IUnknown** target) {                      // 20
        (void)which;
        return NotGiven(target);
    }
    TESSALY_RESERVED(21) TESSALY_RESERVED(22) TESSALY_RESERVED(23)
    // A new, empty, independent IDSet.
    virtual HRESULT CreateIDSet(IIDSet** set) = 0;  // 24
    virtual HRESULT get_ChangeTracker(IUnknown** tracker) { return NotGiven(tracker); }  // 25
    TESSALY_RESERVED(26)
    // The dataset's surveys (kind 0: all of them).
    virtual HRESULT get_Surveys(LONG kind, IEnumSurveys** surveys) {  // 27
        (void)kind;
        if (surveys) *surveys = nullptr;
        return E_NOTIMPL;
    }

private:
    static HRESULT NotGiven(IUnknown** out) {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
};

struct ISurveyField : IUnknown {
    static constexpr const IID& iid = IID_ISurveyField;
    virtual HRESULT get_Name(BSTR* name) = 0;  // 3
    virtual HRESULT get_AliasName(BSTR* name) {  // 4: the display name, may be empty
        if (name) *name = nullptr;
        return E_NOTIMPL;
    }
    // The field's type code; 6, 7 and 8 are geometry, object id and blob.
    virtual HRESULT get_Type(LONG* type) {  // 5
        if (type) *type = -1;
        return E_NOTIMPL;
    }
    // The field's domain (a host domain object); null when it has none.
    virtual HRESULT get_Domain(IUnknown** domain) {  // 6
        if (domain) *domain = nullptr;
        return E_NOTIMPL;
    }
};

struct ISurveyFields : IUnknown {
    static constexpr const IID& iid = IID_ISurveyFields;
    virtual HRESULT get_FieldCount(LONG* count) {  // 3
        if (count) *count = 0;
        return E_NOTIMPL;
    }
    virtual HRESULT get_Field(LONG index, ISurveyField** field) = 0;  // 4
};

struct ISurveyClassSchema : IUnknown {
    static constexpr const IID& iid = IID_ISurveyClassSchema;
    TESSALY_RESERVED(3) TESSALY_RESERVED(4)
    virtual HRESULT get_Fields(ISurveyFields** fields) = 0;  // 5
    // The unit of the field's stored values and its unit category; both may be null.
    virtual HRESULT GetFieldUnits(LONG index, IScalarReference** reference, IUID** category) {  // 6
        (void)index;
        if (reference) *reference = nullptr;
        if (category) *category = nullptr;
        return E_NOTIMPL;
    }
    TESSALY_RESERVED(7) TESSALY_RESERVED(8) TESSALY_RESERVED(9)
    // The index of the key (object-id) field; kind 0.
    virtual HRESULT get_KeyFieldIndex(LONG kind, LONG* index) = 0;  // 10
};

struct ISurveyClass : IUnknown {
    static constexpr const IID& iid = IID_ISurveyClass;
    virtual HRESULT get_Name(BSTR* name) {  // 3
        if (name) *name = nullptr;
        return E_NOTIMPL;
    }
    TESSALY_RESERVED(4) TESSALY_RESERVED(5) TESSALY_RESERVED(6) TESSALY_RESERVED(7)
    TESSALY_RESERVED(8) TESSALY_RESERVED(9) TESSALY_RESERVED(10) TESSALY_RESERVED(11) TESSALY_RESERVED(12)
    TESSALY_RESERVED(13) TESSALY_RESERVED(14) TESSALY_RESERVED(15) TESSALY_RESERVED(16) TESSALY_RESERVED(17)
    TESSALY_RESERVED(18)
    virtual HRESULT get_Dataset(ISurveyDataset** dataset) = 0;  // 19
    TESSALY_RESERVED(20) TESSALY_RESERVED(21) TESSALY_RESERVED(22)
    // The class's identifier within its dataset.
    virtual HRESULT get_ObjectClassID(LONG* id) = 0;  // 23
    TESSALY_RESERVED(24) TESSALY_RESERVED(25) TESSALY_RESERVED(26)
    // The object with that id; null (S_OK) when there is none.
    virtual HRESULT GetObjectByID(LONG id, ISurveyObject** object) = 0;  // 27
    virtual HRESULT Search(ISOFilter* filter, VARIANT_BOOL recycling, ISurveyObjects** cursor) = 0;  // 28
};

struct ISurveyObject : IUnknown {
    static constexpr const IID& iid = IID_ISurveyObject;
    TESSALY_RESERVED(3) TESSALY_RESERVED(4)
    virtual HRESULT get_Class(ISurveyClass** cls) = 0;  // 5
    // The survey (project) the object belongs to; a dataset.
    virtual HRESULT get_Survey(IUnknown** survey) {  // 6
        if (survey) *survey = nullptr;
        return E_NOTIMPL;
    }
    TESSALY_RESERVED(7) TESSALY_RESERVED(8)
    virtual HRESULT get_Value(LONG field, VARIANT* value) {  // 9
        (void)field;
        (void)value;
        return E_NOTIMPL;
    }
    virtual HRESULT get_ID(LONG* id) = 0;  // 10
    TESSALY_RESERVED(11)
    // The id of the object's survey.
    virtual HRESULT get_SurveyID(LONG* id) {  // 12
        if (id) *id = -1;
        return E_NOTIMPL;
    } TESSALY_RESERVED(13) TESSALY_RESERVED(14) TESSALY_RESERVED(15)
    virtual HRESULT get_IsNew(VARIANT_BOOL* isNew) = 0;          // 16
    virtual HRESULT get_IsDeleted(VARIANT_BOOL* isDeleted) = 0;  // 17
    TESSALY_RESERVED(18) TESSALY_RESERVED(19)
    // Whether the object may not be edited in the current edit session.
    virtual HRESULT get_IsReadOnly(VARIANT_BOOL* readOnly) {  // 20
        if (readOnly) *readOnly = VARIANT_TRUE;
        return E_NOTIMPL;
    }
};

// A survey object drawn in the map: slot 3 its geometry.
inline constexpr IID IID_ISurveyGraphicsObject = TessalyGuid(0x2EC8657F, 0xAEFE, 0x11D3, 0xBBA7204C4F4F5020ull);
struct ISurveyGraphicsObject : IUnknown {
    static constexpr const IID& iid = IID_ISurveyGraphicsObject;
    virtual HRESULT get_Geometry(IUnknown** geometry) = 0;  // 3
};
// A survey product's layer: its dataset and the surveys it shows.
inline constexpr IID IID_ISurveyLayer = TessalyGuid(0xECE6FB71, 0xFB7F, 0x11D4, 0xBACBBCF0C1000000ull);
inline constexpr IID IID_IEnumSurveys = TessalyGuid(0xECE6FB72, 0xFB7F, 0x11D4, 0xBACBBCF0C1000000ull);
inline constexpr IID IID_ISurveyLock = TessalyGuid(0xBC60E3B8, 0x8A34, 0x49E6, 0x94B5AEA0A20FAE61ull);

struct IEnumSurveys : IUnknown {
    static constexpr const IID& iid = IID_IEnumSurveys;
    // S_OK and a survey while surveys remain.
    virtual HRESULT Next(IUnknown** survey) = 0;  // 3
};

struct ISurveyLayer : IUnknown {
    static constexpr const IID& iid = IID_ISurveyLayer;
    virtual HRESULT get_Dataset(ISurveyDataset** dataset) = 0;  // 3
    virtual HRESULT get_Surveys(IEnumSurveys** surveys) = 0;    // 4
};

// A survey layer's events: slot 4 the layer changed (its data may have
// become usable).
inline constexpr IID IID_ISurveyLayerEvents = TessalyGuid(0x3B61F4E1, 0x8829, 0x11D4, 0xBA5302A839000000ull);
struct ISurveyLayerEvents : IUnknown {
    static constexpr const IID& iid = IID_ISurveyLayerEvents;
    virtual HRESULT OnLayerNotification() = 0;  // 3
    virtual HRESULT OnLayerChanged() = 0;       // 4
};
// A survey: its dataset, whether it was deleted, and slot 23, which reads
// its state again (argument 0) after the versions were reconciled.
// No identifier is given for it; this one is made up.
inline constexpr IID IID_ISurvey = TessalyGuid(0xECE6FB73, 0xFB7F, 0x11D4, 0xBACBBCF0C1000000ull);
struct ISurvey : IUnknown {
    static constexpr const IID& iid = IID_ISurvey;
    TESSALY_RESERVED(3) TESSALY_RESERVED(4) TESSALY_RESERVED(5) TESSALY_RESERVED(6) TESSALY_RESERVED(7)
    TESSALY_RESERVED(8) TESSALY_RESERVED(9) TESSALY_RESERVED(10) TESSALY_RESERVED(11) TESSALY_RESERVED(12)
    TESSALY_RESERVED(13) TESSALY_RESERVED(14) TESSALY_RESERVED(15) TESSALY_RESERVED(16) TESSALY_RESERVED(17)
    virtual HRESULT get_Dataset(ISurveyDataset** dataset) = 0;  // 18
    TESSALY_RESERVED(19) TESSALY_RESERVED(20) TESSALY_RESERVED(21) TESSALY_RESERVED(22)
    virtual HRESULT Reread(LONG flags) = 0;  // 23
    TESSALY_RESERVED(24) TESSALY_RESERVED(25) TESSALY_RESERVED(26) TESSALY_RESERVED(27) TESSALY_RESERVED(28)
    TESSALY_RESERVED(29)
    virtual HRESULT get_IsDeleted(VARIANT_BOOL* deleted) = 0;  // 30
};
// The edit lock of a survey.
struct ISurveyLock : IUnknown {
    static constexpr const IID& iid = IID_ISurveyLock;
    virtual HRESULT get_LockState(LONG* state) = 0;  // 3
    virtual HRESULT EndUse() = 0;                    // 4
    TESSALY_RESERVED(5) TESSALY_RESERVED(6) TESSALY_RESERVED(7) TESSALY_RESERVED(8) TESSALY_RESERVED(9)
    TESSALY_RESERVED(10)
    virtual HRESULT Lock() = 0;                      // 11
    virtual HRESULT Unlock() = 0;                    // 12
    virtual HRESULT BeginUse(VARIANT_BOOL* used) = 0;  // 13
};

// The product's extension as its sub-extensions and commands ask it.
inline constexpr IID IID_ISurveyExtensionLookup = TessalyGuid(0x05C71634, 0xD9D5, 0x4D6F, 0xB68ED7661142FA06ull);
inline constexpr IID IID_ISurveyExtensionState = TessalyGuid(0x12A4C258, 0xCC9D, 0x4CA7, 0x9F2979DED88DD45Full);
inline constexpr IID IID_ISurveyMapTool = TessalyGuid(0x54DB2EC1, 0xE872, 0x11D4, 0xBAB7AAC199000000ull);

struct ISurveyExtensionLookup : IUnknown {
    static constexpr const IID& iid = IID_ISurveyExtensionLookup;
    TESSALY_RESERVED(3) TESSALY_RESERVED(4) TESSALY_RESERVED(5)
    // The started sub-extension of the class the IUID (in the VARIANT) holds.
    virtual HRESULT FindSubExtension(VARIANT clsid, IUnknown** extension) = 0;  // 6
};

struct ISurveyExtensionState : IUnknown {
    static constexpr const IID& iid = IID_ISurveyExtensionState;
    TESSALY_RESERVED(3) TESSALY_RESERVED(4)
    // 1 while the product's extension is usable.
    virtual HRESULT GetState(LONG* state) = 0;  // 5
};

// A survey object tool's map side: keys reach it here.
struct ISurveyMapTool : IUnknown {
    static constexpr const IID& iid = IID_ISurveyMapTool;
    TESSALY_RESERVED(3) TESSALY_RESERVED(4) TESSALY_RESERVED(5)
    virtual HRESULT get_SketchComplete(VARIANT_BOOL* complete) {  // 6
        if (complete) *complete = VARIANT_FALSE;
        return E_NOTIMPL;
    }
    // The tool's accelerator keys; modifier bits 1 Shift, 2 Ctrl, 4 Alt.
    virtual HRESULT get_AcceleratorCount(int* count) {  // 7
        if (count) *count = 0;
        return E_NOTIMPL;
    }
    virtual HRESULT GetAccelerator(int index, int* key, int* modifiers) {  // 8
        (void)index;
        (void)key;
        (void)modifiers;
        return E_NOTIMPL;
    }
    TESSALY_RESERVED(9) TESSALY_RESERVED(10) TESSALY_RESERVED(11) TESSALY_RESERVED(12)
    TESSALY_RESERVED(13) TESSALY_RESERVED(14)
    virtual HRESULT HandleKey(LONG key, LONG modifiers) = 0;  // 15
};

#undef TESSALY_RESERVED
