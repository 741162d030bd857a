// Small writers of the exit map and link file layouts with the packed
// integer columns the network build codes them with, for the readers'
// tests and fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/codecs/packed/PackedColumn.h"
#include "engine/core/io/Coding.h"
#include "engine/network/model/BitStream.h"

namespace levelfiles {

inline void Word(std::string& out, std::uint32_t w) {
    BYTE b[4];
    decore::StoreUInt32(b, w);
    out.append(reinterpret_cast<const char*>(b), 4);
}

struct MapRecord {
    std::uint32_t key, base, a, b;
    bool flag;
};

// The bytes of a memory stream, padded to whole words.
inline std::string Bytes(CBitStream& w) {
    const std::uint32_t n = w.Finish();
    w.RewindForRead();
    w.Seek(0);
    std::string out;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint8_t b = 0;
        w.ReadBits(&b, 8);
        out.push_back(static_cast<char>(b));
    }
    while (out.size() % 4) out.push_back('\0');
    return out;
}

// Columns of one stream, scanned then written record by record.
template <std::size_t N>
struct Columns {
    CBitStream w{0};
    packed::CPackedIntColumn c[N];
    Columns() {
        w.OpenMemory(4096, 256);
        for (auto& col : c) {
            col.Attach(packed::CIntParams(), &w);
            col.BeginScan();
        }
    }
    void Written() {
        for (auto& col : c) col.EndScan();
        for (auto& col : c) col.BeginWrite();
    }
    std::string Finish() {
        for (auto& col : c) col.EndWrite();
        return Bytes(w);
    }
};

// Exit map: head {tag, N, B, records per block, scale}, first keys, B + 1
// block positions, blocks of three columns (keys, mapped bases, positions)
// with a flag bit after each record.
inline std::string ExitMap(const std::vector<std::vector<MapRecord>>& blocks, std::uint32_t perBlock,
                           std::uint32_t scale = 1000000) {
    std::uint32_t count = 0;
    for (const auto& b : blocks) count += static_cast<std::uint32_t>(b.size());
    const auto nb = static_cast<std::uint32_t>(blocks.size());
    std::string out;
    for (std::uint32_t w : {0x50414D48u, count, nb, perBlock, scale}) Word(out, w);
    for (const auto& b : blocks) Word(out, b.empty() ? 0 : b[0].key);
    std::string body;
    std::vector<std::uint32_t> at;
    const std::uint32_t start = 24 + 8 * nb;
    for (const auto& b : blocks) {
        at.push_back(start + static_cast<std::uint32_t>(body.size()));
        Columns<3> cols;
        auto offer = [&](auto&& put) {
            for (const MapRecord& r : b) {
                put(0, r.key);
                put(1, r.base);
                put(2, r.a);
                put(2, r.b);
            }
        };
        offer([&](int k, std::uint32_t v) { cols.c[k].ScanInt(static_cast<std::int32_t>(v)); });
        cols.Written();
        for (const MapRecord& r : b) {
            cols.c[0].WriteInt(static_cast<std::int32_t>(r.key));
            cols.c[1].WriteInt(static_cast<std::int32_t>(r.base));
            cols.c[2].WriteInt(static_cast<std::int32_t>(r.a));
            cols.c[2].WriteInt(static_cast<std::int32_t>(r.b));
            cols.w.WriteBit(r.flag ? 1 : 0);
        }
        body += cols.Finish();
    }
    at.push_back(start + static_cast<std::uint32_t>(body.size()));
    for (std::uint32_t p : at) Word(out, p);
    return out + body;
}

// Link file: head {tag, version, 20, -1, -1}, at 20 {M, per block, K =
// M / per block + 1}, K block positions, blocks of one column each (the
// last one empty when per block divides M).
inline std::string LinkFile(const std::vector<std::uint32_t>& values, std::uint32_t perBlock = 1024) {
    const auto m = static_cast<std::uint32_t>(values.size());
    const std::uint32_t k = m / perBlock + 1;
    std::string out;
    for (std::uint32_t w : {0x434D4C55u, 0x01000000u, 20u, 0xFFFFFFFFu, 0xFFFFFFFFu, m, perBlock, k}) Word(out, w);
    std::string body;
    std::vector<std::uint32_t> at;
    const std::uint32_t start = 32 + 4 * k;
    for (std::uint32_t b = 0; b < k; ++b) {
        at.push_back(start + static_cast<std::uint32_t>(body.size()));
        Columns<1> col;
        const std::uint32_t end = std::min(m, (b + 1) * perBlock);
        for (std::uint32_t i = b * perBlock; i < end; ++i) col.c[0].ScanInt(static_cast<std::int32_t>(values[i]));
        col.Written();
        for (std::uint32_t i = b * perBlock; i < end; ++i) col.c[0].WriteInt(static_cast<std::int32_t>(values[i]));
        body += col.Finish();
    }
    for (std::uint32_t p : at) Word(out, p);
    return out + body;
}

}  // namespace levelfiles
