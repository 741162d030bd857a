/*
 * Looks up logical types and value widths. The first two functions convert between a type's row
 * number and its GUID through the engine's table; the other two give byte widths for a type and
 * for a coding, with 0 meaning that no fixed width applies.
 */
#include "extractor/kvowriter/LogicalTypes.h"

#include <cstring>

#include "engine/Compressor/CompressionKinds.h"
#include "engine/table/Formatters.h"

namespace kvodb_utils {

const GUID& LogicalTypeId(LogicalType t) {
    static const GUID none{};
    const int i = static_cast<int>(t);
    // kNoLogicalType equals the row count, so it fails the range test and yields the all-zero GUID
    // instead of reading past the table.
    return i >= 0 && i < kLogicalTypeRows && i < LogicalTypeCount() ? LogicalTypeGuid(i) : none;
}

LogicalType LogicalTypeOf(const GUID& g) {
    const int i = FindLogicalType(g);
    return i >= 0 && i < kLogicalTypeRows ? static_cast<LogicalType>(i) : kNoLogicalType;
}

int LogicalTypeValueWidth(LogicalType t) {
    switch (t) {
        case LogicalType::I32I16:
        case LogicalType::I32I32:
        case LogicalType::I32Oid:
        case LogicalType::I32DateV2:
        case LogicalType::I32Str: return 4;
        case LogicalType::I64I64:
        case LogicalType::I64Str:
        case LogicalType::DblDbl:
        case LogicalType::DblFix:
        case LogicalType::DblStr:
        case LogicalType::TimeTime: return 8;
        default: return 0;
    }
}

int CodingValueWidth(const GUID& coding) {
    const CompressionKindInfo* info = FindCompressionKind(coding);
    // An unknown coding gives the same 0 as a known one without a listed width.
    if (!info) return 0;
    switch (info->kind) {
        case CdfKind::NL32:
        case CdfKind::RleNL32: return 4;
        case CdfKind::NL64:
        case CdfKind::RleNL64:
        case CdfKind::Zip:
        case CdfKind::Dbl:
        case CdfKind::Fix:
        case CdfKind::Time: return 8;
        case CdfKind::Range: return 16;
        default: return 0;
    }
}

}  // namespace kvodb_utils
