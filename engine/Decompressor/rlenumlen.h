// The run-length NumLen decoder, shared by the kinds RleNL32 and RleNL64
// (RleNumLen.cpp) and Zip (Zip.cpp), which decodes 2n numbers into n rows of
// two 32-bit integers. Layouts: Compressor/rlenumlen.h, Compressor/zips.h.
#pragma once

#include <algorithm>
#include <cstring>

#include "engine/Decompressor/ColumnDecoders.h"
#include "engine/Decompressor/refDecompressor.h"

namespace kvodb_utils {
namespace rle_numlen {

[[noreturn]] inline void Raise(const char* file, int line, const char* text) {
    decore::ThrowMessage(decore::SourcePosition(file, line), text);
}


// Expands runs: a number from m_numbers, then a count k from m_runs, fill k + 1 output slots.
// Setup parses both headers, Decode writes raw numbers and null marks, and PostStep turns the raw
// numbers into values in place, so the three run in that order. With Zip a slot is half a row, so
// a run may begin or end in the middle of one.
template <class UInt, bool Zip>
class CRleNumLenDecoder final : public CColumnDecoder {
    static constexpr bool kIs64 = sizeof(UInt) == 8;
    static constexpr const char* kFile = Zip ? "Decompressor\\Zip" : (kIs64 ? "Decompressor\\rleNumLen64" : "Decompressor\\rleNumLen");
    static constexpr const char* kExtra = kIs64 ? "extra repeats in rleNumLen64" : "extra repeats in rleNumLen";
    // Output bytes per row with null bytes counted: 4 + 1 = 5 or 8 + 1 = 9, and for Zip two 4-byte
    // numbers with a null byte each, 10.
    static constexpr std::uint32_t kRowBytes = Zip ? 10 : sizeof(UInt) + 1;

public:
    void Setup(CDecompressor& d) override {
        CBitReader& r = d.Reader();
        const bool v9 = d.IsV9();
        // The run header comes first in the stream and admits no null flag, which is why Decode
        // can disregard runNull.
        m_runs.ReadHeader(r, v9, false);
        ReadNumLenFields(r, v9, kIs64, m_fields, kFile);
        ReadTreeHead(r, m_tree, kFile);
        ReadTreeBody(r, m_tree, v9);
        if (!v9 && !m_fields.directFlag) ReadTreeDictionary(r, m_tree, kFile);
        const std::int32_t rows = d.Rows(kRowBytes);
        m_empty = m_tree.count == 0;
        if (m_empty) {
            // A tree without leaves cannot code a number, so it passes for a column of zero rows
            // alone. m_empty then keeps Decode away from m_numbers, which this path leaves
            // unprepared.
            if (rows) Raise(kFile, __LINE__, "empty huffman tree");
            return;
        }
        // V9 marks nulls by a leaf, so isNull comes out of the number read. In V2 the leaf is -1
        // and the null value stays in m_fields, which PostStep hands on.
        const std::int64_t nullLeaf = v9 && m_fields.nullFlag ? static_cast<std::int64_t>(m_fields.nullValue) : -1;
        m_numbers.Prepare(m_tree, kIs64, nullLeaf, false, kFile);
    }

