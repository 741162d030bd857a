/*
 * Decodes column values from a bit stream: texts built of coded units, texts built of dictionary
 * words, decimal numbers, pairs of ranges and pairs of integers. For the field decoders, Begin
 * reads the parameters, trees and tables in stream order, after which Read and Skip take one value
 * at a time. The two text decoders look short codes up in a table over a window of buffered bits
 * and leave long codes, damage and the last bits to a slower path on the stream itself. Many
 * values build on earlier ones, through repeat bits, running sums or last range ends, so skipping
 * usually decodes too.
 */
#include "engine/network/weights/coding/ColumnDecoders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"

namespace netcoders {

namespace {

// A text's repeat bit through the read window, by the stream when the
// window runs dry.
inline bool ReadRepeatBit(CBitReadWindow& window, CBitStream& stream) {
    if (window.Ensure(1)) {
        const bool repeat = (window.Bits() & 1) != 0;
        window.Drop(1);
        return repeat;
    }
    // The stream may be read directly only between Close and Open. Without that pairing the window
    // and the stream would disagree about the next bit.
    window.Close();
    const bool repeat = stream.ReadBitValue() != 0;
    window.Open();
    return repeat;
}

}  // namespace

// ---- texts -------------------------------------------------------------------

void CStringReader::Bind(bool repeat, bool plainBytes, std::uint32_t maxLength, CSymbolDecoder* tree,
                         const CValueTable* table) {
    // Resets the null atom and the repeat settings, so a caller that wants its own must set them
    // after Bind and before the first text, as CSymbolFieldCoder::Begin does.
    m_repeat = repeat;
    m_bits.Set(repeat, false);
    m_plain = plainBytes;
    m_null.Set(false, 0, 0);
    m_max = maxLength;
    m_tree = tree;
    m_table = table;
}

void CStringReader::Begin() {
    // Allocated only when texts can repeat. The extra byte keeps the buffer non-empty even when
    // m_max is 0.
    if (m_repeat) m_previous.assign(static_cast<std::size_t>(m_max) + 1, 0);
    m_previousBytes = 0;
    m_bits.Restart();
    // Null when the tree is of another class. No fast table is built then, and DecodeSlowUnit
    // decodes through the base interface instead.
    m_bitTree = dynamic_cast<CBitTreeDecoder*>(m_tree);
    m_units.clear();
    if (m_plain || !m_table) return;
    // Each table entry once: its bytes, and whether it ends a text.
    const std::uint32_t n = m_table->GetItemCount();
    m_units.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t bits = 0;
        SUnit& u = m_units[i];
        // Keeps the pointer got from the table and not a copy of the bytes, so the table must stay
        // unchanged as long as texts are read.
        u.bytes = m_table->GetValuePosition(i, &bits);
        u.size = bits / 8;
        // An entry ends a text when all its bytes are zero. An entry of no bytes counts as an end
        // too, so every other unit adds at least one byte.
        u.end = true;
        for (std::uint32_t k = 0; k < u.size && u.end; ++k) u.end = u.bytes[k] == 0;
    }
    BuildFastTable();
}

void CStringReader::BuildFastTable() {
    m_fast.Clear();
    if (!m_bitTree) return;
    const bool plain = m_plain || !m_table;
    // The callback sets a kind only for ends and for units of up to four bytes, the size of an
    // entry's byte field. A longer unit, or a number outside m_units, gets no kind here and so
    // leaves DecodeInWindow for the slow path.
    m_fast.Build(*m_bitTree, kFastBits, [&](std::uint32_t unit, CFastUnits::SEntry& f) {
        if (plain) {
            f.kind = (unit & 0xFFu) == 0 ? CFastUnits::kEnd : CFastUnits::kUnit;
            f.bytes[0] = static_cast<BYTE>(unit);
            f.size = 1;
        } else if (unit < m_units.size()) {
            const SUnit& u = m_units[unit];
            if (u.end) {
                f.kind = CFastUnits::kEnd;
            } else if (u.size <= 4) {
                f.kind = CFastUnits::kUnit;
                std::memcpy(f.bytes, u.bytes, u.size);
                f.size = static_cast<std::uint8_t>(u.size);
            }
        }
    });
}

// Returns true when the end unit was taken, false when the next unit needs DecodeSlowUnit. On
// false the units taken so far stay in out and are counted in n, so the caller goes on from there
// and does not start the text again.
inline bool CStringReader::DecodeInWindow(CBitReadWindow& window, BYTE* out, std::uint32_t& n) const {
    // No call inside: the window stays in registers.
    const CFastUnits::SEntry* const table = m_fast.Entries();
    const std::uint32_t bits = m_fast.Bits(), mask = (1u << bits) - 1;
    // Asks for the full table width even if the next code is shorter, since the lookup uses that
    // many bits. Close to the end of the buffered words this fails and the slow path takes over.
    while (window.Ensure(bits)) {
        const CFastUnits::SEntry& f = table[window.Bits() & mask];
        if (f.kind == CFastUnits::kEnd) {
            window.Drop(f.length);
            return true;
        }
        // A unit that does not fit fails the tree's way.
        if (f.kind != CFastUnits::kUnit || f.size > m_max - n) return false;
        window.Drop(f.length);
        // Four bytes at once where the text has room for them.
        if (m_max - n >= 4) std::memcpy(out + n, f.bytes, 4);
        else std::memcpy(out + n, f.bytes, f.size);
        n += f.size;
    }
    return false;
}

// Takes exactly one unit from the stream and returns true if it ended the text. The stream must
// not have an open window at this point.
bool CStringReader::DecodeSlowUnit(CBitStream& stream, BYTE* out, std::uint32_t& n) {
    // A long code, the end of the buffered words, or damage.
    const std::uint32_t unit = m_bitTree ? m_bitTree->Decode(stream) : m_tree->Decode(stream);
    if (m_plain || !m_table) {
        if ((unit & 0xFFu) == 0) return true;
        if (n + 1 > m_max) AfxThrowMemoryException();
        out[n++] = static_cast<BYTE>(unit);
        return false;
    }
    if (unit >= m_units.size()) ThrowDamaged(stream);
    const SUnit& u = m_units[unit];
    if (u.end) return true;
    if (u.size > m_max - n) AfxThrowMemoryException();
    std::memcpy(out + n, u.bytes, u.size);
    n += u.size;
    return false;
}

