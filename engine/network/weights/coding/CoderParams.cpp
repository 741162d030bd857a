/*
 * Saves and loads the parameter sets of the column coders as a bit stream. Each Write has a Read
 * that takes the same members in the same order; nothing in the stream marks a member, so a change
 * on one side alone shifts everything read after it. Optional values follow a presence bit and
 * take no space when it is 0. Read then leaves the member as it was, so the flag has to be tested
 * before the value is used.
 */
#include "engine/network/weights/coding/CoderParams.h"

#include <cstring>

#include "platform/mfc/exceptions.h"

namespace netcoders {

namespace {

// Any nonzero value is stored as 1, so a flag member holding 4 does not come back as 4.
void PutBit(CBitStream& s, std::uint32_t v) { s.WriteBit(v != 0); }
std::uint32_t GetBit(CBitStream& s) { return s.ReadBitValue(); }
// The low half goes first: 0x0000000100000002 is written as 2, then 1.
void Put64(CBitStream& s, std::uint64_t v) {
    s.WriteUInt32(static_cast<std::uint32_t>(v));
    s.WriteUInt32(static_cast<std::uint32_t>(v >> 32));
}
std::uint64_t Get64(CBitStream& s) {
    // The low half is read in a statement of its own, because C++ does not fix the order of two
    // reads inside one expression. The high half is widened before the shift, as a 32-bit value
    // cannot be shifted by 32.
    const std::uint64_t lo = s.ReadUInt32();
    return lo | (static_cast<std::uint64_t>(s.ReadUInt32()) << 32);
}
// Copies the bytes instead of converting the number, so a double comes back bit for bit, including
// negative zero.
std::uint64_t BitsOf(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}
double DoubleOf(std::uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

}  // namespace

void CPointCoderParams::Write(CBitStream& s) const { PutBit(s, FixedOrigin); }
void CPointCoderParams::Read(CBitStream& s) { FixedOrigin = GetBit(s); }

void CLineCoderParams::Write(CBitStream& s) const {
    PutBit(s, StartFlags);
    PutBit(s, NoChain);
    PutBit(s, Flag3);
    if (Flag3) WriteV5(s, Value3);
}
void CLineCoderParams::Read(CBitStream& s) {
    StartFlags = GetBit(s);
    NoChain = GetBit(s);
    Flag3 = GetBit(s);
    if (Flag3) Value3 = ReadV5(s);
}

// Not interchangeable with the line parameters: there is one flag more, and NoChain is the third
// bit here but the second there.
void CPlainLineCoderParams::Write(CBitStream& s) const {
    PutBit(s, Flag1);
    PutBit(s, Flag2);
    PutBit(s, NoChain);
    PutBit(s, Flag4);
    if (Flag4) WriteV5(s, Value4);
}
void CPlainLineCoderParams::Read(CBitStream& s) {
    Flag1 = GetBit(s);
    Flag2 = GetBit(s);
    NoChain = GetBit(s);
    Flag4 = GetBit(s);
    if (Flag4) Value4 = ReadV5(s);
}

void CStringCoderParams::Write(CBitStream& s) const {
    PutBit(s, RepeatFlags);
    PutBit(s, PlainBytes);
    WriteV5(s, MaxLength);
}
void CStringCoderParams::Read(CBitStream& s) {
    RepeatFlags = GetBit(s);
    PlainBytes = GetBit(s);
    MaxLength = ReadV5(s);
}

void CSymbolCoderParams::Write(CBitStream& s) const {
    PutBit(s, Flag);
    WriteV5(s, Count1);
    WriteV5(s, Count2);
    PutBit(s, HasValue);
    if (HasValue) WriteV5(s, Value);
}
void CSymbolCoderParams::Read(CBitStream& s) {
    Flag = GetBit(s);
    Count1 = ReadV5(s);
    // A zero count is refused as soon as it is read, before the later members are touched. Write
    // does not test for it, so whoever fills the members must keep Count1 above 0 for the data to
    // be readable.
    if (Count1 == 0) AfxThrowNotSupportedException();
    Count2 = ReadV5(s);
    HasValue = GetBit(s);
    if (HasValue) Value = ReadV5(s);
}

void CWordCoderParams::Write(CBitStream& s) const {
    WriteV5(s, Size);
    WriteV5(s, Count);
    PutBit(s, Flag);
}
void CWordCoderParams::Read(CBitStream& s) {
    Size = ReadV5(s);
    Count = ReadV5(s);
    Flag = GetBit(s);
}

// The two optional values are independent, and HasB comes after A, not beside HasA. With just B
// present the tail is bit 0, bit 1, then B.
void CFreqWordCoderParams::Write(CBitStream& s) const {
    PutBit(s, Flag);
    WriteV5(s, Count1);
    WriteV5(s, Count2);
    PutBit(s, HasA);
    if (HasA) WriteV5(s, A);
    PutBit(s, HasB);
    if (HasB) WriteV5(s, B);
}
void CFreqWordCoderParams::Read(CBitStream& s) {
    Flag = GetBit(s);
    Count1 = ReadV5(s);
    Count2 = ReadV5(s);
    HasA = GetBit(s);
    if (HasA) A = ReadV5(s);
    HasB = GetBit(s);
    if (HasB) B = ReadV5(s);
}

void CRangeCoderParams::Write(CBitStream& s) const {
    PutBit(s, HasEmptyValue);
    if (HasEmptyValue) WriteV5(s, EmptyValue);
    // Comes after the optional value, so its place in the stream depends on HasEmptyValue.
    PutBit(s, RunCounts);
}
void CRangeCoderParams::Read(CBitStream& s) {
    HasEmptyValue = GetBit(s);
    if (HasEmptyValue) EmptyValue = ReadV5(s);
    RunCounts = GetBit(s);
}

void CFixCoderParams::Write(CBitStream& s) const {
    WriteV5(s, Digits);
    PutBit(s, HasNullValue);
    // Both doubles are stored as their full 64 bits, without rounding to Digits.
    if (HasNullValue) Put64(s, BitsOf(NullValue));
    PutBit(s, HasBase);
    if (HasBase) Put64(s, BitsOf(Base));
}
void CFixCoderParams::Read(CBitStream& s) {
    Digits = ReadV5(s);
    HasNullValue = GetBit(s);
    if (HasNullValue) NullValue = DoubleOf(Get64(s));
    HasBase = GetBit(s);
    if (HasBase) Base = DoubleOf(Get64(s));
}

void CRleSymbolCoderParams::Write(CBitStream& s) const {
    PutBit(s, Flag1);
    WriteV5(s, Count);
    WriteV5(s, MaxLength);
    PutBit(s, PlainBytes);
}
void CRleSymbolCoderParams::Read(CBitStream& s) {
    Flag1 = GetBit(s);
    Count = ReadV5(s);
    MaxLength = ReadV5(s);
    PlainBytes = GetBit(s);
}

void CRleWordCoderParams::Write(CBitStream& s) const {
    PutBit(s, Flag1);
    WriteV5(s, Count1);
    WriteV5(s, Count2);
    WriteV5(s, Count3);
    PutBit(s, Flag2);
}
void CRleWordCoderParams::Read(CBitStream& s) {
    Flag1 = GetBit(s);
    Count1 = ReadV5(s);
    Count2 = ReadV5(s);
    Count3 = ReadV5(s);
    Flag2 = GetBit(s);
}

void CPackedSourceParamsA::Write(CBitStream& s) const {
    WriteV5(s, Value1);
    WriteV5(s, Value2);
    PutBit(s, HasValue3);
    if (HasValue3) WriteV5(s, Value3);
    // Takes a fixed 64 bits, unlike its neighbours, and must be read back with Get64.
    Put64(s, Value4);
    WriteV5(s, Value5);
    WriteV5(s, Value6);
    WriteV5(s, Value7);
    WriteV5(s, Value8);
}
void CPackedSourceParamsA::Read(CBitStream& s) {
    Value1 = ReadV5(s);
    Value2 = ReadV5(s);
    HasValue3 = GetBit(s);
    if (HasValue3) Value3 = ReadV5(s);
    Value4 = Get64(s);
    Value5 = ReadV5(s);
    Value6 = ReadV5(s);
    Value7 = ReadV5(s);
    Value8 = ReadV5(s);
}

void CPackedSourceParamsB::Write(CBitStream& s) const {
    PutBit(s, HasValue1);
    if (HasValue1) WriteV5(s, Value1);
    WriteV5(s, Value2);
}
void CPackedSourceParamsB::Read(CBitStream& s) {
    HasValue1 = GetBit(s);
    if (HasValue1) Value1 = ReadV5(s);
    Value2 = ReadV5(s);
}

void CPackedSourceParamsC::Write(CBitStream& s) const {
    PutBit(s, HasValue1);
    if (HasValue1) Put64(s, Value1);
    // Value3 goes before Value2. Read has the same order, so the two cannot be sorted by number on
    // one side alone.
    WriteV5(s, Value3);
    WriteV5(s, Value2);
}
void CPackedSourceParamsC::Read(CBitStream& s) {
    HasValue1 = GetBit(s);
    if (HasValue1) Value1 = Get64(s);
    Value3 = ReadV5(s);
    Value2 = ReadV5(s);
}

void CPackedSourceParamsD::Write(CBitStream& s) const {
    WriteV5(s, Value1);
    WriteV5(s, Value2);
    // Only the low byte of Value1 decides whether the two bytes follow. 0x10 gives 16 and they are
    // written; 0x10F gives 15 and they are not, although the whole value is larger.
    if ((Value1 & 0xFFu) > 15) {
        // Cut to 8 bits in locals, since WriteBits takes a pointer to its source and the members
        // may hold more.
        const std::uint32_t b1 = Byte1 & 0xFFu, b2 = Byte2 & 0xFFu;
        s.WriteBits(&b1, 8);
        s.WriteBits(&b2, 8);
    }
    PutBit(s, HasValue3);
    // The second flag exists only under the first, so without HasValue3 a single 0 bit ends the
    // set, whatever HasValue4 holds.
    if (HasValue3) PutBit(s, HasValue4);
    if (HasValue3 && HasValue4) WriteV5(s, Value4);
}
void CPackedSourceParamsD::Read(CBitStream& s) {
    Value1 = ReadV5(s);
    Value2 = ReadV5(s);
    // Value1 has to be read by now, as it tells whether the two bytes are in the stream. When they
    // are not, Byte1 and Byte2 keep their earlier values.
    if ((Value1 & 0xFFu) > 15) {
        Byte1 = s.ReadBitsValue(8);
        Byte2 = s.ReadBitsValue(8);
    }
    HasValue3 = GetBit(s);
    if (HasValue3) HasValue4 = GetBit(s);
    // HasValue4 is only read after HasValue3: a stale HasValue4 does not
    // make Value4 present.
    if (HasValue3 && HasValue4) Value4 = ReadV5(s);
}

}  // namespace netcoders
