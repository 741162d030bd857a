// A test encoder of integer columns, written from the stored layout (not
// from the decoders): class codes by sign and bit length, and a comb tree
// whose leaf i has the code of i ones then a zero (the last leaf all ones).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/engine/network/model/coders/CoderBits.h"

namespace coderbits {

struct IntColumnSpec {
    bool repeat = false;
    bool hasNull = false;
    std::uint64_t null = 0;
    bool hasBase = false;
    std::uint64_t base = 0;
    bool hasScale = false;
    std::uint64_t scale = 1;
    bool treeOnly = true;
    bool fixedTree = true;   // two 32-bit words, else two V5 numbers
    bool typedDictionary = true;  // a words bit after the count
    int width = 32;          // 32 or 64
};

// Class code and raw bits of a difference (two's complement of width bits).
inline void ClassCodeOf(std::uint64_t d, int width, std::uint32_t* code, std::uint64_t* raw, std::uint32_t* rawBits) {
    const std::uint64_t mask = width == 64 ? ~0ull : (1ull << width) - 1;
    d &= mask;
    const bool negative = (d >> (width - 1)) & 1u;
    // m for d >= 0: d = 2m + low; for d < 0: d = -2m - 2 + low.
    const std::uint64_t m = negative ? ((~d & mask) >> 1) : (d >> 1);
    std::uint32_t n = 0;
    for (std::uint64_t v = m; v; v >>= 1) ++n;
    *code = static_cast<std::uint32_t>((d & 1u) | (negative ? 2u : 0u) | (n << 2));
    *rawBits = n > 0 ? n - 1 : 0;
    *raw = n > 0 ? (m & ((n - 1 == 64 ? 0 : (1ull << (n - 1))) - 1)) : 0;
}

inline void CombTree(Bits& b, std::uint32_t leaves, std::uint32_t leafBits, const std::vector<std::uint32_t>& values,
                     bool fixedHeader) {
    if (fixedHeader) b.N(leaves, 32).N(leafBits, 32);
    else b.V(leaves).V(leafBits);
    std::uint32_t w = 0;
    for (std::uint64_t v = 2ull * (leaves - 1); v; v >>= 1) ++w;
    if (w == 0) w = 1;
    for (std::uint32_t k = 0; k + 1 < leaves; ++k) {
        b.N(leaves - 1 + k, w);
        b.N(k + 2 < leaves ? k + 1 : 2 * leaves - 2, w);
    }
    for (std::uint32_t i = 0; i < leaves; ++i) b.N(values[i], leafBits);
}

inline void CombCode(Bits& b, std::uint32_t leaf, std::uint32_t leaves) {
    for (std::uint32_t i = 0; i < leaf; ++i) b.B(true);
    if (leaf + 1 < leaves) b.B(false);
}

// The whole column of values (as delivered before scaling: the caller
// passes stored values).
inline Bits IntColumn(const IntColumnSpec& spec, const std::vector<std::uint64_t>& values) {
    Bits b;
    b.B(spec.repeat).B(spec.hasNull);
    if (spec.hasNull) b.V(spec.null);
    b.B(spec.hasBase);
    if (spec.hasBase) b.V(spec.base);
    b.B(spec.hasScale);
    if (spec.hasScale) b.V(spec.scale);
    b.B(spec.treeOnly);
    struct Code {
        bool repeat;
        std::uint32_t c;
        std::uint64_t raw;
        std::uint32_t rawBits;
    };
    std::vector<Code> codes;
    std::vector<std::uint32_t> alphabet;
    std::uint64_t prev = 0;
    bool first = true;
    for (std::uint64_t v : values) {
        if (spec.repeat && !first && v == prev) {
            codes.push_back({true, 0, 0, 0});
            continue;
        }
        Code k{false, 0, 0, 0};
        ClassCodeOf(spec.hasBase ? v - spec.base : v - prev, spec.width, &k.c, &k.raw, &k.rawBits);
        codes.push_back(k);
        alphabet.push_back(k.c);
        prev = v;
        first = false;
    }
    if (alphabet.empty()) alphabet.push_back(0);
    std::sort(alphabet.begin(), alphabet.end());
    alphabet.erase(std::unique(alphabet.begin(), alphabet.end()), alphabet.end());
    std::vector<std::uint32_t> leafValues;
    if (spec.treeOnly) {
        for (std::uint32_t c = 0; c <= alphabet.back(); ++c) leafValues.push_back(c);
    } else {
        for (std::uint32_t i = 0; i < alphabet.size(); ++i) leafValues.push_back(i);
    }
    std::uint32_t leafBits = 1;
    for (std::uint32_t v : leafValues)
        while (leafBits < 32 && (v >> leafBits) != 0) ++leafBits;
    const std::uint32_t leaves = static_cast<std::uint32_t>(leafValues.size());
    CombTree(b, leaves, leafBits, leafValues, spec.fixedTree);
    if (!spec.treeOnly) {
        b.V(alphabet.size());
        if (spec.typedDictionary) b.B(true);
        for (std::uint32_t c : alphabet) b.V(c);
    }
    for (const Code& k : codes) {
        if (spec.repeat) b.B(k.repeat);
        if (k.repeat) continue;
        const std::uint32_t leaf = spec.treeOnly
                                       ? k.c
                                       : static_cast<std::uint32_t>(std::lower_bound(alphabet.begin(), alphabet.end(), k.c) -
                                                                    alphabet.begin());
        CombCode(b, leaf, leaves);
        b.N(k.raw, k.rawBits);
    }
    return b;
}

// A tree-only head over class codes 0 .. leaves - 1 (differences up to
// about 2^(leaves/4)), and the code of one difference under it.
inline Bits CombIntHead(bool hasBase, std::uint32_t base, std::uint32_t leaves, bool fixedTree = true,
                        std::uint32_t scale = 0) {
    Bits b;
    b.B(false).B(false).B(hasBase);
    if (hasBase) b.V(base);
    b.B(scale != 0);
    if (scale != 0) b.V(scale);
    b.B(true);
    std::vector<std::uint32_t> codes;
    for (std::uint32_t c = 0; c < leaves; ++c) codes.push_back(c);
    std::uint32_t leafBits = 1;
    while ((leaves - 1) >> leafBits) ++leafBits;
    CombTree(b, leaves, leafBits, codes, fixedTree);
    return b;
}
inline void CombIntCode(Bits& b, std::int64_t d, std::uint32_t leaves) {
    std::uint32_t c, rawBits;
    std::uint64_t raw;
    ClassCodeOf(static_cast<std::uint64_t>(d), 32, &c, &raw, &rawBits);
    CombCode(b, c, leaves);
    b.N(raw, rawBits);
}

}  // namespace coderbits
