/*
 * Reads a delta-coded list of values into one byte buffer and decodes column values by looking up
 * decoded indexes in such a table, with an optional bit that repeats the previous value. A repeat
 * decoder is bound to a source and prepared before values are decoded; decoding and skipping share
 * the remembered value, so both must run in stream order. The look-up tables for short codes are
 * built on first use from the bound tree and table and hold pointers into that table, so its
 * storage must stay unchanged while they are used. The parameter records read their fields in the
 * order they write them.
 */
#include "engine/network/model/coders/ValueDictionaries.h"

#include <algorithm>
#include <cstring>

#include "engine/core/runtime/Exceptions.h"

namespace netcoders {

// ---- value list -------------------------------------------------------------

void CValueList::Clear() {
    m_loaded = m_singleByte = false;
    m_count = m_unit = 0;
    m_data.clear();
    m_offsets.clear();
}

void CValueList::Read(CBitStream& stream) {
    Clear();
    try {
        const std::uint32_t n = ReadV5(stream);
        const std::uint32_t unit = ReadV5(stream);
        const std::uint32_t total = ReadV5(stream);
        // Every value costs a sign bit and a V5 step; all value bits are in
        // the stream.
        RequireBits(stream, n, 7);
        // Multiplied in 64 bits because 32 would wrap: 65536 units of 65536 bytes would come out
        // as 0. The check precedes the allocation, so a damaged header cannot demand a buffer
        // larger than the stream could fill.
        const std::uint64_t bytes = static_cast<std::uint64_t>(total) * unit;
        RequireBits(stream, bytes, 8);
        m_data.assign(static_cast<std::size_t>(bytes), 0);
        m_offsets.assign(static_cast<std::size_t>(n) + 1, 0);
        // Holds until a value of another size turns up, so an empty list also counts as
        // single-byte.
        m_singleByte = true;
        std::int64_t length = 0;
        std::uint64_t units = 0, at = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            const bool down = stream.ReadBitValue() != 0;
            const std::uint32_t step = ReadV5(stream);
            // Lengths are running sums. With unit 2, steps +3, +0, -2 give lengths 3, 3, 1 and
            // offsets 0, 6, 12, 14.
            length += down ? -static_cast<std::int64_t>(step) : static_cast<std::int64_t>(step);
            if (length < 0) ThrowDamaged(stream);
            units += static_cast<std::uint64_t>(length);
            // Keeps the write position within m_data, which was sized from the total.
            if (units > total) ThrowDamaged(stream);
            const std::uint64_t size = static_cast<std::uint64_t>(length) * unit;
            if (size != 1) m_singleByte = false;
            if (size > 0) {
                if (size * 8 > stream.GetBitsLeft()) ThrowDamaged(stream);
                // ReadBits takes a 32-bit bit count, so a large value is read in parts: 0x10000000
                // bytes are 0x80000000 bits, which still fits.
                for (std::uint64_t k = 0; k < size; k += 0x10000000) {
                    const std::uint64_t part = size - k < 0x10000000 ? size - k : 0x10000000;
                    stream.ReadBits(m_data.data() + at + k, static_cast<std::uint32_t>(part * 8));
                }
            }
            at += size;
            m_offsets[static_cast<std::size_t>(i) + 1] = static_cast<std::uint32_t>(at);
        }
        // When all values are one byte the index is itself the offset, so the table is dropped and
        // GetValuePosition must test m_singleByte first.
        if (m_singleByte) m_offsets.clear();
        m_count = n;
        m_unit = unit;
        m_loaded = true;
    } catch (...) {
        // A failed read leaves the list empty and not loaded, never half filled; the exception
        // still reaches the caller.
        Clear();
        throw;
    }
}

// The index is not checked here; callers must keep it below the item count, as Lookup does. The
// pointer refers to the list's own storage and ends with the next Read or Clear.
const BYTE* CValueList::GetValuePosition(std::uint32_t index, std::uint32_t* bits) const {
    if (m_singleByte) {
        *bits = 8;
        return m_data.data() + index;
    }
    *bits = 8 * (m_offsets[index + 1] - m_offsets[index]);
    return m_data.data() + m_offsets[index];
}

