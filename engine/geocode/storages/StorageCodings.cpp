#include "engine/geocode/storages/StorageCodings.h"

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

std::vector<std::u16string> ReadTextBlock(CLookupFileReader& r, const char* structure) {
    const std::uint32_t n = r.VU(kArrayCountBits, structure);
    std::vector<std::u16string> texts;
    if (n == 0) return texts;
    // Each text costs at least its line feed, two bytes of the block.
    std::vector<char16_t> buffer;
    std::uint32_t bytes = 0;
    r.Coded(structure, [&](CBitStream& s) {
        CLzBlockDecompressor decompressor;
        bytes = ReadByteBlock(s, decompressor, buffer);
    });
    if (bytes / 2 < n) r.Fail(structure, "text block of " + std::to_string(bytes) + " bytes for " + std::to_string(n) + " texts");
    const char16_t* p = buffer.data();
    const char16_t* end = p + bytes / 2;
    texts.reserve(n);
    while (texts.size() < n) {
        const char16_t* q = p;
        while (q < end && *q != u'\n' && *q != 0) ++q;
        if (q == end) r.Fail(structure, "text block ends inside a text");
        texts.emplace_back(p, q);
        p = q + 1;
    }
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
        c.readTexts = ReadTextBlock;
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