// Alternates between the two paths until one of them meets the end unit. The window lives in an
// inner block, so that it is gone before DecodeSlowUnit reads the stream.
std::uint32_t CStringReader::Decode(CBitStream& stream, BYTE* out) {
    std::uint32_t n = 0;
    for (;;) {
        if (m_fast.Bits()) {
            CBitReadWindow window(stream);
            if (DecodeInWindow(window, out, n)) return n;
        }
        if (DecodeSlowUnit(stream, out, n)) return n;
    }
}

// Reads count texts back to back into data and stores in ends[i] the offset just past text i.
// Returns false, with nothing read, when there is no fast table; the caller then uses the general
// way. The buffer is left larger than the texts, so its size says nothing about their length: the
// last end does.
bool CStringReader::ReadTexts(std::vector<BYTE>& data, std::uint32_t* ends, std::uint32_t count, CBitStream& stream,
                              std::vector<bool>* nulls) {
    if (!m_fast.Bits()) return false;
    const std::size_t room = static_cast<std::size_t>(m_max) + 16;
    std::uint64_t used = 0;
    // The previous text as decoded (a null as its atom): in data once a
    // text is decoded here, before that the one kept.
    bool previousInData = false;
    std::uint64_t previousAt = 0;
    std::uint32_t previousBytes = m_previousBytes;
    CBitReadWindow window(stream);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Makes room for one largest text before each text. Doubling keeps the number of moves
        // low, and since a resize may move the buffer, the previous text is remembered as an
        // offset and out is computed afresh.
        if (data.size() - used < room) data.resize(std::max<std::size_t>(2 * data.size(), used + room));
        BYTE* const out = data.data() + used;
        const bool repeat = m_bits.TakesBit() && ReadRepeatBit(window, stream);
        std::uint32_t n = 0;
        if (repeat) {
            // A null's atom may stand where this text goes.
            n = previousBytes;
            // If Flag cuts a null to no bytes, used stays put and the next text starts at
            // previousAt itself. Source and target are then the same place, which memmove allows
            // and memcpy does not.
            if (n) std::memmove(out, previousInData ? data.data() + previousAt : m_previous.data(), n);
        } else {
            while (!DecodeInWindow(window, out, n)) {
                window.Close();
                const bool end = DecodeSlowUnit(stream, out, n);
                window.Open();
                if (end) break;
            }
            previousInData = true;
            // Records where the text stands before Flag sees it, with its full decoded length. A
            // repeat of a null thus copies the atom and is flagged again.
            previousAt = used;
            previousBytes = n;
        }
        CCodedValue v;
        v.dest = out;
        v.bits = 8 * n;
        m_null.Flag(v);
        if (v.isNull && nulls) CFieldCoder::MarkNull(*nulls, i, count);
        used += v.bits / 8;
        // The ends are 32-bit numbers, so the total is summed in 64 bits and checked before it is
        // narrowed.
        if (used > 0xFFFFFFF0u) ThrowDamaged(stream);
        ends[i] = static_cast<std::uint32_t>(used);
    }
    window.Close();
    // Carries the last decoded text over to m_previous, because the next call may start with a
    // repeat and data belongs to the caller. If every text here was a repeat, m_previous already
    // holds the right bytes.
    if (m_repeat && previousInData) {
        if (previousBytes) std::memcpy(m_previous.data(), data.data() + previousAt, previousBytes);
        m_previousBytes = previousBytes;
    }
    return true;
}

void CStringReader::Read(CCodedValue& value, CBitStream& stream) {
    value.isNull = false;
    if (m_bits.Next(stream)) {
        if (m_previousBytes) std::memcpy(value.dest, m_previous.data(), m_previousBytes);
        value.bits = 8 * m_previousBytes;
    } else {
        BYTE* out = static_cast<BYTE*>(value.dest);
        const std::uint32_t n = Decode(stream, out);
        value.bits = 8 * n;
        if (m_repeat) {
            if (n) std::memcpy(m_previous.data(), out, n);
            m_previousBytes = n;
        }
    }
    // Flagged last, after m_previous has taken the text as decoded, so that a later repeat of a
    // null finds the atom and becomes null as well.
    m_null.Flag(value);
}

void CStringReader::Skip(CBitStream& stream) {
    // A repeated text has no codes of its own, and the text it repeats remains the previous one.
    if (m_bits.Next(stream)) return;
    if (m_scratch.size() < static_cast<std::size_t>(m_max) + 1) m_scratch.resize(static_cast<std::size_t>(m_max) + 1);
    const std::uint32_t n = Decode(stream, m_scratch.data());
    // A skipped text can still be the one that the next text repeats, so it is kept just as in
    // Read.
    if (m_repeat) {
        if (n) std::memcpy(m_previous.data(), m_scratch.data(), n);
        m_previousBytes = n;
    }
}

void CSymbolCoderBase::Read(CCodedValue& value) {
    if (!m_begun) ThrowIMException(-16);
    m_reader.Read(value, *m_stream);
}

void CSymbolCoderBase::ReadTexts(std::vector<BYTE>& data, std::uint32_t* ends, std::uint32_t count,
                                 std::vector<bool>* nulls) {
    if (!m_begun) ThrowIMException(-16);
    // The reader declines before it consumes a bit, so the general way starts at the same stream
    // position.
    if (!m_reader.ReadTexts(data, ends, count, *m_stream, nulls)) CFieldCoder::ReadTexts(data, ends, count, nulls);
}

