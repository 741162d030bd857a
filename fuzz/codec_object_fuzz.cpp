// The readers of the codec object family: one selector byte, then the bits
// one reader takes: 0 section header, 1 section directory, 2 physical-field
// section (current layout), 3 physical-field section (first layout), 4
// logical-field section (first layout), 5 info section, 6 Huffman table
// (current), 7 Huffman table (first layout), 8 value descriptor (first
// layout, minor 0), 9 value descriptor (minor 1), 10 text-key encoder info.
// A reader may refuse the bits with its exception; it never reads past them.
#include <cstdint>
#include <vector>

#include "engine/codecs/descriptors/ValueDescriptor.h"
#include "engine/codecs/huffman/HuffmanCoder.h"
#include "engine/codecs/keys/KeyEncoders.h"
#include "engine/codecs/kvi/SectionFile.h"
#include "engine/codecs/object/CodecFactory.h"
#include "engine/codecs/sections/Sections.h"
#include "fuzz/FuzzTarget.h"

namespace {

using namespace kvcodec;

void ReadOne(std::uint8_t selector, CBitReader& in) {
    switch (selector % 11) {
    case 0: {
        SSectionHeader h;
        ReadSectionHeader(in, h);
        break;
    }
    case 1: {
        std::vector<std::pair<GUID, std::uint64_t>> d;
        ReadSectionDirectory(in, d);
        break;
    }
    case 2: CPhysicalFieldSection(kCodecVersion).ReadBits(in); break;
    case 3: CPhysicalFieldSection(0x0000).ReadBits(in); break;
    case 4: CLogicalFieldSection(0x0000).ReadBits(in); break;
    case 5: CInfoSection(kCodecVersion).ReadBits(in); break;
    case 6: CHuffmanCoder(kCodecVersion).ReadBits(in); break;
    case 7: CHuffmanCoder(0x0001).ReadBits(in); break;
    case 8:
    case 9: {
        const std::int32_t number = static_cast<std::int32_t>(in.ReadBits(3));
        auto d = CreateDescriptorOfNumber(selector % 11 == 8 ? 0x0000 : 0x0001, number > 4 ? 7 : number);
        if (d) d->ReadBits(in);
        break;
    }
    case 10: {
        const auto rows = KeyEncoderFactory().Rows();
        auto e = KeyEncoderFactory().Create(rows[in.ReadBits(3) % rows.size()].id);
        e->ReadBits(in);
        break;
    }
    }
}

}  // namespace

QUILLON_FUZZ_TARGET(codec_object) {
    if (size < 1) return 0;
    // A private copy: a read past it is caught by the sanitizers.
    const std::vector<std::uint8_t> bits(data + 1, data + size);
    CBitReader in(bits.data(), bits.size());
    try {
        ReadOne(data[0], in);
    } catch (const WKVO::KvoException&) {
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(codec_object) {
    // Huffman table of three leaves.
    CHuffmanCoder h(kCodecVersion);
    h.Build({{10, 1}, {11, 1}, {12, 2}}, true);
    std::vector<std::uint8_t> seed{6};
    CBitWriter w2(seed);
    h.WriteBits(w2);
    w.Put("codec_object", seed);
    // A physical-field section of two fields.
    CPhysicalFieldSection phys(kCodecVersion);
    phys.NewChild().parameter = 300;
    phys.NewChild();
    CMemoryOutputStream out;
    phys.Write(out);
    std::vector<std::uint8_t> p{2};
    p.insert(p.end(), out.Bytes().begin(), out.Bytes().end());
    w.Put("codec_object", p);
    // An info section.
    CInfoSection info(kCodecVersion);
    info.numberA = 3;
    CMemoryOutputStream io;
    info.Write(io);
    std::vector<std::uint8_t> i{5};
    i.insert(i.end(), io.Bytes().begin(), io.Bytes().end());
    w.Put("codec_object", i);
}
