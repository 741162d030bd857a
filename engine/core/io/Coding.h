// Byte coding of the engine's files: little-endian fixed-width fields, the
// big-endian ones of the index pages and shapefile headers, the two
// variable-length unsigned forms and GUIDs, put into and got from memory or
// appended to a byte vector.
//
//   vluint7:  groups of 7 bits, lowest first, one byte a group, 0x80 set on
//             every byte but the last; at most 10 bytes (the tenth carries
//             bit 63 only).
//   vluint15: groups of 15 bits, lowest first, one little-endian 16-bit word
//             a group, 0x8000 set on every word but the last; at most 5 words.
//   GUID:     Data1 uint32 | Data2 uint16 | Data3 uint16 | Data4 8 bytes.
//
// The Put/Load forms write and read at any alignment and check nothing; the
// readers of untrusted bytes (Get*, CByteReader) take a limit and throw the
// narrow text "<what>: end of file" past it, or "<what>: corrupted value"
// for a variable-length number longer than 64 bits.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/values/Guid.h"
#include "platform/win32/types.h"

namespace decore {

// On a little-endian host a field is its own bytes: one load or store.
inline constexpr bool kHostLittleEndian = std::endian::native == std::endian::little;

template <class T>
inline T LoadRaw(const BYTE* p) noexcept {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
inline void StoreRaw(BYTE* p, T v) noexcept {
    std::memcpy(p, &v, sizeof v);
}

inline std::uint16_t LoadUInt16(const BYTE* p) noexcept {
    if constexpr (kHostLittleEndian) return LoadRaw<std::uint16_t>(p);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t LoadUInt32(const BYTE* p) noexcept {
    if constexpr (kHostLittleEndian) return LoadRaw<std::uint32_t>(p);
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::int32_t LoadInt32(const BYTE* p) noexcept { return static_cast<std::int32_t>(LoadUInt32(p)); }
inline std::uint64_t LoadUInt64(const BYTE* p) noexcept {
    if constexpr (kHostLittleEndian) return LoadRaw<std::uint64_t>(p);
    return static_cast<std::uint64_t>(LoadUInt32(p)) | static_cast<std::uint64_t>(LoadUInt32(p + 4)) << 32;
}
inline double LoadDouble(const BYTE* p) noexcept { return std::bit_cast<double>(LoadUInt64(p)); }

inline void StoreUInt16(BYTE* p, std::uint16_t v) noexcept {
    if constexpr (kHostLittleEndian) return StoreRaw(p, v);
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
inline void StoreUInt32(BYTE* p, std::uint32_t v) noexcept {
    if constexpr (kHostLittleEndian) return StoreRaw(p, v);
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}
inline void StoreInt32(BYTE* p, std::int32_t v) noexcept { StoreUInt32(p, static_cast<std::uint32_t>(v)); }
inline void StoreUInt64(BYTE* p, std::uint64_t v) noexcept {
    if constexpr (kHostLittleEndian) return StoreRaw(p, v);
    StoreUInt32(p, static_cast<std::uint32_t>(v));
    StoreUInt32(p + 4, static_cast<std::uint32_t>(v >> 32));
}
inline void StoreDouble(BYTE* p, double v) noexcept { StoreUInt64(p, std::bit_cast<std::uint64_t>(v)); }

// The low `bytes` bytes of v (1..8), lowest first.
inline void StoreUIntN(BYTE* p, std::uint64_t v, int bytes) noexcept {
    for (int k = 0; k < bytes; ++k) p[k] = static_cast<BYTE>(v >> (8 * k));
}

// The low `bytes` bytes (0..8) at p, lowest first.
inline std::uint64_t LoadUIntN(const BYTE* p, int bytes) noexcept {
    std::uint64_t v = 0;
    for (int k = 0; k < bytes; ++k) v |= static_cast<std::uint64_t>(p[k]) << (8 * k);
    return v;
}

// Big-endian fields.
inline std::uint16_t LoadUInt16BE(const BYTE* p) noexcept {
    if constexpr (kHostLittleEndian) return __builtin_bswap16(LoadRaw<std::uint16_t>(p));
    return LoadRaw<std::uint16_t>(p);
}
inline std::uint32_t LoadUInt32BE(const BYTE* p) noexcept {
    if constexpr (kHostLittleEndian) return __builtin_bswap32(LoadRaw<std::uint32_t>(p));
    return LoadRaw<std::uint32_t>(p);
}
inline std::int32_t LoadInt32BE(const BYTE* p) noexcept { return static_cast<std::int32_t>(LoadUInt32BE(p)); }
inline void StoreUInt16BE(BYTE* p, std::uint16_t v) noexcept {
    if constexpr (kHostLittleEndian) return StoreRaw(p, __builtin_bswap16(v));
    StoreRaw(p, v);
}
inline void StoreUInt32BE(BYTE* p, std::uint32_t v) noexcept {
    if constexpr (kHostLittleEndian) return StoreRaw(p, __builtin_bswap32(v));
    StoreRaw(p, v);
}
inline void StoreInt32BE(BYTE* p, std::int32_t v) noexcept { StoreUInt32BE(p, static_cast<std::uint32_t>(v)); }

// Appended to a byte vector: raw bytes (a plain copy: the range forms of
// insert draw false bounds warnings from the optimiser), the low `bytes`
// bytes of v (0..8) lowest first, big-endian 16- and 32-bit fields.
inline void AppendBytes(std::vector<BYTE>& out, const void* p, std::size_t n) {
    if (n == 0) return;
    const std::size_t at = out.size();
    out.resize(at + n);
    std::memcpy(out.data() + at, p, n);
}
inline void AppendUIntN(std::vector<BYTE>& out, std::uint64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<BYTE>(v >> (8 * k)));
}
inline void AppendUInt16BE(std::vector<BYTE>& out, std::uint16_t v) {
    BYTE b[2];
    StoreUInt16BE(b, v);
    AppendBytes(out, b, 2);
}
inline void AppendUInt32BE(std::vector<BYTE>& out, std::uint32_t v) {
    BYTE b[4];
    StoreUInt32BE(b, v);
    AppendBytes(out, b, 4);
}

// Variable-length forms: bytes written into out (10 bytes of room suffice).
int PutVluint7(std::uint64_t value, BYTE* out) noexcept;
int Vluint7Size(std::uint64_t value) noexcept;
int PutVluint15(std::uint64_t value, BYTE* out) noexcept;

// Decode at most `limit` bytes from p; *used (when not null) gets the bytes
// taken. Throw "readVluint7: ..." / "readVluint15: ..." texts.
std::uint64_t GetVluint7(const BYTE* p, std::uint32_t limit, std::uint32_t* used);
std::uint64_t GetVluint15(const BYTE* p, std::uint32_t limit, std::uint32_t* used);

// Sequential reader over `left` bytes at p. A short field throws eofText and
// leaves the cursor where it was.
class CByteReader {
public:
    CByteReader(const BYTE* p, std::uint32_t left, const char* eofText = "readBytes: end of file") noexcept
        : m_p(p), m_left(left), m_eof(eofText) {}

    const BYTE* Position() const noexcept { return m_p; }
    std::uint32_t Left() const noexcept { return m_left; }

    void Bytes(void* out, std::uint32_t n) {
        std::memcpy(out, Take(n), n);
    }
    const BYTE* Take(std::uint32_t n) {
        if (m_left < n) throw m_eof;
        const BYTE* at = m_p;
        m_p += n;
        m_left -= n;
        return at;
    }
    BYTE U8() { return *Take(1); }
    std::uint16_t U16() { return LoadUInt16(Take(2)); }
    std::uint32_t U32() { return LoadUInt32(Take(4)); }
    std::uint64_t U64() { return LoadUInt64(Take(8)); }
    double Double() { return LoadDouble(Take(8)); }
    GUID Guid() { return ReadGuidLE(Take(16)); }
    std::uint64_t V7() { return Advance(GetVluint7(m_p, m_left, &m_used)); }
    std::uint64_t V15() { return Advance(GetVluint15(m_p, m_left, &m_used)); }

private:
    std::uint64_t Advance(std::uint64_t v) noexcept {
        m_p += m_used;
        m_left -= m_used;
        return v;
    }

    const BYTE* m_p;
    std::uint32_t m_left;
    const char* m_eof;
    std::uint32_t m_used = 0;
};

// Sequential writer; the caller provides the room.
class CByteWriter {
public:
    explicit CByteWriter(BYTE* p) noexcept : m_p(p) {}
    BYTE* Position() const noexcept { return m_p; }
    void U32(std::uint32_t v) noexcept { StoreUInt32(m_p, v), m_p += 4; }
    void U64(std::uint64_t v) noexcept { StoreUInt64(m_p, v), m_p += 8; }
    void Double(double v) noexcept { StoreDouble(m_p, v), m_p += 8; }
    void Guid(const GUID& g) noexcept { WriteGuidLE(g, m_p), m_p += 16; }
    void V7(std::uint64_t v) noexcept { m_p += PutVluint7(v, m_p); }
    void Bytes(const void* src, std::size_t n) noexcept {
        if (n) std::memcpy(m_p, src, n);
        m_p += n;
    }

private:
    BYTE* m_p;
};

}  // namespace decore