void CSymbolCoderBase::Skip() {
    if (!m_begun) ThrowIMException(-16);
    m_reader.Skip(*m_stream);
}

bool CSymbolCoderBase::End() {
    m_begun = false;
    return true;
}

void CSymbolFieldCoderV1::Begin() {
    // Cleared first and set last: if a throw cuts Begin short, the coder counts as not begun and
    // Read raises -16.
    m_begun = false;
    if (!m_stream) ThrowIMException(-16);
    CBitStream& s = *m_stream;
    m_params.Read(s);
    m_tree.ReadFixed(s);
    m_dictionary.Clear();
    // Plain bytes need no dictionary, and the stream holds none for them: the tree's symbols are
    // the bytes themselves.
    if (!m_params.PlainBytes) m_dictionary.ReadTyped(s);
    RequireValueSize(s, m_params.MaxLength);
    m_reader.Bind(m_params.RepeatFlags, m_params.PlainBytes, m_params.MaxLength, &m_tree,
                  m_params.PlainBytes ? nullptr : &m_dictionary);
    m_reader.Begin();
    m_begun = true;
}

void CSymbolFieldCoder::Begin() {
    m_begun = false;
    if (!m_stream) ThrowIMException(-16);
    CBitStream& s = *m_stream;
    m_params.Read(s);
    m_tree.ReadVar(s);
    m_list.Read(s);
    // The largest value in bytes: Count2 units of UnitSize bytes each, so 100 units of 2 bytes
    // give 200. The product is formed in 64 bits, so that the check below sees it before it could
    // wrap.
    const std::uint64_t largest = static_cast<std::uint64_t>(m_params.Count2) * m_list.UnitSize();
    if (largest > 0xFFFFFFF0u) ThrowDamaged(s);
    RequireValueSize(s, largest);
    m_reader.Bind(m_params.Flag, false, static_cast<std::uint32_t>(largest), &m_tree, &m_list);
    m_reader.SetCountsAfterTexts(true);
    // Must follow Bind, which switches the null atom off.
    m_reader.SetNullAtom(m_params.HasValue != 0, m_params.Value, m_params.Count1);
    m_reader.Begin();
    m_begun = true;
}

// ---- frequent words ---------------------------------------------------------------

void CEntryTable::Clear() {
    m_data.clear();
    // There is one offset more than there are entries: entry i lies from m_offsets[i] up to
    // m_offsets[i + 1]. The leading 0 is the start of the first entry and must be there even in an
    // empty table.
    m_offsets.assign(1, 0);
}

// An entry opens with a bit: 0 means one literal byte, 1 means a string of codes whose number j
// follows as ones ended by a zero. j is not reset between entries, so the ones only state its
// growth. From j = 0, the bits 1110 give two codes; a later entry with 10 has two codes again.
void CWordDictionaryV1::Read(CBitStream& s, CSymbolDecoder& tree) {
    Clear();
    try {
        const std::uint32_t n = ReadV5(s);
        // Every entry costs at least two bits.
        RequireBits(s, n, 2);
        m_offsets.reserve(static_cast<std::size_t>(n) + 1);
        std::uint64_t j = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            if (s.ReadBitValue() == 0) {
                m_data.push_back(static_cast<BYTE>(s.ReadBitsValue(8)));
            } else {
                // Each one-bit costs a bit: j stays within the stream.
                while (s.ReadBitValue() != 0) {
                    // A one must be followed at least by the closing zero, so a stream that ends
                    // here is damaged.
                    if (s.GetBitsLeft() == 0) ThrowDamaged(s);
                    ++j;
                }
                if (j == 0 || m_data.size() + j > 0xFFFFFFF0u) ThrowDamaged(s);
                for (std::uint64_t k = 0; k < j; ++k) {
                    const std::uint32_t e = tree.Decode(s);
                    // A code may name only an earlier, non-empty entry, and that entry's first
                    // byte is taken. The test on e comes first because m_offsets reaches only as
                    // far as index i at this point.
                    if (e >= i || m_offsets[e] == m_offsets[e + 1]) ThrowDamaged(s);
                    m_data.push_back(m_data[m_offsets[e]]);
                }
            }
            m_offsets.push_back(static_cast<std::uint32_t>(m_data.size()));
        }
    } catch (...) {
        // A throw leaves an empty table behind, not one with part of its entries.
        Clear();
        throw;
    }
}

void CEntryTable::CopyValue(std::uint32_t index, void* dest, std::uint32_t* bits) const {
    const BYTE* p = GetValuePosition(index, bits);
    if (*bits) std::memcpy(dest, p, *bits / 8);
}

// Picks one of three ways: the code table if it has bits, otherwise the bit tree with the entry
// table, otherwise the general tree and table. The code table is built at the first word and not
// when the reader is bound.
std::uint32_t CWordReader::Read(CBitStream& stream, BYTE* out, std::uint32_t at) {
    if (m_bitTree && m_entries) {
        if (!m_codesReady) BuildCodes();
        if (m_codes.Bits()) return ReadFast(stream, out, at);
        return ReadWith(*m_bitTree, *m_entries, stream, out, at);
    }
    return ReadWith(*m_tree, *m_table, stream, out, at);
}

void CWordReader::BuildCodes() {
    // Set before the build, so that a build that yields no table is not tried again for each word.
    m_codesReady = true;
    const CEntryTable& entries = *m_entries;
    const std::uint32_t count = entries.GetItemCount();
    m_codes.Build(*m_bitTree, kCodeBits, [&](std::uint32_t e, CFastUnits::SEntry& f) {
        if (e >= count) return;  // damage, raised the slow way
        std::uint32_t bits = 0;
        const BYTE* p = entries.GetValuePosition(e, &bits);
        const std::uint32_t bytes = bits / 8;
        bool end = true;
        // Only the first four bytes decide whether an entry ends a word. An entry 00 00 00 00 41
        // is an end, 00 41 is a unit, and an empty entry is an end. ReadSlowUnit and ReadWith use
        // the same test; all three must agree, or a word would end differently depending on the
        // path.
        for (std::uint32_t k = 0; k < bytes && k < 4 && end; ++k) end = p[k] == 0;
        if (end) {
            f.kind = CFastUnits::kEnd;
        } else if (bytes <= 4) {
            f.kind = CFastUnits::kUnit;
            std::memcpy(f.bytes, p, bytes);
            f.size = static_cast<std::uint8_t>(bytes);
        }
    });
}

