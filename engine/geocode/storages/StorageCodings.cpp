/*
 * Turns batches of integers and texts into coded blocks of a lookup file and back, and strings
 * such blocks into whole storages. Integers travel as one packed column; texts are joined into a
 * single run of UTF-16 units, compressed as bytes, and split again at their separators when read.
 * The writing side is handed to a block list writer as coder functions, the reading side as one
 * shared table of functions. Writer and reader must use the same width for the count in front of a
 * block, since the layout has no field for it.
 */
#include "engine/geocode/storages/StorageCodings.h"

#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <stdexcept>
#include <utility>

#include "engine/geocode/arrays/ArrayCodecs.h"
#include "engine/geocode/blocks/ByteBlocks.h"

namespace geocode {

void WriteIntArray(CLookupFileWriter& w, const std::vector<std::uint32_t>& values, std::uint32_t countBits) {
    // The values' bits as signed: the same object representation.
    const auto* array = reinterpret_cast<const std::int32_t*>(values.data());
    w.Coded([&](CBitStream& s) { CIntArrayWriter::Write(array, values.size(), countBits, s); });
}

std::vector<std::uint32_t> ReadIntArray(CLookupFileReader& r, const char* structure, std::uint32_t countBits) {
    // The column decodes into signed integers and the conversion back is modulo 2^32, so a stored
    // 4294967295, decoded as -1, comes out as 4294967295 again.
    std::vector<std::int32_t> array;
    r.Coded(structure, [&](CBitStream& s) { CIntArrayReader(countBits).Code(array, s); });
    return std::vector<std::uint32_t>(array.begin(), array.end());
}

void WriteTextBlock(CLookupFileWriter& w, const std::vector<std::u16string>& texts) {
    std::vector<char16_t> block;
    for (const std::u16string& t : texts) {
        // The length 2 is given because a string built from the pointer alone would end at the 0
        // and look for line feeds only. A refusal comes before anything is written to w.
        if (t.find_first_of(std::u16string(u"\n\0", 2)) != std::u16string::npos)
            throw std::invalid_argument("a stored text holds a line feed or a 0 unit");
        block.insert(block.end(), t.begin(), t.end());
        block.push_back(u'\n');
    }
    // For the texts "ab" and "c" the block is a, b, LF, c, LF; the closing 0 makes it six units,
    // twelve bytes.
    WriteJoinedTextBlock(w, texts.size(), block);
}

void WriteJoinedTextBlock(CLookupFileWriter& w, std::size_t count, std::vector<char16_t>& block) {
    block.push_back(0);
    w.VU(count, kArrayCountBits);
    // An empty batch is its count alone. ReadTextBlock stops at the same point, so writing a byte
    // block here would shift whatever is read next.
    if (count == 0) return;
    w.Coded([&](CBitStream& s) {
        CLzBlockCompressor compressor;
        WriteByteBlock(reinterpret_cast<const BYTE*>(block.data()), static_cast<std::uint32_t>(2 * block.size()),
                       compressor, s);
    });
}

namespace {

// Calls cut(q) for each line feed or 0 unit q of [p, end) in order, until
// cut answers false; eight units a step where SSE2 is there.
template <class Cut>
void ForEachSeparator(char16_t* p, char16_t* const end, Cut cut) {
#if defined(__SSE2__)
    const __m128i lineFeeds = _mm_set1_epi16(u'\n'), zeros = _mm_setzero_si128();
    for (; end - p >= 8; p += 8) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(w, lineFeeds), _mm_cmpeq_epi16(w, zeros));
        // Two mask bits a unit; the low one of each pair is kept.
        std::uint32_t mask = static_cast<std::uint32_t>(_mm_movemask_epi8(hit)) & 0x5555u;
        // Hits at units 2 and 5 give the byte mask 0x0C30, cut down to 0x0410: bits 4 and 10,
        // halved to 2 and 5. Clearing the lowest set bit each round visits them in ascending
        // order, and cut may overwrite the units because the mask is already taken.
        for (; mask; mask &= mask - 1)
            if (!cut(p + std::countr_zero(mask) / 2)) return;
    }
#endif
    for (; p < end; ++p)
        if ((*p == u'\n' || *p == 0) && !cut(p)) return;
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
    // Checked ahead of the reserve below, so a damaged count cannot ask for more entries than the
    // decoded bytes have units.
    if (bytes / 2 < n) r.Fail(structure, "text block of " + std::to_string(bytes) + " bytes for " + std::to_string(n) + " texts");
    // Texts are cut in place: each separator becomes the text's end.
    char16_t* const base = out.units.data();
    out.starts.reserve(n);
    std::uint32_t start = 0;
    // With n = 2 the units a, b, LF, c, LF, 0 give the starts 0 and 3. The second cut answers
    // false, so the closing 0 is not visited.
    ForEachSeparator(base, base + bytes / 2, [&](char16_t* q) {
        *q = 0;
        out.starts.push_back(start);
        start = static_cast<std::uint32_t>(q - base) + 1;
        return out.starts.size() < n;
    });
    if (out.starts.size() < n) {
        // No half-cut list of texts is left behind in out.
        out.starts.clear();
        r.Fail(structure, "text block ends inside a text");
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
        // Posting values have the wider count; reading them with the 7-bit default would misplace
        // everything after the count.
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
    // The width is captured by value, so the coder can outlive this call.
    return [countBits](CLookupFileWriter& w, const std::vector<std::uint32_t>& v) { WriteIntArray(w, v, countBits); };
}

namespace {

template <class T>
std::uint32_t WriteStorage(CLookupFileWriter& w, const std::vector<T>& items, BatchCoder<T> coder,
                           std::uint32_t perBlock) {
    if (perBlock == 0) throw std::invalid_argument("a storage block holds at least one element");
    CBlockedListWriter<T> list;
    // Begin comes before the first Add, and the position is asked for after Close. The second
    // coder, for positions, keeps the default count width whatever coder the elements use.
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

std::uint32_t WriteStringStorage(CLookupFileWriter& w, const std::vector<std::u16string>& texts, std::uint32_t perBlock,
                                 BatchCoder<std::u16string> coder) {
    return WriteStorage(w, texts, std::move(coder), perBlock);
}

std::uint32_t WriteIntStorage(CLookupFileWriter& w, const std::vector<std::uint32_t>& values, std::uint32_t perBlock) {
    return WriteStorage(w, values, IntArrayCoder(), perBlock);
}

}  // namespace geocode
