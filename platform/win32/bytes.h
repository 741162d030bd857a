// Little-endian byte coding of the platform's binary tables (resources):
// a writer that appends fields and aligns, and a reader over a bounded span
// whose every read checks the bytes left. A failed read leaves the reader
// failed: later reads fail too and give zeros, so a caller checks once after
// a group of fields.
#pragma once

#pragma GCC visibility push(default)

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

class ByteWriter {
public:
    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void U16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void Bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    // UTF-16 units, then a zero unit.
    void Text(std::u16string_view s) {
        for (char16_t c : s) U16(static_cast<std::uint16_t>(c));
        U16(0);
    }
    // Zero bytes up to the next multiple of `to` (a power of two) from the
    // start of the output.
    void Align(std::size_t to) {
        while (bytes_.size() % to != 0) bytes_.push_back(0);
    }
    // Overwrites a 16- or 32-bit field written earlier at `at`.
    void PatchU16(std::size_t at, std::uint16_t v) {
        bytes_[at] = static_cast<std::uint8_t>(v);
        bytes_[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void PatchU32(std::size_t at, std::uint32_t v) {
        PatchU16(at, static_cast<std::uint16_t>(v));
        PatchU16(at + 2, static_cast<std::uint16_t>(v >> 16));
    }
    std::size_t Size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& Data() const { return bytes_; }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Ok() const { return ok_; }
    std::size_t Offset() const { return at_; }
    std::size_t Left() const { return ok_ ? size_ - at_ : 0; }

    std::uint8_t U8() {
        if (!Need(1)) return 0;
        return data_[at_++];
    }
    std::uint16_t U16() {
        if (!Need(2)) return 0;
        const std::uint16_t v = static_cast<std::uint16_t>(data_[at_] | data_[at_ + 1] << 8);
        at_ += 2;
        return v;
    }
    std::uint32_t U32() {
        const std::uint32_t lo = U16();
        const std::uint32_t hi = U16();
        return lo | hi << 16;
    }
    // n bytes in place, or null when fewer are left.
    const std::uint8_t* Bytes(std::size_t n) {
        if (!Need(n)) return nullptr;
        const std::uint8_t* p = data_ + at_;
        at_ += n;
        return p;
    }
    // UTF-16 units up to a zero unit, which is read but not kept.
    std::u16string Text() {
        std::u16string s;
        for (;;) {
            const std::uint16_t c = U16();
            if (!ok_ || c == 0) return s;
            s.push_back(static_cast<char16_t>(c));
        }
    }
    // Skips to the next multiple of `to` from the start of the span; the
    // padding may run to the span's end but not past it.
    void Align(std::size_t to) {
        const std::size_t pad = (to - at_ % to) % to;
        if (pad > size_ - at_) {
            at_ = size_;
            return;
        }
        at_ += pad;
    }
    void Seek(std::size_t at) {
        if (at > size_) ok_ = false;
        else at_ = at;
    }
    void Fail() { ok_ = false; }

private:
    bool Need(std::size_t n) {
        if (!ok_ || n > size_ - at_) {
            ok_ = false;
            return false;
        }
        return true;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// Runs of 32-bit values and their little-endian bytes, for arrays too long
// to code field by field; input and output may be the same memory. Where
// kU32sStoredCoded holds, a value's memory already is its coded bytes.
inline constexpr bool kU32sStoredCoded = std::endian::native == std::endian::little;
inline void EncodeU32s(const std::uint32_t* values, std::size_t n, std::uint8_t* out) {
    if constexpr (std::endian::native == std::endian::little) {
        if (n && static_cast<const void*>(out) != values) std::memmove(out, values, n * 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t v = values[i];
            out[4 * i] = static_cast<std::uint8_t>(v);
            out[4 * i + 1] = static_cast<std::uint8_t>(v >> 8);
            out[4 * i + 2] = static_cast<std::uint8_t>(v >> 16);
            out[4 * i + 3] = static_cast<std::uint8_t>(v >> 24);
        }
    }
}
inline void DecodeU32s(const std::uint8_t* bytes, std::size_t n, std::uint32_t* out) {
    if constexpr (std::endian::native == std::endian::little) {
        if (n && static_cast<const void*>(out) != bytes) std::memmove(out, bytes, n * 4);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<std::uint32_t>(bytes[4 * i]) | static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
                     static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 |
                     static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
    }
}

}  // namespace win32

#pragma GCC visibility pop