// Adds units to the word until its end (kEnd), a unit beyond the room (kOver) or a code the table
// cannot settle (kSlow). In the last case the code is not dropped, so ReadSlowUnit reads it again.
// Slack is the caller's promise that a few bytes past the room may be written: ReadTexts has spare
// buffer there, ReadFast does not and passes false.
template <bool Slack>
__attribute__((always_inline)) inline CWordReader::EStep CWordReader::ReadInRun(CBitReadWindow::SRun& w, BYTE* word,
                                                                             std::uint32_t room,
                                                                             std::uint32_t& n) const {
    const CFastUnits::SEntry* const codes = m_codes.Entries();
    const std::uint32_t tb = m_codes.Bits(), mask = (1u << tb) - 1;
    if (w.limit >= 2) {
        // Each unit from the two words at its bit position, without a
        // refill step, the run rebuilt at the bit after the last code
        // taken; the last words, a unit the room may not take and a slow
        // code below. Locals, so that the stores to the word (bytes, which
        // may alias anything) leave them in registers.
        const std::uint32_t* const words = w.words;
        // The bit position of the next unread bit, counted from the first word. With next 3 and
        // have 20 it is 96 - 20 = 76, which is bit 12 of word 2.
        const std::uint64_t start = std::uint64_t{w.next} * 32 - w.have;
        // Each lookup reads p[0] and p[1], so the position must stay below the last word. With
        // limit 4, stop is 96: the highest position, 95, reads words 2 and 3.
        const std::uint64_t stop = (std::uint64_t{w.limit} - 1) * 32;
        std::uint64_t at = start;
        std::uint32_t got = n;
        EStep step = kSlow;
        while (at < stop) {
            const std::uint32_t* const p = words + (at >> 5);
            // The shift is at most 31, which leaves 33 or more valid bits out of the 64.
            const std::uint64_t bits = (std::uint64_t{p[0]} | std::uint64_t{p[1]} << 32) >> (at & 31);
            const CFastUnits::SEntry f = codes[bits & mask];
            if (f.kind != CFastUnits::kUnit) {
                if (f.kind == CFastUnits::kEnd) {
                    at += f.length;
                    step = kEnd;
                }
                break;
            }
            // Four bytes at once: past the room only with Slack.
            if (f.size > room - got || (!Slack && room - got < 4)) break;
            std::memcpy(word + got, f.bytes, 4);
            got += f.size;
            at += f.length;
        }
        n = got;
        if (at != start) RunAt(w, at);
        if (step == kEnd) return kEnd;
    }
    while (w.Ensure(tb)) {
        const CFastUnits::SEntry& f = codes[w.bits & mask];
        if (f.kind == CFastUnits::kSlow) break;
        w.Drop(f.length);
        if (f.kind == CFastUnits::kEnd) return kEnd;
        if (f.size > room - n) return kOver;
        // Four bytes at once where the word has room for them.
        if (room - n >= 4) std::memcpy(word + n, f.bytes, 4);
        else std::memcpy(word + n, f.bytes, f.size);
        n += f.size;
    }
    return kSlow;
}

// Reads whole words one after another, beginning at data + used, and advances i and used past each
// finished one. On return n holds the bytes already read of the unfinished word i, which the
// caller must complete from there. A word may start no later than usable, and the caller must
// leave the room and a few bytes more behind that point.
void CWordReader::ReadWordsInRun(CBitReadWindow::SRun& w, BYTE* data, std::uint64_t& used, std::uint64_t usable,
                                 std::uint32_t* ends, std::uint32_t& i, std::uint32_t count, std::uint32_t room,
                                 std::uint32_t& n) const {
    if (w.limit < 2 || i >= count || used > usable) return;
    // As ReadInRun, over the words' ends too: the bits in a register
    // refilled before every few codes (each takes at most kCodeBits of the
    // 56 held then), the word and its bytes in locals, the run rebuilt
    // once at the end.
    constexpr int kCodesPerRefill = 56 / kCodeBits;
    const CFastUnits::SEntry* const codes = m_codes.Entries();
    const std::uint32_t mask = (1u << m_codes.Bits()) - 1;
    const std::uint64_t start = std::uint64_t{w.next} * 32 - w.have;
    const std::size_t end = std::size_t{w.limit} * 4;  // the words' bytes
    // The register loads eight bytes at a time, so a run with fewer than that left is not begun.
    // The loop condition below keeps the same limit for each refill.
    if ((start >> 3) + 8 > end) return;
    SBitRegister reg = SBitRegister::At(w.words, start);
    BYTE* word = data + used;
    BYTE* const last = data + usable;
    std::uint32_t got = n, k = i;
    bool stop = false;
    while (!stop && reg.next + 8 <= end) {
        reg.Refill();
        for (int c = 0; c < kCodesPerRefill; ++c) {
            const CFastUnits::SEntry f = codes[reg.bits & mask];
            if (f.kind == CFastUnits::kUnit) [[likely]] {
                // The code is left in place, so the caller's ReadInRun meets it and raises the
                // error.
                if (f.size > room - got) {
                    stop = true;
                    break;
                }
                // May write up to three bytes past the room, as a unit here has at least one byte
                // that fits. The space the caller keeps behind usable takes them.
                std::memcpy(word + got, f.bytes, 4);
                got += f.size;
                reg.Drop(f.length);
                continue;
            }
            // Assumes the run is over and takes that back below only if a word ended and another
            // may start. Each break thus also leaves the outer loop.
            stop = true;
            if (f.kind != CFastUnits::kEnd) break;
            reg.Drop(f.length);
            word += got;
            got = 0;
            ends[k] = static_cast<std::uint32_t>(word - data);
            if (++k == count || word > last) break;
            stop = false;
        }
    }
    used = static_cast<std::uint64_t>(word - data);
    i = k;
    n = got;
    // Rebuilds the run only if a code was taken; otherwise w still describes the right position.
    if (reg.Position() != start) RunAt(w, reg.Position());
}

