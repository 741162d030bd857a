// Reading NumLen numbers (layout: Compressor/numlen.h): the header fields,
// the class tree and the per-number decoding shared by every decoder that
// reads NumLen values.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/Compressor/numlen.h"
#include "engine/Decompressor/Decompressor.h"
#include "engine/Decompressor/hufftree.h"

namespace kvodb_utils {

// The flags and numbers of a NumLen header before its tree.
struct CNumLenFields {
    bool firstFlag = false;
    bool nullFlag = false;
    std::uint64_t nullValue = 0;  // V2: the null value; V9: the null leaf
    bool baseFlag = false;
    std::uint64_t base = 0;
    bool multFlag = false;
    std::uint64_t mult = 0;
    bool directFlag = true;  // V2 only
};

// Reads first flag .. directFlag of a main header. V2 refuses a set first
// flag ("repeat flag in NumLen is not supported"); the 64-bit V9 form
// refuses it with "asIsFlag in Numlen64 is not supported".
void ReadNumLenFields(CBitReader& r, bool v9, bool is64, CNumLenFields& f, const char* sourceFile);

// Per class (bits 8-16 of a class entry; 256 the null leaf, number 0): the
// payload mask, and the terms that give the number as
// (lead + 2 * payload) ^ flip, as NumLenNumber computes it.
struct CNumLenClass {
    std::uint64_t mask, lead, flip;
};
struct CNumLenClasses {
    CNumLenClass c[257];
};
constexpr CNumLenClasses MakeNumLenClasses() {
    CNumLenClasses t{};
    for (std::uint32_t cls = 0; cls < 256; ++cls) {
        const std::uint32_t pb = NumLenPayloadBits(cls);
        const std::uint32_t n = cls >> 2;
        const std::uint64_t s = (cls >> 1) & 1, l = cls & 1;
        t.c[cls].mask = (std::uint64_t{1} << pb) - 1;
        t.c[cls].lead = 2 * (std::uint64_t{n != 0} << ((n - 1) & 63)) + (l ^ s);
        t.c[cls].flip = std::uint64_t{0} - s;
    }
    t.c[256] = CNumLenClass{0, 0, 0};
    return t;
}
inline constexpr CNumLenClasses kNumLenClasses = MakeNumLenClasses();

// Register copy of a class table for tight loops: the loop keeps it and the
// bit position in locals, so stores of decoded values cannot force reloads.
struct CNumLenFast {
    const std::uint32_t* table;
    std::uint32_t rootMask;
    unsigned rootBits;

    static std::uint64_t PeekAt(const std::uint8_t* data, std::uint64_t pos) {
        std::uint64_t w;
        std::memcpy(&w, data + (pos >> 3), 8);
        return w >> (pos & 7);
    }
    // The number at pos (class code and payload); pos moves past it. Leaf
    // entries hold {bits 0-7 code + payload length, 8-15 class, 16 null,
    // 17-22 code length}, so the next position depends on one table load.
    __attribute__((always_inline)) std::uint64_t Read(const std::uint8_t* data, std::uint64_t& pos, bool& isNull) const {
        const std::uint64_t p = PeekAt(data, pos);
        std::uint32_t e = table[p & rootMask];
        if (e & CHuffmanTable::kSub) [[unlikely]] {
            unsigned shift = rootBits;
            do {
                const unsigned w = e & 31u;
                e = table[((e >> 5) & 0x3FFFFFFu) + ((p >> shift) & ((1u << w) - 1u))];
                shift += w;
            } while (e & CHuffmanTable::kSub);
        }
        const unsigned total = e & 0xFFu;
        const unsigned len = (e >> 17) & 63u;
        const CNumLenClass& c = kNumLenClasses.c[(e >> 8) & 0x1FFu];
        isNull = (e & 0x10000u) != 0;
        std::uint64_t payload;
        if (total <= 57) [[likely]] {
            payload = (p >> len) & c.mask;
        } else {
            const std::uint64_t at = pos + len;
            payload = (PeekAt(data, at) & 0xFFFFFFFFu) | ((PeekAt(data, at + 32) << 32) & c.mask);
        }
        pos += total;
        return (c.lead + 2 * payload) ^ c.flip;
    }

