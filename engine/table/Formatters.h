// Field formatters: turn the decoded block of a physical field into values
// of the logical field's type, and write / read the logical field's specInfo.
//
// specInfo (every family):
//   vluint7 flags | GUID physical field (16) | [flags bit 0: vluint7 offset]
//   then the family's own fields:
//   integer   [V2 and bit 2: null value, 4 or 8 bytes] vluint7 maxLength
//   time      vluint7 maxLength                  (no offset)
//   GUID      -
//   blob      -                                  (flags written as bit 2 only)
//   double    [V2 and bit 2: null double, 8 bytes] vluint7 maxLength
//             vluint7 doubleSetting
//   string    [bit 3: vluint7 code page] [bit 5: vluint7 maxSize]
//             [V2 and bit 2: vluint7 null text (8 bytes as a number)]
//             [bits 12-13: vluint7 before, vluint7 after] vluint7 maxLength
//   shape     [bit 4: vluint7 shape type (V9 type word, V2 kind 50..54)]
//             vluint7 count1 | vluint7 count2 | 4 doubles: value3, gridSize,
//             xShift, yShift | 4 ints xmin ymin xmax ymax (int64 in the 64-bit
//             form, else int32) | [Z: 2 doubles gridSizeZ, zShift, zmin zmax
//             (int64 with bit 5, else int32)] | [M: 2 doubles mmin, mmax]
//             (no offset)
//   raster    vluint7 maxLength | vluint7 kind | vluint7 n | n units of text
//             in the code page | vluint7 m | m bytes        (no offset)
//
// Decoded inputs: numbers lie in `values` at a fixed stride, null bytes (one
// per row) behind them when flags bit 0 is set. Texts (kind 7) and byte
// blocks (kind 11) are one CDecodedBytesRecord per row {length, data} with
// the bytes behind the records; a text's length counts its closing zero
// unit, a null text has length 0. Shapes (kind 8) are held by a
// CDecodedShapes store in `extraStore`, one shape per row with grid integers
// in the coordinate slots.
//
// Outputs: fixed-width values (texts: zero-terminated UTF-16 in slots of
// `stride` bytes) followed, when flags bit 0 is set, by one null byte per
// row.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Decompressor/Decompressor.h"
#include "engine/core/geometry/shp.h"
#include "engine/core/text/str_t.h"
#include "engine/table/LogicalTypes.h"
#include "platform/win32/types.h"

