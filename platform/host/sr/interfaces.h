// Spatial references of the host object model.
//
// A reference is made from projection text (the WKT of a .prj file, in
// either dialect) and keeps that text exactly: export gives it back byte
// for byte. A class or geometry without a known system holds the unknown
// reference, which answers IHostUnknownCoordinateSystem and exports "".
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <string>

#include "platform/com/ptr.h"
#include "platform/com/variant.h"
#include "platform/host/iids.h"

struct IHostSpatialReference : IUnknown {
    static constexpr const IID& iid = IID_IHostSpatialReference;
    // The system's name ("Unknown" for the unknown reference).
    virtual HRESULT GetName(BSTR* name) = 0;  // 3
    // Metres per linear unit of a projected system; the unit's size in
    // radians for a geographic one; 0 for the unknown reference.
    virtual HRESULT GetUnitFactor(double* factor) = 0;  // 4
    // VARIANT_TRUE for a geographic (latitude/longitude) system.
    virtual HRESULT IsGeographic(VARIANT_BOOL* geographic) = 0;  // 5
};

// Marker of the unknown reference; no operations of its own.
struct IHostUnknownCoordinateSystem : IUnknown {
    static constexpr const IID& iid = IID_IHostUnknownCoordinateSystem;
};

inline constexpr GUID IID_IHostProjectedCoordinateSystem = {0xF94E4C00, 0x1DD1, 0x11B2, {0xBF, 0x4E, 0x08, 0x00, 0x20, 0x22, 0xF5, 0x73}};
inline constexpr GUID IID_IHostProjectedSystemInfo = {0x4DA0FE00, 0x1DD2, 0x11B2, {0xBF, 0x49, 0x08, 0x00, 0x20, 0x22, 0xF5, 0x73}};

// A projected coordinate system: answered only by references of one.
// Names are those the projection text spells (for the WKT1 dialects the
// quoted names as they stand).
struct IHostProjectedCoordinateSystem : IUnknown {
    static constexpr const IID& iid = IID_IHostProjectedCoordinateSystem;
    // Semi-major axis (metres) and flattening of the system's spheroid.
    virtual HRESULT GetSpheroid(double* semiMajorAxis, double* flattening) = 0;  // 3
    // The projection method's name ("Transverse_Mercator").
    virtual HRESULT GetProjectionName(BSTR* name) = 0;  // 4
    // The false easting in the system's linear unit.
    virtual HRESULT GetFalseEasting(double* falseEasting) = 0;  // 5
    // Metres per linear unit.
    virtual HRESULT GetMetresPerUnit(double* metres) = 0;  // 6
    // Projects one point in place: longitude x, latitude y in degrees to
    // easting, northing in the linear unit. E_FAIL when it cannot.
    virtual HRESULT Forward(double* x, double* y) = 0;  // 7
    // The inverse: easting, northing to longitude, latitude in degrees.
    virtual HRESULT Inverse(double* x, double* y) = 0;  // 8
};

// The name of a projected coordinate system.
struct IHostProjectedSystemInfo : IUnknown {
    static constexpr const IID& iid = IID_IHostProjectedSystemInfo;
    virtual HRESULT GetSystemName(BSTR* name) = 0;  // 3
};

// Projection text of a reference.
struct IHostSpatialReferenceExport : IUnknown {
    static constexpr const IID& iid = IID_IHostSpatialReferenceExport;
    // Characters of the text, terminator included (0 for the unknown
    // reference, whose text is empty).
    virtual HRESULT GetExportSize(LONG* size) = 0;  // 3
    // The text as a new BSTR.
    virtual HRESULT ExportToText(BSTR* text) = 0;  // 4
    // The text into buffer with room for *size characters, terminator
    // included; *size becomes the characters written (terminator
    // included). E_INVALIDARG when it does not fit; a null buffer only
    // sets *size to what is needed.
    virtual HRESULT ExportToBuffer(LONG* size, WCHAR* buffer) = 0;  // 5
};

struct IHostSpatialReferenceFactory : IUnknown {
    static constexpr const IID& iid = IID_IHostSpatialReferenceFactory;
    // A reference from projection text; *charsRead gets the characters
    // used. E_INVALIDARG for text that names no system.
    virtual HRESULT CreateFromText(BSTR text, IHostSpatialReference** reference, LONG* charsRead) = 0;  // 3
    // A reference from a .prj file (either separator in path);
    // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) for a missing file.
    virtual HRESULT CreateFromFile(BSTR path, IHostSpatialReference** reference) = 0;  // 4
    // The unknown reference.
    virtual HRESULT CreateUnknown(IHostSpatialReference** reference) = 0;  // 5
};

// Copies and comparison, shared by geometries and references.
struct IHostClone : IUnknown {
    static constexpr const IID& iid = IID_IHostClone;
    // An independent deep copy with one reference.
    virtual HRESULT Clone(IHostClone** copy) = 0;  // 3
    // Makes this object a copy of other (same kind); E_INVALIDARG otherwise.
    virtual HRESULT Assign(IHostClone* other) = 0;  // 4
    // VARIANT_TRUE when other is equal in value: geometries of the same type
    // with the same points; references of the same system.
    virtual HRESULT IsEqual(IHostClone* other, VARIANT_BOOL* equal) = 0;  // 5
    // VARIANT_TRUE when other is this very object.
    virtual HRESULT IsIdentical(IHostClone* other, VARIANT_BOOL* identical) = 0;  // 6
};

namespace host {

// A new reference of projection text (UTF-8 as read from a .prj file; the
// exported text is the same bytes as UTF-16). Null for text PROJ cannot
// read as a coordinate system.
_com_ptr_t<IHostSpatialReference> ReferenceFromText(const std::string& text);
// The reference of the .prj file beside a data file (a host path ending in
// a 4-character extension such as ".shp"), its name's case aside; null
// without one, or for a text PROJ cannot read.
_com_ptr_t<IHostSpatialReference> ReferenceBeside(const std::string& dataPath);
// The unknown reference (a new object each time).
_com_ptr_t<IHostSpatialReference> UnknownReference();
// Sets up the calling thread's coordinate system library (loading it on
// first use): a reference made on the thread after this loads nothing.
void PrepareReferences();
// For a process whose only SQLite database is the coordinate system
// library's own: SQLite, which keeps the pages it has read of that database
// for as long as the process lives (about a megabyte for a run's look-ups),
// is given a small soft limit on its heap for the rest of the process,
// unless it has one already; it then lets go of pages beyond it, and later
// look-ups read them again from the system's file cache. A cache filled
// before is kept: called before the first reference is read.
void LimitDatabaseCache();

}  // namespace host

#pragma GCC visibility pop
