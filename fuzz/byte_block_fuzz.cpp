// The byte-block reader of the lookup index over damaged input: the input is
// one byte block as the index stores it (raw or LZ-coded).
#include <random>
#include <string>
#include <vector>

#include "engine/geocode/blocks/ByteBlocks.h"
#include "engine/network/model/BitStream.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"

namespace {

// A readable memory stream holding the bytes (padded to whole words).
void Load(CBitStream& s, const std::uint8_t* data, std::size_t size) {
    s.OpenMemory(4096, 256);
    for (std::size_t i = 0; i < size; ++i) s.WriteBits(data + i, 8);
    // Finish ends the writing, and only then can the stream be rewound and read from bit 0.
    s.Finish();
    s.RewindForRead();
    s.Seek(0);
}

std::vector<std::uint8_t> Block(const std::vector<BYTE>& text) {
    CBitStream w(0);
    w.OpenMemory(4096, 256);
    geocode::CLzBlockCompressor c;
    geocode::WriteByteBlock(text.data(), static_cast<std::uint32_t>(text.size()), c, w);
    // The result of Finish is taken as the length in bytes; that many 8-bit reads copy the block
    // out.
    const std::uint32_t n = w.Finish();
    w.RewindForRead();
    w.Seek(0);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out) w.ReadBits(&b, 8);
    return out;
}

}  // namespace

QUILLON_FUZZ_TARGET(byte_block) {
    CBitStream s(0);
    Load(s, data, size);
    geocode::CLzBlockDecompressor d;
    std::vector<char16_t> buffer;
    try {
        // Each read goes on where the last one stopped, with the same decompressor and buffer, so
        // state left by one block meets the next. A seed holds a single block, so the later reads
        // run into its end.
        for (int i = 0; i < 4; ++i) geocode::ReadByteBlock(s, d, buffer);
    } catch (CException* e) {
        // MFC exceptions are thrown as pointers, and the catcher has to delete them.
        e->Delete();
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(byte_block) {
    auto text = [](const std::u16string& t) {
        const BYTE* p = reinterpret_cast<const BYTE*>(t.data());
        return std::vector<BYTE>(p, p + 2 * t.size());
    };
    w.Put("byte_block", Block(text(u"A\n\nBC\n")));
    w.Put("byte_block", Block(text(u"MAIN STREET\nMAIN ST\nMAINZ\nMALMO\nMANCHESTER\nMANDALAY\n")));
    w.Put("byte_block", Block(std::vector<BYTE>(300, 'z')));
    w.Put("byte_block", Block(std::vector<BYTE>{'h', 'i'}));
    std::mt19937 rng(5);
    std::vector<BYTE> mixed(2000);
    // The fixed generator seed gives the same bytes on each run; a and b are each twice as likely
    // as c.
    for (auto& b : mixed) b = static_cast<BYTE>("abcab"[rng() % 5]);
    w.Put("byte_block", Block(mixed));
}
