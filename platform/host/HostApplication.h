// The host application as its extensions call it: the application with its
// document and loaded extensions, the document's events, and the editor
// with its edit-session events. Slots not used here are placeholders that
// keep the positions (E_NOTIMPL).
#pragma once

#pragma GCC visibility push(default)

#include "platform/com/uid.h"
#include "platform/host/iids.h"

inline constexpr GUID IID_IApplication = {0x8E52B9A5, 0x307B, 0x11D2, {0x94, 0xC9, 0x08, 0x00, 0x09, 0xEE, 0xBE, 0xCB}};
inline constexpr GUID IID_IHostDocument = {0x8E52B9A6, 0x307B, 0x11D2, {0x94, 0xC9, 0x08, 0x00, 0x09, 0xEE, 0xBE, 0xCB}};
inline constexpr GUID IID_IHostEditor = {0x2866E6B0, 0xC00B, 0x11D0, {0x80, 0x2B, 0x00, 0x00, 0xF8, 0x03, 0x73, 0x68}};
// The editor extension's class, as FindExtension is asked for it.
inline constexpr GUID CLSID_HostEditor = {0xF8842F20, 0xBB23, 0x11D0, {0x80, 0x2B, 0x00, 0x00, 0xF8, 0x03, 0x73, 0x68}};
inline constexpr GUID IID_IHostEditEvents = {0x44276913, 0x98C1, 0x11D1, {0x84, 0x64, 0x00, 0x00, 0xF8, 0x75, 0xB9, 0xC6}};
inline constexpr GUID IID_IHostEditEvents2 = {0x910794B0, 0x106F, 0x4B0E, {0xA1, 0x02, 0x0C, 0x47, 0xB8, 0xD0, 0xFD, 0xFC}};
// No identifier is given for the status bar; this one is the stand-in's.
inline constexpr GUID IID_IHostStatusBar = {0x0F1C2A08, 0x5E7B, 0x4C39, {0x9A, 0x11, 0x3D, 0x70, 0x51, 0x6B, 0x20, 0x08}};
inline constexpr GUID IID_IHostDocumentEvents = {0x6DB7C4BD, 0x0A7C, 0x11D1, {0x86, 0xAA, 0x00, 0x00, 0xF8, 0x75, 0x17, 0x20}};

#define HOST_RESERVED(n) \
    virtual HRESULT Reserved##n() { return E_NOTIMPL; }

struct IHostDocument : IUnknown {
    static constexpr const IID& iid = IID_IHostDocument;
    HOST_RESERVED(3) HOST_RESERVED(4) HOST_RESERVED(5) HOST_RESERVED(6) HOST_RESERVED(7) HOST_RESERVED(8)
    // 9 command bars, 10 accelerator table: with the command bars.
};

// The application's status bar; pane 0 shows the message of the command
// under the mouse.
struct IHostStatusBar : IUnknown {
    static constexpr const IID& iid = IID_IHostStatusBar;
    virtual HRESULT put_Message(LONG pane, BSTR text) = 0;  // 3
};

struct IApplication : IUnknown {
    static constexpr const IID& iid = IID_IApplication;
    // The application's name (a new BSTR).
    virtual HRESULT get_Name(BSTR* name) {  // 3
        if (name) *name = nullptr;
        return E_NOTIMPL;
    }
    HOST_RESERVED(4) HOST_RESERVED(5) HOST_RESERVED(6) HOST_RESERVED(7)
    virtual HRESULT get_Document(IHostDocument** document) = 0;  // 8
    virtual HRESULT get_StatusBar(IHostStatusBar** bar) {        // 9
        if (bar) *bar = nullptr;
        return E_NOTIMPL;
    }
    HOST_RESERVED(10) HOST_RESERVED(11) HOST_RESERVED(12) HOST_RESERVED(13) HOST_RESERVED(14)
    HOST_RESERVED(15) HOST_RESERVED(16) HOST_RESERVED(17) HOST_RESERVED(18) HOST_RESERVED(19) HOST_RESERVED(20)
    HOST_RESERVED(21) HOST_RESERVED(22) HOST_RESERVED(23) HOST_RESERVED(24)
    // The main window's handle.
    virtual HRESULT get_hWnd(LONG* handle) = 0;  // 25
    HOST_RESERVED(26)
    // The loaded extension of that class; null (S_OK) when it is not loaded.
    virtual HRESULT FindExtension(IUID* clsid, IUnknown** extension) = 0;  // 27
};

