// Value dictionaries of dictionary-coded columns, and the small parameter
// records written ahead of them.
//
// Value list (V5 = CVarUIntCoder of width 5):
//
//   V5 count n | V5 unit size u (bytes) | V5 total T (units)
//   per value: sign bit s, V5 step d: length := previous -/+ d (units,
//              from 0); then length * u * 8 bits of the value
//
// CSignedValueMap:      flag 1 bit | value V5
// CExtendedFieldMapper: flag A 1 bit | first V5 | second V5 | flag B 1 bit
//                       | [third V5]
//
// A repeat-coded value: with repeat, one bit first (1 = the previous value
// again); otherwise the index decoder's next index into the value list.
//
// Failures: a count or total that cannot fit in the stream, lengths that
// add up past T or fall below 0, an index outside the list or a value
// longer than the largest value size raise the archive exception (cause 5,
// the stream's file named).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/network/model/coders/BitTreeDecoder.h"
#include "engine/network/model/coders/FieldCoders.h"

namespace netcoders {

class CValueList final : public CValueTable {
public:
    void Read(CBitStream& stream);
    void Clear();

    bool Loaded() const { return m_loaded; }
    bool SingleByte() const { return m_singleByte; }
    std::uint32_t UnitSize() const { return m_unit; }
    std::uint32_t GetItemCount() const override { return m_count; }
    void CopyValue(std::uint32_t index, void* dest, std::uint32_t* bits) const override;
    const BYTE* GetValuePosition(std::uint32_t index, std::uint32_t* bits) const override;

private:
    bool m_loaded = false;
    bool m_singleByte = false;
    std::uint32_t m_count = 0;
    std::uint32_t m_unit = 0;
    std::vector<BYTE> m_data;
    std::vector<std::uint32_t> m_offsets;  // n + 1; empty for one-byte values
};

// Flag and one V5 value. As a repeat decoder's parameters: repeat enabled
// and the largest value size in bytes.
class CSignedValueMap final : public CCoderParams {
public:
    CSignedValueMap() = default;
    CSignedValueMap(bool flag, std::uint32_t value) : Flag(flag), Value(value) {}
    void Write(CBitStream& stream) const override;
    void Read(CBitStream& stream) override;

    bool Flag = false;
    std::uint32_t Value = 0;
};

class CExtendedFieldMapper final : public CCoderParams {
public:
    void Write(CBitStream& stream) const override;
    // Without flag B the third value keeps its value.
    void Read(CBitStream& stream) override;

