// A packed record set file read by its layout, independently of the set:
// header, field descriptors, block table and the values of a field decoded
// through the column decoders.
#pragma once

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/io/Coding.h"
#include "engine/network/model/BitStream.h"
#include "engine/network/weights/coding/CoderFactory.h"
#include "platform/com/variant.h"

namespace buildtest {

// The whole file's bytes.
inline std::string FileBytes(const std::string& path) {
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Values as the set takes them.
inline VARIANT I4(std::int32_t v) {
    VARIANT x{};
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}
inline VARIANT I2(std::int16_t v) {
    VARIANT x{};
    x.vt = VT_I2;
    x.iVal = v;
    return x;
}

// Does not check the range: the caller must make sure that four bytes exist at the offset.
inline std::uint32_t U32(const std::string& b, std::uint64_t at) {
    return decore::LoadUInt32(reinterpret_cast<const BYTE*>(b.data() + at));
}

// Parses the file once on construction and keeps the bytes; columns are located and decoded from
// them on request.
struct SFile {
    struct SField {
        int kind = 0;
        std::string name;
        std::uint32_t code = 0;
        int dataType = 0;
        std::string extra;
    };
    std::string bytes;
    std::uint32_t n = 0, b = 0, t = 0;
    std::vector<SField> fields;
    std::vector<std::uint32_t> table;

    // Needs a complete file with a block size above 0, because the block count is a division by
    // it. Descriptors start at byte 24, directly after the header.
    explicit SFile(std::string data) : bytes(std::move(data)) {
        n = U32(bytes, 8);
        b = U32(bytes, 12);
        t = U32(bytes, 16);
        std::size_t at = 24;
        for (std::uint32_t f = U32(bytes, 20); f > 0; --f) {
            SField d;
            // A descriptor is kind, name length, name, four-byte code, data type, extra length and
            // extra: 8 bytes plus both lengths. The name "carried" without extra takes 15. The
            // BYTE casts keep lengths above 127 positive.
            d.kind = static_cast<BYTE>(bytes[at]);
            const std::size_t len = static_cast<BYTE>(bytes[at + 1]);
            d.name = bytes.substr(at + 2, len);
            d.code = U32(bytes, at + 2 + len);
            d.dataType = static_cast<BYTE>(bytes[at + 6 + len]);
            const std::size_t e = static_cast<BYTE>(bytes[at + 7 + len]);
            d.extra = bytes.substr(at + 8 + len, e);
            at += 8 + len + e;
            fields.push_back(d);
        }
        // Rounds up: 1001 records in blocks of 500 make 3 blocks. The table has one more entry,
        // the end of the last block, so an empty set still has one.
        const std::uint32_t k = (n + b - 1) / b;
        for (std::uint32_t i = 0; i <= k; ++i) table.push_back(U32(bytes, t + 4 * i));
    }
    // The last block holds what remains, here 1001 - 2 * 500 = 1.
    std::uint32_t Records(std::size_t block) const {
        return block + 2 == table.size() ? n - (table.size() - 2) * b : b;
    }
    // Byte range of column c (0 = base, j + 1 = field j) of a block.
    std::pair<std::uint64_t, std::uint64_t> Column(std::size_t block, std::size_t c) const {
        // Offsets in a block's head count from the start of the file. The last column has no
        // successor there and ends where the next block starts.
        const std::uint64_t start = table[block];
        const std::uint64_t from = U32(bytes, start + 4 * c);
        const std::uint64_t to = c == fields.size() ? table[block + 1] : U32(bytes, start + 4 * (c + 1));
        return {from, to};
    }
    std::vector<std::int32_t> Values(std::size_t field) const {
        std::vector<std::int32_t> out;
        for (std::size_t i = 0; i + 1 < table.size(); ++i) {
            const auto [from, to] = Column(i, field + 1);
            // The column is copied word by word into a memory stream, then finished and rewound,
            // because the decoder reads from a stream and not from the file's bytes.
            CBitStream s(0);
            s.OpenMemory(4096, 1024);
            for (std::uint64_t at = from; at < to; at += 4) s.WriteUInt32(U32(bytes, at));
            s.Finish();
            s.RewindForRead();
            s.Seek(0);
            // A new decoder per block, since a block's column is coded on its own.
            auto decoder = netcoders::CreateFieldCoderByCode(fields[field].code, nullptr);
            decoder->SetStream(&s);
            decoder->Begin();
            for (std::uint32_t r = 0; r < Records(i); ++r) {
                BYTE value[16] = {};
                netcoders::CCodedValue v;
                v.dest = value;
                decoder->Read(v);
                std::int32_t x;
                std::memcpy(&x, value, 4);
                out.push_back(x);
            }
            decoder->End();
        }
        return out;
    }
};

}  // namespace buildtest