namespace kvodb_utils {

// Field type codes.
enum FieldTypeCode : std::int32_t {
    kFieldInt16 = 1, kFieldInt32 = 2, kFieldInt64 = 3, kFieldOid = 4, kFieldFixed = 5, kFieldDouble = 6,
    kFieldText = 7, kFieldShape = 8, kFieldTime = 9, kFieldGuid = 10, kFieldBlob = 11, kFieldDate = 15,
    kFieldRaster = 16, kFieldGlobalId = 17,
};

struct CTextSettings {
    std::int32_t codePage = 0;
    std::int32_t maxSize = 0;   // bytes of one stored text; 0 none
    std::int32_t caseMode = 0;  // 0 none, 1 upper, 2 lower, 3 first upper, 4 words
    std::uint64_t nullValue = 0;
    bool hasNullValue = false;
    std::int32_t justification = 0;  // flags bits 12-13
    std::uint64_t before = 0;
    std::uint64_t after = 0;
};

struct CShapeSettings {
    std::int32_t is64 = 0;
    std::uint32_t shapeType = 0;
    std::uint32_t count1 = 0;
    std::uint32_t count2 = 0;
    double value3 = 0.0;
    double gridSize = 0.0;
    double xShift = 0.0;
    double yShift = 0.0;
    double gridSizeZ = 0.0;
    double zShift = 0.0;
    double mmin = 0.0;
    double mmax = 0.0;
    std::int64_t zmin = 0, zmax = 0;
    std::int64_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

struct CRasterSettings {
    std::int32_t kind = 0;
    decore::str_t text;
    decore::block_t block;
    std::int32_t codePage = 0;
};

// Null value of the column information: kind 0 empty, 2 int32, 3 int64, 6 double.
struct CTypedValue {
    std::int32_t kind = 0;
    std::int64_t i = 0;
    double d = 0.0;
};

struct CColumnInfo {
    std::int32_t type = 0;
    std::int32_t nullFlag = 0;
    std::int32_t width = -1;
    std::int32_t maxLength = -1;
    std::int32_t doubleSetting = -1;
    std::int32_t shapeKind = -1;
    CTypedValue nullValue;
    GUID physical{};
};

// What WriteRecord describes.
struct CLogicalRecord {
    std::int32_t nameLength = 0;
    const BYTE* name = nullptr;
    GUID logicalType{};
    std::int32_t specInfoSize = 0;
    const BYTE* specInfo = nullptr;
};

class ICdfFormatter9x0 {
public:
    virtual ~ICdfFormatter9x0() = default;
    virtual long AddRef() = 0;
    virtual long Release() = 0;
    virtual int GetType() = 0;
    virtual int GetFlags() = 0;
    virtual void SetBinding(bool flag, int offset, const GUID& physical, int maxLength) = 0;
    virtual void SetNullValue(int low, int high) = 0;
    virtual void SetDoubleSetting(int value) = 0;
    virtual void SetNullValue(double value) = 0;
    virtual void SetTimeSetting(bool on) = 0;
    virtual void SetTextSettings(const CTextSettings& s) = 0;
    virtual bool GetTextSettings(CTextSettings* s) = 0;
    virtual void SetShapeSettings(const CShapeSettings& s) = 0;
    virtual bool GetShapeSettings(CShapeSettings* s) = 0;
    virtual void SetRasterSettings(const CRasterSettings& s) = 0;
    virtual bool GetRasterSettings(CRasterSettings* s) = 0;
    virtual void GetColumnInfo(CColumnInfo* info) = 0;
    virtual const GUID* GetPhysicalField() = 0;
    // Converts a decoded block into the field's values; false for a value
    // kind the family does not accept.
    virtual bool Format(CDecodedBlock* in, CDecodedBlock* out) = 0;
    virtual bool Format2(CDecodedBlock* in, CDecodedBlock* out) = 0;
    // 0 when the two can share one column, else -1 with GetReason set.
    virtual int IsCompatible(ICdfFormatter9x0* other) = 0;
    virtual const WCHAR* GetReason() = 0;
    virtual int Merge(ICdfFormatter9x0* other) = 0;
    virtual void ClearValue(CTypedValue* value) = 0;
    virtual const GUID* GetLogicalType() = 0;
    virtual void SetName(const BYTE* bytes, int length) = 0;
    virtual int GetRecordSize() = 0;
    // buffer must hold GetRecordSize() bytes.
    virtual void WriteRecord(CLogicalRecord* record, BYTE* buffer) = 0;
    virtual void SetCodePage(int id) = 0;
    virtual int GetSpecInfoSize() = 0;
    virtual void WriteSpecInfo(BYTE* buffer) = 0;
    // Reads the specInfo at *cursor (at most *remaining bytes) and advances
    // both; physical, when not null, replaces the stored GUID. 0 on success,
    // -1 for a string field with a null value but no maximum size. A
    // truncated specInfo throws "readVluint7: end of file".
    virtual int Bind(const BYTE** cursor, std::uint32_t* remaining, const GUID* physical) = 0;
    virtual void SetFamilyFlag(bool on) = 0;
};

// The formatter of a logical type with one reference; null for a GUID
// outside the table.
ICdfFormatter9x0* CreateCdfFormatterByType(int version, const GUID* logicalType, int codePage);

// Whether the formatter's binding offset, and the bytes it reads there, fit
// in a row of what the coding decodes. False for a formatter not made here.
bool FormatterBindingFits(ICdfFormatter9x0* f, const CompressionKindInfo& coding);

// Logical field description as the driver fills it.
struct CLogicalFieldDescription {
    GUID id{};
    decore::str_t name;
    std::int32_t type = 0;
    GUID logicalType{};
    std::int32_t specInfoCapacity = 0;
    BYTE* specInfo = nullptr;
    std::int32_t specInfoSize = 0;  // set by the driver
};

// Picks the class by the description's logical type, names and binds it.
// Null for an unknown type or a specInfo that does not bind.
ICdfFormatter9x0* CreateCdfFormatter(int version, const CLogicalFieldDescription* desc, int codePage,
                                     const GUID* physical);

// GUID texts: with or without braces; the null GUID when malformed.
GUID ParseGuidText(const char* text);
// "{%08x-...}" or, without braces, the 32 digits alone.
void PrintGuidText(const GUID& g, bool braces, char* out, std::size_t size);

}  // namespace kvodb_utils
