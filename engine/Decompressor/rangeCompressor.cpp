// Decoder of the kind Range (layout: Compressor/rangeCompressor.h).
#include <algorithm>
#include <cstring>

#include "engine/Decompressor/ColumnDecoders.h"
#include "engine/Decompressor/refDecompressor.h"

namespace kvodb_utils {

namespace {

// Decodes a column whose rows hold up to two ranges, as four 32-bit values with four null bytes. A
// bit prefix tells whether a row has both ranges, one range, or starts a run of null rows. Decode
// uses FastRows where the input is known to suffice, and a checked loop built on Number elsewhere.
// Both paths share the last range ends, the running sum and the run reader's previous value, so
// they can alternate within a column but must compute the same results.
constexpr const char* kFile = "Decompressor\\Range";
[[noreturn]] void Raise(int line, const char* text) { decore::ThrowMessage(decore::SourcePosition(kFile, line), text); }

// A row of one range, the second (second true) or the first: from is
// a + prev + 1 of its side, to is from + b; the other range is null.
__attribute__((always_inline)) inline void StoreOneSided(bool second, std::uint32_t a, std::uint32_t b, std::uint32_t* v,
                                                         std::uint8_t* nb, std::uint32_t& prev1, std::uint32_t& prev2) {
    // The + 1 makes a = 0 start right after the previous range of that side: with prev1 = 10, a =
    // 0 and b = 4 the range is 11 to 15, and prev1 becomes 15. The other side's previous end is
    // unchanged.
    if (second) {
        v[2] = a + prev2 + 1;
        v[3] = v[2] + b;
        prev2 = v[3];
        nb[0] = nb[1] = 1;
    } else {
        v[0] = a + prev1 + 1;
        v[1] = v[0] + b;
        prev1 = v[1];
        nb[2] = nb[3] = 1;
    }
}

class CRangeDecoder final : public CColumnDecoder {
public:
    void Setup(CDecompressor& d) override {
        CBitReader& r = d.Reader();
        const bool v9 = d.IsV9();
        const bool emptyFlag = r.ReadBit() != 0;
        // The number is not used, but it has to be read to bring the position to the next field.
        if (emptyFlag && !v9) r.ReadVar5();
        m_useRuns = r.ReadBit() != 0;
        if (m_useRuns) m_runs.ReadHeader(r, v9, false);
        ReadNumLenFields(r, v9, false, m_fields, kFile);
        // Null rows have their own prefix, so a null among the numbers is refused.
        if (m_fields.nullFlag) Raise(__LINE__, "nullFlag in range decompressor");
        ReadTreeHead(r, m_tree, kFile);
        ReadTreeBody(r, m_tree, v9);
        if (!v9 && !m_fields.directFlag) ReadTreeDictionary(r, m_tree, kFile);
        // A column of null rows alone needs no numbers, so a missing tree is an error only once
        // Number is called.
        m_hasTree = m_tree.count != 0;
        if (m_hasTree) m_numbers.Prepare(m_tree, false, -1, false, kFile);
    }

