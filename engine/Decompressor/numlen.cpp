// Decoders of the kinds NL32 and NL64 (layout: Compressor/numlen.h).
#include "engine/Decompressor/numlen.h"

#include <algorithm>
#include <cstring>

#include "engine/Decompressor/ColumnDecoders.h"

namespace kvodb_utils {

namespace {
// Decodes integer columns of 32 or 64 bits that are stored as Huffman-coded classes with payload
// bits, and supplies the header reading, table building and final arithmetic as separate
// functions. Setup reads header and tree and prepares the class table. Decode then writes the raw
// numbers and null bytes to the output, and PostStep turns them in place into final values. The
// steps depend on this order, because fields, tree and table are members that the later steps
// read.
[[noreturn]] void Raise(const char* file, int line, const char* text) { decore::ThrowMessage(decore::SourcePosition(file, line), text); }

inline std::uint64_t ReadVar(CBitReader& r, bool is64) { return is64 ? r.ReadVar5_64() : r.ReadVar5(); }
}  // namespace

// Each flag bit decides whether its number follows, so the reads must stay in this order. The
// reset at the start leaves 0 in the numbers that are absent.
void ReadNumLenFields(CBitReader& r, bool v9, bool is64, CNumLenFields& f, const char* sourceFile) {
    f = CNumLenFields{};
    f.firstFlag = r.ReadBit() != 0;
    if (f.firstFlag) {
        if (!v9) Raise(sourceFile, __LINE__, "repeat flag in NumLen is not supported");
        if (is64) Raise(sourceFile, __LINE__, "asIsFlag in Numlen64 is not supported");
    }
    f.nullFlag = r.ReadBit() != 0;
    // The V9 number is a leaf index and is read in the 32-bit form even for 64-bit columns; the V2
    // number is a column value and has the column's width.
    if (f.nullFlag) f.nullValue = v9 ? r.ReadVar5() : ReadVar(r, is64);
    f.baseFlag = r.ReadBit() != 0;
    if (f.baseFlag) f.base = ReadVar(r, is64);
    f.multFlag = r.ReadBit() != 0;
    if (f.multFlag) f.mult = ReadVar(r, is64);
    // V9 stores no such bit, so the field keeps the true it got from the reset.
    if (!v9) f.directFlag = r.ReadBit() != 0;
}

// Turns each leaf into a table symbol, builds the table and finds the longest number. Only a
// pointer to the tree is kept, and ReadUnchecked follows it for as-is trees, so the tree must
// outlive this object and stay in place.
void CNumLenNumbers::Prepare(const CStoredTree& tree, bool is64, std::int64_t nullLeaf, bool asIs, const char* sourceFile) {
    m_tree = &tree;
    m_asIs = asIs;
    const std::uint32_t count = tree.count;
    if (count == 0) Raise(sourceFile, __LINE__, "empty huffman tree");
    // The comparison is signed so that -1, meaning no null leaf, passes. With 5 leaves, index 4 is
    // the last one accepted.
    if (nullLeaf >= static_cast<std::int64_t>(count)) Raise(sourceFile, __LINE__, "bad null leaf");
    m_values.resize(count);
    const std::uint32_t maxClass = is64 ? 255 : 127;
    for (std::uint32_t k = 0; k < count; ++k) {
        if (asIs) {
            // The entry carries the leaf's index, not its value: ReadUnchecked takes the bits
            // above the low 8 as an index into the tree's leaves.
            m_values[k] = k;
            continue;
        }
        if (static_cast<std::int64_t>(k) == nullLeaf) {
            // Bit 8 becomes the null bit of the entry and also selects class slot 256, whose terms
            // are all zero, so the number comes out as 0. The leaf's stored value is not tested
            // against the class limit.
            m_values[k] = 0x100;  // null: no payload
            continue;
        }
        const std::uint32_t cls = tree.leaves[k];
        // The entry form keeps 9 bits of the symbol, so a class of 256 let through here would
        // decode as null.
        if (cls > maxClass) Raise(sourceFile, __LINE__, "bad numlen class");
        m_values[k] = cls;
    }
    // Class entries in CNumLenFast's form: {code + payload length, class,
    // null, code length}.
    auto form = [](std::uint32_t v, unsigned len) -> std::uint32_t {  // v: class | null << 8
        // For a null leaf with a 3-bit code, 3 << 17 gives 0x60000 and 0x100 << 8 gives 0x10000,
        // so the upper part is 0x70000. The decoding loops take these fields apart with fixed
        // shifts, so both sides must change together.
        return (len << 17) | ((v & 0x1FFu) << 8) | (len + NumLenPayloadBits(v & 0xFFu));
    };
    m_table.Build(tree, m_values.data(), &m_depth, asIs ? nullptr : +form);
    m_maxBits = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        // A depth of 0xFF is left out; counted as a length it would push the maximum past 57 and
        // switch off the buffered loops.
        if (m_depth[k] == 0xFF) continue;
        const std::uint64_t bits = m_depth[k] + (asIs ? 0 : NumLenPayloadBits(m_values[k] & 0xFFu));
        // Code and payload are added per leaf before taking the maximum: 2 + 10 and 5 + 0 bits
        // give 12, not 15. Callers pass this bound to SafeSteps, so it must never be too small.
        m_maxBits = std::max(m_maxBits, bits);
    }
}

