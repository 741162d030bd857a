// Bit reader of the column decoders.
//
// Reads the layout of the compressor streams: little-endian 32-bit words
// filled from bit 0, values least significant bit first. The reader works on
// a private copy of the column followed by kPadding zero bytes, so a look-
// ahead of 64 bits never leaves the copy. Positions are bit offsets from the
// start of the column.
//
// Limit: the consumed position may run one 32-bit word past the last word
// that begins inside the column (one more bit with the lenient end), so that
// the frame's end check can tell a short column from a long one; every
// checked step beyond it raises "end of buffer". Decode loops that prove a run of
// steps safe with SafeSteps may use the unchecked forms for those steps.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/io/Bits.h"
#include "engine/core/runtime/Exceptions.h"

namespace kvodb_utils {

class CBitReader {
public:
    // Zero bytes that must follow the data: a 64-bit look-ahead at a
    // position up to 448 bits past the limit stays inside them. Checked
    // loops test the position at least once per number they decode.
    static constexpr std::uint32_t kPadding = 64;

    void Attach(const std::uint8_t* data, std::uint32_t size, bool lenient) {
        m_data = data;
        m_size = size;
        m_pos = 0;
        SetLenient(lenient);
    }
    void SetLenient(bool lenient) { m_limit = (std::uint64_t{(m_size + 3) / 4} * 32) + 32 + (lenient ? 1 : 0); }

    std::uint64_t Position() const { return m_pos; }
    std::uint64_t Limit() const { return m_limit; }
    std::uint32_t Size() const { return m_size; }
    const std::uint8_t* Data() const { return m_data; }
    std::uint64_t Remaining() const { return m_pos < m_limit ? m_limit - m_pos : 0; }

    // At least 57 valid bits from the position (zeros past the data).
    std::uint64_t Peek64() const { return PeekAt(m_pos); }
    std::uint64_t PeekAt(std::uint64_t pos) const {
        // The 8 bytes from pos / 8 on lie inside the copy and its padding
        // while pos stays within 448 bits past the limit.
        return decore::bits::Peek64(m_data, pos);
    }
    std::uint32_t Peek32() const { return static_cast<std::uint32_t>(Peek64()); }

    void Skip(std::uint64_t n) {
        if (n > Remaining()) Fail(__LINE__);
        m_pos += n;
    }
    // Only after a length check proved the step inside the limit.
    void SkipUnchecked(std::uint64_t n) { m_pos += n; }
    void SetPositionUnchecked(std::uint64_t pos) { m_pos = pos; }
    void SkipBytes(std::uint64_t n) { Skip(8 * n); }
    // Throws when a step already taken passed the limit.
    void Check() const {
        if (m_pos > m_limit) Fail(__LINE__);
    }
    // Steps of at most maxBits bits that are certainly inside the limit.
    std::uint64_t SafeSteps(std::uint64_t maxBits) const {
        const std::uint64_t room = Remaining();
        return maxBits ? room / maxBits : ~std::uint64_t{0};
    }

    std::uint32_t ReadBit() {
        const std::uint32_t b = static_cast<std::uint32_t>(Peek64() & 1u);
        Skip(1);
        return b;
    }
    // n <= 32.
    std::uint32_t ReadBits(unsigned n) {
        const std::uint32_t v = static_cast<std::uint32_t>(Peek64() & decore::bits::Mask64(n));
        Skip(n);
        return v;
    }
    // n <= 64.
    std::uint64_t ReadBits64(unsigned n) {
        if (n <= 32) return ReadBits(n);
        const std::uint64_t low = ReadBits(32);
        return low | (std::uint64_t{ReadBits(n - 32)} << 32);
    }
    std::uint32_t ReadVar5() { return static_cast<std::uint32_t>(ReadVarGroups(7)); }
    std::uint64_t ReadVar5_64() { return ReadVarGroups(13); }
    // A Var5 count, then that many Var5 values; the count is checked against
    // the bits left (each value takes at least one group) before it sizes out.
    void ReadVar5Array(std::vector<std::uint32_t>& out) {
        const std::uint32_t n = ReadVar5();
        if (std::uint64_t{n} * 6 > Remaining()) Fail(__LINE__);
        out.resize(n);
        for (std::uint32_t& v : out) v = ReadVar5();
    }
    // One bits up to the first zero bit, all consumed; the count of ones.
    std::uint64_t ReadUnary() {
        std::uint64_t count = 0;
        for (;;) {
            const std::uint32_t w = Peek32();
            if (w == 0xFFFFFFFFu) {
                Skip(32);
                count += 32;
                continue;
            }
            const unsigned ones = static_cast<unsigned>(__builtin_ctz(~w));
            Skip(ones + 1);
            return count + ones;
        }
    }
    void AlignByte() { Skip((8 - (m_pos & 7)) & 7); }
    void SetPosition(std::uint64_t pos) {
        if (pos > m_limit) Fail(__LINE__);
        m_pos = pos;
    }

    [[noreturn]] static void Fail(int line) {
        decore::ThrowMessage(decore::SourcePosition("Decompressor\\Decompressor", line), "end of buffer");
    }

private:
    std::uint64_t ReadVarGroups(int maxGroups) {
        std::uint64_t v = 0;
        for (int g = 0; g < maxGroups; ++g) {
            const std::uint32_t grp = ReadBits(6);
            v |= std::uint64_t{grp & 31u} << (5 * g);
            if (!(grp & 32u)) return v;
        }
        decore::ThrowMessage(decore::SourcePosition("Decompressor\\Decompressor", __LINE__), "corrupted Var5 value");
    }

    const std::uint8_t* m_data = nullptr;
    std::uint32_t m_size = 0;
    std::uint64_t m_pos = 0;
    std::uint64_t m_limit = 0;
};

}  // namespace kvodb_utils
