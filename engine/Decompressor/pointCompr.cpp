// Decoder of the kinds Point and Point64 (layout: Compressor/pointCompr.h).

#include <cmath>
#include <cstring>

#include "engine/Compressor/ShapeRowFlags.h"
#include "engine/Decompressor/ColumnDecoders.h"
#include "engine/Decompressor/bitCompr.h"
#include "engine/Decompressor/dblCompr.h"
#include "engine/Decompressor/refDecompressor.h"
#include "engine/Decompressor/shapeParts.h"

namespace kvodb_utils {

namespace {

// Decodes columns of points into shape objects with 32-bit or 64-bit grid coordinates and optional
// Z, M and id values. Setup reads the headers in stream order. Decode first reads row flags and
// coordinates, then Z, M and ids, each in a pass of its own over the rows. The coordinate pass
// creates the shapes and records in m_rowFlags which parts a row has; the later passes rely on
// both to know where a value must be read and stored.
constexpr const char* kFile = "Decompressor\\Point";

class CPointDecoder final : public CColumnDecoder {
public:
    explicit CPointDecoder(bool wide) : m_wide(wide) {}

    void Setup(CDecompressor& d) override {
        CBitReader& r = d.Reader();
        const bool v9 = d.IsV9();
        // The 64-bit form applies to V9 only; with V2 data a decoder created as wide reads 32-bit
        // coordinates.
        const bool wide = m_wide && v9;
        m_nullFlag = r.ReadBit() != 0;
        // V2 has no bits for these, so they are cleared here rather than left from an earlier
        // Setup.
        m_zFlag = m_mFlag = m_idFlag = false;
        // The second bit exists only when the first is set, which the short-circuit respects. If
        // both are set, all rows are null and the header ends here.
        if (m_nullFlag && r.ReadBit()) {
            MarkAllNull(d, wide);
            d.SetNothingToDecode();
            return;
        }
        if (v9) {
            m_zFlag = r.ReadBit() != 0;
            if (m_zFlag && r.ReadBit())
                decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "zRleFlag currently not supported");
            m_mFlag = r.ReadBit() != 0;
            m_idFlag = r.ReadBit() != 0;
        }
        m_meanMode = r.ReadBit() != 0;
        // In mean mode this point is added to every row's numbers; otherwise it is where the
        // running sums start.
        m_x = wide ? r.ReadBits64(64) : r.ReadBits(32);
        m_y = wide ? r.ReadBits64(64) : r.ReadBits(32);
        // Number of flag bits per V9 row: nulls and M together give 2, so 100 rows take 200 bits.
        // It must match the number of entries Decode puts in kinds.
        m_flagBits = v9 ? int(m_nullFlag) + int(m_zFlag) + int(m_mFlag) + int(m_idFlag) : 0;
        if (m_flagBits) m_bits.ReadHeader(r);
        static const CCoordHeaderTexts texts{"repBit in Point decompressor", "nullFlag in Point decompressor",
                                             "multFlag in Point decompressor"};
        ReadCoordHeader(r, v9, wide, m_tree, texts, kFile);
        // No null leaf is passed, because null rows are told by the row flags and store no
        // coordinates.
        m_numbers.Prepare(m_tree, wide, -1, false, kFile);
        if (m_zFlag) m_z.ReadHeader(r, true, kFile);
        if (m_mFlag) m_m.ReadHeader(r, kFile);
        if (m_idFlag) m_ids.ReadHeader(r, true, false);
    }