template <class UInt>
std::int64_t NumLenPostStep(UInt* values, std::uint8_t* nulls, std::int64_t rows, const CNumLenFields& f, bool v9,
                            std::uint32_t& flags) {
    const UInt base = static_cast<UInt>(f.base);
    const UInt mult = static_cast<UInt>(f.mult);
    // With a base, each row stands alone and the base is added before multiplying: base 10,
    // multiplier 5 and number 3 give 65. Without one, rows are running sums: multiplier 5 and
    // numbers 2, 3 give 10, 25. Arithmetic wraps at the width of UInt, and null rows take part
    // like the others.
    if (f.baseFlag) {
        if (f.multFlag)
            for (std::int64_t i = 0; i < rows; ++i) values[i] = static_cast<UInt>(mult * static_cast<UInt>(base + values[i]));
        else if (base != 0)
            for (std::int64_t i = 0; i < rows; ++i) values[i] = static_cast<UInt>(base + values[i]);
    } else {
        UInt sum = 0;
        if (f.multFlag)
            for (std::int64_t i = 0; i < rows; ++i) values[i] = sum = static_cast<UInt>(sum + static_cast<UInt>(mult * values[i]));
        else
            for (std::int64_t i = 0; i < rows; ++i) values[i] = sum = static_cast<UInt>(sum + values[i]);
    }
    std::int64_t nullRows = 0;
    if (nulls) {
        // V2 marks nulls by a reserved value, which is compared with the final values, so this has
        // to follow the arithmetic above. For V9 the null bytes were already written during
        // decoding.
        if (!v9 && f.nullFlag) {
            const UInt nv = static_cast<UInt>(f.nullValue);
            for (std::int64_t i = 0; i < rows; ++i) nulls[i] = values[i] == nv ? 1 : 0;
        }
        for (std::int64_t i = 0; i < rows; ++i) nullRows += nulls[i] != 0;
    }
    if (nullRows) flags |= kBlockHasNulls;
    if (nullRows && nullRows == rows) flags |= kBlockAllNull;
    return nullRows;
}

// The template's body is in this source file, so other sources can link only to the two widths
// instantiated here.
template std::int64_t NumLenPostStep<std::uint32_t>(std::uint32_t*, std::uint8_t*, std::int64_t, const CNumLenFields&,
                                                    bool, std::uint32_t&);
template std::int64_t NumLenPostStep<std::uint64_t>(std::uint64_t*, std::uint8_t*, std::int64_t, const CNumLenFields&,
                                                    bool, std::uint32_t&);

namespace {

template <class UInt>
class CNumLenDecoder final : public CColumnDecoder {
    static constexpr bool kIs64 = sizeof(UInt) == 8;
    static constexpr const char* kFile = kIs64 ? "Decompressor\\NumLen64" : "Decompressor\\NumLen";

public:
    void Setup(CDecompressor& d) override {
        CBitReader& r = d.Reader();
        const bool v9 = d.IsV9();
        ReadNumLenFields(r, v9, kIs64, m_fields, kFile);
        ReadTreeHead(r, m_tree, kFile);
        const std::int32_t rows = d.Rows(sizeof(UInt) + 1);
        // A single leaf that is also the null leaf (index 0) leaves no other outcome for a row, so
        // the tree head is enough.
        if (v9 && m_fields.nullFlag && m_tree.count == 1 && m_fields.nullValue == 0) {
            // All rows null: nothing more is read.
            d.PrepareValues(kIs64 ? 3 : 2, sizeof(UInt), rows, 1);
            BYTE* p = d.OutputBytes();
            if (rows) {
                std::memset(p, 0, std::size_t(rows) * sizeof(UInt));
                // Null bytes follow the values: with 100 rows of 32 bits, values fill bytes 0 to
                // 399 and nulls bytes 400 to 499.
                std::memset(p + std::size_t(rows) * sizeof(UInt), 1, std::size_t(rows));
                d.Output()->flags = kBlockHasNulls | kBlockAllNull;
            }
            // The class table is not prepared on this path, so Decode must not run for this block.
            d.SetNothingToDecode();
            return;
        }
        ReadTreeBody(r, m_tree, v9);
        if (!v9 && !m_fields.directFlag) ReadTreeDictionary(r, m_tree, kFile);
        m_empty = m_tree.count == 0;
        // A column without rows may have an empty tree. Prepare would raise on it, so it is
        // skipped and m_empty makes Decode return early.
        if (m_empty) {
            if (rows) Raise(kFile, __LINE__, "empty huffman tree");
            return;
        }
        // In V2 nullValue is a column value and not a leaf index, so no leaf is marked.
        const std::int64_t nullLeaf = v9 && m_fields.nullFlag ? static_cast<std::int64_t>(m_fields.nullValue) : -1;
        m_numbers.Prepare(m_tree, kIs64, nullLeaf, false, kFile);
    }

