// The logical types the writer names: one row per type, in the order of the
// engine's logical-type table (sorted by GUID text, LogicalTypeGuid), so a
// type's GUID is always the engine's own constant.
#pragma once

#include "platform/win32/types.h"

namespace kvodb_utils {

enum class LogicalType : int {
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
    Shape,
    Raster,
    DblDbl,
    I32DateV2,
    DblFix,
    I32Str,
    Time,
    I32Oid,
    DblStr,
    None,  // no type: the pair is not offered in that version
};
constexpr int kLogicalTypeRows = static_cast<int>(LogicalType::None);

// The engine's GUID of a type.
const GUID& LogicalTypeId(LogicalType t);
// The row of a GUID, or None.
LogicalType LogicalTypeOf(const GUID& g);
// Bytes a formatter of the type reads from each decoded value at its binding
// offset; 0 for types that read the whole value (texts, shapes, blobs), which
// take no offset.
int LogicalTypeValueWidth(LogicalType t);
// Bytes of each decoded value of a coding when they are fixed; 0 otherwise.
int CodingValueWidth(const GUID& coding);

}  // namespace kvodb_utils
