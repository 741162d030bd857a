// Editing feature data: tables with rows to change, the editability of a
// data set, edit sessions and edit operations of a workspace, and the
// editor that names its operations.
//
// The editable workspace is a GeoPackage file: an edit session is the file
// opened for update, an edit operation one transaction of it. Stopping an
// operation commits it; aborting it, or losing the process before it is
// stopped, leaves the file as it was before the operation started.
//
// Fields of a table, in order: the object id (type 6, "fid" as the file
// names it), the shape (type 7) when the table has one, then the attribute
// fields.
#pragma once

#pragma GCC visibility push(default)

#include <string>

#include "platform/com/ptr.h"
#include "platform/com/variant.h"
#include "platform/host/data/interfaces.h"

// {FCB01CB5-9F0B-11D0-BEC7-00805F7C4268}
inline constexpr GUID IID_IHostTable = {0xFCB01CB5, 0x9F0B, 0x11D0, {0xBE, 0xC7, 0x00, 0x80, 0x5F, 0x7C, 0x42, 0x68}};
// {448C5D21-9746-11D1-89E2-006097AFF44E}
inline constexpr GUID IID_IHostDatasetEdit = {0x448C5D21, 0x9746, 0x11D1, {0x89, 0xE2, 0x00, 0x60, 0x97, 0xAF, 0xF4, 0x4E}};
// {199A1F9D-435A-4118-9B3F-4E0B8F984AA0}
inline constexpr GUID IID_IHostWorkspaceEdit = {0x199A1F9D, 0x435A, 0x4118, {0x9B, 0x3F, 0x4E, 0x0B, 0x8F, 0x98, 0x4A, 0xA0}};
// {2866E6B0-C00B-11D0-802B-0000F8037368}
inline constexpr GUID IID_IHostEditor = {0x2866E6B0, 0xC00B, 0x11D0, {0x80, 0x2B, 0x00, 0x00, 0xF8, 0x03, 0x73, 0x68}};
// {7C2E5B11-40A9-4F3D-8E26-91B04D6A3C57}
inline constexpr GUID IID_IHostRow = {0x7C2E5B11, 0x40A9, 0x4F3D, {0x8E, 0x26, 0x91, 0xB0, 0x4D, 0x6A, 0x3C, 0x57}};
// {7C2E5B12-40A9-4F3D-8E26-91B04D6A3C57}
inline constexpr GUID IID_IHostRowCursor = {0x7C2E5B12, 0x40A9, 0x4F3D, {0x8E, 0x26, 0x91, 0xB0, 0x4D, 0x6A, 0x3C, 0x57}};
// {7C2E5B13-40A9-4F3D-8E26-91B04D6A3C57}
inline constexpr GUID IID_IHostVersion = {0x7C2E5B13, 0x40A9, 0x4F3D, {0x8E, 0x26, 0x91, 0xB0, 0x4D, 0x6A, 0x3C, 0x57}};
// The GeoPackage workspace factory: {7C2E5B20-40A9-4F3D-8E26-91B04D6A3C57}
inline constexpr CLSID CLSID_GeoPackageWorkspaceFactory = {
    0x7C2E5B20, 0x40A9, 0x4F3D, {0x8E, 0x26, 0x91, 0xB0, 0x4D, 0x6A, 0x3C, 0x57}};

struct IHostRow : IUnknown {
    static constexpr const IID& iid = IID_IHostRow;
    // The object id; -1 for a row not stored yet.
    virtual HRESULT GetOID(LONG* oid) = 0;
    virtual HRESULT GetFields(IHostFields** fields) = 0;
    // Values as IHostFeature gives them (rows answer it too): VT_NULL for
    // a null, the shape as a geometry (VT_UNKNOWN) in the unknown reference.
    virtual HRESULT GetValue(LONG i, VARIANT* value) = 0;
    // VT_EMPTY and VT_NULL make a null. Numbers, texts and dates go into
    // fields that hold them (DISP_E_TYPEMISMATCH otherwise); the shape takes
    // a geometry of this runtime (VT_UNKNOWN) of the table's kind.
    // E_INVALIDARG out of range or for the object id.
    virtual HRESULT PutValue(LONG i, VARIANT value) = 0;
    // Writes the row (a new row gets its id); inside an edit operation
    // only. A refusal of the file names the table and the row.
    virtual HRESULT Store() = 0;
    virtual HRESULT Delete() = 0;
};

struct IHostRowCursor : IUnknown {
    static constexpr const IID& iid = IID_IHostRowCursor;
    // The next row, or S_OK with null at the end.
    virtual HRESULT NextRow(IHostRow** row) = 0;
};

