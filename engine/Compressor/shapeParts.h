// Pieces shared by the shape codings (point and line kinds): the column of
// shapes of an accessor, checked grid quantisation and the embedded Z coder.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Compressor/CdfCompressor.h"
#include "engine/Compressor/bitCompr.h"
#include "engine/Compressor/dblCompr.h"
#include "engine/Compressor/numlen.h"
#include "engine/core/geometry/shp.h"

namespace kvodb_utils {

// The shapes of an accessor: the array of a CTypeAccessor<decore::shp_t>
// (with its null flags), else a walk over the value records. rows[i] is
// null for a row without a shape value (a null flag, a record of another
// kind, the null shape). store keeps copies of walked shapes.
void CollectShapes(ICdfDataAccessor* values, std::vector<decore::shp_t>& store, std::vector<const decore::shp_t*>& rows);

// Empties a coding's collected shapes when the coding of its block ends,
// however it ends: no copy of a row's shape block outlives the block (the
// blocks' counts are not atomic, and the rows may be reused on another
// thread once coded).
class CollectedShapes {
public:
    CollectedShapes(std::vector<decore::shp_t>& store, std::vector<const decore::shp_t*>& rows) : m_store(store), m_rows(rows) {}
    ~CollectedShapes() {
        m_store.clear();
        m_rows.clear();
    }
    CollectedShapes(const CollectedShapes&) = delete;
    CollectedShapes& operator=(const CollectedShapes&) = delete;

private:
    std::vector<decore::shp_t>& m_store;
    std::vector<const decore::shp_t*>& m_rows;
};

// Scale 1 / step of a grid axis; a step that is not above 0 (or not finite)
// raises `message`.
double GridScale(double step, const char* message, const char* sourceFile);

// Grid index of v (not NaN) on an axis of origin o and scale s. A value
// whose index does not fit Int raises "coordinate outside the grid" rather
// than being clamped.
template <class Int>
Int QuantizeChecked(double v, double s, double o, const char* sourceFile);

// The NL64 coder of Z grid values, whose null rows are NaN z values.
class CZValueCoder : public CdfNL64compressor {
public:
    // values[i] is ignored where nan[i] is set; nan may be null.
    void AnalyzeZ(const std::int64_t* values, const std::uint8_t* nan, int n);
    // The reference header (V9): the all-null form when every z is NaN.
    void WriteZHeader(CdfBitStream* out);
    // Every analysed value in order.
    void WriteZValues(CdfBitStream* out, const std::int64_t* values, const std::uint8_t* nan, int n);
    std::uint64_t ZBits() const { return EstimatedBits(true) + 96; }
};

// a - b in the wrapping arithmetic of the coders.
template <class Int>
Int GridSub(Int a, Int b) {
    using U = std::make_unsigned_t<Int>;
    return static_cast<Int>(static_cast<U>(a) - static_cast<U>(b));
}

// The per-row flag bits (V9) of the flag kinds that occur: present[k] tells
// whether kind 1 << k occurs; each row's flags (rowFlags) go in that order
// into bitArray, analysed by bits. Returns bits' estimate (0 without kinds)
// and sets flagBits to the number of kinds.
std::uint64_t AnalyzeFlagBits(const std::vector<std::uint8_t>& rowFlags, const bool* present, int kinds,
                              std::vector<std::uint8_t>& bitArray, BitCompressor& bits, int& flagBits);

// NumLen header of the coordinate numbers: first flag 0, nullFlag [Var5
// nullLeaf, the leaf of V9 empty points; -1 without], baseFlag 1 with base
// 0, multFlag 0, V2 directFlag 1.
void WriteCoordHeader(CdfBitStream* out, bool v9, int nullLeaf);

// The Z, M and id sections (V9) of the kinds that occur: their headers
// (with the multipatch part types between M and ids when given) and their
// values behind the coordinates.
struct CShapeSections {
    CZValueCoder& z;
    const std::vector<std::int64_t>& zs;
    const std::uint8_t* zNan;  // null without NaN z values
    CdfDblCompressor& m;
    CdfNL32compressor& ids;
    const std::vector<std::int32_t>& idValues;
    bool hasZ, hasM, hasId;

    void WriteHeaders(CdfBitStream* out, CdfNL32compressor* partTypes) const;
    void Write(CdfBitStream* out) const;
};

}  // namespace kvodb_utils
