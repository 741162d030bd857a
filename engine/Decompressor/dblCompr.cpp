// Decoder of the kind Dbl (layout: Compressor/dblCompr.h).
#include "engine/Decompressor/dblCompr.h"

#include <cmath>
#include <cstring>

#include "engine/Compressor/dblCompr.h"
#include "engine/Decompressor/ColumnDecoders.h"

namespace kvodb_utils {

namespace {
constexpr const char* kFile = "Decompressor\\Double";
}

void CRef64Reader::ReadHeader(CBitReader& r, bool allowNull, const char* sourceFile) {
    // The asIsFlag bit comes before the nullFlag bit, so it has to be consumed and rejected before
    // anything else is read.
    if (r.ReadBit()) decore::ThrowMessage(decore::SourcePosition(sourceFile, __LINE__), "asIsFlag in Numlen64 is not supported");
    const bool nullFlag = r.ReadBit() != 0;
    if (nullFlag && !allowNull)
        decore::ThrowMessage(decore::SourcePosition("Decompressor\\refDecompressor", __LINE__), "null flag in refHeader");
    ReadAfterFlags(r, nullFlag, sourceFile);
}

void CRef64Reader::ReadAfterFlags(CBitReader& r, bool nullFlag, const char* sourceFile) {
    // Start from defaults, so that a reader used for a second header keeps no null value, base or
    // multiplier of the first.
    m_fields = CNumLenFields{};
    m_fields.nullFlag = nullFlag;
    if (nullFlag) m_fields.nullValue = r.ReadVar5();
    m_fields.baseFlag = r.ReadBit() != 0;
    if (m_fields.baseFlag) m_fields.base = r.ReadVar5_64();
    m_fields.multFlag = r.ReadBit() != 0;
    if (m_fields.multFlag) m_fields.mult = r.ReadVar5_64();
    ReadTree(r, m_tree, true, sourceFile);
    m_numbers.Prepare(m_tree, true, nullFlag ? static_cast<std::int64_t>(m_fields.nullValue) : -1, false, sourceFile);
    // Taken after Prepare, because Next reads through m_fast and not through m_numbers.
    m_fast = m_numbers.Fast();
    m_previous = 0;
}

bool CDoubleReader::ReadHeader(CBitReader& r, const char* sourceFile) {
    m_allNull = r.ReadBit() != 0;
    // No precision, mantissa or exponent header follows the set bit. Next then answers from
    // m_allNull alone and leaves the bit position untouched.
    if (m_allNull) return true;
    m_precision = ClampPrecision(static_cast<int>(r.ReadBits(4)));
    m_mantissas.ReadHeader(r, true, sourceFile);
    m_exponents.ReadHeader(r, true, false);
    Reset();
    return false;
}

double CDoubleReader::Next(CBitReader& r, bool& isNull) {
    isNull = false;
    if (m_allNull) {
        isNull = true;
        return std::nan("");
    }
    const std::uint64_t m = m_mantissas.Next(r, isNull);
    // Return before the exponent is read: a null row has no exponent code, and reading one would
    // shift every later value.
    if (isNull) return std::nan("");
    const auto e = static_cast<std::int32_t>(m_exponents.Next(r));
    // The mantissa sum wraps in 64 unsigned bits and the cast restores the sign. A sum of 5 plus a
    // difference of 2^64 - 8 gives 2^64 - 3, which is -3.
    return JoinDouble(static_cast<std::int64_t>(m), e, m_precision);
}

namespace {

class CDoubleDecoder final : public CColumnDecoder {
public:
    void Setup(CDecompressor& d) override {
        CBitReader& r = d.Reader();
        const std::int32_t rows = d.Rows(9);
        if (m_values.ReadHeader(r, kFile)) {
            // The null bytes follow the doubles: with 3 rows the values fill bytes 0 to 23 and the
            // null bytes 24 to 26.
            BYTE* p = d.PrepareValues(6, 8, rows, 1);
            if (rows) {
                const double nan = std::nan("");
                for (std::int32_t i = 0; i < rows; ++i) std::memcpy(p + 8 * std::size_t(i), &nan, 8);
                std::memset(p + 8 * std::size_t(rows), 1, std::size_t(rows));
                d.Output()->flags = kBlockHasNulls | kBlockAllNull;
            }
            d.SetNothingToDecode();
        }
    }

    void Decode(CDecompressor& d) override {
        const std::int32_t rows = d.Rows(9);
        // The header flag decides on the null bytes, so they are present even if no row turns out
        // to be null.
        const bool nullBytes = m_values.HasNulls();
        BYTE* p = d.PrepareValues(6, 8, rows, nullBytes ? 1 : 0);
        if (rows == 0) return;
        std::uint8_t* nulls = nullBytes ? p + 8 * std::size_t(rows) : nullptr;
        CBitReader& r = d.Reader();
        // Both running sums must start at 0 here, or the first value would build on an earlier
        // sequence.
        m_values.Reset();
        std::int32_t nullRows = 0;
        for (std::int32_t i = 0; i < rows; ++i) {
            bool isNull;
            const double v = m_values.Next(r, isNull);
            std::memcpy(p + 8 * std::size_t(i), &v, 8);
            if (isNull) {  // only a column with nullFlag has a null leaf
                nulls[i] = 1;
                ++nullRows;
            }
        }
        if (nullRows) d.Output()->flags |= kBlockHasNulls;
        // rows is above 0 here. Without the early return, an empty column would compare 0 with 0
        // and be marked as all null.
        if (nullRows == rows) d.Output()->flags |= kBlockAllNull;
    }

private:
    CDoubleReader m_values;
};

}  // namespace

std::unique_ptr<CColumnDecoder> CreateDoubleDecoder(CdfKind, bool) { return std::make_unique<CDoubleDecoder>(); }

}  // namespace kvodb_utils