bool CWordReader::ReadSlowUnit(CBitStream& stream, BYTE* word, std::uint32_t room, std::uint32_t& n) {
    // A long code or unit, damage, or the end of the buffered words.
    const std::uint32_t e = m_bitTree->Decode(stream);
    if (e >= m_entries->GetItemCount()) ThrowDamaged(stream);
    std::uint32_t bits = 0;
    const BYTE* p = m_entries->GetValuePosition(e, &bits);
    const std::uint32_t bytes = bits / 8;
    bool end = true;
    for (std::uint32_t k = 0; k < bytes && k < 4 && end; ++k) end = p[k] == 0;
    if (end) return true;
    if (bytes > room - n) ThrowIMException(-16);
    std::memcpy(word + n, p, bytes);
    n += bytes;
    return false;
}

std::uint32_t CWordReader::ReadFast(CBitStream& stream, BYTE* out, std::uint32_t at) {
    // Bytes the word may take at out + at (a unit has at least one).
    const std::uint32_t room = m_max > at ? m_max - at : 0;
    BYTE* const word = out + at;
    std::uint32_t n = 0;
    for (;;) {
        {
            // The window's bits as a local value, which stays in registers.
            CBitReadWindow window(stream);
            CBitReadWindow::SRun w = window.Take();
            const EStep step = ReadInRun<false>(w, word, room, n);
            window.Give(w);
            if (step == kEnd) return n;
            if (step == kOver) ThrowIMException(-16);
        }
        if (ReadSlowUnit(stream, word, room, n)) return n;
    }
}

template <class Tree, class Table>
std::uint32_t CWordReader::ReadWith(Tree& tree, const Table& table, CBitStream& stream, BYTE* out, std::uint32_t at) {
    std::uint32_t n = 0;
    const std::uint32_t count = table.GetItemCount();
    for (;;) {
        const std::uint32_t e = tree.Decode(stream);
        if (e >= count) ThrowDamaged(stream);
        std::uint32_t bits = 0;
        const BYTE* p = table.GetValuePosition(e, &bits);
        const std::uint32_t bytes = bits / 8;
        bool end = true;
        for (std::uint32_t k = 0; k < bytes && k < 4 && end; ++k) end = p[k] == 0;
        if (end) return n;
        // The limit applies to the whole value, not just to this word. With m_max 10, at 6, n 3
        // and a unit of 2 bytes, the sum 11 is too much.
        if (bytes > m_max || n + bytes > m_max || at + n + bytes > m_max) ThrowIMException(-16);
        std::memcpy(out + at + n, p, bytes);
        n += bytes;
    }
}

void CFreqWordFieldCoderV1::Begin() {
    m_begun = false;
    if (!m_stream) ThrowIMException(-16);
    CBitStream& s = *m_stream;
    m_params.Read(s);
    RequireValueSize(s, m_params.Size);
    m_tree.ReadFixed(s);
    // The dictionary's longer entries are themselves written in the tree's codes, so the tree has
    // to be read first.
    m_dictionary.Read(s, m_tree);
    m_words.Bind(m_params.Size, &m_tree, &m_dictionary);
    m_begun = true;
}

// Joins the words with blanks until an empty word ends the value. Each word is read one byte
// further on, and the blank is filled in only once the word proves not to be empty. For "to" and
// "be": n is 2, the second word goes to 3, the blank to out[2], and n becomes 5.
std::uint32_t CFreqWordFieldCoderV1::Decode(BYTE* out) {
    std::uint32_t n = 0;
    for (bool first = true;; first = false) {
        // Room for the blank before a next word.
        const std::uint32_t at = first ? n : n + 1;
        // The value is full, but its closing empty word is still in the stream and has to be
        // consumed, or the next value would start with it.
        if (!first && at > m_params.Size) {
            // Only an empty word may follow.
            if (m_words.Read(*m_stream, out, n) != 0) ThrowIMException(-16);
            return n;
        }
        const std::uint32_t w = m_words.Read(*m_stream, out, at);
        if (w == 0) return n;
        if (!first) out[n] = ' ';
        n = at + w;
    }
}

void CFreqWordFieldCoderV1::Read(CCodedValue& value) {
    if (!m_begun) ThrowIMException(-16);
    value.isNull = false;
    value.bits = 8 * Decode(static_cast<BYTE*>(value.dest));
}

void CFreqWordFieldCoderV1::Skip() {
    if (!m_begun) ThrowIMException(-16);
    m_scratch.resize(static_cast<std::size_t>(m_params.Size) + 2);
    Decode(m_scratch.data());
}

bool CFreqWordFieldCoderV1::End() {
    m_begun = false;
    return true;
}

void CRleFreqWordCoderV1::Open() {
    CRecordCoder::Open();
    // Taken after the base has opened and before the buffer is allocated; keep these three steps
    // in this order.
    m_maxBytes = m_values.LargestValueBytes();
    CRecordCoder::AllocBuffer();
}

