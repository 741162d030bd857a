// Decoder of the kind Fix (layout: Compressor/fixCompr.h).
//
// Output: value kind 6, stride 8, the doubles, then one null byte per row
// when the column can hold nulls (V9 nullFlag, V2 null-replacement flag).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/Compressor/fixCompr.h"
#include "engine/Decompressor/ColumnDecoders.h"
#include "engine/Decompressor/TextBlock.h"
#include "engine/Decompressor/numlen.h"

namespace kvodb_utils {

namespace {

constexpr const char* kFile = "Decompressor\\Fix";
constexpr std::int32_t kDoubleKind = 6;

double ReadDouble(CBitReader& r) {
    // The low half comes first in the stream. For 1.0 (0x3FF0000000000000) the first read gives 0
    // and the second 0x3FF00000; the shift binds tighter than the or.
    const std::uint64_t low = r.ReadBits(32);
    const std::uint64_t high = r.ReadBits(32);
    return std::bit_cast<double>(low | high << 32);
}

class CFixDecoder final : public CColumnDecoder {
public:
    // Reads the head strictly in stream order and prepares m_numbers for Decode. The integers are
    // only decoded there; PostStep turns them into doubles.
    void Setup(CDecompressor& d) override {
        CBitReader& r = d.Reader();
        const bool v9 = d.IsV9();
        m_decimals = static_cast<std::int32_t>(r.ReadVar5());
        m_hasReplacement = false;
        if (!v9) {
            // Only V2 has this flag. It names a double that stands for null, where V9 marks nulls
            // with a leaf of the tree.
            m_hasReplacement = r.ReadBit() != 0;
            if (m_hasReplacement) m_replacement = ReadDouble(r);
        }
        m_meanMode = r.ReadBit() != 0;
        m_mean = m_meanMode ? ReadDouble(r) : 0.0;
        ReadNumLenFields(r, v9, false, m_fields, kFile);
        ReadTreeHead(r, m_tree, kFile);
        const std::int32_t rows = d.Rows(9);
        // Decode and PostStep both place the null bytes by this flag, so it has to be settled
        // before either runs.
        m_nullBytes = (v9 && m_fields.nullFlag) || m_hasReplacement;
        // The tree has a single leaf and the null value is 0, so every row is null. The column is
        // finished here, before the tree body would be read.
        if (v9 && m_fields.nullFlag && m_tree.count == 1 && m_fields.nullValue == 0) {
            CheckHeadInside(d);
            BYTE* p = d.PrepareValues(kDoubleKind, 8, rows, 1);
            if (rows) {
                std::memset(p, 0, std::size_t(rows) * 8);
                std::memset(p + std::size_t(rows) * 8, 1, std::size_t(rows));
                d.Output()->flags = kBlockHasNulls | kBlockAllNull;
            }
            d.SetNothingToDecode();
            return;
        }
        ReadTreeBody(r, m_tree, v9);
        // In V2 the leaves are indexes into a dictionary unless directFlag is set, so they must be
        // replaced before Prepare uses them.
        if (!v9 && !m_fields.directFlag) ReadTreeDictionary(r, m_tree, kFile);
        if (m_tree.count == 0) decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "empty huffman tree");
        // -1 means that no leaf is null, which holds for each V2 column.
        const std::int64_t nullLeaf = v9 && m_fields.nullFlag ? static_cast<std::int64_t>(m_fields.nullValue) : -1;
        m_numbers.Prepare(m_tree, false, nullLeaf, false, kFile);
    }

    void Decode(CDecompressor& d) override {
        const std::int32_t rows = d.Rows(9);
        BYTE* p = d.PrepareValues(kDoubleKind, 8, rows, m_nullBytes ? 1 : 0);
        // Sized before the early return, so that m_ints matches the row count of this block and
        // not that of a previous one.
        m_ints.assign(std::size_t(rows), 0);
        if (rows == 0) return;
        std::uint8_t* nulls = m_nullBytes ? p + std::size_t(rows) * 8 : nullptr;
        CBitReader& r = d.Reader();
        const std::uint64_t maxBits = m_numbers.MaxBits();
        const CNumLenFast fast = m_numbers.Fast();
        const std::uint8_t* data = r.Data();
        std::int32_t i = 0;
        while (i < rows) {
            // At least one code per batch, so the loop moves on even when SafeSteps gives 0. The
            // position is checked once per batch and not once per code.
            const std::uint64_t safe = std::max<std::uint64_t>(1, r.SafeSteps(maxBits));
            // The batch ends at the last row at the latest: with rows = 100, i = 90 and safe = 50,
            // end is 10 + 90 = 100.
            const std::int32_t end = static_cast<std::int32_t>(std::min<std::uint64_t>(safe, std::uint64_t(rows - i)) + std::uint64_t(i));
            std::uint64_t pos = r.Position();
            for (; i < end; ++i) {
                bool isNull = false;
                const auto v = static_cast<std::uint32_t>(fast.Read(data, pos, isNull));
                m_ints[std::size_t(i)] = isNull ? 0u : v;
                // nulls is set whenever this can happen: a null leaf is passed to Prepare only for
                // V9 with nullFlag, and that also sets m_nullBytes.
                if (isNull) nulls[i] = 1;
            }
            r.SetPositionUnchecked(pos);
            r.Check();
        }
    }

