// A test writer of topology offset files (".tpc"), typed from the stored
// layout (not from the decoders): blocks of any content and the file
// around them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/network/model/ExtRouteFile.h"
#include "tests/engine/network/model/coders/IntColumnBits.h"

namespace tpcbits {

using coderbits::Bits;
using coderbits::CombIntCode;
using coderbits::CombIntHead;

inline void Word(std::vector<BYTE>& out, std::uint32_t w) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<BYTE>(w >> (8 * k)));
}

// Bytes of a bit string, padded to whole words.
inline std::vector<BYTE> Padded(const Bits& b) {
    std::vector<BYTE> out = b.Bytes();
    while (out.size() % 4) out.push_back(0);
    return out;
}

struct TpcParts {
    bool trailer = true;
    std::uint32_t flags = 1;
    std::uint32_t tag = 0x54525845;
    std::uint32_t version = 1;
    std::uint32_t entries = 7;
};

// A block's head (its counts) and its three sections.
struct TpcBlockBits {
    Bits counts, s1, s2, s3;
};

// A file of the blocks: the header, the offsets, each block's head and
// sections, and the trailer.
inline std::vector<BYTE> TpcFile(const std::vector<TpcBlockBits>& blocks, const TpcParts& parts) {
    const auto n = static_cast<std::uint32_t>(blocks.size());
    std::vector<BYTE> out, body;
    std::vector<std::uint32_t> offsets;
    const std::uint32_t first = 32 + 4 * (n + 1);
    for (const TpcBlockBits& b : blocks) {
        const std::vector<BYTE> b1 = Padded(b.s1), b2 = Padded(b.s2), b3 = Padded(b.s3), v = Padded(b.counts);
        const std::uint32_t block = first + static_cast<std::uint32_t>(body.size());
        const std::uint32_t at1 = block + 12 + static_cast<std::uint32_t>(v.size());
        const std::uint32_t at2 = at1 + static_cast<std::uint32_t>(b1.size());
        const std::uint32_t at3 = at2 + static_cast<std::uint32_t>(b2.size());
        offsets.push_back(block);
        for (std::uint32_t w : {at1, at2, at3}) Word(body, w);
        for (const auto* part : {&v, &b1, &b2, &b3}) body.insert(body.end(), part->begin(), part->end());
    }
    offsets.push_back(first + static_cast<std::uint32_t>(body.size()));
    for (std::uint32_t w : {parts.tag, parts.version, 11u, 2u, n, 64u, 0u, 0u}) Word(out, w);
    for (std::uint32_t w : offsets) Word(out, w);
    out.insert(out.end(), body.begin(), body.end());
    if (parts.trailer)
        for (std::uint32_t w : {0x4E4C4156u, 1u, 77u, parts.flags, 0u}) Word(out, w);
    return out;
}

// One integer column typed from its differences: under a comb tree over
// class codes 0 .. leaves - 1 (tree only), or, with leaves 0, under a comb
// tree over a dictionary of the class codes used (short codes for any
// class, the long raw parts read apart from the code). A scale other than
// 0 is written into the parameters (the values are delivered times it).
class TypedColumn {
public:
    TypedColumn(bool hasBase, std::uint32_t leaves, const std::vector<std::int64_t>& deltas, std::uint32_t scale = 0)
        : m_hasBase(hasBase), m_leaves(leaves), m_scale(scale) {
        if (leaves != 0) return;
        for (std::int64_t d : deltas) m_alphabet.push_back(Class(d));
        if (m_alphabet.empty()) m_alphabet.push_back(0);
        std::sort(m_alphabet.begin(), m_alphabet.end());
        m_alphabet.erase(std::unique(m_alphabet.begin(), m_alphabet.end()), m_alphabet.end());
    }
    Bits Head() const {
        if (m_leaves != 0) return CombIntHead(m_hasBase, 0, m_leaves, true, m_scale);
        Bits b;
        b.B(false).B(false).B(m_hasBase);
        if (m_hasBase) b.V(0);
        b.B(m_scale != 0);
        if (m_scale != 0) b.V(m_scale);
        b.B(false);
        const auto n = static_cast<std::uint32_t>(m_alphabet.size());
        std::vector<std::uint32_t> indexes(n);
        for (std::uint32_t i = 0; i < n; ++i) indexes[i] = i;
        std::uint32_t leafBits = 1;
        while ((n - 1) >> leafBits) ++leafBits;
        coderbits::CombTree(b, n, leafBits, indexes, true);
        b.V(n).B(true);
        for (std::uint32_t c : m_alphabet) b.V(c);
        return b;
    }
    void Code(Bits& b, std::int64_t d) const {
        if (m_leaves != 0) return CombIntCode(b, d, m_leaves);
        std::uint32_t c, rawBits;
        std::uint64_t raw;
        coderbits::ClassCodeOf(static_cast<std::uint64_t>(d), 32, &c, &raw, &rawBits);
        const auto leaf = static_cast<std::uint32_t>(std::lower_bound(m_alphabet.begin(), m_alphabet.end(), c) -
                                                     m_alphabet.begin());
        coderbits::CombCode(b, leaf, static_cast<std::uint32_t>(m_alphabet.size()));
        b.N(raw, rawBits);
    }

private:
    static std::uint32_t Class(std::int64_t d) {
        std::uint32_t c, rawBits;
        std::uint64_t raw;
        coderbits::ClassCodeOf(static_cast<std::uint64_t>(d), 32, &c, &raw, &rawBits);
        return c;
    }
    bool m_hasBase;
    std::uint32_t m_leaves;
    std::uint32_t m_scale;
    std::vector<std::uint32_t> m_alphabet;
};