// Each entry gives its number of atoms j as growth over the entry before, in ones ended by a zero.
// One atom is written out as width bytes; more are given as codes that name earlier entries, from
// each of which the first atom is copied. With a width of 2, an entry with j = 3 takes three codes
// and yields 6 bytes.
void CWordDictionary::Read(CBitStream& s, CSymbolDecoder& tree, std::uint32_t width) {
    Clear();
    try {
        const std::uint32_t n = ReadV5(s);
        const std::uint32_t w = ReadV5(s);
        const std::uint32_t atoms = ReadV5(s);
        // The width in the stream must match the one in the coder's parameters, and the cap of
        // four agrees with the four separator bytes in CFreqWordFieldCoder::Decode.
        if (w != width || w == 0 || w > 4) ThrowDamaged(s);
        // Every entry costs a bit, every atom at least one.
        RequireBits(s, n, 1);
        RequireBits(s, atoms, 1);
        m_offsets.reserve(static_cast<std::size_t>(n) + 1);
        m_data.reserve(static_cast<std::size_t>(atoms) * w);
        std::uint64_t j = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            while (s.ReadBitValue() != 0) {
                if (s.GetBitsLeft() == 0) ThrowDamaged(s);
                ++j;
            }
            // Holds the data to the announced total. With 10 atoms announced and 8 stored, an
            // entry of 3 is damage. This also bounds the loop below, whatever j has grown to.
            if (j == 0 || m_data.size() / w + j > atoms) ThrowDamaged(s);
            if (j == 1) {
                for (std::uint32_t k = 0; k < w; ++k) m_data.push_back(static_cast<BYTE>(s.ReadBitsValue(8)));
            } else {
                for (std::uint64_t k = 0; k < j; ++k) {
                    const std::uint32_t e = tree.Decode(s);
                    // Only earlier entries are complete. No test for an empty one is needed, as j
                    // is at least 1 for each entry stored.
                    if (e >= i) ThrowDamaged(s);
                    const std::size_t from = m_offsets[e];
                    for (std::uint32_t b = 0; b < w; ++b) m_data.push_back(m_data[from + b]);
                }
            }
            m_offsets.push_back(static_cast<std::uint32_t>(m_data.size()));
        }
    } catch (...) {
        Clear();
        throw;
    }
}

void CFreqWordFieldCoder::Begin() {
    m_begun = false;
    if (!m_stream) ThrowIMException(-16);
    CBitStream& s = *m_stream;
    m_params.Read(s);
    if (m_params.Count1 == 0 || m_params.Count1 > 4) ThrowDamaged(s);
    const std::uint64_t largest = static_cast<std::uint64_t>(m_params.Count2) * m_params.Count1;
    if (largest > 0xFFFFFFF0u) ThrowDamaged(s);
    RequireValueSize(s, largest);
    m_max = static_cast<std::uint32_t>(largest);
    m_dictionary.Clear();
    // A tree of one leaf, given by its count alone: every value is empty.
    const std::uint32_t leaves = ReadV5(s);
    m_emptyOnly = leaves == 1;
    // With a single leaf neither the rest of the tree nor the dictionary is in the stream. Decode
    // then returns 0 without touching m_words.
    if (!m_emptyOnly) {
        m_tree.ReadTree(s, leaves, ReadV5(s));
        m_dictionary.Read(s, m_tree, m_params.Count1);
    }
    m_words.Bind(m_max, &m_tree, &m_dictionary);
    m_bits.Set(m_params.Flag != 0, true);
    m_bits.Restart();
    m_null.Set(m_params.HasA != 0, m_params.A, m_params.Count1);
    m_previous.assign(static_cast<std::size_t>(GetMaxValueBytes()), 0);
    m_previousBytes = 0;
    m_begun = true;
}

std::uint32_t CFreqWordFieldCoder::Decode(BYTE* out) {
    if (m_emptyOnly) return 0;
    if (!m_params.HasB) return m_words.Read(*m_stream, out, 0);
    const std::uint32_t w = m_params.Count1;
    BYTE separator[4];
    // The separator is held in B with its first byte lowest: a width of 2 and B = 0x0020 give the
    // bytes 20 00. Only the first w bytes are used.
    for (std::uint32_t k = 0; k < 4; ++k) separator[k] = static_cast<BYTE>(m_params.B >> (8 * k));
    std::uint32_t n = 0;
    for (bool first = true;; first = false) {
        // Leaves a gap of one atom for the separator, which is written only if a non-empty word
        // follows. With w 2 and a first word of 6 bytes, the second goes to 8 and the separator to
        // bytes 6 and 7.
        const std::uint32_t at = first ? 0 : n + w;
        if (!first && at > m_max) {
            // Only an empty word may follow.
            if (m_words.Read(*m_stream, out, n) != 0) ThrowIMException(-16);
            return n;
        }
        const std::uint32_t word = m_words.Read(*m_stream, out, at);
        if (word == 0) return n;
        if (!first) std::memcpy(out + n, separator, w);
        n = at + word;
    }
}

std::uint32_t CFreqWordFieldCoder::Next(BYTE* out) {
    if (!m_begun) ThrowIMException(-16);
    if (m_bits.Next(*m_stream)) {
        if (m_previousBytes) std::memcpy(out, m_previous.data(), m_previousBytes);
        return m_previousBytes;
    }
    const std::uint32_t n = Decode(out);
    // Keeps the text before Read applies the null test to it, so a repeat returns the same bytes
    // and is tested anew.
    if (m_params.Flag) {
        if (n) std::memcpy(m_previous.data(), out, n);
        m_previousBytes = n;
    }
    return n;
}

void CFreqWordFieldCoder::Read(CCodedValue& value) {
    BYTE* out = static_cast<BYTE*>(value.dest);
    const std::uint32_t n = Next(out);
    value.bits = 8 * n;
    value.isNull = false;
    m_null.Flag(value);
}