    void PostStep(CDecompressor& d) override {
        CDecodedBlock* out = d.Output();
        const std::int32_t rows = out->rowCount;
        if (rows == 0) return;
        BYTE* p = d.OutputBytes();
        std::uint8_t* nulls = m_nullBytes ? p + std::size_t(rows) * 8 : nullptr;
        const bool v9 = d.IsV9();
        std::uint32_t ignored = 0;
        // Works in place on the integers of Decode. V2 passes no null bytes, because its nulls are
        // found only in the loop below, by comparing the finished doubles.
        NumLenPostStep<std::uint32_t>(m_ints.data(), v9 ? nulls : nullptr, rows, m_fields, v9, ignored);
        // Integers become doubles as the format reads them (FixReader): the
        // unit u = 10^-n by repeated multiplication, mean + u k in the mean
        // mode, the running sum of u k in the differences.
        FixReader reader(m_meanMode, m_mean, m_decimals);
        const double u = reader.Unit();
        double* values = reinterpret_cast<double*>(p);
        std::int32_t nullRows = 0;
        for (std::int32_t i = 0; i < rows; ++i) {
            // Called for null rows too, so the reader takes one integer per row in row order.
            double v = reader.Next(static_cast<std::int32_t>(m_ints[std::size_t(i)]));
            if (nulls && nulls[i]) v = 0;
            // A V2 value is null when it lies less than one unit from the replacement. With 2
            // decimals u is 0.01: for a replacement of -1, the value -1.00 is null and -0.98 is
            // not. The null row keeps its value in the output, while V9 writes 0.
            if (m_hasReplacement && std::fabs(v - m_replacement) < u) nulls[i] = 1;
            std::memcpy(values + i, &v, 8);
            if (nulls && nulls[i]) ++nullRows;
        }
        if (nullRows) out->flags |= kBlockHasNulls;
        if (nullRows == rows) out->flags |= kBlockAllNull;
    }

private:
    std::int32_t m_decimals = 0;
    bool m_hasReplacement = false;
    double m_replacement = 0;
    bool m_meanMode = false;
    double m_mean = 0;
    bool m_nullBytes = false;
    CNumLenFields m_fields;
    CStoredTree m_tree;
    CNumLenNumbers m_numbers;
    // Carries the integers from Decode to PostStep, one per row.
    std::vector<std::uint32_t> m_ints;
};

}  // namespace

std::unique_ptr<CColumnDecoder> CreateFixDecoder(CdfKind, bool) { return std::make_unique<CFixDecoder>(); }

// Reads only the decimals from the start of a column, without a decoder. Returns false for
// missing, short or unreadable data.
bool ReadFixDecimals(const BYTE* data, std::size_t size, bool v9, std::int32_t& decimals) {
    // V9 needs the 4 bytes skipped below and at least one more for the number; otherwise one byte
    // is enough.
    if (!data || size < (v9 ? 5u : 1u) || size > 0xFFFFFFFFu) return false;
    // A padded copy of the head: the reader looks ahead past the data.
    const std::size_t head = std::min<std::size_t>(size, 16);
    std::uint8_t bytes[16 + CBitReader::kPadding] = {};
    std::memcpy(bytes, data, head);
    CBitReader r;
    r.Attach(bytes, static_cast<std::uint32_t>(head), false);
    try {
        if (v9) r.SkipBytes(4);
        decimals = static_cast<std::int32_t>(r.ReadVar5());
    } catch (const decore::Exception&) {
        // decimals keeps the caller's value, since a failed read throws before the assignment.
        return false;
    }
    return true;
}

}  // namespace kvodb_utils
