// Decoder of the kind Blob (layout: Compressor/blobCompr.h).
//
// Output: value kind 11, stride 16, one CDecodedBytesRecord per row (null
// rows: length -1), the bytes of all values behind the records.
#include <algorithm>
#include <cstring>

#include "engine/Decompressor/ColumnDecoders.h"
#include "engine/Decompressor/TextBlock.h"
#include "engine/Decompressor/bitCompr.h"
#include "engine/Decompressor/hufftree.h"

namespace kvodb_utils {

namespace {

constexpr const char* kFile = "Decompressor\\Blob";
constexpr std::int32_t kBytesKind = 11;
constexpr std::int32_t kStride = sizeof(CDecodedBytesRecord);

[[noreturn]] void Raise(int line, const char* text) { decore::ThrowMessage(decore::SourcePosition(kFile, line), text); }

// Setup keeps the head fields in members for the Decode that follows on the same object. After the
// head come the null bits, if there are any, and then the non-null values, each starting on a byte
// boundary with its own length.
class CBlobDecoder final : public CColumnDecoder {
public:
    void Setup(CDecompressor& d) override {
        CBitReader& r = d.Reader();
        const std::int32_t rows = d.Rows(kStride);
        r.AlignByte();
        m_count = r.ReadBits(32);
        // With no values the whole output is built here, since Decode will not be called. For zero
        // rows p is null and the loop does not run.
        if (m_count == 0) {
            CheckHeadInside(d);
            BYTE* p = d.PrepareValues(kBytesKind, kStride, rows, 0);
            for (std::int32_t i = 0; i < rows; ++i) {
                const CDecodedBytesRecord rec{-1, 0, nullptr};
                std::memcpy(p + std::size_t(i) * kStride, &rec, sizeof rec);
            }
            if (rows) d.Output()->flags = kBlockHasNulls | kBlockAllNull;
            d.SetNothingToDecode();
            return;
        }
        if (m_count > static_cast<std::uint32_t>(rows)) Raise(__LINE__, "blob count exceeds the row count");
        // Tested before the resize: 1000 offsets need 32000 bits still unread.
        if (std::uint64_t{m_count} * 32 > r.Remaining()) CBitReader::Fail(__LINE__);
        m_offsets.resize(m_count);
        for (std::uint32_t k = 0; k < m_count; ++k) m_offsets[k] = r.ReadBits(32);
        m_nulls = r.ReadBit() != 0;
        m_huffman = r.ReadBit() != 0;
        m_total = r.ReadVar5();
        // Without null flags, value k belongs to row k, so the two counts must agree.
        if (!m_nulls && m_count != static_cast<std::uint32_t>(rows)) Raise(__LINE__, "blob count differs from the row count");
        if (m_nulls) m_nullReader.ReadHeader(r);
        if (m_huffman) {
            ReadTree(r, m_tree, true, kFile);
            if (m_tree.count == 0) Raise(__LINE__, "empty huffman tree");
            for (std::uint32_t v : m_tree.leaves)
                if (v > 255) Raise(__LINE__, "bad byte in blob tree");
            // A single leaf needs no code table; Decode fills such values with that one byte.
            if (m_tree.count > 1) m_table.Build(m_tree, m_tree.leaves.data());
        }
        // Raw bytes and multi-leaf codes take at least one bit each.
        const bool free = m_huffman && m_tree.count == 1;
        // A single-leaf tree spends no bits per byte, so the column size says nothing about its
        // total and only the output limit below bounds it.
        if (!free && m_total > std::uint64_t{r.Size()} * 8) Raise(__LINE__, "blob total exceeds the column");
        if (std::uint64_t{m_total} + std::uint64_t(rows) * kStride > kMaxBlockOutputBytes)
            Raise(__LINE__, "blob column too large");
    }

