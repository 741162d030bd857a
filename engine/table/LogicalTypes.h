// The 23 logical types of Kvo fields: one row each {GUID, formatter class,
// family}. FILE FORMAT: the GUIDs are stored with every logical field and
// must never change. The formatters (Formatters.h) and the container writer
// both take their GUIDs from here.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

namespace kvodb_utils {

// The rows, in the table's order (sorted by GUID text). Named after the
// formatter class: stored form, then the form the table's users see.
enum class LogicalType : std::int32_t {
    StrI64 = 0,
    I64Str,
    StrFix,
    StrGuid,
    StrBlob,
    StrStr,
    I64I64,
    Shape64,
    StrI32,
    StrDbl,
    StrOid,
    I32I16,
    StrI16,
    I32I32,
    Shape32,
    Raster,
    DblDbl,
    I32DateV2,
    DblFix,
    I32Str,
    TimeTime,
    I32Oid,
    DblStr,
};
constexpr int kLogicalTypeCount = 23;

enum class FormatterFamily { Integer, StrInteger, Double, StrDouble, String, Guid, Blob, Time, Shape, Raster };

// Which integer / double conversion a member of a family does.
enum class FormatterVariant { None, I16, I32, Date, Oid, I64, Dbl, Fix, FromI32, FromI64, FromDbl, FromStr, Shape32, Shape64 };

struct LogicalTypeInfo {
    GUID guid;
    const char* className;
    LogicalType type;
    std::int32_t driverCode;  // field type code the table driver reports
    std::int32_t fieldType;   // field type code of the formatter (GetType)
    FormatterFamily family;
    FormatterVariant variant;
};

// The row of a GUID, or null when the GUID is no logical type.
const LogicalTypeInfo* FindLogicalTypeRow(const GUID& type);
const LogicalTypeInfo& LogicalTypeOf(LogicalType type);
inline const GUID& LogicalTypeGuidOf(LogicalType type) { return LogicalTypeOf(type).guid; }

// By table index (0 .. 22): the index of a GUID or -1, the GUID of an index.
int FindLogicalType(const GUID& type);
int LogicalTypeCount();
const GUID& LogicalTypeGuid(int index);
// Driver field type code of a logical type (0 when unknown).
int LogicalTypeCode(const GUID& type);

}  // namespace kvodb_utils