    void Decode(CDecompressor& d) override {
        // 16 bytes of values and 4 null bytes per row.
        const std::int32_t rows = d.Rows(20);
        BYTE* p = d.PrepareValues(13, 16, rows, 4);
        if (rows == 0) return;
        auto* values = reinterpret_cast<std::uint32_t*>(p);
        // The row loops only ever write ones here, so they depend on the null bytes being zero
        // beforehand.
        std::uint8_t* nulls = p + std::size_t(rows) * 16;
        CBitReader& r = d.Reader();
        m_runs.ResetPrevious();
        m_sum = 0;
        const std::uint64_t numBits = m_hasTree ? m_numbers.MaxBits() : 0;
        const std::uint64_t runBits = m_useRuns ? m_runs.MaxBits() : 0;
        // The longest possible row: prefix 1 with four numbers, prefix 3 with two, or prefix 2
        // with a run length. With numBits 20 and runBits 10 these are 81, 43 and 12, so 81 is
        // used.
        const std::uint64_t maxRow = std::max({1 + 4 * numBits, 3 + 2 * numBits, 2 + runBits});
        std::uint32_t prev1 = 0, prev2 = 0;
        std::int64_t i = 0;
        // The bit buffer guarantees 57 bits after a refill, so a number or run length must fit in
        // that. As-is run trees have a different entry form that the fast reader cannot take.
        const bool fast = m_hasTree && numBits <= 57 && runBits <= 57 && !(m_useRuns && m_runs.IsAsIs());
        while (i < rows) {
            std::uint64_t safe = r.SafeSteps(maxRow);
            const bool checked = safe == 0;
            // No full-length row is sure to fit, so one row is tried with a check after its reads,
            // and the room is then measured again.
            if (checked) safe = 1;
            if (fast && !checked) {
                FastRows(r, values, nulls, rows, i, safe, prev1, prev2, numBits, runBits);
                continue;
            }
            for (; safe && i < rows; --safe) {
                std::uint32_t* v = values + 4 * i;
                std::uint8_t* nb = nulls + 4 * i;
                // The prefix is read from the lowest bit: 1 means both ranges, 0 then 1 a null
                // run, 0 then 0 a single range whose side is given by the third bit.
                const std::uint64_t look = r.Peek64();
                if (look & 1u) {
                    r.SkipUnchecked(1);
                    // Declarators are evaluated left to right, which keeps the stream order. As
                    // arguments of one call their order would be unspecified.
                    const std::uint32_t a = Number(r, checked), b = Number(r, checked), c = Number(r, checked),
                                        e = Number(r, checked);
                    v[0] = a + prev1 + 1;
                    v[1] = v[0] + b;
                    v[2] = v[0] + c;
                    // The second range is coded relative to the first, and e = 1 means equal
                    // length: with prev1 = 9, a = 0, b = 4, c = 100 and e = 1 the row is 10 to 14
                    // and 110 to 114.
                    v[3] = v[1] + c - e + 1;
                    prev1 = v[1];
                    prev2 = v[3];
                    ++i;
                } else if (look & 2u) {
                    r.SkipUnchecked(2);
                    std::uint64_t k = 1;
                    if (m_useRuns) {
                        bool runNull;
                        k = m_runs.NextUnchecked(r, runNull);
                        if (checked) r.Check();
                    }
                    // Must come before the memset, which would otherwise write past the null
                    // bytes.
                    if (k > std::uint64_t(rows - i)) Raise(__LINE__, "extra repeats in Range");
                    std::memset(nb, 1, static_cast<std::size_t>(4 * k));
                    i += static_cast<std::int64_t>(k);
                } else {
                    r.SkipUnchecked(3);
                    const std::uint32_t a = Number(r, checked), b = Number(r, checked);
                    StoreOneSided(look & 4u, a, b, v, nb, prev1, prev2);
                    ++i;
                }
                if (checked) r.Check();
            }
        }
        std::int64_t set = 0;
        for (std::int64_t k = 0; k < 4 * std::int64_t(rows); ++k) set += nulls[k] != 0;
        CDecodedBlock* out = d.Output();
        if (set) out->flags |= kBlockHasNulls;
        // Null bytes are counted, four per row. A row with one range adds only 2, so 3 rows are
        // all null only at 12.
        if (set == 4 * std::int64_t(rows)) out->flags |= kBlockAllNull;
    }

private:
    // Up to `steps` rows that are known to fit the bits left, through a bit
    // buffer and with all state in locals.
    void FastRows(CBitReader& r, std::uint32_t* values, std::uint8_t* nulls, std::int32_t rows, std::int64_t& i,
                  std::uint64_t steps, std::uint32_t& prev1, std::uint32_t& prev2, std::uint64_t numBits,
                  std::uint64_t runBits) {
        const CNumLenFast nf = m_numbers.Fast();
        // Without runs rf merely gets some valid value and is not read.
        const CNumLenFast rf = m_useRuns ? m_runs.Fast() : nf;
        const bool runBase = m_runs.IsBaseForm();
        const std::uint32_t runBaseValue = m_runs.Base();
        std::uint32_t runPrev = m_runs.Previous();
        const bool baseFlag = m_fields.baseFlag, multFlag = m_fields.multFlag;
        const std::uint32_t base = static_cast<std::uint32_t>(m_fields.base);
        const std::uint32_t mult = multFlag ? static_cast<std::uint32_t>(m_fields.mult) : 1u;
        std::uint32_t sum = m_sum;
        const std::uint8_t* data = r.Data();
        std::uint64_t pos = r.Position();
        std::uint64_t buf = CNumLenFast::PeekAt(data, pos);
        unsigned avail = 64 - static_cast<unsigned>(pos & 7), used = 0;
        // Makes sure the buffer holds the given number of bits, at most 57. The position moves on
        // only here, so between refills the true position is pos + used.
        auto need = [&](std::uint64_t bits) __attribute__((always_inline)) {
            if (avail - used < bits) {
                pos += used;
                used = 0;
                buf = CNumLenFast::PeekAt(data, pos);
                avail = 64 - static_cast<unsigned>(pos & 7);
            }
        };
        auto number = [&]() __attribute__((always_inline)) {
            // Asked before every number, since the four numbers of a row together can exceed one
            // buffer.
            need(numBits);
            bool isNull;
            const std::uint32_t n = static_cast<std::uint32_t>(nf.ReadBuffered(buf, used, isNull)) * mult;
            if (baseFlag) return base * mult + n;
            return sum += n;
        };
        for (; steps && i < rows; --steps) {
            std::uint32_t* v = values + 4 * i;
            std::uint8_t* nb = nulls + 4 * i;
            need(3);
            // A copy, because buf is shifted before the side bit is tested further down.
            const std::uint32_t look = static_cast<std::uint32_t>(buf);
            if (look & 1u) {
                buf >>= 1;
                used += 1;
                const std::uint32_t a = number(), b = number(), c = number(), e = number();
                v[0] = a + prev1 + 1;
                v[1] = v[0] + b;
                v[2] = v[0] + c;
                v[3] = v[1] + c - e + 1;
                prev1 = v[1];
                prev2 = v[3];
                ++i;
            } else if (look & 2u) {
                buf >>= 2;
                used += 2;
                std::uint64_t k = 1;
                if (m_useRuns) {
                    need(runBits);
                    bool runNull;
                    const std::uint32_t delta = static_cast<std::uint32_t>(rf.ReadBuffered(buf, used, runNull));
                    // The run length is either base plus number or a running value: after a
                    // previous length of 1, the number 2 gives 3.
                    k = runBase ? runBaseValue + delta : (runPrev += delta);
                }
                if (k > std::uint64_t(rows - i)) Raise(__LINE__, "extra repeats in Range");
                std::memset(nb, 1, static_cast<std::size_t>(4 * k));
                i += static_cast<std::int64_t>(k);
            } else {
                buf >>= 3;
                used += 3;
                const std::uint32_t a = number(), b = number();
                StoreOneSided(look & 4u, a, b, v, nb, prev1, prev2);
                ++i;
            }
        }
        r.SetPositionUnchecked(pos + used);
        // Sum and previous run length go back to the members, so that the checked loop or the next
        // call carries on from them.
        m_sum = sum;
        m_runs.SetPrevious(runPrev);
    }

