// Feature data of the host object model: workspaces and their factories,
// names, feature classes, fields, filters, cursors and features.
//
// Paths are reported absolute in backslash form; either separator is
// accepted. Field types: 0 small integer, 1 integer, 2 single, 3 double,
// 4 string, 5 date, 6 object id, 7 geometry.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <string>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/com/uid.h"
#include "platform/com/variant.h"
#include "platform/host/geometry/interfaces.h"
#include "platform/host/iids.h"

namespace host {
enum FieldType : LONG {
    kSmallIntegerField = 0,
    kIntegerField = 1,
    kSingleField = 2,
    kDoubleField = 3,
    kStringField = 4,
    kDateField = 5,
    kOidField = 6,
    kGeometryField = 7,
};
// The spatial relation of a filter that the search supports.
constexpr LONG kRelationIntersects = 1;
}  // namespace host

struct IHostWorkspace;
struct IHostWorkspaceFactory;
struct IHostFeatureClass;

struct IHostName : IUnknown {
    static constexpr const IID& iid = IID_IHostName;
    // The object the name stands for (one reference).
    virtual HRESULT Open(IUnknown** object) = 0;  // 3
};

struct IHostWorkspaceName : IUnknown {
    static constexpr const IID& iid = IID_IHostWorkspaceName;
    virtual HRESULT GetPathName(BSTR* path) = 0;  // 3
    virtual HRESULT PutPathName(BSTR path) = 0;  // 4
    // The factory's class identifier as a GUID text.
    virtual HRESULT GetWorkspaceFactoryProgID(BSTR* id) = 0;  // 5
    virtual HRESULT PutWorkspaceFactoryProgID(BSTR id) = 0;  // 6
    // A new factory of the workspace's kind.
    virtual HRESULT GetWorkspaceFactory(IHostWorkspaceFactory** factory) = 0;  // 7
    // Always null: no connection workspaces here.
    virtual HRESULT GetConnectionProperties(IUnknown** properties) = 0;  // 8
    // The text that follows the path of a file workspace; always empty.
    virtual HRESULT GetBrowseName(BSTR* name) = 0;  // 12
    // The kind of workspace's category text; null (S_OK) when it has none.
    virtual HRESULT GetCategory(BSTR* text) {
        if (!text) return E_POINTER;
        *text = nullptr;
        return S_OK;
    }
    // The kind of store: 0 a folder of files, 1 a local database, 2 a
    // remote database.
    virtual HRESULT GetType(LONG* type) {
        if (!type) return E_POINTER;
        *type = 0;
        return S_OK;
    }
};

struct IHostDatasetName : IUnknown {
    static constexpr const IID& iid = IID_IHostDatasetName;
    virtual HRESULT GetName(BSTR* name) = 0;  // 3
    virtual HRESULT PutName(BSTR name) = 0;  // 4
    virtual HRESULT GetWorkspaceName(IHostWorkspaceName** name) = 0;  // 8
    virtual HRESULT PutWorkspaceName(IHostWorkspaceName* name) = 0;  // 9
};

struct IHostFeatureClassName : IUnknown {
    static constexpr const IID& iid = IID_IHostFeatureClassName;
    // The containing feature dataset's name; null (S_OK) for a class that
    // stands alone, as every shapefile does.
    virtual HRESULT GetFeatureDatasetName(IHostDatasetName** name) = 0;
};

struct IHostWorkspaceFactory : IUnknown {
    static constexpr const IID& iid = IID_IHostWorkspaceFactory;
    // Connection workspaces (whose properties would hold passwords) are
    // not offered: E_NOTIMPL.
    virtual HRESULT Open(IUnknown* connectionProperties, LONG hWnd, IHostWorkspace** workspace) = 0;  // 3
    // The workspace of a folder; HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)
    // when it is no folder.
    virtual HRESULT OpenFromFile(BSTR path, LONG hWnd, IHostWorkspace** workspace) = 0;  // 4
    // The factory's class identifier as an identifier object.
    virtual HRESULT GetClassID(IUID** id) = 0;  // 5
};

struct IHostWorkspace : IUnknown {
    static constexpr const IID& iid = IID_IHostWorkspace;
    virtual HRESULT GetPathName(BSTR* path) = 0;
    virtual HRESULT GetWorkspaceFactory(IHostWorkspaceFactory** factory) = 0;
    virtual HRESULT GetWorkspaceName(IHostWorkspaceName** name) = 0;
};