    bool FlagA = false;
    std::uint32_t First = 0;
    std::uint32_t Second = 0;
    bool FlagB = false;
    std::uint32_t Third = 0;
};

// An index decoder and the value table its indexes select.
// With tree set (the decoder's own tree), values can also be decoded from a
// bit-reading window.
struct CIndexSource {
    CSymbolDecoder* decoder = nullptr;
    const CValueTable* table = nullptr;
    const CBitTreeDecoder* tree = nullptr;
};

// A column's repeat bits (1 = the previous value again): one before every
// value, or, in the kinds' layout, a unary count after each value but the
// last, read bit by bit before the next value, so the first value has none.
class CRepeatBits {
public:
    void Set(bool repeat, bool countsAfter) {
        m_repeat = repeat;
        m_countsAfter = countsAfter;
    }
    void Restart() { m_first = true; }
    bool Enabled() const { return m_repeat; }
    // TakesBit without moving on.
    bool WouldTakeBit() const { return m_repeat && !(m_countsAfter && m_first); }
    // True when the next value has a repeat bit (the caller reads it).
    bool TakesBit() {
        const bool first = m_first;
        m_first = false;
        return m_repeat && !(m_countsAfter && first);
    }
    // True when the next value repeats the previous one.
    bool Next(CBitStream& stream) { return TakesBit() && stream.ReadBitValue() != 0; }

private:
    bool m_repeat = false, m_countsAfter = false, m_first = true;
};

// The text kinds' second-version null: a null row is stored as the
// one-atom text {atom} (atoms of 1 to 4 bytes, little-endian); such a value
// is flagged null and delivered empty.
class CNullAtom {
public:
    void Set(bool on, std::uint32_t atom, std::uint32_t atomBytes) {
        m_on = on && atomBytes >= 1 && atomBytes <= 4;
        m_atom = atom;
        m_bytes = atomBytes;
    }
    bool IsOn() const { return m_on; }
    void Flag(CCodedValue& value) const {
        if (!m_on || value.bits != 8 * m_bytes) return;
        const BYTE* p = static_cast<const BYTE*>(value.dest);
        std::uint32_t a = 0;
        for (std::uint32_t k = 0; k < m_bytes; ++k) a |= static_cast<std::uint32_t>(p[k]) << (8 * k);
        if (a != m_atom) return;
        value.isNull = true;
        value.bits = 0;
    }

private:
    bool m_on = false;
    std::uint32_t m_atom = 0, m_bytes = 0;
};

class CRepeatValueDecoder {
public:
    // params: repeat enabled (Flag) and the largest value size in bytes
    // (Value), which the caller's destination must hold.
    void Bind(const CSignedValueMap& params, const CIndexSource& source) {
        m_repeat = params.Flag;
        m_bits.Set(m_repeat, false);
        m_maxBytes = params.Value;
        m_source = source;
        m_windowReady = false;
        m_byteWindowReady = false;
    }
    // The kinds' layout: a value's repeat bits are a unary count after it
    // (none after the last), read before the next value, so the first
    // value has none.
    void SetCountsAfterValues(bool on) { m_bits.Set(m_repeat, on); }
    void Prepare();
    void DecodeValue(CCodedValue& value, CBitStream& stream);
    // DecodeValue from a window open over the stream, when the value's
    // repeat bit and code are in the window and its code is short enough
    // for the look-up table; else false, nothing consumed (then
    // DecodeValue, which also refuses what is damaged).
    // Window: a CBitReadWindow, or a run of one (CBitReadWindow::SRun).
    template <class Window>
    bool DecodeValueAt(CCodedValue& value, Window& window);
    void SkipValue(CBitStream& stream);
    void Release();
    // The look-up of DecodeValueAt for a decoder without repeat bits, as
    // one word per entry: a code selecting a value of one byte has the
    // byte in bits 0-7 and its length in bits 8-11, one selecting an empty
    // value kNoByte and its length; kNotInByteWindow: DecodeValueAt's way
    // instead. *bits: the code bits an entry covers. Null for a decoder
    // with repeat bits or without a look-up. Valid until the decoder is
    // bound, released or its look-up built again.
    static constexpr std::uint16_t kNoByte = 1u << 12, kNotInByteWindow = 1u << 15;
    const std::uint16_t* ByteWindow(std::uint32_t* bits);

private:
    const BYTE* Lookup(CBitStream& stream, std::uint32_t* bits) const;
    void Remember(const BYTE* p, std::uint32_t bytes);
    void BuildWindowTable();

    // Look-up of the next kWindowBits code bits at most (fewer for a
    // shallower tree): the value a short code selects, checked, and the
    // code length; empty (length 0xFF) for a longer code or
    // one the stream path refuses.
    static constexpr std::uint32_t kWindowBits = 8;
    struct SWindowEntry {
        const BYTE* p = nullptr;
        std::uint32_t bits = 0;
        std::uint8_t length = 0xFF;
    };

    bool m_repeat = false;
    CRepeatBits m_bits;
    std::uint32_t m_maxBytes = 0;
    CIndexSource m_source;
    std::vector<BYTE> m_previous;
    std::uint32_t m_previousBytes = 0;
    std::vector<SWindowEntry> m_window;  // only grows
    std::vector<std::uint8_t> m_depth;   // scratch of the table's build
    std::uint32_t m_windowBits = 0;
    bool m_windowReady = false, m_windowUsable = false;
    std::vector<std::uint16_t> m_byteWindow;  // only grows
    bool m_byteWindowReady = false, m_byteWindowUsable = false;
};

// Inline: a decode loop's window stays in registers.
template <class Window>
inline bool CRepeatValueDecoder::DecodeValueAt(CCodedValue& value, Window& window) {
    if (!m_windowReady) BuildWindowTable();
    if (!m_windowUsable) return false;
    const std::uint32_t flag = m_bits.WouldTakeBit() ? 1 : 0;
    if (!window.Ensure(flag + m_windowBits)) return false;
    const std::uint64_t bits = window.Bits();
    if (flag && (bits & 1u)) {
        m_bits.TakesBit();
        window.Drop(1);
        value.isNull = false;
        if (m_previousBytes) std::memcpy(value.dest, m_previous.data(), m_previousBytes);
        value.bits = 8 * m_previousBytes;
        return true;
    }
    const SWindowEntry& e = m_window[(bits >> flag) & ((std::uint64_t{1} << m_windowBits) - 1)];
    if (e.length == 0xFF) return false;
    m_bits.TakesBit();
    window.Drop(flag + e.length);
    value.isNull = false;
    // One byte, the common width, without a call.
    if (e.bits == 8)
        *static_cast<BYTE*>(value.dest) = *e.p;
    else if (e.bits)
        std::memcpy(value.dest, e.p, e.bits / 8);
    value.bits = e.bits;
    if (m_repeat) Remember(e.p, e.bits / 8);
    return true;
}

}  // namespace netcoders
