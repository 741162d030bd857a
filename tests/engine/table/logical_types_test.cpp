/*
 * Compares the table of logical types with a list typed in by hand, so that a change to a GUID, a
 * code or the row order cannot pass unnoticed. The list and the table are walked by one index, and
 * each row is reached by enumerator, by index and by GUID, which must all agree. A second test
 * ties the table to the 16 bytes in which a type's GUID is stored. The expected values are written
 * out as literals and not taken from the table, since otherwise the table would be checked against
 * itself.
 */
#include "engine/table/LogicalTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/values/Guid.h"

namespace {

using namespace kvodb_utils;

// GuidToText leaves out the braces that the list has, so they are added here. The result is
// compared as exact text, which also requires upper-case digits.
std::string GuidText(const GUID& g) {
    char buf[40];
    GuidToText(g, buf, sizeof buf);
    return std::string("{") + buf + "}";
}

// The two codes are separate columns because they can differ: CI64StrFormatter has driver code 3
// and field type 7. The class name does not identify a row, as both shape types share
// CShpShpFormatter.
struct TypeGolden {
    const char* guid;
    const char* className;
    LogicalType type;
    int driverCode;
    int fieldType;
};

// The stored logical types, typed in from the type list: GUID text, class,
// driver code, formatter type code. Rows in the table's order.
const TypeGolden kGolden[kLogicalTypeCount] = {
    {"{2130173F-A379-465A-88AB-899211653AD9}", "CStrI64Formatter", LogicalType::StrI64, 3, 3},
    {"{26232914-6E3E-4518-A33E-317B4F2E6A4A}", "CI64StrFormatter", LogicalType::I64Str, 3, 7},
    {"{287572D2-1F91-4309-A4EF-4A91155C0A3B}", "CStrFixFormatter", LogicalType::StrFix, 5, 5},
    {"{2BD7759E-4088-4221-B9C6-E8F48CF716DC}", "CStrGuidFormatter", LogicalType::StrGuid, 10, 10},
    {"{2D4B7961-D8D2-4AF4-8EC9-9EE0A1108795}", "CStrBlobFormatter", LogicalType::StrBlob, 11, 11},
    {"{311007F4-40B6-418C-8F8C-AB0C96795C94}", "CStrStrFormatter", LogicalType::StrStr, 7, 7},
    {"{3638D945-EDB6-4602-8209-04F9D9D156F6}", "CI64I64Formatter", LogicalType::I64I64, 3, 3},
    {"{3BF4F155-082C-48AA-A911-E66AB9AE6CDC}", "CShpShpFormatter", LogicalType::Shape64, 8, 8},
    {"{452B340D-AFE1-4FA7-AB2E-38D0D9CADE05}", "CStrI32Formatter", LogicalType::StrI32, 2, 2},
    {"{61C94F03-60A1-46A5-A04E-4D2646B45185}", "CStrDblFormatter", LogicalType::StrDbl, 6, 6},
    {"{6D7FFA80-AC14-4EA2-8223-84C61F70EF05}", "CStrOidFormatter", LogicalType::StrOid, 4, 4},
    {"{7674EA54-B2B0-4363-B0DB-A4A00B8EFF17}", "CI32I16Formatter", LogicalType::I32I16, 1, 1},
    {"{7FAC8F2D-7524-4152-A894-1B0B57028810}", "CStrI16Formatter", LogicalType::StrI16, 1, 1},
    {"{83C74306-B871-433E-AFE0-9F904D44C555}", "CI32I32Formatter", LogicalType::I32I32, 2, 2},
    {"{846CDCA3-4144-4160-A6D3-E1C8D3C343CF}", "CShpShpFormatter", LogicalType::Shape32, 8, 8},
    {"{84E83FB7-C8A5-48F2-96A2-4C412159FF30}", "CRasterFormatter", LogicalType::Raster, 16, 16},
    {"{850B72FE-5423-4BA1-8353-F36F7182AFA7}", "CDblDblFormatter", LogicalType::DblDbl, 6, 6},
    {"{9E6499A2-AADE-4AED-B9C0-F83D7B743B86}", "CI32DateV2Formatter", LogicalType::I32DateV2, 15, 15},
    {"{DF080BCA-A805-4A58-B675-A7375EE56966}", "CDblFixFormatter", LogicalType::DblFix, 5, 5},
    {"{F3AECAF2-9BF9-4AC7-B798-19B525E4DC84}", "CI32StrFormatter", LogicalType::I32Str, 7, 7},
    {"{F688983C-CEC0-4625-BF17-F68AD1405B05}", "CTimeTimeFormatter", LogicalType::TimeTime, 9, 9},
    {"{F7BC9F37-F5F6-42D7-A4F9-055B4101B97C}", "CI32OidFormatter", LogicalType::I32Oid, 4, 4},
    {"{FAAA9501-DFF5-411C-9985-2BA6E17D42F1}", "CDblStrFormatter", LogicalType::DblStr, 7, 7},
};

TEST(LogicalTypes, TableIsTheFileFormat) {
    // The constant also sizes kGolden, so this check keeps the index below within both lists.
    ASSERT_EQ(LogicalTypeCount(), kLogicalTypeCount);
    for (int i = 0; i < kLogicalTypeCount; ++i) {
        const TypeGolden& want = kGolden[i];
        SCOPED_TRACE(want.guid);
        const LogicalTypeInfo& row = LogicalTypeOf(want.type);
        // The enumerator's value is the row index. Moving a row without renumbering the enum would
        // make LogicalTypeOf return another type's row.
        EXPECT_EQ(static_cast<int>(want.type), i);
        EXPECT_EQ(GuidText(row.guid), want.guid);
        EXPECT_EQ(GuidText(LogicalTypeGuid(i)), want.guid);
        EXPECT_STREQ(row.className, want.className);
        EXPECT_EQ(row.type, want.type);
        EXPECT_EQ(row.driverCode, want.driverCode);
        EXPECT_EQ(row.fieldType, want.fieldType);
        EXPECT_EQ(FindLogicalType(row.guid), i);
        EXPECT_EQ(LogicalTypeCode(row.guid), want.driverCode);
    }
}

TEST(LogicalTypes, StoredFormOfAType) {
    // {83C74306-B871-433E-AFE0-9F904D44C555}: Data1, Data2, Data3 little-endian,
    // then the last eight bytes as they stand.
    const BYTE stored[16] = {0x06, 0x43, 0xC7, 0x83, 0x71, 0xB8, 0x3E, 0x43, 0xAF, 0xE0, 0x9F, 0x90, 0x4D, 0x44, 0xC5, 0x55};
    // Pointers are compared, so the lookup must return the table's own row and not an equal copy.
    EXPECT_EQ(FindLogicalTypeRow(ReadGuidLE(stored)), &LogicalTypeOf(LogicalType::I32I32));
    BYTE written[16];
    WriteGuidLE(LogicalTypeGuidOf(LogicalType::I32I32), written);
    EXPECT_EQ(0, std::memcmp(written, stored, 16));
    GUID unknown = LogicalTypeGuidOf(LogicalType::I32I32);
    // One flipped bit in the last byte, 0x55 to 0x54, leaves the other 127 bits equal. A lookup
    // that compared only the leading parts would still find the row.
    unknown.Data4[7] ^= 1;
    EXPECT_EQ(FindLogicalTypeRow(unknown), nullptr);
    // No row has code 0, so callers can take it to mean an unknown type.
    EXPECT_EQ(LogicalTypeCode(unknown), 0);
}

}  // namespace
