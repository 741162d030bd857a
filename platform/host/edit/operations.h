// Undoable operations on the application's operation stack, and the undo
// history of a workspace's edit operations.
#pragma once

#include "platform/com/variant.h"

// {80A807AB-7BB9-11D0-87EC-080009EC732A}
inline constexpr GUID IID_IHostOperation = {0x80A807AB, 0x7BB9, 0x11D0, {0x87, 0xEC, 0x08, 0x00, 0x09, 0xEC, 0x73, 0x2A}};
// {7C2E5B14-40A9-4F3D-8E26-91B04D6A3C57}
inline constexpr GUID IID_IHostWorkspaceUndo = {0x7C2E5B14, 0x40A9, 0x4F3D, {0x8E, 0x26, 0x91, 0xB0, 0x4D, 0x6A, 0x3C, 0x57}};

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

// The stopped edit operations of a session, undone and redone in turn.
struct IHostWorkspaceUndo : IUnknown {
    static constexpr const IID& iid = IID_IHostWorkspaceUndo;
    virtual HRESULT HasUndo(VARIANT_BOOL* available) = 0;  // 3
    virtual HRESULT UndoEditOperation() = 0;               // 4
    virtual HRESULT HasRedo(VARIANT_BOOL* available) = 0;  // 5
    virtual HRESULT RedoEditOperation() = 0;               // 6
};
