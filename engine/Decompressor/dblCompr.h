// Readers of the double coding (layout: Compressor/dblCompr.h) and of the
// 64-bit NumLen reference header that it and the shape codings embed.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/Decompressor/numlen.h"
#include "engine/Decompressor/refDecompressor.h"

namespace kvodb_utils {

// An embedded 64-bit NumLen coder, V9 reference form: asIsFlag (must be 0),
// nullFlag [Var5 leaf], baseFlag [Var5_64 base], multFlag [Var5_64], tree.
class CRef64Reader {
public:
    // allowNull false: a set nullFlag raises "null flag in refHeader".
    void ReadHeader(CBitReader& r, bool allowNull, const char* sourceFile);
    // Without the asIsFlag and nullFlag bits (already read by the caller).
    void ReadAfterFlags(CBitReader& r, bool nullFlag, const char* sourceFile);
    void ResetPrevious() { m_previous = 0; }
    // The next value (isNull: the null leaf, value 0, running sum kept).
    std::uint64_t Next(CBitReader& r, bool& isNull) {
        std::uint64_t pos = r.Position();
        const std::uint64_t n = m_fast.Read(r.Data(), pos, isNull);
        r.SetPositionUnchecked(pos);
        r.Check();
        if (isNull) return 0;
        if (m_fields.baseFlag) return m_fields.multFlag ? m_fields.mult * (m_fields.base + n) : m_fields.base + n;
        m_previous += m_fields.multFlag ? m_fields.mult * n : n;
        return m_previous;
    }
    bool HasNullLeaf() const { return m_fields.nullFlag; }

private:
    CNumLenFields m_fields;
    CStoredTree m_tree;
    CNumLenNumbers m_numbers;
    CNumLenFast m_fast{};
    std::uint64_t m_previous = 0;
};

// The values of a double column or of an embedded M coder.
class CDoubleReader {
public:
    // From the all-null bit to the exponent coder's header; true when every
    // value is null (nothing more was read).
    bool ReadHeader(CBitReader& r, const char* sourceFile);
    bool AllNull() const { return m_allNull; }
    bool HasNulls() const { return m_mantissas.HasNullLeaf(); }
    // Before the first value of a sequence.
    void Reset() {
        m_mantissas.ResetPrevious();
        m_exponents.ResetPrevious();
    }
    // The next value; a null value gives NaN and isNull.
    double Next(CBitReader& r, bool& isNull);

private:
    CRef64Reader m_mantissas;
    CRefDecompressor m_exponents;
    int m_precision = 15;
    bool m_allNull = false;
};

}  // namespace kvodb_utils
