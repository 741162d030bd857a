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
// The unknown reference (a new object each time).
_com_ptr_t<IHostSpatialReference> UnknownReference();

}  // namespace host

#pragma GCC visibility pop
