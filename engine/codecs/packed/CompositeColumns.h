// Composite value columns: doubles as scaled integers (kind 4), two ranges
// with a null marker (kind 21), points relative to a box (the point column,
// no type code). Their numbers go through inner integer columns with the
// parameters {no repeat, base 0, dense} (the null counts of kind 21: not
// dense).
//
// Records (V5: CVarUIntCoder of width 5):
//   4:     V5 decimals; bit has-first-double [64 bits]; bit has-base [64 bits]
//   21:    bit has-null [V5 marker]; bit run; then column B's head when run
//          is set, then column A's head
//   point: bit relative-to-centre; 32 bits x, 32 bits y of the reference
//          point (the centre, or the box's minimum corner); the inner head
#pragma once

#include "engine/codecs/packed/PackedColumn.h"

namespace packed {

struct SFixedParams {
    std::uint32_t decimals = 0;
    bool hasFirst = false;
    double first = 0.0;
    bool hasBase = false;
    double base = 0.0;
    void Write(CBitStream& s) const;
    void Read(CBitStream& s);
};

// Kind 4: a record is a double.
class CPackedFixedColumn final : public CPackedColumn {
public:
    void Attach(const SFixedParams& params, CBitStream* out);
    void AttachTemplate(CBitStream& source, CBitStream* out);

    // The scaled, rounded integer of x (CMemoryException out of range).
    std::int32_t Convert(double x);

    void BeginScan() override;
    int Scan(const SBitValue& value) override;
    int EndScan() override { return m_inner.EndScan(); }
    void BeginWrite() override;
    void Write(const SBitValue& value) override;
    int EndWrite() override { return m_inner.EndWrite(); }

private:
    SFixedParams m_params;
    double m_scale = 1.0;
    double m_previous = 0.0;
    CPackedIntColumn m_inner;
};

struct SRangeParams {
    bool hasNull = false;
    std::uint32_t marker = 0;
    bool run = false;
    void Write(CBitStream& s) const;
    void Read(CBitStream& s);
};

// Kind 21: a record is four signed 32-bit integers (a1, a2, b1, b2).
class CPackedRangePairColumn final : public CPackedColumn {
public:
    void Attach(const SRangeParams& params, CBitStream* out);
    void AttachTemplate(CBitStream& source, CBitStream* out);

    void BeginScan() override;
    int Scan(const SBitValue& value) override;
    int EndScan() override;
    void BeginWrite() override;
    void Write(const SBitValue& value) override;
    int EndWrite() override;

private:
    void Record(const SBitValue& value, bool writing);
    void Number(std::int32_t v, bool writing);
    void Bit(int b, bool writing);
    void FlushNulls(bool writing);

    SRangeParams m_params;
    CPackedIntColumn m_numbers;  // A
    CPackedIntColumn m_nulls;    // B
    std::int32_t m_previousFirst = 0;
    std::int32_t m_previousSecond = 0;
    std::int32_t m_pending = 0;
};

// The point column: a record is two signed 32-bit integers (x, y).
class CPackedPointColumn final : public CPackedColumn {
public:
    void Attach(bool relativeToCentre, std::int32_t xMin, std::int32_t yMin, std::int32_t xMax, std::int32_t yMax,
                CBitStream* out);

    void BeginScan() override;
    int Scan(const SBitValue& value) override;
    int EndScan() override { return m_inner.EndScan(); }
    void BeginWrite() override;
    void Write(const SBitValue& value) override;
    int EndWrite() override { return m_inner.EndWrite(); }

private:
    void Differences(const SBitValue& value, std::int32_t* dx, std::int32_t* dy);

    bool m_relative = false;
    std::int32_t m_xMin = 0, m_yMin = 0, m_cx = 0, m_cy = 0, m_px = 0, m_py = 0;
    CPackedIntColumn m_inner;
};

}  // namespace packed