    void Decode(CDecompressor& d) override {
        const std::int32_t rows = d.Rows(sizeof(UInt) + 1);
        BYTE* p = d.PrepareValues(kIs64 ? 3 : 2, sizeof(UInt), rows, m_fields.nullFlag ? 1 : 0);
        if (m_empty || rows == 0) return;
        auto* values = reinterpret_cast<UInt*>(p);
        std::uint8_t* nulls = m_fields.nullFlag ? p + std::size_t(rows) * sizeof(UInt) : nullptr;
        CBitReader& r = d.Reader();
        const std::uint64_t maxBits = m_numbers.MaxBits();
        const CNumLenFast fast = m_numbers.Fast();
        const std::uint8_t* data = r.Data();
        std::int32_t i = 0;
        bool isNull = false;
        while (i < rows) {
            // Counts the numbers that fit even at full length. Zero does not mean the input is
            // used up, as shorter numbers may still fit, so the tail is read singly with a check
            // after each.
            const std::uint64_t safe = r.SafeSteps(maxBits);
            std::uint64_t pos = r.Position();
            if (safe == 0) {
                const UInt v = static_cast<UInt>(fast.Read(data, pos, isNull));
                values[i] = isNull ? UInt{0} : v;
                if (nulls) nulls[i] = isNull;
                r.SetPositionUnchecked(pos);
                r.Check();
                ++i;
                continue;
            }
            const std::int32_t end = static_cast<std::int32_t>(std::min<std::uint64_t>(safe, std::uint64_t(rows - i)) + std::uint64_t(i));
            if (maxBits <= 57) {
                // Bit buffer: 64 - (pos & 7) >= 57 valid bits after a refill;
                // refill when the next number might not fit.
                std::uint64_t buf = CNumLenFast::PeekAt(data, pos);
                unsigned avail = 64 - static_cast<unsigned>(pos & 7);
                unsigned used = 0;
                for (; i < end; ++i) {
                    // At bit 13 a refill gives 64 - 5 = 59 bits. With maxBits 20, two full-length
                    // numbers leave 19, so the third first refills at bit 53.
                    if (avail - used < maxBits) {
                        pos += used;
                        used = 0;
                        buf = CNumLenFast::PeekAt(data, pos);
                        avail = 64 - static_cast<unsigned>(pos & 7);
                    }
                    const UInt v = static_cast<UInt>(fast.ReadBuffered(buf, used, isNull));
                    if (nulls) {
                        values[i] = isNull ? UInt{0} : v;
                        nulls[i] = isNull;
                    } else {
                        values[i] = v;
                    }
                }
                pos += used;
            } else if (nulls) {
                // Numbers over 57 bits may not fit one load, so Read goes back to the data by
                // position for each number.
                for (; i < end; ++i) {
                    const UInt v = static_cast<UInt>(fast.Read(data, pos, isNull));
                    values[i] = isNull ? UInt{0} : v;
                    nulls[i] = isNull;
                }
            } else {
                for (; i < end; ++i) values[i] = static_cast<UInt>(fast.Read(data, pos, isNull));
            }
            r.SetPositionUnchecked(pos);
        }
    }

    void PostStep(CDecompressor& d) override {
        CDecodedBlock* out = d.Output();
        const std::int32_t rows = out->rowCount;
        if (rows == 0) return;
        BYTE* p = d.OutputBytes();
        std::uint8_t* nulls = m_fields.nullFlag ? p + std::size_t(rows) * sizeof(UInt) : nullptr;
        NumLenPostStep<UInt>(reinterpret_cast<UInt*>(p), nulls, rows, m_fields, d.IsV9(), out->flags);
    }

private:
    CNumLenFields m_fields;
    CStoredTree m_tree;
    CNumLenNumbers m_numbers;
    bool m_empty = false;
};

}  // namespace

std::unique_ptr<CColumnDecoder> CreateNumLenDecoder(CdfKind kind, bool) {
    if (kind == CdfKind::NL64) return std::make_unique<CNumLenDecoder<std::uint64_t>>();
    return std::make_unique<CNumLenDecoder<std::uint32_t>>();
}

}  // namespace kvodb_utils
