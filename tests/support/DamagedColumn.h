// Damaged coded columns, each named for its flaw and expecting the exact
// error its decoder raises: a typed suite run once per table of columns. A
// test file instantiates it with a type whose kColumns lists its columns:
//
//   struct NumberColumns { static constexpr testsupport::DamagedColumn kColumns[] = {...}; };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Numbers, DamagedColumnTest, NumberColumns);
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/Compressor/CodingTestUtil.h"

namespace testsupport {

struct DamagedColumn {
    const char* name;
    codingtest::CdfKind kind;
    bool v9;
    int rows;
    const char* bits;  // the column after the V9 sums (which are zero here)
    const char* error;
};

// The bytes of the column, the V9 sums first.
inline std::vector<std::uint8_t> ColumnBytes(const DamagedColumn& c) {
    std::vector<std::uint8_t> bytes = codingtest::PackBits(c.bits);
    if (c.v9) bytes.insert(bytes.begin(), 4, 0);
    return bytes;
}

template <class Table>
class DamagedColumnTest : public ::testing::Test {};

TYPED_TEST_SUITE_P(DamagedColumnTest);

TYPED_TEST_P(DamagedColumnTest, ColumnsRaiseTheirErrors) {
    for (const DamagedColumn& c : TypeParam::kColumns) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = ColumnBytes(c);
        codingtest::CDecodedBlock out;
        EXPECT_EQ(codingtest::MessageOf([&] { codingtest::Decode(c.kind, c.v9, bytes, c.rows, out); }), c.error);
    }
}

REGISTER_TYPED_TEST_SUITE_P(DamagedColumnTest, ColumnsRaiseTheirErrors);

}  // namespace testsupport