// One block of any content, typed from the layout: run-length offsets,
// the edge columns side by side (edge codes 'A' or 'B'), the turn pairs;
// integer columns as TypedColumn with the given leaves (128 reach every
// 32-bit difference, with codes of up to 127 bits). The run keys and
// counts are stored from a base, or, with based false, as differences from
// the value before. The head gives `entries` entries. An odd scale other
// than 0 scales every integer column: each value is stored as the number
// that times the scale gives it (modulo 2^32). The edge codes' word 'A' is
// stored with aBits bits: 8 is the byte 'A', 0 an empty word, 16 the two
// bytes "AA" (which no edge code is); 'B' is always the byte.
inline TpcBlockBits TpcBlock(const std::vector<std::int32_t>& values, const std::vector<CExtRouteItem>& items,
                      const std::vector<std::int32_t>& pairs, std::uint32_t leaves, bool based = true,
                      std::uint32_t entries = 7, std::uint32_t scale = 0, std::uint32_t aBits = 8) {
    // The inverse of an odd scale modulo 2^32 (Newton's steps).
    std::uint32_t inverse = scale;
    for (int k = 0; k < 5; ++k) inverse *= 2 - scale * inverse;
    const std::uint32_t unscale = scale != 0 ? inverse : 1;
    auto delta = [unscale](std::int32_t v, std::int32_t prev) {
        return static_cast<std::int64_t>(static_cast<std::uint32_t>(v) * unscale -
                                         static_cast<std::uint32_t>(prev) * unscale);
    };
    // The differences of every column, in the order they are stored.
    std::vector<std::int64_t> keys, counts, cols[3], runs, turns;
    std::int32_t lastKey = 0, lastCount = 0, lastRun = 0;
    auto step = [&](std::int32_t v, std::int32_t& last) {
        const std::int64_t d = delta(v, based ? 0 : last);
        last = v;
        return d;
    };
    for (std::size_t i = 0; i < values.size();) {
        std::size_t n = 1;
        while (i + n < values.size() && values[i + n] == values[i]) ++n;
        keys.push_back(step(values[i], lastKey));
        counts.push_back(step(static_cast<std::int32_t>(n - 1), lastCount));
        i += n;
    }
    std::int32_t prev[3] = {};
    for (std::size_t i = 0; i < items.size(); ++i) {
        const CExtRouteItem& it = items[i];
        const std::int32_t v[3] = {
            it.first, static_cast<std::int32_t>(static_cast<std::uint32_t>(it.second) - static_cast<std::uint32_t>(it.first)),
            it.third};
        for (int c = 0; c < 3; ++c) {
            cols[c].push_back(delta(v[c], prev[c]));
            prev[c] = v[c];
        }
        if (i == 0 || items[i - 1].value != it.value) {
            std::size_t n = 1;
            while (i + n < items.size() && items[i + n].value == it.value) ++n;
            runs.push_back(step(static_cast<std::int32_t>(n - 1), lastRun));
        }
    }
    std::int32_t last = 0;
    for (std::int32_t v : pairs) {
        turns.push_back(delta(v, last));
        last = v;
    }
    const TypedColumn keyColumn(based, leaves, keys, scale), countColumn(based, leaves, counts, scale),
        runColumn(based, leaves, runs, scale), turnColumn(false, leaves, turns, scale);
    const TypedColumn itemColumns[3] = {
        {false, leaves, cols[0], scale}, {false, leaves, cols[1], scale}, {false, leaves, cols[2], scale}};

    Bits s1;
    s1.B(false).B(false).V(0).B(true).V(0);
    s1.Append(countColumn.Head()).Append(keyColumn.Head());
    for (std::size_t r = 0; r < keys.size(); ++r) {
        keyColumn.Code(s1, keys[r]);
        countColumn.Code(s1, counts[r]);
    }
    Bits s2;
    for (const TypedColumn& c : itemColumns) s2.Append(c.Head());
    s2.B(false).V(0).V(4);
    s2.Append(runColumn.Head());
    const std::uint32_t aBytes = (aBits + 7) / 8;
    s2.B(false).V(std::max<std::uint32_t>(aBytes, 1));
    s2.N(2, 32).N(1, 32).N(1, 2).N(2, 2).N(0, 1).N(1, 1);
    // Two words of aBytes + 1 bytes: 'A' of aBits bits, then 'B' a step
    // of 8 - aBits away.
    s2.V(2).B(false).V(aBytes + 1).B(false).V(aBits);
    for (std::uint32_t b = 0; b < aBits; b += 8) s2.N('A', 8);
    s2.B(aBits > 8).V(aBits > 8 ? aBits - 8 : 8 - aBits).N('B', 8);
    std::size_t run = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (int c = 0; c < 3; ++c) itemColumns[c].Code(s2, cols[c][i]);
        if (i == 0 || items[i - 1].value != items[i].value) {
            s2.B(items[i].value == 'B');
            runColumn.Code(s2, runs[run++]);
        }
        s2.B(items[i].bit != 0);
    }
    Bits s3;
    s3.Append(turnColumn.Head());
    for (std::int64_t d : turns) turnColumn.Code(s3, d);
    Bits head;
    head.V(values.size()).V(0).V(items.size()).V(entries).V(pairs.size() / 2);
    return {head, s1, s2, s3};
}

}  // namespace tpcbits