    // The class entry of the code at the start of bits.
    __attribute__((always_inline)) std::uint32_t Entry(std::uint64_t bits) const {
        std::uint32_t e = table[bits & rootMask];
        if (e & CHuffmanTable::kSub) [[unlikely]] {
            unsigned shift = rootBits;
            do {
                const unsigned w = e & 31u;
                e = table[((e >> 5) & 0x3FFFFFFu) + ((bits >> shift) & ((1u << w) - 1u))];
                shift += w;
            } while (e & CHuffmanTable::kSub);
        }
        return e;
    }
    // Code bits of a class entry.
    static unsigned CodeBits(std::uint32_t e) { return (e >> 17) & 63u; }

    // As Read, from a bit buffer holding at least the bits of one number
    // (callers use it when MaxBits() <= 57 and refill before each number).
    __attribute__((always_inline)) std::uint64_t ReadBuffered(std::uint64_t& buf, unsigned& used, bool& isNull) const {
        return NumberOf(Entry(buf), buf, used, isNull);
    }
    // The number of class entry e (looked up at the start of buf) with its
    // payload from buf; buf and used move past it.
    __attribute__((always_inline)) static std::uint64_t NumberOf(std::uint32_t e, std::uint64_t& buf, unsigned& used, bool& isNull) {
        const unsigned total = e & 0xFFu;
        const unsigned len = (e >> 17) & 63u;
        const CNumLenClass& c = kNumLenClasses.c[(e >> 8) & 0x1FFu];
        isNull = (e & 0x10000u) != 0;
        const std::uint64_t payload = (buf >> len) & c.mask;
        buf >>= total;
        used += total;
        return (c.lead + 2 * payload) ^ c.flip;
    }
};

// Decodes the numbers of one class tree.
class CNumLenNumbers {
public:
    // Builds the decode table. Leaf values are classes (at most 127, 64-bit
    // 255: "bad numlen class"), or with asIs the numbers themselves.
    // nullLeaf: breadth-first index of the null leaf, or -1.
    void Prepare(const CStoredTree& tree, bool is64, std::int64_t nullLeaf, bool asIs, const char* sourceFile);

    // Bits one number takes at most.
    std::uint64_t MaxBits() const { return m_maxBits; }
    // For tight loops over class codes (not for as-is trees).
    CNumLenFast Fast() const { return CNumLenFast{m_table.Entries(), m_table.RootMask(), m_table.RootBits()}; }

    // The next number; isNull is set for the null leaf (number 0). Unchecked:
    // the caller proves room with SafeSteps(MaxBits()) or calls Check after.
    std::uint64_t ReadUnchecked(CBitReader& r, bool& isNull) const {
        if (m_asIs) {
            const std::uint32_t e = m_table.Lookup(r.Peek64());
            r.SkipUnchecked(e & 0xFFu);
            isNull = false;
            return m_tree->leaves[e >> 8];
        }
        std::uint64_t pos = r.Position();
        const std::uint64_t v = Fast().Read(r.Data(), pos, isNull);
        r.SetPositionUnchecked(pos);
        return v;
    }

private:
    const CStoredTree* m_tree = nullptr;
    CHuffmanTable m_table;
    std::vector<std::uint32_t> m_values;
    std::vector<std::uint8_t> m_depth;
    std::uint64_t m_maxBits = 0;
    bool m_asIs = false;
};

// Base, multiplier and running sum over decoded numbers; V2 null-value test.
// Null bytes (may be null) are read for V9 and set for V2 matches. Returns
// the number of null rows and sets the output flags.
template <class UInt>
std::int64_t NumLenPostStep(UInt* values, std::uint8_t* nulls, std::int64_t rows, const CNumLenFields& f, bool v9,
                            std::uint32_t& flags);

}  // namespace kvodb_utils