void CValueList::CopyValue(std::uint32_t index, void* dest, std::uint32_t* bits) const {
    const BYTE* p = GetValuePosition(index, bits);
    if (*bits != 0) std::memcpy(dest, p, *bits / 8);
}

// ---- parameter records ----------------------------------------------------------

void CSignedValueMap::Write(CBitStream& s) const {
    s.WriteBit(Flag);
    WriteV5(s, Value);
}

void CSignedValueMap::Read(CBitStream& s) {
    Flag = s.ReadBitValue() != 0;
    Value = ReadV5(s);
}

void CExtendedFieldMapper::Write(CBitStream& s) const {
    s.WriteBit(FlagA);
    WriteV5(s, First);
    WriteV5(s, Second);
    s.WriteBit(FlagB);
    // Third is in the stream only when FlagB is set, so Read has to take the flag before it can
    // know whether to go on.
    if (FlagB) WriteV5(s, Third);
}

void CExtendedFieldMapper::Read(CBitStream& s) {
    FlagA = s.ReadBitValue() != 0;
    First = ReadV5(s);
    Second = ReadV5(s);
    FlagB = s.ReadBitValue() != 0;
    if (FlagB) Third = ReadV5(s);
}

// ---- repeat decoder ---------------------------------------------------------------

void CRepeatValueDecoder::Prepare() {
    // The extra byte keeps the buffer non-empty even when the largest size is 0.
    if (m_repeat) m_previous.assign(static_cast<std::size_t>(m_maxBytes) + 1, 0);
    // A repeat bit on the very first value therefore yields an empty value.
    m_previousBytes = 0;
    m_bits.Restart();
}

void CRepeatValueDecoder::Release() {
    m_previous.clear();
    m_previous.shrink_to_fit();
    m_previousBytes = 0;
    // The look-up storage is kept, but its entries point into the source's table, so they must be
    // rebuilt before being used again.
    m_windowReady = false;
    m_byteWindowReady = false;
}

void CRepeatValueDecoder::Remember(const BYTE* p, std::uint32_t bytes) {
    // Covers a value arriving without a buffer from Prepare, for example after Release. Lookup has
    // already limited bytes to m_maxBytes, so the new size suffices.
    if (m_previous.size() < bytes) m_previous.resize(static_cast<std::size_t>(m_maxBytes) + 1);
    if (bytes) std::memcpy(m_previous.data(), p, bytes);
    m_previousBytes = bytes;
}

const BYTE* CRepeatValueDecoder::Lookup(CBitStream& stream, std::uint32_t* bits) const {
    if (!m_source.decoder || !m_source.table) ThrowIMException(-16);
    const std::uint32_t index = m_source.decoder->Decode(stream);
    // Must come before GetValuePosition, which would read past the offsets for such an index.
    if (index >= m_source.table->GetItemCount()) ThrowDamaged(stream);
    const BYTE* p = m_source.table->GetValuePosition(index, bits);
    // The caller's destination and m_previous are sized for m_maxBytes, so a longer value is
    // refused before anything is copied.
    if (*bits / 8 > m_maxBytes) ThrowDamaged(stream);
    return p;
}

void CRepeatValueDecoder::DecodeValue(CCodedValue& value, CBitStream& stream) {
    value.isNull = false;
    // The repeat bit precedes the index code; on a repeat no index is read and the remembered
    // value stays as it is.
    if (m_bits.Next(stream)) {
        if (m_previousBytes) std::memcpy(value.dest, m_previous.data(), m_previousBytes);
        value.bits = 8 * m_previousBytes;
        return;
    }
    std::uint32_t bits;
    const BYTE* p = Lookup(stream, &bits);
    if (bits) std::memcpy(value.dest, p, bits / 8);
    value.bits = bits;
    if (m_repeat) Remember(p, bits / 8);
}

