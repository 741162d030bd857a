// Pieces shared by the shape decoders (point and line kinds): the output of
// shape rows, the coordinate NumLen header and checked number reads.
//
// Output (value kind 8): a CDecodedShapes store in the block's extraStore
// with one shape per row, the shapes' memory taken from an arena the store
// owns; the value block holds one null byte per row when the column has
// null rows. Coordinates are grid integers: a 32-bit grid value in the first
// 4 bytes of its 8-byte slot (the other 4 zero), a 64-bit one in all 8; an
// empty coordinate is -1. Z values are grid values as doubles (empty value
// for a NaN z).
#pragma once

#include <cstdint>

#include "engine/Decompressor/numlen.h"
#include "engine/core/geometry/shp.h"
#include "engine/core/runtime/MemManager.h"

namespace kvodb_utils {

// Output flag of blocks holding 64-bit grid coordinates.
constexpr std::uint32_t kBlockWideShapes = 4u;

// Bytes a shape block's output takes per row at most (its shape slot, its
// layout, its null byte and the decoder's per-row state), counted against
// kMaxBlockOutputBytes before anything is sized by the row count.
constexpr std::uint32_t kShapeRowBytes = 128;
static_assert(sizeof(decore::shp_t) + sizeof(decore::ShapeSections) + 8 <= kShapeRowBytes,
              "a shape row's output outgrows its budget");

class CArenaShapes final : public CDecodedShapes {
public:
    CArenaShapes() : m_pool(64 * 1024), m_arena(&m_pool) {}
    // Zeroed memory for one shape of size bytes; "out of memory" when none.
    BYTE* Alloc(std::uint32_t size);
    // The same memory not cleared: for callers that write or clear every byte.
    BYTE* AllocUncleared(std::uint32_t size);
    // Drops every shape and hands the arena's pages back to its pool for
    // the next block's shapes; then rows null shapes.
    void Restart(std::size_t rows);

private:
    genMemManager m_pool;
    CPagedArena m_arena;
};

// Prepares the output for the block's rows (all null shapes) and, with
// nullBytes, one cleared null byte per row; returns the store. The row count
// is the output's, checked against kShapeRowBytes. A shape store the output
// holds from its previous block is restarted (its shapes die, as they would
// with a new store), so its memory serves again.
CArenaShapes& PrepareShapes(CDecompressor& d, bool nullBytes, bool wide);
// Marks every row of the block null.
void MarkAllNull(CDecompressor& d, bool wide);

// Names of the faults of a coordinate NumLen header.
struct CCoordHeaderTexts {
    const char* repBit;    // V2 first flag set
    const char* nullFlag;  // null flag where the kind allows none (may be null: allowed)
    const char* multFlag;
};

// The NumLen header and class tree of the coordinate numbers. Returns the
// null leaf (-1 without). The base must be 0 ("bad coordinate base").
std::int64_t ReadCoordHeader(CBitReader& r, bool v9, bool is64, CStoredTree& tree, const CCoordHeaderTexts& texts,
                             const char* sourceFile);

// One number, checked against the end of the column.
inline std::uint64_t ReadNumber(CBitReader& r, const CNumLenFast& fast, bool& isNull) {
    std::uint64_t pos = r.Position();
    const std::uint64_t v = fast.Read(r.Data(), pos, isNull);
    r.SetPositionUnchecked(pos);
    r.Check();
    return v;
}

// The flags of row i: from the per-row flag bits (nk kinds a row, in the
// stored order) when the column has them, else with v2NullBit the row's
// null bit (1 null).
inline std::uint8_t ReadRowFlags(CBitReader& r, const std::uint8_t* bits, const std::uint8_t* kinds, int nk, std::int32_t i,
                                 bool v2NullBit) {
    std::uint8_t f = 0;
    if (bits)
        for (int k = 0; k < nk; ++k) f |= bits[std::size_t(i) * std::size_t(nk) + std::size_t(k)] ? kinds[k] : 0;
    else if (v2NullBit)
        f = r.ReadBit() ? 1 : 0;
    return f;
}

// Flags bit 0 / bit 1 of a block of rows shapes with nullRows null rows.
inline void FlagNullShapes(CDecodedBlock* out, std::int32_t nullRows, std::int32_t rows) {
    if (nullRows) out->flags |= kBlockHasNulls;
    if (nullRows && nullRows == rows) out->flags |= kBlockAllNull;
}

// Coordinate slot writers.
inline void StoreGrid32(BYTE* p, std::uint32_t v) {
    decore::StoreUInt32(p, v);
    decore::StoreUInt32(p + 4, 0);
}
inline void StoreGrid64(BYTE* p, std::uint64_t v) { decore::StoreUInt64(p, v); }

}  // namespace kvodb_utils
