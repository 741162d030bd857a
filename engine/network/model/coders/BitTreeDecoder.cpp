#include "engine/network/model/coders/BitTreeDecoder.h"

#include <algorithm>

#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"

namespace netcoders {

namespace {

[[noreturn]] void Damaged(const CBitStream& stream) {
    AfxThrowArchiveException(CArchiveException::badIndex, stream.GetPath());
}

std::uint32_t BitLength(std::uint64_t v) {
    std::uint32_t n = 0;
    for (; v != 0; v >>= 1) ++n;
    return n;
}

std::uint32_t ReadV5(CBitStream& stream) {
    const std::uint64_t v = ReadVarUInt(stream, 5);
    if (v > 0xFFFFFFFFu) Damaged(stream);
    return static_cast<std::uint32_t>(v);
}

}  // namespace

void CBitTreeDecoder::ReadFixed(CBitStream& stream) {
    const std::uint32_t n = stream.ReadUInt32();
    const std::uint32_t bits = stream.ReadUInt32();
    ReadTree(stream, n, bits);
}

void CBitTreeDecoder::ReadVar(CBitStream& stream) {
    const std::uint32_t n = ReadV5(stream);
    const std::uint32_t bits = ReadV5(stream);
    ReadTree(stream, n, bits);
}

void CBitTreeDecoder::ReadTree(CBitStream& stream, std::uint32_t n, std::uint32_t bits) {
    m_internal = m_leafCount = m_valueBits = 0;
    std::fill(m_nodes.begin(), m_nodes.end(), 0u);
    m_tableBits = 0;
    m_tableReady = true;
    if (n == 0 || bits > 32) Damaged(stream);
    const std::uint64_t links = 2 * (static_cast<std::uint64_t>(n) - 1);
    const std::uint32_t w = std::max<std::uint32_t>(1, BitLength(links));
    // The whole tree must be in the stream before its array is made.
    if (links * w + static_cast<std::uint64_t>(n) * bits > stream.GetBitsLeft()) Damaged(stream);
    const std::size_t words = static_cast<std::size_t>(links) + n;
    if (m_nodes.size() < words) m_nodes.resize(words, 0u);
    const std::uint64_t limit = 2 * static_cast<std::uint64_t>(n) - 1;
    std::uint32_t* const nodes = m_nodes.data();
    std::uint32_t* const leaves = nodes + links;
    if (w <= 16) {
        // A node's two children from one look at 2W bits of a read window
        // (the whole tree is in the stream); a child out of order or range
        // is damage, raised once the nodes are read.
        CBitReadWindow window(stream);
        CBitReadWindow::SRun run = window.Take();
        const std::uint32_t pair = 2 * w;
        const std::uint64_t mask = (std::uint64_t{1} << w) - 1;
        bool bad = false;
        std::uint32_t k = 0;
        // The nodes whose bits lie in two words at their position before
        // the run's last word, read there without a refill step; then the
        // run again after them.
        const auto stretch = [&](std::uint32_t end, std::uint32_t step, auto&& take) {
            const std::uint32_t* const words = run.words;
            const std::uint64_t start = std::uint64_t{run.next} * 32 - run.have;
            const std::uint64_t stop = run.limit >= 2 ? (std::uint64_t{run.limit} - 1) * 32 : 0;
            std::uint64_t at = start;
            std::uint32_t i = k;
            for (; i < end && at < stop; ++i, at += step) {
                const std::uint32_t* const p = words + (at >> 5);
                take(i, (std::uint64_t{p[0]} | std::uint64_t{p[1]} << 32) >> (at & 31));
            }
            if (at != start) RunAt(run, at);
            k = i;
        };
        // c in (k, limit): c - k - 1 below limit - k - 1.
        const auto node = [&](std::uint32_t i, std::uint64_t v) {
            const std::uint32_t c0 = static_cast<std::uint32_t>(v & mask);
            const std::uint32_t c1 = static_cast<std::uint32_t>((v >> w) & mask);
            const std::uint32_t room = static_cast<std::uint32_t>(limit) - i - 1;
            bad |= std::max(c0 - i - 1, c1 - i - 1) >= room;
            nodes[2 * static_cast<std::size_t>(i)] = c0;
            nodes[2 * static_cast<std::size_t>(i) + 1] = c1;
        };
        stretch(n - 1, pair, node);
        for (; k + 1 < n; ++k) {
            std::uint64_t v;
            if (run.Ensure(pair)) [[likely]] {
                v = run.bits;
                run.Drop(pair);
            } else {
                window.Give(run);
                window.Close();
                v = stream.ReadBitsValue(w);
                v |= std::uint64_t{stream.ReadBitsValue(w)} << w;
                window.Open();
                run = window.Take();
            }
            node(k, v);
        }
        if (bad) {
            window.Give(run);
            Damaged(stream);
        }
        const std::uint64_t leafMask = bits < 64 ? (std::uint64_t{1} << bits) - 1 : ~std::uint64_t{0};
        k = 0;
        if (bits > 0)
            stretch(n, bits, [&](std::uint32_t i, std::uint64_t v) { leaves[i] = static_cast<std::uint32_t>(v & leafMask); });
        for (std::uint32_t i = k; i < n; ++i) {
            if (run.Ensure(bits)) [[likely]] {
                leaves[i] = static_cast<std::uint32_t>(run.bits & leafMask);
                run.Drop(bits);
            } else {
                window.Give(run);
                window.Close();
                leaves[i] = stream.ReadBitsValue(bits);
                window.Open();
                run = window.Take();
            }
        }
        window.Give(run);
    } else {
        for (std::uint64_t k = 0; k + 1 < n; ++k) {
            for (int side = 0; side < 2; ++side) {
                const std::uint32_t c = stream.ReadBitsValue(w);
                if (c <= k || c >= limit) Damaged(stream);
                nodes[2 * k + side] = c;
            }
        }
        for (std::uint32_t i = 0; i < n; ++i) leaves[i] = stream.ReadBitsValue(bits);
    }
    m_internal = n - 1;
    m_leafCount = n;
    m_valueBits = bits;
    // Decoders with a table of their own never ask for this one.
    m_tableReady = false;
}

std::uint32_t CBitTreeDecoder::DeepestWithin(std::uint32_t maxBits, std::vector<std::uint8_t>& depth) const {
    // One pass: children follow their parents.
    depth.assign(2 * static_cast<std::size_t>(m_internal) + 1, 0);
    std::uint32_t deepest = 0;
    for (std::uint32_t k = 0; k < m_internal; ++k) {
        for (std::uint32_t b = 0; b < 2; ++b) {
            std::uint8_t& c = depth[Child(k, b)];
            const std::uint32_t d = std::min<std::uint32_t>(depth[k] + 1u, maxBits);
            c = static_cast<std::uint8_t>(std::max<std::uint32_t>(c, d));
            deepest = std::max(deepest, d);
        }
    }
    return deepest;
}

void CBitTreeDecoder::BuildTable() {
    m_tableReady = true;
    if (m_internal == 0) return;
    const std::uint32_t tb = m_tableBits = DeepestWithin(kTableBits, m_depth);
    // Each walk's end fills the entries its code begins: a leaf all of
    // them, an internal node at tb bits its one entry. Every entry is
    // written so, and the storage of an earlier tree is kept uncleared.
    if (m_table.size() < (std::size_t{1} << tb)) m_table.resize(std::size_t{1} << tb);
    ForEachCodeEnd(tb, [&](std::uint32_t node, std::uint32_t code, std::uint32_t length) {
        const bool leaf = node >= m_internal;
        const Entry e{leaf ? LeafOfNode(node) : node, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(leaf)};
        for (std::uint32_t rest = 0; rest < (1u << (tb - length)); ++rest) m_table[code | rest << length] = e;
    });
}

std::uint32_t CBitTreeDecoder::Walk(CBitStream& stream, std::uint32_t a) const {
    while (a < m_internal) a = m_nodes[2 * static_cast<std::size_t>(a) + stream.ReadBitValue()];
    return m_nodes[static_cast<std::size_t>(m_internal) + a];
}

void CBitTreeDecoder::NoTree() { ThrowIMException(-16); }

}  // namespace netcoders
