// A writer of bit-coded routing tables for tests and fuzz seeds: header,
// block directory, the blocks' segment slices and the dictionary section,
// and the spatial index of the blocks' boxes, in the layouts
// engine/network/model/BitTable.h reads.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/network/model/BitStream.h"
#include "engine/network/model/SourceTables.h"
#include "engine/network/weights/coding/CoderParams.h"

namespace bittable {

struct Segment {
    std::uint32_t firstValue = 0;
    std::uint32_t size = 0;
    bool flag = false;
};

struct Field {
    std::string name;  // windows-1252 bytes
    std::uint32_t kind = 1;
    std::uint32_t segment = 0;
    std::uint32_t position = 0;
    // Writes the value source's parameters.
    std::function<void(CBitStream&)> params;
};

struct Table {
    std::uint32_t identifier = CSourceTableFactory::kDefaultIdentifier;
    std::uint32_t version = 0;
    std::vector<Segment> segments;
    std::vector<Field> fields;
    // Per block: its record count and, per segment, its slices (records x
    // segment size bytes).
    std::vector<std::uint32_t> rows;
    std::vector<std::vector<std::vector<BYTE>>> data;
    // Per block: x-min, y-min, x-max, y-max in cells (maxima inclusive);
    // the spatial index that a table with a fixed-point field needs.
    std::vector<std::array<std::int32_t, 4>> boxes;
};

// A 5-bit-group 0, then the record.
template <class Record>
std::function<void(CBitStream&)> Params(Record record) {
    return [record](CBitStream& s) {
        CVarUIntCoder(5).Write(0, s);
        record.Write(s);
    };
}

inline void PutWord(std::vector<BYTE>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

inline std::vector<BYTE> DictionaryBits(const Table& t) {
    CBitStream s(0);
    s.OpenMemory(4096, 256);
    const CVarUIntCoder v5(5);
    s.WriteUInt32(static_cast<std::uint32_t>(t.segments.size()));
    for (const Segment& seg : t.segments) {
        v5.Write(seg.firstValue, s);
        v5.Write(seg.size, s);
        s.WriteBit(seg.flag ? 1 : 0);
    }
    s.WriteUInt32(static_cast<std::uint32_t>(t.fields.size()));
    for (const Field& f : t.fields) {
        v5.Write(static_cast<std::uint32_t>(f.name.size()), s);
        if (!f.name.empty()) s.WriteBits(f.name.data(), static_cast<std::uint32_t>(f.name.size() * 8));
        v5.Write(f.kind, s);
        v5.Write(f.segment, s);
        v5.Write(f.position, s);
        if (f.params) f.params(s);
    }
    const std::uint32_t n = s.Finish();
    s.RewindForRead();
    s.Seek(0);
    std::vector<BYTE> out(n);
    for (BYTE& b : out) b = static_cast<BYTE>(s.ReadBitsValue(8));
    return out;
}

inline std::vector<BYTE> Encode(const Table& t) {
    const std::uint32_t segments = static_cast<std::uint32_t>(t.segments.size());
    const std::uint32_t blocks = static_cast<std::uint32_t>(t.rows.size());
    const std::uint32_t entry = 4 + 4 * segments;
    std::uint32_t at = 12 + (blocks + 1) * entry;
    // Segment slices follow the directory, block by block.
    std::vector<std::vector<std::uint32_t>> starts(blocks + 1, std::vector<std::uint32_t>(segments, 0));
    std::vector<BYTE> slices;
    for (std::uint32_t b = 0; b < blocks; ++b)
        for (std::uint32_t s = 0; s < segments; ++s) {
            starts[b][s] = at + static_cast<std::uint32_t>(slices.size());
            if (b < t.data.size() && s < t.data[b].size())
                slices.insert(slices.end(), t.data[b][s].begin(), t.data[b][s].end());
        }
    while (slices.size() % 4) slices.push_back(0);
    const std::uint32_t dictionary = at + static_cast<std::uint32_t>(slices.size());
    std::vector<BYTE> out;
    PutWord(out, t.identifier);
    PutWord(out, t.version);
    PutWord(out, dictionary);
    std::uint32_t first = 0;
    for (std::uint32_t b = 0; b <= blocks; ++b) {
        PutWord(out, first);
        for (std::uint32_t s = 0; s < segments; ++s) PutWord(out, starts[b][s]);
        if (b < blocks) first += t.rows[b];
    }
    out.insert(out.end(), slices.begin(), slices.end());
    PutWord(out, blocks);
    const std::vector<BYTE> bits = DictionaryBits(t);
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

inline std::vector<BYTE> EncodeBoxes(const Table& t) {
    std::vector<BYTE> out;
    for (const auto& box : t.boxes)
        for (std::int32_t v : box) PutWord(out, static_cast<std::uint32_t>(v));
    return out;
}

}  // namespace bittable