struct IHostTable : IUnknown {
    static constexpr const IID& iid = IID_IHostTable;
    virtual HRESULT GetFields(IHostFields** fields) = 0;
    // Index of the field (case ignored), -1 when none.
    virtual HRESULT FindField(BSTR name, LONG* index) = 0;
    // Every row (the filter is not read), in id order.
    virtual HRESULT Search(IHostQueryFilter* filter, VARIANT_BOOL recycling, IHostRowCursor** cursor) = 0;
    // The rows of the ids (a safe array of VT_I4, or a VARIANT without one
    // for none) in the order given; ids without a row are passed over. The
    // rows may be stored and deleted while the cursor goes on.
    virtual HRESULT GetRows(VARIANT ids, VARIANT_BOOL recycling, IHostRowCursor** cursor) = 0;
    // A new row, all nulls, stored by its Store.
    virtual HRESULT CreateRow(IHostRow** row) = 0;
};

struct IHostDatasetEdit : IUnknown {
    static constexpr const IID& iid = IID_IHostDatasetEdit;
    // True when the data set's file can be written.
    virtual HRESULT IsEditable(VARIANT_BOOL* editable) = 0;
};

struct IHostWorkspaceEdit : IUnknown {
    static constexpr const IID& iid = IID_IHostWorkspaceEdit;
    // An edit session: the file opened for update (refused for a file that
    // cannot be written, with error info naming it).
    virtual HRESULT StartEditing(VARIANT_BOOL withUndo) = 0;
    // Ends the session; an open operation is aborted. Stopped operations
    // are in the file already, whatever save says.
    virtual HRESULT StopEditing(VARIANT_BOOL save) = 0;
    virtual HRESULT IsBeingEdited(VARIANT_BOOL* editing) = 0;
    // One operation at a time, in a session: E_UNEXPECTED otherwise.
    virtual HRESULT StartEditOperation() = 0;
    virtual HRESULT StopEditOperation() = 0;
    virtual HRESULT AbortEditOperation() = 0;
    virtual HRESULT IsInEditOperation(VARIANT_BOOL* inOperation) = 0;
};

// The version a workspace's data belongs to; a file workspace has the one
// version "" (its default).
struct IHostVersion : IUnknown {
    static constexpr const IID& iid = IID_IHostVersion;
    virtual HRESULT GetVersionName(BSTR* name) = 0;
};

// {4A1FB361-B863-11D1-9CE7-0000F8780619}
inline constexpr GUID IID_IHostVersionedObject = {0x4A1FB361, 0xB863, 0x11D1, {0x9C, 0xE7, 0x00, 0x00, 0xF8, 0x78, 0x06, 0x19}};

// A class of a database that keeps versions, registered for them or not.
// The stand-in's file workspaces keep none: their classes do not answer.
struct IHostVersionedObject : IUnknown {
    static constexpr const IID& iid = IID_IHostVersionedObject;
    virtual HRESULT IsRegisteredAsVersioned(VARIANT_BOOL* registered) = 0;
};

struct IHostEditor : IUnknown {
    static constexpr const IID& iid = IID_IHostEditor;
    // The session over one workspace (IHostWorkspaceEdit); E_UNEXPECTED
    // while one is on.
    virtual HRESULT StartEditing(IHostWorkspace* workspace) = 0;
    virtual HRESULT StopEditing(VARIANT_BOOL save) = 0;
    // The workspace edited, null outside a session.
    virtual HRESULT GetEditWorkspace(IHostWorkspace** workspace) = 0;
    virtual HRESULT StartOperation() = 0;
    // Stops the operation; menuText names it on the undo list.
    virtual HRESULT StopOperation(BSTR menuText) = 0;
    virtual HRESULT AbortOperation() = 0;
    // The undo list: the count of stopped operations and the text of one.
    virtual HRESULT GetOperationCount(LONG* count) = 0;
    virtual HRESULT GetOperationText(LONG i, BSTR* text) = 0;
};

namespace host {

// Registers the GeoPackage workspace factory (its ProgID is its GUID text);
// safe to repeat.
void RegisterEditClasses();

// A new editor, with no session.
_com_ptr_t<IHostEditor> NewEditor();

// The VARIANT type that values of a field type are held in (VT_EMPTY for
// the object id and VT_UNKNOWN for the shape).
VARTYPE ValueTypeOfField(LONG fieldType);
// False for the object id: every other field takes values.
inline bool FieldTypeEditable(LONG fieldType) { return fieldType != kOidField; }

}  // namespace host

#pragma GCC visibility pop
