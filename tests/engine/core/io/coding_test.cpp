#include "engine/core/io/Coding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

std::string Thrown(auto&& f) {
    try {
        f();
    } catch (const char* text) {
        return text;
    }
    return "";
}

struct VarCase {
    std::uint64_t value;
    Bytes v7;
    Bytes v15;
};

// Hand-derived: 7-bit (15-bit) groups, lowest first, high bit on all but the last.
const VarCase kVarCases[] = {
    {0, {0x00}, {0x00, 0x00}},
    {0x7F, {0x7F}, {0x7F, 0x00}},
    {0x80, {0x80, 0x01}, {0x80, 0x00}},
    {300, {0xAC, 0x02}, {0x2C, 0x01}},
    {0x7FFF, {0xFF, 0xFF, 0x01}, {0xFF, 0x7F}},
    {0x8000, {0x80, 0x80, 0x02}, {0x00, 0x80, 0x01, 0x00}},
    {~std::uint64_t{0},
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00}},
};

TEST(CodingTest, VariableLengthFormsMatchHandCodedBytes) {
    for (const VarCase& c : kVarCases) {
        SCOPED_TRACE(c.value);
        BYTE out[16] = {};
        ASSERT_EQ(decore::PutVluint7(c.value, out), static_cast<int>(c.v7.size()));
        EXPECT_EQ(Bytes(out, out + c.v7.size()), c.v7);
        EXPECT_EQ(decore::Vluint7Size(c.value), static_cast<int>(c.v7.size()));
        ASSERT_EQ(decore::PutVluint15(c.value, out), static_cast<int>(c.v15.size()));
        EXPECT_EQ(Bytes(out, out + c.v15.size()), c.v15);

        std::uint32_t used = 0;
        EXPECT_EQ(decore::GetVluint7(c.v7.data(), static_cast<std::uint32_t>(c.v7.size()), &used), c.value);
        EXPECT_EQ(used, c.v7.size());
        EXPECT_EQ(decore::GetVluint15(c.v15.data(), static_cast<std::uint32_t>(c.v15.size()), &used), c.value);
        EXPECT_EQ(used, c.v15.size());
        // One byte short of the number is the end of the input.
        const auto n7 = static_cast<std::uint32_t>(c.v7.size() - 1);
        EXPECT_EQ(Thrown([&] { decore::GetVluint7(c.v7.data(), n7, nullptr); }), "readVluint7: end of file");
        const auto n15 = static_cast<std::uint32_t>(c.v15.size() - 1);
        EXPECT_EQ(Thrown([&] { decore::GetVluint15(c.v15.data(), n15, nullptr); }), "readVluint15: end of file");
    }
}

TEST(CodingTest, OverlongNumbersAreCorrupted) {
    const Bytes v7(11, 0x80);
    EXPECT_EQ(Thrown([&] { decore::GetVluint7(v7.data(), 11, nullptr); }), "readVluint7: corrupted value");
    const Bytes v15 = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
    EXPECT_EQ(Thrown([&] { decore::GetVluint15(v15.data(), 12, nullptr); }), "readVluint15: corrupted value");
}

TEST(CodingTest, FixedWidthFieldsAreLittleEndian) {
    BYTE b[8];
    decore::StoreUInt16(b, 0x1234);
    EXPECT_EQ(Bytes(b, b + 2), (Bytes{0x34, 0x12}));
    decore::StoreUInt32(b, 0x89ABCDEF);
    EXPECT_EQ(Bytes(b, b + 4), (Bytes{0xEF, 0xCD, 0xAB, 0x89}));
    decore::StoreUInt64(b, 0x0102030405060708);
    EXPECT_EQ(Bytes(b, b + 8), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
    decore::StoreDouble(b, 1.0);  // IEEE 754: 0x3FF0000000000000
    EXPECT_EQ(Bytes(b, b + 8), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    EXPECT_EQ(decore::LoadDouble(b), 1.0);
    decore::StoreUIntN(b, 0xAABBCC, 3);
    EXPECT_EQ(Bytes(b, b + 3), (Bytes{0xCC, 0xBB, 0xAA}));
    EXPECT_EQ(decore::LoadInt32(Bytes{0xFE, 0xFF, 0xFF, 0xFF}.data()), -2);
    EXPECT_EQ(decore::LoadUIntN(b, 3), 0xAABBCCu);
    EXPECT_EQ(decore::LoadUIntN(b, 0), 0u);
}

TEST(CodingTest, BigEndianFieldsAndAppenders) {
    BYTE b[4];
    decore::StoreUInt32BE(b, 0x89ABCDEF);
    EXPECT_EQ(Bytes(b, b + 4), (Bytes{0x89, 0xAB, 0xCD, 0xEF}));
    EXPECT_EQ(decore::LoadUInt32BE(b), 0x89ABCDEFu);
    decore::StoreInt32BE(b, -2);
    EXPECT_EQ(Bytes(b, b + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFE}));
    EXPECT_EQ(decore::LoadInt32BE(b), -2);
    decore::StoreUInt16BE(b, 0x1234);
    EXPECT_EQ(Bytes(b, b + 2), (Bytes{0x12, 0x34}));
    EXPECT_EQ(decore::LoadUInt16BE(b), 0x1234);

    Bytes out;
    decore::AppendUInt32BE(out, 0x01020304);
    decore::AppendUInt16BE(out, 0x0506);
    decore::AppendUIntN(out, 0x0A0908, 3);
    const BYTE tail[] = {0x0B, 0x0C};
    decore::AppendBytes(out, tail, 2);
    decore::AppendBytes(out, nullptr, 0);
    EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12}));
}

TEST(CodingTest, ReaderStopsAtItsLimitWithoutMoving) {
    // GUID {00112233-4455-6677-8899-AABBCCDDEEFF}, then a dword 5, then vluint7 300.
    const Bytes data = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD,
                        0xEE, 0xFF, 0x05, 0x00, 0x00, 0x00, 0xAC, 0x02};
    decore::CByteReader r(data.data(), static_cast<std::uint32_t>(data.size()), "spec: end of file");
    const GUID g = r.Guid();
    EXPECT_EQ(g.Data1, 0x00112233u);
    EXPECT_EQ(g.Data2, 0x4455);
    EXPECT_EQ(g.Data3, 0x6677);
    EXPECT_EQ(g.Data4[0], 0x88);
    EXPECT_EQ(g.Data4[7], 0xFF);
    EXPECT_EQ(r.U32(), 5u);
    EXPECT_EQ(Thrown([&] { r.U32(); }), "spec: end of file");
    EXPECT_EQ(r.Left(), 2u);
    EXPECT_EQ(r.V7(), 300u);
    EXPECT_EQ(r.Left(), 0u);
    EXPECT_EQ(Thrown([&] { r.U8(); }), "spec: end of file");

    BYTE out[32];
    decore::CByteWriter w(out);
    w.Guid(g);
    w.U32(5);
    w.V7(300);
    EXPECT_EQ(Bytes(out, w.Position()), data);
}

}  // namespace