void CRepeatValueDecoder::BuildWindowTable() {
    // Set before the early return so that a source without a usable tree is examined once, not
    // again for every value.
    m_windowReady = true;
    m_windowUsable = false;
    m_byteWindowReady = false;
    const CBitTreeDecoder* tree = m_source.tree;
    if (!tree || !tree->HasTree() || !m_source.table) return;
    const std::uint32_t count = m_source.table->GetItemCount();
    // The value a leaf selects, with Lookup's checks.
    const auto entry = [&](std::uint32_t leaf, std::uint32_t length) {
        SWindowEntry e;
        // An entry left at length 0xFF sends DecodeValueAt back to the stream path, where Lookup
        // raises the error.
        if (leaf >= count) return e;
        std::uint32_t bits;
        const BYTE* p = m_source.table->GetValuePosition(leaf, &bits);
        if (bits / 8 > m_maxBytes) return e;
        e.p = p;
        e.bits = bits;
        e.length = static_cast<std::uint8_t>(length);
        return e;
    };
    // A binary tree with L leaves has L - 1 inner nodes; node numbers from this value upward are
    // leaves.
    const std::uint32_t internal = tree->GetLeafCount() - 1;
    if (internal == 0) {
        // One leaf: no code bit.
        if (m_window.empty()) m_window.resize(1);
        m_window[0] = entry(tree->Leaf(0), 0);
        m_windowBits = 0;
        m_windowUsable = true;
        return;
    }
    const std::uint32_t tb = tree->DeepestWithin(kWindowBits, m_depth);
    // Every walk of tb bits ends at one code end, so the ends write every
    // entry (the storage of an earlier tree is kept uncleared).
    if (m_window.size() < (std::size_t{1} << tb)) m_window.resize(std::size_t{1} << tb);
    tree->ForEachCodeEnd(tb, [&](std::uint32_t node, std::uint32_t code, std::uint32_t length) {
        // An inner node reached here means the code goes on past tb bits, so its entry stays
        // empty.
        const SWindowEntry e = node >= internal ? entry(tree->LeafOfNode(node), length) : SWindowEntry{};
        // The code sits in the low bits, and the bits above it belong to whatever follows, so each
        // combination of them gets the same entry. With tb = 3, code 01 of length 2 fills entries
        // 1 (001) and 5 (101).
        for (std::uint32_t rest = 0; rest < (1u << (tb - length)); ++rest) m_window[code | rest << length] = e;
    });
    m_windowBits = tb;
    m_windowUsable = true;
}

const std::uint16_t* CRepeatValueDecoder::ByteWindow(std::uint32_t* bits) {
    if (!m_windowReady) BuildWindowTable();
    if (!m_byteWindowReady) {
        m_byteWindowReady = true;
        m_byteWindowUsable = false;
        // An entry has no room for a repeat bit, so repeat decoders get no byte window.
        if (!m_windowUsable || m_repeat) return nullptr;
        const std::size_t n = std::size_t{1} << m_windowBits;
        if (m_byteWindow.size() < n) m_byteWindow.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const SWindowEntry& e = m_window[i];
            // Longer values and empty entries are marked for the general path. Otherwise byte 0x41
            // with a 3-bit code is stored as 0x0341, and an empty value with the same code length
            // as 0x1300.
            if (e.length == 0xFF || (e.bits != 8 && e.bits != 0)) m_byteWindow[i] = kNotInByteWindow;
            else if (e.bits == 0) m_byteWindow[i] = static_cast<std::uint16_t>(kNoByte | e.length << 8);
            else m_byteWindow[i] = static_cast<std::uint16_t>(*e.p | e.length << 8);
        }
        m_byteWindowUsable = true;
    }
    if (!m_byteWindowUsable) return nullptr;
    *bits = m_windowBits;
    return m_byteWindow.data();
}

// Moves the stream and the repeat state exactly as DecodeValue does, without writing a
// destination. The skipped value is still remembered, because the next value may repeat it.
void CRepeatValueDecoder::SkipValue(CBitStream& stream) {
    if (m_bits.Next(stream)) return;
    std::uint32_t bits;
    const BYTE* p = Lookup(stream, &bits);
    if (m_repeat) Remember(p, bits / 8);
}

}  // namespace netcoders