    void Decode(CDecompressor& d) override {
        const bool v9 = d.IsV9();
        const bool wide = m_wide && v9;
        const std::int32_t rows = d.Rows(kShapeRowBytes);
        CArenaShapes& store = PrepareShapes(d, m_nullFlag, wide);
        std::uint8_t* nulls = m_nullFlag ? d.OutputBytes() : nullptr;
        CBitReader& r = d.Reader();
        // Per-row flags {null, Z, M, id} of the kinds that occur.
        std::uint8_t kinds[4];
        int nk = 0;
        // Only kinds that occur are listed, in the order of their bits: with Z and ids present,
        // kinds starts with 2, 8 and nk is 2.
        if (m_nullFlag) kinds[nk++] = 1;
        if (m_zFlag) kinds[nk++] = 2;
        if (m_mFlag) kinds[nk++] = 4;
        if (m_idFlag) kinds[nk++] = 8;
        const std::uint8_t* bits = nullptr;
        if (m_flagBits) {
            m_bits.Decode(r, static_cast<std::int32_t>(std::int64_t(rows) * m_flagBits));
            bits = m_bits.GetBuffer(nullptr);
        }
        const CNumLenFast fast = m_numbers.Fast();
        std::uint64_t runX = m_x, runY = m_y;
        std::int32_t nullRows = 0;
        // Clears the flags of any earlier block. Null rows keep 0, so the Z, M and id passes skip
        // them.
        m_rowFlags.assign(static_cast<std::size_t>(rows), 0);
        for (std::int32_t i = 0; i < rows; ++i) {
            const std::uint8_t f = ReadRowFlags(r, bits, kinds, nk, i, m_nullFlag && !v9);
            // A null row has no coordinate numbers in the stream and leaves the running sums as
            // they are.
            if (f & kRowNull) {
                nulls[i] = 1;
                ++nullRows;
                continue;
            }
            m_rowFlags[std::size_t(i)] = f;
            bool isNull;
            std::uint64_t dx = ReadNumber(r, fast, isNull);
            std::uint64_t dy = ReadNumber(r, fast, isNull);
            // With m_x = 1000 and numbers 5 and -3, mean mode gives 1005 and 997, while running
            // sums give 1005 and 1002. Negative numbers work through unsigned wraparound.
            if (m_meanMode) {
                dx += m_x;
                dy += m_y;
            } else {
                dx = runX += dx;
                dy = runY += dy;
            }
            // The type holds exactly this row's parts, so the buffer size and the places used
            // later by GetZ, GetM and GetID agree with it.
            const std::uint32_t type = decore::shp_t::MakeGeneralType(decore::kGeometryPoint, f & kRowHasZ, f & kRowHasM, false, f & kRowHasIds);
            const std::uint32_t size = decore::shp_t::GetBufferSize(type, 1, 0, 0);
            decore::shp_t& s = store.shapes[std::size_t(i)];
            s.Attach(store.Alloc(size), static_cast<std::int32_t>(size), type, 1, 0, 0);
            BYTE* p = s.GetPoint(0);
            if (wide) {
                StoreGrid64(p, dx);
                StoreGrid64(p + 8, dy);
            } else {
                // The low 32 bits of the 64-bit sums equal what 32-bit wrapping arithmetic would
                // give. Each coordinate has an 8-byte slot in both forms.
                StoreGrid32(p, static_cast<std::uint32_t>(dx));
                StoreGrid32(p + 8, static_cast<std::uint32_t>(dy));
            }
        }
        if (m_zFlag) {
            // The passes must run in the order Z, M, ids, as all of them read on from the same bit
            // position.
            m_z.ResetPrevious();
            for (std::int32_t i = 0; i < rows; ++i) {
                if (!(m_rowFlags[std::size_t(i)] & kRowHasZ)) continue;
                bool isNull;
                const std::uint64_t z = m_z.Next(r, isNull);
                // A null Z is stored as the empty value; the row itself stays non-null.
                decore::StoreDouble(store.shapes[std::size_t(i)].GetZ(0),
                                    isNull ? decore::EmptyValue : static_cast<double>(static_cast<std::int64_t>(z)));
            }
        }
        if (m_mFlag) {
            m_m.Reset();
            for (std::int32_t i = 0; i < rows; ++i) {
                if (!(m_rowFlags[std::size_t(i)] & kRowHasM)) continue;
                bool isNull;
                decore::StoreDouble(store.shapes[std::size_t(i)].GetM(0), m_m.Next(r, isNull));
            }
        }
        if (m_idFlag) {
            m_ids.ResetPrevious();
            for (std::int32_t i = 0; i < rows; ++i) {
                if (!(m_rowFlags[std::size_t(i)] & kRowHasIds)) continue;
                decore::StoreUInt32(store.shapes[std::size_t(i)].GetID(0), m_ids.Next(r));
            }
        }
        FlagNullShapes(d.Output(), nullRows, rows);
    }

private:
    bool m_wide;
    bool m_nullFlag = false, m_zFlag = false, m_mFlag = false, m_idFlag = false, m_meanMode = false;
    int m_flagBits = 0;
    std::uint64_t m_x = 0, m_y = 0;
    CStoredTree m_tree;
    CNumLenNumbers m_numbers;
    CBitDecompressor m_bits;
    CRef64Reader m_z;
    CDoubleReader m_m;
    CRefDecompressor m_ids;
    std::vector<std::uint8_t> m_rowFlags;
};

}  // namespace

std::unique_ptr<CColumnDecoder> CreatePointDecoder(CdfKind, bool wide) { return std::make_unique<CPointDecoder>(wide); }

}  // namespace kvodb_utils
