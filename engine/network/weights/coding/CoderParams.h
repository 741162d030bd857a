// Parameter records that head the coded columns of the routing tables.
//
// Stream order = field order. bit = one bit (1 for any non-zero value);
// V5 = CVarUIntCoder of width 5; 64 = two 32-bit words, low word first;
// [..] present only when the named flag is 1 (absent: the field keeps its
// value, 0 in a new record).
//
//   CPointCoderParams      FixedOrigin bit
//   CLineCoderParams       StartFlags bit, NoChain bit, Flag3 bit, [Value3 V5]
//   CPlainLineCoderParams  Flag1 bit, Flag2 bit, NoChain bit, Flag4 bit,
//                          [Value4 V5]
//   CStringCoderParams     RepeatFlags bit, PlainBytes bit, MaxLength V5
//   CSymbolCoderParams     Flag bit, Count1 V5, Count2 V5, HasValue bit,
//                          [Value V5]; Count1 = 0 is refused
//   CWordCoderParams       Size V5, Count V5, Flag bit
//   CFreqWordCoderParams   Flag bit, Count1 V5, Count2 V5, HasA bit, [A V5],
//                          HasB bit, [B V5]
//   CRangeCoderParams      HasEmptyValue bit, [EmptyValue V5], RunCounts bit
//   CFixCoderParams        Digits V5, HasNullValue bit, [NullValue 64],
//                          HasBase bit, [Base 64]  (settled: C5, see
//                          design/routing.md: two flag bits, as the packed
//                          writer writes them)
//   CRleSymbolCoderParams  Flag1 bit, Count V5, MaxLength V5, PlainBytes bit
//   CRleWordCoderParams    Flag1 bit, Count1 V5, Count2 V5, Count3 V5,
//                          Flag2 bit
//   CPackedSourceParamsA   Value1 V5, Value2 V5, HasValue3 bit, [Value3 V5],
//                          Value4 64, Value5 V5, Value6 V5, Value7 V5,
//                          Value8 V5
//   CPackedSourceParamsB   HasValue1 bit, [Value1 V5], Value2 V5
//   CPackedSourceParamsC   HasValue1 bit, [Value1 64], Value3 V5, Value2 V5
//   CPackedSourceParamsD   Value1 V5, Value2 V5, [Byte1 8 bits, Byte2 8 bits
//                          when the low byte of Value1 is above 15],
//                          HasValue3 bit, [HasValue4 bit when HasValue3],
//                          [Value4 V5 when HasValue4]
//
// A V5 number over 32 bits raises the archive exception (cause 5).
#pragma once

#include <cstdint>

#include "engine/network/model/coders/FieldCoders.h"

namespace netcoders {

class CPointCoderParams final : public CCoderParams {
public:
    void Write(CBitStream& s) const override;
    void Read(CBitStream& s) override;
    std::uint32_t FixedOrigin = 0;
};

class CLineCoderParams final : public CCoderParams {
public:
    void Write(CBitStream& s) const override;
    void Read(CBitStream& s) override;
    std::uint32_t StartFlags = 0, NoChain = 0, Flag3 = 0, Value3 = 0;
};

class CPlainLineCoderParams final : public CCoderParams {
public:
    void Write(CBitStream& s) const override;
    void Read(CBitStream& s) override;
    std::uint32_t Flag1 = 0, Flag2 = 0, NoChain = 0, Flag4 = 0, Value4 = 0;
};

class CStringCoderParams final : public CCoderParams {
public:
    void Write(CBitStream& s) const override;
    void Read(CBitStream& s) override;
    std::uint32_t RepeatFlags = 0, PlainBytes = 0, MaxLength = 0;
};

class CSymbolCoderParams final : public CCoderParams {
public:
    void Write(CBitStream& s) const override;
    // Count1 = 0: CNotSupportedException.
    void Read(CBitStream& s) override;
    std::uint32_t Flag = 0, Count1 = 0, Count2 = 0, HasValue = 0, Value = 0;
};

class CWordCoderParams final : public CCoderParams {
public:
    void Write(CBitStream& s) const override;
    void Read(CBitStream& s) override;
    std::uint32_t Size = 0, Count = 0, Flag = 0;
};

class CFreqWordCoderParams final : public CCoderParams {
public:
    void Write(CBitStream& s) const override;
    void Read(CBitStream& s) override;
    std::uint32_t Flag = 0, Count1 = 0, Count2 = 0, HasA = 0, A = 0, HasB = 0, B = 0;
};

class CRangeCoderParams final : public CCoderParams {
public:
    void Write(CBitStream& s) const override;
    void Read(CBitStream& s) override;
    std::uint32_t HasEmptyValue = 0, EmptyValue = 0, RunCounts = 0;
};

class CFixCoderParams final : public CCoderParams {
public:
    void Write(CBitStream& s) const override;
    void Read(CBitStream& s) override;
    std::uint32_t Digits = 0, HasNullValue = 0;
    double NullValue = 0;
    std::uint32_t HasBase = 0;
    double Base = 0;
};

class CRleSymbolCoderParams final : public CCoderParams {
public:
    void Write(CBitStream& s) const override;
    void Read(CBitStream& s) override;
    std::uint32_t Flag1 = 0, Count = 0, MaxLength = 0, PlainBytes = 0;
};

class CRleWordCoderParams final : public CCoderParams {
public:
    void Write(CBitStream& s) const override;
    void Read(CBitStream& s) override;
    std::uint32_t Flag1 = 0, Count1 = 0, Count2 = 0, Count3 = 0, Flag2 = 0;
};

class CPackedSourceParamsA final : public CCoderParams {
public:
    void Write(CBitStream& s) const override;
    void Read(CBitStream& s) override;
    std::uint32_t Value1 = 0, Value2 = 0, HasValue3 = 0, Value3 = 0;
    std::uint64_t Value4 = 0;
    std::uint32_t Value5 = 0, Value6 = 0, Value7 = 0, Value8 = 0;
};

class CPackedSourceParamsB final : public CCoderParams {
public:
    void Write(CBitStream& s) const override;
    void Read(CBitStream& s) override;
    std::uint32_t HasValue1 = 0, Value1 = 0, Value2 = 0;
};

class CPackedSourceParamsC final : public CCoderParams {
public:
    void Write(CBitStream& s) const override;
    void Read(CBitStream& s) override;
    std::uint32_t HasValue1 = 0;
    std::uint64_t Value1 = 0;
    std::uint32_t Value2 = 0, Value3 = 0;
};

class CPackedSourceParamsD final : public CCoderParams {
public:
    void Write(CBitStream& s) const override;
    void Read(CBitStream& s) override;
    std::uint32_t Value1 = 0, Value2 = 0, Byte1 = 0, Byte2 = 0, HasValue3 = 0, HasValue4 = 0, Value4 = 0;
};

}  // namespace netcoders
