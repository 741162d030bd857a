// Helpers of the table reader tests: byte builders for
// hand-made table files, and the text of a thrown narrow message.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/values/Guid.h"
#include "engine/table/PortableFileReader.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

namespace tabletest {

using testsupport::Wide;
using ScratchDir = testsupport::TempDir;  // the spelling of the loader's tests

// Truncation lets a test reuse a name for shorter content without leaving an old tail, and binary
// mode keeps a 0x0A byte from becoming two on Windows.
inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// A file that cannot be opened reads as an empty vector, just as an empty file does.
inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Little-endian byte builder.
struct Bytes {
    std::vector<std::uint8_t> b;
    Bytes& U8(std::uint8_t v) { b.push_back(v); return *this; }
    // The wider writers split into narrower ones, low half first, down to U8: U32(0x01020304)
    // appends 04 03 02 01 whatever the host's byte order.
    Bytes& U16(std::uint16_t v) { return U8(static_cast<std::uint8_t>(v)).U8(static_cast<std::uint8_t>(v >> 8)); }
    Bytes& U32(std::uint32_t v) { return U16(static_cast<std::uint16_t>(v)).U16(static_cast<std::uint16_t>(v >> 16)); }
    Bytes& U64(std::uint64_t v) { return U32(static_cast<std::uint32_t>(v)).U32(static_cast<std::uint32_t>(v >> 32)); }
    Bytes& Dbl(double d) {
        std::uint64_t v;
        // Copies the bits instead of converting the number, so 1.0 goes out as 0x3FF0000000000000,
        // low byte first.
        std::memcpy(&v, &d, 8);
        return U64(v);
    }
    Bytes& Guid(const GUID& g) {
        std::uint8_t x[16];
        WriteGuidLE(g, x);
        b.insert(b.end(), x, x + 16);
        return *this;
    }
    Bytes& V7(std::uint64_t v) {
        // 64 bits in groups of seven need at most ten bytes. The encoder returns the length it
        // wrote, which marks the end of the insert.
        std::uint8_t x[10];
        b.insert(b.end(), x, x + kvodb_utils::EncodeVluint7_64(v, x));
        return *this;
    }
    Bytes& V15(std::uint64_t v) {
        // 64 bits in groups of fifteen need at most five 16-bit words, again ten bytes.
        std::uint8_t x[10];
        b.insert(b.end(), x, x + kvodb_utils::EncodeVluint15(v, x));
        return *this;
    }
    Bytes& Raw(const std::vector<std::uint8_t>& v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    Bytes& Text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    std::size_t Size() const { return b.size(); }
};

inline GUID Id(std::uint32_t n) {
    GUID g{};
    g.Data1 = n;
    return g;
}
inline GUID Guid(std::uint32_t a, std::uint8_t tail) {
    GUID g{};
    g.Data1 = a;
    g.Data2 = 0x1111;
    g.Data3 = 0x2222;
    // The cast wraps past 255: tail 0xFE gives FE FF 00 01 and so on.
    for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<std::uint8_t>(tail + i);
    return g;
}

// The narrow text or decore message that fn throws ("" when none).
template <class Fn>
std::string ThrownText(Fn&& fn) {
    // The text is copied into the returned string before the exception object goes away. Other
    // exception types pass through to the caller, and an empty message looks the same as no throw.
    try {
        fn();
    } catch (const char* text) {
        return text;
    } catch (const decore::Exception& e) {
        return e.Message().c_str();
    }
    return "";
}

}  // namespace tabletest