struct IHostEditor : IUnknown {
    static constexpr const IID& iid = IID_IHostEditor;
    HOST_RESERVED(3)
    // 0 not editing, 1 editing, 2 editing unfocused.
    virtual HRESULT get_EditState(LONG* state) = 0;  // 4
    HOST_RESERVED(5)
    // The screen display of the map being edited.
    virtual HRESULT get_Display(IUnknown** display) {  // 6
        if (display) *display = nullptr;
        return E_NOTIMPL;
    }
    virtual HRESULT get_EditWorkspace(IUnknown** workspace) = 0;  // 7
};

// Slots 3-16 of the editor's events: 9 an edit session started, 10 it
// stopped (with the save flag); the others are notifications without
// anything the extensions here act on.
struct IHostEditEvents : IUnknown {
    static constexpr const IID& iid = IID_IHostEditEvents;
    virtual HRESULT OnSelectionChanged() = 0;                     // 3
    virtual HRESULT OnCurrentLayerChanged() = 0;                  // 4
    virtual HRESULT OnCurrentTaskChanged() = 0;                   // 5
    virtual HRESULT OnSketchModified() = 0;                       // 6
    virtual HRESULT OnSketchFinished() = 0;                       // 7
    virtual HRESULT AfterDrawSketch(IUnknown* display) = 0;        // 8
    virtual HRESULT OnStartEditing() = 0;                         // 9
    virtual HRESULT OnStopEditing(VARIANT_BOOL save) = 0;          // 10
    virtual HRESULT OnConflictsDetected() = 0;                    // 11
    virtual HRESULT OnUndo() = 0;                                 // 12
    virtual HRESULT OnRedo() = 0;                                 // 13
    virtual HRESULT OnCreateFeature(IUnknown* object) = 0;         // 14
    virtual HRESULT OnChangeFeature(IUnknown* object) = 0;         // 15
    virtual HRESULT OnDeleteFeature(IUnknown* object) = 0;         // 16
};

// Slots 3-12 of the editor's second events: 7 the versions were
// reconciled, 12 the last notification.
struct IHostEditEvents2 : IUnknown {
    static constexpr const IID& iid = IID_IHostEditEvents2;
    virtual HRESULT BeforeStopEditing() = 0;               // 3
    virtual HRESULT OnCurrentZChanged(IUnknown* a) = 0;    // 4
    virtual HRESULT OnStartOperation(IUnknown* a) = 0;     // 5
    virtual HRESULT BeforeStopOperation(IUnknown* a) = 0;  // 6
    virtual HRESULT OnReconciled(IUnknown* a) = 0;         // 7
    virtual HRESULT OnPostSession() = 0;                   // 8
    virtual HRESULT OnVertexAdded() = 0;                   // 9
    virtual HRESULT OnVertexMoved() = 0;                   // 10
    virtual HRESULT OnVertexDeleted() = 0;                 // 11
    virtual HRESULT OnAbort() = 0;                         // 12
};

// Slots 3-9 of the document's events: 3 the active view changed, 4 a map
// was added or removed, 5 and 8 questions (answered false), 6 a document
// is closing, 7 one was opened, 9 the document closes.
struct IHostDocumentEvents : IUnknown {
    static constexpr const IID& iid = IID_IHostDocumentEvents;
    virtual HRESULT ActiveViewChanged() = 0;                                         // 3
    virtual HRESULT MapsChanged() = 0;                                               // 4
    virtual HRESULT OnContextMenu(LONG x, LONG y, VARIANT_BOOL* handled) = 0;        // 5
    virtual HRESULT NewDocument() = 0;                                               // 6
    virtual HRESULT OpenDocument() = 0;                                              // 7
    virtual HRESULT BeforeCloseDocument(VARIANT_BOOL* abort) = 0;                    // 8
    virtual HRESULT CloseDocument() = 0;                                             // 9
};

#undef HOST_RESERVED

#pragma GCC visibility pop