    void Decode(CDecompressor& d) override {
        CBitReader& r = d.Reader();
        const std::int32_t rows = d.Rows(kStride);
        d.PrepareValues(kBytesKind, kStride, rows, 0);
        CDecodedBlock* out = d.Output();
        const std::size_t recordBytes = std::size_t(rows) * kStride;
        // PrepareValues sized the block for the records alone; now the text area is added. The
        // base pointer is taken after this, and the block must not be resized later, because the
        // records store pointers into it.
        out->values.Resize(static_cast<std::uint32_t>(recordBytes + m_total));
        BYTE* base = out->values.GetWritableData();
        out->values.EndWrite();
        BYTE* text = base + recordBytes;
        const std::uint8_t* nullBytes = nullptr;
        std::int32_t nullRows = 0;
        if (m_nulls) {
            m_nullReader.Decode(r, rows);
            nullBytes = m_nullReader.GetBuffer(&nullRows);
            // This match guarantees that the spreading loop at the end finds exactly one record
            // for each non-null row.
            if (static_cast<std::uint32_t>(rows - nullRows) != m_count)
                Raise(__LINE__, "null flags do not match the blob values");
        }
        // Values into the first m_count records, spread over the rows below.
        std::uint64_t used = 0;
        for (std::uint32_t k = 0; k < m_count; ++k) {
            r.AlignByte();
            // Offsets count from the start of the column, including the V9 sums, and point at the
            // value's length field.
            if (r.Position() / 8 != m_offsets[k]) Raise(__LINE__, "corrupted blob offsets");
            std::uint32_t len = 0;
            for (int shift = 0;; shift += 7) {
                const std::uint32_t b = r.ReadBits(8);
                // The length comes in groups of 7 bits, lowest first, with the top bit meaning
                // that more follow: 0xAC 0x02 gives 44 + (2 << 7) = 300. A sixth byte would need a
                // shift by 35, too wide for 32 bits, so it is refused before the shift.
                if (shift > 28) Raise(__LINE__, "corrupted blob length");
                len |= (b & 0x7Fu) << shift;
                if (!(b & 0x80u)) break;
            }
            // Keeps the write inside the text area; used never exceeds m_total, so the subtraction
            // cannot wrap.
            if (len > m_total - used) Raise(__LINE__, "blob lengths exceed the total");
            BYTE* dst = text + used;
            if (!m_huffman) {
                const std::uint64_t start = r.Position();
                // Raw values are stored padded to a multiple of 4 bytes: a length of 5 takes up 8
                // bytes, of which 5 are copied.
                const std::uint64_t padded = (std::uint64_t{len} + 3) / 4 * 4;
                r.SkipBytes(padded);
                std::memcpy(dst, r.Data() + start / 8, len);
            } else if (m_tree.count == 1) {
                std::memset(dst, static_cast<int>(m_tree.leaves[0]), len);
            } else {
                const unsigned maxBits = m_table.MaxDepth();
                std::uint32_t b = 0;
                while (b < len) {
                    // The position is checked once per batch instead of once per byte. The minimum
                    // of 1 keeps the loop moving when SafeSteps returns 0.
                    const std::uint64_t safe = std::max<std::uint64_t>(1, r.SafeSteps(maxBits));
                    const std::uint32_t end = static_cast<std::uint32_t>(std::min<std::uint64_t>(safe, len - b) + b);
                    for (; b < end; ++b) {
                        // The low 8 bits of an entry are the bits to skip and the rest is the
                        // byte: 0x4103 skips 3 bits and writes 0x41.
                        const std::uint32_t e = m_table.Lookup(r.Peek64());
                        r.SkipUnchecked(e & 0xFFu);
                        dst[b] = static_cast<BYTE>(e >> 8);
                    }
                    r.Check();
                }
            }
            const CDecodedBytesRecord rec{static_cast<std::int32_t>(len), 0, dst};
            std::memcpy(base + std::size_t(k) * kStride, &rec, sizeof rec);
            used += len;
        }
        if (used != m_total) Raise(__LINE__, "blob lengths differ from the total");
        if (m_nulls) {
            // Going backwards, next never passes i, so no record is overwritten before it is
            // moved. With null bytes 0, 1, 0, 1 and two values, row 2 takes record 1 and row 0
            // keeps record 0.
            std::int64_t next = static_cast<std::int64_t>(m_count) - 1;
            for (std::int32_t i = rows - 1; i >= 0; --i) {
                BYTE* slot = base + std::size_t(i) * kStride;
                if (nullBytes[i]) {
                    const CDecodedBytesRecord rec{-1, 0, nullptr};
                    std::memcpy(slot, &rec, sizeof rec);
                } else {
                    std::memmove(slot, base + std::size_t(next) * kStride, kStride);
                    --next;
                }
            }
            if (nullRows) out->flags |= kBlockHasNulls;
            if (nullRows == rows) out->flags |= kBlockAllNull;
        }
    }

private:
    std::uint32_t m_count = 0;
    std::vector<std::uint32_t> m_offsets;
    bool m_nulls = false;
    bool m_huffman = false;
    // Sum of the value lengths in bytes, without length fields or padding.
    std::uint32_t m_total = 0;
    CBitDecompressor m_nullReader;
    CStoredTree m_tree;
    CHuffmanTable m_table;
};

}  // namespace

std::unique_ptr<CColumnDecoder> CreateBlobDecoder(CdfKind, bool) { return std::make_unique<CBlobDecoder>(); }

}  // namespace kvodb_utils
