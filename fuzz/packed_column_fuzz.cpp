// The integer column decoder (code tree, symbol table, values) over damaged
// input: u8 count of values to read (times 16), then the column stream.
// The same bytes, read as values (each byte, and each four bytes), must be
// coded by the direct integer-list writer exactly as the column codes them.
#include <functional>
#include <random>
#include <vector>

#include "engine/codecs/packed/PackedColumn.h"
#include "engine/network/model/BitStream.h"
#include "engine/network/model/coders/FieldCoders.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"

namespace {

// Checks the packed integer column from both sides. CheckDirectWriter codes the input's values
// once through the two-pass column and once through WriteIntColumn, both into streams that Coded
// turns into bytes, and traps on any difference. The target then takes the same input as an
// already coded column and decodes it, where a CException is an accepted refusal. The seeds come
// from Column, so they have the layout the decoding half expects: a count byte, then the stream.
std::vector<std::uint8_t> Coded(const std::function<void(CBitStream&)>& body) {
    CBitStream w(0);
    w.OpenMemory(4096, 256);
    body(w);
    const std::uint32_t n = w.Finish();
    w.RewindForRead();
    w.Seek(0);
    std::vector<std::uint8_t> out(n);
    for (std::uint8_t& b : out) w.ReadBits(&b, 8);
    return out;
}

// The seed of a column: its count byte, then the column.
std::vector<std::uint8_t> Column(const packed::CIntParams& p, const std::vector<std::int32_t>& values) {
    // The count is rounded up to whole sixteens, so up to 4080 values the decoder asks for no
    // fewer than were stored: 400 values give 25, and 3000 give 188, which is 3008 reads.
    std::vector<std::uint8_t> out = {static_cast<std::uint8_t>((values.size() + 15) / 16)};
    const std::vector<std::uint8_t> coded = Coded([&](CBitStream& w) {
        packed::CPackedIntColumn c;
        c.Attach(p, &w);
        // The column takes two passes, and both must see the same values in the same order: the
        // scan has to end before writing begins.
        c.BeginScan();
        for (std::int32_t v : values) c.ScanInt(v);
        c.EndScan();
        c.BeginWrite();
        for (std::int32_t v : values) c.WriteInt(v);
        c.EndWrite();
    });
    out.insert(out.end(), coded.begin(), coded.end());
    return out;
}

void CheckDirectWriter(const std::vector<std::int32_t>& values) {
    const std::vector<std::uint8_t> column = Column(packed::CIntParams(), values);
    // The count byte is borrowed from the column, so the comparison rests on the coded bytes
    // alone.
    std::vector<std::uint8_t> direct = {column[0]};
    const std::vector<std::uint8_t> coded =
        Coded([&](CBitStream& s) { packed::WriteIntColumn(values.data(), values.size(), s); });
    direct.insert(direct.end(), coded.begin(), coded.end());
    if (direct != column) __builtin_trap();
}

}  // namespace

QUILLON_FUZZ_TARGET(packed_column) {
    {
        std::vector<std::int32_t> bytes, words;
        // Bytes are taken as signed, so 0xFF becomes -1 and small negative values get coded too.
        for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<std::int8_t>(data[i]));
        // Words are little-endian, and one to three bytes left at the end are dropped. The top
        // byte is made unsigned before its shift, since 128 or more shifted by 24 would not fit an
        // int.
        for (std::size_t i = 0; i + 4 <= size; i += 4)
            words.push_back(static_cast<std::int32_t>(data[i] | data[i + 1] << 8 | data[i + 2] << 16 |
                                                      static_cast<std::uint32_t>(data[i + 3]) << 24));
        CheckDirectWriter(bytes);
        CheckDirectWriter(words);
    }
    fuzz::Input in{data, size};
    const std::uint32_t count = in.U8() * 16;
    CBitStream s(0);
    s.OpenMemory(4096, 256);
    for (std::size_t i = 0; i < in.size; ++i) s.WriteBits(in.data + i, 8);
    s.Finish();
    s.RewindForRead();
    s.Seek(0);
    try {
        netcoders::CDeltaFieldCoder coder;
        coder.SetStream(&s);
        coder.Begin();
        std::vector<std::uint32_t> out(count);
        if (count) coder.ReadUInt32s(out.data(), out.size());
        // The skips go on after the values asked for, so the coder is also driven past the end of
        // a short column.
        for (std::uint32_t i = 0; i < 8; ++i) coder.Skip();
        coder.End();
    } catch (CException* e) {
        e->Delete();
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(packed_column) {
    std::mt19937 rng(11);
    std::vector<std::int32_t> zipf, sorted, runs;
    std::int32_t at = 0;
    for (int i = 0; i < 400; ++i) {
        // Small values dominate: a remainder of 500 or more, half of the draws, gives 1, and only
        // remainder 0 gives 1000.
        zipf.push_back(static_cast<std::int32_t>(1000.0 / (1 + rng() % 1000)));
        sorted.push_back(at += static_cast<std::int32_t>(rng() % 9));
        runs.push_back(i / 37);
    }
    // The four bits run through every mix of the options, and mask % 3 rotates the data. Mask 5
    // sets Repeat and HasScale and codes the runs.
    for (int mask = 0; mask < 16; ++mask) {
        packed::CIntParams p;
        p.Repeat = mask & 1;
        p.HasBase = mask & 2;
        p.Base = 100;
        p.HasScale = mask & 4;
        p.Scale = 3;
        p.TreeOnly = mask & 8;
        w.Put("packed_column", Column(p, mask % 3 == 0 ? zipf : mask % 3 == 1 ? sorted : runs));
    }
    // Long enough for the decoder's look-up table, with codes longer than it.
    std::vector<std::int32_t> wide;
    for (int i = 0; i < 3000; ++i) {
        // Nine draws in ten have 0 to 3 bits and the rest up to 30, so a few rare wide values sit
        // among many common small ones. At 30 bits the negated value still fits.
        const std::uint32_t width = rng() % 10 < 9 ? rng() % 4 : rng() % 31;
        wide.push_back(static_cast<std::int32_t>(rng() & ((1u << width) - 1)) * (rng() % 2 ? 1 : -1));
    }
    w.Put("packed_column", Column(packed::CIntParams(), wide));
    // Three values give a count byte of 1, so the decoder asks for 16 and runs past what was
    // stored.
    w.Put("packed_column", Column(packed::CIntParams(), {5, 5, 7}));
    w.Put("packed_column", Column(packed::CIntParams(), {}));
}
