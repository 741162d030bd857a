// Undoable operations on the application's operation stack, and a
// workspace's edit sessions with their edit operations and undo history.
#pragma once

#include "platform/com/variant.h"

// {80A807AB-7BB9-11D0-87EC-080009EC732A}
inline constexpr GUID IID_IHostOperation = {0x80A807AB, 0x7BB9, 0x11D0, {0x87, 0xEC, 0x08, 0x00, 0x09, 0xEC, 0x73, 0x2A}};
// {995D5C92-15C6-11D2-89ED-006097AFF44E}
inline constexpr GUID IID_IHostWorkspaceSession = {0x995D5C92, 0x15C6, 0x11D2, {0x89, 0xED, 0x00, 0x60, 0x97, 0xAF, 0xF4, 0x4E}};
// {7C2E5B15-40A9-4F3D-8E26-91B04D6A3C57}
inline constexpr GUID IID_IHostWorkspaceSession2 = {0x7C2E5B15, 0x40A9, 0x4F3D, {0x8E, 0x26, 0x91, 0xB0, 0x4D, 0x6A, 0x3C, 0x57}};

namespace host {
// A save refused because the version moved on: reconcile, then save again
// at once, or after a wait (the database is busy).
inline constexpr HRESULT kSaveRefusedReconcile = HRESULT(0x80041105);
inline constexpr HRESULT kSaveRefusedBusy = HRESULT(0x8004110F);
}  // namespace host

// One entry of the operation stack: the stack asks it whether it can be
// undone or redone and calls it back to do so.
struct IHostOperation : IUnknown {
    static constexpr const IID& iid = IID_IHostOperation;
    virtual HRESULT GetMenuText(BSTR* text) = 0;                  // 3
    virtual HRESULT UndoAvailable(VARIANT_BOOL* available) = 0;   // 4
    virtual HRESULT RedoAvailable(VARIANT_BOOL* available) = 0;   // 5
    virtual HRESULT Perform() = 0;                                // 6
    virtual HRESULT UndoEdit() = 0;                               // 7
    virtual HRESULT RedoEdit() = 0;                               // 8
};

// No identifier is given for the operation stack; this one is the stand-in's.
// {7C2E5B1B-40A9-4F3D-8E26-91B04D6A3C57}
inline constexpr GUID IID_IHostOperationStack = {0x7C2E5B1B, 0x40A9, 0x4F3D, {0x8E, 0x26, 0x91, 0xB0, 0x4D, 0x6A, 0x3C, 0x57}};

// The document's undo stack: slot 6 performs an operation and keeps it.
struct IHostOperationStack : IUnknown {
    static constexpr const IID& iid = IID_IHostOperationStack;
    virtual HRESULT get_Count(LONG* count) = 0;                      // 3
    virtual HRESULT get_Item(LONG index, IHostOperation** op) = 0;   // 4
    virtual HRESULT Reset() = 0;                                     // 5
    virtual HRESULT Do(IHostOperation* op) = 0;                      // 6
};

// A workspace's edit session: its edit operations, one at a time, and the
// stopped ones undone and redone in turn.
struct IHostWorkspaceSession : IUnknown {
    static constexpr const IID& iid = IID_IHostWorkspaceSession;
    virtual HRESULT StartEditing(VARIANT_BOOL withUndo) = 0;      // 3
    virtual HRESULT StopEditing(VARIANT_BOOL save) = 0;           // 4
    virtual HRESULT IsBeingEdited(VARIANT_BOOL* editing) = 0;     // 5
    virtual HRESULT StartEditOperation() = 0;                     // 6
    virtual HRESULT StopEditOperation() = 0;                      // 7
    virtual HRESULT AbortEditOperation() = 0;                     // 8
    virtual HRESULT HasUndo(VARIANT_BOOL* available) = 0;         // 9
    virtual HRESULT UndoEditOperation() = 0;                      // 10
    virtual HRESULT HasRedo(VARIANT_BOOL* available) = 0;         // 11
    virtual HRESULT RedoEditOperation() = 0;                      // 12
};

struct IHostWorkspaceSession2 : IUnknown {
    static constexpr const IID& iid = IID_IHostWorkspaceSession2;
#define HOST_SESSION_RESERVED(n) \
    virtual HRESULT Reserved##n() { return E_NOTIMPL; }
    HOST_SESSION_RESERVED(3) HOST_SESSION_RESERVED(4) HOST_SESSION_RESERVED(5) HOST_SESSION_RESERVED(6)
    HOST_SESSION_RESERVED(7) HOST_SESSION_RESERVED(8) HOST_SESSION_RESERVED(9) HOST_SESSION_RESERVED(10)
    HOST_SESSION_RESERVED(11) HOST_SESSION_RESERVED(12) HOST_SESSION_RESERVED(13) HOST_SESSION_RESERVED(14)
    HOST_SESSION_RESERVED(15)
#undef HOST_SESSION_RESERVED
    virtual HRESULT IsInEditOperation(VARIANT_BOOL* inOperation) = 0;  // 16
};
