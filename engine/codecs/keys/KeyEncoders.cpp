/*
 * Turns a text into a signed 64-bit key by the rule of the kind an encoder was built with.
 * KeyEncoderRows pairs each identifier with a maker that fixes the identifier and the kind.
 * ReadBits then fills in the parameters of that kind, and EncodeText applies them without changing
 * the object. Until ReadBits has run, EncodeText works with the members' default values.
 */
#include "engine/codecs/keys/KeyEncoders.h"

#include <cstdlib>

#include "engine/codecs/object/FactoryTables.h"

namespace kvcodec {

namespace {

// FILE FORMAT: the encoders' identifiers, in the factory's order.
constexpr GUID kIds[] = {
    {0xDCEBB60F, 0xF55B, 0x45E9, {0xBA, 0x63, 0x98, 0xC2, 0x6B, 0x57, 0xF9, 0x96}},
    {0x12D3B9E4, 0xCCC7, 0x41A4, {0x95, 0x3B, 0xF2, 0xCD, 0xA6, 0xB8, 0x69, 0x6C}},
    {0xC45D406F, 0x4DD8, 0x488E, {0xB4, 0x07, 0x51, 0x27, 0xB2, 0xD6, 0x65, 0xF5}},
    {0x54CA4661, 0x7043, 0x4C04, {0x96, 0xFD, 0xA9, 0x13, 0xDF, 0xB8, 0x70, 0x9E}},
    {0x24A13A9E, 0x9727, 0x473E, {0x85, 0x87, 0x53, 0x66, 0x11, 0x2A, 0xC2, 0x11}},
    {0xA7543A9E, 0xE8FA, 0x43CF, {0x8B, 0x4A, 0x94, 0xA1, 0xFC, 0xDD, 0x55, 0x8F}},
    {0x18F27E41, 0x51EA, 0x4069, {0xAD, 0x96, 0xDB, 0x0E, 0x0D, 0xE3, 0x2F, 0x4E}},
};
constexpr EKeyKind kKinds[] = {EKeyKind::Decimal, EKeyKind::Decimal, EKeyKind::Packed, EKeyKind::Digits,
                               EKeyKind::ScaledDigits, EKeyKind::Phonetic, EKeyKind::Chars};

template <int I>
std::unique_ptr<CCodecObject> MakeEncoder(std::uint32_t version) {
    return std::make_unique<CKeyEncoder>(version, kIds[I], kKinds[I]);
}

// 0x41 gives 1, 0xC3 gives 3 - 16 = -13 and 0xC0 gives 0, so a byte from 128 up lowers a key or
// leaves it alone.
int Nibble(unsigned char b) {
    const int low = b & 15;
    if (b < 128) return low;
    return low == 0 ? 0 : low - 16;
}

}  // namespace

std::span<const SCodecRow> KeyEncoderRows() {
    static const SCodecRow rows[] = {{kIds[0], &MakeEncoder<0>}, {kIds[1], &MakeEncoder<1>}, {kIds[2], &MakeEncoder<2>},
                                     {kIds[3], &MakeEncoder<3>}, {kIds[4], &MakeEncoder<4>}, {kIds[5], &MakeEncoder<5>},
                                     {kIds[6], &MakeEncoder<6>}};
    return rows;
}

CKeyEncoder::CKeyEncoder(std::uint32_t version, const GUID& id, EKeyKind kind) : CCodecObject(version), m_id(id), m_kind(kind) {}

std::int64_t CKeyEncoder::GetBitSize() {
    std::uint64_t bits = 128;
    if (m_kind == EKeyKind::Packed) bits += CBitWriter::VU7Bits(byteCount);
    if (m_kind == EKeyKind::Digits) bits += 8 + CBitWriter::VU15Bits(limit);
    if (m_kind == EKeyKind::ScaledDigits) bits += CBitWriter::VU15Bits(limit);
    return static_cast<std::int64_t>(bits);
}

std::uint64_t CKeyEncoder::ReadBits(CBitReader& in) {
    const std::uint64_t start = in.Position();
    const std::uint64_t n = in.ReadVU7();
    // The lower bound is the bare 16-byte identifier. The upper one adds one byte for packed, two
    // for scaled and three for digits, so a kind without parameters takes exactly 16.
    const std::uint64_t most = m_kind == EKeyKind::Packed ? 17 : m_kind == EKeyKind::ScaledDigits ? 18 : m_kind == EKeyKind::Digits ? 19 : 16;
    if (n > most || n < 16) WKVO::ThrowKvo(u"bad encoder specific info");
    const std::uint64_t infoStart = in.Position();
    // Read only to get past it: the constructor has already set m_id and m_kind.
    in.ReadGuid();
    if (m_kind == EKeyKind::Packed) byteCount = static_cast<std::uint32_t>(in.ReadVU7());
    if (m_kind == EKeyKind::Digits) {
        shift = static_cast<std::uint32_t>(in.ReadVU7());
        limit = in.ReadVU15();
    }
    if (m_kind == EKeyKind::ScaledDigits) limit = in.ReadVU15();
    const std::uint64_t used = in.Position() - infoStart;
    if (used > 8 * n) WKVO::ThrowKvo(u"bad encoder specific info");
    // Skips what the parameters left of the info, so that the reader ends 8 n bits after
    // infoStart: with n = 19 and 136 bits used, the remaining 16 go in one step.
    for (std::uint64_t rest = 8 * n - used; rest;) {
        const unsigned step = rest > 32 ? 32u : static_cast<unsigned>(rest);
        in.ReadBits(step);
        rest -= step;
    }
    return in.Position() - start;
}

std::int64_t CKeyEncoder::EncodeText(const std::string& text) const {
    const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
    switch (m_kind) {
    // Without a leading number strtoll gives 0, and beyond 64 bits it stays at the type's limit;
    // "12-14" gives 12.
    case EKeyKind::Decimal: return std::strtoll(text.c_str(), nullptr, 10);
    case EKeyKind::Packed: {
        std::uint64_t key = 0;
        for (std::uint32_t i = 0; i < byteCount && i < 8 && p[i]; ++i)
            key |= static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<signed char>(p[i]))) << (8 * i);
        return static_cast<std::int64_t>(key);
    }
    case EKeyKind::Digits:
    case EKeyKind::ScaledDigits: {
        unsigned s = shift;
        // The length counts bytes. "123" takes shift 4 and runs 1, 18, 291 (0x123), which is under
        // the default limit.
        if (m_kind == EKeyKind::ScaledDigits) s = text.size() <= 4 ? 4 : text.size() <= 6 ? 3 : text.size() <= 8 ? 2 : 1;
        std::uint64_t key = 0;  // wraps instead of overflowing
        for (std::size_t i = 0; p[i]; ++i) {
            // A shift of 64 or more is undefined in C++, so the old key then counts as 0 and just
            // the nibble is left.
            key = (s < 64 ? key << s : 0) + static_cast<std::uint64_t>(static_cast<std::int64_t>(Nibble(p[i])));
            // The character that passes the limit is still in the key; the ones after it are
            // ignored. The comparison is signed, so a negative key does not stop the loop for a
            // positive limit.
            if (static_cast<std::int64_t>(key) > static_cast<std::int64_t>(limit)) break;
        }
        return static_cast<std::int64_t>(key);
    }
    case EKeyKind::Chars: {
        std::int64_t key = 0;
        // "a1" gives 65, then 65 * 16 + 1 = 1041, the same as "A1". Five bytes stay below 2^40, so
        // the key cannot overflow.
        for (std::size_t i = 0; i < 5 && p[i]; ++i) {
            const unsigned char c = p[i];
            if (c >= '0' && c <= '9')
                key = key * 16 + (c - '0');
            else if (c >= 'a' && c <= 'z')
                key = key * 256 + (c - 32);
            else
                key = key * 256 + c;
        }
        return key;
    }
    case EKeyKind::Phonetic: return 0;
    }
    return 0;
}

}  // namespace kvcodec
