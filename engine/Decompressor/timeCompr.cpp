// Decoder of the kind Time (layout: Compressor/timeCompr.h).
//
// Output: value kind 9, stride 16, per row {int64 seconds, int32
// milliseconds, 4 zero bytes}, then one null byte per row when the header's
// nullFlag is set.
#include <algorithm>
#include <cstring>

#include "engine/Decompressor/ColumnDecoders.h"
#include "engine/Decompressor/TextBlock.h"
#include "engine/Decompressor/numlen.h"
#include "engine/Decompressor/refDecompressor.h"

namespace kvodb_utils {

namespace {

constexpr const char* kFile = "Decompressor\\Time";
constexpr std::int32_t kTimeKind = 9;
constexpr std::int32_t kStride = 16;

// Turns coded seconds with optional milliseconds into fixed 16-byte records. Setup reads the
// header and completes an all-null column by itself; otherwise Decode stores the seconds as coded,
// and PostStep must follow to add the base or sum up the differences. Milliseconds are final once
// Decode has stored them.
class CTimeDecoder final : public CColumnDecoder {
public:
    void Setup(CDecompressor& d) override {
        CBitReader& r = d.Reader();
        const std::int32_t rows = d.Rows(kStride + 1);
        m_allNull = r.ReadBit() != 0;
        if (m_allNull) {
            CheckHeadInside(d);
            BYTE* p = d.PrepareValues(kTimeKind, kStride, rows, 1);
            if (rows) {
                std::memset(p, 0, std::size_t(rows) * kStride);
                std::memset(p + std::size_t(rows) * kStride, 1, std::size_t(rows));
                d.Output()->flags = kBlockHasNulls | kBlockAllNull;
            }
            d.SetNothingToDecode();
            return;
        }
        // Gives 0, 1 or 3: a first bit of 0 has no second bit, 1 then 0 gives 1, and 1 then 1
        // gives 3. Mode 0 has no milliseconds, mode 1 has 10 plain bits per non-null row, and mode
        // 3 reads them through m_ms.
        m_mode = r.ReadBit();
        if (m_mode) m_mode += 2 * r.ReadBit();
        ReadNumLenFields(r, true, true, m_fields, kFile);
        ReadTree(r, m_tree, true, kFile);
        if (m_tree.count == 0) Raise(__LINE__, "empty huffman tree");
        const std::int64_t nullLeaf = m_fields.nullFlag ? static_cast<std::int64_t>(m_fields.nullValue) : -1;
        m_numbers.Prepare(m_tree, true, nullLeaf, false, kFile);
        // This header follows the tree of the seconds and refuses a null flag, so Decode has no
        // use for msNull.
        if (m_mode == 3) m_ms.ReadHeader(r, true, false);
    }

    void Decode(CDecompressor& d) override {
        const std::int32_t rows = d.Rows(kStride + 1);
        BYTE* p = d.PrepareValues(kTimeKind, kStride, rows, m_fields.nullFlag ? 1 : 0);
        if (rows == 0) return;
        // Null rows stay zero records this way, and the 4 bytes after the milliseconds are not
        // written again later.
        std::memset(p, 0, std::size_t(rows) * kStride);
        std::uint8_t* nulls = m_fields.nullFlag ? p + std::size_t(rows) * kStride : nullptr;
        CBitReader& r = d.Reader();
        // Bounds the bits of one row, seconds and milliseconds together, so a step counted by
        // SafeSteps covers both reads.
        const std::uint64_t maxBits = m_numbers.MaxBits() + (m_mode == 3 ? m_ms.MaxBits() : m_mode == 1 ? 10 : 0);
        const CNumLenFast fast = m_numbers.Fast();
        const std::uint8_t* data = r.Data();
        m_ms.ResetPrevious();
        std::int32_t i = 0;
        while (i < rows) {
            // Unchecked within the steps the remaining bits allow; one checked
            // row at a time near the end.
            const std::uint64_t safe = std::max<std::uint64_t>(1, r.SafeSteps(maxBits));
            // With rows 100, i 40 and safe 25 the batch ends at 65; with safe at 1 it ends at 41.
            // The minimum is taken in 64 bits, so a large safe cannot overflow the 32-bit index.
            const std::int32_t end = static_cast<std::int32_t>(std::min<std::uint64_t>(safe, std::uint64_t(rows - i)) + std::uint64_t(i));
            for (; i < end; ++i) {
                BYTE* rec = p + std::size_t(i) * kStride;
                bool isNull = false;
                std::uint64_t pos = r.Position();
                const std::uint64_t s = fast.Read(data, pos, isNull);
                r.SetPositionUnchecked(pos);
                // A null row has no milliseconds in the stream, so reading them would shift all
                // later rows. A null leaf exists just when nullFlag is set, and then nulls points
                // at the null bytes.
                if (isNull) {
                    nulls[i] = 1;
                    continue;
                }
                std::uint32_t ms = 0;
                if (m_mode == 3) {
                    bool msNull = false;
                    ms = m_ms.NextUnchecked(r, msNull);
                } else if (m_mode == 1) {
                    ms = static_cast<std::uint32_t>(r.Peek64() & 0x3FFu);
                    r.SkipUnchecked(10);
                }
                std::memcpy(rec, &s, 8);
                std::memcpy(rec + 8, &ms, 4);
            }
            r.Check();
        }
    }

    void PostStep(CDecompressor& d) override {
        CDecodedBlock* out = d.Output();
        const std::int32_t rows = out->rowCount;
        if (rows == 0) return;
        BYTE* p = d.OutputBytes();
        const std::uint8_t* nulls = m_fields.nullFlag ? p + std::size_t(rows) * kStride : nullptr;
        const std::uint64_t base = m_fields.base;
        std::uint64_t sum = 0;
        std::int32_t nullRows = 0;
        for (std::int32_t i = 0; i < rows; ++i) {
            // Null rows leave the sum as it is: differences 100, null, 5 give 100, null, 105. The
            // sum is unsigned and wraps, so a negative difference stored modulo 2^64 comes out
            // right.
            if (nulls && nulls[i]) {
                ++nullRows;
                continue;
            }
            BYTE* rec = p + std::size_t(i) * kStride;
            std::uint64_t s;
            std::memcpy(&s, rec, 8);
            if (m_fields.baseFlag) {
                s += base;
            } else {
                sum += s;
                s = sum;
            }
            std::memcpy(rec, &s, 8);
        }
        if (nullRows) out->flags |= kBlockHasNulls;
        // rows is above 0 here because of the early return, so an empty block is not marked all
        // null.
        if (nullRows == rows) out->flags |= kBlockAllNull;
    }

private:
    [[noreturn]] static void Raise(int line, const char* text) { decore::ThrowMessage(decore::SourcePosition(kFile, line), text); }

    bool m_allNull = false;
    std::uint32_t m_mode = 0;
    CNumLenFields m_fields;
    CStoredTree m_tree;
    CNumLenNumbers m_numbers;
    CRefDecompressor m_ms;
};

}  // namespace

std::unique_ptr<CColumnDecoder> CreateTimeDecoder(CdfKind, bool) { return std::make_unique<CTimeDecoder>(); }

}  // namespace kvodb_utils
