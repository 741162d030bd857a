// Reader of the reference header of an embedded NumLen coder and of its
// values (layouts: Compressor/numlen.h).
//
//   V9:  asIsFlag | nullFlag [Var5 null leaf] | baseFlag [Var5 base] |
//        multFlag | compact tree
//   V2:  0 | nullFlag [Var5 null value] | baseFlag [Var5 base] | multFlag |
//        directFlag | full tree [dictionary when directFlag is 0]
#pragma once

#include <cstdint>

#include "engine/Decompressor/numlen.h"

namespace kvodb_utils {

class CRefDecompressor {
public:
    // Errors: "repeat flag in refHeader", "null flag in refHeader" (when the
    // host allows no nulls), "mult flag in refHeader", "long huffman refTree".
    void ReadHeader(CBitReader& r, bool v9, bool allowNull);
    void ResetPrevious() { m_previous = 0; }
    // The running value of the delta form (for loops that keep it in a local).
    std::uint32_t Previous() const { return m_previous; }
    void SetPrevious(std::uint32_t v) { m_previous = v; }
    std::uint64_t MaxBits() const { return m_numbers.MaxBits(); }
    // For tight loops: the class table (not for as-is trees), base form and base.
    bool IsAsIs() const { return m_asIs; }
    CNumLenFast Fast() const { return m_numbers.Fast(); }
    bool IsBaseForm() const { return m_baseFlag; }
    std::uint32_t Base() const { return m_base; }

    // The next value (base + number, or the running sum); unchecked as in
    // CNumLenNumbers::ReadUnchecked.
    std::uint32_t NextUnchecked(CBitReader& r, bool& isNull) {
        const std::uint32_t n = static_cast<std::uint32_t>(m_numbers.ReadUnchecked(r, isNull));
        if (isNull) return 0;
        if (m_baseFlag) return m_base + n;
        m_previous += n;
        return m_previous;
    }
    std::uint32_t Next(CBitReader& r) {
        bool isNull;
        const std::uint32_t v = NextUnchecked(r, isNull);
        r.Check();
        return v;
    }

private:
    CStoredTree m_tree;
    CNumLenNumbers m_numbers;
    bool m_baseFlag = false;
    bool m_asIs = false;
    std::uint32_t m_base = 0;
    std::uint32_t m_previous = 0;
};

}  // namespace kvodb_utils