void CFreqWordFieldCoder::ReadTexts(std::vector<BYTE>& data, std::uint32_t* ends, std::uint32_t count,
                                    std::vector<bool>* nulls) {
    // Texts of several words one at a time.
    if (!m_begun || m_emptyOnly || m_params.HasB || !m_words.Fast()) {
        CFieldCoder::ReadTexts(data, ends, count, nulls);
        return;
    }
    CBitStream& s = *m_stream;
    const std::size_t room = static_cast<std::size_t>(GetMaxValueBytes()) + 16;
    // Without repeat bits or nulls the texts lie back to back as read: runs
    // of them are read at once while the buffer has room for the next.
    const bool runs = !m_params.Flag && !m_null.IsOn();
    std::uint64_t used = 0;
    CBitReadWindow window(s);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (data.size() - used < room) data.resize(std::max<std::size_t>(2 * data.size(), used + room));
        std::uint32_t n = 0;
        if (runs && data.size() <= 0xFFFFFFF0u) {
            CBitReadWindow::SRun w = window.Take();
            // Passing data.size() - room as the limit ensures that each word starts with space for
            // the largest value behind it. The call may advance i by many words.
            m_words.ReadWordsInRun(w, data.data(), used, data.size() - room, ends, i, count, m_max, n);
            window.Give(w);
            if (i == count) break;
            // The run stopped between two words for lack of space. If n is above zero the word had
            // started within the limit, so its room is there and it is finished below.
            if (n == 0 && data.size() - used < room) {
                // Cancels the loop's own increment, so that the same word is tried again after the
                // resize at the top.
                --i;  // the buffer grows first
                continue;
            }
        }
        BYTE* const out = data.data() + used;
        const bool repeat = m_bits.TakesBit() && ReadRepeatBit(window, s);
        if (repeat) {
            n = m_previousBytes;
            if (n) std::memcpy(out, m_previous.data(), n);
        } else {
            for (;;) {
                CBitReadWindow::SRun w = window.Take();
                // Continues at n, which may already count bytes from the run above. Slack is
                // allowed because the buffer was sized with 16 bytes beyond the largest value.
                const CWordReader::EStep step = m_words.ReadInRun<true>(w, out, m_max, n);
                window.Give(w);
                if (step == CWordReader::kEnd) break;
                if (step == CWordReader::kOver) ThrowIMException(-16);
                window.Close();
                const bool end = m_words.ReadSlowUnit(s, out, m_max, n);
                window.Open();
                if (end) break;
            }
            if (m_params.Flag) {
                if (n) std::memcpy(m_previous.data(), out, n);
                m_previousBytes = n;
            }
        }
        CCodedValue v;
        v.dest = out;
        v.bits = 8 * n;
        v.isNull = false;
        m_null.Flag(v);
        if (v.isNull && nulls) MarkNull(*nulls, i, count);
        used += v.bits / 8;
        if (used > 0xFFFFFFF0u) ThrowDamaged(s);
        ends[i] = static_cast<std::uint32_t>(used);
    }
    window.Close();
}

void CFreqWordFieldCoder::Skip() {
    // Decodes in full through Next, which also raises -16 if the coder has not begun and keeps the
    // text for a later repeat.
    m_scratch.resize(static_cast<std::size_t>(GetMaxValueBytes()));
    Next(m_scratch.data());
}

bool CFreqWordFieldCoder::End() {
    m_begun = false;
    return true;
}

// ---- fixed point ------------------------------------------------------------------

namespace {

// Nearest 32-bit integer, halves away from zero; outside 32 bits: damage.
std::int64_t Nearest(double x, const CBitStream& stream) {
    // The cast below drops the fraction, so half is added away from zero first: 2.5 becomes 3.0
    // and gives 3, -2.5 becomes -3.0 and gives -3.
    const double r = x >= 0 ? x + 0.5 : x - 0.5;
    // The limits are those of r before the cut: 2147483647.9 still gives 2147483647. Written as a
    // negated test so that NaN, for which both comparisons are false, is caught as well.
    if (!(r > -2147483649.0 && r < 2147483648.0)) ThrowDamaged(stream);
    return static_cast<std::int32_t>(r);
}

}  // namespace

template <class IntCoder>
void CFixFieldCoderT<IntCoder>::Begin() {
    m_begun = false;
    if (!m_stream) ThrowIMException(-16);
    m_params.Read(*m_stream);
    // Keeps the power of ten finite in a double, whose range ends near 1.8e308, and its reciprocal
    // above zero.
    if (m_params.Digits > 300) ThrowDamaged(*m_stream);
    m_large = std::pow(10.0, static_cast<double>(m_params.Digits));
    m_small = 1.0 / m_large;
    m_running = 0;
    m_values.Begin();
    m_begun = true;
}

template <class IntCoder>
double CFixFieldCoderT<IntCoder>::Next() {
    std::int32_t k = 0;
    CCodedValue v;
    v.dest = &k;
    m_values.Read(v);
    // With a base, each value is an offset from that same base; without one, it is an offset from
    // the value before.
    const double origin = m_params.HasBase ? m_params.Base : m_running;
    // Adds in whole units of the last digit, in 64 bits. With 2 digits, an origin of 1.25 and k =
    // 5, 125 + 5 = 130 gives 1.30. Rounding the origin to an integer each time keeps
    // floating-point error from building up along a column.
    const double value = m_small * static_cast<double>(Nearest(m_large * origin, *m_stream) + k);
    if (!m_params.HasBase) m_running = value;
    return value;
}

template <class IntCoder>
void CFixFieldCoderT<IntCoder>::Read(CCodedValue& value) {
    if (!m_begun) ThrowIMException(-16);
    const double d = Next();
    std::memcpy(value.dest, &d, sizeof d);
    value.bits = 64;
    // An exact comparison, so only a value that decodes to the very same double is null. The
    // number itself is stored either way.
    value.isNull = m_params.HasNullValue && d == m_params.NullValue;
}

template <class IntCoder>
void CFixFieldCoderT<IntCoder>::Skip() {
    if (!m_begun) ThrowIMException(-16);
    // With a base no value depends on another, so the integer can be skipped. Without one the
    // running value has to be worked out for the next value.
    if (m_params.HasBase) m_values.Skip();
    else Next();
}

template <class IntCoder>
bool CFixFieldCoderT<IntCoder>::End() {
    if (!m_begun) return false;
    m_begun = false;
    return m_values.End();
}

