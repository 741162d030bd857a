// Text-key encoders: a text value to a signed 64-bit key, with their
// parameters read from an encoder's info:
//   v7 n (bytes of the info) | identifier (16) | parameters (v7; the digit
//   code's limit v15) | the reader moves to the byte after the n bytes.
// Keys (c: a byte as a signed value; nibble: c & 15 below 128, else
// (c & 15) - 16, or 0 when c & 15 is 0):
//   decimal   the leading signed decimal number;
//   packed    the first `bytes` bytes OR-ed, byte i shifted by 8 i;
//   digits    key = (key << shift) + nibble, stopping once key > limit;
//   scaled    digits with shift 4, 3, 2, 1 by text length (<=4, <=6, <=8, more);
//   chars     at most 5 bytes: digit (16 key + c - '0'), lower-case letter
//             (256 key + c - 32), other (256 key + c);
//   phonetic  0 (its letter table is not kept).
#pragma once

#include <cstdint>
#include <string>

#include "engine/codecs/object/CodecObject.h"

namespace kvcodec {

enum class EKeyKind { Decimal, Packed, Digits, ScaledDigits, Phonetic, Chars };

class CKeyEncoder : public CCodecObject {
public:
    CKeyEncoder(std::uint32_t version, const GUID& id, EKeyKind kind);
    const GUID* GetId() const override { return &m_id; }
    std::int64_t GetBitSize() override;
    std::uint64_t Write(COutputStream&) override { NoRealization(); }
    std::uint64_t WriteBits(CBitWriter&) override { NoRealization(); }
    // Throws "bad encoder specific info" for an info longer than the kind's.
    std::uint64_t ReadBits(CBitReader& in) override;

    // The key of text (bytes of a single-byte or UTF-8 text); 0 for none.
    std::int64_t EncodeText(const std::string& text) const;

    EKeyKind Kind() const { return m_kind; }
    std::uint32_t byteCount = 4, shift = 1, mode = 0;
    std::uint64_t limit = 100000;

private:
    GUID m_id;
    EKeyKind m_kind;
};

}  // namespace kvcodec