struct IHostFeatureWorkspace : IUnknown {
    static constexpr const IID& iid = IID_IHostFeatureWorkspace;
    // The class of name (with or without ".shp", letter case as the file
    // system has it, else ignored); HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
    // with error info when there is none, E_FAIL for a file that does not
    // open as a shapefile.
    virtual HRESULT OpenFeatureClass(BSTR name, IHostFeatureClass** featureClass) = 0;
    // Shapefile workspaces hold no feature datasets: E_FAIL with error info.
    virtual HRESULT OpenFeatureDataset(BSTR name, IUnknown** dataset) = 0;
};

// Geometry definition of a shape field.
struct IHostGeometryDef : IUnknown {
    static constexpr const IID& iid = IID_IHostGeometryDef;
    virtual HRESULT GetGeometryType(LONG* type) = 0;
    virtual HRESULT GetSpatialReference(IHostSpatialReference** reference) = 0;
    virtual HRESULT HasZ(VARIANT_BOOL* z) = 0;
    virtual HRESULT HasM(VARIANT_BOOL* m) = 0;
};

struct IHostField : IUnknown {
    static constexpr const IID& iid = IID_IHostField;
    virtual HRESULT GetName(BSTR* name) = 0;  // 3
    virtual HRESULT GetAliasName(BSTR* name) = 0;  // 4
    virtual HRESULT GetType(LONG* type) = 0;  // 5
    // dBASE width (0 for FID and Shape), decimals as scale, digits as
    // precision.
    virtual HRESULT GetLength(LONG* length) = 0;  // 6
    virtual HRESULT GetPrecision(LONG* precision) = 0;  // 7
    virtual HRESULT GetScale(LONG* scale) = 0;  // 8
    // The definition of the shape field; null for the others.
    virtual HRESULT GetGeometryDef(IHostGeometryDef** def) = 0;  // 9
};

struct IHostFields : IUnknown {
    static constexpr const IID& iid = IID_IHostFields;
    virtual HRESULT GetFieldCount(LONG* count) = 0;  // 3
    virtual HRESULT GetField(LONG i, IHostField** field) = 0;  // 4
    // Index of the field named name (case ignored), -1 when none.
    virtual HRESULT FindField(BSTR name, LONG* index) = 0;  // 6
};

struct IHostQueryFilter : IUnknown {
    static constexpr const IID& iid = IID_IHostQueryFilter;
    // Field names, comma separated, or "*"; kept, every field is read.
    virtual HRESULT GetSubFields(BSTR* fields) = 0;
    virtual HRESULT PutSubFields(BSTR fields) = 0;
};

struct IHostSpatialFilter : IHostQueryFilter {
    static constexpr const IID& iid = IID_IHostSpatialFilter;
    using base = IHostQueryFilter;
    virtual HRESULT GetGeometryField(BSTR* name) = 0;
    virtual HRESULT PutGeometryField(BSTR name) = 0;
    virtual HRESULT GetGeometry(IHostGeometry** geometry) = 0;
    // Keeps a copy of geometry (null clears the spatial part).
    virtual HRESULT PutGeometry(IHostGeometry* geometry) = 0;
    virtual HRESULT GetSpatialRel(LONG* relation) = 0;
    // Only kRelationIntersects; E_INVALIDARG for any other.
    virtual HRESULT PutSpatialRel(LONG relation) = 0;
};

struct IHostFeature : IUnknown {
    static constexpr const IID& iid = IID_IHostFeature;
    virtual HRESULT GetFields(IHostFields** fields) = 0;
    // Field i: VT_NULL for a null, the object id as VT_I4, the shape as
    // VT_UNKNOWN, texts as VT_BSTR, dates as VT_DATE, numbers as VT_I4 or
    // VT_R8. E_INVALIDARG out of range.
    virtual HRESULT GetValue(LONG i, VARIANT* value) = 0;
    virtual HRESULT GetOID(LONG* oid) = 0;
    // The shape (a new geometry object each call's owner keeps), or null
    // for a feature without one.
    virtual HRESULT GetShape(IHostGeometry** shape) = 0;  // 13
};

