// The editing extension Bramwick: a sub-extension of the survey product's
// extension that keeps the navigation history of visited survey objects and
// sets, starts, stops and persists its plug-in extensions in the document
// stream, and raises its events to the connected sinks.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/connection.h"
#include "platform/com/ptr.h"
#include "platform/com/stream.h"
#include "platform/com/uid.h"
#include "platform/host/HostApplication.h"
#include "platform/host/HostExtension.h"
#include "survey/editor/ExplorerItems.h"
#include "survey/editor/ResultSets.h"
#include "survey/editor/Tessaly.h"

inline constexpr CLSID CLSID_Bramwick = TessalyGuid(0xCBE2AE96, 0xCF35, 0x11D4, 0x947B009027BE2299ull);
inline constexpr IID IID_IBramwick = TessalyGuid(0xCBE2AE81, 0xCF35, 0x11D4, 0x947B009027BE2299ull);
inline constexpr IID IID_IBramwickEvents = TessalyGuid(0x571139F1, 0xCF39, 0x11D4, 0x947B009027BE2299ull);
inline constexpr IID IID_IBramwickExtensions = TessalyGuid(0xFF403041, 0xF23D, 0x11D4, 0xBAC0106938000000ull);
// The category of the plug-in extensions.
inline constexpr CATID CATID_BramwickExtensions = TessalyGuid(0x5406EE51, 0xF23A, 0x11D4, 0xBAC0106938000000ull);

struct IBramwickEvents : IUnknown {
    static constexpr const IID& iid = IID_IBramwickEvents;
    virtual HRESULT OnCurrentSurveyChanged() = 0;                // 3
    virtual HRESULT OnCurrentItemChanged() = 0;                  // 4
    virtual HRESULT OnCurrentObjectChanged() = 0;                // 5
    virtual HRESULT OnHistoryChanged() = 0;                      // 6
    virtual HRESULT OnEditSessionStarted() = 0;                  // 7
    virtual HRESULT OnEditSessionStopped(VARIANT_BOOL save) = 0;  // 8
    virtual HRESULT OnEditorNotification() = 0;                  // 9
    virtual HRESULT OnEditUndone() = 0;                          // 10
    virtual HRESULT OnEditRedone() = 0;                          // 11
    virtual HRESULT OnOperationAborted() = 0;                    // 12
    virtual HRESULT OnExplorerStateChanged() = 0;                // 13
    virtual HRESULT OnUnitFormatChanged(LONG type) = 0;          // 14
    virtual HRESULT OnViewNotification() = 0;                    // 15
};

struct IBramwick : IUnknown {
    static constexpr const IID& iid = IID_IBramwick;
    virtual HRESULT GetApplication(IUnknown** application) = 0;                                   // 3
    virtual HRESULT SetCurrentSurvey(IUnknown* survey) = 0;                                       // 4
    virtual HRESULT GetCurrentSurvey(IUnknown** survey) = 0;                                      // 5
    virtual HRESULT Add(BSTR name, IResultSetDef* definition, LONG viewKind, LONG* itemId) = 0;   // 6
    virtual HRESULT SetCurrentIndex(LONG index) = 0;                                              // 7
    virtual HRESULT RemoveAt(LONG index) = 0;                                                     // 8
    virtual HRESULT FindById(LONG itemId, LONG* index) = 0;                                       // 9
    virtual HRESULT Nop() = 0;                                                                    // 10
    virtual HRESULT GetCurrentIndex(LONG* index) = 0;                                             // 11
    virtual HRESULT GetObjectCount(LONG* count) = 0;                                              // 12
    virtual HRESULT GetItemCount(LONG* count) = 0;                                                // 13
    virtual HRESULT SetMaxCount(LONG count) = 0;                                                  // 14
    virtual HRESULT GetMaxCount(LONG* count) = 0;                                                 // 15
    virtual HRESULT Clear() = 0;                                                                  // 16
    virtual HRESULT GetItemDefinition(LONG index, IResultSetDef** definition) = 0;                // 17
    virtual HRESULT GetItemId(LONG index, LONG* id) = 0;                                          // 18
    virtual HRESULT GetItemName(LONG index, BSTR* name) = 0;                                      // 19
    virtual HRESULT GetItemViewKind(LONG index, LONG* kind) = 0;                                  // 20
    virtual HRESULT GetObjectIndex(LONG* index) = 0;                                              // 21
    virtual HRESULT GetCurrentObject(ISurveyObject** object) = 0;                                 // 22
    virtual HRESULT GetCurrentObjectText(BSTR* text) = 0;                                         // 23
    virtual HRESULT SetObjectIndex(LONG index) = 0;                                               // 24
    virtual HRESULT GetToolCount(LONG* count) = 0;                                                // 25
    virtual HRESULT GetTool(LONG position, IUnknown** tool) = 0;                                  // 26
    virtual HRESULT GetCurrentTool(IUnknown** tool) = 0;                                          // 27
    virtual HRESULT GetEditState(LONG* state) = 0;                                                // 28
};

struct IBramwickExtensions : IUnknown {
    static constexpr const IID& iid = IID_IBramwickExtensions;
    virtual HRESULT GetCount(LONG* count) = 0;                   // 3
    virtual HRESULT GetItem(LONG index, IUnknown** extension) = 0;  // 4
    virtual HRESULT Find(IUID* clsid, IUnknown** extension) = 0;    // 5
};

namespace survey {

// The history's default and the longest a stored document may ask for.
inline constexpr LONG kDefaultHistoryLength = 50;
inline constexpr LONG kLongestStoredHistory = 1000;

// A new Bramwick with one reference (FinalConstruct done).
HRESULT CreateBramwick(IUnknown** out);
// Whether survey objects may be edited in the current edit session of the
// extension that CreateBramwick made (its tools are read-only otherwise).
bool SurveyEditingEnabled(IBramwick* extension);
// The current history entry of the extension that CreateBramwick made; null
// when there is none.
ExplorerItem* CurrentExplorerItem(IBramwick* extension);

// The configuration value "DefaultBramwickTool" under the key: a REG_BINARY
// of exactly 16 bytes, else GUID_NULL.
GUID ReadDefaultToolClass(HKEY root);

// Orders CLSIDs by their text form.
struct GuidTextLess {
    bool operator()(const GUID& a, const GUID& b) const;
};

}  // namespace survey
