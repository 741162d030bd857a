// The byte coding of the map-service messages, both directions.
//
//   byte, short, word, int   1, 2, 4, 4 bytes, little-endian (int: two's
//                            complement)
//   double                   8 bytes, IEEE 754, little-endian
//   varuint                  groups of 7 bits, least significant first; every
//                            byte but the last has its high bit set; at most
//                            5 bytes (32 bits)
//   text                     varuint byte length (even: 2 per UTF-16 code
//                            unit), then the code units, little-endian, no
//                            terminator
//   rectangle                4 doubles: xmin, ymin, xmax, ymax
//
// Writer and Reader mirror each other. The Reader never reads past its end:
// a value that does not fit, a varuint longer than 32 bits and a text length
// that is odd or larger than the bytes left fail the read (false) and leave
// the reader failed, so a caller may read a whole message and test once.
#pragma once

#pragma GCC visibility push(default)

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace mapservice::wire {

struct Rect {
    double xmin = 0, ymin = 0, xmax = -1, ymax = -1;
    bool operator==(const Rect&) const = default;
};

class Writer {
public:
    // Bytes before the position: the message.
    const std::uint8_t* Data() const { return m_bytes.data(); }
    std::size_t Size() const { return m_position; }
    std::vector<std::uint8_t> Bytes() const { return {m_bytes.begin(), m_bytes.begin() + static_cast<long>(m_position)}; }
    std::size_t Position() const { return m_position; }
    // Moves to an offset written before (to fill in a count) or back.
    void Seek(std::size_t position) {
        if (position > m_bytes.size()) m_bytes.resize(position, 0);
        m_position = position;
    }

    // Kept out of line: inlined into the fixed-size writers, GCC 12 at -O3
    // reports false buffer overflows inside the vector's growth.
    [[gnu::noinline]] void Raw(const void* data, std::size_t size) {
        if (m_position + size > m_bytes.size()) m_bytes.resize(m_position + size, 0);
        if (size) std::memcpy(m_bytes.data() + m_position, data, size);
        m_position += size;
    }
    void U8(std::uint8_t v) { Raw(&v, 1); }
    void U16(std::uint16_t v) { Little(v, 2); }
    void U32(std::uint32_t v) { Little(v, 4); }
    void I32(std::int32_t v) { Little(static_cast<std::uint32_t>(v), 4); }
    void F64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        Little(bits, 8);
    }
    void VarUInt(std::uint32_t v) {
        while (v >= 0x80) {
            U8(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        U8(static_cast<std::uint8_t>(v));
    }
    void Text(std::u16string_view t) {
        VarUInt(static_cast<std::uint32_t>(t.size() * 2));
        for (char16_t c : t) U16(static_cast<std::uint16_t>(c));
    }
    void Rectangle(const Rect& r) {
        F64(r.xmin);
        F64(r.ymin);
        F64(r.xmax);
        F64(r.ymax);
    }

private:
    void Little(std::uint64_t v, int n) {
        std::uint8_t b[8];
        for (int i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
        Raw(b, static_cast<std::size_t>(n));
    }

    std::vector<std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_p(data), m_end(data + size) {}
    explicit Reader(const std::vector<std::uint8_t>& bytes) : Reader(bytes.data(), bytes.size()) {}

    bool Ok() const { return m_ok; }
    std::size_t Remaining() const { return static_cast<std::size_t>(m_end - m_p); }
    const std::uint8_t* Here() const { return m_p; }
    bool AtEnd() const { return m_p == m_end; }

    bool Raw(void* out, std::size_t size) {
        if (!m_ok || size > Remaining()) return Fail();
        if (size) std::memcpy(out, m_p, size);
        m_p += size;
        return true;
    }
    bool Skip(std::size_t size) {
        if (!m_ok || size > Remaining()) return Fail();
        m_p += size;
        return true;
    }
    bool U8(std::uint8_t& v) { return Raw(&v, 1); }
    bool U16(std::uint16_t& v) {
        std::uint64_t x;
        if (!Little(x, 2)) return false;
        v = static_cast<std::uint16_t>(x);
        return true;
    }
    bool U32(std::uint32_t& v) {
        std::uint64_t x;
        if (!Little(x, 4)) return false;
        v = static_cast<std::uint32_t>(x);
        return true;
    }
    bool I32(std::int32_t& v) {
        std::uint32_t x;
        if (!U32(x)) return false;
        v = static_cast<std::int32_t>(x);
        return true;
    }
    bool F64(double& v) {
        std::uint64_t x;
        if (!Little(x, 8)) return false;
        std::memcpy(&v, &x, 8);
        return true;
    }
    bool VarUInt(std::uint32_t& v) {
        std::uint32_t out = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            std::uint8_t b;
            if (!U8(b)) return false;
            if (shift == 28 && (b & 0x70)) return Fail();  // more than 32 bits
            out |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) {
                v = out;
                return true;
            }
        }
        return Fail();
    }
    bool Text(std::u16string& t) {
        std::uint32_t bytes;
        if (!VarUInt(bytes)) return false;
        if ((bytes & 1) || bytes > Remaining()) return Fail();
        t.resize(bytes / 2);
        for (auto& c : t) {
            c = static_cast<char16_t>(m_p[0] | (m_p[1] << 8));
            m_p += 2;
        }
        return true;
    }
    bool Rectangle(Rect& r) { return F64(r.xmin) && F64(r.ymin) && F64(r.xmax) && F64(r.ymax); }
    // A count of items each at least minSize bytes long: refused when the
    // bytes left cannot hold that many.
    bool Count(std::uint32_t& n, std::size_t minSize) {
        if (!VarUInt(n)) return false;
        if (minSize && n > Remaining() / minSize) return Fail();
        return true;
    }

private:
    bool Fail() {
        m_ok = false;
        return false;
    }
    bool Little(std::uint64_t& v, int n) {
        std::uint8_t b[8];
        if (!Raw(b, static_cast<std::size_t>(n))) return false;
        v = 0;
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[i];
        return true;
    }

    const std::uint8_t* m_p;
    const std::uint8_t* m_end;
    bool m_ok = true;
};

// CRC-32 (IEEE, reflected, as zlib computes it): the checksum of a service
// description, which every later request carries.
inline std::uint32_t Checksum(const std::uint8_t* data, std::size_t size) {
    return static_cast<std::uint32_t>(::crc32_z(0, data, size));
}

}  // namespace mapservice::wire

#pragma GCC visibility pop
