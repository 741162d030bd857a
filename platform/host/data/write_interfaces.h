// Writing feature data: a new shapefile class of a shapefile workspace and
// the insert cursor that fills it.
#pragma once

#pragma GCC visibility push(default)

#include <string>
#include <vector>

#include "platform/host/data/interfaces.h"

// {5A1C2D37-8E44-4B0F-9C61-3F7D2B18E940}
inline constexpr GUID IID_IHostInsertCursor = {0x5A1C2D37, 0x8E44, 0x4B0F, {0x9C, 0x61, 0x3F, 0x7D, 0x2B, 0x18, 0xE9, 0x40}};

// Features appended to a new class; written when flushed, closed when
// released.
struct IHostInsertCursor : IUnknown {
    static constexpr const IID& iid = IID_IHostInsertCursor;
    // One feature: shape (a geometry of this runtime, or null for none) and
    // one value per attribute field of the class, in order. VT_EMPTY and
    // VT_NULL write a null (a blank dBASE value); numbers, texts and dates
    // as their field holds them. DISP_E_TYPEMISMATCH for a value the field
    // cannot hold, E_INVALIDARG for a shape of another kind; nothing is
    // written then. *oid (may be null) gets the new feature's id.
    virtual HRESULT InsertFeature(IUnknown* shape, LONG count, const VARIANT* values, LONG* oid) = 0;
    // Writes what was inserted; a failure names the file.
    virtual HRESULT Flush() = 0;
    // Writes the spatial index of the shapes (the .qix beside the class).
    virtual HRESULT CreateSpatialIndex() = 0;
};

namespace host {

struct NewClassDescription {
    std::u16string name;  // the file title, no extension
    LONG shapeType = 0;   // host geometry type 1 to 4
    bool z = false, m = false;
    IHostSpatialReference* reference = nullptr;  // null: no .prj
    // The attribute fields: integer (0, 1), real (2, 3: precision the
    // dBASE width, scale its decimals), text (4) and date (5).
    std::vector<FieldDescription> fields;
};

// Creates the class in the shapefile workspace and opens its insert cursor.
// HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) when any of its files exists
// already (nothing is touched); E_INVALIDARG for a workspace of another
// kind, a bad name or field; E_FAIL when the driver refuses. Errors carry
// error info naming the file.
HRESULT CreateShapefileClass(IHostWorkspace* workspace, const NewClassDescription& description,
                             IHostInsertCursor** cursor);

}  // namespace host

#pragma GCC visibility pop