    void Decode(CDecompressor& d) override {
        const std::int32_t rows = d.Rows(kRowBytes);
        const bool nullBytes = m_fields.nullFlag;
        BYTE* p = Zip ? d.PrepareValues(12, 8, rows, nullBytes ? 2 : 0)
                      : d.PrepareValues(kIs64 ? 3 : 2, sizeof(UInt), rows, nullBytes ? 1 : 0);
        const std::int64_t count = Zip ? 2 * std::int64_t(rows) : rows;
        if (m_empty || count == 0) return;
        auto* values = reinterpret_cast<UInt*>(p);
        std::uint8_t* nulls = nullBytes ? p + std::size_t(count) * sizeof(UInt) : nullptr;
        CBitReader& r = d.Reader();
        m_runs.ResetPrevious();
        const std::uint64_t maxBits = m_numbers.MaxBits() + m_runs.MaxBits();
        const bool baseForm = m_fields.baseFlag;
        std::int64_t i = 0;
        if (!m_runs.IsAsIs()) {
            // Locals only: stores of values cannot alias the decoder state.
            const CNumLenFast valueFast = m_numbers.Fast();
            const CNumLenFast runFast = m_runs.Fast();
            const bool runBase = m_runs.IsBaseForm();
            const std::uint32_t runBaseValue = m_runs.Base();
            std::uint32_t runPrev = 0;
            const std::uint8_t* data = r.Data();
            while (i < count) {
                // The number of runs that can be read without testing for the column's end. At 0
                // the loop goes on with one tested run at a time, since a short run may still fit
                // where the longest would not.
                std::uint64_t safe = r.SafeSteps(maxBits);
                const bool checked = safe == 0;
                if (checked) safe = 1;
                std::uint64_t pos = r.Position();
                // Bit buffer (see the NumLen decoder): one refill per run when
                // a run's two numbers fit 57 bits.
                const bool buffered = maxBits <= 57;
                std::uint64_t buf = CNumLenFast::PeekAt(data, pos);
                // Stream bits held in buf: at pos 13 the offset within the byte is 5, which leaves
                // 59. The offset is at most 7, so a refill gives at least 57, hence the limit
                // above.
                unsigned avail = 64 - static_cast<unsigned>(pos & 7);
                unsigned used = 0;
                for (; safe && i < count; --safe) {
                    bool isNull = false, runNull = false;
                    UInt number;
                    std::uint32_t delta;
                    if (buffered) {
                        // With maxBits 20 and 40 of 59 bits used, 19 are left, fewer than a run
                        // may need, so pos moves on by 40 and the buffer is loaded again.
                        if (avail - used < maxBits) {
                            pos += used;
                            used = 0;
                            buf = CNumLenFast::PeekAt(data, pos);
                            avail = 64 - static_cast<unsigned>(pos & 7);
                        }
                        number = static_cast<UInt>(valueFast.ReadBuffered(buf, used, isNull));
                        delta = static_cast<std::uint32_t>(runFast.ReadBuffered(buf, used, runNull));
                        if (checked) {
                            pos += used;
                            used = 0;
                            buf = CNumLenFast::PeekAt(data, pos);
                            avail = 64 - static_cast<unsigned>(pos & 7);
                        }
                    } else {
                        number = static_cast<UInt>(valueFast.Read(data, pos, isNull));
                        delta = static_cast<std::uint32_t>(runFast.Read(data, pos, runNull));
                    }
                    if (checked) {
                        r.SetPositionUnchecked(pos);
                        r.Check();
                    }
                    const std::uint32_t k32 = runBase ? runBaseValue + delta : (runPrev += delta);
                    const std::uint64_t k = k32;
                    // The run takes k + 1 of the count - i slots left. With count 10 and i 4, k =
                    // 5 ends exactly at 10, and k = 6 is refused before any slot of the run is
                    // written.
                    if (k >= std::uint64_t(count - i)) Raise(kFile, __LINE__, kExtra);
                    const std::int64_t end = i + 1 + static_cast<std::int64_t>(k);
                    values[i] = number;
                    // In delta form a repeated value is a difference of 0: number 5 with k = 2,
                    // then number 3, is stored as 5, 0, 0, 3, which a running sum turns into 5, 5,
                    // 5, 8.
                    const UInt repeat = baseForm ? number : UInt{0};
                    for (std::int64_t j = i + 1; j < end; ++j) values[j] = repeat;
                    if (nulls) std::memset(nulls + i, isNull ? 1 : 0, static_cast<std::size_t>(end - i));
                    i = end;
                }
                // Bits used since the last refill are still missing from pos; without this the
                // next SafeSteps would count from an old position.
                pos += used;
                r.SetPositionUnchecked(pos);
            }
            return;
        }
        // As-is trees have no class table to copy into locals, so the readers' own methods serve
        // here, and m_runs keeps the running sum that was reset above.
        while (i < count) {
            std::uint64_t safe = r.SafeSteps(maxBits);
            const bool checked = safe == 0;
            if (checked) safe = 1;
            for (; safe && i < count; --safe) {
                bool isNull = false, runNull = false;
                const UInt number = static_cast<UInt>(m_numbers.ReadUnchecked(r, isNull));
                if (checked) r.Check();
                const std::uint64_t k = m_runs.NextUnchecked(r, runNull);
                if (checked) r.Check();
                if (k >= std::uint64_t(count - i)) Raise(kFile, __LINE__, kExtra);
                const std::int64_t end = i + 1 + static_cast<std::int64_t>(k);
                values[i] = number;
                const UInt repeat = baseForm ? number : UInt{0};
                for (std::int64_t j = i + 1; j < end; ++j) values[j] = repeat;
                if (nulls) std::memset(nulls + i, isNull ? 1 : 0, static_cast<std::size_t>(end - i));
                i = end;
            }
        }
    }

    void PostStep(CDecompressor& d) override {
        CDecodedBlock* out = d.Output();
        const std::int64_t count = Zip ? 2 * std::int64_t(out->rowCount) : out->rowCount;
        if (count == 0) return;
        BYTE* p = d.OutputBytes();
        // Must follow the layout Decode chose: the null bytes start behind count numbers, two per
        // row for Zip.
        std::uint8_t* nulls = m_fields.nullFlag ? p + std::size_t(count) * sizeof(UInt) : nullptr;
        NumLenPostStep<UInt>(reinterpret_cast<UInt*>(p), nulls, count, m_fields, d.IsV9(), out->flags);
    }

private:
    CRefDecompressor m_runs;
    CNumLenFields m_fields;
    CStoredTree m_tree;
    CNumLenNumbers m_numbers;
    bool m_empty = false;
};


}  // namespace rle_numlen
}  // namespace kvodb_utils
