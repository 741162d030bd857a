// The extension's interfaces for survey edits and for the tools it hosts:
// edit operations on the edit workspace, and the keys, toolbar, snap agents
// and shared tool flag of the tool sites.
#pragma once

#include "survey/editor/Tessaly.h"
#include "survey/uom/Interfaces.h"

inline constexpr IID IID_IBramwickEditing = TessalyGuid(0xD52D05C1, 0xCF3A, 0x11D4, 0x947B009027BE2299ull);
inline constexpr IID IID_IBramwickUnits = TessalyGuid(0x00287301, 0x419C, 0x11D5, 0xBB16483FCD000000ull);
inline constexpr IID IID_IBramwickToolHost = TessalyGuid(0xDBC804E1, 0xE8CE, 0x11D4, 0xBAB7AAC199000000ull);

struct IBramwickEditing : IUnknown {
    static constexpr const IID& iid = IID_IBramwickEditing;
    // The edit workspace, or null outside an edit session.
    virtual HRESULT GetEditWorkspace(IUnknown** workspace) = 0;      // 3
    virtual HRESULT StartOperation() = 0;                            // 4
    virtual HRESULT AbortOperation() = 0;                            // 5
    virtual HRESULT StopOperation(BSTR name) = 0;                    // 6
    virtual HRESULT UndoLastEdit() = 0;                              // 7
    virtual HRESULT RedoLastEdit() = 0;                              // 8
    virtual HRESULT PassToEditTarget(ISurveyObject* object) = 0;     // 9
    virtual HRESULT MarkChanged(ISurveyObject* object) = 0;          // 10
    virtual HRESULT UpdateGeometry() = 0;                            // 11
};

struct IBramwickToolHost : IUnknown {
    static constexpr const IID& iid = IID_IBramwickToolHost;
    virtual HRESULT SendKey(LONG key, LONG modifiers) = 0;           // 3
    virtual HRESULT UpdateToolbar() = 0;                             // 4
    virtual HRESULT AddSnapAgent(IUnknown* agent) = 0;               // 5
    virtual HRESULT RemoveSnapAgent(IUnknown* agent) = 0;            // 6
    virtual HRESULT InstallSnapAgents() = 0;                         // 7
    virtual HRESULT GetSharedToolFlag(VARIANT_BOOL* flag) = 0;       // 8
    virtual HRESULT SetSharedToolFlag(VARIANT_BOOL flag) = 0;        // 9
};

// The unit formats as the extension's users ask for them: UOM types 1 to 8
// and the identifiers of their categories.
struct IBramwickUnits : IUnknown {
    static constexpr const IID& iid = IID_IBramwickUnits;
    virtual HRESULT GetDefaultFormat(LONG type, IUOMFormat** format) = 0;                 // 3
    virtual HRESULT GetType(IUID* category, LONG* type) = 0;                              // 4
    virtual HRESULT GetCategory(LONG type, IUID** category) = 0;                          // 5
    virtual HRESULT NotifyFormatChanged(IUID* category) = 0;                              // 6
    virtual HRESULT GetScalarReference(IUnknown* reference, VARIANT_BOOL useMeters,
                                       IScalarReference** out) = 0;                       // 7
};
