#include "engine/geocode/storages/StorageCodings.h"

#include <cstring>
#include <stdexcept>

#include "engine/geocode/arrays/ArrayCodecs.h"
#include "engine/geocode/blocks/ByteBlocks.h"

namespace geocode {

void WriteIntArray(CLookupFileWriter& w, const std::vector<std::uint32_t>& values, std::uint32_t countBits) {
    std::vector<std::int32_t> array(values.begin(), values.end());
    w.Coded([&](CBitStream& s) { CIntArrayWriter(countBits).Code(array, s); });
}

std::vector<std::uint32_t> ReadIntArray(CLookupFileReader& r, const char* structure, std::uint32_t countBits) {
    std::vector<std::int32_t> array;
    r.Coded(structure, [&](CBitStream& s) { CIntArrayReader(countBits).Code(array, s); });
    return std::vector<std::uint32_t>(array.begin(), array.end());
}

void WriteTextBlock(CLookupFileWriter& w, const std::vector<std::u16string>& texts) {
    std::vector<char16_t> block;
    for (const std::u16string& t : texts) {
        if (t.find_first_of(std::u16string(u"\n\0", 2)) != std::u16string::npos)
            throw std::invalid_argument("a stored text holds a line feed or a 0 unit");
        block.insert(block.end(), t.begin(), t.end());
        block.push_back(u'\n');
    }
    block.push_back(0);
    w.VU(texts.size(), kArrayCountBits);
    if (texts.empty()) return;
    w.Coded([&](CBitStream& s) {
        CLzBlockCompressor compressor;
        WriteByteBlock(reinterpret_cast<const BYTE*>(block.data()), static_cast<std::uint32_t>(2 * block.size()),
                       compressor, s);
    });
}

namespace {

// The first line feed or 0 unit in [q, end), or end; four units a step
// while none of them is one.
char16_t* FindSeparator(char16_t* q, char16_t* const end) {
    constexpr std::uint64_t kOnes = 0x0001000100010001ull, kTops = 0x8000800080008000ull;
    constexpr std::uint64_t kLineFeeds = 0x000A000A000A000Aull;
    auto hasZeroUnit = [](std::uint64_t x) { return ((x - kOnes) & ~x & kTops) != 0; };
    while (end - q >= 4) {
        std::uint64_t w;
        std::memcpy(&w, q, sizeof w);
        if (hasZeroUnit(w) || hasZeroUnit(w ^ kLineFeeds)) break;
        q += 4;
    }
    while (q < end && *q != u'\n' && *q != 0) ++q;
    return q;
}

}  // namespace

void ReadTextBlock(CLookupFileReader& r, const char* structure, STextBlock& out) {
    out.starts.clear();
    const std::uint32_t n = r.VU(kArrayCountBits, structure);
    if (n == 0) return;
    // Each text costs at least its line feed, two bytes of the block.
    std::uint32_t bytes = 0;
    r.Coded(structure, [&](CBitStream& s) {
        CLzBlockDecompressor decompressor;
        bytes = ReadByteBlock(s, decompressor, out.units);
    });
    if (bytes / 2 < n) r.Fail(structure, "text block of " + std::to_string(bytes) + " bytes for " + std::to_string(n) + " texts");
    // Texts are cut in place: each separator becomes the text's end.
    char16_t* const base = out.units.data();
    char16_t* p = base;
    char16_t* const end = base + bytes / 2;
    out.starts.reserve(n);
    while (out.starts.size() < n) {
        char16_t* const q = FindSeparator(p, end);
        if (q == end) {
            out.starts.clear();
            r.Fail(structure, "text block ends inside a text");
        }
        *q = 0;
        out.starts.push_back(static_cast<std::uint32_t>(p - base));
        p = q + 1;
    }
}

std::vector<std::u16string> ReadTextBlock(CLookupFileReader& r, const char* structure) {
    STextBlock block;
    ReadTextBlock(r, structure, block);
    std::vector<std::u16string> texts;
    texts.reserve(block.size());
    for (std::size_t k = 0; k < block.size(); ++k) texts.emplace_back(block[k]);
    return texts;
}

const SStorageCodecs& FileStorageCodecs() {
    static const SStorageCodecs codecs = [] {
        SStorageCodecs c;
        c.readPositions = [](CLookupFileReader& r, const char* what) { return ReadIntArray(r, what); };
        c.readValues = c.readPositions;
        c.readPostingValues = [](CLookupFileReader& r, const char* what) {
            return ReadIntArray(r, what, kPostingCountBits);
        };
        c.readTexts = [](CLookupFileReader& r, const char* what) { return ReadTextBlock(r, what); };
        c.readTextBlock = [](CLookupFileReader& r, const char* what, STextBlock& out) { ReadTextBlock(r, what, out); };
        return c;
    }();
    return codecs;
}

BatchCoder<std::u16string> TextBlockCoder() { return WriteTextBlock; }

PositionCoder IntArrayCoder(std::uint32_t countBits) {
    return [countBits](CLookupFileWriter& w, const std::vector<std::uint32_t>& v) { WriteIntArray(w, v, countBits); };
}

namespace {

template <class T>
std::uint32_t WriteStorage(CLookupFileWriter& w, const std::vector<T>& items, BatchCoder<T> coder,
                           std::uint32_t perBlock) {
    if (perBlock == 0) throw std::invalid_argument("a storage block holds at least one element");
    CBlockedListWriter<T> list;
    list.Begin(w, std::move(coder), IntArrayCoder(), perBlock);
    for (const T& item : items) list.Add(item);
    list.Close();
    return list.Start();
}

}  // namespace

std::uint32_t WriteStringStorage(CLookupFileWriter& w, const std::vector<std::u16string>& texts,
                                 std::uint32_t perBlock) {
    return WriteStorage(w, texts, TextBlockCoder(), perBlock);
}

std::uint32_t WriteIntStorage(CLookupFileWriter& w, const std::vector<std::uint32_t>& values, std::uint32_t perBlock) {
    return WriteStorage(w, values, IntArrayCoder(), perBlock);
}

}  // namespace geocode
