/*
 * Writes a column of byte blocks in one pass over the collected values, after a first pass has
 * counted bytes, nulls and length prefixes. The counts decide between raw bytes and Huffman codes
 * and size the output buffer. The offset table sits ahead of the data it describes, so it is
 * written as zeros, filled in memory while the values go out, and patched at the end together with
 * the header sum.
 */
#include "engine/Compressor/blobCompr.h"

#include <cstring>

#include "engine/Compressor/classCoder.h"
#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"

namespace kvodb_utils {

namespace {
constexpr const char* kFile = "Compressor\\cdfBlob";

// Adds up the four bytes of every word, so 0x00000103 counts as 1 + 3 = 4.
std::uint32_t ByteSum(const std::vector<std::uint32_t>& words) {
    std::uint32_t sum = 0;
    for (std::uint32_t w : words) sum += (w & 0xFFu) + ((w >> 8) & 0xFFu) + ((w >> 16) & 0xFFu) + (w >> 24);
    return sum;
}
}  // namespace

void CdfBlobCompressor::Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) {
    if (!newFormat) decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "Blob in V2-version does not supported");
    m_out = out;
    m_collector.Collect(values, false);
    const std::vector<CValueBytes>& vals = m_collector.Values();
    const std::size_t n = vals.size();
    std::memset(m_histogram, 0, sizeof m_histogram);
    m_nullBits.assign((n + 7) / 8, 0);
    std::uint64_t nullCount = 0, total = 0, estimate = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const CValueBytes& v = vals[i];
        if (v.null) {
            m_nullBits[i / 8] = static_cast<std::uint8_t>(m_nullBits[i / 8] | (1u << (i % 8)));
            ++nullCount;
            continue;
        }
        for (std::uint32_t k = 0; k < v.size; ++k) ++m_histogram[v.data[k]];
        total += v.size;
        std::uint32_t len = v.size;
        // Counts the bytes of the Var7 length, 7 bits each. The do loop charges one byte even for
        // length 0; length 300 takes two passes, 16 bits.
        do {
            estimate += 8;
            len >>= 7;
        } while (len);
    }
    if (total > 0x7FFFFFFFu) decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "Blob column too large");
    const std::uint64_t count = n - nullCount;
    // Also taken for a column without rows. It returns before the tree is built, so the code below
    // can rely on at least one non-null value.
    if (count == 0) {
        out->Reserve(20);
        out->AlignByte();
        out->WriteWord(0);
        const std::uint16_t first = out->AlignAndSum();
        out->WriteHeader(first, out->AlignAndSum());
        out->Finish();
        return;
    }
    if (nullCount) estimate += m_nullCoder.Analyze(m_nullBits.data(), static_cast<int>(n));
    std::uint64_t treeCost = m_tree.Build(m_histogram, 256);
    treeCost += m_tree.EstimateSize(true, 0);
    // A tie stays raw. When all non-null values are empty, total is 0 and the test can't hold, so
    // no tree is written.
    const bool huffman = treeCost < 8 * total;
    estimate += huffman ? treeCost : 8 * total;
    // Per value beyond the estimate: its table word, up to 3 padding bytes
    // and an alignment byte.
    out->Reserve(ReserveFor(estimate, 8 * count + 44));
    out->AlignByte();
    const int tablePos = out->GetBytePosition();
    m_table.assign(count + 1, 0);
    out->WriteZeroBytes(static_cast<unsigned>(4 * (count + 1)));
    out->WriteBit(nullCount ? 1 : 0);
    out->WriteBit(huffman ? 1 : 0);
    out->WriteVar5(static_cast<std::uint32_t>(total));
    if (nullCount) m_nullCoder.WriteHeader(out);
    if (huffman) m_tree.WriteTree(out, true);
    const std::uint16_t first = out->AlignAndSum();
    if (nullCount) m_nullCoder.WriteBody(out);
    const std::uint32_t* codes = m_tree.GetCodeTable();
    std::size_t k = 0;
    for (const CValueBytes& v : vals) {
        if (v.null) continue;
        out->AlignByte();
        // Taken before the length is written, so the offset leads to the length. Nulls get no
        // entry: for rows null, A, B, entry 1 is A and entry 2 is B, and the null bits are needed
        // to map rows to entries.
        m_table[++k] = static_cast<std::uint32_t>(out->GetBytePosition());
        out->WriteVar7(v.size);
        if (huffman) {
            for (std::uint32_t b = 0; b < v.size; ++b) {
                // A table entry packs the code in the low 24 bits and its length in the top 8:
                // 0x03000005 is the value 5 in 3 bits.
                const std::uint32_t c = codes[v.data[b]];
                out->WriteBits(c & 0xFFFFFFu, c >> 24);
            }
        } else {
            std::uint32_t b = 0;
            for (; b + 4 <= v.size; b += 4) {
                std::uint32_t w;
                std::memcpy(&w, v.data + b, 4);
                out->WriteWord(w);
            }
            if (b < v.size) {
                std::uint32_t w = 0;
                // Copies just the remaining bytes, since a full word would read past the block. A
                // 6-byte value thus takes two words, the last two bytes zero.
                std::memcpy(&w, v.data + b, v.size - b);
                out->WriteWord(w);
            }
        }
    }
    m_table[0] = static_cast<std::uint32_t>(count);
    std::vector<std::uint8_t> bytes(m_table.size() * 4);
    for (std::size_t j = 0; j < m_table.size(); ++j)
        decore::StoreUInt32(bytes.data() + 4 * j, m_table[j]);
    out->WriteAt(tablePos, bytes.data(), static_cast<int>(bytes.size()));
    // The first sum was taken while the table was zero: add the table's bytes.
    const auto corrected = static_cast<std::uint16_t>(first + ByteSum(m_table));
    out->WriteHeader(corrected, out->AlignAndSum());
    out->Finish();
}

}  // namespace kvodb_utils