    // Checked counterpart of the number lambda in FastRows; the two must give equal results.
    std::uint32_t Number(CBitReader& r, bool checked) {
        if (!m_hasTree) Raise(__LINE__, "empty huffman tree");
        bool isNull;
        std::uint32_t n = static_cast<std::uint32_t>(m_numbers.ReadUnchecked(r, isNull));
        if (checked) r.Check();
        const std::uint32_t mult = static_cast<std::uint32_t>(m_fields.mult);
        if (m_fields.multFlag) n *= mult;
        // Same as multiplying after adding the base: base 10, multiplier 5 and raw number 3 give
        // 50 + 15 = 65.
        if (m_fields.baseFlag) return static_cast<std::uint32_t>(m_fields.base) * (m_fields.multFlag ? mult : 1u) + n;
        m_sum += n;
        return m_sum;
    }

    CRefDecompressor m_runs;
    CNumLenFields m_fields;
    CStoredTree m_tree;
    CNumLenNumbers m_numbers;
    bool m_useRuns = false;
    bool m_hasTree = false;
    // One running sum over all numbers of the column, across rows and both ranges: raw numbers 5
    // and 2 yield a = 5 and b = 7.
    std::uint32_t m_sum = 0;
};

}  // namespace

std::unique_ptr<CColumnDecoder> CreateRangeDecoder(CdfKind, bool) { return std::make_unique<CRangeDecoder>(); }

}  // namespace kvodb_utils