// The values of a feature copied straight into the caller's storage, with
// no value object made per call. Features of the shapefile workspace answer
// it; a caller falls back to IHostFeature for those that do not.
struct IHostFeatureValues : IUnknown {
    static constexpr const IID& iid = IID_IHostFeatureValues;
    // The text of field i (a string or logical field, as GetValue gives it)
    // in *length UTF-16 units, without terminator, written into buffer
    // when it holds room units (else nothing is written: ask again with
    // more room). S_FALSE with length 0 for a null; DISP_E_TYPEMISMATCH for
    // a field of another type; E_INVALIDARG out of range.
    virtual HRESULT CopyText(LONG i, char16_t* buffer, LONG room, LONG* length) = 0;
    // The envelope of the shape (xmin, ymin, xmax, ymax); S_FALSE for a
    // feature without a shape or with an empty one.
    virtual HRESULT QueryShapeBox(double box[4]) = 0;
    // The shape as IHostShapeBuffer's record: its size in bytes, then the
    // record written into a buffer of *bytes bytes (E_INVALIDARG when
    // short); 4 bytes of type 0 without a shape.
    virtual HRESULT GetShapeSize(LONG* bytes) = 0;
    virtual HRESULT ExportShape(LONG* bytes, BYTE* buffer) = 0;
};

struct IHostFeatureCursor : IUnknown {
    static constexpr const IID& iid = IID_IHostFeatureCursor;
    // The next feature, or S_OK with null at the end.
    virtual HRESULT NextFeature(IHostFeature** feature) = 0;
};

struct IHostDataset : IUnknown {
    static constexpr const IID& iid = IID_IHostDataset;
    virtual HRESULT GetName(BSTR* name) = 0;  // 18
    // Its name object (IHostDatasetName, IHostFeatureClassName, IHostName).
    virtual HRESULT GetFullName(IHostName** name) = 0;
    virtual HRESULT GetWorkspace(IHostWorkspace** workspace) = 0;
};

struct IHostSpatialDataset : IUnknown {
    static constexpr const IID& iid = IID_IHostSpatialDataset;
    // The unknown reference when the class has no .prj.
    virtual HRESULT GetSpatialReference(IHostSpatialReference** reference) = 0;
    virtual HRESULT GetExtent(IHostEnvelope** extent) = 0;
};

struct IHostFeatureClass : IUnknown {
    static constexpr const IID& iid = IID_IHostFeatureClass;
    virtual HRESULT GetFields(IHostFields** fields) = 0;
    virtual HRESULT FindField(BSTR name, LONG* index) = 0;
    // "FID"; features are numbered from 0 in file order.
    virtual HRESULT GetOIDFieldName(BSTR* name) = 0;
    virtual HRESULT GetShapeFieldName(BSTR* name) = 0;
    // Host geometry type of the shapes: 1, 2, 3 or 4.
    virtual HRESULT GetShapeType(LONG* type) = 0;  // 19
    virtual HRESULT FeatureCount(IHostQueryFilter* filter, LONG* count) = 0;
    // The features that meet the filter (all of them for null, or a
    // filter without geometry), in file order. recycling is accepted; a
    // feature object whose last reference went may serve a later feature
    // of the same cursor, never one still held.
    virtual HRESULT Search(IHostQueryFilter* filter, VARIANT_BOOL recycling, IHostFeatureCursor** cursor) = 0;
};

namespace host {

// Registers the workspace factories, names and filters; safe to repeat.
void RegisterDataClasses();

// Threads a shapefile cursor opened from now on reads with: record ranges
// side by side, the features handed out in the order of one reading; 1
// reads in one line. 0 restores the default: two where the process may run
// on four processors or more, else one.
void SetShapefileReaders(int readers);

// The field objects of a workspace: a field is its description (the alias
// is the name) and, for a geometry field, its geometry definition.
struct FieldDescription {
    std::u16string name;
    LONG type = 0;
    LONG length = 0, precision = 0, scale = 0;
};

// Name objects made directly (not through the class table): a workspace
// name of a path and factory (a ProgID or GUID text; empty: shapefiles),
// and a feature-class name in it.
_com_ptr_t<IHostWorkspaceName> NewWorkspaceName(const std::u16string& path, const std::u16string& factory = {});
_com_ptr_t<IHostDatasetName> NewDatasetName(const std::u16string& name, IHostWorkspaceName* workspace);

// A geometry definition of a host geometry type in a reference.
_com_ptr_t<IHostGeometryDef> NewGeometryDef(LONG type, IHostSpatialReference* reference, bool z = false,
                                            bool m = false);
// A field list of the fields in order, shapeDef the definition of its
// geometry fields; FindField ignores ASCII case.
_com_ptr_t<IHostFields> NewFields(const std::vector<FieldDescription>& fields, IHostGeometryDef* shapeDef);

}  // namespace host

#pragma GCC visibility pop
