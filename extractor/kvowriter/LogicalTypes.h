// The logical types the writer names: one row per type, in the order of the
// engine's logical-type table (sorted by GUID text, LogicalTypeGuid), so a
// type's GUID is always the engine's own constant.
#pragma once

#include "engine/table/LogicalTypes.h"
#include "platform/win32/types.h"

namespace kvodb_utils {

// The engine's own rows (engine/table/LogicalTypes.h), and one value past
// them for "no type": the pair is not offered in that version.
inline constexpr LogicalType kNoLogicalType = static_cast<LogicalType>(kLogicalTypeCount);
constexpr int kLogicalTypeRows = kLogicalTypeCount;

// The engine's GUID of a type.
const GUID& LogicalTypeId(LogicalType t);
// The row of a GUID, or kNoLogicalType.
LogicalType LogicalTypeOf(const GUID& g);
// Bytes a formatter of the type reads from each decoded value at its binding
// offset; 0 for types that read the whole value (texts, shapes, blobs), which
// take no offset.
int LogicalTypeValueWidth(LogicalType t);
// Bytes of each decoded value of a coding when they are fixed; 0 otherwise.
int CodingValueWidth(const GUID& coding);

}  // namespace kvodb_utils
