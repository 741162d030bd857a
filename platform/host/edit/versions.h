// Versions of a versioned workspace as the survey editor uses them: the
// version edited, its parent (the version its edits are saved into), the
// reconcile with another version, and the connection properties that tell
// two workspaces of one database apart.
#pragma once

#include "platform/com/variant.h"
#include "platform/host/iids.h"

// {1A945841-B381-11D1-9CE6-0000F8780619}
inline constexpr GUID IID_IHostVersionTree = {0x1A945841, 0xB381, 0x11D1, {0x9C, 0xE6, 0x00, 0x00, 0xF8, 0x78, 0x06, 0x19}};
// {2393B65D-74D4-11D2-AAD9-00C04FA37585}
inline constexpr GUID IID_IHostVersionEdit = {0x2393B65D, 0x74D4, 0x11D2, {0xAA, 0xD9, 0x00, 0xC0, 0x4F, 0xA3, 0x75, 0x85}};
// {1B256191-B380-11D1-9CE6-0000F8780619}
inline constexpr GUID IID_IHostVersionedWorkspace = {0x1B256191, 0xB380, 0x11D1, {0x9C, 0xE6, 0x00, 0x00, 0xF8, 0x78, 0x06, 0x19}};
// {7C2E5B18-40A9-4F3D-8E26-91B04D6A3C57}
inline constexpr GUID IID_IHostWorkspaceInfo = {0x7C2E5B18, 0x40A9, 0x4F3D, {0x8E, 0x26, 0x91, 0xB0, 0x4D, 0x6A, 0x3C, 0x57}};
// {7C2E5B19-40A9-4F3D-8E26-91B04D6A3C57}
inline constexpr GUID IID_IHostDatabaseConnection = {0x7C2E5B19, 0x40A9, 0x4F3D, {0x8E, 0x26, 0x91, 0xB0, 0x4D, 0x6A, 0x3C, 0x57}};
// {7C2E5B16-40A9-4F3D-8E26-91B04D6A3C57}
inline constexpr GUID IID_IHostConnectionInfo = {0x7C2E5B16, 0x40A9, 0x4F3D, {0x8E, 0x26, 0x91, 0xB0, 0x4D, 0x6A, 0x3C, 0x57}};

#define HOST_VERSION_RESERVED(n) \
    virtual HRESULT Reserved##n() { return E_NOTIMPL; }

struct IHostVersionTree : IUnknown {
    static constexpr const IID& iid = IID_IHostVersionTree;
    HOST_VERSION_RESERVED(3) HOST_VERSION_RESERVED(4)
    virtual HRESULT get_VersionName(BSTR* name) = 0;  // 5
    HOST_VERSION_RESERVED(6) HOST_VERSION_RESERVED(7) HOST_VERSION_RESERVED(8) HOST_VERSION_RESERVED(9)
    HOST_VERSION_RESERVED(10)
    virtual HRESULT get_HasParent(VARIANT_BOOL* hasParent) = 0;  // 11
    // The name of the parent version, empty for the default version.
    virtual HRESULT get_ParentName(BSTR* name) = 0;  // 12
};

struct IHostVersionEdit : IUnknown {
    static constexpr const IID& iid = IID_IHostVersionEdit;
    HOST_VERSION_RESERVED(3) HOST_VERSION_RESERVED(4) HOST_VERSION_RESERVED(5) HOST_VERSION_RESERVED(6)
    HOST_VERSION_RESERVED(7) HOST_VERSION_RESERVED(8)
    // Merges the changes of the named version into the one edited.
    virtual HRESULT Reconcile(BSTR version, VARIANT_BOOL* conflicts) = 0;  // 9
};

// Offered by a workspace whose data can be versioned; no methods used.
struct IHostVersionedWorkspace : IUnknown {
    static constexpr const IID& iid = IID_IHostVersionedWorkspace;
};

struct IHostPropertySet : IUnknown {
    static constexpr const IID& iid = IID_IHostPropertySet;
    virtual HRESULT get_Count(LONG* count) = 0;                   // 3
    virtual HRESULT GetProperty(BSTR name, VARIANT* value) = 0;   // 4
    HOST_VERSION_RESERVED(5)
    // Two one-dimensional arrays: the names (BSTRs) and the values (VARIANTs).
    virtual HRESULT GetAllProperties(VARIANT* names, VARIANT* values) = 0;  // 6
};

struct IHostConnectionInfo : IUnknown {
    static constexpr const IID& iid = IID_IHostConnectionInfo;
    virtual HRESULT get_ConnectionProperties(IHostPropertySet** properties) = 0;  // 3
};

// The kind of store a workspace is and where it is.
inline constexpr LONG kRemoteDatabaseWorkspace = 2;
struct IHostWorkspaceInfo : IUnknown {
    static constexpr const IID& iid = IID_IHostWorkspaceInfo;
    HOST_VERSION_RESERVED(3) HOST_VERSION_RESERVED(4) HOST_VERSION_RESERVED(5) HOST_VERSION_RESERVED(6)
    virtual HRESULT get_PathName(BSTR* path) = 0;  // 7
    virtual HRESULT get_Type(LONG* type) = 0;      // 8: 2 a remote database
};

// The database a remote workspace connects to.
struct IHostDatabaseConnection : IUnknown {
    static constexpr const IID& iid = IID_IHostDatabaseConnection;
    virtual HRESULT get_DatabaseName(BSTR* name) = 0;  // 3
};

#undef HOST_VERSION_RESERVED