// The template bodies are in this source file, so an integer coder used elsewhere with this class
// needs its own line here.
template class CFixFieldCoderT<CDeltaFieldCoder>;
template class CFixFieldCoderT<CPackedFieldCoder>;

// ---- ranges -----------------------------------------------------------------------

template <class IntCoder>
void CRangeFieldCoderT<IntCoder>::Begin() {
    m_begun = false;
    if (!m_stream) ThrowIMException(-16);
    m_params.Read(*m_stream);
    // The packed writer writes the run-count head before the steps head.
    if (m_params.RunCounts) m_counts.Begin();
    try {
        m_steps.Begin();
    } catch (...) {
        // If the steps cannot begin, the counts that already did are ended again before the error
        // goes on.
        if (m_params.RunCounts) m_counts.End();
        throw;
    }
    m_run = 0;
    m_last1 = m_last2 = 0;
    m_begun = true;
}

template <class IntCoder>
std::int32_t CRangeFieldCoderT<IntCoder>::Step() {
    std::int32_t d = 0;
    CCodedValue v;
    v.dest = &d;
    m_steps.Read(v);
    return d;
}

template <class IntCoder>
void CRangeFieldCoderT<IntCoder>::Next(std::int32_t out[4]) {
    if (!m_begun) ThrowIMException(-16);
    const std::int32_t e = static_cast<std::int32_t>(m_params.EmptyValue);
    // Adds modulo 2 to the power of 32, without signed overflow: 2147483647 + 1 becomes
    // -2147483648.
    auto wrap = [](std::int64_t x) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(x)); };
    // Ranges that are absent keep this value in both their ends, so it is set before any of the
    // returns below.
    out[0] = out[1] = out[2] = out[3] = e;
    // Inside a run of absent records nothing is read from the stream, not even the leading bit.
    if (m_run > 0) {
        --m_run;
        return;
    }
    CBitStream& s = *m_stream;
    // The leading bits tell which ranges are present: 1 both, 01 neither, 000 the first only, 001
    // the second only.
    if (s.ReadBitValue()) {
        // Each initializer is complete before the next starts, so the four steps are read in
        // stream order. As arguments of one call they would have no such order.
        const std::int32_t d1 = Step(), d2 = Step(), d3 = Step(), d4 = Step();
        out[0] = wrap(static_cast<std::int64_t>(m_last1) + d1 + 1);
        out[1] = wrap(static_cast<std::int64_t>(out[0]) + d2);
        out[2] = wrap(static_cast<std::int64_t>(out[0]) + d3);
        // The second range's end is stated through the length of the first. With m_last1 = 10 and
        // steps 0, 4, 2, 1 the first range is 11 to 15, the second starts at 13 and ends at 13 + 4
        // + 1 - 1 = 17, so a fourth step of 1 means equal lengths.
        out[3] = wrap(static_cast<std::int64_t>(out[2]) + (static_cast<std::int64_t>(out[1]) - out[0]) + 1 - d4);
        m_last1 = out[1];
        m_last2 = out[3];
        return;
    }
    if (s.ReadBitValue()) {
        if (m_params.RunCounts) {
            std::uint32_t n = 0;
            CCodedValue v;
            v.dest = &n;
            m_counts.Read(v);
            // n absent records in all, this one among them.
            m_run = n > 0 ? n - 1 : 0;
        }
        return;
    }
    const bool second = s.ReadBitValue() != 0;
    const std::int32_t d1 = Step(), d2 = Step();
    if (!second) {
        out[0] = wrap(static_cast<std::int64_t>(m_last1) + d1 + 1);
        out[1] = wrap(static_cast<std::int64_t>(out[0]) + d2);
        m_last1 = out[1];
    } else {
        // Each range is measured from the last end in its own column, and only that end moves on.
        // The other column's last end stays for the next record that has it.
        out[2] = wrap(static_cast<std::int64_t>(m_last2) + d1 + 1);
        out[3] = wrap(static_cast<std::int64_t>(out[2]) + d2);
        m_last2 = out[3];
    }
}

template <class IntCoder>
void CRangeFieldCoderT<IntCoder>::Read(CCodedValue& value) {
    std::int32_t r[4];
    Next(r);
    std::memcpy(value.dest, r, sizeof r);
    value.bits = 128;
    value.isNull = false;
}

template <class IntCoder>
void CRangeFieldCoderT<IntCoder>::Skip() {
    std::int32_t r[4];
    // Decoded in full, because later ranges start from the ends kept here and a run may have to be
    // counted down.
    Next(r);
}

template <class IntCoder>
bool CRangeFieldCoderT<IntCoder>::End() {
    if (!m_begun) return false;
    m_begun = false;
    // Both results are taken before they are combined, so that the counts are ended even if the
    // steps report failure.
    const bool steps = m_steps.End();
    const bool counts = m_params.RunCounts ? m_counts.End() : true;
    return steps && counts;
}

template class CRangeFieldCoderT<CDeltaFieldCoder>;
template class CRangeFieldCoderT<CPackedFieldCoder>;

// ---- pairs ------------------------------------------------------------------------

template <class RunCoder>
void CZipFieldCoderT<RunCoder>::Read(CCodedValue& value) {
    std::uint32_t pair[2] = {0, 0};
    // The two numbers are consecutive values of the same run coder, first then second, so one pair
    // always advances it by two. The zeroed 64-bit word receives each value, and its low 32 bits
    // are kept.
    for (std::uint32_t& x : pair) {
        std::uint64_t word = 0;
        CCodedValue v;
        v.dest = &word;
        m_runs.Read(v);
        x = static_cast<std::uint32_t>(word);
    }
    std::memcpy(value.dest, pair, sizeof pair);
    value.bits = 64;
    value.isNull = false;
}

// Zip decoding is compiled for these two run coders; another one used from a different source file
// has to be added here.
template class CZipFieldCoderT<CRecordPairCoder>;
template class CZipFieldCoderT<CRleNL32FieldCoder>;

}  // namespace netcoders
