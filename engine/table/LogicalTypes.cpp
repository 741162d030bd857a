#include "engine/table/LogicalTypes.h"

#include "engine/core/values/Guid.h"

namespace kvodb_utils {
namespace {

constexpr GUID G(std::uint32_t a, std::uint16_t b, std::uint16_t c, BYTE d0, BYTE d1, BYTE d2, BYTE d3, BYTE d4,
                 BYTE d5, BYTE d6, BYTE d7) {
    return GUID{a, b, c, {d0, d1, d2, d3, d4, d5, d6, d7}};
}

// FILE FORMAT: sorted by GUID text; rows are never changed or reordered.
constexpr LogicalTypeInfo kTypes[kLogicalTypeCount] = {
    {G(0x2130173F, 0xA379, 0x465A, 0x88, 0xAB, 0x89, 0x92, 0x11, 0x65, 0x3A, 0xD9), "CStrI64Formatter", LogicalType::StrI64, 3, 3, FormatterFamily::StrInteger, FormatterVariant::I64},
    {G(0x26232914, 0x6E3E, 0x4518, 0xA3, 0x3E, 0x31, 0x7B, 0x4F, 0x2E, 0x6A, 0x4A), "CI64StrFormatter", LogicalType::I64Str, 3, 7, FormatterFamily::String, FormatterVariant::FromI64},
    {G(0x287572D2, 0x1F91, 0x4309, 0xA4, 0xEF, 0x4A, 0x91, 0x15, 0x5C, 0x0A, 0x3B), "CStrFixFormatter", LogicalType::StrFix, 5, 5, FormatterFamily::StrDouble, FormatterVariant::Fix},
    {G(0x2BD7759E, 0x4088, 0x4221, 0xB9, 0xC6, 0xE8, 0xF4, 0x8C, 0xF7, 0x16, 0xDC), "CStrGuidFormatter", LogicalType::StrGuid, 10, 10, FormatterFamily::Guid, FormatterVariant::None},
    {G(0x2D4B7961, 0xD8D2, 0x4AF4, 0x8E, 0xC9, 0x9E, 0xE0, 0xA1, 0x10, 0x87, 0x95), "CStrBlobFormatter", LogicalType::StrBlob, 11, 11, FormatterFamily::Blob, FormatterVariant::None},
    {G(0x311007F4, 0x40B6, 0x418C, 0x8F, 0x8C, 0xAB, 0x0C, 0x96, 0x79, 0x5C, 0x94), "CStrStrFormatter", LogicalType::StrStr, 7, 7, FormatterFamily::String, FormatterVariant::FromStr},
    {G(0x3638D945, 0xEDB6, 0x4602, 0x82, 0x09, 0x04, 0xF9, 0xD9, 0xD1, 0x56, 0xF6), "CI64I64Formatter", LogicalType::I64I64, 3, 3, FormatterFamily::Integer, FormatterVariant::I64},
    {G(0x3BF4F155, 0x082C, 0x48AA, 0xA9, 0x11, 0xE6, 0x6A, 0xB9, 0xAE, 0x6C, 0xDC), "CShpShpFormatter", LogicalType::Shape64, 8, 8, FormatterFamily::Shape, FormatterVariant::Shape64},
    {G(0x452B340D, 0xAFE1, 0x4FA7, 0xAB, 0x2E, 0x38, 0xD0, 0xD9, 0xCA, 0xDE, 0x05), "CStrI32Formatter", LogicalType::StrI32, 2, 2, FormatterFamily::StrInteger, FormatterVariant::I32},
    {G(0x61C94F03, 0x60A1, 0x46A5, 0xA0, 0x4E, 0x4D, 0x26, 0x46, 0xB4, 0x51, 0x85), "CStrDblFormatter", LogicalType::StrDbl, 6, 6, FormatterFamily::StrDouble, FormatterVariant::Dbl},
    {G(0x6D7FFA80, 0xAC14, 0x4EA2, 0x82, 0x23, 0x84, 0xC6, 0x1F, 0x70, 0xEF, 0x05), "CStrOidFormatter", LogicalType::StrOid, 4, 4, FormatterFamily::StrInteger, FormatterVariant::Oid},
    {G(0x7674EA54, 0xB2B0, 0x4363, 0xB0, 0xDB, 0xA4, 0xA0, 0x0B, 0x8E, 0xFF, 0x17), "CI32I16Formatter", LogicalType::I32I16, 1, 1, FormatterFamily::Integer, FormatterVariant::I16},
    {G(0x7FAC8F2D, 0x7524, 0x4152, 0xA8, 0x94, 0x1B, 0x0B, 0x57, 0x02, 0x88, 0x10), "CStrI16Formatter", LogicalType::StrI16, 1, 1, FormatterFamily::StrInteger, FormatterVariant::I16},
    {G(0x83C74306, 0xB871, 0x433E, 0xAF, 0xE0, 0x9F, 0x90, 0x4D, 0x44, 0xC5, 0x55), "CI32I32Formatter", LogicalType::I32I32, 2, 2, FormatterFamily::Integer, FormatterVariant::I32},
    {G(0x846CDCA3, 0x4144, 0x4160, 0xA6, 0xD3, 0xE1, 0xC8, 0xD3, 0xC3, 0x43, 0xCF), "CShpShpFormatter", LogicalType::Shape32, 8, 8, FormatterFamily::Shape, FormatterVariant::Shape32},
    {G(0x84E83FB7, 0xC8A5, 0x48F2, 0x96, 0xA2, 0x4C, 0x41, 0x21, 0x59, 0xFF, 0x30), "CRasterFormatter", LogicalType::Raster, 16, 16, FormatterFamily::Raster, FormatterVariant::None},
    {G(0x850B72FE, 0x5423, 0x4BA1, 0x83, 0x53, 0xF3, 0x6F, 0x71, 0x82, 0xAF, 0xA7), "CDblDblFormatter", LogicalType::DblDbl, 6, 6, FormatterFamily::Double, FormatterVariant::Dbl},
    {G(0x9E6499A2, 0xAADE, 0x4AED, 0xB9, 0xC0, 0xF8, 0x3D, 0x7B, 0x74, 0x3B, 0x86), "CI32DateV2Formatter", LogicalType::I32DateV2, 15, 15, FormatterFamily::Integer, FormatterVariant::Date},
    {G(0xDF080BCA, 0xA805, 0x4A58, 0xB6, 0x75, 0xA7, 0x37, 0x5E, 0xE5, 0x69, 0x66), "CDblFixFormatter", LogicalType::DblFix, 5, 5, FormatterFamily::Double, FormatterVariant::Fix},
    {G(0xF3AECAF2, 0x9BF9, 0x4AC7, 0xB7, 0x98, 0x19, 0xB5, 0x25, 0xE4, 0xDC, 0x84), "CI32StrFormatter", LogicalType::I32Str, 7, 7, FormatterFamily::String, FormatterVariant::FromI32},
    {G(0xF688983C, 0xCEC0, 0x4625, 0xBF, 0x17, 0xF6, 0x8A, 0xD1, 0x40, 0x5B, 0x05), "CTimeTimeFormatter", LogicalType::TimeTime, 9, 9, FormatterFamily::Time, FormatterVariant::None},
    {G(0xF7BC9F37, 0xF5F6, 0x42D7, 0xA4, 0xF9, 0x05, 0x5B, 0x41, 0x01, 0xB9, 0x7C), "CI32OidFormatter", LogicalType::I32Oid, 4, 4, FormatterFamily::Integer, FormatterVariant::Oid},
    {G(0xFAAA9501, 0xDFF5, 0x411C, 0x99, 0x85, 0x2B, 0xA6, 0xE1, 0x7D, 0x42, 0xF1), "CDblStrFormatter", LogicalType::DblStr, 7, 7, FormatterFamily::String, FormatterVariant::FromDbl},
};

const GUID& GuidOf(const LogicalTypeInfo& row) { return row.guid; }

}  // namespace

int FindLogicalType(const GUID& type) { return FindGuid(type, kTypes, kLogicalTypeCount, GuidOf); }

const LogicalTypeInfo* FindLogicalTypeRow(const GUID& type) {
    const int i = FindLogicalType(type);
    return i < 0 ? nullptr : &kTypes[i];
}

const LogicalTypeInfo& LogicalTypeOf(LogicalType type) { return kTypes[static_cast<int>(type)]; }

int LogicalTypeCount() { return kLogicalTypeCount; }
const GUID& LogicalTypeGuid(int index) { return kTypes[index].guid; }

int LogicalTypeCode(const GUID& type) {
    const LogicalTypeInfo* row = FindLogicalTypeRow(type);
    return row ? row->driverCode : 0;
}

}  // namespace kvodb_utils
